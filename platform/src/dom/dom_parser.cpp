#include "dom/dom_parser.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "qdplatform/msxml.h"
#include "dom/dom_char_scan.h"
#include "dom/dom_external_resources.h"
#include "dom/dom_location.h"
#include "dom/dom_text_room.h"
#include "dom/dom_whitespace.h"

namespace qd::dom {

namespace {

struct FirstError {
    int code = 0;
    std::string message;
    LONG line = 0;
    LONG column = 0;
    LONG offset = 0;
};

struct ParseState {
    xmlParserCtxtPtr main = nullptr;
    const ParseSettings* settings = nullptr;
    WhiteSpaceRule whiteSpace;
    std::optional<FirstError> fatal;
    // The URLs of the inputs made for external resources, which name them unescaped.
    std::set<std::string> readUrls;
    // The URL of each external entity declared, by the name libxml2 asks the loader for.
    std::map<std::string, std::string> entityUrls;
    ExternalResources resources;
    // White space that began a text of the document's own content, held back from the parser
    // while nothing else follows it: a text that ends so is dropped by the white-space rule, and
    // is never made. It was held for the parent's text after the parent's last child then, and
    // anything else the parser does since (a new child, another parent) ends that text.
    std::string heldSpace;
    xmlNodePtr heldParent = nullptr;
    xmlNodePtr heldAfter = nullptr;
    // White space came to the document's own content since its last CDATA section. libxml2 adds a
    // section to one it finds right before it; one that only dropped white space parts from the
    // last section is a section of its own.
    bool spaceSinceSection = false;
    // The parameter-entity text brought in so far, bounded by kMaxParameterEntityText.
    std::size_t expandedText = 0;
};

// What a stopped parser reads from then on. libxml2 leaves its input on a one-byte empty text when it
// stops, and a stop from inside its reading of a character then steps past that byte (an encoding error
// moves on by one, a character by its length) and reads on beyond it, never finding the end. Here the
// input stays inside zeros, so every loop of the parser ends at the next character it looks at.
constexpr xmlChar kStoppedInput[64] = {};

void stopParser(xmlParserCtxtPtr ctxt) {
    xmlStopParser(ctxt);
    if (ctxt->input == nullptr) return;
    ctxt->input->base = kStoppedInput;
    ctxt->input->cur = kStoppedInput;
    ctxt->input->end = kStoppedInput + sizeof kStoppedInput - 1;
}

std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Where the main parse stands in the document's own input.
void placeAtMainInput(const ParseState& state, FirstError& error) {
    xmlParserCtxtPtr main = state.main;
    xmlParserInputPtr input = main->inputNr > 0 ? main->inputTab[0] : main->input;
    if (!input) return;
    error.line = input->line;
    error.column = input->col;
    error.offset = static_cast<LONG>(input->consumed + (input->cur - input->base));
}

// Errors inside entity content come from a nested context: the position is the main input's.
void onError(void* userData, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
    if (!state || state->fatal || error->level != XML_ERR_FATAL) return;
    FirstError first;
    first.code = error->code;
    first.message = trimmed(error->message);
    xmlParserCtxtPtr main = state->main;
    if (ctxt == main && main->inputNr <= 1) {
        first.line = error->line;
        first.column = error->int2;
        first.offset = static_cast<LONG>(std::clamp<long>(xmlByteConsumed(main), 0, LONG_MAX));
    } else {
        placeAtMainInput(*state, first);
    }
    state->fatal = first;
    // Nothing after the first fatal error changes the outcome, and libxml2's recovery from some
    // of them in a DTD runs on without end. Entity content is left to end as libxml2 ends it: a
    // halt from within it makes each further reference parse the content again.
    if (ctxt == main) stopParser(main);
}

// Adds text that parameter-entity expansion brings in. Past the bound the parse stops, failing
// as at a fatal error of its own, and nothing more is brought in.
bool mayExpand(xmlParserCtxtPtr ctxt, ParseState& state, std::size_t bytes) {
    state.expandedText += std::min(bytes, kMaxParameterEntityText + 1);
    if (state.expandedText <= kMaxParameterEntityText) return true;
    if (!state.fatal) {
        FirstError first;
        first.code = XML_ERR_USER_STOP;
        first.message = "Parameter entities expand to more text than a document may bring in";
        placeAtMainInput(state, first);
        state.fatal = first;
    }
    stopParser(ctxt);
    if (ctxt != state.main) stopParser(state.main);
    return false;
}

// Every reference to a parameter entity asks for it here; an internal one brings in its
// replacement text once more.
xmlEntityPtr onParameterEntity(void* userData, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(userData, name);
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
    if (!state || !entity || entity->etype != XML_INTERNAL_PARAMETER_ENTITY) return entity;
    return mayExpand(ctxt, *state, static_cast<std::size_t>(std::max(entity->length, 0))) ? entity : nullptr;
}

// The document's own elements go through the white-space rule; those of entity content, which
// libxml2 parses with contexts of their own, do not.
ParseState* mainParseOf(void* userData) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
    return state && ctxt == state->main ? state : nullptr;
}

// Anything but text that the document's own content gets finishes the text before it, and makes
// the children so far final. White space dropped first has no room to give back.
void finishChildren(ParseState& state) {
    state.whiteSpace.childrenFinal(state.main->node);
    fitFinishedText(state.main);
}

// Held back up to this much; beyond, the text is made and dropped as any other.
constexpr std::size_t kMostHeldSpace = 1 << 16;

[[gnu::always_inline]] inline bool isXmlSpace(xmlChar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool onlyXmlSpace(const xmlChar* text, int length) {
    for (const xmlChar* end = text + length; text != end; ++text)
        if (!isXmlSpace(*text)) return false;
    return true;
}

[[gnu::noinline]] bool holdSpace(ParseState& state, xmlNodePtr parent, const xmlChar* text, int length) {
    if (state.heldSpace.size() + static_cast<std::size_t>(length) > kMostHeldSpace) return false;
    try {
        state.heldSpace.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.heldParent = parent;
    state.heldAfter = parent->last;
    return true;
}

// The text goes on with something but white space: the parser gets what was held back first.
void passHeldSpace(void* userData, ParseState& state) {
    xmlSAX2Characters(userData, reinterpret_cast<const xmlChar*>(state.heldSpace.data()),
                      static_cast<int>(state.heldSpace.size()));
    state.heldSpace.clear();
}

// Whether markup comes next in the document's own input: the text the parser hands over ends there.
// libxml2 has read up to it when it hands over a text that markup ends.
bool markupNext(xmlParserCtxtPtr main) {
    return main->inputNr == 1 && main->input && main->input->cur && *main->input->cur == '<';
}

// Text that may begin with white space, or go on after it.
[[gnu::noinline]] void spaceOrText(void* userData, ParseState& state, const xmlChar* text, int length) {
    xmlNodePtr parent = state.main->node;
    state.spaceSinceSection = true;
    if (!state.heldSpace.empty() && (parent != state.heldParent || parent->last != state.heldAfter))
        state.heldSpace.clear();
    if (state.whiteSpace.dropsNewText(parent) && onlyXmlSpace(text, length)) {
        // A text of white space only that markup ends is dropped as it stands, without being held
        // (the white space between elements, mostly).
        if (markupNext(state.main)) {
            state.heldSpace.clear();
            return;
        }
        if (holdSpace(state, parent, text, length)) return;
    }
    if (!state.heldSpace.empty()) passHeldSpace(userData, state);
    xmlSAX2Characters(userData, text, length);
}

// Text that nothing was held back before, and that has something but white space first, second
// or last (most text has), goes to the parser at once.
bool mayBeOnlySpace(const xmlChar* text, int length) {
    return length == 0 ||
           (isXmlSpace(text[0]) && isXmlSpace(text[length - 1]) && (length < 2 || isXmlSpace(text[1])));
}

void onCharacters(void* userData, const xmlChar* text, int length) {
    ParseState* state = mainParseOf(userData);
    if (state && (mayBeOnlySpace(text, length) || !state->heldSpace.empty()))
        spaceOrText(userData, *state, text, length);
    else
        xmlSAX2Characters(userData, text, length);
}

void finishText(void* userData) {
    if (ParseState* state = mainParseOf(userData)) finishChildren(*state);
}

// An element of the document's own content without attributes or namespace declarations, below
// another element (most elements), made and linked as libxml2's tree builder makes it: a node with
// the dictionary's name, the namespace of its prefix (or the default one) in force when it has one,
// and the line it starts on, last child of the parent and the parser's new node. Anything else is
// left to the builder, as is a node that cannot be made (which it reports). Returns whether the
// element was handled.
bool startPlainElement(xmlParserCtxtPtr ctxt, const xmlChar* localName, const xmlChar* prefix,
                       const xmlChar* uri) {
    xmlNodePtr parent = ctxt->node;
    if (!parent || parent->type != XML_ELEMENT_NODE || !ctxt->dictNames || ctxt->freeElems ||
        ctxt->validate || !ctxt->myDoc)
        return false;
    // Found from the parent up, as the builder finds it.
    xmlNsPtr ns = uri ? xmlSearchNs(ctxt->myDoc, parent, prefix) : nullptr;
    if (uri && !ns) return false;
    xmlNodePtr element = xmlNewDocNodeEatName(ctxt->myDoc, ns, const_cast<xmlChar*>(localName), nullptr);
    if (!element) return false;
    if (ctxt->linenumbers && ctxt->input)
        element->line = static_cast<unsigned short>(std::min(ctxt->input->line, 65535));
    ctxt->nodemem = -1;
    // Too deep: the parser has stopped with its error.
    if (nodePush(ctxt, element) < 0) {
        xmlFreeNode(element);
        return true;
    }
    element->parent = parent;
    if (xmlNodePtr last = parent->last) {
        last->next = element;
        element->prev = last;
    } else {
        parent->children = element;
    }
    parent->last = element;
    return true;
}

void onStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes) {
    ParseState* state = mainParseOf(userData);
    if (state) finishChildren(*state);
    // A prefix without a namespace is the builder's to report.
    const bool plain = state && (!prefix || uri) && namespaceCount == 0 && attributeCount == 0 &&
                       startPlainElement(state->main, localName, prefix, uri);
    if (!plain)
        xmlSAX2StartElementNs(userData, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                              defaultedCount, attributes);
    xmlNodePtr element = state ? state->main->node : nullptr;
    if (element && element->type == XML_ELEMENT_NODE) state->whiteSpace.elementStarted(element);
}

void onEndElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
    ParseState* state = mainParseOf(userData);
    xmlNodePtr element = state ? state->main->node : nullptr;
    if (state) fitFinishedText(state->main);
    // Unless it records positions or validates, the tree builder only closes the node.
    if (state && !state->main->record_info && !state->main->validate) {
        state->main->nodemem = -1;
        nodePop(state->main);
    } else {
        xmlSAX2EndElementNs(userData, localName, prefix, uri);
    }
    if (element) state->whiteSpace.elementEnded(element);
}

void onReference(void* userData, const xmlChar* name) {
    finishText(userData);
    xmlSAX2Reference(userData, name);
}

void onComment(void* userData, const xmlChar* value) {
    finishText(userData);
    xmlSAX2Comment(userData, value);
}

void onProcessingInstruction(void* userData, const xmlChar* target, const xmlChar* data) {
    finishText(userData);
    xmlSAX2ProcessingInstruction(userData, target, data);
}

void onCData(void* userData, const xmlChar* value, int length) {
    ParseState* state = mainParseOf(userData);
    if (!state) {
        xmlSAX2CDataBlock(userData, value, length);
        return;
    }
    finishChildren(*state);
    xmlNodePtr parent = state->main->node;
    const bool afterSpace = std::exchange(state->spaceSinceSection, false);
    if (!afterSpace || !parent || !parent->last || parent->last->type != XML_CDATA_SECTION_NODE) {
        xmlSAX2CDataBlock(userData, value, length);
        return;
    }
    xmlNodePtr section = xmlNewCDataBlock(state->main->myDoc, value, length);
    if (section && !xmlAddChild(parent, section)) xmlFreeNode(section);
}

// Errors that reach libxml2's global handler (those raised without a context) are not printed.
void ignoreError(void*, xmlErrorPtr) {}

class QuietErrors {
  public:
    QuietErrors() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, ignoreError);
    }
    ~QuietErrors() { xmlSetStructuredErrorFunc(context_, handler_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

  private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

// The parse running on this thread: libxml2 loads external parameter entities through its
// process-wide loader, which hands on everything that is not this parse's.
thread_local ParseState* activeParse = nullptr;
xmlExternalEntityLoader previousLoader = nullptr;

bool ours(xmlParserCtxtPtr ctxt) {
    return activeParse && ctxt && (ctxt == activeParse->main || ctxt->_private == activeParse);
}

// What a reference made in the context's current input resolves against. The document's own
// input carries libxml2's escaped form of its name; the inputs made here carry the URL they were
// read from.
std::string baseOf(xmlParserCtxtPtr ctxt, const ParseState& state) {
    bool readHere = ctxt->input && ctxt->input->filename && state.readUrls.count(ctxt->input->filename);
    return readHere ? ctxt->input->filename : state.settings->baseUrl;
}

// Reads an external DTD or entity through the platform, relative to the input that names it.
// Nothing when externals are off or the resource cannot be read. A parameter entity's bytes count
// as expanded text at each load.
xmlParserInputPtr loadExternal(xmlParserCtxtPtr ctxt, const char* reference, bool parameterEntity) {
    ParseState* state = activeParse;
    if (!state->settings->resolveExternals || !reference) return nullptr;
    auto declared = state->entityUrls.find(reference);
    std::string url = declared != state->entityUrls.end() ? declared->second
                                                          : resolveReference(baseOf(ctxt, *state), reference);
    const std::string* bytes = state->resources.read(url);
    if (!bytes || bytes->size() > INT_MAX) return nullptr;
    if (parameterEntity && !mayExpand(ctxt, *state, bytes->size())) return nullptr;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateMem(bytes->data(), static_cast<int>(bytes->size()), XML_CHAR_ENCODING_NONE);
    if (!buffer) return nullptr;
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr;
    }
    input->filename = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(url.c_str())));
    state->readUrls.insert(url);
    return input;
}

