// Changing the DOM: appends, inserts, removals, text written back, live lists and their cost.
#include <functional>
#include <string>

#include "dom_test_support.h"

using namespace domtest;

namespace {

// Drives the DOM's COM interfaces and judges the result by node identity, by the type and name of
// the children in order, and by counters of the work done. Each test parses documents of its own,
// so none depends on another's tree. Nodes from newText and newElement start with no parent,
// belong to the document they were asked from, and enter a tree when a test passes them to
// appendChild or insertBefore. Tests of cost reset a counter directly before the calls they
// measure. The later tests are about lifetime: which references keep nodes readable, and in what
// order they may go.
IXMLDOMTextPtr newText(const IXMLDOMDocumentPtr& doc, std::u16string_view text) {
    IXMLDOMTextPtr node;
    EXPECT_EQ(doc->createTextNode(_bstr_t(text).GetBSTR(), &node), S_OK);
    return node;
}

// The temporary _bstr_t lives until the end of the full expression, so its BSTR is valid for the
// call and must not be kept. EXPECT is used because ASSERT returns without a value, which a
// function returning a pointer cannot do.
IXMLDOMElementPtr newElement(const IXMLDOMDocumentPtr& doc, std::u16string_view name) {
    IXMLDOMElementPtr node;
    EXPECT_EQ(doc->createElement(_bstr_t(name).GetBSTR(), &node), S_OK);
    return node;
}

// A root `<a>` holding `n` copies of `child`, parsed.
IXMLDOMDocumentPtr wideDocument(int n, const std::string& child) {
    // The child markup goes in as it stands, so it may carry blanks of its own: n = 2 with "<c/> "
    // gives "<a><c/> <c/> </a>".
    std::string xml = "<a>";
    for (int i = 0; i < n; ++i) xml += child;
    xml += "</a>";
    return parsed(xml);
}

TEST(DomChanges, AppendedTextStaysASeparateNode) {
    IXMLDOMDocumentPtr doc = parsed("<a>x</a>");
    IXMLDOMNodePtr root = rootOf(doc);
    // XML 1.0 does not allow U+0001, so this text cannot come from parsed markup; creating it
    // through the DOM must work all the same.
    IXMLDOMTextPtr placeholder = newText(doc, u"\u0001");
    IXMLDOMNodePtr appended;
    ASSERT_EQ(root->appendChild(placeholder, &appended), S_OK);
    EXPECT_TRUE(sameNode(appended, placeholder));
    // Two neighbouring texts must not be merged: "x" and the placeholder stay two children, and
    // the second is the very object that was appended.
    auto kids = childrenOf(root);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(dataOf(kids[0]), "x");
    EXPECT_EQ(dataOf(kids[1]), "\x01");
    EXPECT_TRUE(sameNode(kids[1], placeholder));
    IXMLDOMNodePtr parent;
    ASSERT_EQ(placeholder->get_parentNode(&parent), S_OK);
    EXPECT_TRUE(sameNode(parent, root));
}

TEST(DomChanges, WrittenTextKeepsTheNode) {
    IXMLDOMDocumentPtr doc = parsed("<a>  old &amp; text </a>");
    IXMLDOMNodePtr text = childrenOf(rootOf(doc))[0];
    // put_text takes characters, not markup: "&amp;" stays five characters and "<raw>" makes no
    // element. The empty string must leave an empty text node, not remove it.
    const char16_t* writes[] = {u"new &amp; <raw>", u"", u"\u0001"};
    const char* expected[] = {"new &amp; <raw>", "", "\x01"};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(text->put_text(_bstr_t(writes[i]).GetBSTR()), S_OK);
        // The children are fetched anew after each write, so a node swapped for a new one would
        // show up in the identity check.
        auto kids = childrenOf(rootOf(doc));
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_TRUE(sameNode(kids[0], text));
        EXPECT_EQ(dataOf(kids[0]), expected[i]);
    }
}

