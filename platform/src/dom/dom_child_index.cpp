#include "dom/dom_child_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dom/dom_tree.h"
#include "qdplatform/qdextras.h"

namespace qd::dom {

namespace {

// Dropped lists are let go only past this much, so small documents never start again.
constexpr std::size_t kDroppedSlack = std::size_t{1} << 20;

}  // namespace

std::uint64_t ChildIndex::newGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

xmlNodePtr* ChildIndex::allocate(std::size_t count) {
    if (count == 0) return nullptr;
    madeBytes_ += count * sizeof(xmlNodePtr);
    return static_cast<xmlNodePtr*>(arena_.allocate(count * sizeof(xmlNodePtr), alignof(xmlNodePtr)));
}

void ChildIndex::make(List& list, xmlNodePtr parent) {
    // Counted first: the list is made with the room it needs.
    std::size_t count = 0;
    for (xmlNodePtr child = firstChildOf(parent); child; child = nextExposed(child)) ++count;
    list.items = allocate(count);
    list.size = 0;
    list.capacity = count;
    for (xmlNodePtr child = firstChildOf(parent); child; child = nextExposed(child))
        list.items[list.size++] = child;
    list.generation = generation_;
    qdCounterAdd(QD_COUNT_DOM_SIBLING_STEPS, static_cast<LONGLONG>(count));
}

void ChildIndex::append(List& list, xmlNodePtr child) {
    if (!holds(list)) return;
    if (list.size == list.capacity) {
        // Counted as dropped first: should that let every list go, this one is made again.
        dropped(list.capacity);
        if (!holds(list)) return;
        const std::size_t room = std::max<std::size_t>(4, 2 * list.capacity);
        xmlNodePtr* moved = allocate(room);
        if (list.size) std::memcpy(moved, list.items, list.size * sizeof(xmlNodePtr));
        list.items = moved;
        list.capacity = room;
    }
    list.items[list.size++] = child;
}

void ChildIndex::forget(List& list) {
    if (!holds(list)) return;
    list.generation = 0;
    dropped(list.capacity);
}

void ChildIndex::dropped(std::size_t capacity) {
    droppedBytes_ += capacity * sizeof(xmlNodePtr);
    if (droppedBytes_ <= kDroppedSlack || droppedBytes_ <= madeBytes_ / 2) return;
    // Every list still held goes too: none holds the new generation.
    arena_.release();
    madeBytes_ = 0;
    droppedBytes_ = 0;
    generation_ = newGeneration();
}

}  // namespace qd::dom
