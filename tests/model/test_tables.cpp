/*
 * Checks table cells, the cell formats a block shares between them, and the order and extent of
 * rows. A cell gets its text range from the paragraphs attached to it, and a row's span is put
 * together from its cells. Cells refer to a format by its position in the block's list plus 1,
 * with 0 for none. Rows handed to the block are sorted when it is finished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "model/fmt_object.h"
#include "model_fixture.h"

namespace {

TEST(Tables, NewCell) {
    BlockFixture f;
    TableRow row(*f.block, 1);
    TableCell* cell = row.addCell();
    EXPECT_EQ(row.cellCount(), 1u);
    // A start of 0xFFFF above an end of 0 marks a cell that has no paragraph yet.
    EXPECT_EQ(cell->first, 0xFFFFu);
    EXPECT_EQ(cell->last, 0u);
    EXPECT_EQ(cell->background, 0x50000000u);
    EXPECT_EQ(cell->x, 0);
    EXPECT_EQ(cell->width, 0);
    EXPECT_EQ(cell->formatNumber, 0u);
    EXPECT_EQ(cell->owner, f.block);
    EXPECT_EQ(cell->activeParagraph, nullptr);
    EXPECT_FALSE(cell->autoWidth);
}

TEST(Tables, AttachParagraphs) {
    BlockFixture f;
    f.block->newParagraph(f.para);
    Paragraph first(*f.block, f.para);
    first.first = 5;
    first.last = 9;
    Paragraph second(*f.block, f.para);
    second.first = 10;
    second.last = 14;
    TableRow row(*f.block, 0);
    TableCell* cell = row.addCell();
    cell->attachParagraph(nullptr);
    EXPECT_EQ(cell->first, 0xFFFFu);
    cell->attachParagraph(&first);
    EXPECT_EQ(cell->first, 5u);
    EXPECT_EQ(cell->last, 9u);
    first.last = 11;
    cell->attachParagraph(&first);  // the same paragraph again only moves `last`
    EXPECT_EQ(cell->last, 11u);
    EXPECT_FALSE(first.closed);
    // Moving on to another paragraph closes the one before. The cell's start stays at 5 and its
    // end moves to 14.
    cell->attachParagraph(&second);
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(cell->first, 5u);
    EXPECT_EQ(cell->last, 14u);
    EXPECT_EQ(cell->activeParagraph, &second);
}

TEST(Tables, CellFormatsAreSharedByContent) {
    BlockFixture f;
    const Box border{1, 2, 3, 4};
    const Box padding{5, 6, 7, 8};
    const CellFormat* a = f.block->addCellFormat(0xFF, 1, &border, &padding, 0);
    const CellFormat* b = f.block->addCellFormat(0xFF, 1, &border, &padding, 0);
    const CellFormat* taller = f.block->addCellFormat(0xFF, 1, &border, &padding, 30);
    // Equal content gives the same object, so both cells below get number 1. A different height
    // alone is enough for a second format.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, taller);
    EXPECT_EQ(f.block->cellFormats().size(), 2u);
    TableRow row(*f.block, 0);
    TableCell* c1 = row.addCell();
    TableCell* c2 = row.addCell();
    c1->setFormat(a);
    c2->setFormat(b);
    EXPECT_EQ(c1->formatNumber, 1u);
    EXPECT_EQ(c2->formatNumber, 1u);
    c2->setFormat(taller);
    EXPECT_EQ(c2->formatNumber, 2u);
    // A null format leaves the cell's number as it was.
    c2->setFormat(nullptr);
    EXPECT_EQ(c2->formatNumber, 2u);
    EXPECT_EQ(f.block->cellFormatIndex(nullptr), -1);
}

TEST(Tables, CellFormatKeepsLow16BitsAndZerosForMissingBoxes) {
    BlockFixture f;
    // Each side keeps its low 16 bits: 0x12345 becomes 0x2345, -1 becomes 0xFFFF and 65536 becomes
    // 0.
    const Box big{0x12345, -1, 65535, 65536};
    const CellFormat* c = f.block->addCellFormat(0x50000000, 2, &big, nullptr, 7);
    EXPECT_EQ(c->borderBox[0], 0x2345u);
    EXPECT_EQ(c->borderBox[1], 0xFFFFu);
    EXPECT_EQ(c->borderBox[2], 0xFFFFu);
    EXPECT_EQ(c->borderBox[3], 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->paddingBox[i], 0u);
    EXPECT_EQ(c->valign, 2u);
    EXPECT_EQ(c->height, 7u);
    EXPECT_EQ(c->background, 0x50000000u);
}

std::unique_ptr<TableRow> rowSpanning(TextBlock& block, std::uint16_t first, std::uint16_t last) {
    auto row = std::make_unique<TableRow>(block, 0);
    TableCell* a = row->addCell();
    TableCell* b = row->addCell();
    // A span reads its start from the first cell and its end from the last one, so the two cells'
    // other ends can stay at their defaults.
    a->first = first;
    b->last = last;
    return row;
}

TEST(Tables, FinishSortsRowsBySpan) {
    BlockFixture f;
    f.block->addRow(rowSpanning(*f.block, 25, 30));
    f.block->addRow(rowSpanning(*f.block, 1, 20));
    f.block->addRow(rowSpanning(*f.block, 0xFFFF, 50));        // first cell without paragraph
    f.block->addRow(std::make_unique<TableRow>(*f.block, 0));  // no cells: (0, 0)
    f.block->addRow(rowSpanning(*f.block, 1, 40));
    f.block->finish(false);
    std::vector<std::pair<int, int>> order;
    for (const auto& row : f.block->rows()) {
        const RowSpan s = row->span();
        order.emplace_back(s.first, s.last);
    }
    // Rows go by rising start, and on equal starts the longer one comes first: (1, 40) before (1,
    // 20). The start 0xFFFF of a cell without a paragraph puts its row last.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 40}, {1, 20}, {25, 30}, {0xFFFF, 50}};
    EXPECT_EQ(order, expected);
}

TEST(Tables, Span) {
    BlockFixture f;
    TableRow empty(*f.block, 0);
    const RowSpan none = empty.span();
    EXPECT_EQ(none.first, 0u);
    EXPECT_EQ(none.last, 0u);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.width, 0);
    TableRow row(*f.block, 0);
    const int widths[] = {100, 200, 300};
    for (int w : widths) {
        TableCell* c = row.addCell();
        c->width = w;
        c->x = w * 10;
        c->first = static_cast<std::uint16_t>(w);
        c->last = static_cast<std::uint16_t>(w + 5);
    }
    const RowSpan s = row.span();
    // Widths add up to 100 + 200 + 300 = 600, while x is the first cell's 100 * 10 = 1000.
    EXPECT_EQ(s.width, 600);
    EXPECT_EQ(s.x, 1000);
    EXPECT_EQ(s.first, 100u);
    EXPECT_EQ(s.last, 305u);
}

}  // namespace
