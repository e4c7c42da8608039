/*
 * Carries out the DOM's node operations on libxml2 nodes: names, values, navigation, editing,
 * cloning and serialising. A NodeState ties one xmlNode to its tree; stateOf turns an interface
 * pointer from the caller back into a state, and returnNode hands nodes out. insertBefore,
 * appendChild and replaceChild share insertNode, and removals go through the tree's detach. Code
 * that relinks children must also tell the tree, through childrenChanged, childAppended or
 * reattached. Content that belongs to an entity is refused for editing, because every reference to
 * the entity shares it.
 */
#include "dom/dom_node.h"

#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "com/bstr_room.h"
#include "dom/dom_collections.h"
#include "dom/dom_document.h"
#include "dom/dom_node_kinds.h"
#include "dom/dom_strings.h"
#include "dom/dom_tree.h"
#include "kernel/utf.h"

namespace qd::dom {

// {5D1E7A40-3C2B-4F1D-9E6A-0B7C8D9E0F12}
const IID IID_QdNodeState = {0x5D1E7A40, 0x3C2B, 0x4F1D, {0x9E, 0x6A, 0x0B, 0x7C, 0x8D, 0x9E, 0x0F, 0x12}};

namespace {

std::string str(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A libxml2 string read where it lies, for the conversions that copy it anyway.
std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// libxml2 strings it hands over and that the caller frees.
struct XmlString {
    xmlChar* text;
    ~XmlString() { xmlFree(text); }
    std::string_view get() const { return view(text); }
};

// The kinds whose text lies directly in node->content, so it can be read and replaced without
// visiting children.
bool isCharacterData(xmlNodePtr node) {
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return true;
        default:
            return false;
    }
}

// Text written back no longer than it was (white space collapsed, as an import does) goes over the
// old text where it lies, in its own string or inside the node, instead of into a new string. Not
// for text the parser keeps once in the document's dictionary for every node that has it.
bool overwriteInPlace(xmlNodePtr node, std::string_view utf8) {
    xmlChar* old = node->content;
    if (!old) return false;
    if (node->doc && node->doc->dict && xmlDictOwns(node->doc->dict, old)) return false;
    // The old room holds at least its text and the NUL after it.
    if (std::memchr(old, 0, utf8.size()) != nullptr) return false;
    // Getting here means the old text is at least as long as the new: "abcd" can take "xyz", with
    // the NUL written at index 3, while a five-byte text would have met the old NUL at index 4.
    // memmove also copes with new text that overlaps the old.
    std::memmove(old, utf8.data(), utf8.size());
    old[utf8.size()] = 0;
    return true;
}

bool canHoldChildren(xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
           node->type == XML_DOCUMENT_FRAG_NODE;
}

// A node's name as the DOM shows it: the prefix, when there is one, then ':' and the rest.
struct NameParts {
    const xmlChar* prefix;
    std::string_view rest;
};

NameParts namePartsOf(xmlNodePtr node) {
    switch (node->type) {
        case XML_TEXT_NODE:
            return {nullptr, "#text"};
        case XML_CDATA_SECTION_NODE:
            return {nullptr, "#cdata-section"};
        case XML_COMMENT_NODE:
            return {nullptr, "#comment"};
        case XML_DOCUMENT_NODE:
            return {nullptr, "#document"};
        case XML_DOCUMENT_FRAG_NODE:
            return {nullptr, "#document-fragment"};
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            // libxml2 keeps the prefix in the namespace record, apart from the local name, so the
            // two have to be joined for display.
            return {node->ns ? node->ns->prefix : nullptr, view(node->name)};
        default:
            return {nullptr, view(node->name)};
    }
}

// A name the tree has not converted: converted in place, without joining the parts first. Names
// are whole UTF-8, so each part converts on its own as it would joined. Out of line, so that the
// name the tree knows is given without the frame this needs.
[[gnu::noinline]] HRESULT convertedName(xmlNodePtr node, BSTR* name) {
    NameParts parts = namePartsOf(node);
    std::string_view prefix = view(parts.prefix);
    // UTF-8 never has fewer bytes than UTF-16 has units, so the byte count is always enough room.
    // "xs:element" asks for 2 + 1 + 7 = 10 units.
    std::size_t room = parts.prefix ? prefix.size() + 1 + parts.rest.size() : parts.rest.size();
    *name = qd::newBstrFilled(room, [&](OLECHAR* units) {
        bool wellFormed = true;
        std::size_t written = 0;
        if (parts.prefix) {
            written = qd::utf8ToUtf16(prefix, units, wellFormed);
            units[written++] = u':';
        }
        // The count returned covers the prefix, the colon and the rest, since the room asked for
        // may be larger than what was filled.
        return written + qd::utf8ToUtf16(parts.rest, units + written, wellFormed);
    });
    return *name ? S_OK : E_OUTOFMEMORY;
}

// An element's name with its prefix. Out of line, as convertedName, for the unprefixed name's sake.
[[gnu::noinline]] HRESULT prefixedName(ElementNames& names, xmlNodePtr element, BSTR* name) {
    const std::u16string* known = names.findQualified(element->ns->prefix, element->name);
    // Null means that the name is not the dictionary's or that memory ran out; the direct
    // conversion needs no stored entry.
    if (!known) return convertedName(element, name);
    *name = SysAllocStringLen(known->data(), static_cast<UINT>(known->size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

std::string nameOf(xmlNodePtr node) {
    NameParts parts = namePartsOf(node);
    std::string name(parts.rest);
    if (parts.prefix) return str(parts.prefix) + ":" + name;
    return name;
}

// S_FALSE with a null string tells the caller that there is no value, as distinct from S_OK with
// an empty one.
HRESULT returnAbsentString(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
}

// Links the child under the parent before the given sibling (last when none). libxml2's own
// insertion routines merge adjacent text nodes, which the DOM must not do.
void link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    // Only the links among parent, child and siblings are set here, so the child must already be
    // out of its old list, and before, when given, must be a child of this parent.
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

// Comments and processing instructions may stand beside the root in any number. An element is
// accepted when there is no root yet or when it is the root itself being moved; text and the other
// kinds are refused.
bool allowedUnderDocument(xmlDocPtr doc, xmlNodePtr node) {
    if (node->type == XML_PI_NODE || node->type == XML_COMMENT_NODE) return true;
    if (node->type != XML_ELEMENT_NODE) return false;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    return !root || root == node;
}

}  // namespace

// Asks for a private interface, so an object that does not know it yields null, which callers
// report as an invalid argument. The methods here use the result as a borrowed pointer and do not
// release it.
NodeState* stateOf(IUnknown* unknown) {
    if (!unknown) return nullptr;
    void* state = nullptr;
    if (unknown->QueryInterface(IID_QdNodeState, &state) != S_OK) return nullptr;
    return static_cast<NodeState*>(state);
}

HRESULT NodeState::nodeName(BSTR* name) {
    if (!name) return E_POINTER;
    // An element's name is the dictionary's: converted once for the tree, with each prefix it has.
    if (node_->type == XML_ELEMENT_NODE) {
        // The prefix is tested first because the plain lookup is keyed by the local name alone and
        // would return "b" for "a:b".
        if (node_->ns && node_->ns->prefix) return prefixedName(tree_->elementNames(), node_, name);
        if (const std::u16string* known = tree_->elementNames().find(node_->name)) {
            *name = SysAllocStringLen(known->data(), static_cast<UINT>(known->size()));
            return *name ? S_OK : E_OUTOFMEMORY;
        }
    }
    return convertedName(node_, name);
}

HRESULT NodeState::nodeValue(VARIANT* value) {
    if (!value) return E_POINTER;
    if (isCharacterData(node_)) return returnVariantString(view(node_->content), value);
    // libxml2 builds the attribute's value as a new string; the temporary that frees it lives
    // until the end of this statement, so the view is valid during the call.
    if (node_->type == XML_ATTRIBUTE_NODE)
        return returnVariantString(XmlString{xmlNodeGetContent(node_)}.get(), value);
    VariantInit(value);
    // Kinds without a value, such as elements, report a null variant together with S_FALSE.
    value->vt = VT_NULL;
    return S_FALSE;
}

HRESULT NodeState::setNodeValue(const VARIANT& value) {
    // The kind is checked before the conversion, so a node that takes no value fails the same way
    // whatever the variant holds.
    if (!isCharacterData(node_) && node_->type != XML_ATTRIBUTE_NODE) return E_FAIL;
    std::string text;
    HRESULT hr = stringFromVariant(value, text);
    if (FAILED(hr)) return hr;
    return setData(text);
}

HRESULT NodeState::setData(std::string_view utf8) {
    if (isEntityContent(node_)) return E_FAIL;
    // Two of the paths below pass this pointer without a length, so the view's text must be
    // followed by a NUL.
    const auto* text = reinterpret_cast<const xmlChar*>(utf8.data());
    if (node_->type == XML_ATTRIBUTE_NODE)
        return setRawAttributeValue(reinterpret_cast<xmlAttrPtr>(node_), text) ? S_OK : E_OUTOFMEMORY;
    // Character data is stored as given: no entity parsing for these node kinds.
    if (overwriteInPlace(node_, utf8)) return S_OK;
    // The call with a length takes an int; longer text goes through the call that looks for the
    // NUL instead.
    if (utf8.size() <= INT_MAX)
        xmlNodeSetContentLen(node_, text, static_cast<int>(utf8.size()));
    else
        xmlNodeSetContent(node_, text);
    return S_OK;
}

HRESULT NodeState::parentNode(IXMLDOMNode** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    xmlNodePtr up = node_->parent;
    // Attributes have no parent in the DOM; entity content is shared by every reference to it.
    if (node_->type == XML_ATTRIBUTE_NODE || !up || up->type == XML_ENTITY_DECL) return S_FALSE;
    return returnNode(tree_, up, parent);
}

HRESULT NodeState::firstChild(IXMLDOMNode** child) {
    // libxml2 stores an attribute's value as child nodes, which are not shown through this
    // interface.
    return returnNode(tree_, node_->type == XML_ATTRIBUTE_NODE ? nullptr : firstChildOf(node_), child);
}

HRESULT NodeState::lastChild(IXMLDOMNode** child) {
    return returnNode(tree_, node_->type == XML_ATTRIBUTE_NODE ? nullptr : lastChildOf(node_), child);
}

HRESULT NodeState::previousSibling(IXMLDOMNode** sibling) {
    // libxml2 chains an element's attributes through the same sibling links, so without this test
    // a walk from one attribute would reach the next.
    bool none = node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_DOCUMENT_NODE;
    return returnNode(tree_, none ? nullptr : previousExposed(node_), sibling);
}

HRESULT NodeState::nextSibling(IXMLDOMNode** sibling) {
    bool none = node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_DOCUMENT_NODE;
    return returnNode(tree_, none ? nullptr : nextExposed(node_), sibling);
}

HRESULT NodeState::attributes(IXMLDOMNamedNodeMap** map) {
    if (!map) return E_POINTER;
    *map = nullptr;
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_DTD_NODE) return S_FALSE;
    return newAttributeMap(*this, map);
}

HRESULT NodeState::insertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** inserted) {
    if (inserted) *inserted = nullptr;
    NodeState* child = stateOf(newChild);
    if (!child) return E_INVALIDARG;
    IUnknown* ref = nullptr;
    // The two variant kinds share the pointer's storage, and IDispatch derives from IUnknown, so
    // one read serves both. An empty or null variant, or a null pointer, leaves ref null and means
    // append.
    if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH)
        ref = refChild.punkVal;
    else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL)
        return E_INVALIDARG;
    xmlNodePtr before = nullptr;
    if (ref) {
        NodeState* refState = stateOf(ref);
        // An attribute's parent link also points at its element, so the parent test alone would
        // let an attribute pass as a child.
        if (!refState || refState->node()->parent != node_ || refState->node()->type == XML_ATTRIBUTE_NODE)
            return E_INVALIDARG;
        before = refState->node();
    }
    return insertNode(*child, before, inserted);
}

