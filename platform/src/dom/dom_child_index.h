// The children of nodes as the DOM counts them. Each list is kept by its parent's node object (a
// node list holds that object) until the children change, and is found through it without a
// lookup. Read in order, as a walk reads them, a list needs no room: it knows how many children
// there are (counted by the parser as each element ends, while they were in the cache) and steps
// to the next sibling from the last one read. Only a list read out of order gets an entry per
// child; those take their room from pools by size, so the room of one that went serves the next.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "dom/dom_slot_pool.h"
#include "dom/dom_exposed_child.h"
#include "extras/probe_counters.h"

namespace qd::dom {

class ChildIndex {
  public:
    // One parent's children; kept while its generation is the index's. Without entries (items
    // null) the list is read in order from `last`, the child at `lastIndex` (null before the first).
    struct List {
        xmlNodePtr* items = nullptr;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::uint64_t generation = 0;
        xmlNodePtr last = nullptr;
        std::size_t lastIndex = 0;
    };

    ChildIndex() : generation_(newGeneration()) {}
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;

    // How many children the parent has, and the one at the index (null past the end).
    // Inline, as the first and the next child of a list read in order: a walk asks for every
    // list's length and every child so.
    std::size_t length(List& list, xmlNodePtr parent) {
        if (!holds(list)) {
            // Most lists are of elements whose children the parser counted.
            if (const std::size_t noted = notedCount(parent))
                list = List{.size = noted - 1, .generation = generation_};
            else
                start(list, parent);
        }
        return list.size;
    }
    xmlNodePtr item(List& list, xmlNodePtr parent, std::size_t index) {
        if (holds(list) && !list.items && index < list.size) {
            xmlNodePtr found = nullptr;
            if (list.last && index == list.lastIndex + 1)
                found = list.last->next;
            else if (index == 0 && parent->type == XML_ELEMENT_NODE)
                found = parent->children;
            while (found && !isExposedChild(found)) found = found->next;
            if (found) return stepped(list, found, index);
        }
        return anyItem(list, parent, index);
    }
    // An append to a list that is held keeps it.
    void append(List& list, xmlNodePtr child);
    // The room of a list that goes with its node's object, whose fields are not read again.
    void letGo(List& list) {
        if (list.items && holds(list)) release(list.items, list.capacity);
    }
    // Most lists, read in order, have no entries to give back.
    void forget(List& list) {
        if (!holds(list)) return;
        if (list.items)
            drop(list);
        else
            list = List{};
    }

    // What the parser notes on an element whose children are all there: how many of them the DOM
    // shows, kept plus one so that the null every new node has means "not noted". libxml2 leaves
    // an element's `psvi` field to its schema validation, which this DOM does not run; a pointer
    // holds any count. Any change to the children through the DOM updates or drops it. Inline:
    // noted for every element the parser ends.
    static void noteCount(xmlNodePtr element, std::size_t count) {
        if (element->type == XML_ELEMENT_NODE) element->psvi = reinterpret_cast<void*>(count + 1);
    }
    static void countAppended(xmlNodePtr parent) {
        if (const std::size_t noted = notedCount(parent)) noteCount(parent, noted);
    }
    static void dropCount(xmlNodePtr parent) {
        if (parent->type == XML_ELEMENT_NODE) parent->psvi = nullptr;
    }

  private:
    // The noted count plus one, 0 when none is noted.
    static std::size_t notedCount(xmlNodePtr parent) {
        return parent->type == XML_ELEMENT_NODE ? reinterpret_cast<std::uintptr_t>(parent->psvi) : 0;
    }
    bool holds(const List& list) const { return list.generation == generation_; }
    xmlNodePtr anyItem(List& list, xmlNodePtr parent, std::size_t index);
    // The child found at the index, read in order, becomes the list's last.
    static xmlNodePtr stepped(List& list, xmlNodePtr found, std::size_t index) {
        qd::probeAdd(QD_COUNT_DOM_SIBLING_STEPS, 1);
        list.last = found;
        list.lastIndex = index;
        // The next sibling is asked for after this child's own subtree: fetched meanwhile, it is in
        // the cache by then. A text's characters are read soon after it is handed out.
        __builtin_prefetch(found->next);
        if (found->type == XML_TEXT_NODE) __builtin_prefetch(found->content);
        return found;
    }
    void drop(List& list);
    // Makes the list hold the parent's children, counted unless the parser noted them.
    void start(List& list, xmlNodePtr parent);
    // Gives the list an entry per child.
    void index(List& list, xmlNodePtr parent);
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
