/*
 * Wraps raw COM calls on an XML DOM so that callers get smart pointers and strings, and failures
 * arrive as exceptions. Most functions require their pointer, make one call into a local and pass
 * the HRESULT through check; createDocument instead reports failure by a null pointer. Strings
 * handed out as a BSTR are put under an owner before the check, so a throw cannot leak them. The
 * parser options count for a load only when they are set before it, and the parse error is read
 * after it.
 */
#include "import/dom/dom_calls.h"

namespace dom {

namespace {

// VARIANT_TRUE is -1, not 1, so a bool cannot simply be cast.
VARIANT_BOOL toVariantBool(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// Null in gives null out, and so does E_NOINTERFACE; other failures raise. Callers that cannot do
// without the interface therefore add their own require.
template <class I>
_com_ptr_t<I> queryInterface(IUnknown* unknown) {
    _com_ptr_t<I> result;
    if (unknown == nullptr) return result;
    I* raw = nullptr;
    const HRESULT hr = unknown->QueryInterface(qd_uuidof<I>(), reinterpret_cast<void**>(&raw));
    if (hr == E_NOINTERFACE) return result;
    check(hr);
    // QueryInterface has already added the reference, so Attach takes it over without another
    // AddRef.
    result.Attach(raw);
    return result;
}

}  // namespace

void raiseComError(HRESULT hr) {
    throw _com_error(hr);
}

IXMLDOMNodePtr queryNode(IUnknown* unknown) {
    return queryInterface<IXMLDOMNode>(unknown);
}

IXMLDOMDocumentPtr queryDocument(IUnknown* unknown) {
    return queryInterface<IXMLDOMDocument>(unknown);
}

IXMLDOMNodePtr asNode(IXMLDOMDocument* doc) {
    require(doc);
    IXMLDOMNodePtr node = queryNode(doc);
    require(node.GetInterfacePtr());
    return node;
}

// One object may hand out different pointers for its different interfaces, but COM guarantees a
// single IUnknown pointer per object, so only those are compared. Two nulls count as the same
// node, a null and a node do not.
bool isSameNode(IUnknown* a, IUnknown* b) {
    if (a == nullptr || b == nullptr) return a == b;
    IUnknownPtr ua = queryInterface<IUnknown>(a);
    IUnknownPtr ub = queryInterface<IUnknown>(b);
    return ua.GetInterfacePtr() == ub.GetInterfacePtr();
}

std::u16string nodeName(IXMLDOMNode* node) {
    // Names hold no NUL: the string's own length stands for a search for the terminator.
    return std::u16string(nodeNameText(node).view());
}

// Without a parent the call answers S_FALSE, which passes check, and the result stays null.
IXMLDOMNodePtr parentNode(IXMLDOMNode* node) {
    require(node);
    IXMLDOMNodePtr parent;
    check(node->get_parentNode(&parent));
    return parent;
}

IXMLDOMNodePtr requiredParentNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent = parentNode(node);
    require(parent.GetInterfacePtr());
    return parent;
}

IXMLDOMDocumentPtr ownerDocument(IXMLDOMNode* node) {
    require(node);
    IXMLDOMDocumentPtr doc;
    check(node->get_ownerDocument(&doc));
    return doc;
}

// As the DOM defines it, a child that already sits in a tree is moved here, not copied.
void appendChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    require(parent);
    require(child);
    IXMLDOMNodePtr appended;
    check(parent->appendChild(child, &appended));
}

void putText(IXMLDOMNode* node, std::u16string_view text) {
    require(node);
    _bstr_t value(text);
    check(node->put_text(value.GetBSTR()));
}

_bstr_t characterData(IXMLDOMNode* node) {
    // Text nodes are reached through their text interface; a host's DOM need not answer for the
    // character-data interface it derives from.
    IXMLDOMTextPtr data = queryInterface<IXMLDOMText>(node);
    require(data.GetInterfacePtr());
    BSTR raw = nullptr;
    const HRESULT hr = data->get_data(&raw);
    // Takes the string over without copying it, and does so ahead of the check so that it is freed
    // if the check throws.
    _bstr_t text(raw, false);
    check(hr);
    return text;
}