TEST(DomChanges, InsertRemoveAndFragments) {
    IXMLDOMDocumentPtr doc = parsed("<a><b/><c/></a>");
    IXMLDOMNodePtr root = rootOf(doc);
    auto kids = childrenOf(root);
    IXMLDOMNodePtr inserted;
    _variant_t before;
    before.vt = VT_UNKNOWN;
    before.punkVal = kids[1];
    // The variant releases its pointer when it is destroyed, and the plain assignment above took
    // no reference. Without this AddRef, the node would be released once too often.
    before.punkVal->AddRef();
    ASSERT_EQ(root->insertBefore(newElement(doc, u"x"), before, &inserted), S_OK);
    EXPECT_EQ(shapeOf(root), "1:b 1:x 1:c");

    IXMLDOMDocumentFragmentPtr fragment;
    ASSERT_EQ(doc->createDocumentFragment(&fragment), S_OK);
    IXMLDOMNodePtr out;
    fragment->appendChild(newElement(doc, u"f1"), &out);
    fragment->appendChild(newText(doc, u"t"), &out);
    // Appending a fragment moves its children in their order and leaves the fragment itself empty
    // but usable.
    ASSERT_EQ(root->appendChild(fragment, &out), S_OK);
    EXPECT_EQ(shapeOf(root), "1:b 1:x 1:c 1:f1 3:#text");
    EXPECT_EQ(shapeOf(IXMLDOMNodePtr(fragment)), "");

    IXMLDOMNodePtr removed;
    ASSERT_EQ(root->removeChild(kids[0], &removed), S_OK);
    EXPECT_EQ(shapeOf(root), "1:x 1:c 1:f1 3:#text");
    IXMLDOMNodePtr none;
    // A node without a parent is reported as S_FALSE, which is a success code, so callers have to
    // compare with S_OK to tell the two apart.
    EXPECT_EQ(removed->get_parentNode(&none), S_FALSE);
    // A removed node can go back in, and moving a node takes it from its old place.
    ASSERT_EQ(root->appendChild(removed, &out), S_OK);
    // With b back at the end the children are x, c, f1, text, b; appending the first one again
    // moves x behind b, and the count stays five.
    ASSERT_EQ(root->appendChild(childrenOf(root)[0], &out), S_OK);
    EXPECT_EQ(shapeOf(root), "1:c 1:f1 3:#text 1:b 1:x");
}

TEST(DomChanges, RejectedChanges) {
    IXMLDOMDocumentPtr doc = parsed("<a><b/></a>");
    IXMLDOMDocumentPtr other = parsed("<o/>");
    IXMLDOMNodePtr root = rootOf(doc);
    IXMLDOMNodePtr b = childrenOf(root)[0];
    IXMLDOMNodePtr out;
    EXPECT_EQ(b->appendChild(root, &out), E_FAIL);                    // a cycle
    EXPECT_EQ(root->appendChild(rootOf(other), &out), E_INVALIDARG);  // another document
    EXPECT_EQ(root->appendChild(nullptr, &out), E_INVALIDARG);
    // The document already has its root element, and text may not stand beside it, so both this
    // append and the next are refused.
    EXPECT_EQ(IXMLDOMNodePtr(doc)->appendChild(newElement(doc, u"second"), &out), E_FAIL);
    EXPECT_EQ(IXMLDOMNodePtr(doc)->appendChild(newText(doc, u"t"), &out), E_FAIL);
    IXMLDOMNodePtr text = IXMLDOMNodePtr(newText(doc, u"t"));
    EXPECT_EQ(text->appendChild(newElement(doc, u"x"), &out), E_FAIL);
    // This text was never attached, so it is no child of root.
    EXPECT_EQ(root->removeChild(text, &out), E_INVALIDARG);
    // The refused calls must leave the tree as it was, with nothing half moved.
    EXPECT_EQ(shapeOf(root), "1:b");
    IXMLDOMElementPtr bad;
    EXPECT_EQ(doc->createElement(_bstr_t(u"1bad").GetBSTR(), &bad), E_FAIL);
    // Arms a simulated failure for the creation that follows. The name there is valid, so
    // E_OUTOFMEMORY can come only from this, and the out pointer must end up null.
    qdFailAfter(QD_FAIL_DOM_CREATE, 1);
    EXPECT_EQ(doc->createElement(_bstr_t(u"fine").GetBSTR(), &bad), E_OUTOFMEMORY);
    EXPECT_EQ(bad, nullptr);
}

