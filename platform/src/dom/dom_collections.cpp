/*
 * Gives COM callers a node's children as a list and its attributes as a map. Both objects hold the
 * node's state through a NodeRef and ask it for the items at each call instead of keeping a copy.
 * nextNode runs get_item at a cursor that direct get_item calls leave alone. Child lists live in
 * slots of a tree and so have their own finalRelease, while attribute maps are plain heap objects.
 */
#include "dom/dom_collections.h"

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "com/com_object.h"
#include "dom/dom_node.h"
#include "dom/dom_strings.h"
#include "dom/dom_tree.h"

namespace qd::dom {

namespace {

// Holds its node's object, so the node and its document stay while the list is in use.
class NodeRef {
  public:
    explicit NodeRef(NodeState& state) : state_(state) { state_.addRef(); }
    NodeRef(const NodeRef&) = delete;
    NodeRef& operator=(const NodeRef&) = delete;
    ~NodeRef() { state_.release(); }
    NodeState* operator->() const { return &state_; }

  private:
    NodeState& state_;
};

// Made in a slot of the tree the parent shows when the list is made (a document may show another
// one by the time the list goes), which it holds until then. Used, as the tree, by one thread at
// a time.
class ChildList final : public SingleThreadComObject<IXMLDOMNodeList> {
  public:
    ChildList(NodeState& parent, Tree* home) : parent_(parent), home_(home) { home_->addRef(); }

    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        xmlNodePtr child = index < 0 ? nullptr : parent_->childAt(static_cast<size_t>(index));
        if (!child) {
            *node = nullptr;
            return S_FALSE;
        }
        // The tree is asked of the parent now; home_ only says where the slot came from.
        return returnNode(parent_->tree(), child, node);
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(parent_->childCount());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** node) override {
        HRESULT hr = get_item(next_, node);
        // Only a node handed out moves the cursor, so at the end it stays put and a failed call
        // can be repeated for the same index.
        if (hr == S_OK) ++next_;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE reset() override {
        next_ = 0;
        return S_OK;
    }

  private:
    void finalRelease() override {
        // Copied out because the destructor ends the members. The slot goes back to the pool it
        // came from, and the tree is released last, since the pool belongs to it and this may be
        // its last reference.
        Tree* home = home_;
        this->~ChildList();
        home->nodeListSlots().release(this);
        home->release();
    }

    NodeRef parent_;
    Tree* home_;
    LONG next_ = 0;
};

std::string qualifiedAttrName(xmlAttrPtr attr) {
    std::string name = reinterpret_cast<const char*>(attr->name);
    // Prefix p and name id give "p:id"; a default namespace has no prefix and leaves the bare
    // name.
    if (attr->ns && attr->ns->prefix) return reinterpret_cast<const char*>(attr->ns->prefix) + (":" + name);
    return name;
}

// Used, as the tree, by one thread at a time.
class AttributeMap final : public SingleThreadComObject<IXMLDOMNamedNodeMap> {
  public:
    explicit AttributeMap(NodeState& owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        std::string wanted = utf8FromBstr(name);
        // Names are compared as written, prefix included and case-sensitively; the namespace URI
        // plays no part.
        for (xmlNodePtr item : items())
            if (qualifiedAttrName(reinterpret_cast<xmlAttrPtr>(item)) == wanted)
                return returnNode(owner_->tree(), item, node);
        *node = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        std::vector<xmlNodePtr> all = items();
        if (index < 0 || static_cast<size_t>(index) >= all.size()) {
            *node = nullptr;
            return S_FALSE;
        }
        return returnNode(owner_->tree(), all[index], node);
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(items().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** node) override {
        HRESULT hr = get_item(next_, node);
        if (hr == S_OK) ++next_;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE reset() override {
        next_ = 0;
        return S_OK;
    }

  private:
    std::vector<xmlNodePtr> items() const {
        xmlNodePtr node = owner_->node();
        // A DTD node has no properties field, so it must be told apart before the loop reads one.
        if (node->type == XML_DTD_NODE)
            return owner_->tree()->doctypeAttributes(reinterpret_cast<xmlDtdPtr>(node));
        std::vector<xmlNodePtr> all;
        // The cast below relies on libxml2 giving attributes the same leading fields as nodes.
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
            all.push_back(reinterpret_cast<xmlNodePtr>(attr));
        return all;
    }

    NodeRef owner_;
    LONG next_ = 0;
};

}  // namespace

HRESULT newChildList(NodeState& parent, IXMLDOMNodeList** out) {
    if (!out) return E_POINTER;
    // Slots have one fixed size, so a ChildList that outgrows it stops the build instead of
    // overrunning its slot.
    static_assert(sizeof(ChildList) <= Tree::kNodeListBytes &&
                  alignof(ChildList) <= alignof(std::max_align_t));
    *out = nullptr;
    Tree* home = parent.tree();
    void* slot = home->nodeListSlots().allocate();
    if (!slot) return E_OUTOFMEMORY;
    *out = new (slot) ChildList(parent, home);
    return S_OK;
}

HRESULT newAttributeMap(NodeState& owner, IXMLDOMNamedNodeMap** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) AttributeMap(owner);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qd::dom
