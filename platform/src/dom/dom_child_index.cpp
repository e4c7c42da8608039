#include "dom/dom_child_index.h"

#include <atomic>
#include <new>

namespace qd::dom {

namespace {

// A list's entry in the map beside its children: node, key, vector and a share of the buckets.
constexpr std::size_t kEntryBytes = 64;
// Dropped lists are let go only past this much, so small documents never start again.
constexpr std::size_t kDroppedSlack = std::size_t{1} << 20;

std::size_t bytesOf(const ChildIndex::List& list) {
    return list.capacity() * sizeof(xmlNodePtr) + kEntryBytes;
}

}  // namespace

std::uint64_t ChildIndex::newStamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

ChildIndex::List* ChildIndex::find(xmlNodePtr parent) {
    auto found = lists_->find(parent);
    return found == lists_->end() ? nullptr : &found->second;
}

ChildIndex::List& ChildIndex::add(xmlNodePtr parent, std::size_t count) {
    List list(&arena_);
    list.reserve(count);
    List& kept = lists_->emplace(parent, std::move(list)).first->second;
    madeBytes_ += bytesOf(kept);
    return kept;
}

void ChildIndex::append(List& list, xmlNodePtr child) {
    const std::size_t room = list.capacity();
    list.push_back(child);
    if (list.capacity() != room) madeBytes_ += list.capacity() * sizeof(xmlNodePtr);
}

void ChildIndex::forget(xmlNodePtr parent) {
    auto found = lists_->find(parent);
    if (found == lists_->end()) return;
    droppedBytes_ += bytesOf(found->second);
    lists_->erase(found);
    stamp_ = newStamp();
    if (droppedBytes_ > kDroppedSlack && droppedBytes_ > madeBytes_ / 2) dropAll();
}

void ChildIndex::makeMap() {
    lists_ = new (arena_.allocate(sizeof(Map), alignof(Map))) Map(&arena_);
}

void ChildIndex::dropAll() {
    arena_.release();
    makeMap();
    madeBytes_ = 0;
    droppedBytes_ = 0;
    stamp_ = newStamp();
}

}  // namespace qd::dom
