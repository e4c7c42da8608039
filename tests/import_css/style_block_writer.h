// Builds style-record blocks byte by byte, little-endian, as the companion module hands them over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qdplatform/windows.h"

using Bytes = std::vector<std::uint8_t>;

inline void putLE(Bytes& b, std::size_t at, std::uint64_t value, int width) {
    if (b.size() < at + width) b.resize(at + width);
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void put8(Bytes& b, std::size_t at, std::uint64_t v) {
    putLE(b, at, v, 1);
}
inline void put16(Bytes& b, std::size_t at, std::uint64_t v) {
    putLE(b, at, v, 2);
}
inline void put32(Bytes& b, std::size_t at, std::uint64_t v) {
    putLE(b, at, v, 4);
}

inline std::uint64_t doubleBits(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}

// Style-record offsets the tests write.
namespace At {
constexpr std::size_t kLfHeight = 10, kLfWeight = 18, kItalic = 20, kUnderline = 21, kStrikeOut = 22,
                      kFaceName = 28, kColour = 142, kBackground = 146, kParaDef = 150, kNameBytes = 246,
                      kCharBits = 248, kParaBits = 252, kSelector = 274;
}  // namespace At

// VARTYPE codes written into entries.
namespace Vt {
constexpr std::uint32_t kI1 = 16, kUI1 = 17, kI2 = 2, kUI2 = 18, kI4 = 3, kUI4 = 19, kR4 = 4, kR8 = 5,
                        kBstr = 8;
}  // namespace Vt

class RecordWriter {
  public:
    explicit RecordWriter(const std::u16string& selector) : bytes_(At::kSelector, 0) {
        put16(bytes_, At::kNameBytes, (selector.size() + 1) * 2);
        for (char16_t c : selector) bytes_.push_back(c & 0xFF), bytes_.push_back(c >> 8);
        bytes_.push_back(0), bytes_.push_back(0);
    }

    // Into the 274-byte style record (or anywhere already written).
    RecordWriter& at(std::size_t offset, std::uint64_t value, int width) {
        putLE(bytes_, offset, value, width);
        return *this;
    }
    RecordWriter& para(std::size_t offset, std::uint64_t value, int width) {
        return at(At::kParaDef + offset, value, width);
    }
    RecordWriter& charBits(std::uint32_t bits) { return at(At::kCharBits, bits, 4); }
    RecordWriter& paraBits(std::uint32_t bits) { return at(At::kParaBits, bits, 4); }
    RecordWriter& fontHeight(std::int16_t h) {
        at(At::kLfHeight, static_cast<std::uint16_t>(h), 2);
        return charBits(readCharBits() | 0x2);
    }

    // An entry of `size` bytes: id, code, VARTYPE and the value in the low bytes of the 8 at 16.
    RecordWriter& entry(std::uint32_t id, std::uint32_t code, std::uint32_t vt, std::uint64_t value,
                        std::size_t size = 24) {
        Bytes e(std::max<std::size_t>(size, 24), 0);
        put32(e, 0, size);
        put32(e, 4, id);
        put32(e, 8, code);
        put32(e, 12, vt);
        putLE(e, 16, value, 8);
        e.resize(size);
        bytes_.insert(bytes_.end(), e.begin(), e.end());
        return *this;
    }
    RecordWriter& length(std::uint32_t id, std::uint32_t unit, std::int32_t value) {
        return entry(id, unit, Vt::kI4, static_cast<std::uint32_t>(value));
    }
    // A display entry with a table box: borders and paddings left, top, right, bottom.
    RecordWriter& box(std::uint32_t code, const std::int16_t (&borders)[4], const std::int16_t (&paddings)[4],
                      std::uint32_t background, std::uint32_t verticalAlign, std::uint32_t sides) {
        Bytes e(100, 0);
        put32(e, 0, 100);
        put32(e, 4, 1);
        put32(e, 8, code);
        for (int i = 0; i < 4; ++i) {
            put16(e, 16 + 2 * i, static_cast<std::uint16_t>(borders[i]));
            put16(e, 24 + 2 * i, static_cast<std::uint16_t>(paddings[i]));
        }
        put32(e, 32, background);
        put32(e, 36, verticalAlign);
        put32(e, 96, sides);
        bytes_.insert(bytes_.end(), e.begin(), e.end());
        return *this;
    }
    RecordWriter& raw(const Bytes& tail) {
        bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        return *this;
    }

    // The record with its size in its first four bytes (or the size given).
    Bytes bytes() const {
        Bytes b = bytes_;
        put32(b, 0, b.size());
        return b;
    }
    Bytes bytesWithSize(std::uint32_t size) const {
        Bytes b = bytes_;
        put32(b, 0, size);
        return b;
    }

  private:
    std::uint32_t readCharBits() const {
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + At::kCharBits, 4);
        return v;
    }

    Bytes bytes_;
};

// Header (first record at `firstOffset`, `count` records), then the records one after another.
inline Bytes blockBytes(const std::vector<Bytes>& records, std::uint32_t firstOffset = 12,
                        std::int64_t count = -1) {
    Bytes b(firstOffset, 0);
    put32(b, 0, 0xDEADBEEF);
    put32(b, 4, firstOffset);
    put32(b, 8, count < 0 ? records.size() : static_cast<std::uint64_t>(count));
    b.resize(firstOffset);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

// A movable block holding exactly these bytes.
class GlobalBlock {
  public:
    explicit GlobalBlock(const Bytes& bytes) : handle_(GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
        void* data = handle_ != nullptr && !bytes.empty() ? GlobalLock(handle_) : nullptr;
        if (data != nullptr) {
            std::memcpy(data, bytes.data(), bytes.size());
            GlobalUnlock(handle_);
        }
    }
    ~GlobalBlock() {
        if (handle_ != nullptr) GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    HGLOBAL handle() const { return handle_; }

  private:
    HGLOBAL handle_;
};
