// Documents imported through the loaded filter from every kind of source.
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Outcome;
using e2e::Para;
using e2e::Source;

// GoogleTest builds a new fixture for each test, and the locals of a test body are destroyed
// before the fixture's members. The COM pointers a test holds are thus released while the
// apartment still exists.
class ImportDocuments : public ::testing::Test {
  protected:
    e2e::ComApartment com;
};

const Source kAllSources[] = {Source::Path, Source::Bytes, Source::Global, Source::File, Source::Dom};

// One document with the cases that shape text: indentation between elements, padding inside a
// title, a line break within a sentence, an empty element, and a sentence made of text, an entity,
// a comment and a CDATA section.
const std::string kBook =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE book [<!ENTITY co \"Quill\">]>\n"
    "<book>\n"
    "  <title>  Rivers  </title>\n"
    "  <section>\n"
    "    <para>Most rivers start\n      as springs &amp; melting snow.</para>\n"
    "    <note/>\n"
    "    <para>Published by &co;<!-- a comment --> for <![CDATA[all]]> readers.</para>\n"
    "  </section>\n"
    "</book>\n";

TEST_F(ImportDocuments, EverySourceGivesTheSameDocument) {
    // Leading and trailing white space goes, and a run of it inside becomes one space, so "start\n
    // as" reads "start as". Indentation between elements makes no paragraph, while the empty note
    // makes an empty one.
    const std::vector<Para> expected = {
        {"Rivers", "title"},
        {"Most rivers start as springs & melting snow.", "para"},
        {"", "note"},
        {"Published by Quill for all readers.", "para"},
    };
    for (Source source : kAllSources) {
        SCOPED_TRACE(e2e::sourceName(source));
        Outcome outcome = e2e::importAs(source, kBook);
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(e2e::paragraphs(outcome.doc), expected);
        // Styles follow the order in which element names first appear, after the base style. The
        // second para adds none, and section has one although no paragraph carries it.
        EXPECT_EQ(e2e::styleNames(outcome.doc),
                  (std::vector<std::string>{"[Default]", "book", "title", "section", "para", "note"}));
        // Only the sources that hand over the document's bytes report how many were used; for a
        // path and a host document the count is 0.
        const bool inMemory = source == Source::Bytes || source == Source::Global || source == Source::File;
        EXPECT_EQ(outcome.used, inMemory ? kBook.size() : 0u);
    }
}

TEST_F(ImportDocuments, CdataAndEntityTextFromEverySource) {
    const std::string doc =
        "<!DOCTYPE doc [<!ENTITY e \"  x  <q>in q</q><x/>\"><!ENTITY n \"[&e;]\">]>"
        "<doc><p>a <![CDATA[<b>  c</b>]]> &n; z</p><w>&e;</w><p>end</p></doc>";
    // Entity n unfolds to "[", the content of e, and "]". The q inside e ends the running p after
    // "a <b> c</b> [ x", and the text after the empty x opens a second p with "] z". Tags within
    // the CDATA section stay plain text, but its double space shrinks to one like any other.
    const std::vector<Para> expected = {
        {"a <b> c</b> [ x", "p"},
        {"in q", "q"},
        {"", "x"},
        {"] z", "p"},
        {"x", "w"},
        {"in q", "q"},
        {"", "x"},
        {"end", "p"},
    };
    for (Source source : kAllSources) {
        SCOPED_TRACE(e2e::sourceName(source));
        Outcome outcome = e2e::importAs(source, doc);
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(e2e::paragraphs(outcome.doc), expected);
    }
}

// Two sections with white space between them are two texts of the paragraph, parted by a space.
TEST_F(ImportDocuments, CdataSectionsPartedByWhiteSpaceStayApart) {
    Outcome outcome =
        e2e::importAs(Source::Bytes, "<doc><p><![CDATA[ab]]> <![CDATA[cd]]>\n<![CDATA[ef]]></p></doc>");
    ASSERT_EQ(outcome.code, ResultOk);
    // The first gap is a space and the second a newline; both come out as a single space.
    EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{"ab cd ef", "p"}}));
}

