// The table context on its own: widths and margins at construction, the values a cell takes from its
// rule, rows ended and finished, and column layout from given cell widths.
#include "import/tables/table_context.h"

#include "tests/import/table_harness.h"

namespace {

using tables::TableRule;

// Each test builds its own reader and context over the shared params. The reader is given a
// pointer to params, so the record sits in the fixture, where it outlives every reader made in a
// test body. The apartment is declared first, so it is entered before the record is made and left
// after the record is gone.
class TableContextTest : public ::testing::Test {
  protected:
    harness::ComApartment com;
    FilterParams params = harness::emptyParams();
};

TEST_F(TableContextTest, WidthAtConstructionLosesPageMarginsAtLevelOneOnly) {
    struct Case {
        const char* what;
        std::int16_t left;
        std::int16_t right;
        std::int32_t level;
        std::int32_t width;
    };
    // From a width of 1200: 144 and 144 leave 912; with -20 on the right only the left 144 goes,
    // leaving 1056; 1300 is more than the whole width, so the result stops at 0 rather than going
    // negative. At level 2 the same margins of 144 leave 1200 as it is.
    const Case cases[] = {
        {"both margins", 144, 144, 1, 912},
        {"a negative margin is not subtracted", 144, -20, 1, 1056},
        {"a margin wider than the width leaves 0", 1300, 144, 1, 0},
        {"a nested table has no page margins", 144, 144, 2, 1200},
    };
    for (const Case& c : cases) {
        params.marginLeft = c.left;
        params.marginRight = c.right;
        QdCssFormatter reader(&params);
        TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 1200, c.level);
        EXPECT_EQ(t.tableWidth, c.width) << c.what;
        // The left page margin is kept as given at level 1, even the 1300 that brings the width
        // down to 0; a nested context holds 0 instead.
        EXPECT_EQ(t.pageMarginLeft, c.level == 1 ? c.left : 0) << c.what;
    }
}

TEST_F(TableContextTest, TableMarginsStayOnlyWhenTheyLeaveRoom) {
    struct Case {
        std::int32_t left;
        std::int32_t right;
        std::int32_t width;
        std::int32_t keptLeft;
    };
    // Margins of 50 and 60 fit into 900. The width loses the right one only, 900 - 60 = 840, while
    // the left one stays in tableMargins to shift the rows. Margins of 500 and 400 use up exactly
    // 900, which counts as no room, so the width stays 900.
    for (const Case& c : {Case{50, 60, 840, 50}, Case{500, 400, 900, 0}}) {
        QdCssFormatter reader(&params);
        TableRule r{u"t", 11};
        r.margins = {c.left, 7, c.right, 8};
        auto rule = tables::makeTableRule(*reader.fmtObject, r);
        TableContext t(reader, *reader.textBlock, rule.get(), TableKindTable, 900, 2);
        EXPECT_EQ(t.tableWidth, c.width) << c.left;
        EXPECT_EQ(t.tableMargins.left, c.keptLeft) << c.left;
        // The top margin shows that the margins are dropped as a set: when left and right do not
        // fit, the 7 at the top goes too, though it takes no width.
        EXPECT_EQ(t.tableMargins.top, c.keptLeft ? 7 : 0) << c.left;
    }
}

TEST_F(TableContextTest, TableBordersOnlyOnTheSidesTheRuleNames) {
    QdCssFormatter reader(&params);
    TableRule r{u"t", 11};
    r.borders = {5, 6, 7, 8};
    // With 4 only the right border, 7, comes through; the other three widths are given in the rule
    // but must read as 0.
    r.sides = 4;
    auto rule = tables::makeTableRule(*reader.fmtObject, r);
    TableContext t(reader, *reader.textBlock, rule.get(), TableKindTable, 900, 1);
    EXPECT_EQ(t.tableBorders.left, 0);
    EXPECT_EQ(t.tableBorders.top, 0);
    EXPECT_EQ(t.tableBorders.right, 7);
    EXPECT_EQ(t.tableBorders.bottom, 0);
}

