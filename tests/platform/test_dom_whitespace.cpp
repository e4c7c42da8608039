// White-space-only text with preserveWhiteSpace off and on.
#include <string>
#include <vector>

#include "dom_test_support.h"

using namespace domtest;

namespace {

struct WhiteSpaceCase {
    const char* xml;
    const char* dropped;    // shape of the document element's children, preserveWhiteSpace off
    const char* preserved;  // the same with it on
};

class DomWhiteSpace : public ::testing::TestWithParam<WhiteSpaceCase> {};

TEST_P(DomWhiteSpace, ChildrenOfTheDocumentElement) {
    EXPECT_EQ(shapeOf(rootOf(parsed(GetParam().xml, false))), GetParam().dropped);
    EXPECT_EQ(shapeOf(rootOf(parsed(GetParam().xml, true))), GetParam().preserved);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DomWhiteSpace,
    ::testing::Values(
        WhiteSpaceCase{"<a> </a>", "", "3:#text"},
        WhiteSpaceCase{"<a>\r\n\t <b/> </a>", "1:b", "3:#text 1:b 3:#text"},
        // Only XML white space counts: a no-break space is text.
        WhiteSpaceCase{"<a>\xC2\xA0</a>", "3:#text", "3:#text"},
        WhiteSpaceCase{"<a> x </a>", "3:#text", "3:#text"},
        // CDATA sections are never dropped.
        WhiteSpaceCase{"<a><![CDATA[ ]]></a>", "4:#cdata-section", "4:#cdata-section"},
        // A character reference to a space is white space once parsed.
        WhiteSpaceCase{"<a>&#32;</a>", "", "3:#text"},
        WhiteSpaceCase{"<a xml:space='preserve'> <b> </b></a>", "3:#text 1:b", "3:#text 1:b"},
        WhiteSpaceCase{"<a xml:space='preserve'><b xml:space='default'> </b> </a>", "1:b 3:#text",
                       "1:b 3:#text"},
        // xml:space may come from a default the document type declares.
        WhiteSpaceCase{"<!DOCTYPE a [<!ATTLIST a xml:space (default|preserve) 'preserve'>]><a> <b/></a>",
                       "3:#text 1:b", "3:#text 1:b"},
        WhiteSpaceCase{"<!DOCTYPE a [<!ATTLIST b xml:space (default|preserve) 'default'>]>"
                       "<a xml:space='preserve'> <b> </b></a>",
                       "3:#text 1:b", "3:#text 1:b"},
        // Around an entity reference as anywhere else.
        WhiteSpaceCase{"<!DOCTYPE a [<!ENTITY e '<b> </b> '>]><a> &e; <c> </c></a>", "5:e 1:c",
                       "3:#text 5:e 3:#text 1:c"},
        // Markup that makes a node of its own ends the white space before it.
        WhiteSpaceCase{"<a> <!--c--> x</a>", "8:#comment 3:#text", "3:#text 8:#comment 3:#text"},
        WhiteSpaceCase{"<a> <?p?> </a>", "7:p", "3:#text 7:p 3:#text"},
        WhiteSpaceCase{"<a> <![CDATA[x]]> </a>", "4:#cdata-section", "3:#text 4:#cdata-section 3:#text"},
        // Sections that only dropped white space parts stay two sections.
        WhiteSpaceCase{"<a><![CDATA[x]]> <![CDATA[y]]></a>", "4:#cdata-section 4:#cdata-section",
                       "4:#cdata-section 3:#text 4:#cdata-section"},
        WhiteSpaceCase{"<a><![CDATA[x]]>\r\n\t<![CDATA[y]]> <![CDATA[z]]></a>",
                       "4:#cdata-section 4:#cdata-section 4:#cdata-section",
                       "4:#cdata-section 3:#text 4:#cdata-section 3:#text 4:#cdata-section"},
        // White space with a reference in the same text is text.
        WhiteSpaceCase{"<a> &amp; </a>", "3:#text", "3:#text"},
        WhiteSpaceCase{"<a> &#32;<b/>&#32;x</a>", "1:b 3:#text", "3:#text 1:b 3:#text"},
        // Each run of white space between siblings of any kind, however many there are.
        WhiteSpaceCase{"<a> <b/> <b/>\n<!--c-->\t<?p?> x <b/> </a>", "1:b 1:b 8:#comment 7:p 3:#text 1:b",
                       "3:#text 1:b 3:#text 1:b 3:#text 8:#comment 3:#text 7:p 3:#text 1:b 3:#text"},
        // Another namespace's "space" attribute is not xml:space.
        WhiteSpaceCase{"<a xmlns:s='urn:s' s:space='preserve'> <b/></a>", "1:b", "3:#text 1:b"}));

TEST(DomWhiteSpace, InheritedPreserveReachesDescendants) {
    IXMLDOMDocumentPtr doc =
        parsed("<a xml:space='preserve'><b><c> </c></b><d xml:space='default'> </d></a>");
    auto kids = childrenOf(rootOf(doc));
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(shapeOf(childrenOf(kids[0])[0]), "3:#text");
    EXPECT_EQ(shapeOf(kids[1]), "");
}

// White space that the parser hands over before it reaches the markup after it (a tab among line
// ends) is held back: between two sections it goes, and is no part of the text after them.
TEST(DomWhiteSpace, WhiteSpaceBetweenSectionsStaysOutOfTheTextAfterThem) {
    auto kids = childrenOf(rootOf(parsed("<a><![CDATA[x]]>\n\n\t\n<![CDATA[y]]>z</a>", false)));
    ASSERT_FALSE(kids.empty());
    EXPECT_EQ(dataOf(kids.back()), "z");
    EXPECT_EQ(kids.size(), 3u);
}

// However long the white space between two sections is, each keeps its own text.
TEST(DomWhiteSpace, SectionsPartedByWhiteSpaceKeepTheirText) {
    for (const std::string& run : {std::string(" "), std::string(1000, '\n'), std::string(100000, ' ')}) {
        auto kids = childrenOf(rootOf(parsed("<a><![CDATA[x]]>" + run + "<![CDATA[y]]></a>", false)));
        ASSERT_EQ(kids.size(), 2u) << run.size();
        EXPECT_EQ(dataOf(kids[0]), "x");
        EXPECT_EQ(dataOf(kids[1]), "y");
    }
}

TEST(DomWhiteSpace, TextKeepsItsOwnSpaces) {
    IXMLDOMDocumentPtr doc = parsed("<a>  two  words \n</a>");
    EXPECT_EQ(dataOf(childrenOf(rootOf(doc))[0]), "  two  words \n");
}

// Text that starts with white space keeps all of it, however the parser hands it over: in
// pieces around references, or in several reads when it is long.
TEST(DomWhiteSpace, TextStartingWithWhiteSpaceKeepsAllOfIt) {
    const std::string spaces(1000, ' ');
    const std::string manySpaces(100000, ' ');  // more than the parser reads at a time
    struct Case {
        std::string xml;
        std::string text;  // the document element's last child's data
    };
    const Case cases[] = {
        {"<a> &amp; </a>", " & "},
        {"<a>\n\t&#65;</a>", "\n\tA"},
        {"<a> &#32; &#32;x</a>", "    x"},
        {"<a>" + spaces + "&lt;</a>", spaces + "<"},
        {"<a>" + spaces + "x" + spaces + "</a>", spaces + "x" + spaces},
        {"<a><b/>" + spaces + "<!--c-->" + spaces + "y</a>", spaces + "y"},
        {"<a>" + manySpaces + "x</a>", manySpaces + "x"},
        // White space that ended with its element, or before other markup, is not the text's.
        {"<a><b> </b>x</a>", "x"},
        {"<a><b/> <!--c-->x</a>", "x"},
    };
    for (const Case& c : cases) {
        std::vector<IXMLDOMNodePtr> kids = childrenOf(rootOf(parsed(c.xml)));
        ASSERT_FALSE(kids.empty()) << c.xml;
        EXPECT_EQ(dataOf(kids.back()), c.text) << c.xml;
    }
    EXPECT_EQ(shapeOf(rootOf(parsed("<a>" + spaces + "<b/>" + spaces + "</a>"))), "1:b");
    EXPECT_EQ(shapeOf(rootOf(parsed("<a>" + manySpaces + "<b/>" + manySpaces + "</a>"))), "1:b");
    // White space only up to markup of every kind, in one piece or several reads (held back, or
    // more than is held), around references.
    const std::string severalReads(20000, '\n');
    for (const std::string& run : {spaces, severalReads, manySpaces}) {
        EXPECT_EQ(shapeOf(rootOf(parsed("<a>" + run + "&#32;" + run + "<b/>\n\t&#10;<b/></a>"))), "1:b 1:b");
        EXPECT_EQ(shapeOf(rootOf(parsed("<a>" + run + "<!--c-->" + run + "<?p?>" + run + "<![CDATA[x]]>" +
                                        run + "</a>"))),
                  "8:#comment 7:p 4:#cdata-section");
    }
}

// The setting in force follows the tree up again: what a subtree says stops where it ends, down
// any depth and across siblings.
TEST(DomWhiteSpace, SettingsEndWithTheirSubtrees) {
    struct Case {
        const char* xml;
        const char* kept;
    };
    const Case cases[] = {
        {"<a> <b xml:space='preserve'> <c> <d/> </c> </b> <e> <f> </f> </e> </a>",
         "<a><b xml:space=\"preserve\"> <c> <d/> </c> </b><e><f/></e></a>"},
        {"<a xml:space='preserve'> <b xml:space='default'> <c> </c> </b> <d> </d> </a>",
         "<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b> <d> </d> </a>"},
        {"<a><b><c><d xml:space='preserve'> </d></c> </b> <e> </e></a>",
         "<a><b><c><d xml:space=\"preserve\"> </d></c></b><e/></a>"},
    };
    for (const Case& c : cases) {
        IXMLDOMNodePtr root = rootOf(parsed(c.xml));
        BSTR xml = nullptr;
        ASSERT_EQ(root->get_xml(&xml), S_OK) << c.xml;
        EXPECT_EQ(utf8(xml), c.kept) << c.xml;
        SysFreeString(xml);
    }
}

// The elements the load makes while it drops white space are those the parser makes when nothing
// is dropped: in a document without white space, every element has the same name, namespace,
// place and serialisation either way.
std::string describe(const IXMLDOMNodePtr& node) {
    std::string text = std::to_string(typeOf(node)) + ":" + nameOf(node);
    BSTR uri = nullptr;
    if (node->get_namespaceURI(&uri) == S_OK) text += "{" + utf8(uri) + "}";
    SysFreeString(uri);
    std::string children;
    for (const IXMLDOMNodePtr& child : childrenOf(node)) {
        // An entity's content has no parent to show.
        IXMLDOMNodePtr parent;
        if (child->get_parentNode(&parent) == S_OK)
            EXPECT_TRUE(sameNode(parent, node)) << text;
        else
            children += "^";
        children += describe(child) + ",";
    }
    return children.empty() ? text : text + "(" + children + ")";
}

TEST(DomWhiteSpace, ElementsAreThoseOfTheParsersOwnTree) {
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "<d>";
    for (int i = 0; i < 200; ++i) deep += "</d>";
    const std::string documents[] = {
        "<a><b/><c><d/><e>x</e></c><b/></a>",
        "<a>x<b/>y<!--c--><c/><?p?><d/><![CDATA[z]]><e/>&amp;<f/></a>",
        "<a><b k='v'/><c><d xml:space='preserve'/></c></a>",
        "<a xmlns='urn:a'><b/><c xmlns=''><d/></c></a>",
        "<a xmlns='urn:a' xmlns:p='urn:p'><b xmlns='urn:b'><c/><p:d><e/></p:d></b><f/></a>",
        "<a xmlns:p='urn:p'><p:b/><c/><p:d><e/></p:d></a>",
        "<!DOCTYPE a [<!ENTITY e '<b><c/></b>'><!ATTLIST f k CDATA 'v'>]><a>&e;<d/>&e;<f/><g/></a>",
        "<a>" + deep + "</a>",
    };
    for (const std::string& xml : documents) {
        IXMLDOMNodePtr dropped = rootOf(parsed(xml, false));
        IXMLDOMNodePtr kept = rootOf(parsed(xml, true));
        ASSERT_TRUE(dropped && kept) << xml;
        EXPECT_EQ(describe(dropped), describe(kept)) << xml;
        _bstr_t droppedXml, keptXml;
        ASSERT_EQ(dropped->get_xml(droppedXml.GetAddress()), S_OK) << xml;
        ASSERT_EQ(kept->get_xml(keptXml.GetAddress()), S_OK) << xml;
        EXPECT_EQ(utf8(droppedXml), utf8(keptXml)) << xml;
    }
}

// An entity's content is the entity's, shared by its references: it stays as declared.
TEST(DomWhiteSpace, EntityContentStaysAsDeclared) {
    for (bool preserve : {false, true}) {
        IXMLDOMDocumentPtr doc =
            parsed("<!DOCTYPE a [<!ENTITY e ' <b> </b> '>]><a>&e;<c>&e;</c></a>", preserve);
        auto kids = childrenOf(rootOf(doc));
        ASSERT_EQ(kids.size(), 2u) << preserve;
        EXPECT_EQ(shapeOf(kids[0]), "3:#text 1:b 3:#text") << preserve;
        EXPECT_EQ(shapeOf(childrenOf(kids[0])[1]), "3:#text") << preserve;
        EXPECT_EQ(shapeOf(childrenOf(kids[1])[0]), "3:#text 1:b 3:#text") << preserve;
    }
}

}  // namespace
