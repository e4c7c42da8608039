// A fixed-size record assembled field by field in little-endian order, written in one piece.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <std::size_t N>
class RecordBuffer {
  public:
    static constexpr std::size_t kBytes = N;

    RecordBuffer& u8(std::uint8_t v) { return put(v, 1); }
    RecordBuffer& u16(std::uint16_t v) { return put(v, 2); }
    RecordBuffer& u32(std::uint32_t v) { return put(v, 4); }
    RecordBuffer& bytes(const void* p, std::size_t count) {
        assert(used_ + count <= N);
        std::memcpy(buffer_.data() + used_, p, count);
        used_ += count;
        return *this;
    }
    const unsigned char* data() const { return buffer_.data(); }
    // The bytes of the record, of kBytes bytes: only once all its fields are in.
    const unsigned char* full() const {
        assert(used_ == N);
        return buffer_.data();
    }
    // Always the full record: a record is only written once all its fields are in.
    std::size_t size() const {
        assert(used_ == N);
        return N;
    }

  private:
    RecordBuffer& put(std::uint32_t v, std::size_t count) {
        assert(used_ + count <= N);
        for (std::size_t i = 0; i < count; ++i) buffer_[used_ + i] = static_cast<unsigned char>(v >> (8 * i));
        used_ += count;
        return *this;
    }

    std::array<unsigned char, N> buffer_{};
    std::size_t used_ = 0;
};
