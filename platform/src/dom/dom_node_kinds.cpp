/*
 * Gives the nodes of a libxml2 tree their COM objects, one object to a node for as long as
 * somebody holds it. objectFor is the way in: it answers a document node with the owner, reuses
 * the object recorded in the node's _private, or builds the matching kind in a slot of the tree's
 * pool. Each object holds a reference on the tree and on the document until its last release, when
 * it clears _private and gives the slot back. The classes add only what their interface has beyond
 * IXMLDOMNode, reading and writing the libxml2 node directly; the shared behaviour comes from
 * NodeState.
 */
#include "dom/dom_node_kinds.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "extras/probe_counters.h"
#include "dom/dom_document.h"
#include "dom/dom_node.h"
#include "dom/dom_strings.h"
#include "dom/dom_tree.h"

namespace qd::dom {

namespace {

// A node of a tree: keeps the tree and the document alive, and leaves the node when it goes.
template <class I>
class TreeNode : public NodeObject<I> {
  public:
    // Found through its node from now on, holding the tree and the document. Called by whoever
    // made the object, once it is whole: the stores here could otherwise be taken to reach the
    // object under construction, and each base's vtable pointer would be stored in turn.
    void attach() {
        // Stored as NodeState* because objectFor casts the void* back to exactly that type.
        // NodeState is the second base of NodeObject, so a pointer to the interface base would
        // have another address.
        this->node_->_private = static_cast<NodeState*>(this);
        this->tree_->addRef();
        // The document's own count, without a call through its interface: made by the thousand.
        this->owner_->addRef();
        qd::probeAdd(QD_COUNT_DOM_NODES_WRAPPED, 1);
    }

  protected:
    TreeNode(Tree* tree, xmlNodePtr node) : NodeObject<I>(tree->owner(), tree, node) {}
    // Clears _private before the tree is told, so that the node no longer leads to a dying object
    // and a later objectFor builds a fresh one. The cached child list is let go while tree_ is
    // still held.
    ~TreeNode() override {
        this->node_->_private = nullptr;
        this->tree_->childIndex().letGo(this->children_);
        this->tree_->objectGone(this->node_);
    }

