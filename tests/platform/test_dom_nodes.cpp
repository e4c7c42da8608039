// What loaded documents look like: node kinds, names, values, identity, absent results.
#include "dom_test_support.h"

using namespace domtest;

namespace {

struct ShapeCase {
    const char* xml;
    const char* rootShape;  // "type:name" of the document element's children
};

class DomShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DomShape, ChildrenOfTheDocumentElement) {
    IXMLDOMDocumentPtr doc = parsed(GetParam().xml);
    EXPECT_EQ(shapeOf(rootOf(doc)), GetParam().rootShape);
}

// The expected names keep the prefix as written, even the unbound q. In the long namespace row x
// occurs under several prefixes and a is bound again on one sibling, so a name looked up by local
// name alone, or by prefix alone, would come out wrong. In the reference row "x&amp;y&#65;&#x42;"
// has to join into the single text "x&yAB".
INSTANTIATE_TEST_SUITE_P(
    Kinds, DomShape,
    ::testing::Values(
        ShapeCase{"<a>x<b/>y</a>", "3:#text 1:b 3:#text"},
        ShapeCase{"<a><![CDATA[c]]>t<!--m--><?p d?></a>", "4:#cdata-section 3:#text 8:#comment 7:p"},
        // Built-in and character references become text; a declared entity stays a reference.
        ShapeCase{"<a>x&amp;y&#65;&#x42;</a>", "3:#text"},
        ShapeCase{"<!DOCTYPE a [<!ENTITY e 'E<b/>'>]><a>t&e;u&e;</a>", "3:#text 5:e 3:#text 5:e"},
        // Text next to CDATA or a reference stays a node of its own.
        ShapeCase{"<a>x<![CDATA[y]]>z</a>", "3:#text 4:#cdata-section 3:#text"},
        ShapeCase{"<p:a xmlns:p='urn:p'><p:b/><q:c/></p:a>", "1:p:b 1:q:c"},
        // One local name under several prefixes, and one prefix bound again, among siblings.
        ShapeCase{"<r xmlns:a='urn:1' xmlns:b='urn:2'><a:x/><b:x/><a:x/><x/><a:y/><c:x xmlns:c='urn:3'/>"
                  "<a:x xmlns:a='urn:4'/><ab:x xmlns:ab='urn:5'/><a:x/></r>",
                  "1:a:x 1:b:x 1:a:x 1:x 1:a:y 1:c:x 1:a:x 1:ab:x 1:a:x"},
        ShapeCase{"<a><?xml-stylesheet href='s.css'?><?xml:stylesheet x?><?XML-Stylesheet y?></a>",
                  "7:xml-stylesheet 7:xml:stylesheet 7:XML-Stylesheet"}));

TEST(DomNodes, DocumentChildrenInSourceOrder) {
    // The DTD named here does not exist, and the document must load all the same. The doctype
    // takes its place among the children, second after the instruction.
    IXMLDOMDocumentPtr doc = parsed("<?s a?><!DOCTYPE r SYSTEM 'none.dtd'><!--c--><r/><?t?>");
    EXPECT_EQ(shapeOf(IXMLDOMNodePtr(doc)), "7:s 10:r 8:#comment 1:r 7:t");
    EXPECT_EQ(nameOf(IXMLDOMNodePtr(doc)), "#document");
    EXPECT_EQ(typeOf(IXMLDOMNodePtr(doc)), NODE_DOCUMENT);
}

TEST(DomNodes, ValuesAndData) {
    IXMLDOMDocumentPtr doc =
        parsed("<a>one &lt;two&gt;<![CDATA[ <raw> ]]><!-- note --><?target  data with  spaces ?></a>");
    auto kids = childrenOf(rootOf(doc));
    // The checks below index up to kids[3], so the test stops here if the count is wrong.
    ASSERT_EQ(kids.size(), 4u);
    // The two built-in references are joined with the text around them into one value.
    EXPECT_EQ(valueOf(kids[0]), "one <two>");
    EXPECT_EQ(dataOf(kids[1]), " <raw> ");
    EXPECT_EQ(dataOf(kids[2]), " note ");
    // An element has no value of its own; its text belongs to its children.
    EXPECT_EQ(valueOf(rootOf(doc)), "<null>");
    IXMLDOMProcessingInstructionPtr pi(kids[3]);
    ASSERT_TRUE(pi);
    _bstr_t target, data;
    pi->get_target(target.GetAddress());
    pi->get_data(data.GetAddress());
    EXPECT_EQ(utf8(target), "target");
    // White space between target and data is a separator and is dropped. The double space inside
    // the data and the one at its end belong to the data and stay.
    EXPECT_EQ(utf8(data), "data with  spaces ");
}

