// The process's live heap bytes and their peak, counted by taking the place of malloc and its
// relatives (the C library's own entry points do the work). Every allocation of the process passes
// here, the loaded filter's and companion module's included, and global memory, which sits on the
// heap. Include this header in exactly one source file of a benchmark program.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace heap_peak {

// Signed: a block that the C library allocated for itself and a caller freed counts below zero.
inline std::atomic<std::int64_t> liveBytes{0};
inline std::atomic<std::int64_t> peakBytes{0};

inline std::int64_t sizeOf(void* block) {
    return static_cast<std::int64_t>(malloc_usable_size(block));
}

inline void* counted(void* block) {
    if (block == nullptr) return nullptr;
    std::int64_t live = liveBytes.fetch_add(sizeOf(block)) + sizeOf(block);
    std::int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block;
}

inline void uncount(void* block) {
    if (block != nullptr) liveBytes.fetch_sub(sizeOf(block));
}

// The peak from now on starts at what is live now.
inline void restart() {
    peakBytes.store(liveBytes.load());
}

// Bytes above `base` (what was live at the restart) at the highest point since.
inline std::int64_t peakAbove(std::int64_t base) {
    return peakBytes.load() - base;
}

}  // namespace heap_peak

extern "C" {

void* malloc(std::size_t size) {
    return heap_peak::counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
    return heap_peak::counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) {
    std::int64_t before = block != nullptr ? heap_peak::sizeOf(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) return nullptr;  // the old block stays
    heap_peak::liveBytes.fetch_sub(before);
    return heap_peak::counted(moved);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return heap_peak::counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return heap_peak::counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = heap_peak::counted(__libc_memalign(alignment, size));
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size) {
    return heap_peak::counted(__libc_valloc(size));
}

void* pvalloc(std::size_t size) {
    return heap_peak::counted(__libc_pvalloc(size));
}

void free(void* block) {
    heap_peak::uncount(block);
    __libc_free(block);
}

}  // extern "C"
