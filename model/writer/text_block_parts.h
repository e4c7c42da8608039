// The visits that make up a text block's record after its counts, in the record's order: each run,
// font and paragraph (through the paragraph's own accept), each paragraph format, row, cell format, link
// and font extension, the block record, each format's list part, then with the style parts each run's
// style and each paragraph's (through acceptStyle). The stream writer calls it on itself, whose final
// overrides the calls then reach directly; a visitor of its own kind gets the same calls in the same order.
#pragma once

#include "model/text_block.h"

template <class Visitor, class WriteBlockRecord>
void visitTextBlockParts(Visitor& visitor, const TextBlock& block, bool styleParts,
                         WriteBlockRecord writeBlockRecord) {
    for (const CharRun& run : block.runs()) visitor.visitCharRun(run);
    for (const auto& font : block.fonts()) visitor.visitFontDef(*font);
    for (const ParagraphPtr& paragraph : block.paragraphs()) paragraph->accept(visitor);
    for (const auto& format : block.paraFormats()) visitor.visitParaDef(*format);
    for (const auto& row : block.rows()) visitor.visitRow(*row);
    for (const auto& format : block.cellFormats()) visitor.visitCellFormat(*format);
    for (const auto& link : block.links()) visitor.visitLink(*link);
    for (const auto& font : block.fonts()) visitor.visitFontDefExt(*font);
    writeBlockRecord(block.blockRecord());
    for (const auto& format : block.paraFormats()) visitor.visitParaDefExt(*format);
    if (!styleParts) return;
    for (const CharRun& run : block.runs()) visitor.visitCharRunStyle(run);
    for (const ParagraphPtr& paragraph : block.paragraphs()) paragraph->acceptStyle(visitor);
}
