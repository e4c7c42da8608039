// An in-memory output buffer for the document stream that keeps its bytes in pieces that never move:
// a stream of a hundred megabytes is not copied again each time it outgrows its space.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <vector>

class ChunkedOutput : public std::streambuf {
  public:
    ChunkedOutput() = default;
    ChunkedOutput(const ChunkedOutput&) = delete;
    ChunkedOutput& operator=(const ChunkedOutput&) = delete;

    // The number of bytes written.
    std::size_t size() const;
    // Copies every byte written, in order, to `destination`, which has room for size() bytes.
    void copyTo(void* destination) const;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;

  private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
    };
    // Starts a new piece, larger than the last up to a limit; raises when memory is exhausted.
    void grow();

    std::vector<Chunk> chunks_;
    // Bytes of the pieces before the current one, which are full.
    std::size_t fullBytes_ = 0;
};