TEST(DomNodes, EntityReferenceShowsItsContentReadOnly) {
    IXMLDOMDocumentPtr doc = parsed("<!DOCTYPE a [<!ENTITY e 'x<b>y</b>'>]><a>&e;&e;</a>");
    auto refs = childrenOf(rootOf(doc));
    ASSERT_EQ(refs.size(), 2u);
    // Both references expand to the same content, a text "x" and an element b.
    EXPECT_EQ(shapeOf(refs[0]), "3:#text 1:b");
    EXPECT_EQ(shapeOf(refs[1]), "3:#text 1:b");
    auto content = childrenOf(refs[0]);
    IXMLDOMDocumentPtr other = newDocument();
    IXMLDOMTextPtr text;
    // The text is made by the same document, so the refusals below cannot come from mixing nodes
    // of two documents.
    ASSERT_EQ(doc->createTextNode(_bstr_t(u"t").GetBSTR(), &text), S_OK);
    IXMLDOMNodePtr out;
    // Three ways to change the content must fail: adding to the reference itself, adding to an
    // element inside it, and rewriting a text inside it.
    EXPECT_EQ(refs[0]->appendChild(text, &out), E_FAIL);
    EXPECT_EQ(content[1]->appendChild(text, &out), E_FAIL);
    EXPECT_EQ(IXMLDOMTextPtr(content[0])->put_data(_bstr_t(u"changed").GetBSTR()), E_FAIL);
    _bstr_t all;
    // The text is read after the refused changes: each reference still gives "x" and "y", so two
    // give "xyxy".
    rootOf(doc)->get_text(all.GetAddress());
    EXPECT_EQ(utf8(all), "xyxy");
}

TEST(DomNodes, OneObjectPerNode) {
    IXMLDOMDocumentPtr doc = parsed("<a><b/><c/></a>");
    IXMLDOMNodePtr root = rootOf(doc);
    auto first = childrenOf(root);
    auto second = childrenOf(root);
    // This compares the raw interface pointers of two separate walks. That is stricter than COM's
    // own identity rule, which speaks only of IUnknown.
    EXPECT_EQ(first[0].GetInterfacePtr(), second[0].GetInterfacePtr());
    IXMLDOMNodePtr parent;
    ASSERT_EQ(root->get_parentNode(&parent), S_OK);
    IXMLDOMDocumentPtr owner;
    ASSERT_EQ(first[1]->get_ownerDocument(&owner), S_OK);
    EXPECT_TRUE(sameNode(parent, doc));
    EXPECT_TRUE(sameNode(owner, doc));
    IXMLDOMNodePtr up;
    ASSERT_EQ(first[1]->get_parentNode(&up), S_OK);
    EXPECT_TRUE(sameNode(up, root));
    // Two different nodes must compare unequal, or the sameNode checks above would prove nothing.
    EXPECT_FALSE(sameNode(first[0], first[1]));
}

TEST(DomNodes, AbsentResultsAreFalseAndNull) {
    IXMLDOMDocumentPtr doc = parsed("<a/>");
    IXMLDOMNodePtr node;
    EXPECT_EQ(doc->get_parentNode(&node), S_FALSE);
    EXPECT_EQ(node, nullptr);
    IXMLDOMDocumentPtr owner;
    EXPECT_EQ(doc->get_ownerDocument(&owner), S_FALSE);
    EXPECT_EQ(owner, nullptr);
    IXMLDOMDocumentTypePtr doctype;
    EXPECT_EQ(doc->get_doctype(&doctype), S_FALSE);
    EXPECT_EQ(doctype, nullptr);
    // The pointer starts as a non-null junk value, so it can be null afterwards only if the call
    // wrote null into it.
    BSTR url = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(doc->get_url(&url), S_FALSE);
    EXPECT_EQ(url, nullptr);
    IXMLDOMNodeListPtr list;
    ASSERT_EQ(doc->get_childNodes(&list), S_OK);
    // The document has one child, at index 0, so 1 is just past the end. A negative index is
    // answered the same way and is not an error.
    EXPECT_EQ(list->get_item(1, &node), S_FALSE);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(list->get_item(-1, &node), S_FALSE);

    IXMLDOMElementPtr made;
    ASSERT_EQ(doc->createElement(_bstr_t(u"m").GetBSTR(), &made), S_OK);
    // A node that was created but never inserted has no parent, although a document made it.
    EXPECT_EQ(made->get_parentNode(&node), S_FALSE);
    IXMLDOMDocumentFragmentPtr fragment;
    ASSERT_EQ(doc->createDocumentFragment(&fragment), S_OK);
    EXPECT_EQ(fragment->get_parentNode(&node), S_FALSE);
    EXPECT_EQ(nameOf(IXMLDOMNodePtr(fragment)), "#document-fragment");

    IXMLDOMDocumentPtr empty = newDocument();
    IXMLDOMElementPtr root;
    EXPECT_EQ(empty->get_documentElement(&root), S_FALSE);
    EXPECT_EQ(root, nullptr);
    // It starts as true so that a call that wrote nothing would be caught.
    VARIANT_BOOL has = VARIANT_TRUE;
    empty->hasChildNodes(&has);
    EXPECT_EQ(has, VARIANT_FALSE);
}

