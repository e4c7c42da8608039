// Tables of small documents: rows, cells, widths and the blocks they lie in, with rules given
// directly and a host window that measures ten units per character.
#include <algorithm>

#include "import/dom/dom_calls.h"
#include "tests/import/table_harness.h"

namespace {

using tables::TableRule;

// One document and the table rows expected from it. The failure message shows what, so that text
// has to tell the cases apart.
struct TableCase {
    const char* what;
    std::string xml;
    // One string per row in the order the block stores them: each cell as text@x+width, cells
    // parted by a slash, a line feed inside the text as "|", a cell without text as "-", and "L2"
    // in front of a row that belongs to a nested table.
    std::vector<std::string> rows;
    // With 0 the page has no room to hand out and columns keep the width of their content; with
    // 1000, two automatic columns of 20 each grow to 500.
    LONG pageWidth = 0;
};

class Tables : public ::testing::TestWithParam<TableCase> {
  protected:
    // Being a member, it is built before the test body runs and destroyed after the body's locals,
    // so the import and the document are gone by the time it ends.
    harness::ComApartment com;
};

TEST_P(Tables, RowsCellsAndWidths) {
    const TableCase& c = GetParam();
    tables::Import import;
    import.params.pageWidth = c.pageWidth;
    const FmtObject& doc = import.run(c.xml);
    EXPECT_EQ(tables::rows(doc), c.rows) << c.what;
}

// In the first case column 0 holds "ab" and "d" and column 1 holds "c" and "efg", so they become
// 20 and 30 wide and column 1 starts at 20 in both rows. The "mid" row differs: three characters
// would measure 30, but its cell is never sent to the window, and the shared column stays at the
// 10 of "a" and "b".
const TableCase kTableCases[] = {
    {"cells in rows share columns as wide as their widest cell",
     "<t><r><c>ab</c><c>c</c></r><r><c>d</c><c>efg</c></r></t>",
     {"ab@0+20 / c@20+30", "d@0+20 / efg@20+30"}},
    {"cells without rows share one anonymous row", "<t><c>ab</c><c>cde</c></t>", {"ab@0+20 / cde@20+30"}},
    {"text between rows is an anonymous row whose cell is not measured",
     "<t><r><c>a</c></r>mid<r><c>b</c></r></t>",
     {"a@0+10", "mid@0+10", "b@0+10"}},
    {"text before the first row belongs to no cell", "<t>lead<r><c>a</c></r></t>", {"a@0+10"}},
    {"a column without any width is 20 wide",
     "<t><r><c><!--no text--></c><c>ab</c></r></t>",
     {"-@0+20 / ab@20+20"}},
    {"a row inside a cell is a nested table; the cell's range takes it in",
     "<t><r><c>x<r><c>in</c></r></c><c>yz</c></r></t>",
     {"x|in@0+20 / yz@20+20", "L2 in@0+20"}},
    {"a cell inside a cell is a nested one-cell table",
     "<t><c>a<c>bc</c></c></t>",
     {"a|bc@0+20", "L2 bc@0+20"}},
    {"a row holding only a nested table comes before the nested table's row",
     "<doc><t><c><t><c>x</c></t></c></t><t><r><c><r><c>y</c></r></c></r></t></doc>",
     {"x@0+10", "L2 x@0+10", "y@0+10", "L2 y@0+10"}},
    {"a row inside a row sits in an anonymous cell",
     "<t><r><r><c>y</c></r>tail</r></t>",
     {"y|tail@0+20", "L2 y@0+20"}},
    {"a nested table at the start of a block begins at its first character",
     "<t><c><t><c>in</c></t></c><c>b</c></t>",
     {"in@0+20 / b@20+10", "L2 in@0+20"}},
    {"a lone cell is a table of its own; what follows is outside it",
     "<doc><c>ab</c><p>after</p></doc>",
     {"ab@0+20"}},
    {"a lone row is a table of its own", "<doc><r><c>a</c><c>b</c></r></doc>", {"a@0+10 / b@10+10"}},
    {"two lone cells are two tables", "<doc><c>a</c><c>bb</c></doc>", {"a@0+10", "bb@0+20"}},
    {"the page's room goes to the automatic columns, and into the nested table's cell",
     "<t><r><c>x<r><c>in</c></r></c><c>yz</c></r></t>",
     {"x|in@0+500 / yz@500+500", "L2 in@0+500"},
     1000},
    {"a nested table gets no room from the page",
     "<t><c><t><c>abc</c></t>z</c></t>",
     {"abc|z@0+1000", "L2 abc@0+1000"},
     1000},
};

// The array has to be defined above this line, as its strings are built at start-up in order of
// definition. Tests are numbered by position from 0, so a case put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Cases, Tables, ::testing::ValuesIn(kTableCases));

class TableImport : public ::testing::Test {
  protected:
    harness::ComApartment com;
};

// rules[0], rules[1] and rules[2] are the table, the row and the cell. Boxes are given as left,
// top, right, bottom, and sides says which of them count: 1 left, 2 top, 4 right, 8 bottom. So the
// table gives left 30 and top 40, and the row gives right 20.
TEST_F(TableImport, BordersOfTheTableAndTheRowReachTheEdgeCells) {
    tables::Import import;
    std::vector<TableRule> rules = tables::basicRules();
    rules[0].borders = {30, 40, 0, 0};
    rules[0].sides = 3;
    rules[1].borders = {0, 0, 20, 0};
    rules[1].sides = 4;
    rules[2].borders = {10, 10, 10, 10};
    const FmtObject& doc =
        import.run("<t><r><c>a</c><c>b</c><c>c</c></r><r><c>d</c><c>e</c><c>f</c></r></t>", rules);
    const TextBlock& block = *doc.textBlocks()[0];
    // An ASSERT, because the loop below indexes both rows and would read past the end if one were
    // missing.
    ASSERT_EQ(block.rows().size(), 2u);
    // The cell's own 10 shows wherever no outer edge lies. The first cell of row 0 touches the
    // table's left and top and gets 30 and 40; the last one touches the table's top and the row's
    // right and gets 40 and 20; row 1 has no top edge of the table and keeps 10 there.
    const std::vector<std::vector<std::string>> expected = {{"30 40 10 10", "10 40 10 10", "10 40 20 10"},
                                                            {"30 10 10 10", "10 10 10 10", "10 10 20 10"}};
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t j = 0; j < 3; ++j) {
            const TableCell& cell = *block.rows()[r]->cells[j];
            EXPECT_EQ(tables::borders(block, cell), expected[r][j]) << "row " << r << " cell " << j;
            // The cell's own box stays as its rule gave it. The 30 and 40 are found only through
            // the block, so code that reads borderBox alone does not see the table's or the row's
            // borders.
            EXPECT_EQ(cell.borderBox.left, 10);
            EXPECT_EQ(cell.borderBox.top, 10);
        }
    }
}