// Every check comes before the first change, so a refused insertion leaves both the tree and the
// moving nodes as they were. The child may be a single node or a fragment whose children move in
// its place.
HRESULT NodeState::insertNode(NodeState& child, xmlNodePtr before, IXMLDOMNode** inserted) {
    xmlNodePtr node = child.node();
    // Nodes are not carried over from another tree; both must already belong to the same one.
    if (child.tree() != tree_) return E_INVALIDARG;
    if (!canHoldChildren(node_) || isEntityContent(node_)) return E_FAIL;
    switch (node->type) {
        case XML_DOCUMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_DTD_NODE:
            return E_FAIL;
        default:
            break;
    }
    if (isEntityContent(node)) return E_FAIL;
    // Only a node with children can be an ancestor of the new parent.
    if (node == node_) return E_FAIL;
    // Walks up from the new parent, since putting a node beneath its own descendant would close a
    // loop in the tree.
    if (node->children)
        for (xmlNodePtr up = node_->parent; up; up = up->parent)
            if (up == node) return E_FAIL;

    // The nodes are listed up front because relinking overwrites the next pointers that a walk
    // over the fragment would follow.
    std::vector<xmlNodePtr> moving;
    if (node->type == XML_DOCUMENT_FRAG_NODE) {
        for (xmlNodePtr c = node->children; c; c = c->next) moving.push_back(c);
    } else {
        moving.push_back(node);
    }
    if (node_->type == XML_DOCUMENT_NODE) {
        // Each element is checked against the present root only, so two elements in one fragment
        // would both pass while there is no root; the count catches them.
        int elements = 0;
        for (xmlNodePtr m : moving) {
            if (!allowedUnderDocument(tree_->doc(), m)) return E_FAIL;
            if (m->type == XML_ELEMENT_NODE) ++elements;
        }
        if (elements > 1) return E_FAIL;
    }

    // Inserting a node before itself changes nothing; relinking it would make it its own sibling.
    if (node != before) {
        // Each node goes in front of the same sibling, or at the end, which keeps their order: a
        // and b inserted before x give a, b, x.
        for (xmlNodePtr m : moving) {
            // The old parent must be reported before xmlUnlinkNode clears the link to it; a node
            // without a parent was standing detached.
            if (m->parent)
                tree_->childrenChanged(m->parent);
            else
                tree_->reattached(m);
            xmlUnlinkNode(m);
            link(node_, m, before);
            if (before)
                tree_->childrenChanged(node_);
            else
                tree_->childAppended(node_, m);
        }
    }
    // For a fragment the caller gets back the fragment itself, now empty, and not the nodes that
    // moved.
    if (inserted) {
        *inserted = child.asNode();
        child.addRef();
    }
    return S_OK;
}

