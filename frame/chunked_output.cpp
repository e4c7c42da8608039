/*
 * A stream buffer that keeps its output in separate chunks, so growing never moves bytes already
 * written. The put area is the last chunk, and fullBytes_ counts what lies in those before it.
 * overflow and xsputn call grow when the put area is full; size and copyTo put the two parts
 * together.
 */
#include "frame/chunked_output.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::size_t kLargestChunk = 16 * 1024 * 1024;

}  // namespace

std::size_t ChunkedOutput::size() const {
    return chunks_.empty() ? 0 : fullBytes_ + static_cast<std::size_t>(pptr() - pbase());
}

// The destination must have room for size() bytes.
void ChunkedOutput::copyTo(void* destination) const {
    char* out = static_cast<char*>(destination);
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const bool last = i + 1 == chunks_.size();
        const std::size_t used = last ? static_cast<std::size_t>(pptr() - pbase()) : chunks_[i].capacity;
        std::memcpy(out, chunks_[i].bytes.get(), used);
        out += used;
    }
}

void ChunkedOutput::grow() {
    // Capacities double from 64 KiB and reach the 16 MiB ceiling at the ninth chunk.
    const std::size_t capacity =
        chunks_.empty() ? kFirstChunk : std::min(chunks_.back().capacity * 2, kLargestChunk);
    // Both allocations come before any state changes, so if one throws, the buffer still describes
    // what it held.
    chunks_.reserve(chunks_.size() + 1);
    Chunk chunk{std::make_unique_for_overwrite<char[]>(capacity), capacity};
    if (!chunks_.empty()) fullBytes_ += static_cast<std::size_t>(pptr() - pbase());
    chunks_.push_back(std::move(chunk));
    char* start = chunks_.back().bytes.get();
    setp(start, start + capacity);
}

ChunkedOutput::int_type ChunkedOutput::overflow(int_type c) {
    // With eof there is no character to store, so it reports success without growing.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    grow();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize ChunkedOutput::xsputn(const char* bytes, std::streamsize count) {
    std::streamsize written = 0;
    while (written < count) {
        if (pptr() == epptr()) grow();
        const std::streamsize room = epptr() - pptr();
        const std::streamsize piece = std::min(room, count - written);
        std::memcpy(pptr(), bytes + written, static_cast<std::size_t>(piece));
        // pbump takes an int: pieces are at most one chunk.
        pbump(static_cast<int>(piece));
        written += piece;
    }
    return written;
}