// The top border of 40 goes to the first row read, which holds just a comment. That row is dropped
// for want of cells, and the border is not passed on: the row that remains has 0 on top although
// it is now the first.
TEST_F(TableImport, ARowWithoutCellsIsDroppedAndTakesTheTopBorderWithIt) {
    tables::Import import;
    std::vector<TableRule> rules = tables::basicRules();
    rules[0].borders = {0, 40, 0, 0};
    rules[0].sides = 2;
    const FmtObject& doc = import.run("<t><r><!--none--></r><r><c>a</c></r></t>", rules);
    const TextBlock& block = *doc.textBlocks()[0];
    ASSERT_EQ(block.rows().size(), 1u);
    EXPECT_EQ(tables::borders(block, *block.rows()[0]->cells[0]), "0 0 0 0");
}

// The row's rule sets both a height of 500 and borders of 5 on four sides. "tail" lies in an
// anonymous row made after the real one: its cell has the 500 but no borders, while the real row's
// cell has the 5s.
TEST_F(TableImport, TextAfterARowTakesTheRowsHeightButNotItsBorders) {
    tables::Import import;
    std::vector<TableRule> rules = tables::basicRules();
    rules[1].height = 500;
    rules[1].borders = {5, 5, 5, 5};
    rules[1].sides = 15;
    const FmtObject& doc = import.run("<t><r><c>a</c></r>tail</t>", rules);
    const TextBlock& block = *doc.textBlocks()[0];
    ASSERT_EQ(block.rows().size(), 2u);
    EXPECT_EQ(tables::borders(block, *block.rows()[0]->cells[0]), "5 5 5 5");
    EXPECT_EQ(tables::borders(block, *block.rows()[1]->cells[0]), "0 0 0 0");
    EXPECT_EQ(block.rows()[1]->cells[0]->height, 500);
    EXPECT_EQ(tables::rangeText(block, block.rows()[1]->cells[0]->first, block.rows()[1]->cells[0]->last),
              "tail");
}

