// A document's external DTD through the whole import: the document type node names it, it is
// loaded beside the document, and declared elements get styles and content classes, also those
// the document does not use.
#include <unistd.h>

#include "frame/throw_code.h"
#include "import/dom/dom_calls.h"
#include "model/style_record.h"
#include "qdplatform/qdextras.h"
#include "tests/dtd/dtd_fixture.h"
#include "tests/import/reader_harness.h"

namespace {

using dtdtest::TempFolder;
using harness::Rule;

// Every style as "name<parent> kind class", kind P or C, the class in hexadecimal.
std::string styles(const FmtObject& doc) {
    std::string out;
    for (const auto& s : doc.styles()) {
        if (!out.empty()) out += "; ";
        char tail[32];
        std::snprintf(tail, sizeof tail, " %c %X", s->record().styleType == kCharacterStyle ? 'C' : 'P',
                      s->record().contentClass);
        out += harness::narrow(s->styleName()) + "<" +
               (s->parentStyle() ? harness::narrow(s->parentStyle()->styleName()) : "") + ">" + tail;
    }
    return out;
}

std::shared_ptr<FmtObject> importPath(const std::u16string& path, const std::vector<Rule>& rules = {}) {
    FilterParams params = harness::emptyParams();
    params.sourcePath = path.c_str();
    QdCssFormatter reader(&params);
    for (const Rule& r : rules) harness::addRule(reader, r);
    DWORD count = 0;
    return reader.generate(nullptr, &count, false);
}

// The document loaded first by the host without its external resources, so that only the import
// reads the DTD: texts the parser itself would refuse or take long over still reach the import.
std::shared_ptr<FmtObject> importHostDocument(const std::u16string& path, int failingCreate = 0) {
    IXMLDOMDocumentPtr doc = dom::createDocument();
    dom::setAsync(doc, false);
    dom::setValidateOnParse(doc, false);
    dom::setResolveExternals(doc, false);
    dom::loadLocation(doc, path.c_str());
    EXPECT_EQ(dom::parseErrorCode(doc), 0);
    FilterParams params = harness::emptyParams();
    params.hostDocument = doc.GetInterfacePtr();
    QdCssFormatter reader(&params);
    DWORD count = 0;
    if (failingCreate > 0) qdFailAfter(QD_FAIL_DOM_CREATE, failingCreate);
    auto result = reader.generate(nullptr, &count, false);
    qdFailReset();
    return result;
}

constexpr const char* kDoc = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"d.dtd\"><r><a>t</a></r>";

TEST(DtdStyles, DeclaredElementsGetStylesAndClasses) {
    harness::ComApartment com;
    const struct {
        const char* what;
        std::string doc;
        std::string dtd;
        std::vector<Rule> rules;
        const char* styles;
    } cases[] = {
        {"declared but unused, contained in the document element",
         kDoc,
         "<!ELEMENT r (a, b?)><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA)>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; b<r> P 15"},
        {"containers get styles on the way, in the order they are made",
         kDoc,
         "<!ELEMENT n EMPTY><!ELEMENT m (n+)><!ELEMENT r (a, m*)><!ELEMENT a (#PCDATA)>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; m<r> P 26; n<m> P 2A"},
        {"a container with a style is taken before one that needs one",
         kDoc,
         "<!ELEMENT x (m)><!ELEMENT r (a | m)><!ELEMENT a (#PCDATA)><!ELEMENT m EMPTY>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 5; m<r> P 6"},
        {"an inline rule gives a character style",
         kDoc,
         "<!ELEMENT r (a, b)><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA)>",
         {{u"b", 6}},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; b<r> C 19"},
        {"a rule that drops text gives no style, nor to what it alone contains",
         kDoc,
         "<!ELEMENT r (a, b)><!ELEMENT a (#PCDATA)><!ELEMENT b (c)><!ELEMENT c EMPTY>",
         {{u"b", 21}},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19"},
        {"self-containing and mutually containing declarations get none",
         kDoc,
         "<!ELEMENT r (a)><!ELEMENT a (#PCDATA)><!ELEMENT p (q | p)*><!ELEMENT q (p)>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19"},
        {"a cycle reached from the document element",
         kDoc,
         "<!ELEMENT r (a, p)><!ELEMENT a (#PCDATA)><!ELEMENT p (q)?><!ELEMENT q (p)*>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; p<r> P 1A; q<p> P 1A"},
        {"an element referenced but never declared",
         kDoc,
         "<!ELEMENT r (a, ghost)><!ELEMENT a (#PCDATA)>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; ghost<r> P 0"},
        {"a DTD without element declarations",
         kDoc,
         "<!ENTITY e 'x'>",
         {},
         "[Default]<> P 0; r<[Default]> P 0; a<r> P 0"},
        {"a public and a system identifier: only the system one counts",
         "<!DOCTYPE r PUBLIC \"p.dtd\" \"d.dtd\"><r><a>t</a></r>",
         "<!ELEMENT r (a, b)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; b<r> P 1A"},
        {"a public identifier alone",
         "<!DOCTYPE r PUBLIC \"d.dtd\" \"missing.dtd\"><r><a>t</a></r>",
         "<!ELEMENT r (a, b)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>",
         {},
         "[Default]<> P 0; r<[Default]> P 0; a<r> P 0"},
        {"a DTD that cannot be fetched",
         "<!DOCTYPE r SYSTEM \"missing.dtd\"><r><a>t</a></r>",
         "",
         {},
         "[Default]<> P 0; r<[Default]> P 0; a<r> P 0"},
        {"a relative location in a folder beside the document",
         "<!DOCTYPE r SYSTEM \"sub/d.dtd\"><r><a>t</a></r>",
         "",
         {},
         "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; sub<r> P 1A"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("doc.xml", c.doc);
        if (!c.dtd.empty()) folder.write("d.dtd", c.dtd);
        folder.write("p.dtd", "<!ELEMENT r (a, wrong)>");
        std::filesystem::create_directories(
            std::filesystem::path(dtdtest::narrow(folder.url("sub")).substr(10)));
        folder.write("sub/d.dtd", "<!ELEMENT r (a, sub)><!ELEMENT a (#PCDATA)><!ELEMENT sub EMPTY>");
        const auto doc = importPath(folder.url("doc.xml"), c.rules);
        EXPECT_EQ(styles(*doc), c.styles) << c.what;
    }
}

TEST(DtdStyles, Encodings) {
    harness::ComApartment com;
    const std::string utf8Dtd =
        "<!ELEMENT r (a, caf\xC3\xA9)><!ELEMENT a (#PCDATA)><!ELEMENT caf\xC3\xA9 EMPTY>";
    const std::u16string wide =
        u"<!ELEMENT r (a, caf\u00E9)><!ELEMENT a (#PCDATA)><!ELEMENT caf\u00E9 EMPTY>";
    std::string utf16le = "\xFF\xFE";
    for (char16_t u : wide) utf16le += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    const struct {
        const char* what;
        std::string dtd;
    } cases[] = {
        {"UTF-8", utf8Dtd},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + utf8Dtd},
        {"UTF-16 with its byte-order mark", utf16le},
        {"ANSI without a byte-order mark",
         "<!ELEMENT r (a, caf\xE9)><!ELEMENT a (#PCDATA)><!ELEMENT caf\xE9 EMPTY>"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("doc.xml", kDoc);
        folder.write("d.dtd", c.dtd);
        const auto doc = importHostDocument(folder.url("doc.xml"));
        ASSERT_EQ(doc->styles().size(), 4u) << c.what;
        EXPECT_EQ(doc->styles()[3]->styleName(), u"caf\u00E9") << c.what;
        EXPECT_EQ(doc->styles()[3]->record().contentClass, 0x1A) << c.what;
    }
}

// From bytes the document has no location: a relative identifier is not resolved, not even
// against the current directory; an absolute one is read.
TEST(DtdStyles, DocumentFromBytes) {
    harness::ComApartment com;
    TempFolder folder;
    folder.write("d.dtd", "<!ELEMENT r (a, b)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>");
    const std::string here = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dtdtest::narrow(folder.url("")).substr(10).c_str()), 0);
    const auto relative = harness::importBytes("<!DOCTYPE r SYSTEM \"d.dtd\"><r><a>t</a></r>");
    const auto absolute = harness::importBytes("<!DOCTYPE r SYSTEM \"" +
                                               dtdtest::narrow(folder.url("d.dtd")) + "\"><r><a>t</a></r>");
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(styles(*relative), "[Default]<> P 0; r<[Default]> P 0; a<r> P 0");
    EXPECT_EQ(styles(*absolute), "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; b<r> P 1A");
}

// The document type node is read as long as no DTD with an element declaration was loaded, so
// a stylesheet instruction before it may load the DTD first; once loaded, it is read no more.
TEST(DtdStyles, ProcessDoctypeUntilLoaded) {
    harness::ComApartment com;
    TempFolder folder;
    folder.write("doc.xml", kDoc);
    folder.write("d.dtd", "<!ENTITY e 'x'>");
    IXMLDOMDocumentPtr doc = dom::createDocument();
    dom::setAsync(doc, false);
    dom::loadLocation(doc, folder.url("doc.xml").c_str());
    ASSERT_EQ(dom::parseErrorCode(doc), 0);
    IXMLDOMNodePtr doctype = dom::doctype(doc);
    ASSERT_TRUE(doctype);

    FilterParams params = harness::emptyParams();
    QdCssFormatter reader(&params);
    reader.processDoctype(nullptr);
    reader.processDoctype(doctype);
    EXPECT_FALSE(reader.dtdReader->loaded) << "no element declared";
    folder.write("d.dtd", "<!ELEMENT r (a)>");
    reader.processDoctype(doctype);
    EXPECT_TRUE(reader.dtdReader->loaded);
    folder.write("d.dtd", "<!ELEMENT other EMPTY>");
    reader.processDoctype(doctype);
    EXPECT_EQ(reader.dtdReader->findNode(u"other", DeclarationNode), 0u);

    // A node that is no document type offers no "system" attribute: nothing happens.
    FilterParams fresh = harness::emptyParams();
    QdCssFormatter other(&fresh);
    other.processDoctype(dom::documentElement(doc));
    EXPECT_FALSE(other.dtdReader->loaded);
    // Nor does a node without an attribute map, which the DOM answers with none.
    IXMLDOMNodePtr a = dom::listItem(dom::childNodes(dom::documentElement(doc)), 0);
    other.processDoctype(dom::listItem(dom::childNodes(a), 0));
    EXPECT_FALSE(other.dtdReader->loaded);
}

// A DOM failure while one declaration's style is made leaves that one without a style; the
// declarations after it are still handled.
TEST(DtdStyles, FailingDomCallEndsOneDeclarationOnly) {
    harness::ComApartment com;
    TempFolder folder;
    folder.write("doc.xml", kDoc);
    folder.write("d.dtd", "<!ELEMENT r (a, b, c)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>");
    EXPECT_EQ(styles(*importHostDocument(folder.url("doc.xml"))),
              "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; b<r> P 1A; c<r> P 1A");
    EXPECT_EQ(styles(*importHostDocument(folder.url("doc.xml"), 1)),
              "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; c<r> P 1A");
}

// A DTD that would take the parse past its bounds: the import finishes with what was stored.
TEST(DtdStyles, HostileDtdKeepsWhatWasStored) {
    harness::ComApartment com;
    std::string dtd = "<!ELEMENT r (a, b)><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY><!ENTITY % l0 'x,'>";
    for (int level = 1; level <= 10; ++level) {
        dtd += "<!ENTITY % l" + std::to_string(level) + " '";
        for (int k = 0; k < 10; ++k) dtd += "&#37;l" + std::to_string(level - 1) + ";";
        dtd += "'>";
    }
    dtd += "<!ELEMENT big (%l10;)><!ELEMENT after EMPTY>";
    TempFolder folder;
    folder.write("doc.xml", kDoc);
    folder.write("d.dtd", dtd);
    const auto doc = importHostDocument(folder.url("doc.xml"));
    EXPECT_EQ(styles(*doc), "[Default]<> P 0; r<[Default]> P 2; a<r> P 19; b<r> P 1A");
    // Imported from its path, the document's own load reads the DTD too, and fails on it.
    int result = 0;
    try {
        importPath(folder.url("doc.xml"));
    } catch (ResultCodeException code) {
        result = code;
    }
    EXPECT_EQ(result, ResultParseError);
}

}  // namespace
