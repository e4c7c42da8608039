// The walk and the element mapping: small documents with rules, and the paragraphs they give.
#include "import/dom/dom_calls.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Para;
using harness::Rule;

// Each case pairs a small document and its rules with the full list of paragraphs expected from
// it, every paragraph given as its text and style name. The one parameterised test imports the
// case and compares the whole list, so an extra, missing or reordered paragraph fails as surely as
// a wrong text. The tables below feed that test, and the plain fixture further down covers links
// and element search, which paragraphs can't show. A rule is an element name, a display code and,
// where given, a white-space code.
struct WalkCase {
    const char* what;
    const char* xml;
    std::vector<Rule> rules;
    std::vector<Para> paragraphs;
};

// The apartment is a fixture member, so it is constructed before the test body runs and destroyed
// after the body's locals, among them the imported document.
class Walk : public ::testing::TestWithParam<WalkCase> {
  protected:
    harness::ComApartment com;
};

TEST_P(Walk, Paragraphs) {
    const WalkCase& c = GetParam();
    auto doc = harness::importBytes(c.xml, c.rules);
    // The case's description goes into the failure message because the generated test name carries
    // only an index.
    EXPECT_EQ(harness::paragraphs(*doc), c.paragraphs) << c.what;
}

// Display code 6 makes an element inline here: its text joins the running paragraph after one
// space. An empty inline element still brings its separator, so "one<em/>two" becomes "one", a
// space, nothing, a space, "two", which is "one  two" with two spaces. Code 13 is the transparent
// one, where an empty element leaves neither paragraph nor space. Codes 21 and 22 drop the
// element's own text. A third value of 3 keeps white space as written, and a rule without it
// collapses runs to one space.
const WalkCase kWalkCases[] = {
    {"blocks without rules open paragraphs; white space collapses",
     "<doc><p>  Hello \t world\n</p><p>Two</p></doc>",
     {},
     {{"Hello world", "p"}, {"Two", "p"}}},
    {"an empty element without a rule yields an empty paragraph",
     "<doc><p>a</p><e/><p>b</p></doc>",
     {},
     {{"a", "p"}, {"", "e"}, {"b", "p"}}},
    {"an empty transparent element yields nothing",
     "<doc><p>a</p><e/><p>b</p></doc>",
     {{u"e", 13}},
     {{"a", "p"}, {"b", "p"}}},
    {"names alike in length and ends, taken in turn, keep their own rules",
     "<doc><p>a<bxb>b</bxb><byb>c</byb><bxb>d</bxb><byb>e</byb></p></doc>",
     {{u"bxb", 6}, {u"byb", 22}},
     {{"a b d", "p"}}},
    {"a rule differing in letter case is not taken",
     "<doc><p>a</p><p>b</p></doc>",
     {{u"P", 6}},
     {{"a", "p"}, {"b", "p"}}},
    {"texts around an inline element are joined by one space",
     "<doc><p>one <em>two</em> three</p></doc>",
     {{u"em", 6}},
     {{"one two three", "p"}}},
    {"the placeholder inside a running paragraph gives the separator alone",
     "<doc><p>one<em/>two</p></doc>",
     {{u"em", 6}},
     {{"one  two", "p"}}},
    {"a suppressed element drops its own text, also after an empty child",
     "<doc><p>keep<h>drop<x/>second</h></p><p>next</p></doc>",
     {{u"h", 21}, {u"x", 14}},
     {{"keep", "p"}, {"next", "p"}}},
    {"text after a suppressed element without element children is kept",
     "<doc><p>a<h>hidden</h>b</p></doc>",
     {{u"h", 22}},
     {{"a b", "p"}}},
    {"a child element of a suppressed element imports its own text",
     "<doc><p>a<h>gone<em>shown</em>gone too</h>b</p></doc>",
     {{u"h", 21}, {u"em", 6}},
     {{"a shown b", "p"}}},
    {"comments add no text; CDATA sections and entity content are text of the paragraph",
     "<!DOCTYPE doc [<!ENTITY e \"entity\">]><doc><p>a<!--c--><![CDATA[cdata]]>&e;b</p></doc>",
     {},
     {{"a cdata entity b", "p"}}},
    {"white space is kept under a keeping white-space code",
     "<doc><pre>  a  b </pre></doc>",
     {{u"pre", 7, 3}},
     {{"  a  b ", "pre"}}},
    {"a white-space-only text under collapsing adds nothing",
     "<doc><p xml:space=\"preserve\">a<em> </em>b</p></doc>",
     {{u"em", 6}},
     {{"a b", "p"}}},
    {"a kept text continuing a paragraph keeps its spaces",
     "<doc><p>a<em> x </em>b</p></doc>",
     {{u"em", 6, 3}},
     {{"a  x  b", "p"}}},
    {"a list item is a block",
     "<doc><li>first</li><li>second</li></doc>",
     {{u"li", 23}},
     {{"first", "li"}, {"second", "li"}}},
    {"table displays are laid out as blocks",
     "<doc><t><r><c>cell</c></r></t></doc>",
     {{u"t", 11}, {u"r", 16}, {u"c", 19}},
     {{"cell", "c"}}},
    {"a block's text after a nested block starts a new paragraph",
     "<doc><d>one<p>two</p>three</d></doc>",
     {},
     {{"one", "d"}, {"two", "p"}, {"three", "d"}}},
    {"a child of the same style keeps the paragraph going",
     "<doc><p>one<p>two</p>three</p></doc>",
     {},
     {{"one", "p"}, {"two three", "p"}}},
    {"each text takes the white-space code of its own parent, also after a child ends",
     "<doc><pre>a  b<i>c  d</i>e  f<x>g  h</x>i  j</pre>k  l</doc>",
     {{u"pre", 7, 3}, {u"i", 6}},
     {{"a  b c d e  f", "pre"}, {"g h", "x"}, {"i  j", "pre"}, {"k l", "doc"}}},
    {"elements of alternating names take their own styles",
     "<doc><a>1<b>2</b>3</a><b>4<a>5</a></b></doc>",
     {},
     {{"1", "a"}, {"2", "b"}, {"3", "a"}, {"4", "b"}, {"5", "a"}}},
    {"an inline document element takes the base style as paragraph style",
     "<doc>text</doc>",
     {{u"doc", 6}},
     {{"text", "[Default]"}}},
};