HRESULT NodeState::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) {
    if (appended) *appended = nullptr;
    NodeState* child = stateOf(newChild);
    if (!child) return E_INVALIDARG;
    return insertNode(*child, nullptr, appended);
}

HRESULT NodeState::replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced) {
    if (replaced) *replaced = nullptr;
    NodeState* fresh = stateOf(newChild);
    NodeState* old = stateOf(oldChild);
    if (!fresh || !old || old->node()->parent != node_ || old->node()->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    // The old child marks the position, so the new one goes in before it and only then is the old
    // one taken out. A refused insertion therefore leaves the old child in place, and replacing a
    // node with itself changes nothing.
    if (fresh != old) {
        HRESULT hr = insertNode(*fresh, old->node(), nullptr);
        if (FAILED(hr)) return hr;
        hr = removeChild(oldChild, nullptr);
        if (FAILED(hr)) return hr;
    }
    if (replaced) {
        *replaced = old->asNode();
        old->addRef();
    }
    return S_OK;
}

HRESULT NodeState::removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) {
    if (removed) *removed = nullptr;
    NodeState* state = stateOf(child);
    if (!state || state->node()->parent != node_ || state->node()->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    // The document type cannot be removed through this call, nor can children that belong to an
    // entity.
    if (isEntityContent(node_) || state->node()->type == XML_DTD_NODE) return E_FAIL;
    // The caller's reference keeps the removed node alive until it lets go.
    tree_->detach(state->node());
    if (removed) {
        *removed = state->asNode();
        state->addRef();
    }
    return S_OK;
}

HRESULT NodeState::ownerDocument(IXMLDOMDocument** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    // A document has no owner, so the answer is null with S_FALSE; other nodes return the document
    // with a reference added for the caller.
    if (node_->type == XML_DOCUMENT_NODE) return S_FALSE;
    *document = owner_;
    owner_->AddRef();
    return S_OK;
}

HRESULT NodeState::cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    if (node_->type == XML_DOCUMENT_NODE) return E_NOTIMPL;
    if (node_->type == XML_DTD_NODE) return E_FAIL;
    // For xmlDocCopyNode, 1 copies the whole subtree, while 2 copies an element with its
    // attributes and namespaces but without children. Attributes have a copy routine of their own,
    // called here with no target element.
    xmlNodePtr copy =
        node_->type == XML_ATTRIBUTE_NODE
            ? reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node_)))
            : xmlDocCopyNode(node_, tree_->doc(), deep ? 1 : 2);
    if (!copy) return E_OUTOFMEMORY;
    // The copy has no parent, so the tree takes charge of it before an object is made; if none can
    // be made, objectGone is called in that object's stead.
    tree_->adopt(copy);
    HRESULT hr = returnNode(tree_, copy, clone);
    if (FAILED(hr)) tree_->objectGone(copy);
    return hr;
}

