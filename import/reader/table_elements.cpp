// Table, row and cell elements: tables opened, continued and nested, and closed when their element ends.
#include <optional>

#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "import/reader/qd_css_formatter.h"
#include "import/tables/table_lengths.h"
#include "common/code_page.h"
#include "frame/filter_params.h"
#include "model/fmt_object.h"
#include "model/text_block.h"

namespace {

// An outermost table starts in a fresh block once its block holds this many characters.
constexpr std::uint32_t kTableBlockStart = 2048;

constexpr std::uint32_t kLeftIndentPresence = 0x2;

// While a lone cell's children are read, its paragraph style has no left indent: the indent went
// into the width of the cell's table.
class IndentAside {
  public:
    explicit IndentAside(StyleDefBase* style) : style_(style) {
        if (style_ == nullptr) return;
        ParaDef& format = style_->record().paraDef;
        kept_ = format.leftIndent;
        format.leftIndent = 0;
        style_->record().paraPresence |= kLeftIndentPresence;
    }
    ~IndentAside() {
        if (style_ != nullptr) style_->record().paraDef.leftIndent = kept_;
    }
    IndentAside(const IndentAside&) = delete;
    IndentAside& operator=(const IndentAside&) = delete;

  private:
    StyleDefBase* style_;
    std::int16_t kept_ = 0;
};

}  // namespace

// A table that an element opened: closed when the element ends, and also when handling the element
// fails, so that the failure does not leave the rest of the document inside the table.
class QdCssFormatter::OpenedTable {
  public:
    // An implicit table is current alone; a pushed one is closed by popTableContext.
    enum How { Implicit, Pushed };

    OpenedTable(QdCssFormatter& reader, How how) : reader_(reader), how_(how), made_(reader.tableContext) {}
    ~OpenedTable() {
        if (closed_) return;
        try {
            close();
        } catch (...) {
            // The table is no longer current; what finishing it could not do is lost with the failure.
        }
    }
    OpenedTable(const OpenedTable&) = delete;
    OpenedTable& operator=(const OpenedTable&) = delete;

    void close() {
        closed_ = true;
        if (reader_.tableContext != made_) return;
        if (how_ == Pushed) {
            reader_.popTableContext();
        } else {
            const std::shared_ptr<TableContext> table = std::move(reader_.tableContext);
            reader_.tableContext.reset();
            table->finishTable();
        }
    }

  private:
    QdCssFormatter& reader_;
    How how_;
    std::shared_ptr<TableContext> made_;
    bool closed_ = false;
};

void QdCssFormatter::processTable(IXMLDOMNode* element) {
    if (pass == FirstPass) {
        beginBlock(element);
        processChildren(element);
        return;
    }
    pushTableContext(ruleForTextIn(element), TableKindTable);
    OpenedTable table(*this, OpenedTable::Pushed);
    beginBlock(element);
    processChildren(element);
    table.close();
}

void QdCssFormatter::processTableRow(IXMLDOMNode* element) {
    if (pass == FirstPass) {
        beginBlock(element);
        processChildren(element);
        return;
    }
    const CCSSStyleDef* rule = ruleForTextIn(element);
    std::optional<OpenedTable> opened;
    if (!tableContext) {
        tableContext = std::make_shared<TableContext>(*this, *textBlock, rule, TableKindRow,
                                                      params ? params->pageWidth : 0, 1);
        opened.emplace(*this, OpenedTable::Implicit);
        if (pass == SecondPass) recoverTableStructure(element, TableKindRow);
    } else {
        switch (tableContext->tableState) {
            case TableStateNoRow:
                tableContext->beginRow(rule);
                break;
            case TableStateRowOpen:
            case TableStateCellOpen:
                // A row inside a row or a cell is a table of its own, nested in the open cell.
                pushTableContext(rule, TableKindRow);
                opened.emplace(*this, OpenedTable::Pushed);
                break;
            case TableStateAnonymousCell:
                tableContext->tableState = TableStateNoRow;
                tableContext->beginRow(rule);
                break;
        }
    }
    beginBlock(element);
    processChildren(element);
    // The row stays open until the next row or the end of the table ends it.
    if (tableContext) tableContext->tableState = TableStateNoRow;
    if (opened) opened->close();
}

