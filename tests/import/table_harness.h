// Tables of small documents imported in-process with rules given directly and a host window that
// measures deterministically, summarised row by row.
#pragma once

#include <string>
#include <vector>

#include "tests/import/reader_harness.h"
#include "tests/support/counting_measurer.h"

namespace tables {

// A rule with the table box and lengths a stylesheet can give.
struct TableRule {
    std::u16string name;
    int display = 7;
    std::vector<std::int16_t> borders = {0, 0, 0, 0};  // left, top, right, bottom
    std::uint32_t sides = 0;
    std::vector<std::int16_t> paddings = {0, 0, 0, 0};
    std::uint32_t background = 0x80000000;
    std::uint32_t valign = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int32_t> margins = {0, 0, 0, 0};
};

inline std::unique_ptr<CCSSStyleDef> makeTableRule(FmtObject& owner, const TableRule& r) {
    auto rule = std::make_unique<CCSSStyleDef>(&owner, r.name);
    rule->display = r.display;
    for (int i = 0; i < 4; ++i) {
        rule->borderWidths[i] = r.borders[i];
        rule->paddings[i] = r.paddings[i];
        rule->margins[i] = r.margins[i];
    }
    rule->borderSides = r.sides;
    rule->boxBackground = r.background;
    rule->verticalAlign = r.valign;
    rule->cssWidth = r.width;
    rule->cssHeight = r.height;
    return rule;
}

inline void addTableRule(QdCssFormatter& reader, const TableRule& r) {
    reader.cssRules.insert(r.name, makeTableRule(*reader.fmtObject, r));
}

// t is a table, r a row, c a cell, p a block, unless a test gives them other rules.
inline std::vector<TableRule> basicRules() {
    return {{u"t", 11}, {u"r", 16}, {u"c", 19}, {u"p", 7}};
}

// The text of a character range without its closing line feed or NUL; line feeds inside as "|".
inline std::string rangeText(const TextBlock& block, std::uint16_t first, std::uint16_t last) {
    if (first == 0xFFFF || first == 0 || last < first) return "-";
    std::u16string text = block.blockText().substr(first - 1u, last - first + 1u);
    if (!text.empty() && (text.back() == u'\n' || text.back() == u'\0')) text.pop_back();
    std::string out = harness::narrow(text);
    for (char& c : out) {
        if (c == '\n') c = '|';
    }
    return out;
}

// "text@x+width" for each cell, " / " between cells; a row of a nested table is prefixed with its level.
inline std::string rowText(const TextBlock& block, const TableRow& row) {
    std::string out = row.level > 1 ? "L" + std::to_string(row.level) + " " : "";
    for (std::size_t j = 0; j < row.cells.size(); ++j) {
        const TableCell& c = *row.cells[j];
        if (j != 0) out += " / ";
        out += rangeText(block, c.first, c.last) + "@" + std::to_string(c.x) + "+" + std::to_string(c.width);
    }
    return out;
}

inline std::vector<std::string> rows(const FmtObject& doc, std::size_t blockIndex = 0) {
    std::vector<std::string> out;
    const TextBlock& block = *doc.textBlocks().at(blockIndex);
    for (const auto& row : block.rows()) out.push_back(rowText(block, *row));
    return out;
}

// The cell format of a cell as "left top right bottom" borders.
inline std::string borders(const TextBlock& block, const TableCell& cell) {
    if (cell.formatNumber == 0) return "none";
    const CellFormat& f = *block.cellFormats().at(cell.formatNumber - 1u);
    return std::to_string(f.borderBox[0]) + " " + std::to_string(f.borderBox[1]) + " " +
           std::to_string(f.borderBox[2]) + " " + std::to_string(f.borderBox[3]);
}

// One import with a measuring window: the page is `pageWidth` wide without margins unless the
// caller's record says otherwise.
struct Import {
    testhost::CountingMeasurer measurer;
    FilterParams params = harness::emptyParams();
    std::shared_ptr<FmtObject> doc;

    Import() { params.hostWindow = measurer.window(); }

    FmtObject& run(const std::string& xml, const std::vector<TableRule>& rules = basicRules()) {
        QdCssFormatter reader(&params);
        for (const TableRule& r : rules) addTableRule(reader, r);
        DWORD count = static_cast<DWORD>(xml.size());
        doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
        return *doc;
    }
};

}  // namespace tables