// An external entity is found where the declaration that names it stands. libxml2 resolves its
// system identifier against the name of the input the declaration is read from, which for the
// document is escaped once more than its URL (and is left as written when that name does not
// parse), and a general entity is read later from a context of its own, which knows no input
// then. So the location is resolved here, as the declaration is read. The entity is given the
// escaped form of it, which libxml2 hands the loader unchanged, and the loader finds the URL by it.
void onEntityDecl(void* userData, const xmlChar* name, int type, const xmlChar* publicId,
                  const xmlChar* systemId, xmlChar* content) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    xmlDtdPtr dtd = !ctxt->myDoc          ? nullptr
                    : ctxt->inSubset == 1 ? ctxt->myDoc->intSubset
                    : ctxt->inSubset == 2 ? ctxt->myDoc->extSubset
                                          : nullptr;
    const bool parameter = type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY;
    auto declared = [&]() -> xmlEntityPtr {
        void* table = !dtd ? nullptr : parameter ? dtd->pentities : dtd->entities;
        return table ? static_cast<xmlEntityPtr>(xmlHashLookup(static_cast<xmlHashTablePtr>(table), name))
                     : nullptr;
    };
    // The first declaration of a name holds; a later one changes nothing.
    const bool known = declared() != nullptr;
    xmlSAX2EntityDecl(userData, name, type, publicId, systemId, content);
    ParseState* state = static_cast<ParseState*>(ctxt->_private);
    xmlEntityPtr entity = known || !systemId || !state ? nullptr : declared();
    if (!entity) return;
    std::string url = resolveReference(baseOf(ctxt, *state), reinterpret_cast<const char*>(systemId));
    xmlChar* uri = xmlCanonicPath(reinterpret_cast<const xmlChar*>(url.c_str()));
    if (!uri) return;
    try {
        state->entityUrls[reinterpret_cast<const char*>(uri)] = std::move(url);
    } catch (const std::bad_alloc&) {
        xmlFree(uri);
        return;
    }
    xmlFree(const_cast<xmlChar*>(entity->URI));
    entity->URI = uri;
}