// CDATA sections are text, and an entity's content stands where its reference stands.
const WalkCase kTextSourceCases[] = {
    {"a CDATA section in a block keeps its markup characters as text",
     "<doc><p>a<![CDATA[<foo>]]>b</p></doc>",
     {},
     {{"a <foo> b", "p"}}},
    {"a CDATA section alone opens its element's paragraph, without placeholder",
     "<doc><p><![CDATA[only]]></p><q/></doc>",
     {},
     {{"only", "p"}, {"", "q"}}},
    {"a CDATA section in an inline element collapses under its element's rule",
     "<doc><p>x <em><![CDATA[  y   z  ]]></em> w</p></doc>",
     {{u"em", 6}},
     {{"x y z w", "p"}}},
    {"a CDATA section under a keeping white-space code keeps its spaces",
     "<doc><pre><![CDATA[  a  <b> ]]></pre></doc>",
     {{u"pre", 7, 3}},
     {{"  a  <b> ", "pre"}}},
    {"a CDATA section of white space only adds nothing under collapsing",
     "<doc><p>a<![CDATA[   ]]>b</p></doc>",
     {},
     {{"a b", "p"}}},
    {"a CDATA section in a suppressed element is dropped",
     "<doc><p>a<h><![CDATA[gone]]></h>b</p></doc>",
     {{u"h", 22}},
     {{"a b", "p"}}},
    {"entity text continues the paragraph",
     "<!DOCTYPE doc [<!ENTITY e \"hello\">]><doc>a &e; b</doc>",
     {},
     {{"a hello b", "doc"}}},
    {"markup inside an entity is walked as children of the reference's parent",
     "<!DOCTYPE doc [<!ENTITY e \"one <em>two</em> three\">]><doc><p>a &e; b</p></doc>",
     {{u"em", 6}},
     {{"a one two three b", "p"}}},
    {"a block inside an entity opens its own paragraph",
     "<!DOCTYPE doc [<!ENTITY e \"<q>quoted</q>\">]><doc><p>a&e;b</p></doc>",
     {},
     {{"a", "p"}, {"quoted", "q"}, {"b", "p"}}},
    {"nested entities expand in place",
     "<!DOCTYPE doc [<!ENTITY in \"inner\"><!ENTITY out \"x &in; y\">]><doc><p>a &out; b</p></doc>",
     {},
     {{"a x inner y b", "p"}}},
    {"entity text takes the white-space code of the reference's parent",
     "<!DOCTYPE doc [<!ENTITY e \"  s  p  \">]><doc><pre>&e;</pre></doc>",
     {{u"pre", 7, 3}},
     {{"  s  p  ", "pre"}}},
    {"one entity's shared content is imported unchanged by each reference",
     "<!DOCTYPE doc [<!ENTITY e \"  s  p  \">]><doc><p>&e;</p><pre>&e;</pre><p>&e;</p></doc>",
     {{u"pre", 7, 3}},
     {{"s p", "p"}, {"  s  p  ", "pre"}, {"s p", "p"}}},
    {"an empty element inside an entity yields an empty paragraph",
     "<!DOCTYPE doc [<!ENTITY e \"<x/>\">]><doc><p>a</p>&e;<p>b</p></doc>",
     {},
     {{"a", "p"}, {"", "x"}, {"b", "p"}}},
    {"an empty inline element inside an entity gives the separator alone",
     "<!DOCTYPE doc [<!ENTITY e \"<em/>\">]><doc><p>one&e;two</p></doc>",
     {{u"em", 6}},
     {{"one  two", "p"}}},
    {"an empty transparent element inside an entity yields nothing",
     "<!DOCTYPE doc [<!ENTITY e \"<x/>\">]><doc><p>a</p>&e;<p>b</p></doc>",
     {{u"x", 13}},
     {{"a", "p"}, {"b", "p"}}},
    {"entity text in a suppressed element is dropped",
     "<!DOCTYPE doc [<!ENTITY e \"gone\">]><doc><p>a<h>&e;</h>b</p></doc>",
     {{u"h", 22}},
     {{"a b", "p"}}},
};