TEST_F(TableContextTest, CellTakesItsRulesBoxAlignmentAndWidth) {
    struct Case {
        const char* what;
        std::uint32_t background;
        std::uint32_t valign;
        std::int32_t width;
        std::uint32_t cellBackground;
        std::uint8_t cellValign;
        std::uint16_t explicitWidth;
    };
    // A background of 0 is a set colour and must stay 0, unlike the unset 0x80000000, which turns
    // into 0x50000000. Of the alignments, 3 falls back to 0 and 0x102 becomes 2. The width of -5
    // must end as 0, since the cell's field is an unsigned 16-bit one and would otherwise wrap to
    // a very wide cell.
    const Case cases[] = {
        {"a background not set is none", 0x80000000, 3, 0, 0x50000000, 0, 0},
        {"a set background, bottom alignment, a width", 0x00112233, 0x102, 400, 0x00112233, 2, 400},
        {"a negative width gives none", 0, 1, -5, 0, 1, 0},
    };
    for (const Case& c : cases) {
        QdCssFormatter reader(&params);
        TableRule r{u"c", 19};
        r.borders = {1, 2, 3, 4};
        r.paddings = {5, 6, 7, 8};
        r.background = c.background;
        r.valign = c.valign;
        r.width = c.width;
        auto rule = tables::makeTableRule(*reader.fmtObject, r);
        // A context made for a cell opens a row and its first cell while it is constructed, which
        // is why the cell can be read below without beginRow or beginCell.
        TableContext t(reader, *reader.textBlock, rule.get(), TableKindCell, 900, 1);
        ASSERT_TRUE(t.openRow) << c.what;
        const TableCell& cell = *t.openRow->cells.at(0);
        EXPECT_EQ(t.tableState, TableStateCellOpen) << c.what;
        EXPECT_EQ(cell.background, c.cellBackground) << c.what;
        EXPECT_EQ(cell.valign, c.cellValign) << c.what;
        EXPECT_EQ(cell.explicitWidth, c.explicitWidth) << c.what;
        EXPECT_EQ(cell.borderBox.bottom, 4) << c.what;
        EXPECT_EQ(cell.paddingBox.left, 5) << c.what;
    }
}

TEST_F(TableContextTest, TableStartsWhereTheBlocksNextParagraphWill) {
    QdCssFormatter reader(&params);
    TextBlock& block = *reader.textBlock;
    {
        TableContext t(reader, block, nullptr, TableKindTable, 0, 1);
        EXPECT_EQ(t.firstPosition, 1u) << "an empty block";
    }
    // The 100 characters take positions 1 to 100 and the line feed takes 101, so the table starts
    // at 102. No row has ended yet, so the last position equals the first.
    block.newParagraph(reader.fmtObject->baseStyle());
    block.append(std::u16string(100, u'a'), reader.fmtObject->baseStyle());
    TableContext t(reader, block, nullptr, TableKindTable, 0, 1);
    EXPECT_EQ(t.firstPosition, 102u) << "after the line feed that closes the open paragraph";
    EXPECT_EQ(t.lastPosition, 102u);
    EXPECT_TRUE(block.inTable);
}

TEST_F(TableContextTest, FinishingTwiceEndsTheTableOnce) {
    QdCssFormatter reader(&params);
    TableContext t(reader, *reader.textBlock, nullptr, TableKindCell, 0, 1);
    t.finishTable();
    // A cell begun after the table is finished must add nothing: the block keeps the one row
    // opened at construction, and the second finishTable adds no other.
    t.beginCell(nullptr);
    t.finishTable();
    EXPECT_EQ(reader.textBlock->rows().size(), 1u);
    EXPECT_EQ(t.rowIndices, (std::vector<std::uint32_t>{0}));
}

TEST_F(TableContextTest, ANewBlockTakesTheRowsEndedSoFarNoFurther) {
    QdCssFormatter reader(&params);
    TextBlock& first = *reader.textBlock;
    TableContext t(reader, first, nullptr, TableKindCell, 0, 1);
    first.finish(true);
    TextBlock& second = *reader.fmtObject->newTextBlock();
    // Changing blocks ends the open row into the first block and lays it out there; its cell has
    // no width of its own and so gets 20. Row indices count within the current block, so the row
    // begun afterwards is 0 again.
    t.setTextBlock(&second);
    EXPECT_EQ(first.rows().size(), 1u);
    EXPECT_EQ(first.rows()[0]->cells[0]->width, 20) << "laid out in its own block";
    t.beginCell(nullptr);
    t.finishTable();
    EXPECT_EQ(second.rows().size(), 1u);
    EXPECT_EQ(t.rowIndices, (std::vector<std::uint32_t>{0}));
}