TEST(DomChanges, CreatedNodesBelongToTheDocument) {
    IXMLDOMDocumentPtr doc = parsed("<a/>");
    // The prefix is not declared anywhere; createElement still takes the name and gives it back
    // whole.
    IXMLDOMElementPtr made = newElement(doc, u"svg:rect");
    EXPECT_EQ(nameOf(IXMLDOMNodePtr(made)), "svg:rect");
    IXMLDOMDocumentPtr owner;
    ASSERT_EQ(made->get_ownerDocument(&owner), S_OK);
    EXPECT_TRUE(sameNode(owner, doc));
    // The value is plain characters, so a bare ampersand is stored and read back without escaping.
    ASSERT_EQ(made->setAttribute(_bstr_t(u"k").GetBSTR(), _variant_t(_bstr_t(u"v&w"))), S_OK);
    _variant_t value;
    ASSERT_EQ(made->getAttribute(_bstr_t(u"k").GetBSTR(), &value), S_OK);
    EXPECT_EQ(utf8(value.bstrVal), "v&w");
}

TEST(DomChanges, ListsAreLive) {
    IXMLDOMDocumentPtr doc = parsed("<a/>");
    IXMLDOMNodePtr root = rootOf(doc);
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(root->get_childNodes(&list), S_OK);
    // Starting at -1 keeps a failed get_length from passing as the expected 0.
    LONG length = -1;
    list->get_length(&length);
    EXPECT_EQ(length, 0);
    IXMLDOMNodePtr out;
    root->appendChild(newText(doc, u"\u0001"), &out);
    list->get_length(&length);
    EXPECT_EQ(length, 1);
    // On an element, empty text removes the children and leaves no empty text node behind, so the
    // same list object goes from 1 back to 0.
    root->put_text(_bstr_t(u"").GetBSTR());
    list->get_length(&length);
    EXPECT_EQ(length, 0);
}

// Reading every child of a wide element by index costs one sibling step per child, also after the
// list changed.
TEST(DomChanges, ReadingAllChildrenIsLinear) {
    constexpr int n = 2000;
    IXMLDOMDocumentPtr doc = wideDocument(n, "<c/>");
    IXMLDOMNodePtr root = rootOf(doc);
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(root->get_childNodes(&list), S_OK);
    auto readAll = [&] {
        // Resetting inside the lambda measures each pass by itself, with the length call included.
        qdCounterReset(QD_COUNT_DOM_SIBLING_STEPS);
        LONG length = 0;
        list->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            IXMLDOMNodePtr child;
            list->get_item(i, &child);
        }
        return std::make_pair(length, qdCounterGet(QD_COUNT_DOM_SIBLING_STEPS));
    };
    auto [length, steps] = readAll();
    EXPECT_EQ(length, n);
    // The limit leaves room for one walk to count and one to read, 4000 steps for 2000 children.
    // Starting from the first child for every index would take 0 + 1 + ... + 1999 = 1,999,000.
    EXPECT_LE(steps, 2 * n);
    IXMLDOMNodePtr out;
    root->appendChild(newElement(doc, u"extra"), &out);
    std::tie(length, steps) = readAll();
    EXPECT_EQ(length, n + 1);
    EXPECT_LE(steps, 2 * n);
    IXMLDOMNodePtr first;
    list->get_item(0, &first);
    // Removing the first child shifts every index by one, so a position remembered from the
    // earlier pass must not be used again.
    root->removeChild(first, &out);
    std::tie(length, steps) = readAll();
    EXPECT_EQ(length, n);
    EXPECT_LE(steps, 2 * n);
    // Each child got one object, and reading them again makes no new ones.
    qdCounterReset(QD_COUNT_DOM_NODES_WRAPPED);
    readAll();
    EXPECT_EQ(qdCounterGet(QD_COUNT_DOM_NODES_WRAPPED), n);
}

