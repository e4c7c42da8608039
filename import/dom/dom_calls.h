// The DOM members the import calls, as functions that raise _com_error with the HRESULT of a
// failing call and E_POINTER for a missing required pointer. An absent result (S_FALSE with a null
// value) comes back as a null pointer or an empty optional; a query answered with E_NOINTERFACE
// gives a null pointer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "import/dom/dom_types.h"

namespace dom {

// Raises _com_error with the HRESULT.
[[noreturn]] void raiseComError(HRESULT hr);
// Raises _com_error for a failing HRESULT; S_FALSE is success. Inline: every DOM call passes here.
inline void check(HRESULT hr) {
    if (FAILED(hr)) [[unlikely]]
        raiseComError(hr);
}
// Raises _com_error E_POINTER for a null pointer.
inline void require(const void* p) {
    if (p == nullptr) [[unlikely]]
        raiseComError(E_POINTER);
}

// Queries.
IXMLDOMNodePtr queryNode(IUnknown* unknown);
IXMLDOMDocumentPtr queryDocument(IUnknown* unknown);
IXMLDOMNodePtr asNode(IXMLDOMDocument* doc);
// Two pointers name one node when their IUnknown interfaces are equal.
bool isSameNode(IUnknown* a, IUnknown* b);

// Nodes. The calls the walk makes for every node are inline.
inline LONG nodeType(IXMLDOMNode* node) {
    require(node);
    DOMNodeType type = NODE_INVALID;
    check(node->get_nodeType(&type));
    return static_cast<LONG>(type);
}
// The name up to its first NUL.
std::u16string nodeName(IXMLDOMNode* node);
// The name as the DOM gave it, for a caller that only reads it: no copy is made. Inline: asked for
// every element.
inline _bstr_t nodeNameText(IXMLDOMNode* node) {
    require(node);
    BSTR raw = nullptr;
    const HRESULT hr = node->get_nodeName(&raw);
    _bstr_t name(raw, false);
    check(hr);
    return name;
}
IXMLDOMNodePtr parentNode(IXMLDOMNode* node);
// The parent, which must exist.
IXMLDOMNodePtr requiredParentNode(IXMLDOMNode* node);
IXMLDOMDocumentPtr ownerDocument(IXMLDOMNode* node);
inline bool hasChildNodes(IXMLDOMNode* node) {
    require(node);
    VARIANT_BOOL has = VARIANT_FALSE;
    check(node->hasChildNodes(&has));
    return has != VARIANT_FALSE;
}
// The child list, which must exist.
inline IXMLDOMNodeListPtr childNodes(IXMLDOMNode* node) {
    require(node);
    IXMLDOMNodeListPtr list;
    check(node->get_childNodes(&list));
    require(list.GetInterfacePtr());
    return list;
}
inline LONG listLength(IXMLDOMNodeList* list) {
    require(list);
    LONG length = 0;
    check(list->get_length(&length));
    return length;
}
inline IXMLDOMNodePtr listItem(IXMLDOMNodeList* list, LONG index) {
    require(list);
    IXMLDOMNodePtr item;
    check(list->get_item(index, &item));
    return item;
}
void appendChild(IXMLDOMNode* parent, IXMLDOMNode* child);
// Replaces the node's content by the text.
void putText(IXMLDOMNode* node, std::u16string_view text);
// The data of a text node (CDATA sections included), as the DOM gave it: the caller's to change.
_bstr_t characterData(IXMLDOMNode* node);
// The value of the element's attribute when it exists.
std::optional<std::u16string> attributeValue(IXMLDOMNode* element, const std::u16string& name);
// The node's value converted to a string; a value that cannot be converted raises _com_error.
std::u16string nodeValueText(IXMLDOMNode* node);
// The node's attribute map, none when the node has none.
IXMLDOMNamedNodeMapPtr attributes(IXMLDOMNode* node);
LONG mapLength(IXMLDOMNamedNodeMap* map);
IXMLDOMNodePtr mapItem(IXMLDOMNamedNodeMap* map, LONG index);

// Processing instructions: a node that is not one raises _com_error E_POINTER.
std::u16string piTarget(IXMLDOMNode* pi);
std::u16string piData(IXMLDOMNode* pi);

// Documents.
IXMLDOMDocumentPtr createDocument();
IXMLDOMNodePtr createTextNode(IXMLDOMDocument* doc, const std::u16string& text);
IXMLDOMNodePtr createElement(IXMLDOMDocument* doc, const std::u16string& name);
IXMLDOMNodePtr documentElement(IXMLDOMDocument* doc);
// The document type node, none when the document has no declaration.
IXMLDOMNodePtr doctype(IXMLDOMDocument* doc);
// The location the document was loaded from, empty when it has none.
std::u16string url(IXMLDOMDocument* doc);
void setAsync(IXMLDOMDocument* doc, bool on);
void setValidateOnParse(IXMLDOMDocument* doc, bool on);
void setPreserveWhiteSpace(IXMLDOMDocument* doc, bool on);
void setResolveExternals(IXMLDOMDocument* doc, bool on);
// Loads; whether it worked is for the parse error to say.
void loadLocation(IXMLDOMDocument* doc, const WCHAR* location);
void loadBytes(IXMLDOMDocument* doc, SAFEARRAY* bytes);
LONG parseErrorCode(IXMLDOMDocument* doc);
LONG parseErrorPosition(IXMLDOMDocument* doc);

}  // namespace dom
