// A node whose handling fails ends alone: the state it changed is put back, and very deep DOMs are
// cut off instead of exhausting the stack.
#include <pthread.h>

#include <map>

#include "import/dom/dom_calls.h"
#include "import/reader/depth_limit.h"
#include "tests/support/fake_host_node.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Para;

using FakeNode = fakehost::FakeHostNode;

IXMLDOMDocumentPtr loadHost(const char16_t* xml) {
    IXMLDOMDocumentPtr doc = dom::createDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR text = SysAllocString(xml);
    // EXPECT rather than ASSERT, as ASSERT returns without a value and does not compile in a
    // function that has to return one.
    EXPECT_EQ(doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    return doc;
}

class WalkFailures : public ::testing::Test {
  protected:
    harness::ComApartment com;
};

TEST_F(WalkFailures, FailingElementPutsBackStylesSuppressionAndLink) {
    // The host's document gives the styles; its second-pass node is a DOM of its own in which an
    // inline element with a link and a suppressing element both fail half-way.
    IXMLDOMDocumentPtr host = loadHost(u"<doc><p>x</p><i href=\"h\">y</i></doc>");
    // The parent is given plain pointers to its children. The nodes are declared before the reader
    // and the document, so they are destroyed after them.
    FakeNode p(NODE_ELEMENT, u"p");
    FakeNode before(NODE_TEXT, u"#text");
    before.setData(u"before");
    FakeNode link(NODE_ELEMENT, u"i");
    link.setAttribute(u"href", u"target");
    link.failChildren();
    FakeNode hide(NODE_ELEMENT, u"h");
    hide.failChildren();
    FakeNode after(NODE_TEXT, u"#text");
    after.setData(u" after ");
    p.add(&before);
    p.add(&link);
    p.add(&hide);
    p.add(&after);

    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = static_cast<IXMLDOMElement*>(&p);
    params.importFlags = 0x400;
    QdCssFormatter reader(&params);
    harness::addRule(reader, {u"i", 6});
    harness::addRule(reader, {u"h", 21});
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);

    // "after" can be in the paragraph only if the suppression begun by h was ended when h failed;
    // otherwise the text would be missing.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"before after", "p"}}));
    // Had the link or the style of i been left in place by the failure, the run with "after" would
    // carry it.
    for (const auto& run : harness::runs(*doc)) {
        EXPECT_EQ(run.link, 0u) << run;
        EXPECT_EQ(run.style, "p") << run;
    }
    // The text is written back to its node without the white space around it. The blank in front
    // of "after" in the paragraph is the separator, which belongs to the block and not to the
    // node.
    EXPECT_EQ(after.data(), u"after");
}

TEST_F(WalkFailures, MissingChildEndsItsParentOnly) {
    IXMLDOMDocumentPtr host = loadHost(u"<doc><p>x</p><q>y</q></doc>");
    FakeNode root(NODE_ELEMENT, u"doc");
    FakeNode p(NODE_ELEMENT, u"p");
    FakeNode before(NODE_TEXT, u"#text");
    before.setData(u"before");
    FakeNode after(NODE_TEXT, u"#text");
    after.setData(u"after");
    FakeNode q(NODE_ELEMENT, u"q");
    FakeNode next(NODE_TEXT, u"#text");
    next.setData(u"next");
    p.add(&before);
    // The hole lies between the two texts, so "before" has been read when the walk meets it. What
    // was done up to the failure is kept; what comes later in p is left out.
    p.addHole();
    p.add(&after);
    q.add(&next);
    root.add(&p);
    root.add(&q);

    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = static_cast<IXMLDOMElement*>(&root);
    QdCssFormatter reader(&params);
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);

    // The list's hole ends the handling of p; its parent goes on with q.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"before", "p"}, {"next", "q"}}));
    EXPECT_EQ(after.data(), u"after");
}

TEST_F(WalkFailures, HostTextIsReadThroughTheTextInterface) {
    IXMLDOMDocumentPtr host = loadHost(u"<doc><p>x</p></doc>");
    FakeNode p(NODE_ELEMENT, u"p");
    FakeNode text(NODE_TEXT, u"#text");
    text.setData(u" host  text ");
    // From here on the node gives its data through the text interface alone, so both reading it
    // and writing back the normalised text have to go that way.
    text.answerTextInterfaceOnly();
    p.add(&text);
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = static_cast<IXMLDOMElement*>(&p);
    QdCssFormatter reader(&params);
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"host text", "p"}}));
    EXPECT_EQ(text.data(), u"host text");
}

// A table, row or cell whose handling fails after it opened a table closes that table: the rest of
// the document is not read into it.
struct TableFailureCase {
    const char* what;
    std::vector<std::string> rows;
};

