// The children of nodes as the DOM counts them. Each list is kept by its parent's node object (a
// node list holds that object) until the children change, and is found through it without a
// lookup. A walk makes a list for nearly every element and lets it go with the element's object:
// lists take their room from pools by size, so the room of one that went serves the next.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "dom/dom_slot_pool.h"

namespace qd::dom {

class ChildIndex {
  public:
    // One parent's children; kept while its generation is the index's.
    struct List {
        xmlNodePtr* items = nullptr;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::uint64_t generation = 0;
    };

    ChildIndex() : generation_(newGeneration()) {}
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;

    bool holds(const List& list) const { return list.generation == generation_; }
    // Fills the list with the children of the parent, which it does not hold.
    void make(List& list, xmlNodePtr parent);
    // An append to a list that is held keeps it.
    void append(List& list, xmlNodePtr child);
    void forget(List& list);

  private:
    // Generations differ between indexes: a list is never taken for another index's.
    static std::uint64_t newGeneration();
    // Room for at least `count` entries; `count` becomes what the room holds.
    xmlNodePtr* allocate(std::size_t& count);
    void release(xmlNodePtr* items, std::size_t capacity);

    static constexpr std::size_t kSmallest = 4;
    // Pools for 4, 8, ... 256 entries; longer lists have room of their own.
    std::array<SlotPool, 7> pools_{
        SlotPool(sizeof(xmlNodePtr) * kSmallest << 0), SlotPool(sizeof(xmlNodePtr) * kSmallest << 1),
        SlotPool(sizeof(xmlNodePtr) * kSmallest << 2), SlotPool(sizeof(xmlNodePtr) * kSmallest << 3),
        SlotPool(sizeof(xmlNodePtr) * kSmallest << 4), SlotPool(sizeof(xmlNodePtr) * kSmallest << 5),
        SlotPool(sizeof(xmlNodePtr) * kSmallest << 6)};
    std::uint64_t generation_;
};

}  // namespace qd::dom
