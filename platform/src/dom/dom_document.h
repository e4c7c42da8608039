// The document object: load settings, loading, the node factories, and the tree it shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dom/dom_node.h"
#include "dom/dom_parse_error.h"

namespace qd::dom {

class Document final : public NodeObject<IXMLDOMDocument> {
  public:
    // A new empty document, or null when memory runs out.
    static Document* create();

    HRESULT STDMETHODCALLTYPE get_doctype(IXMLDOMDocumentType** doctype) override;
    HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) override;
    HRESULT STDMETHODCALLTYPE createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT STDMETHODCALLTYPE createDocumentFragment(IXMLDOMDocumentFragment** fragment) override;
    HRESULT STDMETHODCALLTYPE createTextNode(BSTR data, IXMLDOMText** text) override;
    HRESULT STDMETHODCALLTYPE createComment(BSTR data, IXMLDOMComment** comment) override;
    HRESULT STDMETHODCALLTYPE createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
    HRESULT STDMETHODCALLTYPE createProcessingInstruction(BSTR target, BSTR data,
                                                          IXMLDOMProcessingInstruction** pi) override;
    HRESULT STDMETHODCALLTYPE createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT STDMETHODCALLTYPE createEntityReference(BSTR name, IXMLDOMEntityReference** ref) override;
    HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** error) override;
    HRESULT STDMETHODCALLTYPE get_url(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* async) override;
    HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL async) override;
    HRESULT STDMETHODCALLTYPE load(VARIANT source, VARIANT_BOOL* ok) override;
    HRESULT STDMETHODCALLTYPE loadXML(BSTR xml, VARIANT_BOOL* ok) override;
    HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* validate) override;
    HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL validate) override;
    HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* resolve) override;
    HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL resolve) override;
    HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
    HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL preserve) override;

  private:
    Document();
    ~Document() override;
    bool implements(REFIID riid) const override { return riid == IID_IXMLDOMDocument; }

    // Shows a new tree; node objects of the old one keep it until they go.
    bool replaceTree(xmlDocPtr doc);
    HRESULT loadBytes(std::string_view bytes, const std::optional<std::string>& url, VARIANT_BOOL* ok);
    HRESULT failLoad(LONG code, const char* reason, VARIANT_BOOL* ok);
    template <class I>
    HRESULT created(xmlNodePtr node, I** out);

    bool async_ = true;
    bool validateOnParse_ = true;
    bool resolveExternals_ = true;
    bool preserveWhiteSpace_ = false;
    std::optional<std::string> url_;
    ParseErrorInfo lastError_;

    // A byte load that failed on a bad character, kept so that loads of shorter inputs that still
    // hold it (the byte loader's retries) answer at once instead of parsing again.
    struct KnownFailure {
        std::string leadingBytes;
        std::string baseUrl;
        bool resolveExternals;
        ParseErrorInfo error;
    };
    std::optional<KnownFailure> knownFailure_;
};

}  // namespace qd::dom