class TableFailures : public WalkFailures {
  protected:
    // The document object, the parameters and the reader are kept in members, so a test can still
    // look at the reader's table state after the import. The rules make t, r and c a table, a row
    // and a cell; other names, such as doc and p, get none.
    std::shared_ptr<FmtObject> importFake(FakeNode& root) {
        host_ = loadHost(u"<doc><t/></doc>");
        params_.hostDocument = host_;
        params_.secondPassNode = static_cast<IXMLDOMElement*>(&root);
        reader_ = std::make_unique<QdCssFormatter>(&params_);
        harness::addRule(*reader_, {u"t", 11});
        harness::addRule(*reader_, {u"r", 16});
        harness::addRule(*reader_, {u"c", 19});
        DWORD count = 0;
        return reader_->generate(reinterpret_cast<const BYTE*>(""), &count, false);
    }
    // Each row's cells as their text (line feeds as "|") and width.
    static std::vector<std::string> rows(const FmtObject& doc) {
        std::vector<std::string> out;
        const TextBlock& block = *doc.textBlocks()[0];
        for (const auto& row : block.rows()) {
            std::string line = row->level > 1 ? "L" + std::to_string(row->level) + " " : "";
            for (const auto& cell : row->cells) {
                std::string text = "-";
                // 0xFFFF in first marks a cell that took no text. It must be checked before the
                // subtraction below, which would otherwise ask for a position far beyond the text.
                if (cell->first != 0xFFFF) {
                    // first counts from 1 and last is one past the end of the text, which leaves
                    // out the closing line feed: first 1 and last 3 give substr(0, 2), the two
                    // letters of "in".
                    text =
                        harness::narrow(block.blockText().substr(cell->first - 1u, cell->last - cell->first));
                    for (char& ch : text) ch = ch == '\n' ? '|' : ch;
                }
                // The expected width is 20 in these tests, which is what a column without any
                // width gets.
                line += text + "+" + std::to_string(cell->width) + " ";
            }
            out.push_back(line);
        }
        return out;
    }
    // Both are needed: a failing nested table could give the outer context back and still leave an
    // entry on the stack, or the other way round.
    bool outsideTables() const { return reader_->tableContext == nullptr && reader_->tableStack.empty(); }

    IXMLDOMDocumentPtr host_;
    FilterParams params_ = harness::emptyParams();
    // Declared last and so destroyed first, while the parameters it was given by address still
    // exist.
    std::unique_ptr<QdCssFormatter> reader_;
};

// The vector owns the nodes and each lies in its own allocation, so the pointers given out stay
// valid when the vector grows.
FakeNode* textNode(std::vector<std::unique_ptr<FakeNode>>& nodes, const char16_t* data) {
    nodes.push_back(std::make_unique<FakeNode>(NODE_TEXT, u"#text"));
    nodes.back()->setData(data);
    return nodes.back().get();
}

FakeNode* element(std::vector<std::unique_ptr<FakeNode>>& nodes, const char16_t* name) {
    nodes.push_back(std::make_unique<FakeNode>(NODE_ELEMENT, name));
    return nodes.back().get();
}

TEST_F(TableFailures, AFailingTableIsFinishedAndLeft) {
    std::vector<std::unique_ptr<FakeNode>> nodes;
    FakeNode* root = element(nodes, u"doc");
    FakeNode* t = element(nodes, u"t");
    FakeNode* r = element(nodes, u"r");
    FakeNode* c = element(nodes, u"c");
    FakeNode* p = element(nodes, u"p");
    c->add(textNode(nodes, u"in"));
    r->add(c);
    t->add(r);
    // The hole comes after the complete row, so the table fails with a row already in it. Closing
    // the table still settles the widths, which is why "in" has its 20, and p is then read as
    // plain text after the table.
    t->addHole();
    p->add(textNode(nodes, u"after"));
    root->add(t);
    root->add(p);
    auto doc = importFake(*root);
    EXPECT_TRUE(outsideTables());
    EXPECT_EQ(rows(*doc), (std::vector<std::string>{"in+20 "}));
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"in", "c"}, {"after", "p"}}));
}

TEST_F(TableFailures, AFailingLoneCellEndsItsTable) {
    std::vector<std::unique_ptr<FakeNode>> nodes;
    FakeNode* root = element(nodes, u"doc");
    FakeNode* c = element(nodes, u"c");
    FakeNode* p = element(nodes, u"p");
    c->failChildren();
    p->add(textNode(nodes, u"after"));
    root->add(c);
    root->add(p);
    auto doc = importFake(*root);
    EXPECT_TRUE(outsideTables());
    // The cell had opened a table for itself before it failed. The table is closed with that one
    // empty cell, and "after" does not end up in it.
    EXPECT_EQ(rows(*doc), (std::vector<std::string>{"-+20 "}));
}

TEST_F(TableFailures, AFailingNestedRowGivesTheOuterTableBack) {
    std::vector<std::unique_ptr<FakeNode>> nodes;
    FakeNode* root = element(nodes, u"t");
    FakeNode* c = element(nodes, u"c");
    FakeNode* r = element(nodes, u"r");
    FakeNode* inner = element(nodes, u"c");
    inner->add(textNode(nodes, u"in"));
    r->add(inner);
    // The nested row fails after its only cell is done. Its table is closed as level 2, and "tail"
    // must then find the outer cell open again: the outer cell's text runs from "x" through "in"
    // to "tail".
    r->addHole();
    c->add(textNode(nodes, u"x"));
    c->add(r);
    c->add(textNode(nodes, u"tail"));
    root->add(c);
    auto doc = importFake(*root);
    EXPECT_TRUE(outsideTables());
    EXPECT_EQ(rows(*doc), (std::vector<std::string>{"x|in|tail+20 ", "L2 in+20 "}));
}