// The parser notes how many children stay in every element, however many: the length of a list
// of more children than 16 bits count costs no steps, and then reading it in order one per child.
TEST(DomChanges, TheParsedCountOfAWideElementNeedsNoSteps) {
    constexpr int n = 70000;
    // The blank after each child is dropped by the parser, so the length is n and not 2n; 70000 is
    // above 65535, the most that 16 bits hold.
    IXMLDOMDocumentPtr doc = wideDocument(n, "<c/> ");
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(rootOf(doc)->get_childNodes(&list), S_OK);
    // The counter is not reset again below, so the final n covers both the length call, which adds
    // nothing, and the reads.
    qdCounterReset(QD_COUNT_DOM_SIBLING_STEPS);
    LONG length = 0;
    ASSERT_EQ(list->get_length(&length), S_OK);
    EXPECT_EQ(length, n);
    EXPECT_EQ(qdCounterGet(QD_COUNT_DOM_SIBLING_STEPS), 0);
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNodePtr child;
        ASSERT_EQ(list->get_item(i, &child), S_OK);
    }
    EXPECT_EQ(qdCounterGet(QD_COUNT_DOM_SIBLING_STEPS), n);
}

// The walk's pattern: each empty child gets a placeholder while the parent's list is being read.
TEST(DomChanges, AppendingUnderEachChildKeepsTheParentListCheap) {
    constexpr int n = 1000;
    IXMLDOMDocumentPtr doc = wideDocument(n, "<c/>");
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(rootOf(doc)->get_childNodes(&list), S_OK);
    qdCounterReset(QD_COUNT_DOM_SIBLING_STEPS);
    LONG length = 0;
    list->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNodePtr child, out;
        list->get_item(i, &child);
        // This changes the child's own list, not the one being read. If it made the parent's list
        // lose its place, 1000 reads would take about 499,500 steps instead of at most 2000.
        child->appendChild(newText(doc, u"\u0001"), &out);
    }
    EXPECT_LE(qdCounterGet(QD_COUNT_DOM_SIBLING_STEPS), 2 * n);
}

TEST(DomChanges, NodesOutliveTheirDocumentReference) {
    IXMLDOMNodePtr kept;
    {
        IXMLDOMDocumentPtr doc = parsed("<a><b>text</b></a>");
        // Once the block ends, this text is the only reference left into the document, and it has
        // to keep both its content and its owner alive.
        kept = childrenOf(childrenOf(rootOf(doc))[0])[0];
    }
    EXPECT_EQ(dataOf(kept), "text");
    IXMLDOMDocumentPtr owner;
    ASSERT_EQ(kept->get_ownerDocument(&owner), S_OK);
    // A new load leaves nodes of the old content readable.
    EXPECT_EQ(loadBytes(owner, "<z/>").errorCode, 0);
    EXPECT_EQ(dataOf(kept), "text");
    IXMLDOMNodePtr out;
    // After the new load the kept node is no longer part of the document's content, so it is
    // refused with the same code as a node of another document.
    EXPECT_EQ(rootOf(owner)->appendChild(kept, &out), E_INVALIDARG);
}

