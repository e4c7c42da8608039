// Text blocks and their limits: long texts spread over blocks, paragraphs due in a full block.
#include "import/dom/dom_calls.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Rule;

class TextImport : public ::testing::Test {
  protected:
    harness::ComApartment com;
};

// Comparing lengths keeps a failure message down to a few numbers where the texts run to tens of
// thousands of characters.
std::vector<std::size_t> paragraphLengths(const FmtObject& doc) {
    std::vector<std::size_t> lengths;
    for (const auto& p : harness::paragraphs(doc)) lengths.push_back(p.text.size());
    return lengths;
}

// 70000 is cut into 32000, 32000 and 6000, and each piece becomes a paragraph in a block of its
// own.
TEST_F(TextImport, LongTextIsSpreadInPiecesOfOneBlockEach) {
    auto doc = harness::importBytes("<doc><p>" + std::string(70000, 'a') + "</p></doc>");
    ASSERT_EQ(doc->textBlocks().size(), 3u);
    EXPECT_EQ(paragraphLengths(*doc), (std::vector<std::size_t>{32000, 32000, 6000}));
    // The limit is on again in the block that took the rest.
    EXPECT_TRUE(doc->textBlocks()[2]->limitOn);
}

TEST_F(TextImport, PieceNeverEndsBetweenTheHalvesOfASurrogatePair) {
    // U+1F600 in UTF-8 lands on units 31999 and 32000 of the text.
    const std::string text = std::string(31999, 'a') + "\xF0\x9F\x98\x80" + std::string(8000, 'b');
    auto doc = harness::importBytes("<doc><p>" + text + "</p></doc>");
    ASSERT_EQ(doc->textBlocks().size(), 2u);
    const std::u16string& first = doc->textBlocks()[0]->blockText();
    const std::u16string& second = doc->textBlocks()[1]->blockText();
    EXPECT_EQ(first.substr(0, 31999), std::u16string(31999, u'a'));
    // The first 31999 units are followed at once by the line feed that ends the paragraph. A cut
    // at 32000 would leave the high half of the pair here and the low half in the next block, so
    // the piece is one unit shorter and the pair moves on whole.
    EXPECT_EQ(first[31999], u'\n');
    EXPECT_EQ(second.substr(0, 2), u"\xD83D\xDE00");
    EXPECT_EQ(second.substr(2, 8000), std::u16string(8000, u'b'));
}

// The 100 characters and the separator are already in the first block when the 20000 turn out not
// to fit. The separator stays there, at the end of the first paragraph, and the text opens a new
// block with a new paragraph, which has the style of p, as the inline i gives no paragraph style.
TEST_F(TextImport, OverflowingContinuationOpensABlockAfterTheSeparator) {
    const std::string xml =
        "<doc><p>" + std::string(100, 'a') + "<i>" + std::string(20000, 'b') + "</i></p></doc>";
    auto doc = harness::importBytes(xml, {{u"i", 6}});
    ASSERT_EQ(doc->textBlocks().size(), 2u);
    const auto paras = harness::paragraphs(*doc);
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[0].text, std::string(100, 'a') + " ");
    EXPECT_EQ(paras[1].text, std::string(20000, 'b'));
    EXPECT_EQ(paras[1].style, "p");
    EXPECT_TRUE(doc->textBlocks()[1]->limitOn);
}

TEST_F(TextImport, TheSeparatorBeforeATextOfTheParagraphsStyleRunsOnWithIt) {
    // The texts after the inline element start with white space: the separator and each text go in
    // one run, the last text in the next block, as it overflows the first block after the separator.
    const std::string xml = "<doc><p>" + std::string(100, 'a') + "<i>b</i> c" + "<i>d</i>\n " +
                            std::string(14894, 'e') + "</p></doc>";
    auto doc = harness::importBytes(xml, {{u"i", 6}});
    ASSERT_EQ(doc->textBlocks().size(), 2u);
    const TextBlock& first = *doc->textBlocks()[0];
    // The 100 characters, the words and the separators make 107 units before the line feed; with
    // the 14894 of the last text it would be 15001, which the block no longer takes.
    EXPECT_EQ(first.blockText().substr(0, 108), std::u16string(100, u'a') + u" b c d \n");
    std::vector<std::uint16_t> lengths;
    for (const CharRun& run : first.runs()) lengths.push_back(run.runLength);
    // The runs are the text with its separator (101), "b" (1), " c " (3), "d" (1), and the last
    // separator with the line feed (2). Separators lie in runs of the paragraph's style, not in
    // those of the inline element.
    EXPECT_EQ(lengths, (std::vector<std::uint16_t>{101, 1, 3, 1, 2}));
    EXPECT_EQ(doc->textBlocks()[1]->blockText().substr(0, 14894), std::u16string(14894, u'e'));
}

