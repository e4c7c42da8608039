// A host's own DOM for tests: nodes the test builds by hand, whose failures it chooses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "qdplatform/msxml.h"

namespace fakehost {

// A node of a host's own DOM: an element or a text. Its child list can be made to fail, or to fault
// the way a host's broken code would (a null read or an integer division).
class FakeHostNode final : public IXMLDOMElement, public IXMLDOMText {
  public:
    FakeHostNode(DOMNodeType type, std::u16string name) : type_(type), name_(std::move(name)) {}

    // Links both ways without taking a reference: the child is reached by index from here and
    // finds its way back through parent_. The child must not be null, since its parent_ is written
    // first; a null place is made by addHole instead. Children keep the order in which they were
    // added.
    void add(FakeHostNode* child) {
        child->parent_ = this;
        children_.push_back(child);
    }
    enum class ChildFault { None, Fails, NullRead, IntegerDivision };
    void failChildren() { childFault_ = ChildFault::Fails; }
    // The choice holds for each later request until another is set; ChildFault::None brings the
    // real child list back.
    void faultOnChildren(ChildFault fault) { childFault_ = fault; }
    // How often the child list was asked for, a fault's included.
    int childListsAsked = 0;
    // A text node that answers for its text interface but not for the character-data one.
    void answerTextInterfaceOnly() { textInterfaceOnly_ = true; }
    // A place in the child list that answers with no node.
    void addHole() { children_.push_back(nullptr); }
    void setAttribute(const std::u16string& name, const std::u16string& value) { attributes_[name] = value; }
    const std::u16string& data() const { return data_; }
    void setData(std::u16string data) { data_ = std::move(data); }

