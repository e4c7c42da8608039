// The XML DOM: a COM document class ("Msxml2.DOMDocument") and its node interfaces, over libxml2.
//
// Conventions every member keeps:
// - An absent result (no parent, no doctype, no document element, no url, an index out of range, a
//   missing attribute) is S_FALSE with a null out-value (VT_NULL for VARIANTs), never a failure.
// - Each DOM node has one COM object for the life of its document, so IUnknown pointers compare
//   nodes; every node keeps its document alive.
// - Strings that exist but are empty come back as non-null empty BSTRs.
// - A document that does not load is not a COM failure: load and loadXML answer S_FALSE with
//   *ok = VARIANT_FALSE and report through parseError. Failing HRESULTs mean misuse (E_INVALIDARG for
//   an unsupported load source, E_POINTER for a null out-pointer) or E_OUTOFMEMORY.
// - Nodes of one document can only be inserted into that document's tree as currently loaded
//   (E_INVALIDARG otherwise). Entity references and their content are read-only (E_FAIL).
#pragma once

#include "qdplatform/types.h"
#include "qdplatform/com.h"

// parseError.errorCode values. 0 means the document loaded. A character XML does not allow is
// reported wherever it stands, unless another error comes before it: C0 controls other than TAB, LF
// and CR (NUL padding included), U+FFFE, U+FFFF, lone surrogates, bytes that are no character of the
// document's encoding, and character references to such characters.
#define QD_XML_E_INVALID_CHAR QD_HR(0xC00CE508)
#define QD_XML_E_SYNTAX QD_HR(0xC00CE50D)              // any other well-formedness error, limits included
#define QD_XML_E_MISSING_ROOT QD_HR(0xC00CE558)        // no document element (an empty document)
#define QD_XML_E_RESOURCE_NOT_FOUND QD_HR(0x800C0005)  // the location could not be read

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMDocumentType;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMDocumentFragment;
struct IXMLDOMCharacterData;
struct IXMLDOMText;
struct IXMLDOMCDATASection;
struct IXMLDOMComment;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMEntityReference;
struct IXMLDOMParseError;

extern "C" const IID IID_IXMLDOMNode;
extern "C" const IID IID_IXMLDOMNodeList;
extern "C" const IID IID_IXMLDOMNamedNodeMap;
extern "C" const IID IID_IXMLDOMDocument;
extern "C" const IID IID_IXMLDOMDocumentType;
extern "C" const IID IID_IXMLDOMElement;
extern "C" const IID IID_IXMLDOMAttribute;
extern "C" const IID IID_IXMLDOMDocumentFragment;
extern "C" const IID IID_IXMLDOMCharacterData;
extern "C" const IID IID_IXMLDOMText;
extern "C" const IID IID_IXMLDOMCDATASection;
extern "C" const IID IID_IXMLDOMComment;
extern "C" const IID IID_IXMLDOMProcessingInstruction;
extern "C" const IID IID_IXMLDOMEntityReference;
extern "C" const IID IID_IXMLDOMParseError;
extern "C" const CLSID CLSID_DOMDocument;

