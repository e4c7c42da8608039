// Memory for large global blocks straight from the system, on huge pages where the kernel allows.
// A result stream of many megabytes is written once from start to end: with 4 KB pages that first
// write costs a kernel entry per page, which is several times the cost of writing the data.
#pragma once

#include <cstddef>

namespace qd {

// Blocks from this size on are mapped; smaller ones come from the heap.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

// A zero-filled block of at least `bytes` bytes, or nullptr; `mapped` receives the size to unmap.
void* mapLargeBlock(std::size_t bytes, std::size_t& mapped);
void unmapLargeBlock(void* data, std::size_t mapped);

// Whether blocks of that size are mapped. Not under the address sanitizer, whose heap watches the
// bytes just past a block's end.
bool mapsLargeBlock(std::size_t bytes);

}  // namespace qd
