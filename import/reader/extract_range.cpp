// A stretch of the current block copied into a document of its own, for the host to measure: its
// characters with their runs, fonts, paragraphs and paragraph formats, under the document's styles.
#include <algorithm>

#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/null_style_def.h"
#include "model/text_block.h"

namespace {

// The position of the first element of the list at or after `from` by `first`, in a list ordered by it:
// runs and paragraphs are only ever added at the end of the text. A range asked for mostly ends the
// block (a cell is measured as it ends), so the search starts at the end with steps that double: it
// takes few steps there however long the block grows, and never many more than halving the whole list.
template <class List, class First>
std::size_t firstAtOrAfter(const List& list, std::uint16_t from, First first) {
    // The elements from `high` on are at or after `from`, those before `low` before it.
    std::size_t low = 0;
    std::size_t high = list.size();
    for (std::size_t step = 1; high > 0; step *= 2) {
        const std::size_t probe = high > step ? high - step : 0;
        if (first(list[probe]) < from) {
            low = probe + 1;
            break;
        }
        high = probe;
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (first(list[middle]) < from) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

std::unique_ptr<FmtObject> QdCssFormatter::extractRange(std::uint16_t from, std::uint16_t to) {
    auto document = std::make_unique<FmtObject>(kFmtVersion);
    if (from >= to) return document;
    rebuildStyleDefs(*document, fmtObject->styles());
    copyRange(*document->newTextBlock(), from, to);
    return document;
}

void QdCssFormatter::copyRange(TextBlock& block, std::uint16_t from, std::uint16_t to) const {
    const TextBlock& source = *textBlock;
    const std::u16string& text = source.blockText();
    const std::size_t start = std::min<std::size_t>(from - 1u, text.size());
    block.setText(
        std::u16string_view(text).substr(start, std::min<std::size_t>(to - from, text.size() - start)));

    const RunList& runs = source.runs();
    const auto& fonts = source.fonts();
    // Runs do not overlap: only the runs just before the first one starting in the range can reach
    // into it.
    std::size_t first = firstAtOrAfter(runs, from, [](const CharRun& r) { return r.first; });
    while (first > 0) {
        const CharRun& before = runs[first - 1];
        if (std::uint32_t{before.first} + before.runLength <= from) break;
        --first;
    }
    for (std::size_t i = first; i < runs.size() && runs[i].first < to; ++i) {
        const CharRun& run = runs[i];
        const std::uint32_t begin = std::max<std::uint32_t>(run.first, from);
        const std::uint32_t end = std::min<std::uint32_t>(std::uint32_t{run.first} + run.runLength, to);
        const FontDef* font = nullptr;
        if (run.fontNumber != 0 && run.fontNumber <= fonts.size()) {
            const FontDef& kept = *fonts[run.fontNumber - 1];
            font = block.addFont(kept.fontRecord, kept.fontRecordExt, kept.colour, kept.background);
        }
        block.addRun(font, static_cast<std::uint16_t>(begin - from + 1),
                     static_cast<std::uint16_t>(end > begin ? end - begin : 0), run.charStyleNumber);
    }

    const ParagraphList& paragraphs = source.paragraphs();
    const auto& formats = source.paraFormats();
    for (std::size_t i = firstAtOrAfter(paragraphs, from, [](const ParagraphPtr& p) { return p->first; });
         i < paragraphs.size() && paragraphs[i]->first < to; ++i) {
        const Paragraph& paragraph = *paragraphs[i];
        const ParaDef* format = nullptr;
        if (paragraph.formatNumber != 0 && paragraph.formatNumber <= formats.size()) {
            const ParaDef& kept = *formats[paragraph.formatNumber - 1];
            format = block.addParaFormat(kept, kept);
        }
        block.insertParagraph(format, static_cast<std::uint16_t>(paragraph.first - from + 1),
                              static_cast<std::uint16_t>(paragraph.last - from + 1),
                              paragraph.paraStyleNumber);
    }
    block.finish(false);
}