std::optional<std::u16string> attributeValue(IXMLDOMNode* element, const std::u16string& name) {
    IXMLDOMElementPtr e = queryInterface<IXMLDOMElement>(element);
    require(e.GetInterfacePtr());
    _bstr_t attribute(name.c_str());
    _variant_t value;
    check(e->getAttribute(attribute.GetBSTR(), &value));
    // A missing attribute comes back as a variant of another type than VT_BSTR, whereas an
    // attribute with an empty value may be a null BSTR: the first gives nullopt, the second an
    // empty string.
    if (value.vt != VT_BSTR) return std::nullopt;
    return value.bstrVal ? std::u16string(value.bstrVal) : std::u16string();
}

std::u16string nodeValueText(IXMLDOMNode* node) {
    require(node);
    _variant_t value;
    check(node->get_nodeValue(&value));
    // Converts in place, which VariantChangeType allows. A node without a value, such as an
    // element, holds VT_NULL; that has no string form, so the check raises.
    if (value.vt != VT_BSTR) check(VariantChangeType(&value, &value, 0, VT_BSTR));
    return value.bstrVal ? std::u16string(value.bstrVal) : std::u16string();
}

IXMLDOMNamedNodeMapPtr attributes(IXMLDOMNode* node) {
    require(node);
    IXMLDOMNamedNodeMapPtr map;
    check(node->get_attributes(&map));
    return map;
}

// A node without attributes yields a null map, which raises E_POINTER here: test the result of
// attributes() first.
LONG mapLength(IXMLDOMNamedNodeMap* map) {
    require(map);
    LONG length = 0;
    check(map->get_length(&length));
    return length;
}

IXMLDOMNodePtr mapItem(IXMLDOMNamedNodeMap* map, LONG index) {
    require(map);
    IXMLDOMNodePtr item;
    check(map->get_item(index, &item));
    return item;
}

namespace {

// Takes ownership of raw whatever hr says. The string is built from the stored length, so a NUL
// inside it does not cut it short, and a null BSTR gives an empty string.
std::u16string takeBstr(HRESULT hr, BSTR raw) {
    _bstr_t owned(raw, false);
    check(hr);
    const OLECHAR* units = static_cast<const OLECHAR*>(owned);
    return units ? std::u16string(units, owned.length()) : std::u16string();
}

IXMLDOMProcessingInstructionPtr asInstruction(IXMLDOMNode* node) {
    IXMLDOMProcessingInstructionPtr pi = queryInterface<IXMLDOMProcessingInstruction>(node);
    require(pi.GetInterfacePtr());
    return pi;
}

}  // namespace

std::u16string piTarget(IXMLDOMNode* node) {
    IXMLDOMProcessingInstructionPtr pi = asInstruction(node);
    BSTR raw = nullptr;
    // The call needs a statement of its own: inside the argument list of takeBstr, raw might be
    // read before the call had set it.
    const HRESULT hr = pi->get_target(&raw);
    return takeBstr(hr, raw);
}

std::u16string piData(IXMLDOMNode* node) {
    IXMLDOMProcessingInstructionPtr pi = asInstruction(node);
    BSTR raw = nullptr;
    const HRESULT hr = pi->get_data(&raw);
    return takeBstr(hr, raw);
}

// Raises nothing: each failing step returns the null pointer, which the caller has to test. COM
// must already be initialized on the thread.
IXMLDOMDocumentPtr createDocument() {
    IXMLDOMDocumentPtr doc;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Msxml2.DOMDocument", &clsid))) return doc;
    IUnknown* unknown = nullptr;
    if (FAILED(
            CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
        unknown == nullptr) {
        return doc;
    }
    if (SUCCEEDED(OleRun(unknown))) {
        IXMLDOMDocument* raw = nullptr;
        if (SUCCEEDED(unknown->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&raw))))
            doc.Attach(raw);
    }
    // Drops the reference from CoCreateInstance on both paths; doc, when set, keeps the object
    // alive by its own.
    unknown->Release();
    return doc;
}

