// Column widths of a table when it ends, and of a nested row fitted into the cell that holds it.
#include <algorithm>
#include <vector>

#include "import/tables/cover_search.h"
#include "import/tables/table_context.h"
#include "import/tables/table_lengths.h"
#include "model/text_block.h"

namespace {

// Replaces the natural width of a column whose cells all measured 0. A larger explicit or nested
// width still wins: with an explicit width of 12 the column gets 20, with 50 it gets 50.
constexpr std::uint16_t kEmptyColumnWidth = 20;

// What the cells of one column ask for.
struct Column {
    std::uint16_t natural = 0;
    std::uint16_t explicitWidth = 0;
    bool hasNatural = false;
    // Set by the callers, not by note. layoutColumns derives it from the explicit width but then
    // writes the settled width back into the cells, so layoutNestedRow has to read the cell's
    // autoWidth instead.
    bool automatic = false;
    std::uint16_t nested = 0;
    std::uint16_t borders = 0;  // the largest sum of a cell format's left and right borders
    std::uint16_t width = 0;
};

// Box values of a cell format as the CSS gave them: signed.
std::int64_t formatValue(std::uint16_t value) {
    // A stored 0xFFFF counts as -1 here, not as 65535.
    return static_cast<std::int16_t>(value);
}

const CellFormat* formatOf(const TextBlock& block, const TableCell& cell) {
    const auto& formats = block.cellFormats();
    // Numbers start at 1 and 0 means no format: number 3 is formats[2]. A number past the list
    // also gives null.
    if (cell.formatNumber == 0 || cell.formatNumber > formats.size()) return nullptr;
    return formats[cell.formatNumber - 1].get();
}

void note(Column& column, const TableCell& cell, const CellFormat* format) {
    column.natural = std::max(column.natural, cell.naturalWidth);
    column.explicitWidth = std::max(column.explicitWidth, cell.explicitWidth);
    column.nested = std::max(column.nested, cell.nestedWidth);
    if (format != nullptr) {
        // Left and right are summed per cell before the comparison: cells with 1 + 5 and 4 + 1
        // give 6, not 9.
        const std::int64_t sum = table_lengths::added(formatValue(format->borderBox[0])) +
                                 table_lengths::added(formatValue(format->borderBox[2]));
        column.borders = std::max(column.borders, table_lengths::width16(sum));
    }
    column.hasNatural = column.natural != 0;
}

// Gives each column its width; the sum of the widths and the border sums.
std::int64_t settleWidths(std::vector<Column>& columns) {
    std::int64_t total = 0;
    for (Column& column : columns) {
        if (!column.hasNatural) column.natural = kEmptyColumnWidth;
        column.width = std::max({column.explicitWidth, column.natural, column.nested});
        // Borders count in the total but not in the width, so that share gives out only the room
        // they leave: width 100 with borders 4 adds 104.
        total += std::int64_t{column.width} + column.borders;
    }
    return total;
}

// Spreads room beyond the total evenly over the automatic columns; the remainder is not given out.
void share(std::vector<Column>& columns, std::int64_t room, std::int64_t total, std::uint32_t automatic) {
    // A table wider than its room is not narrowed. With room 500, total 379 and three automatic
    // columns, each gets 121 / 3 = 40 more and 1 is left over.
    if (automatic == 0 || room <= total) return;
    const std::int64_t each = (room - total) / automatic;
    for (Column& column : columns) {
        if (column.automatic) column.width = table_lengths::width16(std::int64_t{column.width} + each);
    }
}

}  // namespace

void TableContext::layoutColumns() {
    autoColumns = 0;
    const auto& blockRows = textBlock->rows();
    std::vector<TableRow*> rows;
    rows.reserve(rowIndices.size());
    for (std::uint32_t index : rowIndices) {
        if (index < blockRows.size()) rows.push_back(blockRows[index].get());
    }
    std::size_t count = 0;
    for (const TableRow* row : rows) count = std::max(count, row->cells.size());
    if (count == 0) return;

    std::vector<Column> columns(count);
    for (const TableRow* row : rows) {
        for (std::size_t j = 0; j < row->cells.size(); ++j) {
            const TableCell& cell = *row->cells[j];
            note(columns[j], cell, formatOf(*textBlock, cell));
        }
    }
    for (Column& column : columns) {
        // Decided only after every row was noted, since one cell with an explicit width fixes the
        // column for all rows.
        column.automatic = column.explicitWidth == 0;
        if (column.automatic) autoColumns += 1;
    }
    const std::int64_t total = settleWidths(columns);
    totalWidth = table_lengths::width32(total);
    for (TableRow* row : rows) row->hasAutoColumns = autoColumns != 0;

    // Only a table at level 1 takes its room from the page; a deeper one keeps its settled widths
    // until fitNestedTables knows the cell around it. By now endRow has set tableWidth to the
    // rows' left edge, so a page of 800 with margins of 50 and a left edge of 10 leaves 690.
    if (nestingLevel == 1 && autoColumns > 0) {
        const std::int64_t room =
            std::int64_t{pageWidth} - pageMarginRight - pageMarginLeft - std::int64_t{tableWidth};
        share(columns, room, total, autoColumns);
    }

    for (TableRow* row : rows) {
        std::int64_t x = tableWidth;
        for (std::size_t j = 0; j < row->cells.size(); ++j) {
            TableCell& cell = *row->cells[j];
            const Column& column = columns[j];
            cell.x = table_lengths::signed32(x);
            cell.width = column.width;
            cell.autoWidth = column.automatic;
            // Makes this width a lower bound for a later layoutNestedRow, whose note call takes
            // explicitWidth into its maximum.
            cell.explicitWidth = std::max(cell.explicitWidth, column.width);
            x += column.width;
        }
    }
}