// Every node. nodeName: an element's or attribute's qualified name as written, a PI's target, a
// document type's root name, an entity reference's entity name, and the fixed names "#text",
// "#cdata-section", "#comment", "#document", "#document-fragment".
struct IXMLDOMNode : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
    // Text, CDATA, comment and PI: the data (VT_BSTR); attribute: its value; others: VT_NULL.
    virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) = 0;
    // Live: later changes of the children show in a list taken earlier.
    virtual HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** sibling) = 0;
    // Elements: their attributes. Document type: "PUBLIC" then "SYSTEM", those present, in
    // declaration order (an empty map when it has no external identifier). Others: S_FALSE, null.
    virtual HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // refChild: VT_EMPTY, VT_NULL or a null object appends; else a VT_UNKNOWN/VT_DISPATCH child.
    virtual HRESULT STDMETHODCALLTYPE insertBefore(IXMLDOMNode* newChild, VARIANT refChild,
                                                   IXMLDOMNode** inserted) = 0;
    virtual HRESULT STDMETHODCALLTYPE replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                                                   IXMLDOMNode** replaced) = 0;
    virtual HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
    // Appends as a separate node: adjacent text nodes are never merged. A fragment gives its children.
    virtual HRESULT STDMETHODCALLTYPE appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) = 0;
    virtual HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL* has) = 0;
    // The document of the node; S_FALSE and null for the document itself.
    virtual HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** document) = 0;
    virtual HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    // The text of the node and its descendants, concatenated.
    virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
    // Text, CDATA, comment: the data becomes the string as given (no entity parsing), the node stays,
    // even when empty. Elements, fragments: the children are replaced by one text node.
    virtual HRESULT STDMETHODCALLTYPE put_text(BSTR text) = 0;
    // The node serialised as XML.
    virtual HRESULT STDMETHODCALLTYPE get_xml(BSTR* xml) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_prefix(BSTR* prefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_baseName(BSTR* name) = 0;

  protected:
    ~IXMLDOMNode() = default;
};

// A live list of children: item and length are O(1) amortised.
struct IXMLDOMNodeList : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE reset() = 0;

  protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMNamedNodeMap : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT STDMETHODCALLTYPE reset() = 0;

  protected:
    ~IXMLDOMNamedNodeMap() = default;
};