void QdCssFormatter::processTableCell(IXMLDOMNode* element) {
    if (pass == FirstPass) {
        beginBlock(element);
        processChildren(element);
        return;
    }
    const CCSSStyleDef* rule = ruleForTextIn(element);
    std::optional<OpenedTable> opened;
    const bool implicit = !tableContext;
    if (implicit) {
        const std::int32_t indent = currentParaStyle ? currentParaStyle->record().paraDef.leftIndent : 0;
        const std::int32_t width =
            table_lengths::signed32(std::int64_t{params ? params->pageWidth : 0} + indent);
        tableContext = std::make_shared<TableContext>(*this, *textBlock, rule, TableKindCell, width, 1);
        opened.emplace(*this, OpenedTable::Implicit);
        if (pass == SecondPass) recoverTableStructure(element, TableKindCell);
    } else {
        if (tableContext->tableState == TableStateCellOpen) {
            // A cell inside a cell is a one-cell table nested in the outer one.
            pushTableContext(rule, TableKindCell);
            opened.emplace(*this, OpenedTable::Pushed);
        }
        tableContext->beginCell(rule);
    }
    beginBlock(element);
    {
        const IndentAside aside(implicit ? currentParaStyle : nullptr);
        processChildren(element);
    }
    if (tableContext) tableContext->measureCell();
    if (opened) opened->close();
}

void QdCssFormatter::pushTableContext(const CCSSStyleDef* rule, TableKind kind) {
    if (!tableContext) {
        if (textBlock->textLength() >= kTableBlockStart) {
            textBlock = fmtObject->newTextBlock();
            currentParagraph = nullptr;
        }
        tableContext =
            std::make_shared<TableContext>(*this, *textBlock, rule, kind, params ? params->pageWidth : 0, 1);
        return;
    }
    const std::shared_ptr<TableContext> outer = tableContext;
    if (outer->tableState == TableStateNoRow || outer->tableState == TableStateRowOpen)
        outer->beginCell(nullptr);
    // Every nested table is a table of its own, whatever element opened it.
    auto nested = std::make_shared<TableContext>(*this, *textBlock, rule, TableKindTable, outer->tableWidth,
                                                 outer->nestingLevel + 1);
    tableStack.push_back(outer);
    tableContext = std::move(nested);
}

void QdCssFormatter::popTableContext() {
    // The enclosing table is current again from here on, whatever finishing this one does.
    const std::shared_ptr<TableContext> closing = std::move(tableContext);
    tableContext.reset();
    if (!tableStack.empty()) {
        tableContext = std::move(tableStack.back());
        tableStack.pop_back();
    }
    closing->finishTable();
    if (!tableContext) {
        closing->fitNestedTables();
        return;
    }
    TableContext& outer = *tableContext;
    if (outer.cellsInRow == 0 || !outer.openRow || outer.openRow->cells.empty()) return;
    TableCell& holder = *outer.openRow->cells.back();
    if (holder.first == 0xFFFF) holder.first = static_cast<std::uint16_t>(closing->firstPosition);
    holder.last = static_cast<std::uint16_t>(closing->lastPosition);
    holder.nestedWidth = table_lengths::width16(
        table_lengths::added(holder.paddingBox.left) + table_lengths::added(holder.paddingBox.right) +
        table_lengths::added(holder.borderBox.left) + table_lengths::added(holder.borderBox.right) +
        std::int64_t{closing->tableWidth} + closing->tableMargins.left + closing->tableMargins.right +
        closing->totalWidth);
}

void QdCssFormatter::recoverTableStructure(IXMLDOMNode* element, TableKind kind) {
    if (!tableContext) return;
    IXMLDOMNodePtr parent = dom::parentNode(element);
    if (!parent || dom::nodeType(parent) != NODE_DOCUMENT_FRAGMENT) return;
    IXMLDOMNodePtr found;
    if (!findElementByName(documentNode, toNarrow(getNodeName(element), CP_ACP), found)) return;
    auto ruleAt = [this](IXMLDOMNode* node) -> const CCSSStyleDef* {
        return node != nullptr ? findCssStyle(dom::nodeName(node)) : nullptr;
    };
    auto displayOf = [](const CCSSStyleDef* rule) { return rule ? rule->display : CssDisplay::kNone; };
    auto isTable = [&](const CCSSStyleDef* rule) {
        return displayOf(rule) == CssDisplay::kTable || displayOf(rule) == CssDisplay::kInlineTable;
    };
    const int d = displayOf(ruleAt(found));
    IXMLDOMNodePtr p = dom::parentNode(found);
    const CCSSStyleDef* parentRule = ruleAt(p);
    if (kind == TableKindRow) {
        if (d == CssDisplay::kTableRow && isTable(parentRule)) tableContext->applyTableCss(parentRule);
    } else if (kind == TableKindCell) {
        if (d == CssDisplay::kTableCell && displayOf(parentRule) == CssDisplay::kTableRow) {
            tableContext->applyRowCss(parentRule);
            IXMLDOMNodePtr g = dom::parentNode(p);
            const CCSSStyleDef* tableRule = ruleAt(g);
            if (isTable(tableRule)) tableContext->applyTableCss(tableRule);
        }
    }
}
