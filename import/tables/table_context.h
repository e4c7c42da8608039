// The context of a table being built: its rows, cells and the paragraphs attached to them. Until
// the table support builds tables the reader makes none, and table elements are laid out as blocks.
#pragma once

class TextBlock;
class Paragraph;

enum TableState : int {
    TableStateNoRow = 0,
    TableStateRowOpen = 1,
    TableStateCellOpen = 2,
    TableStateAnonymousCell = 3
};

class TableContext {
  public:
    // The paragraph that text was just appended to, for the open cell.
    void addParagraph(Paragraph* /*paragraph*/) {}
    // The block that the table's text goes to from now on.
    void setTextBlock(TextBlock* /*block*/) {}

    TableState tableState = TableStateNoRow;
};
