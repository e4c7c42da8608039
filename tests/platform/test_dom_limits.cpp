// Hostile input: entity amplification, excessive depth, random bytes.
#include <random>

#include "dom_test_support.h"

using namespace domtest;

namespace {

// Each level names the one below ten times, so lolN stands for 10^N copies of "lol": laughs(9,
// ...) is a few hundred bytes of DTD that would expand to 3,000,000,000 bytes. The text in use
// follows the DTD as the root element and decides where the expansion happens.
std::string laughs(int levels, const std::string& use) {
    std::string xml = "<?xml version='1.0'?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 'lol'>\n";
    for (int i = 1; i <= levels; ++i) {
        xml += "<!ENTITY lol" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j) xml += "&lol" + std::to_string(i - 1) + ";";
        xml += "'>\n";
    }
    return xml + "]>\n" + use + "\n";
}

TEST(DomLimits, EntityAmplificationFailsQuickly) {
    const std::string cases[] = {
        laughs(9, "<lolz>&lol9;</lolz>"),
        laughs(9, "<lolz a='&lol9;'/>"),
        laughs(12, "<lolz>&lol12;&lol12;</lolz>"),
    };
    // Each load ends by itself: the test's time-out is the bound, not a clock here.
    for (const auto& xml : cases) {
        IXMLDOMDocumentPtr doc = newDocument();
        LoadOutcome out = loadBytes(doc, xml);
        EXPECT_EQ(out.hr, S_FALSE);
        EXPECT_NE(out.errorCode, 0);
    }
}

TEST(DomLimits, ModestNestedEntitiesLoad) {
    IXMLDOMDocumentPtr doc = newDocument();
    ASSERT_EQ(loadBytes(doc,
                        "<!DOCTYPE r [<!ENTITY a 'x'><!ENTITY b '&a;&a;'><!ENTITY c '&b;&b;'>]>"
                        "<r>&c;<s>&c;</s></r>")
                  .errorCode,
              0);
    // c is two b, each two a, so &c; gives four x; the root's own text and that of s make eight.
    EXPECT_EQ(textOf(rootOf(doc)), "xxxxxxxx");
}

TEST(DomLimits, ExcessiveDepthFails) {
    std::string xml;
    // Every start tag gets its end tag, so the depth is the only reason for the load to fail.
    for (int i = 0; i < 5000; ++i) xml += "<d>";
    for (int i = 0; i < 5000; ++i) xml += "</d>";
    IXMLDOMDocumentPtr doc = newDocument();
    EXPECT_EQ(loadBytes(doc, xml).errorCode, QD_XML_E_SYNTAX);
}

// Walks every node the load produced, reading what the filter reads.
void touchAll(const IXMLDOMNodePtr& node, int depth) {
    // The values read are dropped: making the calls on whatever tree came out is the test.
    nameOf(node);
    valueOf(node);
    IXMLDOMNamedNodeMapPtr map;
    if (node->get_attributes(&map) == S_OK) {
        LONG length = 0;
        map->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            IXMLDOMNodePtr item;
            map->get_item(i, &item);
            valueOf(item);
        }
    }
    // Ends the recursion on deep trees: a node at depth 51 is still read, its children are not.
    if (depth > 50) return;
    for (const IXMLDOMNodePtr& child : childrenOf(node)) touchAll(child, depth + 1);
}

TEST(DomLimits, RandomBytesNeverCrash) {
    // The fixed seed gives the same inputs on every run, so a failing round can be repeated.
    std::mt19937 random(20240531);
    const std::string seeds[] = {
        "<?xml version='1.0' encoding='UTF-8'?><!DOCTYPE a [<!ENTITY e 'x<b/>'>]><a "
        "k='v'>t&e;<![CDATA[c]]><!--m--><?p d?></a>",
        "\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0",
        "<a xmlns:p='urn:p' p:q='1' xml:space='preserve'> <p:b>&amp;&#x41;</p:b></a>",
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        if (round % 3 == 0) {
            // Lengths run from 0 to 63, so empty input is tried too.
            bytes.resize(random() % 64);
            for (char& c : bytes) c = static_cast<char>(random());
        } else {
            bytes = seeds[round % 3 == 1 ? random() % 3 : round % 3];
            int edits = 1 + random() % 4;
            // An erase can leave nothing, and random() % 0 would be undefined, so the edits stop
            // there.
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                size_t at = random() % bytes.size();
                switch (random() % 3) {
                    case 0:
                        bytes[at] = static_cast<char>(random());
                        break;
                    case 1:
                        bytes.erase(at, 1 + random() % 3);
                        break;
                    default:
                        // The literal holds eight characters, the NUL at index 6 among them.
                        bytes.insert(at, 1, "<>&;'\"\0]"[random() % 8]);
                }
            }
        }
        IXMLDOMDocumentPtr doc = newDocument();
        LoadOutcome out = loadBytes(doc, bytes);
        // Either result is accepted, but ok, hr and errorCode must agree on it.
        EXPECT_EQ(out.ok == VARIANT_TRUE, out.errorCode == 0);
        EXPECT_EQ(out.hr, out.errorCode == 0 ? S_OK : S_FALSE);
        touchAll(IXMLDOMNodePtr(doc), 0);
    }
}

}  // namespace
