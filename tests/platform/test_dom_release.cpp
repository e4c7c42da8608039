// Freeing a parsed document: every kind of node goes, shared entity content once, and no depth
// of nesting overflows the stack. Faults show as leaks, double frees or crashes (clearest under
// the address sanitizer).
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

#include "dom/dom_document_release.h"

namespace {

xmlDocPtr parse(const std::string& xml) {
    return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "release.xml", nullptr,
                         XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_DTDATTR);
}

const char* const kDocuments[] = {
    "<a/>",
    "<!-- before --><?pi data?><a><b/></a><!-- after -->",
    "<a x='1' y='&amp;'><b z='2'>text<c/>more text that is longer than a node keeps</b><![CDATA[raw]]></a>",
    "<a xmlns='urn:one' xmlns:p='urn:two'><p:b p:c='3'><d/></p:b></a>",
    // Two references share their entity's content, which holds elements of its own.
    "<!DOCTYPE a [<!ENTITY e '<b>in <c/>entity</b>'><!ATTLIST a d CDATA 'default'>]><a>&e;<f>&e;</f></a>",
    "<a><b><c><d><e>deep</e></d></c></b><b2/>tail</a>",
};

TEST(DomRelease, FreesEveryKindOfNode) {
    for (const char* xml : kDocuments) {
        xmlDocPtr doc = parse(xml);
        ASSERT_NE(doc, nullptr) << xml;
        qd::dom::releaseDocument(doc);
    }
    qd::dom::releaseDocument(nullptr);
}

// Built through the tree functions: the parser itself stops at a few hundred levels.
TEST(DomRelease, NestingDeeperThanAnyStack) {
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNodePtr node = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("a"), nullptr);
    xmlDocSetRootElement(doc, node);
    for (int depth = 0; depth < 200000; ++depth)
        node = xmlNewChild(node, nullptr, reinterpret_cast<const xmlChar*>("b"),
                           depth % 2 ? reinterpret_cast<const xmlChar*>("text") : nullptr);
    qd::dom::releaseDocument(doc);
}

// Wide as well as long: many groups of freed nodes, with siblings at every level.
TEST(DomRelease, LargeDocumentOfSections) {
    std::string xml = "<book>";
    for (int section = 0; section < 300; ++section) {
        xml += "<section n='" + std::to_string(section) + "'>";
        for (int para = 0; para < 20; ++para) xml += "<p>words <em>and</em> more words</p>";
        xml += "</section>";
    }
    xml += "</book>";
    xmlDocPtr doc = parse(xml);
    ASSERT_NE(doc, nullptr);
    qd::dom::releaseDocument(doc);
}

}  // namespace