  private:
    // The slot goes back to the tree's pool before the tree is let go: that may free the pool.
    void destroy() override {
        // Copied out first, since the members are gone once the destructor has run. The
        // dynamic_cast to void* gives the start of the complete object, which is the address the
        // pool handed out, and it needs a live object too.
        Tree* tree = this->tree_;
        Document* owner = this->owner_;
        void* slot = dynamic_cast<void*>(this);
        this->~TreeNode();
        tree->nodeObjectSlots().release(slot);
        tree->release();
        owner->release();
    }
};

// True when riid is the id of one of the listed interfaces.
template <class... Is>
bool oneOf(REFIID riid) {
    return ((riid == qd_uuidof<Is>()) || ...);
}

// A view into the node's own buffer, good only until the content is changed or the node freed. A
// node without content gives an empty view.
std::string_view content(xmlNodePtr node) {
    return node->content ? std::string_view(reinterpret_cast<const char*>(node->content))
                         : std::string_view();
}

class Element final : public TreeNode<IXMLDOMElement> {
  public:
    Element(Tree* tree, xmlNodePtr node) : TreeNode(tree, node) {}

    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* name) override { return nodeName(name); }
    // Tells an absent attribute from an empty one: absent gives VT_NULL with S_FALSE, while an
    // attribute without content goes out as an empty string.
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        xmlAttrPtr attr = find(name);
        if (!attr) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        // libxml2 returns a fresh copy here, which has to be freed with xmlFree.
        xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
        HRESULT hr = returnVariantString(text ? reinterpret_cast<const char*>(text) : "", value);
        xmlFree(text);
        return hr;
    }
    // Name and value are both checked and converted before the attribute list is touched, so bad
    // input leaves the element as it was.
    HRESULT STDMETHODCALLTYPE setAttribute(BSTR name, VARIANT value) override {
        if (isEntityContent(node_)) return E_FAIL;
        std::string qname = utf8FromBstr(name);
        // xmlValidateName returns 0 for a valid name, and its second argument of 0 refuses
        // surrounding blanks. Colons pass, so a qualified name such as "xlink:href" is accepted
        // whole.
        if (qname.empty() || xmlValidateName(asXml(qname), 0) != 0) return E_FAIL;
        std::string text;
        HRESULT hr = stringFromVariant(value, text);
        if (FAILED(hr)) return hr;
        // An existing attribute is changed in its own node, so it keeps its place in the list and
        // any object made for it still belongs to it.
        if (xmlAttrPtr attr = find(name))
            return setRawAttributeValue(attr, asXml(text)) ? S_OK : E_OUTOFMEMORY;
        // Linked by hand at the end of the list, which keeps attributes in the order they were
        // set. An element has no pointer to its last attribute, hence the walk.
        xmlAttrPtr attr = newRawAttribute(node_->doc, asXml(qname), asXml(text));
        if (!attr) return E_OUTOFMEMORY;
        attr->parent = node_;
        if (!node_->properties) {
            node_->properties = attr;
        } else {
            xmlAttrPtr last = node_->properties;
            while (last->next) last = last->next;
            last->next = attr;
            attr->prev = last;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE removeAttribute(BSTR name) override {
        if (isEntityContent(node_)) return E_FAIL;
        xmlAttrPtr attr = find(name);
        if (!attr) return S_FALSE;
        // Goes through the tree because libxml2's xmlRemoveProp would free the attribute at once,
        // even while an Attribute object still points to it.
        tree_->detach(reinterpret_cast<xmlNodePtr>(attr));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override {
        // When nothing matches, the null node becomes a null result with S_FALSE.
        return returnNodeAs(tree_, reinterpret_cast<xmlNodePtr>(find(name)), attribute);
    }

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMElement>(riid); }

    // The attribute whose qualified name, as written, is the name: libxml2's own lookup ignores
    // prefixes, so "href" would find "xlink:href".
    xmlAttrPtr find(BSTR name) const {
        std::string wanted = utf8FromBstr(name);
        // Compares the name as it would be written: prefix "a" with name "b" matches "a:b", and so
        // does an attribute without a namespace whose own name is "a:b". The first match wins.
        for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
            std::string qname = reinterpret_cast<const char*>(attr->name);
            if (attr->ns && attr->ns->prefix)
                qname = reinterpret_cast<const char*>(attr->ns->prefix) + (":" + qname);
            if (qname == wanted) return attr;
        }
        return nullptr;
    }
};

class Attribute final : public TreeNode<IXMLDOMAttribute> {
  public:
    Attribute(Tree* tree, xmlNodePtr node) : TreeNode(tree, node) {}
    HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override { return nodeName(name); }
    HRESULT STDMETHODCALLTYPE get_value(VARIANT* value) override { return nodeValue(value); }
    HRESULT STDMETHODCALLTYPE put_value(VARIANT value) override { return setNodeValue(value); }

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMAttribute>(riid); }
};

// Character data in UTF-16 units, as the interface counts them.
template <class I>
class CharacterData : public TreeNode<I> {
  public:
    HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override { return returnBstr(content(this->node_), data); }
    HRESULT STDMETHODCALLTYPE put_data(BSTR data) override {
        Utf8Bstr text(data);
        return this->setData(text.view());
    }
    // Converts the whole text on each call, so a loop should keep the result. A character outside
    // the basic plane counts as two.
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(units().size());
        return S_OK;
    }
    // The offset may equal the length, and a count running past the end is cut short. For "abcde",
    // offset 3 with count 10 gives "de", offset 5 gives an empty string and offset 6 is
    // E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE substringData(LONG offset, LONG count, BSTR* data) override {
        if (!data) return E_POINTER;
        *data = nullptr;
        std::u16string all = units();
        if (offset < 0 || count < 0 || static_cast<size_t>(offset) > all.size()) return E_INVALIDARG;
        *data = newBstr(std::u16string_view(all).substr(offset, count));
        return *data ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE appendData(BSTR data) override {
        return edit(static_cast<LONG>(units().size()), 0, data);
    }
    HRESULT STDMETHODCALLTYPE insertData(LONG offset, BSTR data) override { return edit(offset, 0, data); }
    HRESULT STDMETHODCALLTYPE deleteData(LONG offset, LONG count) override {
        return edit(offset, count, nullptr);
    }
    HRESULT STDMETHODCALLTYPE replaceData(LONG offset, LONG count, BSTR data) override {
        return edit(offset, count, data);
    }

  protected:
    CharacterData(Tree* tree, xmlNodePtr node) : TreeNode<I>(tree, node) {}

    // The content as a UTF-16 copy, independent of the node. The empty literal stands in for a
    // null BSTR, since a string may not be built from a null pointer.
    std::u16string units() const {
        BSTR text = newBstrFromXml(this->node_->content);
        std::u16string all(text ? text : u"", text ? SysStringLen(text) : 0);
        SysFreeString(text);
        return all;
    }
    // The one path for append, insert, delete and replace: it rewrites the whole text with count
    // units at offset exchanged for data, where null data inserts nothing. With "abcdef", offset 4
    // and count 10, erase is min(2, 10) = 2, leaving "abcd" followed by data.
    HRESULT edit(LONG offset, LONG count, BSTR data) {
        std::u16string all = units();
        if (offset < 0 || count < 0 || static_cast<size_t>(offset) > all.size()) return E_INVALIDARG;
        size_t erase = std::min(all.size() - offset, static_cast<size_t>(count));
        all.replace(offset, erase,
                    data ? std::u16string_view(data, SysStringLen(data)) : std::u16string_view());
        BSTR joined = newBstr(all);
        if (!joined) return E_OUTOFMEMORY;
        // The temporary string lives until setData returns and has a NUL after its last byte, as
        // setData requires.
        HRESULT hr = this->setData(utf8FromBstr(joined));
        SysFreeString(joined);
        return hr;
    }
};