HRESULT NodeState::text(BSTR* value) {
    if (isCharacterData(node_)) return returnBstr(view(node_->content), value);
    if (node_->type == XML_DTD_NODE) return returnBstr("", value);
    // For an element this joins the text of everything below it: <a>x<b>y</b></a> gives "xy".
    return returnBstr(XmlString{xmlNodeGetContent(node_)}.get(), value);
}

HRESULT NodeState::setText(BSTR value) {
    Utf8Bstr converted(value);
    const std::string_view utf8 = converted.view();
    if (isCharacterData(node_) || node_->type == XML_ATTRIBUTE_NODE) return setData(utf8);
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_FRAG_NODE) return E_FAIL;
    if (isEntityContent(node_)) return E_FAIL;
    // The new text node is made before the old children go, so running out of memory leaves the
    // content untouched. With empty text none is made and the node ends up without children.
    xmlNodePtr text = nullptr;
    if (!utf8.empty() && !(text = xmlNewDocText(tree_->doc(), reinterpret_cast<const xmlChar*>(utf8.data()))))
        return E_OUTOFMEMORY;
    while (xmlNodePtr child = node_->children) tree_->detach(child);
    // Linked only after the loop has emptied the list, so the new text becomes the sole child.
    if (text) link(node_, text, nullptr);
    tree_->childrenChanged(node_);
    return S_OK;
}

