#include "import/dom/dom_calls.h"

namespace dom {

namespace {

// Takes ownership of a BSTR returned by a call; a null BSTR is the empty string.
class OwnedBstr {
  public:
    OwnedBstr() = default;
    ~OwnedBstr() { SysFreeString(value_); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR* out() { return &value_; }
    bool isNull() const { return value_ == nullptr; }
    // The units up to the first NUL.
    std::u16string upToNul() const { return value_ ? std::u16string(value_) : std::u16string(); }
    // All the units the string holds.
    std::u16string whole() const {
        return value_ ? std::u16string(value_, SysStringLen(value_)) : std::u16string();
    }

  private:
    BSTR value_ = nullptr;
};

VARIANT_BOOL toVariantBool(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

template <class I>
_com_ptr_t<I> queryInterface(IUnknown* unknown) {
    _com_ptr_t<I> result;
    if (unknown == nullptr) return result;
    I* raw = nullptr;
    const HRESULT hr = unknown->QueryInterface(qd_uuidof<I>(), reinterpret_cast<void**>(&raw));
    if (hr == E_NOINTERFACE) return result;
    check(hr);
    result.Attach(raw);
    return result;
}

}  // namespace

void check(HRESULT hr) {
    if (FAILED(hr)) throw _com_error(hr);
}

void require(const void* p) {
    if (p == nullptr) throw _com_error(E_POINTER);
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

bool isSameNode(IUnknown* a, IUnknown* b) {
    if (a == nullptr || b == nullptr) return a == b;
    IUnknownPtr ua = queryInterface<IUnknown>(a);
    IUnknownPtr ub = queryInterface<IUnknown>(b);
    return ua.GetInterfacePtr() == ub.GetInterfacePtr();
}

LONG nodeType(IXMLDOMNode* node) {
    require(node);
    DOMNodeType type = NODE_INVALID;
    check(node->get_nodeType(&type));
    return static_cast<LONG>(type);
}

std::u16string nodeName(IXMLDOMNode* node) {
    require(node);
    OwnedBstr name;
    check(node->get_nodeName(name.out()));
    return name.upToNul();
}

IXMLDOMNodePtr parentNode(IXMLDOMNode* node) {
    require(node);
    IXMLDOMNode* raw = nullptr;
    check(node->get_parentNode(&raw));
    IXMLDOMNodePtr parent;
    parent.Attach(raw);
    return parent;
}

IXMLDOMNodePtr requiredParentNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent = parentNode(node);
    require(parent.GetInterfacePtr());
    return parent;
}

IXMLDOMDocumentPtr ownerDocument(IXMLDOMNode* node) {
    require(node);
    IXMLDOMDocument* raw = nullptr;
    check(node->get_ownerDocument(&raw));
    IXMLDOMDocumentPtr doc;
    doc.Attach(raw);
    return doc;
}

bool hasChildNodes(IXMLDOMNode* node) {
    require(node);
    VARIANT_BOOL has = VARIANT_FALSE;
    check(node->hasChildNodes(&has));
    return has != VARIANT_FALSE;
}

IXMLDOMNodeListPtr childNodes(IXMLDOMNode* node) {
    require(node);
    IXMLDOMNodeList* raw = nullptr;
    check(node->get_childNodes(&raw));
    require(raw);
    IXMLDOMNodeListPtr list;
    list.Attach(raw);
    return list;
}

LONG listLength(IXMLDOMNodeList* list) {
    require(list);
    LONG length = 0;
    check(list->get_length(&length));
    return length;
}

IXMLDOMNodePtr listItem(IXMLDOMNodeList* list, LONG index) {
    require(list);
    IXMLDOMNode* raw = nullptr;
    check(list->get_item(index, &raw));
    IXMLDOMNodePtr item;
    item.Attach(raw);
    return item;
}

void appendChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    require(parent);
    require(child);
    IXMLDOMNode* raw = nullptr;
    check(parent->appendChild(child, &raw));
    if (raw != nullptr) raw->Release();
}

void putText(IXMLDOMNode* node, const std::u16string& text) {
    require(node);
    _bstr_t value(text.c_str());
    check(node->put_text(value.GetBSTR()));
}

std::u16string characterData(IXMLDOMNode* node) {
    // Text nodes are reached through their text interface; a host's DOM need not answer for the
    // character-data interface it derives from.
    IXMLDOMTextPtr data = queryInterface<IXMLDOMText>(node);
    require(data.GetInterfacePtr());
    OwnedBstr text;
    check(data->get_data(text.out()));
    return text.whole();
}

std::optional<std::u16string> attributeValue(IXMLDOMNode* element, const std::u16string& name) {
    IXMLDOMElementPtr e = queryInterface<IXMLDOMElement>(element);
    require(e.GetInterfacePtr());
    _bstr_t attribute(name.c_str());
    _variant_t value;
    check(e->getAttribute(attribute.GetBSTR(), &value));
    if (value.vt != VT_BSTR) return std::nullopt;
    return value.bstrVal ? std::u16string(value.bstrVal) : std::u16string();
}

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
    unknown->Release();
    return doc;
}

IXMLDOMNodePtr createTextNode(IXMLDOMDocument* doc, const std::u16string& text) {
    require(doc);
    _bstr_t data(text.c_str());
    IXMLDOMText* raw = nullptr;
    check(doc->createTextNode(data.GetBSTR(), &raw));
    require(raw);
    IXMLDOMTextPtr node;
    node.Attach(raw);
    return queryNode(node);
}

IXMLDOMNodePtr createElement(IXMLDOMDocument* doc, const std::u16string& name) {
    require(doc);
    _bstr_t tag(name.c_str());
    IXMLDOMElement* raw = nullptr;
    check(doc->createElement(tag.GetBSTR(), &raw));
    require(raw);
    IXMLDOMElementPtr element;
    element.Attach(raw);
    return queryNode(element);
}

IXMLDOMNodePtr documentElement(IXMLDOMDocument* doc) {
    require(doc);
    IXMLDOMElement* raw = nullptr;
    check(doc->get_documentElement(&raw));
    IXMLDOMElementPtr element;
    element.Attach(raw);
    if (!element) return IXMLDOMNodePtr();
    IXMLDOMNodePtr node = queryNode(element);
    require(node.GetInterfacePtr());
    return node;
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

void loadLocation(IXMLDOMDocument* doc, const WCHAR* location) {
    require(doc);
    _variant_t source(location);
    VARIANT_BOOL ok = VARIANT_FALSE;
    check(doc->load(source, &ok));
}

void loadBytes(IXMLDOMDocument* doc, SAFEARRAY* bytes) {
    require(doc);
    require(bytes);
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
    IXMLDOMParseError* raw = nullptr;
    check(doc->get_parseError(&raw));
    require(raw);
    IXMLDOMParseErrorPtr error;
    error.Attach(raw);
    return error;
}

}  // namespace

LONG parseErrorCode(IXMLDOMDocument* doc) {
    LONG code = 0;
    check(parseError(doc)->get_errorCode(&code));
    return code;
}

LONG parseErrorPosition(IXMLDOMDocument* doc) {
    LONG pos = -1;
    check(parseError(doc)->get_filepos(&pos));
    return pos;
}

}  // namespace dom