TEST_F(TableImport, NestedWidthCountsTheHoldersBoxAndTheNestedTablesMargins) {
    // Outer cell paddings 4 and 6, borders 1 and 2; the nested table's left margin 10 becomes its x.
    tables::Import import;
    std::vector<TableRule> rules = tables::basicRules();
    rules[2].paddings = {4, 0, 6, 0};
    rules[2].borders = {1, 0, 2, 0};
    // n holds its m cells directly, without a row element. Together with the outer table, which
    // has none either, that makes the two anonymous rows asserted below, one for each table.
    rules.push_back({u"n", 11});
    rules.back().margins = {10, 0, 5, 0};
    rules.push_back({u"m", 19});
    import.params.pageWidth = 1000;
    const FmtObject& doc = import.run("<t><c>a<n><m>0123456789</m><m>0123456789</m></n></c></t>", rules);
    const TextBlock& block = *doc.textBlocks()[0];
    ASSERT_EQ(block.rows().size(), 2u);
    const TableCell& holder = *block.rows()[0]->cells[0];
    // 4 + 6 + 1 + 2 + 10 (the nested table's x) + 10 + 5 + 200.
    EXPECT_EQ(holder.nestedWidth, 238);
    // The page's 1000 less the borders 3 go to the holder; inside its box, 984 to the nested row's two
    // cells, placed from 0.
    EXPECT_EQ(holder.width, 997);
    // The 984 is the holder's 997 less its paddings of 10 and its borders of 3. Both cells hold
    // ten characters, so they share it evenly: 492 each, the second starting at 492.
    EXPECT_EQ(tables::rowText(block, *block.rows()[1]), "L2 0123456789@0+492 / 0123456789@492+492");
}

// The count is of characters already in the block when the table begins: 2047 leave it in the same
// block, 2048 send it to a second one.
TEST_F(TableImport, TableStartsInAFreshBlockFrom2048Characters) {
    struct Case {
        std::size_t before;
        std::size_t blocks;
    };
    for (const Case& c : {Case{2047, 1}, Case{2048, 2}}) {
        tables::Import import;
        const FmtObject& doc =
            import.run("<doc><p>" + std::string(c.before, 'a') + "</p><t><c>x</c></t></doc>");
        ASSERT_EQ(doc.textBlocks().size(), c.blocks) << c.before;
        // The table is looked for in the last block, which is block 0 for 2047 characters and
        // block 1 for 2048.
        EXPECT_EQ(tables::rows(doc, c.blocks - 1), (std::vector<std::string>{"x@0+10"})) << c.before;
    }
    // A lone cell opens no block of its own, nor does a table inside a table.
    tables::Import import;
    // The lone cell stays behind the 3000 characters in block 0, the table after it opens block 1,
    // and the nested table stays there in spite of 3000 more characters before it. Hence one row
    // in block 0 and two in block 1.
    const FmtObject& doc = import.run("<doc><p>" + std::string(3000, 'a') + "</p><c>x</c><t><c>" +
                                      std::string(3000, 'b') + "<t><c>y</c></t></c></t></doc>");
    EXPECT_EQ(doc.textBlocks().size(), 2u);
    EXPECT_EQ(doc.textBlocks()[0]->rows().size(), 1u);
    EXPECT_EQ(doc.textBlocks()[1]->rows().size(), 2u);
}

