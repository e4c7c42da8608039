/*
 * Implements the document object over a libxml2 tree that is swapped as a whole. load and loadXML
 * turn their source into bytes for loadBytes, which parses them and shows either the new tree or,
 * through failLoad, an empty one with the error kept beside it. The factories check their
 * arguments, make a parentless node in the current tree and pass it to created, which hands it to
 * the tree and wraps it. get_url and get_parseError answer from what the last load left in url_
 * and lastError_.
 */
#include "dom/dom_document.h"

#include <new>

#include "qdplatform/qdextras.h"
#include "dom/dom_location.h"
#include "dom/dom_parser.h"
#include "dom/dom_strings.h"
#include "dom/dom_tree.h"

namespace qd::dom {

namespace {

HRESULT returnBool(bool value, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

xmlDocPtr newEmptyDoc() {
    return xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
}

bool validName(const std::string& name) {
    // The 0 allows no blanks around the name, and xmlValidateName returns 0 for a good one. A
    // colon is a name character, so "a:b" passes while "1a" and "a b" fail.
    return !name.empty() && xmlValidateName(asXml(name), 0) == 0;
}

// A location string ends at its first NUL, as the callers' own strings do.
std::u16string_view untilNul(BSTR text) {
    if (!text) return {};
    std::u16string_view all(text, SysStringLen(text));
    // Without a NUL, find gives npos and substr keeps the whole text. The view points into the
    // caller's string.
    return all.substr(0, all.find(u'\0'));
}

}  // namespace

Document* Document::create() {
    auto* document = new (std::nothrow) Document();
    // The constructor cannot report a failure, so a null tree_ tells that memory ran out in it.
    if (document && !document->tree_) {
        delete document;
        return nullptr;
    }
    return document;
}

Document::Document() : NodeObject(this, nullptr, nullptr) {
    xmlDocPtr doc = newEmptyDoc();
    if (doc) replaceTree(doc);
}

Document::~Document() {
    // tree_ is null only when the constructor could not make a tree. Otherwise the child index
    // forgets children_ before the reference goes, because node objects may keep the tree longer
    // than this document lives.
    if (!tree_) return;
    tree_->childIndex().forget(children_);
    tree_->release();
}

// Takes ownership of doc in every case: the new Tree holds it, or it is freed here when there is
// no memory for one, and then the old tree stays shown.
bool Document::replaceTree(xmlDocPtr doc) {
    Tree* fresh = new (std::nothrow) Tree(this, doc);
    if (!fresh) {
        xmlFreeDoc(doc);
        return false;
    }
    if (tree_) {
        tree_->childIndex().forget(children_);
        tree_->release();
    }
    tree_ = fresh;
    // An xmlDoc begins with the same fields as an xmlNode, so the shared node code can treat the
    // document as a node.
    node_ = reinterpret_cast<xmlNodePtr>(doc);
    return true;
}

HRESULT Document::get_doctype(IXMLDOMDocumentType** doctype) {
    xmlNodePtr found = nullptr;
    // libxml2 links the internal subset among the document's children. found stays null when there
    // is none.
    for (xmlNodePtr child = node_->children; child && !found; child = child->next)
        if (child->type == XML_DTD_NODE) found = child;
    return returnNodeAs(tree_, found, doctype);
}

HRESULT Document::get_documentElement(IXMLDOMElement** element) {
    return returnNodeAs(tree_, xmlDocGetRootElement(tree_->doc()), element);
}

template <class I>
HRESULT Document::created(xmlNodePtr node, I** out) {
    if (!node) return E_OUTOFMEMORY;
    // The node has no parent yet, so the tree takes it over before an object shows it. If no
    // object comes of it, objectGone tells the tree that nothing refers to the node.
    tree_->adopt(node);
    HRESULT hr = returnNodeAs(tree_, node, out);
    if (hr != S_OK) tree_->objectGone(node);
    return hr;
}

HRESULT Document::createElement(BSTR tagName, IXMLDOMElement** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    std::string name = utf8FromBstr(tagName);
    if (!validName(name)) return E_FAIL;
    return created(xmlNewDocNode(tree_->doc(), nullptr, asXml(name), nullptr), element);
}

HRESULT Document::createDocumentFragment(IXMLDOMDocumentFragment** fragment) {
    if (!fragment) return E_POINTER;
    *fragment = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    return created(xmlNewDocFragment(tree_->doc()), fragment);
}

HRESULT Document::createTextNode(BSTR data, IXMLDOMText** text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    // The temporary UTF-8 string lives until the whole expression ends, and libxml2 has copied the
    // text by then.
    return created(xmlNewDocText(tree_->doc(), asXml(utf8FromBstr(data))), text);
}

HRESULT Document::createComment(BSTR data, IXMLDOMComment** comment) {
    if (!comment) return E_POINTER;
    *comment = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    return created(xmlNewDocComment(tree_->doc(), asXml(utf8FromBstr(data))), comment);
}

HRESULT Document::createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) {
    if (!cdata) return E_POINTER;
    *cdata = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    std::string text = utf8FromBstr(data);
    // This libxml2 call takes a length, so the string is kept in a variable that gives both
    // pointer and size.
    return created(xmlNewCDataBlock(tree_->doc(), asXml(text), static_cast<int>(text.size())), cdata);
}

HRESULT Document::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) {
    if (!pi) return E_POINTER;
    *pi = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    std::string name = utf8FromBstr(target);
    if (!validName(name)) return E_FAIL;
    return created(xmlNewDocPI(tree_->doc(), asXml(name), asXml(utf8FromBstr(data))), pi);
}