// A context whose rows are given: each row a list of cells (natural, explicit, nested width).
// Cells whose formats repeat, more of them than the context keeps at hand and in changing order: each
// cell's number names the block's one format with its paddings.
TEST_F(TableContextTest, CellsOfRepeatedFormatsShareTheirNumbers) {
    QdCssFormatter reader(&params);
    TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 900, 1);
    const std::int16_t paddings[] = {1, 2, 3, 4, 5, 6, 1, 6, 2, 5, 1, 1, 3, 6, 4, 2};
    // beginCell gets a bare pointer, so the rules are kept here until the test ends. Growth of the
    // vector moves only the owners, not the rules they point to.
    std::vector<std::unique_ptr<CCSSStyleDef>> rules;
    for (std::size_t row = 0; row < 3; ++row) {
        t.beginRow(nullptr);
        for (const std::int16_t padding : paddings) {
            TableRule r{u"c", 19};
            r.paddings = {padding, 0, 0, 0};
            rules.push_back(tables::makeTableRule(*reader.fmtObject, r));
            t.beginCell(rules.back().get());
        }
    }
    t.finishTable();
    const TextBlock& block = *reader.textBlock;
    ASSERT_EQ(block.rows().size(), 3u);
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t i = 0; i < std::size(paddings); ++i) {
            const TableCell& cell = *block.rows()[row]->cells[i];
            // Format numbers start at 1. A 0 has to stop the test here, because the subtraction
            // below would turn it into an index far outside the list.
            ASSERT_GE(cell.formatNumber, 1u) << row << " " << i;
            ASSERT_LE(cell.formatNumber, block.cellFormats().size()) << row << " " << i;
            const CellFormat& format = *block.cellFormats()[cell.formatNumber - 1u];
            EXPECT_EQ(format.paddingBox[0], static_cast<std::uint16_t>(paddings[i])) << row << " " << i;
        }
    }
}

// Zero means that the cell has no width of that kind: {} has none at all, {0, 400} only an
// explicit one, {100, 0, 250} a natural and a nested one.
struct GivenCell {
    std::uint16_t natural = 0;
    std::uint16_t explicitWidth = 0;
    std::uint16_t nested = 0;
};

