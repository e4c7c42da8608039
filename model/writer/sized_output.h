// An output buffer that takes the whole document stream in one piece of memory made for it: the writer
// tells it the stream's exact length before the first byte, so it never grows or copies. While that
// memory is the put area, the writer fills it in place instead of passing each record through a stream.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <streambuf>

class SizedOutput : public std::streambuf {
  public:
    // Makes room for exactly `bytes` bytes; false when there is no memory for them, and then the stream
    // gets nothing.
    virtual bool reserve(std::uint64_t bytes) = 0;

    // The next `bytes` bytes of the put area, counted as written from now on; none when fewer are left.
    char* take(std::size_t bytes) {
        if (bytes > room()) return nullptr;
        char* at = pptr();
        move(bytes, 1);
        return at;
    }
    // The last `bytes` bytes taken and not written are not counted as written after all.
    void giveBack(std::size_t bytes) { move(bytes, -1); }
    // How many bytes the put area has left.
    std::size_t room() const { return static_cast<std::size_t>(epptr() - pptr()); }

  protected:
    SizedOutput() = default;

  private:
    void move(std::size_t bytes, int direction) {
        for (std::size_t left = bytes; left != 0;) {
            const int step = left > INT_MAX ? INT_MAX : static_cast<int>(left);
            pbump(direction * step);
            left -= static_cast<std::size_t>(step);
        }
    }
};