// For rows of type VT_NULL the value is not compared.
struct AttributeCase {
    const char* name;
    VARTYPE vt;
    const char* value;
};

TEST(DomNodes, GetAttributeMatchesTheQualifiedName) {
    IXMLDOMDocumentPtr doc =
        parsed("<a xmlns:xlink='urn:x' xlink:href='far' title='' q:c='undeclared' plain='v'/>");
    IXMLDOMElementPtr root(rootOf(doc));
    // The name must match as written, prefix and case included: "href" does not find "xlink:href",
    // and "PLAIN" does not find "plain". An undeclared prefix is no obstacle, so "q:c" is found.
    // The empty title is a string and not VT_NULL, which keeps an empty attribute apart from a
    // missing one.
    const AttributeCase cases[] = {
        {"xlink:href", VT_BSTR, "far"}, {"href", VT_NULL, ""},    {"title", VT_BSTR, ""},
        {"q:c", VT_BSTR, "undeclared"}, {"c", VT_NULL, ""},       {"plain", VT_BSTR, "v"},
        {"PLAIN", VT_NULL, ""},         {"missing", VT_NULL, ""},
    };
    for (const auto& c : cases) {
        _variant_t value;
        HRESULT hr = root->getAttribute(_bstr_t(qd::utf8ToUtf16(c.name)).GetBSTR(), &value);
        EXPECT_EQ(value.vt, c.vt) << c.name;
        EXPECT_EQ(hr, c.vt == VT_NULL ? S_FALSE : S_OK) << c.name;
        if (value.vt == VT_BSTR) {
            // COM lets a null BSTR stand for an empty string, but the empty title must come back
            // as a real, non-null one.
            EXPECT_NE(value.bstrVal, nullptr) << c.name;
            EXPECT_EQ(utf8(value.bstrVal), c.value) << c.name;
        }
    }
}

TEST(DomNodes, InterfacesByNodeKind) {
    IXMLDOMDocumentPtr doc = parsed("<!DOCTYPE a><a>t<?p d?></a>");
    auto kids = childrenOf(rootOf(doc));
    // Building a smart pointer of another type asks the node for that interface and ends up null
    // when the node does not have it.
    IXMLDOMElementPtr asElement(kids[0]);
    IXMLDOMTextPtr asText(kids[0]);
    IXMLDOMProcessingInstructionPtr asPi(kids[1]);
    EXPECT_EQ(asElement, nullptr);
    EXPECT_NE(asText, nullptr);
    EXPECT_NE(asPi, nullptr);
    EXPECT_EQ(IXMLDOMTextPtr(kids[1]), nullptr);
    EXPECT_NE(IXMLDOMElementPtr(rootOf(doc)), nullptr);
    IXMLDOMDocumentTypePtr doctype;
    ASSERT_EQ(doc->get_doctype(&doctype), S_OK);
    EXPECT_EQ(IXMLDOMElementPtr(doctype), nullptr);
    // A text node must not answer as a document, even though it belongs to one.
    EXPECT_EQ(IXMLDOMDocumentPtr(kids[0]), nullptr);
}

}  // namespace

namespace {

TEST(DomNodes, SiblingsSerialisationAndLargeDocuments) {
    IXMLDOMDocumentPtr doc = parsed("<a k=\"v\">t<b/><!--c--></a>");
    IXMLDOMNodePtr root = rootOf(doc);
    IXMLDOMNodePtr first, next, last, none;
    ASSERT_EQ(root->get_firstChild(&first), S_OK);
    ASSERT_EQ(first->get_nextSibling(&next), S_OK);
    EXPECT_EQ(nameOf(next), "b");
    ASSERT_EQ(root->get_lastChild(&last), S_OK);
    // Both ends of the sibling chain answer S_FALSE.
    EXPECT_EQ(last->get_nextSibling(&none), S_FALSE);
    EXPECT_EQ(first->get_previousSibling(&none), S_FALSE);
    _bstr_t xml;
    ASSERT_EQ(root->get_xml(xml.GetAddress()), S_OK);
    EXPECT_EQ(utf8(xml), "<a k=\"v\">t<b/><!--c--></a>");

    // Beyond the size libxml2 takes in one piece.
    std::string big = "<big>";
    while (big.size() < (12u << 20)) big += "<row>some text in a row</row>";
    big += "</big>";
    IXMLDOMDocumentPtr large = newDocument();
    EXPECT_EQ(loadBytes(large, big).errorCode, 0);
}

}  // namespace
