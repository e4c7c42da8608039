// Texts the parser assembles from pieces (around character and entity references, or longer than
// what it reads at a time) read whole after the load, and take new text of any length after it.
#include <gtest/gtest.h>

#include <string>

#include "dom_test_support.h"

namespace {

using namespace domtest;

struct PiecesCase {
    const char* name;
    std::string xml;   // the document element's content
    std::string text;  // its first child's data
};

std::string repeated(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += piece;
    return all;
}

TEST(DomTextRoom, TextsMadeOfPiecesReadWholeAndTakeNewText) {
    const PiecesCase cases[] = {
        {"one short piece", "plain", "plain"},
        {"longer than a read", repeated("0123456789", 150), repeated("0123456789", 150)},
        {"around references", repeated("ab&amp;cd&#233;&lt;", 40), repeated("ab&cd\xC3\xA9<", 40)},
        {"reference after a long piece", repeated("x", 500) + "&gt;", repeated("x", 500) + ">"},
        {"grown then followed by an element", repeated("y&amp;", 100) + "<e/>", repeated("y&", 100)},
        {"grown then followed by a comment", repeated("c&amp;", 100) + "<!--c-->x", repeated("c&", 100)},
        {"grown then followed by an instruction", repeated("p&lt;", 100) + "<?pi d?>x", repeated("p<", 100)},
        {"grown then followed by a section", repeated("s&gt;", 100) + "<![CDATA[z]]>", repeated("s>", 100)},
    };
    for (bool preserve : {false, true}) {
        for (const PiecesCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (preserve ? " (preserved)" : ""));
            IXMLDOMDocumentPtr doc = parsed("<a>" + c.xml + "</a><!-- after -->", preserve);
            IXMLDOMNodePtr text = childrenOf(rootOf(doc))[0];
            ASSERT_EQ(dataOf(text), c.text);
            for (const std::u16string& put : {std::u16string(u"short"), std::u16string(3000, u'z')}) {
                ASSERT_EQ(text->put_text(_bstr_t(put).GetBSTR()), S_OK);
                EXPECT_EQ(dataOf(text), utf8(_bstr_t(put)));
            }
        }
    }
}

// A reference to a declared entity finishes the text before it too; the text after it is a new one.
TEST(DomTextRoom, TextGrownBeforeAnEntityReferenceReadsWhole) {
    for (bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "preserved" : "dropped");
        IXMLDOMDocumentPtr doc = parsed("<!DOCTYPE a [<!ENTITY e 'v'>]><a>" + repeated("r&amp;", 100) +
                                            "&e;" + repeated("t&amp;", 100) + "</a>",
                                        preserve);
        std::vector<IXMLDOMNodePtr> children = childrenOf(rootOf(doc));
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(dataOf(children[0]), repeated("r&", 100));
        EXPECT_EQ(typeOf(children[1]), NODE_ENTITY_REFERENCE);
        EXPECT_EQ(dataOf(children[2]), repeated("t&", 100));
    }
}

}  // namespace
