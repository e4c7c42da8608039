/*
 * Counts a node's exposed children and finds them by position, on demand. A read through anyItem
 * first makes the list current, then uses its entries if it has them, else steps to the next
 * sibling or the first child, and only failing that has index build an array. Arrays come from
 * allocate and must go back through release with the capacity it reported.
 */
#include "dom/dom_child_index.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "dom/dom_tree.h"
#include "extras/probe_counters.h"

namespace qd::dom {

namespace {

std::size_t countChildren(xmlNodePtr first) {
    std::size_t count = 0;
    for (xmlNodePtr child = first; child; child = child->next) count += isExposedChild(child) ? 1 : 0;
    qd::probeAdd(QD_COUNT_DOM_SIBLING_STEPS, static_cast<LONGLONG>(count));
    return count;
}

}  // namespace

// Counting starts at 1, so a fresh List, whose generation is 0, is held by no index.
std::uint64_t ChildIndex::newGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Room doubles from 4 by class: 5 entries give (5 - 1) / 4 = 1, so class 1 with room for 8. 257
// give class 7, past the pools, and count stays 257.
xmlNodePtr* ChildIndex::allocate(std::size_t& count) {
    if (count == 0) return nullptr;
    const std::size_t cls =
        count <= kSmallest ? 0 : static_cast<std::size_t>(std::bit_width((count - 1) / kSmallest));
    if (cls >= pools_.size()) return static_cast<xmlNodePtr*>(::operator new(count * sizeof(xmlNodePtr)));
    void* room = pools_[cls].allocate();
    if (!room) throw std::bad_alloc();
    count = kSmallest << cls;
    return static_cast<xmlNodePtr*>(room);
}

void ChildIndex::release(xmlNodePtr* items, std::size_t capacity) {
    if (!items) return;
    // Pool rooms are 4 times a power of two, so capacity 8 gives bit_width(2) - 1 = 1, the class
    // allocate chose.
    const std::size_t cls = static_cast<std::size_t>(std::bit_width(capacity / kSmallest)) - 1;
    if (capacity > kSmallest << (pools_.size() - 1))
        ::operator delete(items);
    else
        pools_[cls].release(items);
}

void ChildIndex::start(List& list, xmlNodePtr parent) {
    list = List{};
    if (const std::size_t noted = notedCount(parent)) {
        list.size = noted - 1;
    } else {
        list.size = countChildren(firstChildOf(parent));
        noteCount(parent, list.size);
    }
    list.generation = generation_;
}

void ChildIndex::index(List& list, xmlNodePtr parent) {
    // Counted first: the list is made with the room it needs.
    const xmlNodePtr first = firstChildOf(parent);
    const std::size_t count = countChildren(first);
    std::size_t room = count;
    // Allocated before the old state goes: if this throws, the list is as it was.
    xmlNodePtr* items = allocate(room);
    // The list must be held here, as forget then resets its size to 0, from which the loop below
    // fills it.
    forget(list);
    list.items = items;
    list.capacity = room;
    for (xmlNodePtr child = first; child; child = child->next)
        if (isExposedChild(child)) list.items[list.size++] = child;
    list.generation = generation_;
    noteCount(parent, count);
}

xmlNodePtr ChildIndex::anyItem(List& list, xmlNodePtr parent, std::size_t at) {
    if (!holds(list)) start(list, parent);
    if (at >= list.size) return nullptr;
    if (list.items) return list.items[at];
    if (list.last && at == list.lastIndex) return list.last;
    xmlNodePtr found = nullptr;
    if (list.last && at == list.lastIndex + 1) {
        found = list.last->next;
        while (found && !isExposedChild(found)) found = found->next;
    } else if (at == 0) {
        found = firstChildOf(parent);
    }
    if (!found) {
        index(list, parent);
        // index has counted afresh, so the bound is tested against the new size.
        return at < list.size ? list.items[at] : nullptr;
    }
    return stepped(list, found, at);
}

void ChildIndex::append(List& list, xmlNodePtr child) {
    if (!holds(list)) return;
    if (!list.items) {
        // Read in order: one more to count.
        ++list.size;
        return;
    }
    if (list.size == list.capacity) {
        std::size_t room = 2 * list.capacity + kSmallest;
        xmlNodePtr* moved = allocate(room);
        if (list.size) std::memcpy(moved, list.items, list.size * sizeof(xmlNodePtr));
        release(list.items, list.capacity);
        list.items = moved;
        list.capacity = room;
    }
    list.items[list.size++] = child;
}

void ChildIndex::drop(List& list) {
    release(list.items, list.capacity);
    list = List{};
}

}  // namespace qd::dom
