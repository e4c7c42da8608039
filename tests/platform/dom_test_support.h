// Helpers shared by the DOM tests: documents, loading from bytes, reading nodes as plain values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qdplatform/comdef.h"
#include "qdplatform/msxml.h"
#include "qdplatform/qdextras.h"
#include "kernel/utf.h"

// The helpers below use the resulting smart pointer names, such as IXMLDOMNodePtr for IXMLDOMNode.
QD_SMARTPTR_TYPEDEF(IXMLDOMNode);
QD_SMARTPTR_TYPEDEF(IXMLDOMNodeList);
QD_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap);
QD_SMARTPTR_TYPEDEF(IXMLDOMDocument);
QD_SMARTPTR_TYPEDEF(IXMLDOMDocumentType);
QD_SMARTPTR_TYPEDEF(IXMLDOMElement);
QD_SMARTPTR_TYPEDEF(IXMLDOMText);
QD_SMARTPTR_TYPEDEF(IXMLDOMCharacterData);
QD_SMARTPTR_TYPEDEF(IXMLDOMProcessingInstruction);
QD_SMARTPTR_TYPEDEF(IXMLDOMDocumentFragment);
QD_SMARTPTR_TYPEDEF(IXMLDOMParseError);

namespace domtest {

inline IXMLDOMDocumentPtr newDocument() {
    IXMLDOMDocument* raw = nullptr;
    EXPECT_EQ(qdCreateDomDocument(IID_IXMLDOMDocument, reinterpret_cast<void**>(&raw)), S_OK);
    // The creation call already returns one reference, so false makes the smart pointer adopt it;
    // adding another would leak the document.
    return IXMLDOMDocumentPtr(raw, false);
}

// A one-dimensional byte array with lower bound 0, as a VARIANT that owns it.
inline _variant_t byteArray(std::string_view bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // An empty view may have a null data pointer, so the copy is skipped; the result is then a
    // valid array of length zero.
    if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    _variant_t v;
    v.vt = VT_ARRAY | VT_UI1;
    // The array is handed over without a copy, and the variant destroys it. Nothing else may free
    // it.
    v.parray = array;
    return v;
}

struct LoadOutcome {
    HRESULT hr;
    VARIANT_BOOL ok;
    LONG errorCode;
    LONG line;
    LONG linepos;
    LONG filepos;
};

// Gathers the parse error right after a load. The numbers start at 0, so a getter that writes
// nothing leaves 0. Failures use EXPECT because gtest's ASSERT macros need a function that returns
// void.
inline LoadOutcome outcomeOf(const IXMLDOMDocumentPtr& doc, HRESULT hr, VARIANT_BOOL ok) {
    IXMLDOMParseErrorPtr error;
    EXPECT_EQ(doc->get_parseError(&error), S_OK);
    LoadOutcome out{hr, ok, 0, 0, 0, 0};
    error->get_errorCode(&out.errorCode);
    error->get_line(&out.line);
    error->get_linepos(&out.linepos);
    error->get_filepos(&out.filepos);
    return out;
}

inline LoadOutcome loadBytes(const IXMLDOMDocumentPtr& doc, std::string_view bytes) {
    _variant_t source = byteArray(bytes);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a load that never sets its result
    // is visible in the outcome.
    VARIANT_BOOL ok = 7;
    HRESULT hr = doc->load(source, &ok);
    return outcomeOf(doc, hr, ok);
}

inline LoadOutcome loadLocation(const IXMLDOMDocumentPtr& doc, std::u16string_view location) {
    _variant_t source;
    source.vt = VT_BSTR;
    // Allocated with an explicit length because a string view need not be null-terminated. The
    // variant frees the string.
    source.bstrVal = SysAllocStringLen(location.data(), static_cast<UINT>(location.size()));
    VARIANT_BOOL ok = 7;
    HRESULT hr = doc->load(source, &ok);
    return outcomeOf(doc, hr, ok);
}

inline IXMLDOMDocumentPtr parsed(std::string_view bytes, bool preserveWhiteSpace = false) {
    IXMLDOMDocumentPtr doc = newDocument();
    // Set before the load, since the setting affects which whitespace nodes parsing keeps.
    doc->put_preserveWhiteSpace(preserveWhiteSpace ? VARIANT_TRUE : VARIANT_FALSE);
    LoadOutcome out = loadBytes(doc, bytes);
    EXPECT_EQ(out.errorCode, 0) << bytes;
    return doc;
}

// A null BSTR is a valid empty string and gives "". The length comes from the BSTR itself, so
// embedded nulls survive. The caller still owns s.
inline std::string utf8(BSTR s) {
    return qd::utf16ToUtf8(std::u16string_view(s ? s : u"", SysStringLen(s)));
}
inline std::string utf8(const _bstr_t& s) {
    return qd::utf16ToUtf8(s.view());
}

inline std::string nameOf(const IXMLDOMNodePtr& node) {
    _bstr_t name;
    EXPECT_EQ(node->get_nodeName(name.GetAddress()), S_OK);
    return utf8(name);
}

inline DOMNodeType typeOf(const IXMLDOMNodePtr& node) {
    // Stays NODE_INVALID if the call fails without writing a type.
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    return type;
}

// Copies the live child list into a vector that holds a reference to each node, so a test can move
// or remove children while walking the result.
inline std::vector<IXMLDOMNodePtr> childrenOf(const IXMLDOMNodePtr& node) {
    IXMLDOMNodeListPtr list;
    EXPECT_EQ(node->get_childNodes(&list), S_OK);
    LONG length = 0;
    list->get_length(&length);
    std::vector<IXMLDOMNodePtr> children;
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNodePtr child;
        EXPECT_EQ(list->get_item(i, &child), S_OK);
        children.push_back(child);
    }
    return children;
}