HRESULT NodeState::xml(BSTR* value) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
    if (!buffer) return E_OUTOFMEMORY;
    if (node_->type == XML_DOCUMENT_NODE) {
        // Writing the children one by one, each followed by a newline, leaves out the XML
        // declaration that a dump of the whole document would begin with.
        for (xmlNodePtr child = node_->children; child; child = child->next) {
            xmlNodeDump(buffer.get(), tree_->doc(), child, 0, 0);
            xmlBufferAdd(buffer.get(), reinterpret_cast<const xmlChar*>("\n"), 1);
        }
    } else {
        xmlNodeDump(buffer.get(), tree_->doc(), node_, 0, 0);
    }
    std::string text = str(xmlBufferContent(buffer.get()));
    // libxml2 writes an attribute with the space that parts it from the element name; that space
    // is dropped, so ' a="1"' becomes 'a="1"'.
    if (node_->type == XML_ATTRIBUTE_NODE && !text.empty() && text[0] == ' ') text.erase(0, 1);
    return returnBstr(text, value);
}

HRESULT NodeState::namespaceURI(BSTR* uri) {
    bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE;
    if (!named || !node_->ns || !node_->ns->href) return returnAbsentString(uri);
    return returnBstr(str(node_->ns->href), uri);
}

HRESULT NodeState::prefix(BSTR* value) {
    bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE;
    if (!named) return returnAbsentString(value);
    if (node_->ns && node_->ns->prefix) return returnBstr(str(node_->ns->prefix), value);
    // Without a namespace record the node's own name may still hold the colon, so "a:b" gives "a";
    // a name without a colon has no prefix.
    std::string name = str(node_->name);
    auto colon = name.find(':');
    if (colon == std::string::npos) return returnAbsentString(value);
    return returnBstr(name.substr(0, colon), value);
}

HRESULT NodeState::baseName(BSTR* name) {
    std::string full = nameOf(node_);
    bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE;
    auto colon = full.find(':');
    // nameOf has put the prefix back, so cutting at the first colon covers both ways of storing
    // it: "xs:element" gives "element". Other kinds keep their full name, even when it contains a
    // colon.
    if (named && colon != std::string::npos) full.erase(0, colon + 1);
    return returnBstr(full, name);
}

}  // namespace qd::dom
