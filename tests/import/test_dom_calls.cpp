// The DOM calls of the import: failures raise _com_error with their HRESULT, a missing required
// pointer raises E_POINTER, and absent results come back empty.
#include <functional>

#include "import/dom/dom_calls.h"
#include "tests/import/reader_harness.h"

namespace {

// Checks the thin wrappers around the DOM calls against a small document that is parsed afresh for
// each test. In that document child 0 of the root is the element p and child 1 is a comment. Calls
// expected to fail go through raised, which turns the exception into an HRESULT the tests can
// compare. Calls whose result may be absent are checked for an empty pointer or value instead.
class DomCalls : public ::testing::Test {
  protected:
    // Declared before doc because members are destroyed in reverse order, so the document pointer
    // is released while the apartment object still exists.
    harness::ComApartment com;
    IXMLDOMDocumentPtr doc;

    void SetUp() override {
        doc = dom::createDocument();
        ASSERT_TRUE(doc);
        _bstr_t xml(u"<doc a=\"\" b=\"v\"><p>t</p><!--c--></doc>");
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(doc->loadXML(xml.GetBSTR(), &ok), S_OK);
    }
    IXMLDOMNodePtr root() { return dom::documentElement(doc); }
};

// Returns S_OK when the call raises nothing. Only _com_error is caught; an exception of another
// type passes on to the test framework.
HRESULT raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

TEST_F(DomCalls, MissingRequiredPointersRaiseEPointer) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"type of no node", [] { dom::nodeType(nullptr); }},
        {"name of no node", [] { dom::nodeName(nullptr); }},
        {"children of no node", [] { dom::childNodes(nullptr); }},
        {"length of no list", [] { dom::listLength(nullptr); }},
        {"text node of no document", [] { dom::createTextNode(nullptr, u"x"); }},
        {"parent of the document", [this] { dom::requiredParentNode(dom::asNode(doc)); }},
        {"character data of an element", [this] { dom::characterData(root()); }},
        {"attribute of a text node",
         [this] {
             // Child 0 of the root is p, and its child 0 is the text node "t", which is a valid
             // node but not an element.
             dom::attributeValue(dom::listItem(dom::childNodes(dom::listItem(dom::childNodes(root()), 0)), 0),
                                 u"a");
         }},
    };
    for (const auto& [what, call] : cases) EXPECT_EQ(raised(call), E_POINTER) << what;
}

TEST_F(DomCalls, AbsentResultsAreEmpty) {
    EXPECT_FALSE(dom::parentNode(dom::asNode(doc)));
    EXPECT_FALSE(dom::ownerDocument(dom::asNode(doc)));
    // The root has two children, so index 5 is past the end and gives an empty pointer rather than
    // an error.
    EXPECT_FALSE(dom::listItem(dom::childNodes(root()), 5));
    EXPECT_EQ(dom::attributeValue(root(), u"missing"), std::nullopt);
    // An attribute that is present but empty gives an empty string, which has to stay distinct
    // from the nullopt of a missing one.
    EXPECT_EQ(dom::attributeValue(root(), u"a"), std::u16string());
    EXPECT_EQ(dom::attributeValue(root(), u"b"), u"v");
    IXMLDOMParseError* raw = nullptr;
    ASSERT_EQ(doc->get_parseError(&raw), S_OK);
    IXMLDOMParseErrorPtr notANode;
    // Attach takes over the reference that get_parseError handed out. An assignment would add a
    // second one and leak the first.
    notANode.Attach(raw);
    EXPECT_FALSE(dom::queryNode(notANode));
}

TEST_F(DomCalls, NodesCompareByIdentity) {
    IXMLDOMNodePtr p = dom::listItem(dom::childNodes(root()), 0);
    EXPECT_TRUE(dom::isSameNode(dom::parentNode(p), root()));
    EXPECT_TRUE(dom::isSameNode(dom::ownerDocument(p), doc));
    EXPECT_FALSE(dom::isSameNode(p, root()));
    EXPECT_EQ(dom::nodeType(dom::listItem(dom::childNodes(root()), 1)), NODE_COMMENT);
}

TEST_F(DomCalls, DocumentTypeAndInstructionsAreRead) {
    // Replaces the document from SetUp, so root() is the new, childless doc element from here on.
    _bstr_t xml(u"<?xml-stylesheet href=\"a.css\"?><!DOCTYPE doc PUBLIC \"-//x//y\" \"d.dtd\"><doc/>");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc->loadXML(xml.GetBSTR(), &ok), S_OK);
    IXMLDOMNodePtr pi = dom::listItem(dom::childNodes(dom::asNode(doc)), 0);
    EXPECT_EQ(dom::piTarget(pi), u"xml-stylesheet");
    EXPECT_EQ(dom::piData(pi), u"href=\"a.css\"");
    EXPECT_EQ(raised([this] { dom::piTarget(root()); }), E_POINTER);

    IXMLDOMNodePtr type = dom::doctype(doc);
    ASSERT_TRUE(type);
    IXMLDOMNamedNodeMapPtr attrs = dom::attributes(type);
    ASSERT_TRUE(attrs);
    ASSERT_EQ(dom::mapLength(attrs), 2);
    EXPECT_EQ(dom::nodeName(dom::mapItem(attrs, 1)), u"SYSTEM");
    EXPECT_EQ(dom::nodeValueText(dom::mapItem(attrs, 1)), u"d.dtd");
    EXPECT_FALSE(dom::mapItem(attrs, 2));
    // The text came from memory through loadXML, so the document has no location.
    EXPECT_EQ(dom::url(doc), u"");
    EXPECT_FALSE(dom::attributes(pi));
}

TEST_F(DomCalls, NodeValuesOfEveryKindBecomeText) {
    EXPECT_EQ(dom::nodeValueText(dom::listItem(dom::childNodes(root()), 1)), u"c");
    // An element's value is null, which no string conversion takes.
    const HRESULT hr = raised([this] { dom::nodeValueText(root()); });
    EXPECT_TRUE(FAILED(hr));
    // The node exists, so the failure has to come from its null value and not from the check for a
    // missing pointer, which is the next case.
    EXPECT_NE(hr, E_POINTER);
    IXMLDOMNodePtr none;
    EXPECT_EQ(raised([&] { dom::nodeValueText(none); }), E_POINTER);
    EXPECT_FALSE(dom::doctype(doc));
}

TEST_F(DomCalls, FailingCallsRaiseTheirResult) {
    // An element name the DOM refuses.
    const HRESULT hr = raised([this] { dom::createElement(doc, u"not a name"); });
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, E_POINTER);
}

}  // namespace
