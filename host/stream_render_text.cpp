/*
 * Builds one string by appending, from the document heading down to the last block's font names.
 * renderText passes that string by reference to renderStyles and then, block by block, to
 * renderBlock, while small helpers turn single values into text. Nothing is changed in the
 * document and no state is kept between calls. Lists are numbered from 1 in the output, as the
 * records number styles and fonts, so a reference such as "style 3" can be matched with the line
 * that describes it. Styles and links are looked up across the whole document, fonts only within
 * their own block.
 */
#include "host/stream_render_text.h"

#include <optional>
#include <utility>

#include "host/decoded_text.h"

namespace qdhost {

namespace {

// Foreground and background fields mark "no colour" with different values, so callers of
// colourText must pass the one that belongs to the field.
constexpr uint32_t kNoColour = 0x40000000;
constexpr uint32_t kNoBackground = 0x50000000;

// Fills the digits from the right and stops after the given number, so short values are padded
// with zeros and higher bits are dropped: 0xAB with 4 digits gives 0x00AB, and 0x1234567 with 6
// gives 0x234567.
std::string hex(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return "0x" + out;
}

std::string colourText(uint32_t colour, uint32_t none) {
    return colour == none ? "none" : hex(colour, 6);
}

// Style numbers count from 1 and 0 means no style. A number beyond the list is printed without a
// name, which is also what happens to every nonzero number when the document was decoded without
// styles and the list is empty.
std::string styleText(const DecodedDocument& d, uint16_t number) {
    if (number == 0) return "none";
    std::string out = std::to_string(number);
    if (number <= d.styles.size()) out += " " + quoteText(d.styles[number - 1].styleName);
    return out;
}

std::string fontText(const DecodedFontRecord& f) {
    std::string out = quoteText(faceName(f)) + " height " + std::to_string(f.lfHeight) + " weight " +
                      std::to_string(f.lfWeight);
    if (f.lfItalic) out += " italic";
    if (f.lfUnderline) out += " underline";
    if (f.lfStrikeOut) out += " strike-out";
    return out;
}

std::string rangeText(uint32_t first, uint32_t last) {
    return "[" + std::to_string(first) + ".." + std::to_string(last) + "]";
}

// Searches every block, not just the one the run is in, and the first link with the id wins. The
// pointer refers into the document and is null when no block has the id.
const DecodedLink* findLink(const DecodedDocument& d, uint16_t id) {
    for (const DecodedTextBlock& b : d.textBlocks) {
        for (const DecodedLink& l : b.links) {
            if (l.linkId == id) return &l;
        }
    }
    return nullptr;
}

// The row and cell, both 0-based, of the nearest earlier row of the block with a cell whose range
// holds all of the row's: the cell that a nested table sits in. None for a row without text.
std::optional<std::pair<size_t, size_t>> holderOf(const DecodedTextBlock& b, size_t index) {
    const DecodedRow& row = b.rows[index];
    if (row.cells.empty() || row.cells.front().first == 0xFFFF) return std::nullopt;
    const uint16_t first = row.cells.front().first;
    const uint16_t last = row.cells.back().last;
    // Counts down from the row before this one, so row 0 has no candidates and, of several
    // enclosing cells, the one in the closest earlier row is taken. Equal bounds count as inside:
    // a row covering paragraphs 3 to 4 fits a cell covering 3 to 4 as well as one covering 2 to 5.
    for (size_t j = index; j-- > 0;) {
        const DecodedRow& outer = b.rows[j];
        for (size_t k = 0; k < outer.cells.size(); ++k) {
            const DecodedCell& c = outer.cells[k];
            if (c.first != 0xFFFF && c.first <= first && last <= c.last) return std::make_pair(j, k);
        }
    }
    return std::nullopt;
}

void renderStyles(const DecodedDocument& d, std::string& out) {
    out += "styles " + std::to_string(d.styles.size()) + "\n";
    for (size_t i = 0; i < d.styles.size(); ++i) {
        const DecodedStyleRecord& r = d.styles[i].record;
        // The third choice ends in a space because the number is appended just below: a styleType
        // of 3 reads "type 3".
        const char* type = r.styleType == 1 ? "paragraph" : r.styleType == 2 ? "character" : "type ";
        out += "  style " + std::to_string(i + 1) + " " + quoteText(d.styles[i].styleName) + ": " + type;
        if (r.styleType != 1 && r.styleType != 2) out += std::to_string(r.styleType);
        out += ", parent " + styleText(d, r.parentNumber) + ", font " + fontText(r.fontRecord) + ", colour " +
               colourText(r.colour, kNoColour) + ", background " + colourText(r.background, kNoBackground) +
               ", character presence " + hex(r.charPresence, 4) + ", paragraph presence " +
               hex(r.paraPresence, 4) + ", content class " + std::to_string(r.contentClass) + "\n";
    }
}

// Adds neither a label nor a line end; the caller writes both around it.
void renderParaDef(const DecodedParaDef& p, std::string& out) {
    out += "alignment " + std::to_string(p.alignment) + ", flags " + hex(p.paraFlags, 4) + ", indents " +
           std::to_string(p.leftIndent) + " " + std::to_string(p.rightIndent) + " " +
           std::to_string(p.firstLineIndent) + ", spacing " + std::to_string(p.spaceBefore) + " " +
           std::to_string(p.spaceAfter) + ", line spacing " + std::to_string(p.lineSpacing) +
           "%, list type " + std::to_string(p.listType) + ", background " +
           colourText(p.paraBackground, kNoBackground);
}

void renderBlock(const DecodedDocument& d, size_t index, std::string& out) {
    const DecodedTextBlock& b = d.textBlocks[index];
    out += "text block " + std::to_string(index + 1) + ": " + std::to_string(b.textLength) + " characters" +
           (b.hasTerminator ? " and a terminating NUL" : "") + ", flags " + hex(b.flags, 4) + "\n";
    for (size_t i = 0; i < b.paragraphs.size(); ++i) {
        const DecodedParagraph& p = b.paragraphs[i];
        out += "  paragraph " + std::to_string(i + 1) + " " + rangeText(p.first, p.last) + " style " +
               styleText(d, p.paraStyleNumber) + ", format " + std::to_string(p.formatNumber) + ": " +
               quoteText(textRange(b, p.first, p.last)) + "\n";
    }
    for (size_t i = 0; i < b.runs.size(); ++i) {
        const DecodedRun& r = b.runs[i];
        // Ranges include their last position, so a run at 10 with length 5 ends at 14. Widening
        // first keeps the sum from being cut to a narrower type.
        const uint32_t last = uint32_t{r.first} + r.runLength - 1;
        out += "  run " + std::to_string(i + 1) + " " + rangeText(r.first, last) + " font " +
               std::to_string(r.fontNumber);
        // Font numbers count from 1 within this block; 0 or a number past the list is printed
        // alone, without indexing the list.
        if (r.fontNumber != 0 && r.fontNumber <= b.fonts.size()) {
            out += " " + quoteText(faceName(b.fonts[r.fontNumber - 1].fontRecord));
        }
        out += ", colour " + colourText(r.colour, kNoColour) + ", background " +
               colourText(r.background, kNoBackground) + ", style " + styleText(d, r.charStyleNumber);
        // A linkId of 0 means the run has no link. An id that findLink cannot resolve is still
        // printed, without a URL.
        if (r.linkId != 0) {
            const DecodedLink* link = findLink(d, r.linkId);
            out += ", link " + std::to_string(r.linkId) + (link ? " " + quoteText(link->linkUrl) : "");
        }
        out += ": " + quoteText(textRange(b, r.first, last)) + "\n";
    }
    for (size_t i = 0; i < b.fonts.size(); ++i) {
        out += "  font " + std::to_string(i + 1) + " " + fontText(b.fonts[i].fontRecord) + ", wide name " +
               quoteText(wideFaceName(b.fonts[i].fontRecordExt)) + "\n";
    }
    for (size_t i = 0; i < b.paraFormats.size(); ++i) {
        out += "  paragraph format " + std::to_string(i + 1) + " ";
        renderParaDef(b.paraFormats[i], out);
        out += "\n";
    }
    for (size_t i = 0; i < b.rows.size(); ++i) {
        const DecodedRow& row = b.rows[i];
        out += "  table row " + std::to_string(i + 1);
        // The holder's row and cell are 0-based, hence the added 1 to match the numbering of the
        // printed rows and cells.
        if (const auto holder = holderOf(b, i)) {
            out += " (inside row " + std::to_string(holder->first + 1) + " cell " +
                   std::to_string(holder->second + 1) + ")";
        }
        out += ": " + std::to_string(row.cellCount) + (row.cellCount == 1 ? " cell\n" : " cells\n");
        for (size_t j = 0; j < row.cells.size(); ++j) {
            const DecodedCell& c = row.cells[j];
            out += "    cell " + std::to_string(j + 1) + " ";
            // 0xFFFF marks a cell that has no paragraph; it is not a position, so neither a range
            // nor any text is looked up for it.
            out += c.first == 0xFFFF ? std::string("without paragraph") : rangeText(c.first, c.last);
            out += " x " + std::to_string(c.x) + " width " + std::to_string(c.width) + " format " +
                   std::to_string(c.formatNumber);
            if (c.first != 0xFFFF) out += ": " + quoteText(textRange(b, c.first, c.last));
            out += "\n";
        }
    }
    for (size_t i = 0; i < b.cellFormats.size(); ++i) {
        const DecodedCellFormat& f = b.cellFormats[i];
        auto box = [](const std::array<uint16_t, 4>& v) {
            return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
                   std::to_string(v[3]);
        };
        out += "  cell format " + std::to_string(i + 1) + ": borders " + box(f.borderBox) + ", paddings " +
               box(f.paddingBox) + ", background " + colourText(f.background, kNoBackground) +
               ", vertical alignment " + std::to_string(f.valign) + ", height " + std::to_string(f.height) +
               "\n";
    }
    // Links are listed under their own id rather than their position, so that they match the ids
    // printed with the runs.
    for (const DecodedLink& l : b.links) {
        out += "  link " + std::to_string(l.linkId) + ": " + quoteText(l.linkUrl) + "\n";
    }
    out += "  font names";
    for (const std::u16string& name : b.fontNames) out += " " + quoteText(name);
    out += "\n";
}

}  // namespace

std::string renderText(const DecodedDocument& d) {
    std::string out = "document version " + std::to_string(d.version) + ", " +
                      std::to_string(d.textBlocks.size()) +
                      (d.textBlocks.size() == 1 ? " text block\n" : " text blocks\n");
    out += "title " + quoteText(d.title) + "\n";
    out += "path " + quoteText(d.path) + "\n";
    renderStyles(d, out);
    for (size_t i = 0; i < d.textBlocks.size(); ++i) renderBlock(d, i, out);
    return out;
}

}  // namespace qdhost