TEST_F(TableImport, ATableStaysInOneBlockWhateverItsLength) {
    // Text between rows past the block size, which opens no row of its own, stays with the table.
    tables::Import import;
    const FmtObject& doc =
        import.run("<t><r><c>" + std::string(16000, 'x') + "</c></r>mid<r><c>b</c></r></t>");
    ASSERT_EQ(doc.textBlocks().size(), 1u);
    const auto rows = tables::rows(doc);
    ASSERT_EQ(rows.size(), 3u);
    // The long cell would measure 160000 and is held at 65535. The three rows share one column, so
    // "mid" and "b" take that width too. The first row is left out of the comparison because its
    // text is 16000 characters long.
    EXPECT_EQ(rows[1], "mid@0+65535");
    EXPECT_EQ(rows[2], "b@0+65535");
}

// After 40000 characters the next 40000 no longer fit the table's block. They are left out whole
// rather than cut, and the short text of the third cell still goes in.
TEST_F(TableImport, TableTextPastTheTableLimitIsLostAlone) {
    tables::Import import;
    const FmtObject& doc = import.run("<t><c>" + std::string(40000, 'x') + "</c><c>" +
                                      std::string(40000, 'y') + "</c><c>z</c></t>");
    ASSERT_EQ(doc.textBlocks().size(), 1u);
    const std::u16string& text = doc.textBlocks()[0]->blockText();
    EXPECT_EQ(text.find(u'y'), std::u16string::npos);
    EXPECT_NE(text.find(u'z'), std::u16string::npos);
}

// Once the table is closed the splitting of long texts applies again. Counting the characters over
// the blocks shows that none is lost, and with at most 32000 in a piece, 70000 need three blocks
// or more.
TEST_F(TableImport, TextAfterATableIsSpreadOverBlocksLikeAnyOther) {
    tables::Import import;
    const FmtObject& doc = import.run("<doc><t><c>a</c></t><p>" + std::string(70000, 'y') + "</p></doc>");
    std::size_t ys = 0;
    for (const auto& block : doc.textBlocks())
        ys += std::count(block->blockText().begin(), block->blockText().end(), u'y');
    EXPECT_EQ(ys, 70000u);
    EXPECT_GE(doc.textBlocks().size(), 3u);
}

TEST_F(TableImport, CellsAreMeasuredOnceEachInDocumentOrderWithAWholeStream) {
    tables::Import import;
    const FmtObject& doc =
        import.run("<t><r><c>one</c><c>two<c>in</c></c></r>between<r><c>three</c></r></t>");
    const auto& seen = import.measurer.seen;
    ASSERT_EQ(seen.size(), 4u);
    // A cell is measured when it ends, so "in" comes before the cell that holds it, whose text
    // then takes in both paragraphs with a line feed between them. "between" is missing because
    // the cell of an anonymous text row is not measured.
    const std::u16string texts[] = {u"one", u"in", u"two\nin", u"three"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].decoded) << i;
        EXPECT_TRUE(seen[i].unlockedOnArrival) << i;
        EXPECT_EQ(seen[i].text, texts[i]) << i;
        EXPECT_EQ(seen[i].rectOnArrival.left, 0);
        EXPECT_EQ(seen[i].rectOnArrival.top, 0);
        EXPECT_EQ(seen[i].rectOnArrival.right, 0);
        EXPECT_EQ(seen[i].rectOnArrival.bottom, 0);
        EXPECT_EQ(seen[i].textBlocks, 1u);
        EXPECT_EQ(seen[i].rows, 0u);
        EXPECT_EQ(seen[i].cellFormats, 0u);
        // The cells are measured while the document is still being read, so a stream may hold
        // fewer styles than the finished document but not more.
        EXPECT_LE(seen[i].styles, doc.styles().size());
        EXPECT_GE(seen[i].styles, 4u);  // base, t, r, c
    }
}