// Tests are numbered by their position in the table, so a case inserted in the middle shifts the
// numbers of those after it, and a filter that names an index then selects another case. Adding at
// the end avoids this.
INSTANTIATE_TEST_SUITE_P(TextSources, Walk, ::testing::ValuesIn(kTextSourceCases));

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of WalkCase. Without it the parameter would be printed as a dump of the struct's bytes.
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.what;
}

// The prefix has to differ from TextSources, since one suite can't be instantiated twice under the
// same name.
INSTANTIATE_TEST_SUITE_P(Documents, Walk, ::testing::ValuesIn(kWalkCases));

class WalkDom : public ::testing::Test {
  protected:
    harness::ComApartment com;
};

TEST_F(WalkDom, LinksOnlyWhenAskedAndOnlyWithHref) {
    // The first "a" has an href and a nested element, the second has no href. Both are inline, so
    // all the text lands in one paragraph and the first text block is enough to look at.
    const char* xml = "<doc><p>x <a href=\"u1\">in <b>bold</b> out</a> <a>plain</a></p></doc>";
    const std::vector<Rule> rules = {{u"a", 6}, {u"b", 6}};
    {
        auto doc = harness::importBytes(xml, rules);
        // No parameters are passed here, so the href alone must not make a link.
        EXPECT_TRUE(doc->textBlocks()[0]->links().empty());
    }
    FilterParams params = harness::emptyParams();
    // This bit is the only thing that matters between the two imports; the document and the rules
    // are the same.
    params.importFlags = 0x400;
    auto doc = harness::importBytes(xml, rules, &params);
    const auto& links = doc->textBlocks()[0]->links();
    // One link, not two: the "a" without an href adds none. The assertion also guards the access
    // to the first link below.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->linkUrl, u"u1");
    // Text after a nested element inside the link is no longer part of it.
    std::string linked;
    // A link value of 0 marks a run outside any link. The joined text begins with a space because
    // the space that parts "x" from "in" belongs to the linked run.
    for (const auto& r : harness::runs(*doc)) {
        if (r.link != 0) linked += r.text;
    }
    EXPECT_EQ(linked, " in bold");
}

TEST_F(WalkDom, FindElementByNameSearchesDescendantsInDocumentOrder) {
    // The reader is given the address of the parameters, so they are declared first and outlive
    // it.
    FilterParams params = harness::emptyParams();
    QdCssFormatter reader(&params);
    const std::string xml = "<doc><a><t n=\"1\"/></a><t n=\"2\"/><!--t--><?t x?></doc>";
    // The size counts the bytes of the text without its terminating NUL.
    DWORD count = static_cast<DWORD>(xml.size());
    IXMLDOMDocumentPtr doc = reader.loadDocument(reinterpret_cast<const BYTE*>(xml.data()), &count);
    IXMLDOMNodePtr docNode = dom::asNode(doc);
    struct Case {
        const char* name;
        bool found;
        const char* n;
    };
    // The "t" with n="1" is nested deeper but comes earlier in the document than the one with
    // n="2". A breadth-first search would meet n="2" first, so expecting "1" pins down a
    // depth-first search in document order. "T" shows that letter case counts, and "x" that an
    // instruction's target is not taken for an element.
    const Case cases[] = {
        {"t", true, "1"}, {"a", true, nullptr}, {"T", false, nullptr}, {"x", false, nullptr}};
    for (const auto& c : cases) {
        // A fresh pointer for each case keeps an earlier match from passing for this one's result.
        IXMLDOMNodePtr found;
        EXPECT_EQ(reader.findElementByName(docNode, c.name, found), c.found) << c.name;
        // A null n means that only the return value is checked.
        if (c.n != nullptr) {
            ASSERT_TRUE(found);
            // The range widens exactly one character, so n in the table must be one character
            // long; "12" would be compared as "1".
            EXPECT_EQ(dom::attributeValue(found, u"n"), std::u16string(c.n, c.n + 1)) << c.name;
        }
    }
}

}  // namespace