class ColumnLayout : public TableContextTest {
  protected:
    // Fills the context row by row. The widths are written into each cell straight after it is
    // begun, and all of them must be in place before finishTable, which works out the columns from
    // them.
    void build(TableContext& t, const std::vector<std::vector<GivenCell>>& rows) {
        for (const auto& row : rows) {
            t.beginRow(nullptr);
            for (const GivenCell& g : row) {
                t.beginCell(nullptr);
                TableCell& cell = *t.openRow->cells.back();
                cell.naturalWidth = g.natural;
                cell.explicitWidth = g.explicitWidth;
                cell.nestedWidth = g.nested;
            }
        }
        t.finishTable();
    }
    // Gives one string per row with "x+width" for each cell, an "a" for an automatic one and a
    // closing space, so a cell at 125 that is 125 wide and automatic reads "125+125a ". Expected
    // strings need that last space as well.
    std::vector<std::string> placed(const TextBlock& block) {
        std::vector<std::string> out;
        for (const auto& row : block.rows()) {
            std::string line;
            for (const auto& cell : row->cells) {
                line += std::to_string(cell->x) + "+" + std::to_string(cell->width) +
                        (cell->autoWidth ? "a" : "") + " ";
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(ColumnLayout, WidthsFromTheCellsAndRoomFromThePage) {
    struct Case {
        const char* what;
        LONG pageWidth;
        std::int16_t pageMargin;
        std::int32_t level;
        std::vector<std::vector<GivenCell>> rows;
        std::vector<std::string> placed;
        // The sum of the column widths before any room is given out, so it stays 300 where the
        // placed cells fill 900.
        std::uint32_t totalWidth;
    };
    // Seven columns need 6 * 40 + 60 = 300 of 900. The 600 left over gives each 600 / 7 = 85, so
    // 40 becomes 125 and 60 becomes 145; they end at 895 and 5 stay unused. In the last case
    // 200000 - 120000 leaves 80000 for the one automatic column; 60000 + 80000 does not fit 16
    // bits and stops at 65535, where the next cell starts.
    const Case cases[] = {
        {"a column without any width is 20 and automatic", 0, 0, 1, {{{}}}, {"0+20a "}, 20},
        {"the largest width of a column wins; an explicit one makes it fixed",
         0,
         0,
         1,
         {{{300}}, {{500}}, {{0, 400}}},
         {"0+500 ", "0+500 ", "0+500 "},
         500},
        {"one automatic column takes the room", 900, 0, 1, {{{300}}}, {"0+900a "}, 300},
        {"seven automatic columns share the room, the rest is not given out",
         900,
         0,
         1,
         {{{40}, {40}, {40}, {40}, {40}, {40}, {60}}},
         {"0+125a 125+125a 250+125a 375+125a 500+125a 625+125a 750+145a "},
         300},
        {"room of the table's own width gives nothing", 300, 0, 1, {{{300}}}, {"0+300a "}, 300},
        {"a page narrower than its margins gives nothing", 100, 144, 1, {{{300}}}, {"0+300a "}, 300},
        {"a nested table gets no room", 900, 0, 2, {{{300}}}, {"0+300a "}, 300},
        {"a nested width widens its column", 0, 0, 1, {{{100, 0, 250}}, {{50}}}, {"0+250a ", "0+250a "}, 250},
        {"rows with fewer cells take the first columns",
         0,
         0,
         1,
         {{{10}, {0, 30}}, {{40}}},
         {"0+40a 40+30 ", "0+40a "},
         70},
        {"widths beyond 16 bits saturate and positions go on in 32 bits",
         200000,
         0,
         1,
         {{{60000}, {0, 60000}}},
         {"0+65535a 65535+60000 "},
         120000},
    };
    for (const Case& c : cases) {
        // The page values must be set before the context is made, since it takes the margins at
        // construction.
        params.pageWidth = c.pageWidth;
        params.marginLeft = c.pageMargin;
        params.marginRight = c.pageMargin;
        QdCssFormatter reader(&params);
        TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, c.pageWidth, c.level);
        build(t, c.rows);
        EXPECT_EQ(placed(*reader.textBlock), c.placed) << c.what;
        EXPECT_EQ(t.totalWidth, c.totalWidth) << c.what;
    }
}

TEST_F(ColumnLayout, TheTablesLeftMarginPlacesEveryRow) {
    QdCssFormatter reader(&params);
    TableRule r{u"t", 11};
    r.margins = {30, 0, 0, 0};
    auto rule = tables::makeTableRule(*reader.fmtObject, r);
    TableContext t(reader, *reader.textBlock, rule.get(), TableKindTable, 1000, 2);
    // The columns take the larger width of both rows, 100 and 80, so the second starts at 30 + 100
    // = 130 in each row. At level 2 the width of 1000 gives no extra room, which keeps the numbers
    // down to margin and cells.
    build(t, {{{100}, {50}}, {{70}, {80}}});
    EXPECT_EQ(placed(*reader.textBlock), (std::vector<std::string>{"30+100a 130+80a ", "30+100a 130+80a "}));
}

TEST_F(ColumnLayout, ExplicitWidthsRiseToTheirColumns) {
    QdCssFormatter reader(&params);
    TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
    build(t, {{{300}}, {{500}}, {{0, 400}}});
    // The single explicit 400 fixes the column, but the natural 500 is wider. That 500 is written
    // back as the explicit width of all three cells, including the two that had none.
    for (const auto& row : reader.textBlock->rows()) EXPECT_EQ(row->cells[0]->explicitWidth, 500);
    for (const auto& row : reader.textBlock->rows()) EXPECT_FALSE(row->hasAutoColumns);
}

TEST_F(ColumnLayout, ANestedRowGrowsIntoItsCellAndStartsAtZero) {
    // One automatic cell of total 100 in a cell of width 300 whose format has paddings 10 and 10 and
    // borders 2 and 3: 275 inside, so the cell grows by 175.
    QdCssFormatter reader(&params);
    TextBlock& block = *reader.textBlock;
    TableContext t(reader, block, nullptr, TableKindTable, 0, 1);
    TableRow row(block, 2);
    TableCell& cell = *row.addCell();
    cell.naturalWidth = 100;
    cell.autoWidth = true;
    // A position other than 0, so that the check below can tell that the layout resets it.
    cell.x = 40;
    TableCell& fixed = *row.addCell();
    fixed.explicitWidth = 50;
    // The row needs 100 + 50 = 150, so 275 leaves 125 for the automatic cell. It becomes 225 wide,
    // and the fixed cell follows at 225 with its 50 unchanged.
    t.layoutNestedRow(row, 275);
    EXPECT_EQ(cell.width, 100 + (275 - 150));
    EXPECT_EQ(cell.x, 0);
    EXPECT_EQ(fixed.x, cell.width);
    EXPECT_EQ(fixed.width, 50);
    // The second layout starts from the natural width again, not from the 225 of the first, so
    // repeated calls do not add up. With 100 inside and 150 needed, the cell falls back to 100 but
    // not below it.
    t.layoutNestedRow(row, 100);
    EXPECT_EQ(cell.width, 100) << "no room, no growth";
}

}  // namespace
