/*
 * Builds a table while its rows, cells and paragraphs arrive, and hands each ended row to the text
 * block. tableState and openRow decide what a new piece needs first: a cell without a row opens
 * one, and a paragraph without a cell opens an unstyled one. Borders of table, row and cell are
 * kept apart until endRow merges them into cell formats, so rules applied while a row is open
 * still count for all its cells. Finishing the table, or moving it to another block, ends the open
 * row and then lays out the columns of the rows gathered in rowIndices.
 */
#include "import/tables/table_context.h"

#include <algorithm>

#include "frame/filter_params.h"
#include "import/css/css_style_def.h"
#include "import/reader/qd_css_formatter.h"
#include "import/tables/table_lengths.h"
#include "model/text_block.h"

namespace {

constexpr std::uint32_t kSideLeft = 1;
constexpr std::uint32_t kSideTop = 2;
constexpr std::uint32_t kSideRight = 4;
constexpr std::uint32_t kSideBottom = 8;

// The rule's border widths on the sides its border-side bits name; the other sides keep theirs.
void takeBorderSides(Box& box, const CCSSStyleDef& rule, std::uint32_t sides) {
    // A side must be both asked for and set by the rule: asking for left and right (5) of a rule
    // with left and top (3) leaves 1, so only the left width is taken.
    sides &= rule.borderSides;
    if (sides & kSideLeft) box.left = rule.borderWidths[0];
    if (sides & kSideTop) box.top = rule.borderWidths[1];
    if (sides & kSideRight) box.right = rule.borderWidths[2];
    if (sides & kSideBottom) box.bottom = rule.borderWidths[3];
}

Box boxOf(const std::int16_t (&values)[4]) {
    return Box{values[0], values[1], values[2], values[3]};
}

Box boxOf(const std::int32_t (&values)[4]) {
    return Box{values[0], values[1], values[2], values[3]};
}

// Where the block's next paragraph begins: after the line feed that closes the open paragraph, when
// closing it adds one.
std::uint32_t nextParagraphStart(const TextBlock& block) {
    const Paragraph* open = block.activeParagraph();
    const std::u16string& text = block.blockText();
    // With a text length of 10 the next paragraph starts at 12 when a break is due, otherwise at
    // 11. A final line feed makes the break unnecessary, except when the open paragraph's first
    // equals its last.
    const bool breakDue = open != nullptr && !open->closed &&
                          (open->first == open->last || text.empty() || text.back() != u'\n');
    return block.textLength() + (breakDue ? 2 : 1);
}

// A page margin above 0 narrows the width, down to 0.
std::int32_t lessMargin(std::int32_t width, std::int16_t margin) {
    if (margin <= 0) return width;
    return width < margin ? 0 : width - margin;
}

}  // namespace

TableContext::TableContext(QdCssFormatter& reader, TextBlock& block, const CCSSStyleDef* rule, TableKind kind,
                           std::int32_t width, std::int32_t level)
    : reader(&reader), textBlock(&block), tableKind(kind), nestingLevel(level) {
    const FilterParams* params = reader.params;
    if (params != nullptr) {
        pageWidth = params->pageWidth;
        if (level == 1) {
            pageMarginLeft = params->marginLeft;
            pageMarginRight = params->marginRight;
        }
    }
    // Has to come before the switch, where takeMargins compares the rule's margins with this width
    // and narrows it further.
    tableWidth = lessMargin(lessMargin(width, pageMarginLeft), pageMarginRight);
    rowsBefore = block.rows().size();
    switch (kind) {
        case TableKindTable:
            if (rule != nullptr) {
                takeBorderSides(tableBorders, *rule, kSideLeft | kSideTop | kSideRight | kSideBottom);
                takeMargins(rule);
            }
            break;
        case TableKindRow:
            // Set before beginRow, which takes the row's left edge from these margins.
            if (rule != nullptr) tableMargins = boxOf(rule->margins);
            beginRow(rule);
            break;
        case TableKindCell:
            if (rule != nullptr) tableMargins = boxOf(rule->margins);
            beginCell(rule);
            break;
    }
    firstPosition = lastPosition = nextParagraphStart(block);
    block.inTable = true;
}

TableContext::~TableContext() = default;

void TableContext::takeMargins(const CCSSStyleDef* rule) {
    tableMargins = boxOf(rule->margins);
    // With width 600, left 50 and right 30 the width becomes 570; the left margin is not
    // subtracted but becomes rowX in beginRow. Margins that leave no width are dropped on all four
    // sides, top and bottom included.
    if (std::int64_t{tableMargins.left} + tableMargins.right < tableWidth) {
        tableWidth = table_lengths::signed32(std::int64_t{tableWidth} - tableMargins.right);
    } else {
        tableMargins = Box{};
    }
}

void TableContext::beginRow(const CCSSStyleDef* rule) {
    if (rowsBegun != 0) endRow(false);
    openRow = std::make_unique<TableRow>(*textBlock, nestingLevel);
    // Rows of a table mostly have as many cells as the one before.
    openRow->cells.reserve(cellsInRow);
    cellsInRow = 0;
    autoColumns = 0;
    rowX = tableMargins.left;
    tableState = TableStateRowOpen;
    rowsBegun += 1;
    rowBorders = Box{};
    if (rule != nullptr) {
        takeBorderSides(rowBorders, *rule, kSideLeft | kSideTop | kSideRight | kSideBottom);
        rowHeight = rule->cssHeight;
    }
}

