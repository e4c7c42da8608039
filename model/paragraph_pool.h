// The storage of a text block's paragraphs: slots in chunks that the pool owns, so that a paragraph
// costs no allocation and no free of its own. A paragraph taken from the pool is held by a
// ParagraphPtr, which ends it and gives its slot back; the pool must outlive every such pointer.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/paragraph.h"

class ParagraphPool {
  public:
    class Release {
      public:
        Release() = default;
        explicit Release(ParagraphPool& pool) : pool_(&pool) {}
        // Paragraphs are trivially destructible: ending one is giving its slot back, unless the pool
        // is going, slots and all.
        void operator()(Paragraph* paragraph) const noexcept {
            if (!pool_->closing_) pool_->give(paragraph);
        }

      private:
        ParagraphPool* pool_ = nullptr;
    };
    using Ptr = std::unique_ptr<Paragraph, Release>;

    ParagraphPool() = default;
    ParagraphPool(const ParagraphPool&) = delete;
    ParagraphPool& operator=(const ParagraphPool&) = delete;
    ~ParagraphPool();

    // A new paragraph of kind T in a free slot; raises when memory is exhausted.
    template <class T, class... Args>
    Ptr make(Args&&... args) {
        static_assert(sizeof(T) <= sizeof(Slot) && alignof(T) <= alignof(Slot));
        static_assert(std::is_trivially_destructible_v<T>);
        void* slot = take();
        try {
            return Ptr(::new (slot) T(std::forward<Args>(args)...), Release(*this));
        } catch (...) {
            give(slot);
            throw;
        }
    }

    // A new paragraph of kind T in a free slot, held by a pointer made in place at the end of the
    // list: no pointer is made first and moved there. Raises when memory is exhausted; the list and
    // the pool are then as they were.
    template <class T, class List, class... Args>
    T* makeAtEnd(List& list, Args&&... args) {
        static_assert(sizeof(T) <= sizeof(Slot) && alignof(T) <= alignof(Slot));
        static_assert(std::is_trivially_destructible_v<T>);
        void* slot = take();
        try {
            T* made = ::new (slot) T(std::forward<Args>(args)...);
            list.emplace_back(made, Release(*this));
            return made;
        } catch (...) {
            give(slot);
            throw;
        }
    }

    // The pool goes soon with all its slots: paragraphs let go from now on leave theirs as they are,
    // so that letting go of a block's paragraphs touches none of them.
    void close() noexcept { closing_ = true; }

  private:
    union Slot {
        Slot* next;
        alignas(Paragraph) unsigned char bytes[sizeof(Paragraph)];
    };
    struct Chunk {
        std::unique_ptr<Slot[]> slots;
        std::size_t count;
    };

    void* take() {
        if (free_ != nullptr) {
            Slot* slot = free_;
            free_ = slot->next;
            return slot;
        }
        if (!chunks_.empty() && usedInLast_ != chunks_.back().count)
            return &chunks_.back().slots[usedInLast_++];
        return takeFromNewChunk();
    }
    void* takeFromNewChunk();
    void give(void* slot) noexcept { free_ = ::new (slot) Slot{free_}; }

    std::vector<Chunk> chunks_;
    std::size_t usedInLast_ = 0;  // slots of the last chunk handed out at least once
    Slot* free_ = nullptr;        // slots given back, most recent first
    bool closing_ = false;
};

using ParagraphPtr = ParagraphPool::Ptr;