template <class I>
class TextLike : public CharacterData<I> {
  public:
    // Keeps the text before offset in this node and moves the remainder to a new node of the same
    // kind right after it. Splitting "hello" at 2 leaves "he" here and "llo" in the new node;
    // splitting at 5 gives an empty second node.
    HRESULT STDMETHODCALLTYPE splitText(LONG offset, IXMLDOMText** rest) override {
        if (rest) *rest = nullptr;
        xmlNodePtr node = this->node_;
        if (isEntityContent(node)) return E_FAIL;
        std::u16string all = this->units();
        if (offset < 0 || static_cast<size_t>(offset) > all.size()) return E_INVALIDARG;
        BSTR head = newBstr(std::u16string_view(all).substr(0, offset));
        BSTR tail = newBstr(std::u16string_view(all).substr(offset));
        xmlNodePtr second = nullptr;
        // Unless both halves were allocated, second stays null and the method returns with this
        // node's text still whole.
        if (head && tail) {
            std::string tailText = utf8FromBstr(tail);
            second = node->type == XML_CDATA_SECTION_NODE
                         ? xmlNewCDataBlock(node->doc, asXml(tailText), static_cast<int>(tailText.size()))
                         : xmlNewDocText(node->doc, asXml(tailText));
        }
        std::string headText = utf8FromBstr(head);
        SysFreeString(head);
        SysFreeString(tail);
        if (!second) return E_OUTOFMEMORY;
        // For text and CDATA nodes libxml2 stores the string as it is, without reading entity
        // references in it.
        xmlNodeSetContent(node, asXml(headText));
        if (node->parent) {
            // Linked by hand: libxml2's sibling insertion would merge the two texts again.
            second->parent = node->parent;
            second->prev = node;
            second->next = node->next;
            if (node->next)
                node->next->prev = second;
            else
                node->parent->last = second;
            node->next = second;
            // The sibling links were changed behind the tree's back, so the parent's cached child
            // count and positions have to be dropped.
            this->tree_->childrenChanged(node->parent);
        } else {
            // Without a parent no sibling list can hold the new node, so the tree has to take
            // charge of it.
            this->tree_->adopt(second);
        }
        if (!rest) {
            // The caller wants no object for the second node. If it has no parent either, nothing
            // refers to it, so the tree is told just as when a node's object goes.
            if (!node->parent) this->tree_->objectGone(second);
            return S_OK;
        }
        return returnNodeAs(this->tree_, second, rest);
    }

  protected:
    TextLike(Tree* tree, xmlNodePtr node) : CharacterData<I>(tree, node) {}
};

class Text final : public TextLike<IXMLDOMText> {
  public:
    Text(Tree* tree, xmlNodePtr node) : TextLike(tree, node) {}

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMCharacterData, IXMLDOMText>(riid); }
};

class CDATASection final : public TextLike<IXMLDOMCDATASection> {
  public:
    CDATASection(Tree* tree, xmlNodePtr node) : TextLike(tree, node) {}