HRESULT Document::createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
    if (!attribute) return E_POINTER;
    *attribute = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    std::string qname = utf8FromBstr(name);
    if (!validName(qname)) return E_FAIL;
    // An xmlAttr shares its leading fields with xmlNode, which is what makes this cast workable.
    // The attribute starts without a value.
    return created(reinterpret_cast<xmlNodePtr>(newRawAttribute(tree_->doc(), asXml(qname), nullptr)),
                   attribute);
}

HRESULT Document::createEntityReference(BSTR name, IXMLDOMEntityReference** ref) {
    if (!ref) return E_POINTER;
    *ref = nullptr;
    if (qdShouldFail(QD_FAIL_DOM_CREATE)) return E_OUTOFMEMORY;
    std::string entity = utf8FromBstr(name);
    // xmlNewReference would also take a name written as "&name;", but the check admits the bare
    // name alone.
    if (!validName(entity)) return E_FAIL;
    return created(xmlNewReference(tree_->doc(), asXml(entity)), ref);
}

HRESULT Document::get_parseError(IXMLDOMParseError** error) {
    return newParseError(lastError_, error);
}

HRESULT Document::get_url(BSTR* url) {
    if (!url) return E_POINTER;
    *url = nullptr;
    // A document loaded from a string or an array, or not loaded at all, has no URL and gives
    // S_FALSE with a null string.
    return url_ ? returnBstr(*url_, url) : S_FALSE;
}

HRESULT Document::get_async(VARIANT_BOOL* async) {
    return returnBool(async_, async);
}
// Any non-zero value counts as true and reads back as VARIANT_TRUE; the other setters do the same.
HRESULT Document::put_async(VARIANT_BOOL async) {
    async_ = async != VARIANT_FALSE;
    return S_OK;
}
HRESULT Document::get_validateOnParse(VARIANT_BOOL* validate) {
    return returnBool(validateOnParse_, validate);
}
HRESULT Document::put_validateOnParse(VARIANT_BOOL validate) {
    validateOnParse_ = validate != VARIANT_FALSE;
    return S_OK;
}
HRESULT Document::get_resolveExternals(VARIANT_BOOL* resolve) {
    return returnBool(resolveExternals_, resolve);
}
HRESULT Document::put_resolveExternals(VARIANT_BOOL resolve) {
    resolveExternals_ = resolve != VARIANT_FALSE;
    return S_OK;
}
HRESULT Document::get_preserveWhiteSpace(VARIANT_BOOL* preserve) {
    return returnBool(preserveWhiteSpace_, preserve);
}
// Read by loadBytes, so a change affects the next load and not the tree already shown.
HRESULT Document::put_preserveWhiteSpace(VARIANT_BOOL preserve) {
    preserveWhiteSpace_ = preserve != VARIANT_FALSE;
    return S_OK;
}

HRESULT Document::failLoad(LONG code, const char* reason, VARIANT_BOOL* ok) {
    xmlDocPtr empty = newEmptyDoc();
    // The tree is replaced first: when memory runs out here, url_, lastError_ and the shown
    // document are left as they were.
    if (!empty || !replaceTree(empty)) return E_OUTOFMEMORY;
    url_.reset();
    lastError_ = ParseErrorInfo{code, reason, 0, 0, 0, std::nullopt};
    if (ok) *ok = VARIANT_FALSE;
    return S_FALSE;
}

