// One loaded (or created) libxml2 document and the bookkeeping its node objects share: nodes that
// are not in the tree (created, removed), the cached child indexes of node lists, and the
// attribute nodes that carry a document type's external identifiers.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dom/dom_child_index.h"
#include "dom/dom_element_names.h"
#include "dom/dom_exposed_child.h"
#include "dom/dom_slot_pool.h"

namespace qd::dom {

class Document;
class NodeState;

xmlNodePtr nextExposed(xmlNodePtr node);
xmlNodePtr previousExposed(xmlNodePtr node);
// The first child as the DOM sees it: an entity reference's children are its entity's content.
// Inline for elements: asked of every element a walk reads.
xmlNodePtr firstChildOfOther(xmlNodePtr node);
inline xmlNodePtr firstChildOf(xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE) return firstChildOfOther(node);
    xmlNodePtr first = node->children;
    return !first || isExposedChild(first) ? first : nextExposed(first);
}
xmlNodePtr lastChildOf(xmlNodePtr node);

// True inside an entity's content, which every reference to the entity shares: it is read-only.
bool isEntityContent(xmlNodePtr node);

// Attribute values are set as given: libxml2's own setters would parse entity references in them.
xmlAttrPtr newRawAttribute(xmlDocPtr doc, const xmlChar* name, const xmlChar* value);
bool setRawAttributeValue(xmlAttrPtr attr, const xmlChar* value);

// Reference counted by the document that shows it and by every node object made for its nodes, so
// node objects stay valid after the document loads something else.
class Tree {
  public:
    Tree(Document* owner, xmlDocPtr doc);
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    void addRef() { ++refs_; }
    void release() {
        if (--refs_ == 0) delete this;
    }

    Document* owner() const { return owner_; }
    xmlDocPtr doc() const { return doc_; }

    // Room for the node objects and the node lists made for this tree's nodes, which hold the
    // tree until they go.
    static constexpr std::size_t kNodeObjectBytes = 96;
    static constexpr std::size_t kNodeListBytes = 48;
    SlotPool& nodeObjectSlots() { return nodeObjectSlots_; }
    SlotPool& nodeListSlots() { return nodeListSlots_; }

    // Where the node objects keep the children of their nodes as the DOM sees them.
    ChildIndex& childIndex() { return childIndex_; }
    ElementNames& elementNames() { return elementNames_; }
    // The kept list of the node's children, if any, goes, and so does their count: they changed.
    void childrenChanged(xmlNodePtr parent);
    // An append to a list or count that is kept keeps it.
    void childAppended(xmlNodePtr parent, xmlNodePtr child);

    // A node outside the tree: created, or removed from its parent.
    void adopt(xmlNodePtr node) { orphans_.insert(node); }
    // The node went back into the tree.
    void reattached(xmlNodePtr node) { orphans_.erase(node); }
    // Unlinks the node and frees it at once when no node object refers into it.
    void detach(xmlNodePtr node);
    // Called when the last reference to a node's object goes: an orphan nobody refers into is freed.
    void objectGone(xmlNodePtr node) {
        if (!node->parent && !orphans_.empty()) orphanObjectGone(node);
    }

    // "PUBLIC" then "SYSTEM" attribute nodes of the document type, those it has.
    const std::vector<xmlNodePtr>& doctypeAttributes(xmlDtdPtr dtd);

  private:
    ~Tree();
    void orphanObjectGone(xmlNodePtr node);
    void freeIfUnreferenced(xmlNodePtr root);
    // The object of a node of this tree that may keep its children's list, or null.
    NodeState* listKeeper(xmlNodePtr parent) const;

    std::size_t refs_ = 1;
    Document* owner_;
    xmlDocPtr doc_;
    SlotPool nodeObjectSlots_{kNodeObjectBytes};
    SlotPool nodeListSlots_{kNodeListBytes};
    std::unordered_set<xmlNodePtr> orphans_;
    ChildIndex childIndex_;
    ElementNames elementNames_;
    std::unordered_map<xmlDtdPtr, std::vector<xmlNodePtr>> doctypeAttrs_;
};

}  // namespace qd::dom
