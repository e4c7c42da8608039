// Child lists are kept by the parent's object and dropped when the children change; their room
// serves the lists made after them. Lists read after many changes, and lists of
// other parents kept from before, must still be the children as they are.
#include <gtest/gtest.h>

#include <string>

#include "dom_test_support.h"

namespace {

using namespace domtest;

LONG lengthOf(const IXMLDOMNodeListPtr& list) {
    LONG length = -1;
    EXPECT_EQ(list->get_length(&length), S_OK);
    return length;
}

std::string itemName(const IXMLDOMNodeListPtr& list, LONG index) {
    IXMLDOMNodePtr item;
    if (list->get_item(index, &item) != S_OK) return "<none>";
    return nameOf(item);
}

TEST(DomChildLists, ManyRemovalsFromALargeParentKeepEveryListTrue) {
    constexpr int kChildren = 3000;
    constexpr int kRemovals = 400;  // enough rebuilt lists of this size to drop them all more than once
    std::string xml = "<r><big>";
    for (int i = 0; i < kChildren; ++i) xml += "<c" + std::to_string(i) + "/>";
    xml += "</big><small><x/><y/></small></r>";
    IXMLDOMDocumentPtr doc = parsed(xml);
    std::vector<IXMLDOMNodePtr> parts = childrenOf(rootOf(doc));
    ASSERT_EQ(parts.size(), 2u);
    IXMLDOMNodeListPtr big, small;
    ASSERT_EQ(parts[0]->get_childNodes(&big), S_OK);
    ASSERT_EQ(parts[1]->get_childNodes(&small), S_OK);
    ASSERT_EQ(lengthOf(small), 2);

    for (int i = 0; i < kRemovals; ++i) {
        ASSERT_EQ(lengthOf(big), kChildren - i);
        ASSERT_EQ(itemName(big, 0), "c" + std::to_string(i));
        IXMLDOMNodePtr first;
        ASSERT_EQ(big->get_item(0, &first), S_OK);
        IXMLDOMNodePtr removed;
        ASSERT_EQ(parts[0]->removeChild(first, &removed), S_OK);
    }
    EXPECT_EQ(lengthOf(big), kChildren - kRemovals);
    EXPECT_EQ(itemName(big, kChildren - kRemovals - 1), "c" + std::to_string(kChildren - 1));
    EXPECT_EQ(itemName(big, kChildren - kRemovals), "<none>");
    EXPECT_EQ(lengthOf(small), 2);
    EXPECT_EQ(itemName(small, 1), "y");

    // Appends after all lists were dropped show up too.
    IXMLDOMElementPtr added;
    ASSERT_EQ(doc->createElement(_bstr_t(u"z").GetBSTR(), &added), S_OK);
    IXMLDOMNodePtr appended;
    ASSERT_EQ(parts[1]->appendChild(IXMLDOMNodePtr(added), &appended), S_OK);
    EXPECT_EQ(lengthOf(small), 3);
    EXPECT_EQ(itemName(small, 2), "z");
}

// The document's list, read before and after the document loads something else, shows the
// children of what it holds at the time.
TEST(DomChildLists, DocumentListFollowsANewLoad) {
    IXMLDOMDocumentPtr doc = parsed("<?p?><first/>");
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(doc->get_childNodes(&list), S_OK);
    ASSERT_EQ(lengthOf(list), 2);
    EXPECT_EQ(itemName(list, 1), "first");
    ASSERT_EQ(loadBytes(doc, "<!--c--><?q?><second/>").errorCode, 0);
    EXPECT_EQ(lengthOf(list), 3);
    EXPECT_EQ(itemName(list, 2), "second");
}

// Objects and lists that went leave their room to the next ones: an object made afterwards, for
// another node or for the same one, shows only its own node's children.
TEST(DomChildLists, ObjectsMadeAgainShowTheirOwnChildren) {
    IXMLDOMDocumentPtr doc = parsed("<r><a><x/><y/></a><b><z/></b><c/></r>");
    IXMLDOMNodePtr root = rootOf(doc);
    IXMLDOMNodeListPtr parts;
    ASSERT_EQ(root->get_childNodes(&parts), S_OK);
    struct Case {
        LONG part;
        LONG length;
        const char* last;
    };
    const Case cases[] = {{0, 2, "y"}, {1, 1, "z"},      {2, 0, "<none>"},
                          {0, 2, "y"}, {2, 0, "<none>"}, {1, 1, "z"}};
    for (const Case& c : cases) {
        IXMLDOMNodePtr part;
        ASSERT_EQ(parts->get_item(c.part, &part), S_OK);
        IXMLDOMNodeListPtr children;
        ASSERT_EQ(part->get_childNodes(&children), S_OK);
        EXPECT_EQ(lengthOf(children), c.length) << c.part;
        EXPECT_EQ(itemName(children, c.length - 1), c.last) << c.part;
    }
}

}  // namespace
