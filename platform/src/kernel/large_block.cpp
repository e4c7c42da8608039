#include "kernel/large_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace qd {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

}  // namespace

bool mapsLargeBlock(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
    return false;
#else
    return bytes >= kLargeBlockBytes;
#endif
}

void* mapLargeBlock(std::size_t bytes, std::size_t& mapped) {
    if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    const std::size_t size = roundUp(bytes, kHugePage);
    // Over-mapped by one huge page so that the block can start on a huge-page boundary.
    const std::size_t reserved = size + kHugePage;
    void* range = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(range);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned != start) ::munmap(range, aligned - start);
    const std::size_t tail = reserved - (aligned - start) - size;
    if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block is an ordinary mapping.
    ::madvise(block, size, MADV_HUGEPAGE);
    mapped = size;
    return block;
}

void unmapLargeBlock(void* data, std::size_t mapped) {
    if (data != nullptr) ::munmap(data, mapped);
}

}  // namespace qd
