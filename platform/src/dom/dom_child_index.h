// The children of nodes as the DOM counts them. Each list is kept by its parent's node object (a
// node list holds that object) until the children change, and is found through it without a
// lookup. A walk makes a list for nearly every element: they live in an arena of the tree that
// goes all at once, not one by one. Lists dropped by changes or with their objects leave their
// room behind; once that is most of what the arena handed out, every list goes and is made again
// when next asked for.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>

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
    // Generations differ between indexes too: a list is never taken for another index's.
    static std::uint64_t newGeneration();
    xmlNodePtr* allocate(std::size_t count);
    void dropped(std::size_t capacity);

    std::pmr::monotonic_buffer_resource arena_;
    std::size_t madeBytes_ = 0;
    std::size_t droppedBytes_ = 0;
    std::uint64_t generation_;
};

}  // namespace qd::dom
