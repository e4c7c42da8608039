// Reads a style-record block back by its byte offsets: header, records, names and entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qdplatform/windows.h"

// Copies a global memory block into a byte vector and splits it into records and entries that hold
// their own bytes. The walk takes three 32-bit words from the header, then steps from record to
// record by each one's stored size, and from entry to entry inside a record the same way. Fixed
// fields are read on demand from offsets counted from the record's start. Sizes that do not fit
// are reported as gtest failures, and the caller gets the records completed before that point.
struct DecodedEntry {
    std::uint32_t size = 0;
    std::uint32_t id = 0;
    std::uint32_t code = 0;
    std::uint32_t varType = 0;
    std::vector<unsigned char> bytes;  // the whole entry

    // The offset counts from the entry's start, including its four leading words. There is no
    // bounds check; decodeBlock guarantees at least 24 bytes, so a longer read needs a look at
    // size first.
    std::int32_t i32(std::size_t offset) const {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    std::int16_t i16(std::size_t offset) const {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + offset, 2);
        return v;
    }
};

// decodeBlock admits no record shorter than 274 bytes, which is what lets the fixed-offset
// accessors below read without checking. An offset past the fixed part depends on the record's own
// size.
struct DecodedRecord {
    std::vector<unsigned char> bytes;  // the whole record
    std::u16string name;
    std::vector<DecodedEntry> entries;

    std::uint32_t u32(std::size_t offset) const {
        std::uint32_t v;
        // Copied rather than cast because fields are not aligned: colour() reads four bytes at
        // offset 142. The value comes out in the host's byte order.
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    std::uint16_t u16(std::size_t offset) const {
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + offset, 2);
        return v;
    }
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint8_t u8(std::size_t offset) const { return bytes[offset]; }
    // Stops at the first NUL byte, so the field has to be terminated inside the record.
    std::string face() const { return std::string(reinterpret_cast<const char*>(bytes.data() + 28)); }
    std::int16_t lfHeight() const { return i16(10); }
    std::int16_t lfWeight() const { return i16(18); }
    std::uint8_t lfItalic() const { return u8(20); }
    std::uint8_t lfUnderline() const { return u8(21); }
    std::uint8_t lfStrikeOut() const { return u8(22); }
    std::uint32_t colour() const { return u32(142); }
    std::uint32_t background() const { return u32(146); }
    std::uint16_t paraWord() const { return u16(150); }
    std::int16_t firstLineIndent() const { return i16(156); }
    std::uint16_t lineSpacing() const { return u16(162); }
    std::uint16_t listType() const { return u16(212); }
    std::uint16_t bulletChar() const { return u16(232); }
    std::uint32_t charPresence() const { return u32(248); }
    std::uint32_t paraPresence() const { return u32(252); }
    // Returns the first entry with this id, or null. The pointer refers into entries and lasts
    // only as long as this record stays alive and unchanged.
    const DecodedEntry* entry(std::uint32_t id) const {
        for (const DecodedEntry& e : entries) {
            if (e.id == id) return &e;
        }
        return nullptr;
    }
};

struct DecodedBlock {
    std::uint32_t blockSize = 0;
    std::uint32_t firstRecord = 0;
    std::vector<DecodedRecord> records;

    // The first of several records with the same name wins; names() shows duplicates, in block
    // order. The pointer lives no longer than the block.
    const DecodedRecord* record(const std::u16string& name) const {
        for (const DecodedRecord& r : records) {
            if (r.name == name) return &r;
        }
        return nullptr;
    }
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (const DecodedRecord& r : records) out.push_back(r.name);
        return out;
    }
};

inline std::uint32_t readU32(const std::vector<unsigned char>& b, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Checks as it goes that every size stays inside its container; a failure ends the walk.
inline DecodedBlock decodeBlock(const std::vector<unsigned char>& b) {
    DecodedBlock block;
    // The three header words take 12 bytes, so nothing can be read from a shorter block.
    if (b.size() < 12) {
        ADD_FAILURE() << "block of " << b.size() << " bytes";
        return block;
    }
    block.blockSize = readU32(b, 0);
    block.firstRecord = readU32(b, 4);
    std::uint32_t count = readU32(b, 8);
    // Not fatal: a wrong total is reported, and the walk goes on against the real length of the
    // bytes.
    EXPECT_EQ(block.blockSize, b.size());
    std::size_t offset = block.firstRecord;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The fixed part must fit before the size word is read and trusted as the step to the next
        // record.
        if (offset + 274 > b.size()) {
            ADD_FAILURE() << "record " << i << " at " << offset << " runs past the block";
            return block;
        }
        std::uint32_t size = readU32(b, offset);
        if (size < 274 || offset + size > b.size()) {
            ADD_FAILURE() << "record " << i << " has size " << size;
            return block;
        }
        DecodedRecord r;
        r.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(offset),
                       b.begin() + static_cast<std::ptrdiff_t>(offset + size));
        // The name's length is in bytes and includes its two-byte NUL, so 2 is an empty name and
        // an odd count is malformed.
        std::uint16_t nameBytes = r.u16(246);
        if (nameBytes < 2 || nameBytes % 2 != 0 || 274u + nameBytes > size) {
            ADD_FAILURE() << "record " << i << " has a name of " << nameBytes << " bytes";
            return block;
        }
        // Leaves out the terminator. For the name "p" nameBytes is 4: offset 274 is taken, 276
        // holds the NUL, and entries start at 278.
        for (std::size_t k = 274; k + 2 < 274u + nameBytes; k += 2)
            r.name.push_back(static_cast<char16_t>(r.u16(k)));
        EXPECT_EQ(r.u16(274 + nameBytes - 2), 0) << "name without NUL";
        std::size_t e = 274u + nameBytes;
        while (e < size) {
            if (e + 24 > size) {
                ADD_FAILURE() << "entry at " << e << " runs past its record";
                return block;
            }
            DecodedEntry entry;
            entry.size = r.u32(e);
            entry.id = r.u32(e + 4);
            entry.code = r.u32(e + 8);
            entry.varType = r.u32(e + 12);
            // The minimum of 24 also keeps the loop moving, since a size of 0 would never advance
            // e. The upper limit makes the loop end exactly at the record's end.
            if (entry.size < 24 || e + entry.size > size) {
                ADD_FAILURE() << "entry at " << e << " has size " << entry.size;
                return block;
            }
            entry.bytes.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(e),
                               r.bytes.begin() + static_cast<std::ptrdiff_t>(e + entry.size));
            r.entries.push_back(std::move(entry));
            e += r.entries.back().size;
        }
        // Added only once its name and entries are decoded, so a record that fails midway is not
        // in the result.
        block.records.push_back(std::move(r));
        offset += size;
    }
    EXPECT_EQ(offset, b.size()) << "bytes after the last record";
    return block;
}

// Returns a copy, so the result stays usable after the handle is freed. The handle still belongs
// to the caller.
inline std::vector<unsigned char> blockBytes(HGLOBAL handle) {
    std::vector<unsigned char> bytes(GlobalSize(handle));
    const void* p = GlobalLock(handle);
    if (p == nullptr) {
        ADD_FAILURE() << "block does not lock";
        return {};
    }
    std::memcpy(bytes.data(), p, bytes.size());
    GlobalUnlock(handle);
    return bytes;
}