TEST_F(ImportDocuments, HostDocumentKeepsItsEntityContentAndTakesItsCdataNormalised) {
    IXMLDOMDocumentPtr host = e2e::hostDocument(
        "<!DOCTYPE doc [<!ENTITY e \"  s  p  \">]><doc><p>&e;</p><p><![CDATA[  c  d ]]></p></doc>");
    // Here the document travels in the parameters, which keeps the host's pointer in the test's
    // hands so that its tree can be examined after the import.
    FilterParams params = FilterParamsBuilder().hostDocument(host).build();
    Outcome outcome = e2e::importAs(Source::Bytes, "", params);
    ASSERT_EQ(outcome.code, ResultOk);
    EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{"s p", "p"}, {"c d", "p"}}));
    BSTR xml = nullptr;
    ASSERT_EQ(host->get_xml(&xml), S_OK);
    // The text is copied before the BSTR is freed, since the checks and their messages below still
    // use it.
    const std::string text = e2e::narrow(xml);
    SysFreeString(xml);
    // The entity's text is normalised in the imported paragraph only: the host's tree still holds
    // the reference. The CDATA section, in contrast, is rewritten in place, from "  c  d " to "c
    // d".
    EXPECT_NE(text.find("<p>&e;</p>"), std::string::npos) << text;
    EXPECT_NE(text.find("<![CDATA[c d]]>"), std::string::npos) << text;
}

TEST_F(ImportDocuments, EverySourceReportsADocumentThatDoesNotParse) {
    for (Source source : kAllSources) {
        if (source == Source::Dom) continue;  // a host document that did not load has no children
        SCOPED_TRACE(e2e::sourceName(source));
        EXPECT_EQ(e2e::importAs(source, "<doc><p>open</doc>").code, ResultParseError);
    }
}

// A DTD whose parameter entities expand beyond all measure fails the document's load, which ends.
TEST_F(ImportDocuments, EverySourceReportsADocumentWhoseDtdExpandsWithoutEnd) {
    // Level 0 is "a," and each of the nine levels above refers ten times to the one below, so %l9;
    // stands for 10^9 copies, about two thousand million characters, from a DTD of little more
    // than a kilobyte.
    std::string dtd = "<!ENTITY % l0 \"a,\">";
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY % l" + std::to_string(level) + " \"";
        // &#37; is the character reference for the percent sign. It puts the reference into the
        // entity's value as text, so declaring a level stays cheap and the expansion starts only
        // where %l9; is used.
        for (int k = 0; k < 10; ++k) dtd += "&#37;l" + std::to_string(level - 1) + ";";
        dtd += "\">";
    }
    // The declarations sit in an external file because XML allows a parameter entity reference
    // inside a declaration only in the external subset, not between the brackets of a DOCTYPE.
    FileSource bomb(dtd + "<!ELEMENT doc (%l9;p)>");
    const std::string doc = "<!DOCTYPE doc SYSTEM \"" + bomb.path() + "\"><doc><p>t</p></doc>";
    for (Source source : kAllSources) {
        if (source == Source::Dom) continue;  // a host document that did not load has no children
        SCOPED_TRACE(e2e::sourceName(source));
        EXPECT_EQ(e2e::importAs(source, doc).code, ResultParseError);
    }
}

// An external parsed entity's text and elements are imported where it is referenced, from every
// source; one that cannot be read leaves its reference empty (a separator, as an empty internal entity
// gives) and the rest of the document stands.
TEST_F(ImportDocuments, ExternalEntityTextIsImportedFromEverySource) {
    FileSource chapter("<q>Chapter</q> one");
    // The second entity names the chapter's path with ".missing" added, a file this test does not
    // create.
    const std::string doc = "<!DOCTYPE doc [<!ENTITY ch SYSTEM \"" + chapter.path() +
                            "\"><!ENTITY gone SYSTEM \"" + chapter.path() +
                            ".missing\">]>"
                            "<doc><p>Before &ch; after</p><p>[&gone;]</p></doc>";
    // The q from the chapter splits the first paragraph in two: "Before" ends at it, and the
    // chapter's remaining "one" runs on into the "after" that follows the reference.
    const std::vector<Para> expected = {
        {"Before", "p"},
        {"Chapter", "q"},
        {"one after", "p"},
        {"[ ]", "p"},
    };
    for (Source source : kAllSources) {
        SCOPED_TRACE(e2e::sourceName(source));
        Outcome outcome = e2e::importAs(source, doc);
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(e2e::paragraphs(outcome.doc), expected);
    }
}

