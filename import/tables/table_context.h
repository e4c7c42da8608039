// The context of one table while the reader walks its elements: it opens rows and cells in the
// current text block, takes borders, paddings, background, alignment, widths and heights from the
// rules of the table, row and cell elements, attaches the paragraphs of the text import to the open
// cell, merges the table's and the row's borders into the edge cells when a row ends, and lays the
// columns out when the table ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/cell_format.h"
#include "model/table_row.h"

class CCSSStyleDef;
class FmtObject;
class Paragraph;
class QdCssFormatter;
class TextBlock;

enum TableState : int {
    TableStateNoRow = 0,
    TableStateRowOpen = 1,
    TableStateCellOpen = 2,
    TableStateAnonymousCell = 3
};

// What opened the table: a table element (and every nested table), or a row or cell element met
// outside any table.
enum TableKind : int { TableKindTable = 0, TableKindRow = 1, TableKindCell = 2 };

class TableContext {
  public:
    // `rule` is the rule of the element that opens the table (none for no element); `width` the
    // width at the table's disposal before the page margins, which only a table at level 1 has.
    TableContext(QdCssFormatter& reader, TextBlock& block, const CCSSStyleDef* rule, TableKind kind,
                 std::int32_t width, std::int32_t level);
    TableContext(const TableContext&) = delete;
    TableContext& operator=(const TableContext&) = delete;
    // A row still open is deleted with its cells; rows handed to the block stay there.
    ~TableContext();

    // Ends the open row and starts a new one, with the row element's rule or none.
    void beginRow(const CCSSStyleDef* rule);
    // Opens a cell at the end of the open row, beginning a row first when none is being filled.
    void beginCell(const CCSSStyleDef* rule);
    // Attaches a paragraph that text was just appended to: to the open cell, or to a new anonymous
    // cell when none is open. Text before the table's first row belongs to no cell.
    void addParagraph(Paragraph* paragraph);
    // Ends the open row: a row with cells gets its cell formats and goes to the block; `last` is set
    // only by finishTable, whose row takes the table's bottom border.
    void endRow(bool last);
    // Ends the last row and lays the columns out, once.
    void finishTable();
    // The table goes on in another block; the open row goes to the block it was built in.
    void setTextBlock(TextBlock* block);

    // The border sides of a row rule, and the left and right borders and the margins of a table
    // rule, taken into the context (for a fragment whose table elements lie in another document).
    void applyRowCss(const CCSSStyleDef* rule);
    void applyTableCss(const CCSSStyleDef* rule);

    // The natural width of the last cell of the open row: its content measured by the host, with
    // the cell's own horizontal paddings and borders.
    void measureCell();
    // The width the host gives the characters from..to-1 of the reader's block; 0 when nothing was
    // measured.
    std::int32_t measureRange(std::uint16_t from, std::uint16_t to);
    // Column widths from the natural, explicit and nested widths of the cells; at level 1 the room
    // left on the page goes to the columns without a given width. Places every cell.
    void layoutColumns();
    // For an outermost table: fits the rows of the tables directly inside it into their cells.
    void fitNestedTables();
    // Spreads the room inside the containing cell over the row's automatic columns and places its
    // cells from 0.
    void layoutNestedRow(TableRow& row, std::int32_t inner);

    QdCssFormatter* reader;
    TextBlock* textBlock;
    std::unique_ptr<TableRow> openRow;
    std::uint32_t rowsBegun = 0;
    std::uint32_t cellsInRow = 0;
    std::uint32_t autoColumns = 0;
    std::uint32_t totalWidth = 0;
    std::int32_t rowHeight = 0;
    Box tableBorders;
    Box rowBorders;
    Box tableMargins;
    std::int32_t tableWidth = 0;
    std::int16_t pageMarginLeft = 0;
    std::int16_t pageMarginRight = 0;
    std::int32_t pageWidth = 0;
    std::int32_t rowX = 0;
    bool tableFinished = false;
    TableKind tableKind;
    TableState tableState = TableStateNoRow;
    std::int32_t nestingLevel;
    std::uint32_t firstPosition = 0;
    std::uint32_t lastPosition = 0;
    // Positions in the block's rows of the rows this context handed to it, in the order they ended.
    std::vector<std::uint32_t> rowIndices;
    // How many rows the block held when the table started: the rows of the tables nested in this one
    // all come after them.
    std::size_t rowsBefore = 0;

  private:
    // What a cell's format is made of, and the number of the format made of it in `block`.
    struct CellFormatMade {
        const TextBlock* block = nullptr;
        std::uint32_t background = 0;
        std::uint8_t valign = 0;
        Box borders;
        Box paddings;
        std::uint16_t height = 0;
        std::uint16_t number = 0;

        bool sameParts(const CellFormatMade& other) const {
            return block == other.block && background == other.background && valign == other.valign &&
                   borders == other.borders && paddings == other.paddings && height == other.height;
        }
    };

    // The table rule's margins; they stay only when they leave the table some width.
    void takeMargins(const CCSSStyleDef* rule);
    // Gives the cell the number of the block's format for its parts and these borders.
    void setCellFormat(TableCell& cell, const Box& borders);

    // The formats the last cells got: the cells of a table mostly share a few, such as those of a row's
    // first, middle and last cells. The oldest gives way.
    static constexpr std::size_t kCellFormatsKept = 4;
    std::array<CellFormatMade, kCellFormatsKept> cellFormatsMade_{};
    std::size_t nextCellFormatMade_ = 0;
};