struct IXMLDOMParseError : IDispatch {
    // 0 when the last load succeeded; one of the QD_XML_E_ codes otherwise.
    virtual HRESULT STDMETHODCALLTYPE get_errorCode(LONG* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_url(BSTR* url) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_reason(BSTR* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_srcText(BSTR* text) = 0;
    // 1-based line and column of the error, and its byte offset in the input.
    virtual HRESULT STDMETHODCALLTYPE get_line(LONG* line) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_linepos(LONG* column) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_filepos(LONG* offset) = 0;

  protected:
    ~IXMLDOMParseError() = default;
};

// Load policy: entities are not substituted (references to declared entities stay entity-reference
// nodes with the expansion as their content; built-in and character references become text); CDATA
// sections stay nodes; with resolveExternals the external DTD is read (entities, default attributes)
// through the platform's own file and internet layers, and a DTD that cannot be read is skipped;
// undeclared namespace prefixes are kept as written; with preserveWhiteSpace false, text nodes made
// only of space, tab, CR and LF are dropped except where xml:space="preserve" is in force.
struct IXMLDOMDocument : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_doctype(IXMLDOMDocumentType** doctype) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT STDMETHODCALLTYPE createDocumentFragment(IXMLDOMDocumentFragment** fragment) = 0;
    // Any text, U+0001 included.
    virtual HRESULT STDMETHODCALLTYPE createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT STDMETHODCALLTYPE createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT STDMETHODCALLTYPE createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    virtual HRESULT STDMETHODCALLTYPE createProcessingInstruction(BSTR target, BSTR data,
                                                                  IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT STDMETHODCALLTYPE createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT STDMETHODCALLTYPE createEntityReference(BSTR name, IXMLDOMEntityReference** ref) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** error) = 0;
    // The location the document was loaded from: "file:///Z:/a/b.xml" for a path (non-ASCII kept,
    // '%' '#' '?' escaped), a URL as given. S_FALSE and null after loadXML or a byte load.
    virtual HRESULT STDMETHODCALLTYPE get_url(BSTR* url) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* async) = 0;
    // Loading is always synchronous; the flag is kept and answered.
    virtual HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL async) = 0;
    // source: VT_BSTR location (drive path, relative path, file URL, http or https URL) or
    // VT_ARRAY|VT_UI1 (one dimension, lower bound 0, its current element count). Every load replaces
    // the whole content and resets parseError.
    virtual HRESULT STDMETHODCALLTYPE load(VARIANT source, VARIANT_BOOL* ok) = 0;
    virtual HRESULT STDMETHODCALLTYPE loadXML(BSTR xml, VARIANT_BOOL* ok) = 0;
    // Kept and answered; documents are checked for well-formedness only, never validated.
    virtual HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* validate) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL validate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* resolve) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL resolve) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;

  protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocumentType : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* name) = 0;

  protected:
    ~IXMLDOMDocumentType() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_tagName(BSTR* name) = 0;
    // The qualified name matches exactly; DTD defaults count. Missing: S_FALSE and VT_NULL.
    virtual HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) = 0;
    // The value is converted to a string.
    virtual HRESULT STDMETHODCALLTYPE setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE removeAttribute(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;

  protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_value(VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_value(VARIANT value) = 0;

  protected:
    ~IXMLDOMAttribute() = default;
};

struct IXMLDOMDocumentFragment : IXMLDOMNode {
  protected:
    ~IXMLDOMDocumentFragment() = default;
};

// Offsets and lengths count UTF-16 units.
struct IXMLDOMCharacterData : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_data(BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_data(BSTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE appendData(BSTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE insertData(LONG offset, BSTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE deleteData(LONG offset, LONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE replaceData(LONG offset, LONG count, BSTR data) = 0;

  protected:
    ~IXMLDOMCharacterData() = default;
};

struct IXMLDOMText : IXMLDOMCharacterData {
    virtual HRESULT STDMETHODCALLTYPE splitText(LONG offset, IXMLDOMText** rest) = 0;

  protected:
    ~IXMLDOMText() = default;
};

struct IXMLDOMCDATASection : IXMLDOMText {
  protected:
    ~IXMLDOMCDATASection() = default;
};

struct IXMLDOMComment : IXMLDOMCharacterData {
  protected:
    ~IXMLDOMComment() = default;
};

// data: everything after the white space that follows the target, up to "?>", as written.
struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    virtual HRESULT STDMETHODCALLTYPE get_target(BSTR* target) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_data(BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_data(BSTR data) = 0;

  protected:
    ~IXMLDOMProcessingInstruction() = default;
};

struct IXMLDOMEntityReference : IXMLDOMNode {
  protected:
    ~IXMLDOMEntityReference() = default;
};

QD_INTERFACE_ID(IXMLDOMNode, IID_IXMLDOMNode)
QD_INTERFACE_ID(IXMLDOMNodeList, IID_IXMLDOMNodeList)
QD_INTERFACE_ID(IXMLDOMNamedNodeMap, IID_IXMLDOMNamedNodeMap)
QD_INTERFACE_ID(IXMLDOMDocument, IID_IXMLDOMDocument)
QD_INTERFACE_ID(IXMLDOMDocumentType, IID_IXMLDOMDocumentType)
QD_INTERFACE_ID(IXMLDOMElement, IID_IXMLDOMElement)
QD_INTERFACE_ID(IXMLDOMAttribute, IID_IXMLDOMAttribute)
QD_INTERFACE_ID(IXMLDOMDocumentFragment, IID_IXMLDOMDocumentFragment)
QD_INTERFACE_ID(IXMLDOMCharacterData, IID_IXMLDOMCharacterData)
QD_INTERFACE_ID(IXMLDOMText, IID_IXMLDOMText)
QD_INTERFACE_ID(IXMLDOMCDATASection, IID_IXMLDOMCDATASection)
QD_INTERFACE_ID(IXMLDOMComment, IID_IXMLDOMComment)
QD_INTERFACE_ID(IXMLDOMProcessingInstruction, IID_IXMLDOMProcessingInstruction)
QD_INTERFACE_ID(IXMLDOMEntityReference, IID_IXMLDOMEntityReference)
QD_INTERFACE_ID(IXMLDOMParseError, IID_IXMLDOMParseError)