TEST_F(ImportDocuments, TrailingPaddingIsLeftOutOfTheCount) {
    const std::string doc = "<doc><p>padded</p></doc>";
    // Only these three sources report a count of bytes; the others give 0, as
    // EverySourceGivesTheSameDocument shows.
    for (Source source : {Source::Bytes, Source::Global, Source::File}) {
        SCOPED_TRACE(e2e::sourceName(source));
        // The string is built from a count and a character because zero bytes in a plain literal
        // would end it. The document has 24 bytes, so 29 go in and 24 must be reported.
        Outcome outcome = e2e::importAs(source, doc + std::string(5, '\0'));
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(outcome.used, doc.size());
        EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{"padded", "p"}}));
    }
}

TEST_F(ImportDocuments, DocumentsInOtherEncodingsImportAndTheirPaddingIsLeftOutWhereItIsFound) {
    std::string ucs4;
    // Each character becomes four bytes, three zeros and then its code, high byte first. Zero
    // bytes are thus part of the document itself, and padding can be told from it only in whole
    // characters: 22 characters give 88 bytes, and the padded case passes 96 but still reports 88.
    for (char c : std::string("<doc><p>wide</p></doc>")) ucs4 += std::string(3, '\0') + c;
    // The escape sequences switch to a two-byte character set and back to ASCII. The four bytes
    // between them are two characters, hence the two question marks expected from the narrowed
    // text.
    const std::string jis =
        "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><doc><p>\x1B$BF|K\\\x1B(B</p></doc>";
    const struct {
        const char* what;
        std::string bytes;
        DWORD used;
        std::string text;
    } cases[] = {
        {"UCS-4", ucs4, static_cast<DWORD>(ucs4.size()), "wide"},
        {"UCS-4 padded", ucs4 + std::string(8, '\0'), static_cast<DWORD>(ucs4.size()), "wide"},
        {"ISO-2022-JP", jis, static_cast<DWORD>(jis.size()), "??"},
        // Not read by the character scan, the parser takes the padding for the end of the input.
        {"ISO-2022-JP padded", jis + std::string(3, '\0'), static_cast<DWORD>(jis.size() + 3), "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = e2e::importAs(Source::Bytes, c.bytes);
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(outcome.used, c.used);
        EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{c.text, "p"}}));
    }
}

TEST_F(ImportDocuments, DocumentAboveTenMegabytesImportsWhole) {
    // Sources, byte arrays and result streams of megabytes take other memory than small ones.
    std::string doc = "<doc>";
    // 12288 paragraphs of 1000 filler characters, their number and their tags come to about 12.4
    // million bytes, clear of ten megabytes by either way of counting.
    const std::size_t count = 12 * 1024;
    for (std::size_t i = 0; i < count; ++i)
        doc += "<p>" + std::to_string(i) + std::string(1000, 'x') + "</p>";
    doc += "</doc>";
    for (Source source : {Source::Bytes, Source::Global}) {
        SCOPED_TRACE(e2e::sourceName(source));
        Outcome outcome = e2e::importAs(source, doc);
        ASSERT_EQ(outcome.code, ResultOk);
        const std::vector<Para> paragraphs = e2e::paragraphs(outcome.doc);
        ASSERT_EQ(paragraphs.size(), count);
        // Each paragraph starts with its own index, so a lost, repeated or misplaced one shows.
        // The assertions stop at the first mismatch instead of reporting thousands.
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(paragraphs[i].text, std::to_string(i) + std::string(1000, 'x')) << i;
            ASSERT_EQ(paragraphs[i].style, "p") << i;
        }
        EXPECT_EQ(outcome.used, doc.size());
    }
}

// What one element's style must state. The parent is a style number counted from 1, not an index
// into the list of styles.
struct StyleCase {
    const char* what;
    const char* name;
    std::uint16_t parent;
    std::uint16_t type;
};

