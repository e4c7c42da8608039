// The state and the IXMLDOMNode behaviour shared by every node object, and the template that puts
// them behind an interface of the IXMLDOMNode family.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "dom/dom_child_index.h"
#include "dom/dom_collections.h"
#include "dom/dom_node_kinds.h"
#include "dom/dom_tree.h"
#include "qdplatform/msxml.h"

namespace qd::dom {

class Document;
class Tree;

// Answered by QueryInterface with the object's NodeState (not reference counted): how the DOM
// recognises its own nodes among the pointers it is given.
extern const IID IID_QdNodeState;

class NodeState {
  public:
    NodeState(const NodeState&) = delete;
    NodeState& operator=(const NodeState&) = delete;

    xmlNodePtr node() const { return node_; }
    Tree* tree() const { return tree_; }
    Document* owner() const { return owner_; }
    virtual IXMLDOMNode* asNode() = 0;

    // The node's children as the DOM counts them, kept until they change: how many, and the one at
    // the index (null past the end).
    std::size_t childCount() { return tree_->childIndex().length(children_, node_); }
    xmlNodePtr childAt(std::size_t index) { return tree_->childIndex().item(children_, node_, index); }
    ChildIndex::List& childList() { return children_; }

    ULONG addRef() { return ++refs_; }
    ULONG release() {
        ULONG left = --refs_;
        if (left == 0) destroy();
        return left;
    }

    // IXMLDOMNode members.
    HRESULT nodeName(BSTR* name);
    HRESULT nodeValue(VARIANT* value);
    HRESULT setNodeValue(const VARIANT& value);
    // Inline: asked of every node a walk reads.
    HRESULT nodeType(DOMNodeType* type) {
        if (!type) return E_POINTER;
        *type = typeOf(node_);
        return S_OK;
    }
    HRESULT parentNode(IXMLDOMNode** parent);
    // Inline, as hasChildNodes: asked of every element a walk reads.
    HRESULT childNodes(IXMLDOMNodeList** children) { return newChildList(*this, children); }
    HRESULT firstChild(IXMLDOMNode** child);
    HRESULT lastChild(IXMLDOMNode** child);
    HRESULT previousSibling(IXMLDOMNode** sibling);
    HRESULT nextSibling(IXMLDOMNode** sibling);
    HRESULT attributes(IXMLDOMNamedNodeMap** attributes);
    HRESULT insertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** inserted);
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced);
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed);
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended);
    HRESULT hasChildNodes(VARIANT_BOOL* has) {
        if (!has) return E_POINTER;
        const bool any = node_->type != XML_ATTRIBUTE_NODE && firstChildOf(node_);
        *has = any ? VARIANT_TRUE : VARIANT_FALSE;
        return any ? S_OK : S_FALSE;
    }
    HRESULT ownerDocument(IXMLDOMDocument** document);
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone);
    HRESULT text(BSTR* text);
    HRESULT setText(BSTR text);
    HRESULT xml(BSTR* xml);
    HRESULT namespaceURI(BSTR* uri);
    HRESULT prefix(BSTR* prefix);
    HRESULT baseName(BSTR* name);

  protected:
    // The DOM's kind of a libxml2 node.
    static DOMNodeType typeOf(xmlNodePtr node) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                return NODE_ELEMENT;
            case XML_ATTRIBUTE_NODE:
                return NODE_ATTRIBUTE;
            case XML_TEXT_NODE:
                return NODE_TEXT;
            case XML_CDATA_SECTION_NODE:
                return NODE_CDATA_SECTION;
            case XML_ENTITY_REF_NODE:
                return NODE_ENTITY_REFERENCE;
            case XML_PI_NODE:
                return NODE_PROCESSING_INSTRUCTION;
            case XML_COMMENT_NODE:
                return NODE_COMMENT;
            case XML_DOCUMENT_NODE:
                return NODE_DOCUMENT;
            case XML_DTD_NODE:
                return NODE_DOCUMENT_TYPE;
            case XML_DOCUMENT_FRAG_NODE:
                return NODE_DOCUMENT_FRAGMENT;
            default:
                return NODE_INVALID;
        }
    }

    NodeState(Document* owner, Tree* tree, xmlNodePtr node) : owner_(owner), tree_(tree), node_(node) {}
    virtual ~NodeState() = default;
    // Called when the last reference goes.
    virtual void destroy() { delete this; }

    // Replaces the node's character data as given, keeping the node.
    // utf8.data()[utf8.size()] is NUL.
    HRESULT setData(std::string_view utf8);
    HRESULT insertNode(NodeState& child, xmlNodePtr before, IXMLDOMNode** inserted);

    // Plain: a tree and its node objects are used by one thread at a time, as the tree's own
    // count and pools are.
    ULONG refs_ = 1;
    Document* owner_;
    Tree* tree_;
    xmlNodePtr node_;
    ChildIndex::List children_;
};

