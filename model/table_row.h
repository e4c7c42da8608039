// A row of a table inside a text block, with its cells, and a cell of a row: character range,
// position, width and cell-format number, plus what the table context and the measurement keep.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/cell_format.h"

class Paragraph;
class TextBlock;

class TableCell {
  public:
    explicit TableCell(TextBlock& owner) : owner(&owner) {}
    TableCell(const TableCell&) = delete;
    TableCell& operator=(const TableCell&) = delete;

    // The paragraph becomes the cell's active one (closing a different active one first); the cell's
    // range grows to cover it. None does nothing.
    void attachParagraph(Paragraph* paragraph);
    // formatNumber := the format's position + 1 in the block's cell formats; none does nothing.
    void setFormat(const CellFormat* format);

    std::uint16_t first = 0xFFFF;  // 0xFFFF while no paragraph is attached
    std::uint16_t last = 0;
    std::int32_t x = 0;
    std::int32_t width = 0;
    std::uint16_t formatNumber = 0;  // 1-based in the block's cell formats, 0 none
    std::uint8_t reserved[4] = {};
    TextBlock* owner;
    Paragraph* activeParagraph = nullptr;
    std::uint32_t background = 0x50000000;
    Box borderBox;
    Box paddingBox;
    std::uint8_t valign = 0;
    std::uint16_t naturalWidth = 0;
    std::uint16_t nestedWidth = 0;
    std::uint16_t explicitWidth = 0;
    std::uint16_t height = 0;
    bool autoWidth = false;
};

// First and last character, x of the first cell and the sum of the widths.
struct RowSpan {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::int32_t x = 0;
    std::int32_t width = 0;
};

class TableRow {
  public:
    TableRow(TextBlock& owner, std::int32_t level) : owner(&owner), level(level) {}
    TableRow(const TableRow&) = delete;
    TableRow& operator=(const TableRow&) = delete;

    // A new cell at the end of the row.
    TableCell* addCell();
    // All zero for a row without cells.
    RowSpan span() const;
    std::uint16_t cellCount() const { return static_cast<std::uint16_t>(cells.size()); }

    TextBlock* owner;
    std::uint16_t field0 = 1;
    std::uint16_t reserved4 = 0;
    std::uint8_t reserved6[6] = {};
    std::vector<std::unique_ptr<TableCell>> cells;
    std::int32_t level;
    bool hasAutoColumns = false;
};

// True when a sorts before b: smaller first character, or the same one and a greater last character.
// A row without cells counts as (0, 0).
bool compareRowSpans(const TableRow& a, const TableRow& b);