// Returns a null pointer when the document has no root element.
inline IXMLDOMNodePtr rootOf(const IXMLDOMDocumentPtr& doc) {
    IXMLDOMElementPtr root;
    doc->get_documentElement(&root);
    return IXMLDOMNodePtr(root);
}

// The node's value as UTF-8, or "<null>" when it has none.
inline std::string valueOf(const IXMLDOMNodePtr& node) {
    _variant_t value;
    node->get_nodeValue(&value);
    if (value.vt == VT_NULL) return "<null>";
    return value.vt == VT_BSTR ? utf8(value.bstrVal) : "<other>";
}

inline std::string textOf(const IXMLDOMNodePtr& node) {
    _bstr_t text;
    EXPECT_EQ(node->get_text(text.GetAddress()), S_OK);
    return utf8(text);
}

// The node must support IXMLDOMCharacterData, as text, comment and CDATA nodes do; for others,
// such as elements, the converted pointer is null and must not be used.
inline std::string dataOf(const IXMLDOMNodePtr& node) {
    IXMLDOMCharacterDataPtr data(node);
    _bstr_t text;
    EXPECT_EQ(data->get_data(text.GetAddress()), S_OK);
    return utf8(text);
}

// COM guarantees a stable pointer only for IUnknown, so two interface pointers to one object may
// differ until both are queried for it. Each query adds a reference, released after the
// comparison. Neither argument may be null.
inline bool sameNode(IUnknown* a, IUnknown* b) {
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    bool same = ua == ub;
    ua->Release();
    ub->Release();
    return same;
}

// "type:name" for each child, joined by spaces: a compact picture of a child list.
inline std::string shapeOf(const IXMLDOMNodePtr& node) {
    std::string shape;
    for (const IXMLDOMNodePtr& child : childrenOf(node)) {
        if (!shape.empty()) shape += ' ';
        shape += std::to_string(typeOf(child)) + ":" + nameOf(child);
    }
    return shape;
}

}  // namespace domtest

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace domtest {

// A folder of fixture files under /tmp, removed with the object.
class TempFolder {
  public:
    TempFolder() {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/qd_dom_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The name may contain subfolders, which are created first. The temporary stream closes at the
    // end of its statement, so the file is complete when its path is returned.
    std::string write(const std::string& name, std::string_view bytes) const {
        std::filesystem::path file = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    // "Z:\tmp\qd_dom_x\name", the form a Windows caller passes.
    std::u16string windowsPath(const std::string& name) const {
        std::string path = "Z:" + path_ + "/" + name;
        for (char& c : path)
            if (c == '/') c = '\\';
        return qd::utf8ToUtf16(path);
    }

  private:
    std::string path_;
};

inline std::string urlOf(const IXMLDOMDocumentPtr& doc) {
    BSTR url = nullptr;
    // Compares with S_OK rather than testing for success, because S_FALSE also counts as success
    // but means there is no URL.
    if (doc->get_url(&url) != S_OK) return "<none>";
    std::string text = utf8(url);
    SysFreeString(url);
    return text;
}

}  // namespace domtest