// The NodeState behind an interface pointer, or null when it is not one of this DOM's nodes.
NodeState* stateOf(IUnknown* unknown);

// *out := the object of the node (made on first use), or null with S_FALSE when there is none.
// Inline: every child a walk reads comes through here.
inline HRESULT returnNode(Tree* tree, xmlNodePtr node, IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!node) return S_FALSE;
    *out = objectFor(tree, node);
    return *out ? S_OK : E_OUTOFMEMORY;
}
template <class I>
HRESULT returnNodeAs(Tree* tree, xmlNodePtr node, I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IXMLDOMNode* found = nullptr;
    HRESULT hr = returnNode(tree, node, &found);
    if (hr != S_OK) return hr;
    hr = found->QueryInterface(qd_uuidof<I>(), reinterpret_cast<void**>(out));
    found->Release();
    return hr;
}

template <class I>
class NodeObject : public I, public NodeState {
  public:
    IXMLDOMNode* asNode() override { return this; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The interface the object is made for first, without a call: a walk asks a text node for
        // its text interface once for every text it reads.
        if (riid == qd_uuidof<I>()) {
            *ppv = static_cast<I*>(this);
            addRef();
            return S_OK;
        }
        *ppv = nullptr;
        if (riid == IID_QdNodeState) {
            *ppv = static_cast<NodeState*>(this);
            return S_OK;
        }
        if (implements(riid) || riid == IID_IXMLDOMNode || riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<I*>(this);
            addRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // Late binding is not offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override { return nodeName(name); }
    HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override { return nodeValue(value); }
    HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT value) override { return setNodeValue(value); }
    HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override { return nodeType(type); }
    HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override { return parentNode(parent); }
    HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** children) override {
        return childNodes(children);
    }
    HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** child) override { return firstChild(child); }
    HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** child) override { return lastChild(child); }
    HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** sibling) override {
        return previousSibling(sibling);
    }
    HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** sibling) override { return nextSibling(sibling); }
    HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** map) override { return attributes(map); }
    HRESULT STDMETHODCALLTYPE insertBefore(IXMLDOMNode* newChild, VARIANT refChild,
                                           IXMLDOMNode** inserted) override {
        return NodeState::insertBefore(newChild, refChild, inserted);
    }
    HRESULT STDMETHODCALLTYPE replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                                           IXMLDOMNode** replaced) override {
        return NodeState::replaceChild(newChild, oldChild, replaced);
    }
    HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override {
        return NodeState::removeChild(child, removed);
    }
    HRESULT STDMETHODCALLTYPE appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) override {
        return NodeState::appendChild(newChild, appended);
    }
    HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL* has) override {
        return NodeState::hasChildNodes(has);
    }
    HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** document) override {
        return ownerDocument(document);
    }
    HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override {
        return NodeState::cloneNode(deep, clone);
    }
    HRESULT STDMETHODCALLTYPE get_text(BSTR* value) override { return text(value); }
    HRESULT STDMETHODCALLTYPE put_text(BSTR value) override { return setText(value); }
    HRESULT STDMETHODCALLTYPE get_xml(BSTR* value) override { return xml(value); }
    HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* uri) override { return namespaceURI(uri); }
    HRESULT STDMETHODCALLTYPE get_prefix(BSTR* value) override { return prefix(value); }
    HRESULT STDMETHODCALLTYPE get_baseName(BSTR* name) override { return baseName(name); }

  protected:
    using NodeState::NodeState;
    // The interfaces of the family beyond IXMLDOMNode that the object answers.
    virtual bool implements(REFIID riid) const = 0;
};

}  // namespace qd::dom