// A chain of depth elements named e below the document element, the innermost holding "deep".
IXMLDOMDocumentPtr deepDocument(int depth) {
    IXMLDOMDocumentPtr doc = loadHost(u"<doc><p>top</p></doc>");
    IXMLDOMNodePtr node = dom::documentElement(doc);
    // The chain hangs below the document element, after p, so the depth of the whole DOM is
    // somewhat greater than the number given here.
    for (int i = 0; i < depth; ++i) {
        IXMLDOMNodePtr child = dom::createElement(doc, u"e");
        dom::appendChild(node, child);
        node = child;
    }
    dom::appendChild(node, dom::createTextNode(doc, u"deep"));
    return doc;
}

// Carries the input into a thread and the result out of it. ok starts as false and is set at the
// end of the work, so a thread that stops short of it is noticed.
struct DeepImport {
    IXMLDOMDocument* host;
    std::vector<Para> paragraphs;
    bool ok = false;
};

// Imports on a thread with a 1 MB stack.
void* importOnSmallStack(void* arg) {
    auto* job = static_cast<DeepImport*>(arg);
    // COM is initialised for each thread separately; the apartment in the fixture serves the
    // thread of the test, not this one.
    CoInitialize(nullptr);
    {
        // The inner block makes the reader and the document go away before CoUninitialize is
        // called.
        FilterParams params = harness::emptyParams();
        params.hostDocument = job->host;
        QdCssFormatter reader(&params);
        // Transparent elements make every text look up its paragraph style through all ancestors.
        harness::addRule(reader, {u"doc", 13});
        harness::addRule(reader, {u"e", 13});
        DWORD count = 0;
        auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
        // The paragraphs are copied out as plain values, since the document does not outlive this
        // block.
        job->paragraphs = harness::paragraphs(*doc);
        job->ok = true;
    }
    CoUninitialize();
    return nullptr;
}

std::vector<Para> importDeep(IXMLDOMDocument* host) {
    DeepImport job{host, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // One megabyte over 20000 levels is about 52 bytes a level, far too little for a walk that
    // calls itself for each of them. Without a limit on the depth the thread would overrun its
    // stack. std::thread has no way to set the size.
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, importOnSmallStack, &job), 0);
    // The thread works on a local of this function, so it has to be joined before the result is
    // read and before the function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.ok);
    return job.paragraphs;
}

// Looks up the style of the innermost element of a deep chain on a thread with a 1 MB stack.
void* styleOfDeepestElement(void* arg) {
    auto* job = static_cast<DeepImport*>(arg);
    CoInitialize(nullptr);
    {
        FilterParams params = harness::emptyParams();
        QdCssFormatter reader(&params);
        IXMLDOMNodePtr node = dom::documentElement(job->host);
        // A loop goes down the chain, so finding the innermost element takes no stack. The last
        // child is followed because the document element holds p first and the chain after it; the
        // text "deep" ends the search.
        while (true) {
            IXMLDOMNodePtr child =
                dom::listItem(dom::childNodes(node), dom::listLength(dom::childNodes(node)) - 1);
            if (!child || dom::nodeType(child) != NODE_ELEMENT) break;
            node = child;
        }
        try {
            // ok is set in the handler alone: a lookup that returns normally leaves it false and
            // fails the test.
            reader.getParaStyle(node, true, nullptr);
        } catch (const DepthLimitExceeded&) {
            job->ok = true;
        }
    }
    CoUninitialize();
    return nullptr;
}

TEST_F(WalkFailures, StyleLookupOverTooManyAncestorsStops) {
    IXMLDOMDocumentPtr host = deepDocument(20000);
    DeepImport job{host, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, styleOfDeepestElement, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.ok);
}

// The import itself still succeeds. The paragraph beside the chain is kept, while "deep", which
// lies below the limit, is missing without leaving an empty paragraph.
TEST_F(WalkFailures, SubtreesBelowTheDepthLimitAreDropped) {
    IXMLDOMDocumentPtr host = deepDocument(20000);
    EXPECT_EQ(importDeep(host), (std::vector<Para>{{"top", "p"}}));
}

TEST_F(WalkFailures, DocumentsWithinTheDepthLimitAreWalkedWhole) {
    // The 8 levels to spare leave room for the nodes around the chain, such as the document
    // element above it and the text inside it.
    IXMLDOMDocumentPtr host = deepDocument(kMaxDomDepth - 8);
    EXPECT_EQ(importDeep(host), (std::vector<Para>{{"top", "p"}, {"deep", "e"}}));
}

}  // namespace
