// Names and character data cross between libxml2's UTF-8 and the interface's UTF-16 in place:
// prefixed and unprefixed names, non-ASCII on either side of the ':', and text with non-ASCII
// at every position against the blocks the ASCII is converted in.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dom_test_support.h"

namespace {

using namespace domtest;

std::string attributeNames(const IXMLDOMNodePtr& element) {
    IXMLDOMNamedNodeMapPtr map;
    EXPECT_EQ(element->get_attributes(&map), S_OK);
    LONG length = 0;
    map->get_length(&length);
    std::string names;
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNodePtr attr;
        map->get_item(i, &attr);
        names += (i ? " " : "") + nameOf(attr);
    }
    return names;
}

TEST(DomStrings, NamesWithAndWithoutPrefixes) {
    struct Case {
        const char* xml;
        const char* element;
        const char* attributes;
    };
    const Case cases[] = {
        {"<a/>", "a", ""},
        {"<p:a xmlns:p='urn:p' p:x='1' y='2'/>", "p:a", "p:x y"},
        {"<ab:cd xmlns:ab='urn:p'/>", "ab:cd", ""},
        {"<q:a/>", "q:a", ""},  // undeclared prefix: the name as written
        {"<\xc3\xa9l\xc3\xa9ment \xc3\xa9t\xc3\xa9='1'/>", "\xc3\xa9l\xc3\xa9ment", "\xc3\xa9t\xc3\xa9"},
        {"<\xe6\x96\x87:\xf0\x9f\x98\x80x xmlns:\xe6\x96\x87='urn:w'/>", "\xe6\x96\x87:\xf0\x9f\x98\x80x",
         ""},
        {"<a_long_element_name_past_sixteen_bytes xmlns:a_long_prefix_name='urn:l' "
         "a_long_prefix_name:an_attribute_name_past_sixteen='v'/>",
         "a_long_element_name_past_sixteen_bytes", "a_long_prefix_name:an_attribute_name_past_sixteen"},
    };
    for (const Case& c : cases) {
        IXMLDOMDocumentPtr doc = parsed(c.xml);
        IXMLDOMNodePtr root = rootOf(doc);
        ASSERT_TRUE(root) << c.xml;
        EXPECT_EQ(nameOf(root), c.element) << c.xml;
        EXPECT_EQ(attributeNames(root), c.attributes) << c.xml;
        IXMLDOMElementPtr element(root);
        _bstr_t tag;
        EXPECT_EQ(element->get_tagName(tag.GetAddress()), S_OK);
        EXPECT_EQ(utf8(tag), c.element);
    }
}

// Names asked again and again, of elements the parser made and of ones made or loaded later into
// the same document object, each give their own element's name.
TEST(DomStrings, NamesAskedRepeatedlyStayTheirElements) {
    IXMLDOMDocumentPtr doc = parsed("<r><a/><b/><p:a xmlns:p='urn:p'/><a/></r>");
    for (int round = 0; round < 3; ++round) {
        std::string names;
        for (const IXMLDOMNodePtr& child : childrenOf(rootOf(doc))) names += nameOf(child) + " ";
        EXPECT_EQ(names, "a b p:a a ");
    }
    IXMLDOMElementPtr made;
    ASSERT_EQ(doc->createElement(_bstr_t(u"b").GetBSTR(), &made), S_OK);
    EXPECT_EQ(nameOf(IXMLDOMNodePtr(made)), "b");
    ASSERT_EQ(doc->createElement(_bstr_t(u"c").GetBSTR(), &made), S_OK);
    EXPECT_EQ(nameOf(IXMLDOMNodePtr(made)), "c");
    // A new load makes a new tree: no name of the old one is taken for its elements.
    ASSERT_EQ(loadBytes(doc, "<s><b/><z/></s>").errorCode, 0);
    std::string names;
    for (const IXMLDOMNodePtr& child : childrenOf(rootOf(doc))) names += nameOf(child) + " ";
    EXPECT_EQ(names, "b z ");
    EXPECT_EQ(nameOf(rootOf(doc)), "s");
}

TEST(DomStrings, NameIntoANullPointerIsRefused) {
    IXMLDOMDocumentPtr doc = parsed("<p:a xmlns:p='urn:p'/>");
    EXPECT_EQ(rootOf(doc)->get_nodeName(nullptr), E_POINTER);
}

