/*
 * Tracks which characters of the block the cells and rows of a table cover. Attaching a paragraph
 * widens its cell's range, and a row takes its span from its first and last cell. The order of
 * rows rests on these ranges.
 */
#include "model/table_row.h"

#include "model/paragraph.h"
#include "model/text_block.h"

void TableCell::attachParagraph(Paragraph* paragraph) {
    if (paragraph == nullptr) return;
    if (activeParagraph != nullptr && activeParagraph != paragraph) owner->close(*activeParagraph);
    activeParagraph = paragraph;
    if (first == 0xFFFF) first = paragraph->first;
    // Counts the paragraph as it stands now; text it gains later needs another call.
    if (paragraph->last > last) last = paragraph->last;
}

void TableCell::setFormat(const CellFormat* format) {
    if (format == nullptr) return;
    // A format the block does not hold has index -1 and so gives 0, none.
    formatNumber = static_cast<std::uint16_t>(owner->cellFormatIndex(format) + 1);
}

TableCell* TableRow::addCell() {
    cells.push_back(std::make_unique<TableCell>(*owner));
    return cells.back().get();
}

RowSpan TableRow::span() const {
    RowSpan result;
    if (cells.empty()) return result;
    result.first = cells.front()->first;
    result.last = cells.back()->last;
    result.x = cells.front()->x;
    std::uint32_t width = 0;
    // Summed unsigned, so an overflow wraps instead of being undefined.
    for (const auto& cell : cells) width += static_cast<std::uint32_t>(cell->width);
    result.width = static_cast<std::int32_t>(width);
    return result;
}

namespace {

std::uint16_t firstOf(const TableRow& row) {
    return row.cells.empty() ? 0 : row.cells.front()->first;
}
std::uint16_t lastOf(const TableRow& row) {
    return row.cells.empty() ? 0 : row.cells.back()->last;
}

}  // namespace

bool compareRowSpans(const TableRow& a, const TableRow& b) {
    const std::uint16_t fa = firstOf(a);
    const std::uint16_t fb = firstOf(b);
    // Of rows that start together the longer comes first: (5, 90) before (5, 20).
    return fa < fb || (fa == fb && lastOf(a) > lastOf(b));
}
