#include "model/paragraph_pool.h"

#include <algorithm>

namespace {

// Blocks hold from a few to a few thousand paragraphs: chunks start small and grow.
constexpr std::size_t kFirstChunkSlots = 32;
constexpr std::size_t kLargestChunkSlots = 1024;

}  // namespace

ParagraphPool::~ParagraphPool() = default;

void* ParagraphPool::takeFromNewChunk() {
    const std::size_t count =
        chunks_.empty() ? kFirstChunkSlots : std::min(chunks_.back().count * 2, kLargestChunkSlots);
    chunks_.reserve(chunks_.size() + 1);
    chunks_.push_back(Chunk{std::make_unique_for_overwrite<Slot[]>(count), count});
    usedInLast_ = 1;
    return &chunks_.back().slots[0];
}
