// Equal slots for the objects a tree makes by the thousand (node objects, node lists), each used
// and given back many times over: a freed slot is reused at once, and the blocks go with the pool
// in a few frees instead of one per object. Not thread-safe, as the tree that owns it is not.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>

namespace qd::dom {

class SlotPool {
  public:
    // Every slot holds slotBytes and is aligned for any object.
    explicit SlotPool(std::size_t slotBytes);
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;
    // Every slot must have been given back.
    ~SlotPool();

    // A slot, or null when memory runs out. Inline: made and given back for every node a walk
    // reads.
    void* allocate() noexcept {
        if (FreeSlot* slot = free_) {
            ASAN_UNPOISON_MEMORY_REGION(slot, slotBytes_);
            free_ = slot->next;
            return slot;
        }
        return fresh();
    }
    void release(void* slot) noexcept {
        auto* freed = static_cast<FreeSlot*>(slot);
        freed->next = free_;
        free_ = freed;
        ASAN_POISON_MEMORY_REGION(slot, slotBytes_);
    }

  private:
    struct Block {
        Block* next;
    };
    struct FreeSlot {
        FreeSlot* next;
    };

    bool grow() noexcept;
    // A slot never used yet, from the newest block or a new one.
    void* fresh() noexcept;

    std::size_t slotBytes_;
    FreeSlot* free_ = nullptr;
    char* fresh_ = nullptr;  // the unused end of the newest block
    char* end_ = nullptr;
    Block* blocks_ = nullptr;
    std::size_t nextSlots_;
};

}  // namespace qd::dom
