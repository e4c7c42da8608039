#include "dom/dom_child_index.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "dom/dom_tree.h"
#include "qdplatform/qdextras.h"

namespace qd::dom {

std::uint64_t ChildIndex::newGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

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
    const std::size_t cls = static_cast<std::size_t>(std::bit_width(capacity / kSmallest)) - 1;
    if (capacity > kSmallest << (pools_.size() - 1))
        ::operator delete(items);
    else
        pools_[cls].release(items);
}

void ChildIndex::make(List& list, xmlNodePtr parent) {
    // Counted first: the list is made with the room it needs.
    const xmlNodePtr first = firstChildOf(parent);
    std::size_t count = 0;
    for (xmlNodePtr child = first; child; child = child->next) count += isExposedChild(child) ? 1 : 0;
    std::size_t room = count;
    list.items = allocate(room);
    list.size = 0;
    list.capacity = room;
    for (xmlNodePtr child = first; child; child = child->next)
        if (isExposedChild(child)) list.items[list.size++] = child;
    list.generation = generation_;
    qdCounterAdd(QD_COUNT_DOM_SIBLING_STEPS, static_cast<LONGLONG>(count));
}

void ChildIndex::append(List& list, xmlNodePtr child) {
    if (!holds(list)) return;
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

void ChildIndex::forget(List& list) {
    if (!holds(list)) return;
    release(list.items, list.capacity);
    list = List{};
}

}  // namespace qd::dom