std::u16string dataOf(const IXMLDOMNodePtr& node) {
    IXMLDOMCharacterDataPtr data(node);
    _bstr_t text;
    EXPECT_EQ(data->get_data(text.GetAddress()), S_OK);
    return std::u16string(text.view());
}

// A non-ASCII character (two, three and four bytes) after every count of ASCII that crosses a block.
TEST(DomStrings, TextDataWithNonAsciiAtEveryOffset) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } characters[] = {
        {"\xc3\xa9", u"\u00e9"}, {"\xe2\x82\xac", u"\u20ac"}, {"\xf0\x9f\x98\x80", u"\xd83d\xde00"}};
    for (const auto& c : characters) {
        for (std::size_t before = 0; before <= 33; ++before) {
            const std::string head(before, 'x');
            IXMLDOMDocumentPtr doc = parsed("<a>" + head + c.utf8 + "tail</a>");
            IXMLDOMNodePtr text;
            ASSERT_EQ(rootOf(doc)->get_firstChild(&text), S_OK);
            const std::u16string expected = std::u16string(before, u'x') + c.utf16 + u"tail";
            EXPECT_EQ(dataOf(text), expected) << before;
            EXPECT_EQ(textOf(text), head + c.utf8 + "tail") << before;
        }
    }
}

// Large non-ASCII text: the string is sized before its units are known.
TEST(DomStrings, LongNonAsciiTextKeepsItsLength) {
    std::string body;
    std::u16string expected;
    for (int i = 0; i < 20000; ++i) {
        body += "\xe6\x96\x87";
        expected += u'\u6587';
    }
    IXMLDOMDocumentPtr doc = parsed("<a>" + body + "</a>");
    IXMLDOMNodePtr text;
    ASSERT_EQ(rootOf(doc)->get_firstChild(&text), S_OK);
    const std::u16string data = dataOf(text);
    EXPECT_EQ(data.size(), expected.size());
    EXPECT_EQ(data, expected);
}

// Text put back is read back as put, surrogate pairs whole and lone surrogates as U+FFFD.
TEST(DomStrings, PutTextRoundTrips) {
    const struct {
        std::u16string put;
        std::u16string read;
    } cases[] = {
        {u"", u""},
        {u"plain ascii past sixteen units", u"plain ascii past sixteen units"},
        {u"caf\u00e9 \u20ac \xd83d\xde00 end", u"caf\u00e9 \u20ac \xd83d\xde00 end"},
        {std::u16string(u"x\xd83dy", 3), u"x\ufffdy"},
        // Texts on either side of the size a thread keeps a buffer for, then a short one again.
        {std::u16string(80000, u'\u20ac'), std::u16string(80000, u'\u20ac')},
        {std::u16string(100000, u'\u20ac') + u"\xd83d", std::u16string(100000, u'\u20ac') + u"\ufffd"},
        {u"short after long", u"short after long"},
    };
    for (const auto& c : cases) {
        IXMLDOMDocumentPtr doc = parsed("<a>old</a>");
        IXMLDOMNodePtr text;
        ASSERT_EQ(rootOf(doc)->get_firstChild(&text), S_OK);
        _bstr_t value(c.put);
        EXPECT_EQ(text->put_text(value.GetBSTR()), S_OK);
        EXPECT_EQ(dataOf(text), c.read);
    }
}

// Each thread converts text in a buffer of its own, given back when the thread ends.
TEST(DomStrings, PutTextOnOneThreadAfterAnother) {
    IXMLDOMDocumentPtr doc = parsed("<a>old</a>");
    IXMLDOMNodePtr text;
    ASSERT_EQ(rootOf(doc)->get_firstChild(&text), S_OK);
    for (int i = 0; i < 4; ++i) {
        const std::u16string put = u"thread " + std::u16string(1, static_cast<char16_t>(u'0' + i)) +
                                   std::u16string(100 * (i + 1), u'\u20ac');
        std::thread writer([&] {
            _bstr_t value(put);
            EXPECT_EQ(text->put_text(value.GetBSTR()), S_OK);
        });
        writer.join();
        EXPECT_EQ(dataOf(text), put);
    }
}

}  // namespace