TEST(DomChanges, ReferenceCountsComeBackToZero) {
    // Raw pointers are used so that the counts Release returns can be checked; smart pointers
    // would hide them.
    IXMLDOMDocument* raw = nullptr;
    ASSERT_EQ(qdCreateDomDocument(IID_IXMLDOMDocument, reinterpret_cast<void**>(&raw)), S_OK);
    VARIANT_BOOL ok;
    raw->loadXML(_bstr_t(u"<a><b/></a>").GetBSTR(), &ok);
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(raw->get_documentElement(&root), S_OK);
    IXMLDOMElement* again = nullptr;
    raw->get_documentElement(&again);
    // Asking twice gives the same object with two references, so the first Release leaves 1 and
    // the later one 0.
    EXPECT_EQ(root, again);
    EXPECT_EQ(again->Release(), 1u);
    IXMLDOMElement* loose = nullptr;
    raw->createElement(_bstr_t(u"loose").GetBSTR(), &loose);
    EXPECT_EQ(loose->Release(), 0u);
    EXPECT_EQ(root->Release(), 0u);
    EXPECT_EQ(raw->Release(), 0u);
}

}  // namespace

namespace {

// Nodes outside the tree are freed once nothing refers into them, in whatever order the
// references go (the sanitizer build checks the memory).
TEST(DomChanges, DetachedSubtreesInAnyReleaseOrder) {
    for (int order = 0; order < 4; ++order) {
        IXMLDOMDocumentPtr doc = parsed("<a><b><c>t</c></b><d/></a>");
        IXMLDOMNodePtr root = rootOf(doc);
        IXMLDOMNodePtr b = childrenOf(root)[0];
        IXMLDOMNodePtr c = childrenOf(b)[0];
        IXMLDOMNodePtr text = childrenOf(c)[0];
        IXMLDOMNodePtr removed;
        ASSERT_EQ(root->removeChild(b, &removed), S_OK);
        // Drops the extra reference to b, so that the order below decides when the detached
        // subtree goes.
        removed = nullptr;
        IXMLDOMDocumentFragmentPtr fragment;
        doc->createDocumentFragment(&fragment);
        IXMLDOMNodePtr out;
        fragment->appendChild(newElement(doc, u"f"), &out);
        IXMLDOMNodePtr inFragment = out;
        switch (order) {
            case 0:
                // From the top down: b goes while c and text still refer to nodes beneath it.
                b = nullptr;
                c = nullptr;
                text = nullptr;
                fragment = nullptr;
                inFragment = nullptr;
                break;
            case 1:
                // From the leaf up, and the fragment's child before the fragment.
                text = nullptr;
                c = nullptr;
                b = nullptr;
                inFragment = nullptr;
                fragment = nullptr;
                break;
            case 2:
                c = nullptr;
                b = nullptr;
                fragment = nullptr;
                // The objects for the ancestors and the fragment are gone, yet the nodes below
                // them must still be readable.
                EXPECT_EQ(dataOf(text), "t");
                EXPECT_EQ(nameOf(inFragment), "f");
                break;
            default:
                // The document and root references go first, and the detached nodes outlive them.
                doc = nullptr;
                root = nullptr;
                break;
        }
        // Reached with a text in the last two orders. When c was released above, its object has to
        // be found again from the tree, by way of the text's parent.
        if (text) {
            IXMLDOMNodePtr parent;
            ASSERT_EQ(text->get_parentNode(&parent), S_OK);
            EXPECT_EQ(nameOf(parent), "c");
        }
    }
}

}  // namespace

