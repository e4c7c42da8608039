// Child lists are kept by the parent's object and dropped when the children change; their room
// serves the lists made after them. Lists read after many changes, and lists of
// other parents kept from before, must still be the children as they are.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A copy counts its own children: none for a shallow one, whatever the parser noted on the
// original, and all of them for a deep one.
TEST(DomChildLists, CopiesOfAParsedElementShowTheirOwnChildren) {
    IXMLDOMDocumentPtr doc = parsed("<r><a> <x/> <y/>t</a></r>");
    std::vector<IXMLDOMNodePtr> parts = childrenOf(rootOf(doc));
    ASSERT_EQ(parts.size(), 1u);
    for (const bool deep : {false, true}) {
        IXMLDOMNodePtr copy;
        ASSERT_EQ(parts[0]->cloneNode(deep ? VARIANT_TRUE : VARIANT_FALSE, &copy), S_OK);
        IXMLDOMNodeListPtr list;
        ASSERT_EQ(copy->get_childNodes(&list), S_OK);
        EXPECT_EQ(lengthOf(list), deep ? 3 : 0);
        EXPECT_EQ(itemName(list, 0), deep ? "x" : "<none>");
    }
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

// A parsed element's children are counted as it ends. Changes made while the element has no
// object of its own (through its children, or through an object that went since) are counted again
// when it gets one.
TEST(DomChildLists, ChangesWhileTheParentHasNoObjectShowInItsNextList) {
    struct Case {
        const char* name;
        // Gets a's children (x, y, "tu") and b, with no object for a alive.
        std::function<void(const IXMLDOMDocumentPtr&, std::vector<IXMLDOMNodePtr>&, const IXMLDOMNodePtr&)>
            change;
        const char* shape;
    };
    auto appendTo = [](const IXMLDOMNodePtr& parent, const IXMLDOMNodePtr& child) {
        IXMLDOMNodePtr out;
        ASSERT_EQ(parent->appendChild(child, &out), S_OK);
    };
    const Case cases[] = {
        {"nothing", [](auto&, auto&, auto&) {}, "1:x 1:y 3:#text"},
        {"first child moved away", [&](auto&, auto& kids, auto& b) { appendTo(b, kids[0]); }, "1:y 3:#text"},
        {"last child moved away", [&](auto&, auto& kids, auto& b) { appendTo(b, kids[2]); }, "1:x 1:y"},
        {"text split",
         [](auto&, auto& kids, auto&) {
             IXMLDOMTextPtr text(kids[2]);
             IXMLDOMTextPtr rest;
             ASSERT_EQ(text->splitText(1, &rest), S_OK);
         },
         "1:x 1:y 3:#text 3:#text"},
        {"child removed through an object that went",
         [](const IXMLDOMDocumentPtr& doc, auto& kids, auto&) {
             IXMLDOMNodePtr a = childrenOf(rootOf(doc))[0];
             IXMLDOMNodePtr out;
             ASSERT_EQ(a->removeChild(kids[1], &out), S_OK);
         },
         "1:x 3:#text"},
        {"child appended through an object that went",
         [&](const IXMLDOMDocumentPtr& doc, auto&, auto&) {
             IXMLDOMElementPtr added;
             ASSERT_EQ(doc->createElement(_bstr_t(u"z").GetBSTR(), &added), S_OK);
             appendTo(childrenOf(rootOf(doc))[0], IXMLDOMNodePtr(added));
         },
         "1:x 1:y 3:#text 1:z"},
        {"text put through an object that went",
         [](const IXMLDOMDocumentPtr& doc, auto&, auto&) {
             ASSERT_EQ(childrenOf(rootOf(doc))[0]->put_text(_bstr_t(u"new").GetBSTR()), S_OK);
         },
         "3:#text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IXMLDOMDocumentPtr doc = parsed("<r><a><x/> <y/>tu</a><b/></r>");
        {
            std::vector<IXMLDOMNodePtr> parts = childrenOf(rootOf(doc));
            std::vector<IXMLDOMNodePtr> kids = childrenOf(parts[0]);
            ASSERT_EQ(kids.size(), 3u);
            IXMLDOMNodePtr b = parts[1];
            parts.clear();
            c.change(doc, kids, b);
        }
        IXMLDOMNodePtr a = childrenOf(rootOf(doc))[0];
        EXPECT_EQ(shapeOf(a), c.shape);
    }
}

// A list read out of order, backwards and again in order shows the same children.
TEST(DomChildLists, ReadingOrderDoesNotChangeTheItems) {
    IXMLDOMDocumentPtr doc = parsed("<r><c0/><c1/><!--c2--><c3/>t4<c5/></r>");
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(rootOf(doc)->get_childNodes(&list), S_OK);
    const char* names[] = {"c0", "c1", "#comment", "c3", "#text", "c5"};
    const LONG order[] = {0, 1, 1, 3, 2, 5, 4, 0, 5, 6, -1, 1, 2, 3, 4, 5};
    for (LONG index : order) {
        SCOPED_TRACE(index);
        EXPECT_EQ(itemName(list, index), index >= 0 && index < 6 ? names[index] : "<none>");
    }
    IXMLDOMNodeListPtr fresh;
    ASSERT_EQ(rootOf(doc)->get_childNodes(&fresh), S_OK);
    const LONG backwards[] = {5, 4, 3, 2, 1, 0};
    for (LONG index : backwards) EXPECT_EQ(itemName(fresh, index), names[index]);
    EXPECT_EQ(lengthOf(fresh), 6);
}

}  // namespace
