// The tree the parse hooks build (elements made in the hooks, white space dropped as it comes)
// against libxml2's own tree builder with white-space-only text taken out afterwards: the same
// nodes, names, namespaces, attributes and texts, the same DOM view, the same parse errors.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "dom/dom_parser.h"
#include "dom_test_support.h"

using namespace domtest;

namespace {

// libxml2 strings are unsigned char. The cast copies nothing, so the result lives as long as the
// text passed in.
const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// A null string prints as "<null>" and an empty one as nothing, so the two stay different in a
// dump.
std::string str(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "<null>";
}

bool onlyXmlSpace(const xmlChar* text) {
    // These four characters are what XML calls white space. A no-break space or an em space is
    // ordinary text and must survive. A null or empty string counts as white space only.
    for (const xmlChar* p = text; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

// xml:space on the element, written or defaulted by the document type (also when the default
// is not made an attribute): 1 preserve, 0 default, -1 neither.
int ownSpace(xmlNodePtr element) {
    // The lookup also finds a default declared in the DTD when the tree has no such attribute. It
    // returns a new string, which is freed below.
    xmlChar* value = xmlGetNsProp(element, X("space"), XML_XML_NAMESPACE);
    if (!value) return -1;
    // A value other than the two known ones counts as no setting, so the element keeps what it
    // inherits: xml:space='other' under a preserving parent still preserves.
    int setting = xmlStrEqual(value, X("preserve")) ? 1 : xmlStrEqual(value, X("default")) ? 0 : -1;
    xmlFree(value);
    return setting;
}

// The white-space rule applied to a finished tree, the plain way.
void dropWhiteSpace(xmlNodePtr parent, bool preserve) {
    for (xmlNodePtr child = parent->children, next; child; child = next) {
        // The next sibling is taken first, because the child may be freed below.
        next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            const int own = ownSpace(child);
            // An element's own setting replaces the inherited one for its whole subtree; -1 passes
            // the inherited one on.
            dropWhiteSpace(child, own < 0 ? preserve : own == 1);
        } else if (child->type == XML_TEXT_NODE && !preserve && onlyXmlSpace(child->content)) {
            // xmlFreeNode does not mend the links of the neighbours, so the node has to be
            // unlinked first.
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
    }
}

// Everything of a tree the DOM can show, and the links between its nodes checked on the way.
class TreeDump {
  public:
    // The constructor does the whole walk, so the document must stay alive until it returns and
    // may be freed afterwards. The document can be passed as a node because libxml2's tree
    // structures begin with the same fields, children and last among them.
    explicit TreeDump(xmlDocPtr doc) : doc_(doc) {
        out_ += "doc " + str(doc->encoding) + " standalone=" + std::to_string(doc->standalone) + "\n";
        children(reinterpret_cast<xmlNodePtr>(doc), 1);
    }
    // The reference is to a member, so a caller with a temporary TreeDump must copy the text at
    // once, as parse does.
    const std::string& text() const { return out_; }

  private:
    // A line that starts with "!" reports a broken link, and the tests search the dump for that
    // character. Test documents therefore must not have one in a name, a value or a text.
    void line(int depth, const std::string& text) { out_ += std::string(2 * depth, ' ') + text + "\n"; }

    // Which declaration in scope a namespace is: the depth of the element declaring it, or "xml".
    std::string scopeOf(xmlNsPtr ns) {
        if (!ns) return "none";
        // The search runs from the innermost element outwards and compares pointers, not uris, so
        // two declarations of one uri stay distinct. In <p:a xmlns:p='urn:1'><p:b
        // xmlns:p='urn:2'/></p:a> the first name gives 0 and the second 1.
        for (std::size_t i = scopes_.size(); i-- > 0;)
            for (xmlNsPtr def = scopes_[i]->nsDef; def; def = def->next)
                if (def == ns) return std::to_string(i);
        // libxml2 keeps the built-in xml namespace on the document and not on an element.
        if (doc_->oldNs && ns == doc_->oldNs) return "xml";
        return "out-of-scope";
    }
    std::string nsText(xmlNsPtr ns) {
        if (!ns) return "";
        return " ns=" + str(ns->prefix) + "|" + str(ns->href) + "@" + scopeOf(ns);
    }

    void children(xmlNodePtr parent, int depth) {
        // This follows the sibling being left, so each prev link can be compared with the real
        // order; after the loop it must equal the parent's last link, which is null when there are
        // no children.
        xmlNodePtr previous = nullptr;
        for (xmlNodePtr child = parent->children; child; child = child->next) {
            if (child->parent != parent) line(depth, "!parent link");
            if (child->prev != previous) line(depth, "!prev link");
            if (child->doc != doc_) line(depth, "!doc link");
            node(child, depth);
            previous = child;
        }
        if (parent->last != previous) line(depth, "!last link");
    }

    void node(xmlNodePtr node, int depth) {
        switch (node->type) {
            case XML_ELEMENT_NODE: {
                // The element is pushed before its own line is written, because its declarations
                // are already in scope for its own name and attributes. It is popped only after
                // its children.
                scopes_.push_back(node);
                // The line number is part of the comparison, so elements made in the hooks must
                // carry the same one as those of libxml2.
                line(depth,
                     "element " + str(node->name) + nsText(node->ns) + " line=" + std::to_string(node->line));
                for (xmlNsPtr def = node->nsDef; def; def = def->next)
                    line(depth + 1, "xmlns " + str(def->prefix) + "=" + str(def->href));
                for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
                    if (attr->parent != node) line(depth + 1, "!attribute parent link");
                    // The 0 asks for entity references inside the value to be kept as references
                    // instead of being expanded. The string is newly allocated and freed after
                    // printing.
                    xmlChar* value = xmlNodeListGetString(doc_, attr->children, 0);
                    line(depth + 1, "attribute " + str(attr->name) + nsText(attr->ns) +
                                        " type=" + std::to_string(attr->atype) + " = " + str(value));
                    xmlFree(value);
                }
                children(node, depth + 1);
                scopes_.pop_back();
                break;
            }
            case XML_TEXT_NODE:
                line(depth, "text " + str(node->name) + " " + "[" + str(node->content) + "]");
                break;
            case XML_CDATA_SECTION_NODE:
                line(depth, "cdata [" + str(node->content) + "]");
                break;
            case XML_COMMENT_NODE:
                line(depth, "comment [" + str(node->content) + "]");
                break;
            case XML_PI_NODE:
                line(depth, "pi " + str(node->name) + " [" + str(node->content) + "]");
                break;
            case XML_ENTITY_REF_NODE: {
                // The children pointer of a reference leads to the shared entity declaration and
                // not to nodes of its own, so it is cast to an entity, and may be null when the
                // entity is undeclared.
                auto* entity = reinterpret_cast<xmlEntityPtr>(node->children);
                line(depth, "entity-ref " + str(node->name) + " -> " + (entity ? str(entity->name) : "none"));
                // The entity's content, which every reference shares.
                if (entity) children(reinterpret_cast<xmlNodePtr>(entity), depth + 1);
                break;
            }
            case XML_DTD_NODE: {
                auto* dtd = reinterpret_cast<xmlDtdPtr>(node);
                line(depth, "doctype " + str(dtd->name) + " public=" + str(dtd->ExternalID) +
                                " system=" + str(dtd->SystemID));
                children(node, depth + 1);
                break;
            }
            case XML_ENTITY_DECL: {
                auto* entity = reinterpret_cast<xmlEntityPtr>(node);
                line(depth, "entity " + str(entity->name) + " type=" + std::to_string(entity->etype) + " [" +
                                str(entity->content) + "]");
                // The content is printed here as well as under each reference, so a difference in
                // the declaration shows even if nothing refers to it.
                children(node, depth + 1);
                break;
            }
            case XML_ATTRIBUTE_DECL: {
                auto* attr = reinterpret_cast<xmlAttributePtr>(node);
                line(depth, "attlist " + str(attr->elem) + " " + str(attr->prefix) + ":" + str(attr->name) +
                                " default=" + str(attr->defaultValue));
                break;
            }
            case XML_ELEMENT_DECL:
                line(depth, "element-decl " + str(node->name));
                break;
            // A node kind not handled above is still printed by its number, so it cannot drop out
            // of the comparison unseen.
            default:
                line(depth, "node type " + std::to_string(node->type) + " " + str(node->name));
        }
    }

    xmlDocPtr doc_;
    // The open elements, outermost first. An index into this list is the number scopeOf prints.
    std::vector<xmlNodePtr> scopes_;
    std::string out_;
};

// When parse returns, the document has been freed and its pointer in the result is null; the dump
// is the text that remains of it.
struct Parsed {
    qd::dom::ParseResult result;
    std::string dump;
};

Parsed parse(std::string_view bytes, bool hooks, bool resolveExternals,
             const std::string& baseUrl = "file:///Z:/nowhere/doc.xml") {
    // The hooks flag chooses between the two paths. With true the parser drops white space as it
    // reads; with false it keeps it, and dropWhiteSpace removes it from the finished tree before
    // the dump. Both paths share the other settings, so a difference points to the dropping.
    qd::dom::ParseSettings settings;
    settings.resolveExternals = resolveExternals;
    settings.dropWhiteSpace = hooks;
    settings.baseUrl = baseUrl;
    Parsed parsed{qd::dom::parseDocument(bytes, settings), ""};
    if (parsed.result.doc) {
        if (!hooks)
            for (xmlNodePtr child = parsed.result.doc->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE) {
                    // The document element has nothing to inherit, so both -1 and 0 mean that
                    // white space is dropped.
                    const int own = ownSpace(child);
                    dropWhiteSpace(child, own == 1);
                }
        // The order matters: the dump must follow the dropping and come before the document is
        // freed.
        parsed.dump = TreeDump(parsed.result.doc).text();
        xmlFreeDoc(parsed.result.doc);
        // Cleared so that nobody who receives the result can use or free the document again.
        parsed.result.doc = nullptr;
    }
    return parsed;
}

// The DOM's view of a loaded document. Loaded with white space kept, the texts the rule drops
// are left out here (outside entity content, which the rule does not touch), so that both loads
// read alike. Children are read by index and checked against the sibling chain.
class DomDump {
  public:
    DomDump(const IXMLDOMDocumentPtr& doc, bool skipDroppedText) : skip_(skipDroppedText) {
        // The walk starts outside any entity and with white space not preserved, the same start as
        // for the plain tree.
        children(IXMLDOMNodePtr(doc), 0, false, false);
    }
    const std::string& text() const { return out_; }

  private:
    void line(int depth, const std::string& text) { out_ += std::string(2 * depth, ' ') + text + "\n"; }

    // The getter is passed as a member pointer, so one helper reads namespace, prefix and base
    // name alike. A result other than S_OK prints its number, which keeps an absent string, such
    // as "hr1" for S_FALSE, apart from an empty one, "[]".
    static std::string bstrOf(HRESULT (IXMLDOMNode::*get)(BSTR*), const IXMLDOMNodePtr& node) {
        _bstr_t value;
        HRESULT hr = ((*node).*get)(value.GetAddress());
        return hr == S_OK ? "[" + utf8(value) + "]" : "hr" + std::to_string(hr);
    }

    // The map's items as name=value, in order.
    std::string attributesOf(const IXMLDOMNodePtr& node, std::string* space) {
        IXMLDOMNamedNodeMapPtr map;
        // Node kinds without attributes print nothing here.
        if (node->get_attributes(&map) != S_OK || !map) return "";
        LONG length = 0;
        map->get_length(&length);
        std::string text;
        for (LONG i = 0; i < length; ++i) {
            IXMLDOMNodePtr attr;
            map->get_item(i, &attr);
            const std::string name = nameOf(attr);
            const std::string value = valueOf(attr);
            // The caller passes a null pointer for nodes that are not elements, and then the
            // setting is not recorded.
            if (space && name == "xml:space") *space = value;
            text += " " + name + "=" + value + " ns=" + bstrOf(&IXMLDOMNode::get_namespaceURI, attr);
        }
        return text;
    }

    void children(const IXMLDOMNodePtr& parent, int depth, bool preserve, bool inEntity) {
        std::vector<IXMLDOMNodePtr> listed = childrenOf(parent);
        std::vector<IXMLDOMNodePtr> chained;
        IXMLDOMNodePtr child;
        parent->get_firstChild(&child);
        // The second reading follows the sibling links; the first went by index. Length and
        // identity of the two must agree.
        while (child) {
            chained.push_back(child);
            IXMLDOMNodePtr next;
            child->get_nextSibling(&next);
            child = next;
        }
        // Seven is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so on a parent with children a
        // call that wrote nothing would be reported.
        VARIANT_BOOL has = 7;
        parent->hasChildNodes(&has);
        if ((has == VARIANT_TRUE) != !listed.empty()) line(depth, "!hasChildNodes");
        if (listed.size() != chained.size()) line(depth, "!list and sibling chain differ in length");
        for (std::size_t i = 0; i < listed.size(); ++i) {
            // The index is checked first because the chain may be the shorter one. Both sides are
            // compared as IUnknown, the interface COM defines identity by.
            if (i < chained.size() && IUnknownPtr(listed[i]) != IUnknownPtr(chained[i]))
                line(depth, "!list and sibling chain differ at " + std::to_string(i));
            node(listed[i], depth, preserve, inEntity);
        }
    }

    void node(const IXMLDOMNodePtr& node, int depth, bool preserve, bool inEntity) {
        const DOMNodeType type = typeOf(node);
        // The four conditions repeat the plain rule: text but not CDATA, not under preserve, not
        // in entity content, and only when the load kept its white space. An empty text is left
        // out as well, as in onlyXmlSpace.
        if (skip_ && type == NODE_TEXT && !preserve && !inEntity) {
            const std::string data = dataOf(node);
            if (data.find_first_not_of(" \t\r\n") == std::string::npos) return;
        }
        std::string space;
        std::string text = std::to_string(type) + " " + nameOf(node) +
                           " ns=" + bstrOf(&IXMLDOMNode::get_namespaceURI, node) +
                           " prefix=" + bstrOf(&IXMLDOMNode::get_prefix, node) +
                           " base=" + bstrOf(&IXMLDOMNode::get_baseName, node) + " value=" + valueOf(node) +
                           attributesOf(node, type == NODE_ELEMENT ? &space : nullptr);
        line(depth, text);
        // The setting was picked up while the attributes were printed and applies from here to the
        // children. Any other value leaves the inherited one in force.
        if (type == NODE_ELEMENT) {
            if (space == "preserve") preserve = true;
            if (space == "default") preserve = false;
        }
        // The document is not in this list because the constructor starts with its children. Once
        // below an entity reference, the whole subtree counts as entity content.
        if (type == NODE_ELEMENT || type == NODE_ENTITY_REFERENCE || type == NODE_DOCUMENT_TYPE)
            children(node, depth + 1, preserve, inEntity || type == NODE_ENTITY_REFERENCE);
    }

    bool skip_;
    std::string out_;
};

// Code, line, column, file position and reason go into one string, so a single comparison covers
// them all.
std::string errorOf(const LoadOutcome& out, const IXMLDOMDocumentPtr& doc) {
    IXMLDOMParseErrorPtr error;
    doc->get_parseError(&error);
    _bstr_t reason;
    error->get_reason(reason.GetAddress());
    return std::to_string(out.errorCode) + " line " + std::to_string(out.line) + " col " +
           std::to_string(out.linepos) + " at " + std::to_string(out.filepos) + " " + utf8(reason);
}

std::string utf16le(std::string_view utf8Text, bool bom) {
    // Without the mark, the parser has only the pattern of zero bytes to tell it that this is
    // UTF-16.
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t unit : qd::utf8ToUtf16(utf8Text)) {
        // The low byte goes first: é, U+00E9, becomes E9 00. The function below writes 00 E9 for
        // the same character.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string utf16be(std::string_view utf8Text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : qd::utf8ToUtf16(utf8Text)) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

// The bytes are a std::string and not a char pointer because UTF-16 documents contain zero bytes,
// which would end a C string.
struct HookCase {
    const char* label;
    std::string bytes;
};

std::vector<HookCase> documents() {
    const std::string longName(40000, 'n');
    const std::string longPrefix(3000, 'p');
    const std::string spaces(70000, ' ');
    // Both tests over this list require a load without error, so a document that must fail belongs
    // in SameParseErrors instead. An unbound prefix or an entity unknown under an unread external
    // subset does not count as an error here. In the "long white space" row only the run standing
    // alone in b may go; before "x" or a character reference the same run is part of a longer text
    // and must be kept whole.
    std::vector<HookCase> cases = {
        {"plain", "<a><b/><c>t</c><b></b></a>"},
        {"white space between elements", "<a>\n  <b/>\r\n\t<c> x </c>  <d>  </d>\n</a>"},
        {"default namespace", "<a xmlns='urn:a'><b><c/></b></a>"},
        {"default namespace undeclared below",
         "<a xmlns='urn:a'><b xmlns=''><c/><d xmlns='urn:d'><e/></d></b></a>"},
        {"prefixed", "<p:a xmlns:p='urn:p'><p:b/><p:c><p:d/></p:c><e/></p:a>"},
        {"prefix redeclared", "<p:a xmlns:p='urn:1'><p:b xmlns:p='urn:2'><p:c/></p:b><p:d/></p:a>"},
        {"prefix declared below the root", "<a><b xmlns:q='urn:q'><q:c/><q:d><q:e/></q:d></b><q:f/></a>"},
        {"unbound prefix", "<a><u:b/><u:c><d/></u:c></a>"},
        {"unbound prefix on the root", "<u:a><b/></u:a>"},
        {"prefixed and default together", "<a xmlns='urn:d' xmlns:p='urn:p'><p:b><c/></p:b><b/></a>"},
        {"same local name, several prefixes",
         "<a xmlns:p='urn:p' xmlns:q='urn:q'><p:x/><q:x/><x/><p:x/><u:x/><q:x/></a>"},
        {"xml prefix on an element", "<a><xml:b/></a>"},
        {"namespace by a document type default",
         "<!DOCTYPE a [<!ATTLIST b xmlns CDATA #FIXED 'urn:fixed'>]><a><b><c/></b></a>"},
        {"xml:space preserve", "<a xml:space='preserve'> <b> </b><c xml:space='default'> <d> </d></c> </a>"},
        {"xml:space preserve, hook-made children", "<a xml:space='preserve'><b><c> </c>\n</b>\n</a>"},
        {"xml:space default from the document type",
         "<!DOCTYPE a [<!ATTLIST b xml:space (default|preserve) 'preserve'>]><a> <b> <c> </c> </b> </a>"},
        {"xml:space of another value", "<a xml:space='preserve'><b xml:space='other'> </b></a>"},
        {"entities",
         "<!DOCTYPE a [<!ENTITY e '<b> </b> t'><!ENTITY f 'plain'><!ENTITY g '&e;&f;'>]>"
         "<a> &e; <c>&f;</c>&g; x&f;y <d>&amp;&#32; &lt;</d>&#x20;<i> &#65; </i></a>"},
        {"entity reference then white space", "<!DOCTYPE a [<!ENTITY e 'x'>]><a><b/>  &e;  <c/>  &e;</a>"},
        {"character references to white space", "<a><b>&#32;&#9;&#10;</b><c> &#32; </c><d>&#13;</d></a>"},
        {"cdata", "<a> <![CDATA[ ]]> <b><![CDATA[<x>]]></b>  <![CDATA[]]></a>"},
        {"cdata sections parted by white space",
         "<a><![CDATA[x]]> <![CDATA[y]]>\n\t\n<![CDATA[z]]>w<b><![CDATA[p]]>" + spaces +
             "<![CDATA[q]]></b></a>"},
        {"comments and instructions between elements",
         "<?xml-stylesheet href='a.css'?><!--top--><a>\n<!-- c -->\n<?p data "
         "?>\n<b/><!---->\n<?q?>x<!--e--></a><!--end-->"},
        {"attributes",
         "<a x='1' y=\"&amp;&#65;\"><b z='\t v \n'/><c q:r='s' xmlns:q='urn:q'/><d xlink:href='h'/></a>"},
        {"defaulted attributes",
         "<!DOCTYPE a [<!ATTLIST b k CDATA 'kv' n NMTOKENS ' x  y '><!ATTLIST c p:k CDATA 'pv'>]>"
         "<a xmlns:p='urn:p'><b/><b k='own'/><c/><p:c/></a>"},
        {"mixed text", "<a>one <b>two</b> three <c/>four</a>"},
        {"long white space",
         "<a><b>" + spaces + "</b><c>" + spaces + "x</c><d>" + spaces + "&#65;" + "</d></a>"},
        {"long names", "<" + longName + "><" + longName + "/><" + longPrefix + ":" + longName +
                           " xmlns:" + longPrefix + "='urn:l'/><b " + longName + "='v'/></" + longName + ">"},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF<a> <b>\xC3\xA9</b> </a>"},
        {"iso-8859-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?><a> <b>\xE9\xFC</b> <\xE9l\xE9ment/> </a>"},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?><a> <b>\x80\x93\x94</b> <c/> </a>"},
        {"utf-16 little-endian with a mark",
         utf16le("<?xml version='1.0' encoding='UTF-16'?><a> <b>é</b> <c/> </a>", true)},
        {"utf-16 big-endian with a mark",
         utf16be("<?xml version='1.0' encoding='UTF-16'?><a> <b>é</b> <c/> </a>")},
        {"utf-16 declared without a mark",
         utf16le("<?xml version='1.0' encoding='UTF-16'?><a> <b/> </a>", false)},
        {"non-ASCII text next to white space", "<a>  \xC3\xA9  <b>\xE2\x80\x83</b>\xC2\xA0<c/></a>"},
        {"line ends", "<a>\r\n<b>\r</b>\r\n \r\n<c>\r\nx\r\n</c></a>"},
        {"document element only", "<a/>"},
        {"xml:space on the document element from the document type",
         "<!DOCTYPE a [<!ATTLIST a xml:space CDATA #FIXED 'preserve'>]><a> <b> </b> </a>"},
        {"entity of white space",
         "<!DOCTYPE a [<!ENTITY s '  '><!ENTITY t ' <b/> '>]><a> &s; <c>&s;</c>&t; </a>"},
        {"undeclared entity under an external subset",
         "<!DOCTYPE a SYSTEM 'missing.dtd'><a> &nowhere; <b/> </a>"},
        {"declarations with comments and instructions",
         "<!DOCTYPE a [<!--d--><?p in dtd?><!ELEMENT a ANY>]><!--after--><a> <!--in--> </a><?end?>"},
        {"standalone", "<?xml version='1.0' standalone='yes'?><a> <b/> </a>"},
        {"prefix redeclared with a prefixed attribute",
         "<p:a xmlns:p='urn:1'><p:b xmlns:p='urn:2' p:x='1'><p:c/></p:b><p:c p:y='2'/></p:a>"},
        {"default namespace on the document element from the document type",
         "<!DOCTYPE a [<!ATTLIST a xmlns CDATA #FIXED 'urn:a'>]><a> <b> <c/> </b> </a>"},
        {"preserve around comments and instructions",
         "<a xml:space='preserve'><b> <!--c--> <?p?> <c/> </b></a>"},
        {"references in long text", "<a> " +
                                        [] {
                                            std::string text;
                                            // The space after each b is not yet known to be white
                                            // space only: in the next round "x" follows and it
                                            // must be kept, while after the last round the element
                                            // ends and it is dropped. The plain text and both
                                            // references must join into one text.
                                            for (int i = 0; i < 1000; ++i) text += "x&amp; &#32;<b/> ";
                                            return text;
                                        }() +
                                        "</a>"},
    };
    // Past the lines a node's 16-bit line number holds.
    std::string lines = "<a>";
    // A 16-bit number ends at 65,535, so 70,000 lines go past it, and the last elements show
    // whether both trees store the overflow alike.
    for (int i = 0; i < 70000; ++i) lines += "\n<b/>";
    cases.push_back({"many lines", lines + "<c>\n</c></a>"});
    // Many levels, each with white space around its child.
    std::string deep;
    // Two hundred levels still load, while the 300 in SameParseErrors do not. The white space is
    // dropped at each level but the innermost, where it belongs to the text " x ".
    for (int i = 0; i < 200; ++i) deep += "<e> ";
    deep += "x";
    for (int i = 0; i < 200; ++i) deep += " </e>";
    cases.push_back({"deep", deep});
    return cases;
}

class DomParseHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(DomParseHooks, SameTreeAsLibxmlBuilder) {
    // Both settings are tried because with externals on or off the parser treats the DTD and
    // entities differently.
    for (bool resolveExternals : {true, false}) {
        Parsed hooks = parse(GetParam().bytes, true, resolveExternals);
        Parsed builder = parse(GetParam().bytes, false, resolveExternals);
        ASSERT_EQ(hooks.result.errorCode, 0) << hooks.result.reason;
        ASSERT_EQ(builder.result.errorCode, 0) << builder.result.reason;
        EXPECT_EQ(hooks.dump, builder.dump) << "resolveExternals " << resolveExternals;
        // Looking at one dump is enough, as the line above requires the other to be the same.
        EXPECT_EQ(hooks.dump.find('!'), std::string::npos) << hooks.dump;
    }
}

TEST_P(DomParseHooks, SameDomViewAsLibxmlBuilder) {
    IXMLDOMDocumentPtr dropped = newDocument();
    // The setting is made before the load because it acts while the text is being read.
    dropped->put_preserveWhiteSpace(VARIANT_FALSE);
    ASSERT_EQ(loadBytes(dropped, GetParam().bytes).errorCode, 0);
    IXMLDOMDocumentPtr kept = newDocument();
    kept->put_preserveWhiteSpace(VARIANT_TRUE);
    ASSERT_EQ(loadBytes(kept, GetParam().bytes).errorCode, 0);
    // The first document is shown as it is. The second kept its white space, so its dump leaves
    // out what the rule would have dropped.
    const std::string view = DomDump(dropped, false).text();
    EXPECT_EQ(view, DomDump(kept, true).text());
    EXPECT_EQ(view.find('!'), std::string::npos) << view;
}

INSTANTIATE_TEST_SUITE_P(Documents, DomParseHooks, ::testing::ValuesIn(documents()),
                         [](const ::testing::TestParamInfo<HookCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "utf-8
                             // byte-order mark" becomes "utf_8_byte_order_mark". Labels must
                             // remain unique after this change.
                             std::string name;
                             for (char c : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Defaults, namespaces and entities that an external document type gives.
TEST(DomParseHooks, SameTreeWithAnExternalDocumentType) {
    TempFolder folder;
    // The defaults declare namespaces, so elements c and d get theirs although the document writes
    // none. Entity e uses the prefix p, which is bound by the default on d.
    folder.write("ext.dtd",
                 "<!ATTLIST b xml:space (default|preserve) 'preserve'>\n"
                 "<!ATTLIST c xmlns CDATA #FIXED 'urn:c' k CDATA 'kv'>\n"
                 "<!ATTLIST d xmlns:p CDATA #FIXED 'urn:p'>\n"
                 "<!ENTITY e '<p:x> </p:x> y'>\n"
                 "<!ENTITY w '  '>\n"
                 "<!ENTITY x SYSTEM 'x.xml'>\n");
    // White space between the elements of this entity is entity content, so both trees must keep
    // it, even outside any preserving element.
    folder.write("x.xml", " <b> <i> </i> </b> text ");
    const std::string document =
        "<!DOCTYPE a SYSTEM 'ext.dtd'><a> <b> <i> </i> </b> <c> <i> </i> </c> <d> <p:i> </p:i> &e; </d> &w; "
        "&x; <d>&x;</d></a>";
    // Without this base the relative names ext.dtd and x.xml would not lead to the folder just
    // written.
    const std::string base = "file:///Z:" + folder.path() + "/doc.xml";
    Parsed hooks = parse(document, true, true, base);
    Parsed builder = parse(document, false, true, base);
    ASSERT_EQ(hooks.result.errorCode, 0) << hooks.result.reason;
    // The two dumps could also agree because neither run read the external files. These two
    // searches rule that out: "urn:c" comes from ext.dtd and "[ text ]" from x.xml.
    EXPECT_NE(hooks.dump.find("urn:c"), std::string::npos) << hooks.dump;
    EXPECT_NE(hooks.dump.find("[ text ]"), std::string::npos) << hooks.dump;
    EXPECT_EQ(hooks.dump, builder.dump);
    EXPECT_EQ(hooks.dump.find('!'), std::string::npos) << hooks.dump;
}

// A document that does not load fails alike, with the same code, reason and place.
TEST(DomParseHooks, SameParseErrors) {
    // The entry with trailing zero bytes gives its length, 16: 13 characters of markup and three
    // zeros, which would be lost if the literal were read as a C string. Other entries put white
    // space ahead of the error, so that dropping it could show in a wrong line, column or file
    // position.
    const std::vector<std::string> documents = {
        "",
        "\xEF\xBB\xBF",
        " \n ",
        "<!--only a comment-->",
        "<?xml version='1.0'?>",
        "<a>",
        "<a><b></a>",
        "<a>\n  <b>\n    <c/>\n  </b>\n  </d>\n</a>",
        "<a> <b x='1' x='2'/> </a>",
        "<a> <b/> </a> <c/>",
        "<a> &undeclared; </a>",
        "<a>\n <b>\x01</b></a>",
        std::string("<a> <b/> </a>\0\0\0", 16),
        "<a> ]]> </a>",
        "<a> <b> text <c/> </b> <",
        "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a>\n <b> \xE9 </b>\n <c x=></c></a>",
        utf16le("<?xml version='1.0' encoding='UTF-16'?>\n<a>\n <b>\n</a>", true),
        "<!DOCTYPE a [<!ENTITY e '<b>'>]><a> &e; </a>",
        "<!DOCTYPE a [<!ELEMENT a (b)>]><a> <c/> </a>",
        "<a xmlns:p='urn:p'> <p:b></p:c> </a>",
        "<a> <" + std::string(60000, 'n') + "/> </a>",
        [] {
            // Deeper than libxml2 allows.
            std::string deep;
            // Each level has a space after its tag, so the hooks are in the middle of dropping
            // white space when the limit is hit.
            for (int i = 0; i < 300; ++i) deep += "<e> ";
            for (int i = 0; i < 300; ++i) deep += "</e> ";
            return deep;
        }(),
        "<a xmlns:p=''> <p:b/> </a>",
        "<a> <b xmlns:xml='urn:not-xml'/> </a>",
    };
    // The comparison is between the two loads of one document and fixes no particular code. What
    // must hold is that the white-space setting has no influence on how an error is reported.
    for (const std::string& bytes : documents) {
        IXMLDOMDocumentPtr dropped = newDocument();
        dropped->put_preserveWhiteSpace(VARIANT_FALSE);
        LoadOutcome droppedOut = loadBytes(dropped, bytes);
        IXMLDOMDocumentPtr kept = newDocument();
        kept->put_preserveWhiteSpace(VARIANT_TRUE);
        LoadOutcome keptOut = loadBytes(kept, bytes);
        // The bytes are printed on failure, since the entries of this list have no labels.
        EXPECT_EQ(errorOf(droppedOut, dropped), errorOf(keptOut, kept)) << bytes;
    }
}

}  // namespace
