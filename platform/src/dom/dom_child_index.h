// The children of nodes as the DOM counts them, kept per parent until they change. A walk makes a
// list for nearly every element: they live in an arena that goes all at once, not one by one.
// Lists dropped by changes leave their room behind; once that is most of what the arena handed
// out, every list goes and is made again when next asked for.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <unordered_map>
#include <vector>

namespace qd::dom {

class ChildIndex {
  public:
    using List = std::pmr::vector<xmlNodePtr>;

    ChildIndex() : stamp_(newStamp()) { makeMap(); }
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;

    // Changes whenever a list is dropped, and differs between indexes: a list found while the
    // stamp was the same is still the one kept.
    std::uint64_t stamp() const { return stamp_; }

    // The parent's list, or null when none is kept.
    List* find(xmlNodePtr parent);
    // A new, empty list for the parent (which has none), with room for `count` children.
    List& add(xmlNodePtr parent, std::size_t count);
    void append(List& list, xmlNodePtr child);
    void forget(xmlNodePtr parent);

  private:
    using Map = std::pmr::unordered_map<xmlNodePtr, List>;

    static std::uint64_t newStamp();
    void makeMap();
    void dropAll();

    std::pmr::monotonic_buffer_resource arena_;
    // The map, its nodes and its lists hold nothing but arena memory: the map is made in the arena
    // too and goes with it, unwalked (a walk touches every list once more, long after it was used).
    Map* lists_ = nullptr;
    std::size_t madeBytes_ = 0;
    std::size_t droppedBytes_ = 0;
    std::uint64_t stamp_;
};

}  // namespace qd::dom