IXMLDOMNodePtr createTextNode(IXMLDOMDocument* doc, const std::u16string& text) {
    require(doc);
    _bstr_t data(text.c_str());
    IXMLDOMTextPtr node;
    check(doc->createTextNode(data.GetBSTR(), &node));
    require(node.GetInterfacePtr());
    return queryNode(node);
}

IXMLDOMNodePtr createElement(IXMLDOMDocument* doc, const std::u16string& name) {
    require(doc);
    _bstr_t tag(name.c_str());
    IXMLDOMElementPtr element;
    check(doc->createElement(tag.GetBSTR(), &element));
    require(element.GetInterfacePtr());
    return queryNode(element);
}

IXMLDOMNodePtr documentElement(IXMLDOMDocument* doc) {
    require(doc);
    IXMLDOMElementPtr element;
    check(doc->get_documentElement(&element));
    // A document without a root element is no error and gives null, while a root that does not
    // answer as a node raises.
    if (!element) return IXMLDOMNodePtr();
    IXMLDOMNodePtr node = queryNode(element);
    require(node.GetInterfacePtr());
    return node;
}

IXMLDOMNodePtr doctype(IXMLDOMDocument* doc) {
    require(doc);
    IXMLDOMDocumentTypePtr type;
    check(doc->get_doctype(&type));
    if (!type) return IXMLDOMNodePtr();
    return queryNode(type);
}

std::u16string url(IXMLDOMDocument* doc) {
    require(doc);
    BSTR raw = nullptr;
    const HRESULT hr = doc->get_url(&raw);
    return takeBstr(hr, raw);
}

void setAsync(IXMLDOMDocument* doc, bool on) {
    require(doc);
    check(doc->put_async(toVariantBool(on)));
}

void setValidateOnParse(IXMLDOMDocument* doc, bool on) {
    require(doc);
    check(doc->put_validateOnParse(toVariantBool(on)));
}

void setPreserveWhiteSpace(IXMLDOMDocument* doc, bool on) {
    require(doc);
    check(doc->put_preserveWhiteSpace(toVariantBool(on)));
}

void setResolveExternals(IXMLDOMDocument* doc, bool on) {
    require(doc);
    check(doc->put_resolveExternals(toVariantBool(on)));
}

// A document that fails to parse makes load answer S_FALSE, which passes check, and ok is not
// looked at. Callers have to ask parseErrorCode, and with async on the parse may still be running
// when this returns.
void loadLocation(IXMLDOMDocument* doc, const WCHAR* location) {
    require(doc);
    _variant_t source(location);
    VARIANT_BOOL ok = VARIANT_FALSE;
    check(doc->load(source, &ok));
}

void loadBytes(IXMLDOMDocument* doc, SAFEARRAY* bytes) {
    require(doc);
    require(bytes);
    // A plain VARIANT has no destructor; a _variant_t would destroy the caller's array on leaving.
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = bytes;  // borrowed: the variant is not cleared
    VARIANT_BOOL ok = VARIANT_FALSE;
    check(doc->load(source, &ok));
}

namespace {

IXMLDOMParseErrorPtr parseError(IXMLDOMDocument* doc) {
    require(doc);
    IXMLDOMParseErrorPtr error;
    check(doc->get_parseError(&error));
    require(error.GetInterfacePtr());
    return error;
}

}  // namespace

LONG parseErrorCode(IXMLDOMDocument* doc) {
    LONG code = 0;
    // The temporary pointer lives to the end of the statement and so keeps the error object alive
    // during the call.
    check(parseError(doc)->get_errorCode(&code));
    return code;
}

LONG parseErrorPosition(IXMLDOMDocument* doc) {
    LONG pos = -1;
    check(parseError(doc)->get_filepos(&pos));
    return pos;
}

}  // namespace dom
