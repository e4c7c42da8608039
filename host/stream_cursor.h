// Bounds-checked little-endian reading of a byte range. Every read is checked against the end of
// the range before any byte is touched; a read that does not fit throws StreamFault with the
// offset where it would have started, so the decoder never reads past its input or past the part
// a size field announced.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qdhost {

// Thrown inside the decoder; decodeStream turns it into its error result.
struct StreamFault {
    size_t offset;
    std::string message;
};

[[noreturn]] inline void throwStreamFault(size_t offset, std::string message) {
    throw StreamFault{offset, std::move(message)};
}

// N bytes known to lie inside the input; fields are read at offsets checked when compiled.
template <size_t N>
class StreamRecord {
  public:
    StreamRecord(const uint8_t* bytes, size_t offset) : bytes_(bytes), offset_(offset) {}

    // Offset of the record's first byte in the input.
    size_t offset() const { return offset_; }

    template <size_t Off>
    uint8_t u8() const {
        static_assert(Off + 1 <= N);
        return bytes_[Off];
    }
    template <size_t Off>
    uint16_t u16() const {
        static_assert(Off + 2 <= N);
        return static_cast<uint16_t>(bytes_[Off] | bytes_[Off + 1] << 8);
    }
    template <size_t Off>
    int16_t i16() const {
        return static_cast<int16_t>(u16<Off>());
    }
    template <size_t Off>
    uint32_t u32() const {
        static_assert(Off + 4 <= N);
        return static_cast<uint32_t>(bytes_[Off]) | static_cast<uint32_t>(bytes_[Off + 1]) << 8 |
               static_cast<uint32_t>(bytes_[Off + 2]) << 16 | static_cast<uint32_t>(bytes_[Off + 3]) << 24;
    }
    template <size_t Count>
    std::array<uint8_t, Count> bytes() const {
        std::array<uint8_t, Count> out{};
        copyTo<0>(out);
        return out;
    }
    template <size_t Off, typename Array>
    void copyTo(Array& out) const {
        static_assert(Off + sizeof(out) <= N);
        using Unit = typename Array::value_type;
        // Wider units are the stream's bytes as they stand on a little-endian machine.
        if constexpr (sizeof(Unit) == 1 || std::endian::native == std::endian::little) {
            std::memcpy(out.data(), bytes_ + Off, sizeof(out));
        } else {
            for (size_t i = 0; i < out.size(); ++i) {
                Unit unit = 0;
                for (size_t b = 0; b < sizeof(Unit); ++b) {
                    unit = static_cast<Unit>(unit | static_cast<Unit>(bytes_[Off + i * sizeof(Unit) + b])
                                                        << (8 * b));
                }
                out[i] = unit;
            }
        }
    }
    // A part of this record as a record of its own.
    template <size_t Off, size_t Count>
    StreamRecord<Count> part() const {
        static_assert(Off + Count <= N);
        return StreamRecord<Count>(bytes_ + Off, offset_ + Off);
    }

  private:
    const uint8_t* bytes_;
    size_t offset_;
};

// What a read is called in messages: text, or a function that puts the text together, which is only
// called when a message is due, so a stream without faults builds no names.
template <class What>
std::string nameOf(const What& what) {
    if constexpr (std::is_invocable_v<const What&>) {
        return what();
    } else {
        return std::string(what);
    }
}

class StreamCursor {
  public:
    // Reads bytes [begin, end) of data; limit names the range in messages ("the input"), followed by
    // the range's size when sized is set.
    StreamCursor(const uint8_t* data, size_t begin, size_t end, const char* limit, bool sized = false)
        : data_(data), pos_(begin), begin_(begin), end_(end), limit_(limit), sized_(sized) {}

    size_t offset() const { return pos_; }
    size_t remaining() const { return end_ - pos_; }
    // The bytes left, to be looked at before they are taken; remaining() of them may be read.
    const uint8_t* peek() const { return data_ + pos_; }

    template <size_t N, class What>
    StreamRecord<N> take(const What& what) {
        require(N, what);
        StreamRecord<N> record(data_ + pos_, pos_);
        pos_ += N;
        return record;
    }

    // The next count bytes, to be read unit by unit by the caller.
    template <class What>
    const uint8_t* takeBytes(size_t count, const What& what) {
        require(count, what);
        const uint8_t* bytes = data_ + pos_;
        pos_ += count;
        return bytes;
    }

    template <class What>
    uint16_t u16(const What& what) {
        return take<2>(what).template u16<0>();
    }
    template <class What>
    uint32_t u32(const What& what) {
        return take<4>(what).template u32<0>();
    }

    // The next count bytes as a range of their own, named `limit` and its size in messages.
    template <class What>
    StreamCursor window(size_t count, const What& what, const char* limit) {
        require(count, what);
        StreamCursor inner(data_, pos_, pos_ + count, limit, true);
        pos_ += count;
        return inner;
    }

  private:
    template <class What>
    void require(size_t count, const What& what) const {
        if (count > remaining()) fault(count, nameOf(what));
    }

    [[noreturn]] void fault(size_t count, const std::string& what) const {
        std::string limit = limit_;
        if (sized_) limit += " (size " + std::to_string(end_ - begin_) + ")";
        throwStreamFault(pos_, what + " needs " + std::to_string(count) + " bytes, " +
                                   std::to_string(remaining()) + " left in " + limit);
    }

    const uint8_t* data_;
    size_t pos_;
    size_t begin_;
    size_t end_;
    const char* limit_;
    bool sized_;
};

}  // namespace qdhost