xmlParserInputPtr resolveEntity(void* userData, const xmlChar*, const xmlChar* systemId) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    if (!ours(ctxt)) return nullptr;
    return loadExternal(ctxt, reinterpret_cast<const char*>(systemId), false);
}

// The loader reads external parameter entities for the main context and external general
// entities for contexts of their own.
xmlParserInputPtr platformLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (!ours(ctxt)) return previousLoader ? previousLoader(url, id, ctxt) : nullptr;
    return loadExternal(ctxt, url, ctxt == activeParse->main);
}

// Marks the parse as this thread's for the loader while it runs.
class ActiveParse {
  public:
    explicit ActiveParse(ParseState* state) : saved_(activeParse) { activeParse = state; }
    ~ActiveParse() { activeParse = saved_; }
    ActiveParse(const ActiveParse&) = delete;
    ActiveParse& operator=(const ActiveParse&) = delete;

  private:
    ParseState* saved_;
};

LONG codeFor(int libxmlCode, bool hasRoot) {
    if (libxmlCode == XML_ERR_INVALID_CHAR) return QD_XML_E_INVALID_CHAR;
    if (!hasRoot && (libxmlCode == XML_ERR_DOCUMENT_EMPTY || libxmlCode == XML_ERR_DOCUMENT_END))
        return QD_XML_E_MISSING_ROOT;
    return QD_XML_E_SYNTAX;
}

