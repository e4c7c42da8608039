// A stylesheet instruction before the document type declaration loads the DTD first, so that the
// document element's style, made when the stylesheet is read, already carries its content class.
#include "import/dom/dom_calls.h"
#include "model/style_record.h"
#include "tests/import/stylesheet_fixture.h"

namespace {

using DtdBeforeItsDeclaration = stylesheets::Folder;

// Imports documents whose stylesheet instruction stands before the document type declaration, and
// reads back the content class of each style as "name:HEX" in list order. One test imports in a
// single call; the other hands the reader a loaded host document and a node for the second pass,
// and expects the same classes.
std::string classes(const FmtObject& doc) {
    std::string out;
    for (const auto& s : doc.styles()) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%s:%X", out.empty() ? "" : " ",
                      harness::narrow(s->styleName()).c_str(), s->record().contentClass);
        out += text;
    }
    return out;
}

// No document here uses aside. In the second test the stylesheet does not name it either, so its
// style can only come from the DTD.
constexpr const char* kDtd = "<!ELEMENT book (p, aside?)><!ELEMENT p (#PCDATA)><!ELEMENT aside (#PCDATA)>";

TEST_F(DtdBeforeItsDeclaration, TheBaseStyleTakesTheDocumentElementsClass) {
    write("s.css", "book { font-size: 20pt } aside { display: inline }");
    write("d.dtd", kDtd);
    const auto doc = importDocument(
        "<?xml-stylesheet href=\"s.css\"?><!DOCTYPE book SYSTEM \"d.dtd\"><book><p>text</p></book>");
    EXPECT_EQ(classes(*doc), "book:2 p:19 aside:15");
    EXPECT_EQ(doc->styles()[2]->record().styleType, kCharacterStyle);
    // The base style itself is named book here, so there is no separate "[Default]" entry and
    // aside hangs directly below it.
    EXPECT_EQ(doc->styles()[2]->parentStyle(), doc->baseStyle());
}

TEST_F(DtdBeforeItsDeclaration, InTheFirstOfTwoPassesTheDtdGivesItsStyles) {
    write("s.css", "book { font-size: 20pt }");
    write("d.dtd", kDtd);
    write("doc.xml",
          "<?xml-stylesheet href=\"s.css\"?><!DOCTYPE book SYSTEM \"d.dtd\"><book><p>text</p></book>");
    IXMLDOMDocumentPtr host = dom::createDocument();
    // Loading has to be finished when the parse error is read and the child nodes are fetched
    // below.
    dom::setAsync(host, false);
    dom::loadLocation(host, fileUrl("doc.xml").c_str());
    ASSERT_EQ(dom::parseErrorCode(host), 0);
    IXMLDOMNodePtr p = dom::listItem(dom::childNodes(dom::documentElement(host)), 0);
    params_.hostDocument = host;
    params_.secondPassNode = p;
    reader_ = std::make_unique<QdCssFormatter>(&params_);
    DWORD count = 0;
    const auto doc = reader_->generate(nullptr, &count, false);
    EXPECT_EQ(classes(*doc), "book:2 p:19 aside:15");
    // The node given for the second pass supplies the only text, and it comes out as one paragraph
    // in the style p.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<harness::Para>{{"text", "p"}}));
}

}  // namespace
