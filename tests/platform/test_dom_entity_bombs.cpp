// Documents whose DTDs expand entities beyond all measure, in the internal or the external subset:
// the load ends, failing as malformed, while DTDs that use parameter entities as DTDs do load.
#include <optional>
#include <string>

#include "dom/dom_parser.h"
#include "dom_test_support.h"

using namespace domtest;
using qd::dom::kMaxParameterEntityText;

namespace {

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Parameter entities l1..l9, each naming the one below ten times. With character references the
// replacement text is expanded where it is referenced; with references, at the declaration.
std::string nestedParameterEntities(const std::string& leaf, const std::string& percent = "&#37;") {
    std::string dtd = "<!ENTITY % l0 \"" + leaf + "\">\n";
    for (int i = 1; i <= 9; ++i)
        dtd += "<!ENTITY % l" + std::to_string(i) + " \"" +
               repeated(percent + "l" + std::to_string(i - 1) + ";", 10) + "\">\n";
    return dtd;
}

std::string nestedGeneralEntities() {
    std::string dtd = "<!ENTITY g0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i)
        dtd += "<!ENTITY g" + std::to_string(i) + " \"" + repeated("&g" + std::to_string(i - 1) + ";", 10) +
               "\">\n";
    return dtd;
}

std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

enum class Subset { Internal, External };
enum class From { Path, Bytes };

// Loads a document whose DTD is `dtd`, in the given subset, with `root` as its element; the
// external subset and other files are named by absolute paths, so that a load from bytes reads
// them too.
LoadOutcome loadWithDtd(const TempFolder& folder, Subset subset, From from, const std::string& dtd,
                        const std::string& root, IXMLDOMDocumentPtr& doc) {
    std::string xml = "<?xml version='1.0'?>\n";
    if (subset == Subset::External) {
        folder.write("d.dtd", dtd);
        xml += "<!DOCTYPE x SYSTEM '" + folder.path() + "/d.dtd'>\n";
    } else {
        xml += "<!DOCTYPE x [\n" + dtd + "]>\n";
    }
    xml += root + "\n";
    doc = newDocument();
    if (from == From::Bytes) return loadBytes(doc, xml);
    folder.write("doc.xml", xml);
    return loadLocation(doc, folder.windowsPath("doc.xml"));
}

std::optional<std::string> attributeOf(const IXMLDOMDocumentPtr& doc, const std::string& name) {
    _variant_t value;
    IXMLDOMElementPtr root(rootOf(doc));
    if (!root || root->getAttribute(_bstr_t(qd::utf8ToUtf16(name)).GetBSTR(), &value) != S_OK)
        return std::nullopt;
    return utf8(value.bstrVal);
}

const char* nameOf(Subset subset) {
    return subset == Subset::Internal ? "internal subset" : "external subset";
}
const char* nameOf(From from) {
    return from == From::Path ? "from a path" : "from bytes";
}

TEST(DomEntityBombs, HostileDtdsEndTheLoadAsMalformed) {
    TempFolder folder;
    const std::size_t mebibyte = std::size_t{1} << 20;
    folder.write("ext.ent", blanks(mebibyte));
    const std::size_t overTheBound = kMaxParameterEntityText / mebibyte + 1;
    const struct {
        const char* what;
        std::string dtd;
        std::string root;
    } cases[] = {
        {"nested parameter entities in a content model",
         nestedParameterEntities("a,") + "<!ELEMENT x (%l9;b)>", "<x/>"},
        {"nested parameter entities in an enumeration",
         nestedParameterEntities("a|") + "<!ATTLIST x t (%l9;b) 'b'>", "<x/>"},
        {"nested parameter entities between declarations", nestedParameterEntities(" ") + "%l9;", "<x/>"},
        {"nested empty parameter entities", nestedParameterEntities("") + "%l9;", "<x/>"},
        {"parameter entities expanded in entity values",
         nestedParameterEntities("a,", "%") + "<!ELEMENT x (%l9;b)>", "<x/>"},
        {"one long parameter entity referenced many times",
         "<!ENTITY % big \"" + blanks(mebibyte) + "\">" + repeated("%big;", overTheBound), "<x/>"},
        {"one external parameter entity referenced many times",
         "<!ENTITY % ext SYSTEM '" + folder.path() + "/ext.ent'>" + repeated("%ext;", overTheBound), "<x/>"},
        {"general entities in content", nestedGeneralEntities(), "<x>&g9;</x>"},
        {"general entities in an attribute value", nestedGeneralEntities(), "<x a='&g9;'/>"},
    };
    for (const auto& c : cases) {
        for (Subset subset : {Subset::Internal, Subset::External}) {
            for (From from : {From::Path, From::Bytes}) {
                SCOPED_TRACE(std::string(c.what) + ", " + nameOf(subset) + ", " + nameOf(from));
                IXMLDOMDocumentPtr doc;
                LoadOutcome out = loadWithDtd(folder, subset, from, c.dtd, c.root, doc);
                EXPECT_EQ(out.hr, S_FALSE);
                EXPECT_EQ(out.ok, VARIANT_FALSE);
                EXPECT_EQ(out.errorCode, QD_XML_E_SYNTAX);
                EXPECT_FALSE(rootOf(doc));
            }
        }
    }
}

// A DTD whose bytes are not UTF-8 stops the load at the first of them, wherever it stands: the parser
// never reads on past the end of its stopped input (found by fuzzing, inside an ignored section).
TEST(DomEntityBombs, BytesThatAreNotUtf8EndTheLoadWhereverTheyStand) {
    TempFolder folder;
    const std::string bad(80, '\xFF');
    const struct {
        const char* what;
        std::string dtd;
    } cases[] = {
        {"in an ignored section", "<![IGNORE[<!EL" + bad + "EMENT x EMPTY>]]><!ELEMENT y ANY>"},
        {"in a nested ignored section", "<![IGNORE[<![IGNORE[" + bad + "]]>]]><!ELEMENT y ANY>"},
        {"in a declaration", "<!ELEMENT x (" + bad + ")>"},
        {"in a comment", "<!--" + bad + "-->"},
        {"in an entity value", "<!ENTITY e '" + bad + "'>"},
    };
    for (const auto& c : cases) {
        for (Subset subset : {Subset::Internal, Subset::External}) {
            for (From from : {From::Path, From::Bytes}) {
                SCOPED_TRACE(std::string(c.what) + ", " + nameOf(subset) + ", " + nameOf(from));
                IXMLDOMDocumentPtr doc;
                LoadOutcome out = loadWithDtd(folder, subset, from, c.dtd, "<x/>", doc);
                EXPECT_EQ(out.hr, S_FALSE);
                EXPECT_NE(out.errorCode, 0);
                EXPECT_FALSE(rootOf(doc));
            }
        }
    }
}

// Each declaration of a parameter entity and each reference to it count its text once: exactly
// the bound loads, one byte more does not.
TEST(DomEntityBombs, ExpansionUpToTheBoundLoads) {
    TempFolder folder;
    const std::string sixteenth = "<!ENTITY % s \"" + blanks(kMaxParameterEntityText / 16) + "\">";
    const std::string exact = sixteenth + repeated("%s;", 15) + "<!ATTLIST x kind CDATA 'read'>";
    const struct {
        const char* what;
        std::string dtd;
        LONG errorCode;
    } cases[] = {
        {"at the bound", exact, 0},
        {"one byte past it", exact + "<!ENTITY % one ' '>%one;", QD_XML_E_SYNTAX},
    };
    for (const auto& c : cases) {
        for (Subset subset : {Subset::Internal, Subset::External}) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(subset));
            IXMLDOMDocumentPtr doc;
            EXPECT_EQ(loadWithDtd(folder, subset, From::Path, c.dtd, "<x/>", doc).errorCode, c.errorCode);
            if (c.errorCode == 0) {
                EXPECT_EQ(attributeOf(doc, "kind"), "read");
            }
        }
    }
}

