#include "dom/dom_slot_pool.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <new>

namespace qd::dom {

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
// Blocks grow from a few slots for small documents to this many for large ones.
constexpr std::size_t kFirstSlots = 16;
constexpr std::size_t kMostSlots = 4096;

constexpr std::size_t roundUp(std::size_t bytes) {
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

SlotPool::SlotPool(std::size_t slotBytes)
    : slotBytes_(roundUp(std::max(slotBytes, sizeof(FreeSlot)))), nextSlots_(kFirstSlots) {}

SlotPool::~SlotPool() {
    while (Block* block = blocks_) {
        blocks_ = block->next;
        ::operator delete (block, std::align_val_t{kAlign});
    }
}

bool SlotPool::grow() noexcept {
    const std::size_t header = roundUp(sizeof(Block));
    void* room = ::operator new (header + nextSlots_ * slotBytes_, std::align_val_t{kAlign}, std::nothrow);
    if (!room) return false;
    auto* block = static_cast<Block*>(room);
    block->next = blocks_;
    blocks_ = block;
    fresh_ = static_cast<char*>(room) + header;
    end_ = fresh_ + nextSlots_ * slotBytes_;
    // Slots not handed out are out of bounds for the address sanitizer (a no-op without it).
    ASAN_POISON_MEMORY_REGION(fresh_, end_ - fresh_);
    nextSlots_ = std::min(nextSlots_ * 2, kMostSlots);
    return true;
}

void* SlotPool::fresh() noexcept {
    if (fresh_ == end_ && !grow()) return nullptr;
    void* slot = fresh_;
    fresh_ += slotBytes_;
    ASAN_UNPOISON_MEMORY_REGION(slot, slotBytes_);
    return slot;
}

}  // namespace qd::dom