// Ten characters measure 100, and the cell's paddings of 5 and 5 and borders of 1 and 2 add 13,
// giving 113. When nothing is measured the 13 remain.
TEST_F(TableImport, NaturalWidthIsTheMeasuredWidthWithTheCellsOwnBox) {
    struct Case {
        const char* what;
        LRESULT answer;
        bool window;
        std::uint16_t natural;
    };
    const Case cases[] = {
        {"measured", 1, true, 113},
        {"an answer whose low 16 bits are 0 measures nothing", 0x10000, true, 13},
        {"an answer of 0 measures nothing", 0, true, 13},
        {"without a window nothing is sent", 1, false, 13},
    };
    for (const Case& c : cases) {
        tables::Import import;
        import.measurer.answer = c.answer;
        if (!c.window) import.params.hostWindow = nullptr;
        std::vector<TableRule> rules = tables::basicRules();
        rules[2].paddings = {5, 0, 5, 0};
        rules[2].borders = {1, 0, 2, 0};
        const FmtObject& doc = import.run("<t><c>abcdefghij</c></t>", rules);
        EXPECT_EQ(doc.textBlocks()[0]->rows()[0]->cells[0]->naturalWidth, c.natural) << c.what;
        // An answer that is turned down still counts as one message sent; without a window there
        // is none.
        EXPECT_EQ(import.measurer.seen.size(), c.window ? 1u : 0u) << c.what;
    }
}

// Each side is taken by itself: the three negative ones count as 0 and the right border of 3 is
// added to 100. Summing them first would give 92.
TEST_F(TableImport, NegativeBoxesAddNothingToTheNaturalWidth) {
    tables::Import import;
    std::vector<TableRule> rules = tables::basicRules();
    rules[2].paddings = {-5, 0, -5, 0};
    rules[2].borders = {-1, 0, 3, 0};
    const FmtObject& doc = import.run("<t><c>abcdefghij</c></t>", rules);
    EXPECT_EQ(doc.textBlocks()[0]->rows()[0]->cells[0]->naturalWidth, 103);
}

// The low 16 bits of 70000 would be 4464. The second cell starts at 65535, so its right edge lies
// at 131070, beyond what 16 bits hold.
TEST_F(TableImport, WidthsBeyondSixteenBitsSaturate) {
    // A CSS width beyond 0xFFFF keeps 0xFFFF rather than its low bits; positions go on in 32 bits.
    tables::Import import;
    std::vector<TableRule> rules = tables::basicRules();
    rules[2].width = 70000;
    const FmtObject& doc = import.run("<t><c>a</c><c>b</c></t>", rules);
    const TableRow& row = *doc.textBlocks()[0]->rows()[0];
    EXPECT_EQ(row.cells[0]->width, 65535);
    EXPECT_EQ(row.cells[1]->x, 65535);
    EXPECT_EQ(row.cells[1]->width, 65535);
}

// The margins of the nested table take 1250. The page's 1200 alone leave no room, so they are
// dropped and x is 0; with the indent of 100 from p there are 1300, and x is the left margin of
// 600. If the cell's own indent of 300 counted, the pass without p's indent would keep the margins
// as well.
TEST_F(TableImport, LoneCellTakesThePageAndTheIndentWhileItsOwnStyleHasNone) {
    // The width of a lone cell's table shows in a table nested in it before any row ended: its margins
    // stay only when they leave it room.
    for (const bool indented : {true, false}) {
        tables::Import import;
        import.params.pageWidth = 1200;
        QdCssFormatter reader(&import.params);
        std::vector<TableRule> rules = tables::basicRules();
        rules[0].margins = {600, 0, 650, 0};
        for (const TableRule& r : rules) tables::addTableRule(reader, r);
        CCSSStyleDef& p = *reader.findCssStyle(u"p");
        if (indented) {
            p.record().paraDef.leftIndent = 100;
            // The value and its presence bit are set together; 0x2 is the bit that belongs to
            // leftIndent.
            p.record().paraPresence |= 0x2;
        }
        CCSSStyleDef& c = *reader.findCssStyle(u"c");
        c.record().paraDef.leftIndent = 300;
        c.record().paraPresence |= 0x2;
        const std::string xml = "<p>a<c>b<t><c>in</c></t></c></p>";
        DWORD count = static_cast<DWORD>(xml.size());
        auto doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
        const TextBlock& block = *doc->textBlocks()[0];
        ASSERT_EQ(block.rows().size(), 2u);
        // The nested row is found by its level, so the test does not depend on which of the two
        // rows the block stores first.
        const TableRow& nested = *(block.rows()[0]->level == 2 ? block.rows()[0] : block.rows()[1]);
        EXPECT_EQ(nested.cells[0]->x, indented ? 600 : 0) << indented;
        // The cell's own paragraph had no indent while it was read; its style has its own again.
        const Paragraph* cellParagraph = nullptr;
        for (const auto& para : block.paragraphs()) {
            if (tables::rangeText(block, para->first, para->last) == "b") cellParagraph = para.get();
        }
        ASSERT_NE(cellParagraph, nullptr);
        // formatNumber counts from 1, the vector from 0.
        EXPECT_EQ(block.paraFormats()[cellParagraph->formatNumber - 1]->leftIndent, 0);
        StyleDefBase* style = doc->findStyleByName(u"c");
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->record().paraDef.leftIndent, 300);
        EXPECT_NE(style->record().paraPresence & 0x2, 0u);
    }
}

}  // namespace