// Unlike a text that continues a paragraph, one that starts a paragraph leaves nothing behind in
// the old block. The 20000 characters then fill the second block, so the short paragraph after
// them needs a third.
TEST_F(TextImport, OverflowingNewParagraphMovesWholeToAFreshBlock) {
    const std::string xml =
        "<doc><p>" + std::string(14000, 'a') + "</p><q>" + std::string(20000, 'b') + "</q><p>c</p></doc>";
    auto doc = harness::importBytes(xml);
    ASSERT_EQ(doc->textBlocks().size(), 3u);
    // The paragraph opened for the text in the first block is taken out again, not left empty.
    EXPECT_EQ(harness::paragraphs(*doc),
              (std::vector<harness::Para>{
                  {std::string(14000, 'a'), "p"}, {std::string(20000, 'b'), "q"}, {"c", "p"}}));
    EXPECT_TRUE(doc->textBlocks()[1]->limitOn);
}

TEST_F(TextImport, ParagraphDueInAFullBlockStartsANewBlock) {
    auto doc = harness::importBytes("<doc><p>" + std::string(20000, 'a') + "</p><p>b</p></doc>");
    ASSERT_EQ(doc->textBlocks().size(), 2u);
    // The length is given with the literal because a string built from a pointer alone would stop
    // at the null character. That null stands behind the last line feed of the first block and at
    // the end of the second.
    EXPECT_EQ(doc->textBlocks()[0]->blockText(),
              std::u16string(20000, u'a') + u"\n" + std::u16string(u"\0", 1));
    EXPECT_EQ(doc->textBlocks()[1]->blockText(), std::u16string(u"b\0", 2));
}