TEST_F(ImportDocuments, StylesOfElementsWithoutRules) {
    Outcome outcome = e2e::importAs(Source::Bytes, "<doc><s><p>text</p></s></doc>");
    ASSERT_EQ(outcome.code, ResultOk);
    const auto& styles = outcome.doc.styles;
    ASSERT_EQ(styles.size(), 4u);
    const StyleCase cases[] = {
        {"the document element derives from the base style", "doc", 1, 1},
        {"a child derives from its parent's style", "s", 2, 1},
        {"a grandchild derives from its parent's style", "p", 3, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Index 0 is the base style, which is number 1, so case i is found at index i + 1 and has
        // number i + 2. The p at index 3 names parent 3, which is s at index 2.
        const auto& s = styles[i + 1];
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(e2e::narrow(s.styleName), cases[i].name);
        EXPECT_EQ(s.record.parentNumber, cases[i].parent);
        EXPECT_EQ(s.record.styleType, cases[i].type);
        // Without a rule a style states its weight and its line spacing, and nothing else.
        EXPECT_EQ(s.record.fontRecord.lfWeight, 400);
        EXPECT_EQ(s.record.charPresence, 0x4u);
        EXPECT_EQ(s.record.paraDef.lineSpacing, 100);
        EXPECT_EQ(s.record.paraPresence, 0x40u);
        EXPECT_EQ(s.record.paraDef.alignment, 0);
    }
}

TEST_F(ImportDocuments, HostDocumentComesBackChanged) {
    IXMLDOMDocumentPtr host = e2e::hostDocument("<doc><p>  two   words </p><e/></doc>");
    FilterParams params = FilterParamsBuilder().hostDocument(host).build();
    HGLOBAL result = nullptr;
    // Preset to a value that is not the expected one, so the 0 checked below shows that the import
    // wrote the count itself.
    DWORD used = 7;
    ASSERT_EQ(e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &used),
              ResultOk);
    // The caller owns the result block. It is freed unread, since this test looks only at what
    // happened to the host's tree.
    GlobalFree(result);
    EXPECT_EQ(used, 0u);
    BSTR xml = nullptr;
    ASSERT_EQ(host->get_xml(&xml), S_OK);
    const std::string text = e2e::narrow(xml);
    SysFreeString(xml);
    // The text is written back normalised; the empty element holds its (emptied) placeholder.
    EXPECT_NE(text.find("<p>two words</p>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<e/>"), std::string::npos) << text;
}

TEST_F(ImportDocuments, SecondPassImportsTheHostsNodeWithTheWholeDocumentsStyles) {
    IXMLDOMDocumentPtr host = e2e::hostDocument("<doc><h>title</h><p>one</p><q>two</q></doc>");
    IXMLDOMElement* rootRaw = nullptr;
    ASSERT_EQ(host->get_documentElement(&rootRaw), S_OK);
    // The getter has already added a reference for its caller; false makes the smart pointer take
    // that one over without adding another, which would never be released.
    IXMLDOMElementPtr root(rootRaw, false);
    IXMLDOMNodeList* children = nullptr;
    ASSERT_EQ(root->get_childNodes(&children), S_OK);
    IXMLDOMNodeListPtr list(children, false);
    IXMLDOMNode* q = nullptr;
    // The list counts from 0, so index 2 is the q, the third child.
    ASSERT_EQ(list->get_item(2, &q), S_OK);
    IXMLDOMNodePtr node(q, false);
    FilterParams params = FilterParamsBuilder().hostDocument(host).secondPassNode(node).build();
    Outcome outcome = e2e::importAs(Source::Bytes, "", params);
    ASSERT_EQ(outcome.code, ResultOk);
    EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{"two", "q"}}));
    // Only q gives a paragraph, yet h and p have their styles too: the list is the same as for the
    // whole document, so style numbers agree between passes.
    EXPECT_EQ(e2e::styleNames(outcome.doc), (std::vector<std::string>{"[Default]", "doc", "h", "p", "q"}));
}

TEST_F(ImportDocuments, TheFirstPassTakesTheStylesOfElementsInsideEntities) {
    IXMLDOMDocumentPtr host = e2e::hostDocument(
        "<!DOCTYPE doc [<!ENTITY e \"<h>title</h>\">]><doc>&e;<p>one</p><q>two &e;</q></doc>");
    IXMLDOMElement* rootRaw = nullptr;
    ASSERT_EQ(host->get_documentElement(&rootRaw), S_OK);
    IXMLDOMElementPtr root(rootRaw, false);
    IXMLDOMNode* q = nullptr;
    ASSERT_EQ(root->get_lastChild(&q), S_OK);
    IXMLDOMNodePtr node(q, false);
    FilterParams params = FilterParamsBuilder().hostDocument(host).secondPassNode(node).build();
    Outcome outcome = e2e::importAs(Source::Bytes, "", params);
    ASSERT_EQ(outcome.code, ResultOk);
    EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{"two", "q"}, {"title", "h"}}));
    // h stands before p because the first child of doc is the reference to e, and the walk that
    // collects styles goes into it. The q alone would have given h only after q.
    EXPECT_EQ(e2e::styleNames(outcome.doc), (std::vector<std::string>{"[Default]", "doc", "h", "p", "q"}));
}

}  // namespace