  private:
    // QueryInterface answers all of these with the same IXMLDOMCDATASection pointer. That works
    // because the interface derives from IXMLDOMText, which derives from IXMLDOMCharacterData; an
    // interface outside that chain must not be listed.
    bool implements(REFIID riid) const override {
        return oneOf<IXMLDOMCharacterData, IXMLDOMText, IXMLDOMCDATASection>(riid);
    }
};

class Comment final : public CharacterData<IXMLDOMComment> {
  public:
    Comment(Tree* tree, xmlNodePtr node) : CharacterData(tree, node) {}

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMCharacterData, IXMLDOMComment>(riid); }
};

class ProcessingInstruction final : public TreeNode<IXMLDOMProcessingInstruction> {
  public:
    ProcessingInstruction(Tree* tree, xmlNodePtr node) : TreeNode(tree, node) {}
    HRESULT STDMETHODCALLTYPE get_target(BSTR* target) override { return nodeName(target); }
    HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override { return returnBstr(content(node_), data); }
    HRESULT STDMETHODCALLTYPE put_data(BSTR data) override {
        Utf8Bstr text(data);
        return setData(text.view());
    }

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMProcessingInstruction>(riid); }
};

class DocumentType final : public TreeNode<IXMLDOMDocumentType> {
  public:
    DocumentType(Tree* tree, xmlNodePtr node) : TreeNode(tree, node) {}
    HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override { return nodeName(name); }

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMDocumentType>(riid); }
};

class DocumentFragment final : public TreeNode<IXMLDOMDocumentFragment> {
  public:
    DocumentFragment(Tree* tree, xmlNodePtr node) : TreeNode(tree, node) {}

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMDocumentFragment>(riid); }
};

class EntityReference final : public TreeNode<IXMLDOMEntityReference> {
  public:
    EntityReference(Tree* tree, xmlNodePtr node) : TreeNode(tree, node) {}

  private:
    bool implements(REFIID riid) const override { return oneOf<IXMLDOMEntityReference>(riid); }
};

// The new object's node interface, known here without asking the object.
template <class Kind>
IXMLDOMNode* makeIn(Tree* tree, xmlNodePtr node) {
    // All kinds share slots of one size, so a class that gains members must still fit.
    static_assert(sizeof(Kind) <= Tree::kNodeObjectBytes && alignof(Kind) <= alignof(std::max_align_t));
    void* slot = tree->nodeObjectSlots().allocate();
    if (!slot) return nullptr;
    // The object starts with a count of one, which becomes the caller's reference. The constructor
    // takes no hold on the tree or document; attach does, and destroy gives both back.
    Kind* made = new (slot) Kind(tree, node);
    made->attach();
    return made;
}

// Picks the class by libxml2 node type. Types without a class give null, as does a pool with no
// slot left.
IXMLDOMNode* make(Tree* tree, xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
            return makeIn<Element>(tree, node);
        case XML_ATTRIBUTE_NODE:
            return makeIn<Attribute>(tree, node);
        case XML_TEXT_NODE:
            return makeIn<Text>(tree, node);
        case XML_CDATA_SECTION_NODE:
            return makeIn<CDATASection>(tree, node);
        case XML_COMMENT_NODE:
            return makeIn<Comment>(tree, node);
        case XML_PI_NODE:
            return makeIn<ProcessingInstruction>(tree, node);
        case XML_DTD_NODE:
            return makeIn<DocumentType>(tree, node);
        case XML_DOCUMENT_FRAG_NODE:
            return makeIn<DocumentFragment>(tree, node);
        case XML_ENTITY_REF_NODE:
            return makeIn<EntityReference>(tree, node);
        default:
            return nullptr;
    }
}

}  // namespace

// Returns a reference the caller must release, or null when no object could be made. The node
// itself must not be null. Asking twice for a node gives the same object while it is held, so
// clients can compare pointers.
IXMLDOMNode* objectFor(Tree* tree, xmlNodePtr node) {
    // The document is its own node object, so this case comes before _private is read as a
    // NodeState.
    if (node->type == XML_DOCUMENT_NODE) {
        tree->owner()->AddRef();
        return tree->owner();
    }
    if (node->_private) {
        NodeState* known = static_cast<NodeState*>(node->_private);
        known->addRef();
        // asNode converts from the NodeState base to the interface base, which a plain cast of the
        // stored pointer could not do.
        return known->asNode();
    }
    // A node's children are mostly read soon after its object is made: fetched meanwhile, the
    // first one is in the cache by then.
    __builtin_prefetch(node->children);
    return make(tree, node);
}

}  // namespace qd::dom