// Treats the row's cells as columns of their own, without regard to the other rows of its table,
// and places them from 0. An inner width of 0 or less shares nothing out, but widths and positions
// are still set.
void TableContext::layoutNestedRow(TableRow& row, std::int32_t inner) {
    if (row.cells.empty()) return;
    std::vector<Column> columns(row.cells.size());
    std::uint32_t automatic = 0;
    for (std::size_t j = 0; j < row.cells.size(); ++j) {
        const TableCell& cell = *row.cells[j];
        note(columns[j], cell, formatOf(*textBlock, cell));
        columns[j].automatic = cell.autoWidth;
        if (cell.autoWidth) automatic += 1;
    }
    const std::int64_t total = settleWidths(columns);
    share(columns, inner, total, automatic);
    std::int64_t x = 0;
    for (std::size_t j = 0; j < row.cells.size(); ++j) {
        TableCell& cell = *row.cells[j];
        cell.width = columns[j].width;
        cell.x = table_lengths::signed32(x);
        x += columns[j].width;
    }
}

// Relies on layoutColumns having run for this table, because the room comes from the final
// cell.width, and for the nested ones, which set hasAutoColumns.
void TableContext::fitNestedTables() {
    const auto& blockRows = textBlock->rows();
    std::vector<TableRow*> nested;
    for (std::size_t i = std::min(rowsBefore, blockRows.size()); i < blockRows.size(); ++i) {
        TableRow& row = *blockRows[i];
        if (row.level == std::int64_t{nestingLevel} + 1 && row.hasAutoColumns) nested.push_back(&row);
    }
    if (nested.empty()) return;
    std::vector<const TableRow*> outer;
    for (std::uint32_t index : rowIndices) {
        if (index < blockRows.size()) outer.push_back(blockRows[index].get());
    }

    // A nested row is fitted when it lies within a row of this table. Its room is that of the first
    // cell covering it in the last row that has such a cell: the key orders rows up and, within a
    // row, cells down.
    CoverSearch rowSpans;
    CoverSearch cells;
    for (std::size_t r = 0; r < outer.size(); ++r) {
        const RowSpan span = outer[r]->span();
        rowSpans.add({span.first, span.last}, 1);
        for (std::size_t j = 0; j < outer[r]->cells.size(); ++j) {
            const TableCell& cell = *outer[r]->cells[j];
            // The row is stored as r + 1 so that no key is 0, which CoverSearch ignores. Row 2,
            // cell 1 gives 3 in the upper half and 0xFFFFFFFE in the lower; the lookup below
            // undoes both steps.
            cells.add({cell.first, cell.last}, (std::uint64_t{r + 1} << 32) | (0xFFFFFFFFu - j));
        }
    }
    std::vector<CoverSearch::Range> spans;
    spans.reserve(nested.size());
    for (const TableRow* row : nested) {
        const RowSpan span = row->span();
        spans.push_back({span.first, span.last});
    }
    const std::vector<std::uint64_t> within = rowSpans.largestCovering(spans);
    const std::vector<std::uint64_t> holder = cells.largestCovering(spans);

    for (std::size_t k = 0; k < nested.size(); ++k) {
        if (within[k] == 0) continue;
        // Stays 0 when a row covers the nested row but no single cell does; the row is then laid
        // out without extra room.
        std::int64_t inner = 0;
        if (holder[k] != 0) {
            const TableRow& row = *outer[(holder[k] >> 32) - 1];
            const TableCell& cell = *row.cells[0xFFFFFFFFu - (holder[k] & 0xFFFFFFFFu)];
            inner = cell.width;
            if (const CellFormat* format = formatOf(*textBlock, cell)) {
                inner -= table_lengths::added(formatValue(format->paddingBox[0])) +
                         table_lengths::added(formatValue(format->paddingBox[2])) +
                         table_lengths::added(formatValue(format->borderBox[0])) +
                         table_lengths::added(formatValue(format->borderBox[2]));
            }
        }
        layoutNestedRow(*nested[k], table_lengths::signed32(inner));
    }
}
