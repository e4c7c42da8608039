// Classification of document elements against the stored content models, and the declarations
// that contain an element.
#include <algorithm>

#include "import/dom/dom_calls.h"
#include "qdplatform/windows.h"
#include "tests/dtd/dtd_fixture.h"

namespace {

// Holds COM open for the calling thread as long as the object lives. Copying is ruled out because
// a copy would run CoUninitialize once more than CoInitialize was called.
class ComApartment {
  public:
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

class ElementClassification : public ::testing::Test {
  protected:
    // As a member of the fixture it is built before a test's body runs and destroyed after it, so
    // the COM pointers local to the body are released while COM is still open.
    ComApartment com;

    IXMLDOMDocumentPtr document(const std::u16string& xml) {
        IXMLDOMDocumentPtr doc = dom::createDocument();
        // A googletest ASSERT cannot be used in a function that returns a value, so a failure is
        // recorded here and a null document is handed back. The tests check for that with
        // ASSERT_TRUE before they go on.
        EXPECT_TRUE(doc);
        if (!doc) return doc;
        _bstr_t text(xml.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        // For XML that is not well formed loadXML returns S_FALSE, which is not S_OK, so a mistake
        // in a test's document is reported here.
        EXPECT_EQ(doc->loadXML(text.GetBSTR(), &ok), S_OK);
        return doc;
    }
    // The first child of the document element.
    static IXMLDOMNodePtr firstChild(IXMLDOMDocument* doc) {
        // Index 0 counts nodes of every kind, so the callers' documents have no text or white
        // space before the element they want.
        return dom::listItem(dom::childNodes(dom::documentElement(doc)), 0);
    }
};

// The low bits come from a's own declaration, 0x02 for EMPTY. The rest come from the container's
// model: 0x18 for a plain particle in a sequence, 0x14 with ?, 0x24 with *, 0x28 with +, and 0x04
// for a plain one in a choice. Where several references differ, the expected value keeps the bits
// they share: in (a, b, a?) 0x18 and 0x14 share 0x10, which with 0x02 makes 0x12. With no
// reference, as in (b), 0x02 is left.
TEST_F(ElementClassification, ByTheContainersModel) {
    const struct {
        const char16_t* model;
        std::uint32_t value;
    } cases[] = {
        {u"(a, b)", 0x1A},
        {u"(a?, b)", 0x16},
        {u"(a*, b)", 0x26},
        {u"(a+, b)", 0x2A},
        {u"(a | b)", 0x06},
        {u"(a | b)*", 0x06},
        {u"(a* | b)", 0x26},
        {u"(a+ | b)", 0x26},
        {u"(#PCDATA | a)*", 0x26},
        {u"(b, (a | d)*)", 0x06},
        {u"(a, b, a?)", 0x12},
        {u"(b)", 0x02},
        {u"(b, (d, (a | e)))", 0x06},
        {u"((a))", 0x1A},
        {u"ANY", 0x02},
        {u"(a)+", 0x1A},
    };
    // One document serves all the cases; it need not be valid against the model, as (b) shows,
    // where a is classified although the model has no place for it.
    IXMLDOMDocumentPtr doc = document(u"<c><a/></c>");
    ASSERT_TRUE(doc);
    const IXMLDOMNodePtr a = firstChild(doc);
    for (const auto& c : cases) {
        DtdReader r;
        dtdtest::parse(r,
                       u"<!ELEMENT c " + std::u16string(c.model) + u"><!ELEMENT a EMPTY><!ELEMENT b EMPTY>");
        // Container 0 means that the container is taken from the element's place in the document,
        // here its parent c. Passing the number of c's declaration must give the same value.
        EXPECT_EQ(r.classifyElement(a, 0), c.value) << dtdtest::narrow(c.model);
        EXPECT_EQ(r.classifyElement(a, r.findNode(u"c", DeclarationNode)), c.value)
            << dtdtest::narrow(c.model);
    }
}

TEST_F(ElementClassification, BaseClassAndWhatGivesZero) {
    IXMLDOMDocumentPtr doc = document(u"<c>t<a/><u/><n/><!--x--></c>");
    ASSERT_TRUE(doc);
    const IXMLDOMNodePtr root = dom::documentElement(doc);
    const IXMLDOMNodeListPtr children = dom::childNodes(root);
    // The indices follow the document text above: t is a text node and takes index 0, so the
    // elements start at 1 and the comment is 4.
    const IXMLDOMNodePtr text = dom::listItem(children, 0);
    const IXMLDOMNodePtr a = dom::listItem(children, 1);
    const IXMLDOMNodePtr u = dom::listItem(children, 2);
    const IXMLDOMNodePtr n = dom::listItem(children, 3);
    const IXMLDOMNodePtr comment = dom::listItem(children, 4);

    DtdReader unloaded;
    EXPECT_EQ(unloaded.classifyElement(a, 0), 0u) << "no DTD";

    DtdReader r;
    // Three states are set up: a is declared, u is named in c's model without a declaration of its
    // own, and n does not occur. The model of x refers to c, so that it can serve as a container
    // for the document element.
    dtdtest::parse(r, u"<!ELEMENT c (a, u)><!ELEMENT a (#PCDATA)><!ELEMENT x (#PCDATA|c)*>");
    const struct {
        const char* what;
        // These raw pointers are borrowed from the smart pointers above, which keep the nodes
        // alive until the test ends.
        IXMLDOMNode* node;
        std::uint64_t container;
        // Mixed content gives 0x01 as the low part, so a in c is 0x18 + 0x01 = 0x19. The root has
        // no container and keeps its 0x02; placed in x it gains 0x24 and becomes 0x26. An element
        // without a declaration gives 0 even if a model refers to it.
        std::uint32_t value;
    } cases[] = {
        {"mixed content declared", a, 0, 0x19},
        {"referenced, never declared", u, 0, 0},
        {"not declared at all", n, 0, 0},
        {"a text node", text, 0, 0},
        {"a comment", comment, 0, 0},
        {"the document element alone", root, 0, 0x02},
        {"the document element in a given container", root, r.findNode(u"x", DeclarationNode), 0x26},
        {"a container without the element", a, r.findNode(u"x", DeclarationNode), 0x01},
    };
    for (const auto& c : cases) EXPECT_EQ(r.classifyElement(c.node, c.container), c.value) << c.what;

    // q is not in the DTD, so no model can add anything and the 0x01 of a's own declaration
    // remains.
    IXMLDOMDocumentPtr other = document(u"<q><a/></q>");
    ASSERT_TRUE(other);
    EXPECT_EQ(r.classifyElement(firstChild(other), 0), 0x01u) << "parent without a declaration";
}

TEST_F(ElementClassification, NearestElementAncestorIsTheContainer) {
    IXMLDOMDocumentPtr doc = document(u"<c><a/></c>");
    ASSERT_TRUE(doc);
    DtdReader r;
    dtdtest::parse(r, u"<!ELEMENT c (a+)><!ELEMENT a EMPTY>");
    const IXMLDOMNodePtr a = firstChild(doc);
    EXPECT_EQ(r.classifyElement(a, 0), 0x2Au);
    // The new element has not been inserted into the tree, so there is no container to look up and
    // 0x02 from its EMPTY declaration is left, without the 0x28 for a+.
    EXPECT_EQ(r.classifyElement(dom::createElement(doc, u"a"), 0), 0x02u) << "no parent at all";
}

TEST_F(ElementClassification, FindReferenceWalksDepthFirst) {
    DtdReader r;
    dtdtest::parse(r, u"<!ELEMENT c (a, (b, (a)), a)>");
    const std::uint64_t c = r.findNode(u"c", DeclarationNode);
    // a has no declaration in this text, yet findNode finds a node for it, because being named in
    // a model is enough to store one.
    const std::uint64_t a = r.findNode(u"a", DeclarationNode);
    std::vector<std::uint64_t> found;
    // The cursor starts at 0 and holds the number of the last reference found; the next call goes
    // on from there. The limit of ten ends the loop if the cursor should fail to advance.
    std::uint64_t cursor = 0;
    while (r.findReference(a, c, cursor) && found.size() < 10) found.push_back(cursor);
    ASSERT_EQ(found.size(), 3u);
    // Numbers start at 1 while the vector starts at 0, hence p - 1. A particle's declaration field
    // holds the number of the element it names.
    for (std::uint64_t p : found) EXPECT_EQ(r.nodes[p - 1].declaration, a);
    EXPECT_LT(found[0], found[1]);
    EXPECT_LT(found[1], found[2]);
    // 0 is what findNode gives for an unknown name, so a failed lookup can be passed on and finds
    // nothing.
    EXPECT_FALSE(r.findReference(0, c, cursor));
    EXPECT_FALSE(r.findReference(a, 0, cursor));
}

// Each reference is found from the one before, so classifying against a model of n references
// costs n steps, not n * n: each of these models took many minutes when every search started over.
// The suite's time-out is the bound, not a clock here.
TEST_F(ElementClassification, LongModelsInBoundedTime) {
    const auto repeat = [](const std::u16string& s, int n) {
        std::u16string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Four layers of ten references each over fifty particles.
    std::u16string layered = u"<!ENTITY % l0 '" + repeat(u"a?,", 50) + u"'>";
    // The level is a character and doubles as the digit in the entity's name, so this works for
    // one-digit levels. Four layers of ten over fifty particles make 50 * 10^4 = 500000
    // references.
    for (char16_t level = u'1'; level <= u'4'; ++level) {
        layered += u"<!ENTITY % l" + std::u16string(1, level) + u" '" +
                   repeat(u"&#37;l" + std::u16string(1, static_cast<char16_t>(level - 1)) + u";", 10) + u"'>";
    }
    const struct {
        const char* what;
        std::u16string dtd;
        // In the sequences the a? particles and the last plain a share the bit 0x10, which gives
        // 0x12. In the choice case 0x04 and 0x18 share nothing, so 0x02 remains.
        std::uint32_t value;
        // The one reference beyond the round number is the a that closes each model.
        std::size_t references;
    } cases[] = {
        {"a long sequence", u"<!ELEMENT c (" + repeat(u"a?,", 500000) + u"a)><!ELEMENT a EMPTY>", 0x12,
         500001},
        {"a long choice in groups", u"<!ELEMENT c (" + repeat(u"(b|a)*,", 250000) + u"a)><!ELEMENT a EMPTY>",
         0x02, 250001},
        {"a model grown by layered entities", layered + u"<!ELEMENT c (%l4;a)><!ELEMENT a EMPTY>", 0x12,
         500001},
    };
    for (const auto& c : cases) {
        DtdReader r;
        dtdtest::parse(r, c.dtd);
        IXMLDOMDocumentPtr doc = document(u"<c><a/></c>");
        ASSERT_TRUE(doc);
        EXPECT_EQ(r.classifyElement(firstChild(doc), 0), c.value) << c.what;
        // The cursor is kept across the calls; resetting it inside the loop would find the first
        // reference again and again.
        std::uint64_t cursor = 0;
        std::size_t found = 0;
        const std::uint64_t a = r.findNode(u"a", DeclarationNode);
        while (r.findReference(a, r.findNode(u"c", DeclarationNode), cursor)) ++found;
        EXPECT_EQ(found, c.references) << c.what;
    }
}

TEST(CollectContainers, DeclarationsWhoseModelsReferToTheElement) {
    DtdReader r;
    dtdtest::parse(r,
                   u"<!ELEMENT x (a, (b | a?))><!ELEMENT y (#PCDATA | a)*><!ELEMENT z (q)><!ELEMENT a EMPTY>"
                   u"<!ELEMENT w (u)>");
    const struct {
        const char16_t* name;
        // Entries already in out stay in place and do not suppress a match: with x there
        // beforehand, x is appended once more.
        std::vector<std::u16string> before;
        const char* appended;
    } cases[] = {
        {u"a", {}, "x y"}, {u"a", {u"x"}, "x y"},  // what was in out before is not looked at
        {u"q", {}, "z"},   {u"u", {}, "w"},        // referenced but never declared
        {u"x", {}, ""},    {u"missing", {}, ""},
    };
    for (const auto& c : cases) {
        std::vector<ContentNode> out;
        for (const std::u16string& name : c.before) out.push_back(ContentNode{name});
        // The result counts what this call appended, not the size of out, so the check below
        // subtracts the entries put in before.
        const std::uint64_t count = r.collectContainers(c.name, out);
        std::string names;
        for (std::size_t i = c.before.size(); i < out.size(); ++i) {
            if (!names.empty()) names += ' ';
            names += dtdtest::narrow(out[i].name);
            // What is collected is the declaration at the top of a model, not the particle or
            // group in which the reference was found.
            EXPECT_EQ(out[i].nodeKind, DeclarationNode);
        }
        EXPECT_EQ(names, c.appended) << dtdtest::narrow(c.name);
        EXPECT_EQ(count, out.size() - c.before.size());
    }
    DtdReader unloaded;
    std::vector<ContentNode> out;
    // A reader that has parsed nothing gives 0 and leaves out untouched.
    EXPECT_EQ(unloaded.collectContainers(u"a", out), 0u);
    EXPECT_TRUE(out.empty());
}

}  // namespace

namespace {

std::string containerNames(const DtdReader& r, const std::u16string& name) {
    std::string names;
    for (const std::uint64_t c : r.containersOf(r.findNode(name, DeclarationNode))) {
        if (!names.empty()) names += ' ';
        // The brackets make a declaration with an empty name visible as "[]".
        names += "[" + dtdtest::narrow(r.nodes[c - 1].name) + "]";
    }
    return names;
}

// The order follows the first reference, not the place of the containers in the store. In the
// first case late gets its node from top's model, before early is declared, but early's reference
// to a comes first, so the result is [early] [late].
TEST(CollectContainers, OrderOfFirstReferenceInTheStore) {
    const struct {
        const char* what;
        std::u16string text;
        const char16_t* name;
        const char* containers;
    } cases[] = {
        {"a placeholder declared later still counts by its references",
         u"<!ELEMENT top (late)><!ELEMENT early (a)><!ELEMENT late (a)>", u"a", "[early] [late]"},
        {"twice in one model, once in the list", u"<!ELEMENT x (a, (b | a)*, a?)><!ELEMENT y (a)>", u"a",
         "[x] [y]"},
        {"a declaration containing itself", u"<!ELEMENT x (x | y)>", u"x", "[x]"},
        {"declarations without a name count once", u"<!ELEMENT  (a)><!ELEMENT  (a)><!ELEMENT z (a)>", u"a",
         "[] [z]"},
        {"mixed content", u"<!ELEMENT p (#PCDATA | em)*><!ELEMENT em (#PCDATA | em)*>", u"em", "[p] [em]"},
        {"nobody contains the first", u"<!ELEMENT x (y)>", u"x", ""},
    };
    for (const auto& c : cases) {
        DtdReader r;
        dtdtest::parse(r, c.text);
        EXPECT_EQ(containerNames(r, c.name), c.containers) << c.what;
    }
}

// The index gives what a scan of the whole store gives, on a large layered DTD.
TEST(CollectContainers, IndexAgreesWithAScanOfTheStore) {
    std::u16string text;
    // A fixed seed gives the same text on every run, so a failure can be repeated.
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        // The product wraps at 32 bits, which is well defined for unsigned numbers. The result is
        // taken from the upper half, since the low bits of such a generator repeat after short
        // periods, and lies between 0 and 399.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 400;
    };
    // 400 elements with four references each make 1600 particles. A model may name the same
    // element twice, itself, or one declared later.
    for (int e = 0; e < 400; ++e) {
        text += u"<!ELEMENT e" + dtdtest::widen(std::to_string(e)) + u" (";
        for (int k = 0; k < 4; ++k) {
            if (k > 0) text += u", ";
            text += u"e" + dtdtest::widen(std::to_string(next()));
        }
        text += u")*>";
    }
    DtdReader r;
    dtdtest::parse(r, text);
    // d is a node number counted from 1, as containersOf expects it, so the node itself is at d -
    // 1.
    for (std::size_t d = 1; d <= r.nodes.size(); ++d) {
        if (r.nodes[d - 1].nodeKind != DeclarationNode) continue;
        std::vector<std::uint64_t> scanned;
        for (std::size_t i = 0; i < r.nodes.size(); ++i) {
            if (r.nodes[i].declaration != d) continue;
            // From the referring node the walk goes up through the enclosing groups until it
            // reaches the declaration that owns the model.
            std::uint64_t p = i + 1;
            while (r.nodes[p - 1].nodeKind != DeclarationNode) p = r.nodes[p - 1].parent;
            // A container enters the list at its first reference and is skipped after that, which
            // gives the order that the index must have.
            if (std::find(scanned.begin(), scanned.end(), p) == scanned.end()) scanned.push_back(p);
        }
        const std::span<const std::uint64_t> indexed = r.containersOf(d);
        // Comparing the vectors checks the order as well as the content.
        EXPECT_EQ(std::vector<std::uint64_t>(indexed.begin(), indexed.end()), scanned) << d;
    }
}

}  // namespace
