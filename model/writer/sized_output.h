// An output buffer that takes the whole document stream in one piece of memory made for it: the writer
// tells it the stream's exact length before the first byte, so it never grows or copies.
#pragma once

#include <cstdint>
#include <streambuf>

class SizedOutput : public std::streambuf {
  public:
    // Makes room for exactly `bytes` bytes; false when there is no memory for them, and then the stream
    // gets nothing.
    virtual bool reserve(std::uint64_t bytes) = 0;

  protected:
    SizedOutput() = default;
};