bool feed(xmlParserCtxtPtr ctxt, std::string_view bytes, bool terminate) {
    constexpr size_t kChunk = 1 << 16;
    do {
        size_t size = std::min(bytes.size(), kChunk);
        bool last = size == bytes.size();
        if (xmlParseChunk(ctxt, bytes.data(), static_cast<int>(size), terminate && last) != 0 &&
            !ctxt->wellFormed)
            return false;
        bytes.remove_prefix(size);
    } while (!bytes.empty());
    return true;
}

// The bytes handed to the parser a few kilobytes at a time as it asks for them: its buffer stays
// small and in the cache, where a context over the whole input would first copy all of it.
struct ByteSource {
    std::string_view rest;
};

int readBytes(void* context, char* buffer, int len) {
    auto* source = static_cast<ByteSource*>(context);
    const std::size_t n = std::min(source->rest.size(), static_cast<std::size_t>(std::max(len, 0)));
    std::memcpy(buffer, source->rest.data(), n);
    source->rest.remove_prefix(n);
    return static_cast<int>(n);
}

// A context reading the bytes in place of a push context: it names its input and directory as
// the push context does, so that relative references resolve alike. The source must outlive it.
xmlParserCtxtPtr newWholeContext(ByteSource& source, const std::string& baseUrl) {
    xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(nullptr, nullptr, readBytes, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (!ctxt) return nullptr;
    if (ctxt->input && !ctxt->input->filename)
        ctxt->input->filename =
            reinterpret_cast<char*>(xmlCanonicPath(reinterpret_cast<const xmlChar*>(baseUrl.c_str())));
    if (!ctxt->directory) ctxt->directory = xmlParserGetDirectory(baseUrl.c_str());
    return ctxt;
}

// A UTF-8 byte-order mark with a declaration of another encoding: the document says both, which
// XML counts as an error. libxml2 would read it in the declared encoding, its UTF-8 text garbled,
// where it fails the other byte-order marks that a declaration contradicts.
bool markContradictsDeclaration(std::string_view bytes) {
    if (bytes.substr(0, 3) != "\xEF\xBB\xBF") return false;
    const std::string declared = declaredEncoding(bytes.substr(3));
    return !declared.empty() && declared != "utf-8" && declared != "utf8";
}

bool onlyWhiteSpace(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

ParseResult parseDocument(std::string_view bytes, const ParseSettings& settings) {
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        xmlInitParser();
        previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(platformLoader);
    });
    ParseResult result;
    std::optional<IllegalCharacter> illegal = findIllegalCharacter(bytes);
    if (!illegal && onlyWhiteSpace(bytes)) {
        result.errorCode = QD_XML_E_MISSING_ROOT;
        result.reason = "The document has no document element";
        result.filepos = static_cast<LONG>(std::min<size_t>(bytes.size(), LONG_MAX));
        return result;
    }

    if (markContradictsDeclaration(bytes)) {
        result.errorCode = QD_XML_E_SYNTAX;
        result.reason = "The byte-order mark says UTF-8 and the declaration another encoding";
        result.line = 1;
        result.linepos = 1;
        result.filepos = 3;
        return result;
    }

    QuietErrors quiet;
    std::string_view usable = illegal ? bytes.substr(0, illegal->offset) : bytes;
    // A whole document is read in one go; one cut short before an illegal character is pushed, so
    // that its early end is no error of its own.
    const bool whole = !illegal && usable.size() <= INT_MAX;
    // The first bytes go in with a push context, so that libxml2 sees the byte-order mark.
    size_t head = whole ? usable.size() : std::min<size_t>(usable.size(), 4);
    ByteSource source{usable};
    xmlParserCtxtPtr ctxt = whole ? newWholeContext(source, settings.baseUrl)
                                  : xmlCreatePushParserCtxt(nullptr, nullptr, usable.data(),
                                                            static_cast<int>(head), settings.baseUrl.c_str());
    if (!ctxt) {
        result.errorCode = QD_XML_E_SYNTAX;
        result.reason = "Out of memory";
        return result;
    }
    ParseState state;
    state.main = ctxt;
    state.settings = &settings;
    ctxt->_private = &state;
    ActiveParse active(&state);
    // Names go to the document's dictionary and short texts into their nodes, not a string each.
    int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
    if (settings.resolveExternals) options |= XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR;
    xmlCtxtUseOptions(ctxt, options);
    // libxml2 reads an external parsed entity at its first reference only when it substitutes
    // entities or validates; the validating option alone asks for the read, and validation stays off.
    if (settings.resolveExternals) ctxt->options |= XML_PARSE_DTDVALID;
    ctxt->sax->serror = onError;
    ctxt->sax->entityDecl = onEntityDecl;
    ctxt->sax->resolveEntity = resolveEntity;
    ctxt->sax->getParameterEntity = onParameterEntity;
    if (settings.dropWhiteSpace) {
        ctxt->sax->startElementNs = onStartElement;
        ctxt->sax->endElementNs = onEndElement;
        ctxt->sax->reference = onReference;
        ctxt->sax->comment = onComment;
        ctxt->sax->processingInstruction = onProcessingInstruction;
        ctxt->sax->cdataBlock = onCData;
        // White space between markup comes through either; one handler, so that libxml2 does not
        // try to tell them apart.
        ctxt->sax->characters = onCharacters;
        ctxt->sax->ignorableWhitespace = onCharacters;
    }

    bool finished = whole ? xmlParseDocument(ctxt) == 0 : feed(ctxt, usable.substr(head), !illegal);
    xmlDocPtr doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    bool hasRoot = doc && xmlDocGetRootElement(doc);
    if (state.fatal) {
        result.errorCode = codeFor(state.fatal->code, hasRoot);
        result.reason = state.fatal->message;
        result.line = state.fatal->line;
        result.linepos = state.fatal->column;
        result.filepos = state.fatal->offset;
    } else if (illegal) {
        result.errorCode = QD_XML_E_INVALID_CHAR;
        result.reason = "A character XML does not allow";
        result.line = illegal->line;
        result.linepos = illegal->column;
        result.filepos = static_cast<LONG>(std::min<size_t>(illegal->offset, LONG_MAX));
        // The longest character is four bytes; the encoding may be read from a declaration.
        result.decidedBy = std::min(bytes.size(), std::max(illegal->offset + 4, kDeclarationReach));
    } else if (!finished || !ctxt->wellFormed || !hasRoot) {
        result.errorCode = hasRoot ? QD_XML_E_SYNTAX : QD_XML_E_MISSING_ROOT;
        result.reason = hasRoot ? "The document is not well-formed" : "The document has no document element";
    }
    xmlFreeParserCtxt(ctxt);
    if (result.errorCode != 0) {
        xmlFreeDoc(doc);
        return result;
    }
    result.doc = doc;
    return result;
}

}  // namespace qd::dom