namespace {

// A host fragment whose top element is `top`, holding a cell with the text "x" (inside a row when the
// top is a row).
IXMLDOMNodePtr fragmentOf(IXMLDOMDocument* host, const std::u16string& top) {
    IXMLDOMDocumentFragment* made = nullptr;
    EXPECT_EQ(host->createDocumentFragment(&made), S_OK);
    IXMLDOMNodePtr fragment = dom::queryNode(made);
    // queryNode's pointer holds a reference of its own, so the one that createDocumentFragment
    // handed out is given back here.
    made->Release();
    IXMLDOMNodePtr element = dom::createElement(host, top);
    dom::appendChild(fragment, element);
    IXMLDOMNodePtr cell = element;
    if (top == u"r") {
        cell = dom::createElement(host, u"c");
        dom::appendChild(element, cell);
    }
    dom::appendChild(cell, dom::createTextNode(host, u"x"));
    return element;
}

// The table contributes left 30 and right 40, the row contributes bottom 7. The table's top 50 and
// bottom 60 stay out, since a fragment need not lie at the table's upper or lower edge, and the
// result is the same whether the fragment's top is a cell or a row.
TEST_F(TableImport, AFragmentsRowOrCellTakesTheCssOfTheTableAroundItsNameInTheDocument) {
    // Left and right borders and margins of the table, the borders of the row; not the table's top.
    for (const std::u16string top : {u"c", u"r"}) {
        IXMLDOMDocumentPtr host = dom::createDocument();
        VARIANT_BOOL ok = VARIANT_FALSE;
        BSTR text = SysAllocString(u"<doc><t><r><c>first</c></r></t></doc>");
        ASSERT_EQ(host->loadXML(text, &ok), S_OK);
        SysFreeString(text);
        IXMLDOMNodePtr second = fragmentOf(host, top);
        tables::Import import;
        import.params.pageWidth = 2000;
        import.params.hostDocument = host;
        import.params.secondPassNode = second;
        std::vector<TableRule> rules = tables::basicRules();
        rules[0].borders = {30, 50, 40, 60};
        rules[0].sides = 15;
        rules[0].margins = {100, 0, 50, 0};
        rules[1].borders = {0, 0, 0, 7};
        rules[1].sides = 8;
        QdCssFormatter reader(&import.params);
        for (const TableRule& r : rules) tables::addTableRule(reader, r);
        DWORD count = 0;
        // No bytes are passed: the content comes from the fragment, while the host's document
        // supplies the table and row around the name. So the measurer sees "x" and not "first".
        auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
        const TextBlock& block = *doc->textBlocks()[0];
        ASSERT_EQ(block.rows().size(), 1u) << harness::narrow(top);
        EXPECT_EQ(tables::borders(block, *block.rows()[0]->cells[0]), "30 0 40 7") << harness::narrow(top);
        ASSERT_EQ(import.measurer.seen.size(), 1u) << harness::narrow(top);
        EXPECT_EQ(import.measurer.seen[0].text, u"x");
    }
}

}  // namespace