    // Both bases derive from IXMLDOMNode, so the object holds two node subobjects and a cast must
    // name its route. Requests for IUnknown, IDispatch and the plain node take the element side
    // even on a text node, which gives one stable identity pointer. The element and text
    // interfaces depend on type_: a NODE_TEXT asked for IXMLDOMElement gets E_NOINTERFACE and a
    // null pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IDispatch ||
            (riid == IID_IXMLDOMElement && type_ == NODE_ELEMENT)) {
            *ppv = static_cast<IXMLDOMElement*>(this);
        } else if ((riid == IID_IXMLDOMText || (riid == IID_IXMLDOMCharacterData && !textInterfaceOnly_)) &&
                   type_ == NODE_TEXT) {
            *ppv = static_cast<IXMLDOMText*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Counts only and deletes nothing, even at zero: the test that built the node owns it and must
    // keep it alive while the code under test holds pointers to it.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override {
        *name = SysAllocString(name_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override {
        *type = type_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override {
        *parent = parent_ ? static_cast<IXMLDOMElement*>(parent_) : nullptr;
        // A node that was never added to another answers S_FALSE with a null parent, so a walk
        // upwards ends here.
        if (parent_ == nullptr) return S_FALSE;
        parent_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** children) override;
    // A chosen fault counts as having children even when the list is empty, so a caller that asks
    // here first still goes on to get_childNodes and meets the fault. A hole counts too.
    HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL* has) override {
        *has = (childFault_ != ChildFault::None || !children_.empty()) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** document) override {
        *document = nullptr;
        return S_FALSE;
    }
    // Replaces the node's own data and leaves children_ alone; a null BSTR, which stands for an
    // empty string, is stored as one.
    HRESULT STDMETHODCALLTYPE put_text(BSTR text) override {
        data_ = text ? text : u"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override {
        *data = SysAllocString(data_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) override {
        // Initialises without freeing what the caller's variant held before. A missing attribute
        // then comes back as VT_NULL with S_FALSE, which differs from a present but empty one:
        // VT_BSTR with S_OK.
        VariantInit(value);
        auto it = attributes_.find(name);
        if (it == attributes_.end()) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(it->second.c_str());
        return S_OK;
    }

// The signature's commas sit inside its own parentheses, so the macro takes it as one argument.
// The generated methods leave their out parameters untouched. FakeHostNodeList uses the macro too,
// hence the #undef only after that class.
#define QD_NOT_USED(signature)                     \
    HRESULT STDMETHODCALLTYPE signature override { \
        return E_NOTIMPL;                          \
    }
    QD_NOT_USED(GetTypeInfoCount(UINT*))
    QD_NOT_USED(GetTypeInfo(UINT, LCID, ITypeInfo**))
    QD_NOT_USED(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    QD_NOT_USED(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
    QD_NOT_USED(get_nodeValue(VARIANT*))
    QD_NOT_USED(put_nodeValue(VARIANT))
    QD_NOT_USED(get_firstChild(IXMLDOMNode**))
    QD_NOT_USED(get_lastChild(IXMLDOMNode**))
    QD_NOT_USED(get_previousSibling(IXMLDOMNode**))
    QD_NOT_USED(get_nextSibling(IXMLDOMNode**))
    QD_NOT_USED(get_attributes(IXMLDOMNamedNodeMap**))
    QD_NOT_USED(insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode**))
    QD_NOT_USED(replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**))
    QD_NOT_USED(removeChild(IXMLDOMNode*, IXMLDOMNode**))
    QD_NOT_USED(appendChild(IXMLDOMNode*, IXMLDOMNode**))
    QD_NOT_USED(cloneNode(VARIANT_BOOL, IXMLDOMNode**))
    QD_NOT_USED(get_text(BSTR*))
    QD_NOT_USED(get_xml(BSTR*))
    QD_NOT_USED(get_namespaceURI(BSTR*))
    QD_NOT_USED(get_prefix(BSTR*))
    QD_NOT_USED(get_baseName(BSTR*))
    QD_NOT_USED(get_tagName(BSTR*))
    QD_NOT_USED(setAttribute(BSTR, VARIANT))
    QD_NOT_USED(removeAttribute(BSTR))
    QD_NOT_USED(getAttributeNode(BSTR, IXMLDOMAttribute**))
    QD_NOT_USED(put_data(BSTR))
    QD_NOT_USED(get_length(LONG*))
    QD_NOT_USED(substringData(LONG, LONG, BSTR*))
    QD_NOT_USED(appendData(BSTR))
    QD_NOT_USED(insertData(LONG, BSTR))
    QD_NOT_USED(deleteData(LONG, LONG))
    QD_NOT_USED(replaceData(LONG, LONG, BSTR))
    QD_NOT_USED(splitText(LONG, IXMLDOMText**))

  private:
    friend class FakeHostNodeList;
    DOMNodeType type_;
    std::u16string name_;
    std::u16string data_;
    FakeHostNode* parent_ = nullptr;
    // Pointers the node does not own; a null entry is a hole.
    std::vector<FakeHostNode*> children_;
    std::map<std::u16string, std::u16string> attributes_;
    ChildFault childFault_ = ChildFault::None;
    bool textInterfaceOnly_ = false;
    ULONG refs_ = 1;
};

// A live view of its owner's children, not a copy: a child added after the list was handed out
// shows up in it. It holds no reference on the owner, which must outlive it. Unlike the nodes, it
// lives on the heap and deletes itself.
class FakeHostNodeList final : public IXMLDOMNodeList {
  public:
    explicit FakeHostNodeList(FakeHostNode& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IXMLDOMNodeList) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because refs_ is gone once the object is deleted.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** node) override {
        *node = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= owner_.children_.size()) return S_FALSE;
        // A hole answers like an index past the end, yet get_length counts it. With a child, a
        // hole and a child, the length is 3, items 0 and 2 give nodes, and item 1 gives S_FALSE
        // and null.
        if (owner_.children_[index] == nullptr) return S_FALSE;
        *node = static_cast<IXMLDOMElement*>(owner_.children_[index]);
        (*node)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
        *length = static_cast<LONG>(owner_.children_.size());
        return S_OK;
    }
    QD_NOT_USED(GetTypeInfoCount(UINT*))
    QD_NOT_USED(GetTypeInfo(UINT, LCID, ITypeInfo**))
    QD_NOT_USED(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    QD_NOT_USED(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
    QD_NOT_USED(nextNode(IXMLDOMNode**))
    QD_NOT_USED(reset())
#undef QD_NOT_USED

  private:
    // Private, so only Release can end a list; one declared on the stack does not compile.
    ~FakeHostNodeList() = default;
    FakeHostNode& owner_;
    ULONG refs_ = 1;
};

// Defined down here because it creates a FakeHostNodeList, which must be complete by then. The
// attribute keeps the undefined-behaviour sanitizer from instrumenting the deliberate faults
// below.
__attribute__((no_sanitize("undefined"))) inline HRESULT FakeHostNode::get_childNodes(
    IXMLDOMNodeList** children) {
    *children = nullptr;
    // Counted before the switch, as the failing and faulting cases never reach the end.
    ++childListsAsked;
    switch (childFault_) {
        case ChildFault::None:
            break;
        case ChildFault::Fails:
            return E_FAIL;
        case ChildFault::NullRead: {
            // Volatile, so that the compiler treats the read as an access it has to keep.
            volatile int* nowhere = nullptr;
            return *nowhere;
        }
        case ChildFault::IntegerDivision: {
            volatile int zero = 0;
            // The divisor is loaded at run time, which prevents the division from being folded
            // away during compilation.
            return 1 / zero;
        }
    }
    *children = new FakeHostNodeList(*this);
    // The new list starts with a count of one, and that reference is the caller's to release.
    return S_OK;
}

}  // namespace fakehost