// The same document as in the test before, which there gives two blocks. Here the table's context
// is made by hand before the import starts, and the second paragraph follows in the same block.
TEST_F(TextImport, ParagraphDueInAFullTableBlockStaysInTheBlock) {
    FilterParams params = harness::emptyParams();
    QdCssFormatter reader(&params);
    // A table row is open: its block takes text up to the table limit.
    reader.tableContext =
        std::make_shared<TableContext>(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
    reader.tableContext->tableState = TableStateRowOpen;
    // The context with its open row and the flag on the block are set together, before generate,
    // so that the first text already meets a block that belongs to a table.
    reader.textBlock->inTable = true;
    const std::string xml = "<doc><p>" + std::string(20000, 'a') + "</p><p>b</p></doc>";
    DWORD count = static_cast<DWORD>(xml.size());
    std::shared_ptr<FmtObject> doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
    ASSERT_EQ(doc->textBlocks().size(), 1u);
    EXPECT_EQ(harness::paragraphs(*doc).size(), 2u);
    EXPECT_EQ(doc->textBlocks()[0]->blockText().substr(20000, 3), u"\nb\n");
}

// Outside a table 70000 characters would be cut into pieces. A table's block is not split, so the
// text is dropped as a whole, and the paragraphs before and after it are kept.
TEST_F(TextImport, OverflowInATableBlockLosesOnlyThatText) {
    FilterParams params = harness::emptyParams();
    QdCssFormatter reader(&params);
    reader.tableContext =
        std::make_shared<TableContext>(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
    reader.tableContext->tableState = TableStateRowOpen;
    reader.textBlock->inTable = true;
    const std::string xml = "<doc><p>a</p><p>" + std::string(70000, 'x') + "</p><p>b</p></doc>";
    DWORD count = static_cast<DWORD>(xml.size());
    std::shared_ptr<FmtObject> doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
    ASSERT_EQ(doc->textBlocks().size(), 1u);
    const std::u16string& text = doc->textBlocks()[0]->blockText();
    EXPECT_EQ(text.find(u'x'), std::u16string::npos);
    EXPECT_EQ(text.substr(0, 2), u"a\n");
    EXPECT_NE(text.find(u'b'), std::u16string::npos);
}

// The bytes are passed both times. In the second pass the host's document is still empty when the
// import starts, so the text read from it afterwards can have come only from the reader.
TEST_F(TextImport, ImportedTextIsWrittenBackNormalisedIntoTheHostsDocument) {
    // Into the host's document object whether the host loaded it or the reader loaded the bytes.
    const std::string xml = "<doc><p>  two   words </p><e/></doc>";
    for (const bool hostLoads : {true, false}) {
        IXMLDOMDocumentPtr host = dom::createDocument();
        if (hostLoads) {
            VARIANT_BOOL ok = VARIANT_FALSE;
            _bstr_t source(u"<doc><p>  two   words </p><e/></doc>");
            ASSERT_EQ(host->loadXML(source.GetBSTR(), &ok), S_OK);
        }
        FilterParams params = harness::emptyParams();
        params.hostDocument = host;
        QdCssFormatter reader(&params);
        DWORD count = static_cast<DWORD>(xml.size());
        std::shared_ptr<FmtObject> doc =
            reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
        BSTR text = nullptr;
        ASSERT_EQ(host->get_text(&text), S_OK);
        EXPECT_EQ(std::u16string(text), u"two words") << hostLoads;
        // get_text hands the string over to the caller, who has to free it.
        SysFreeString(text);
    }
}

TEST_F(TextImport, OnlyALoneU0001IsTakenForTheEmptyText) {
    IXMLDOMDocumentPtr host = dom::createDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    _bstr_t xml(u"<doc><p/><q/></doc>");
    ASSERT_EQ(host->loadXML(xml.GetBSTR(), &ok), S_OK);
    IXMLDOMNodeListPtr children = dom::childNodes(dom::documentElement(host));
    // XML 1.0 does not allow U+0001, so loadXML could not bring it in, and the texts are added
    // through the DOM. In the literal the letter after the escape must not be a hexadecimal digit,
    // or it would be read as part of the number.
    dom::appendChild(dom::listItem(children, 0), dom::createTextNode(host, u"x\x0001y"));
    dom::appendChild(dom::listItem(children, 1), dom::createTextNode(host, u" \x0001 "));
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    QdCssFormatter reader(&params);
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    // Between other characters U+0001 stays as text. With nothing but white space around it, it
    // gives an empty paragraph.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<harness::Para>{{"x\x01y", "p"}, {"", "q"}}));
}

TEST_F(TextImport, TextHandedToTheWalkAloneTakesTheRuleOfItsParent) {
    // The walk passes each text its parent; a text node handed over on its own finds its parent
    // through the DOM, and with it the rule that keeps its white space or not.
    IXMLDOMDocumentPtr host = dom::createDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    _bstr_t xml(u"<doc><pre>  kept   as is </pre><p>  two   words </p></doc>");
    ASSERT_EQ(host->loadXML(xml.GetBSTR(), &ok), S_OK);
    FilterParams params = harness::emptyParams();
    QdCssFormatter reader(&params);
    // The last value makes pre keep its white space, as the result shows; p has no such rule and
    // its text is normalised.
    harness::addRule(reader, {u"pre", 7, 1});
    IXMLDOMNodeListPtr children = dom::childNodes(dom::documentElement(host));
    for (LONG i = 0; i < 2; ++i) {
        reader.processNode(dom::listItem(dom::childNodes(dom::listItem(children, i)), 0));
        // processNode is called without the walk around it, so the state between paragraphs is set
        // by hand: without a paragraph due and the old style cleared, the second text would go on
        // in the first one's paragraph.
        reader.paragraphPending = true;
        reader.currentParaStyle = nullptr;
    }
    EXPECT_EQ(harness::paragraphs(*reader.fmtObject),
              (std::vector<harness::Para>{{"  kept   as is ", "pre"}, {"two words", "p"}}));
    EXPECT_EQ(dom::characterData(dom::listItem(dom::childNodes(dom::listItem(children, 1)), 0)).view(),
              u"two words");
}

}  // namespace