namespace {

// Trees built through the DOM have no depth limit; freeing and reading them must not recurse.
TEST(DomChanges, DeepBuiltTreeIsFreed) {
    IXMLDOMDocumentPtr doc = parsed("<a/>");
    IXMLDOMElementPtr top = newElement(doc, u"top");
    IXMLDOMNodePtr current = top;
    // At a million levels, one call frame per level would exhaust the stack. Moving current down
    // lets go of the object above, so the tree itself must hold the levels between.
    for (int i = 0; i < 1000000; ++i) {
        IXMLDOMNodePtr out;
        ASSERT_EQ(current->appendChild(newElement(doc, u"d"), &out), S_OK);
        current = out;
    }
    IXMLDOMNodePtr out;
    ASSERT_EQ(current->appendChild(newText(doc, u"deep"), &out), S_OK);
    current = nullptr;
    out = nullptr;
    EXPECT_EQ(textOf(IXMLDOMNodePtr(top)), "deep");
    ASSERT_EQ(rootOf(doc)->appendChild(top, &out), S_OK);
    // The removed subtree is now held by both top and out, so it can be freed only when the second
    // of them is cleared below.
    ASSERT_EQ(rootOf(doc)->removeChild(top, &out), S_OK);
    top = nullptr;
    out = nullptr;
}

// The parser keeps texts in several ways: short ones inside the node, blank ones once for all
// nodes in the document's dictionary, others in a string of their own. Every way of changing a
// text changes that node alone, and freeing nodes frees nothing another node still uses.
TEST(DomChanges, SharedTextsChangeOneNodeAtATime) {
    using Text = std::string;
    struct Case {
        const char* what;
        // Makes one change to the given text node; expected then works out the node's new text
        // from the one it had before.
        std::function<HRESULT(const IXMLDOMTextPtr&)> change;
        std::function<Text(const Text&)> expected;
    };
    const Case cases[] = {
        {"put_text", [](const IXMLDOMTextPtr& t) { return t->put_text(_bstr_t(u"longer text").GetBSTR()); },
         [](const Text&) { return Text("longer text"); }},
        {"put_data", [](const IXMLDOMTextPtr& t) { return t->put_data(_bstr_t(u"z").GetBSTR()); },
         [](const Text&) { return Text("z"); }},
        {"appendData", [](const IXMLDOMTextPtr& t) { return t->appendData(_bstr_t(u"+").GetBSTR()); },
         [](const Text& before) { return before + "+"; }},
        {"deleteData", [](const IXMLDOMTextPtr& t) { return t->deleteData(0, 1); },
         [](const Text& before) { return before.substr(1); }},
        {"splitText",
         [](const IXMLDOMTextPtr& t) {
             // The node keeps the part before the offset and the rest moves to a new sibling: "ab"
             // split at 1 leaves "a".
             IXMLDOMTextPtr rest;
             return t->splitText(1, &rest);
         },
         [](const Text& before) { return before.substr(0, 1); }},
    };
    for (const Case& c : cases) {
        // Pairs of equal texts: short, blank and long.
        IXMLDOMDocumentPtr doc = parsed(
            "<r xml:space='preserve'><a>ab</a><b>ab</b><c>                    </c><d>                    </d>"
            "<ab>ab</ab><e>a text longer than the node holds</e><f>a text longer than the node "
            "holds</f></r>");
        // The parts are a, b, c, d, ab, e, f. Positions 0, 2 and 5 start the pairs of equal texts,
        // so changed + 1 is the twin that must stay as it was.
        std::vector<IXMLDOMNodePtr> parts = childrenOf(rootOf(doc));
        ASSERT_EQ(parts.size(), 7u) << c.what;
        for (std::size_t changed : {0u, 2u, 5u}) {
            IXMLDOMTextPtr text = childrenOf(parts[changed])[0];
            const Text before = dataOf(text);
            ASSERT_EQ(c.change(text), S_OK) << c.what;
            EXPECT_EQ(dataOf(text), c.expected(before)) << c.what;
            EXPECT_EQ(dataOf(childrenOf(parts[changed + 1])[0]), before)
                << c.what << ": the same text elsewhere";
        }
        // This element's name has the same letters as the short texts, so changing those must
        // alter neither its name nor its own text.
        EXPECT_EQ(nameOf(parts[4]), "ab") << c.what;
        EXPECT_EQ(dataOf(childrenOf(parts[4])[0]), "ab") << c.what;
        // Removed and freed while other nodes still use the shared storage.
        IXMLDOMNodePtr removed;
        ASSERT_EQ(rootOf(doc)->removeChild(parts[1], &removed), S_OK) << c.what;
        removed = nullptr;
        // Lets go of the element objects as well, so the six remaining children are read through
        // objects fetched again from the tree.
        parts.clear();
        EXPECT_EQ(childrenOf(rootOf(doc)).size(), 6u) << c.what;
    }
}

}  // namespace