void TableContext::beginCell(const CCSSStyleDef* rule) {
    if (tableState == TableStateNoRow || !openRow) beginRow(nullptr);
    TableCell& cell = *openRow->addCell();
    cellsInRow += 1;
    std::int32_t height = rowHeight;
    if (rule != nullptr) {
        cell.background = rule->boxBackground == kCssNotSet ? kNoBackground : rule->boxBackground;
        cell.borderBox = boxOf(rule->borderWidths);
        cell.paddingBox = boxOf(rule->paddings);
        const std::uint8_t valign = static_cast<std::uint8_t>(rule->verticalAlign & 0xFF);
        cell.valign = valign == 1 || valign == 2 ? valign : 0;
        // Without a positive CSS width explicitWidth is left alone, and a column where it is 0 in
        // every cell becomes automatic in layoutColumns.
        if (rule->cssWidth > 0) cell.explicitWidth = table_lengths::width16(rule->cssWidth);
        height = std::max(rule->cssHeight, rowHeight);
        tableState = TableStateCellOpen;
    } else {
        height = std::max(0, rowHeight);
        tableState = TableStateAnonymousCell;
    }
    cell.height = table_lengths::width16(height);
}

void TableContext::addParagraph(Paragraph* paragraph) {
    if (!openRow) return;
    // measureCell also puts the state back to TableStateRowOpen, so a paragraph that follows a
    // measured cell starts a new cell instead of joining the old one.
    if (tableState == TableStateNoRow || tableState == TableStateRowOpen) beginCell(nullptr);
    openRow->cells.back()->attachParagraph(paragraph);
}

void TableContext::endRow(bool last) {
    if (!openRow) {
        tableState = TableStateNoRow;
        return;
    }
    std::unique_ptr<TableRow> row = std::move(openRow);
    tableState = TableStateNoRow;
    if (row->cells.empty()) return;  // a row without cells is not kept
    lastPosition = row->cells.back()->last;
    // From here on tableWidth holds the rows' left edge, from which layoutColumns starts its x
    // positions.
    tableWidth = rowX;
    const std::size_t count = row->cells.size();
    for (std::size_t i = 0; i < count; ++i) {
        TableCell& cell = *row->cells[i];
        Box merged = cell.borderBox;
        // Borders that meet are not added up; the widest wins. With cell 2, row 1 and table 3 the
        // first cell's left border is 3, while later cells keep their own left border.
        if (i == 0) merged.left = std::max({merged.left, rowBorders.left, tableBorders.left});
        merged.top = std::max(merged.top, rowBorders.top);
        if (rowsBegun == 1) merged.top = std::max(merged.top, tableBorders.top);
        if (i + 1 == count) merged.right = std::max({merged.right, rowBorders.right, tableBorders.right});
        merged.bottom = std::max(merged.bottom, rowBorders.bottom);
        if (last) merged.bottom = std::max(merged.bottom, tableBorders.bottom);
        setCellFormat(cell, merged);
    }
    // Room first, so that a row handed to the block is always among the table's rows.
    if (rowIndices.size() == rowIndices.capacity())
        rowIndices.reserve(std::max<std::size_t>(8, 2 * rowIndices.size()));
    textBlock->addRow(std::move(row));
    rowIndices.push_back(static_cast<std::uint32_t>(textBlock->rows().size() - 1));
}

void TableContext::setCellFormat(TableCell& cell, const Box& borders) {
    CellFormatMade made{textBlock, cell.background, cell.valign, borders, cell.paddingBox, cell.height};
    for (const CellFormatMade& known : cellFormatsMade_) {
        if (made.sameParts(known)) {
            // The block keeps one format of each content, so the same parts have the same number.
            cell.formatNumber = known.number;
            return;
        }
    }
    cell.setFormat(
        textBlock->addCellFormat(cell.background, cell.valign, &borders, &cell.paddingBox, cell.height));
    made.number = cell.formatNumber;
    // The array is used as a ring: once it is full, the oldest entry is overwritten.
    cellFormatsMade_[nextCellFormatMade_] = made;
    nextCellFormatMade_ = (nextCellFormatMade_ + 1) % kCellFormatsKept;
}

void TableContext::finishTable() {
    if (tableFinished) return;
    // Marked first: a layout that fails is not tried again by whoever cleans up after it.
    tableFinished = true;
    // Comes before the layout, which sees only rows already listed in rowIndices; true lets the
    // table's bottom border into this row.
    endRow(true);
    layoutColumns();
}

void TableContext::setTextBlock(TextBlock* block) {
    // The open row must end while textBlock is still the old block, since endRow adds it there.
    // The new block must not be null.
    if (openRow) endRow(false);
    // The rows ended so far stay in their block, laid out among themselves: the positions kept for
    // them mean nothing in the next block.
    layoutColumns();
    rowIndices.clear();
    textBlock = block;
    rowsBefore = block->rows().size();
}

void TableContext::applyRowCss(const CCSSStyleDef* rule) {
    if (rule != nullptr) takeBorderSides(rowBorders, *rule, kSideLeft | kSideTop | kSideRight | kSideBottom);
}

void TableContext::applyTableCss(const CCSSStyleDef* rule) {
    if (tableKind == TableKindTable || rule == nullptr) return;
    // Only for a table that was started by a row or a cell. An open row keeps its rowX; the new
    // left margin applies from the next beginRow.
    takeBorderSides(tableBorders, *rule, kSideLeft | kSideRight);
    takeMargins(rule);
}