HRESULT Document::loadBytes(std::string_view bytes, const std::optional<std::string>& url, VARIANT_BOOL* ok) {
    ParseSettings settings;
    settings.resolveExternals = resolveExternals_;
    settings.dropWhiteSpace = !preserveWhiteSpace_;
    // Text without a location resolves its relative references against the current directory.
    settings.baseUrl = url ? *url : currentDirectoryUrl();
    // An earlier failure holds for this input only if it begins with the same bytes and the base
    // URL and external setting match too. If the first 500 bytes decided the failure, a 600-byte
    // input with the same 500 is answered here, while a 400-byte one is too short to match and is
    // parsed.
    if (!url && knownFailure_ && knownFailure_->resolveExternals == resolveExternals_ &&
        knownFailure_->baseUrl == settings.baseUrl &&
        bytes.substr(0, knownFailure_->leadingBytes.size()) ==
            std::string_view(knownFailure_->leadingBytes)) {
        ParseErrorInfo error = knownFailure_->error;
        HRESULT hr = failLoad(error.errorCode, "", ok);
        // failLoad has just stored an error without position, so the full one goes over it
        // afterwards.
        lastError_ = error;
        return hr;
    }
    // Whatever was remembered did not match, and this parse decides anew what to keep.
    knownFailure_.reset();
    ParseResult result = parseDocument(bytes, settings);
    if (result.errorCode != 0) {
        HRESULT hr = failLoad(result.errorCode, "", ok);
        lastError_ =
            ParseErrorInfo{result.errorCode, result.reason, result.line, result.linepos, result.filepos, url};
        // Kept only for loads without a URL, and only when the parser could say how many leading
        // bytes settled the failure.
        if (!url && result.decidedBy > 0)
            knownFailure_ = KnownFailure{std::string(bytes.substr(0, result.decidedBy)), settings.baseUrl,
                                         resolveExternals_, lastError_};
        return hr;
    }
    // On failure replaceTree has already freed the parsed document, and the previous one stays
    // shown.
    if (!replaceTree(result.doc)) return E_OUTOFMEMORY;
    url_ = url;
    lastError_ = ParseErrorInfo{};
    if (ok) *ok = VARIANT_TRUE;
    return S_OK;
}

HRESULT Document::load(VARIANT source, VARIANT_BOOL* ok) {
    if (ok) *ok = VARIANT_FALSE;
    if (source.vt == VT_BSTR) {
        std::optional<Location> location = locate(untilNul(source.bstrVal));
        // A location that cannot be used or read is a failed load, which empties the document; an
        // argument of the wrong kind returns E_INVALIDARG and leaves it untouched.
        if (!location) return failLoad(QD_XML_E_RESOURCE_NOT_FOUND, "The location names no resource", ok);
        std::optional<std::string> bytes = readUrl(location->url);
        if (!bytes) {
            HRESULT hr = failLoad(QD_XML_E_RESOURCE_NOT_FOUND, "The resource cannot be read", ok);
            // Set after failLoad, which stores an error without a URL.
            lastError_.url = location->url;
            return hr;
        }
        return loadBytes(*bytes, location->url, ok);
    }
    if (source.vt == (VT_ARRAY | VT_UI1)) {
        SAFEARRAY* array = source.parray;
        // Takes only a one-dimensional array of single bytes whose index starts at 0.
        if (!array || array->cDims != 1 || array->cbElements != 1 || array->rgsabound[0].lLbound != 0)
            return E_INVALIDARG;
        ULONG count = array->rgsabound[0].cElements;
        // An empty array may have no data pointer; the view is then simply empty.
        if (count > 0 && !array->pvData) return E_INVALIDARG;
        // Read in place, kept locked meanwhile so that the array cannot go while it is read.
        if (FAILED(SafeArrayLock(array))) return E_INVALIDARG;
        HRESULT hr =
            loadBytes(std::string_view(static_cast<const char*>(array->pvData), count), std::nullopt, ok);
        SafeArrayUnlock(array);
        return hr;
    }
    return E_INVALIDARG;
}

HRESULT Document::loadXML(BSTR xml, VARIANT_BOOL* ok) {
    if (ok) *ok = VARIANT_FALSE;
    // As UTF-16 with its byte-order mark, so that a declared encoding of UTF-16 holds.
    std::string bytes = "\xFF\xFE";
    // Low byte first, as the mark FF FE says: U+20AC becomes AC 20. A null string gives the mark
    // alone.
    for (UINT i = 0, n = xml ? SysStringLen(xml) : 0; i < n; ++i) {
        bytes.push_back(static_cast<char>(xml[i] & 0xFF));
        bytes.push_back(static_cast<char>(xml[i] >> 8));
    }
    return loadBytes(bytes, std::nullopt, ok);
}

}  // namespace qd::dom