// A DTD of the usual kind: parameter entities for content models, attribute lists and a
// declaration, referenced thousands of times; the internal subset reads it as a module.
TEST(DomEntityBombs, OrdinaryDtdsWithManyReferencesLoad) {
    TempFolder folder;
    std::string dtd =
        "<!ENTITY % inline \"#PCDATA|em|b\">\n"
        "<!ENTITY % common \"kind CDATA 'plain' lang CDATA #IMPLIED\">\n"
        "<!ENTITY % declare \"<!ENTITY greeting 'hello'>\">\n"
        "%declare;\n"
        "<!ELEMENT x (%inline;)*>\n<!ATTLIST x %common;>\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "e" + std::to_string(i);
        dtd += "<!ELEMENT " + name + " (%inline;)*>\n<!ATTLIST " + name + " %common;>\n";
    }
    folder.write("module.ent", dtd);
    const std::string module = "<!ENTITY % module SYSTEM '" + folder.path() + "/module.ent'>%module;";
    for (Subset subset : {Subset::Internal, Subset::External}) {
        for (From from : {From::Path, From::Bytes}) {
            SCOPED_TRACE(std::string(nameOf(subset)) + ", " + nameOf(from));
            IXMLDOMDocumentPtr doc;
            const std::string& text = subset == Subset::Internal ? module : dtd;
            ASSERT_EQ(loadWithDtd(folder, subset, from, text, "<x>&greeting;</x>", doc).errorCode, 0);
            EXPECT_EQ(attributeOf(doc, "kind"), "plain");
            EXPECT_EQ(textOf(rootOf(doc)), "hello");
        }
    }
}

// The external subset is read once and counts for nothing: one larger than the bound loads.
TEST(DomEntityBombs, ALargeExternalSubsetLoads) {
    TempFolder folder;
    IXMLDOMDocumentPtr doc;
    const std::string dtd = "<!ATTLIST x kind CDATA 'large'>" + blanks(kMaxParameterEntityText + 1);
    ASSERT_EQ(loadWithDtd(folder, Subset::External, From::Path, dtd, "<x/>", doc).errorCode, 0);
    EXPECT_EQ(attributeOf(doc, "kind"), "large");
}

}  // namespace
