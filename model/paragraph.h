// A paragraph of a text block: format number, character range and style number. A null paragraph is
// the empty paragraph that finishing puts at the end of a block to carry the terminating NUL.
#pragma once

#include <cstdint>

#include "common/fmt_visitor.h"

class StyleDefBase;
class TextBlock;

class Paragraph {
  public:
    // With a style, its formats enter the block and the numbers are looked up; the range starts (and
    // ends) one past the block's counted characters.
    Paragraph(TextBlock& owner, StyleDefBase* style);
    // As above, with the style's number already known.
    Paragraph(TextBlock& owner, StyleDefBase* style, std::uint16_t styleNumber);
    // With both numbers and the start known: the style's formats are in the block already. Inline:
    // most new paragraphs are made so.
    Paragraph(TextBlock& owner, StyleDefBase* style, std::uint16_t styleNumber, std::uint16_t formatNumber,
              std::uint16_t first)
        : formatNumber(formatNumber),
          first(first),
          last(first),
          paraStyleNumber(styleNumber),
          owner(&owner),
          style(style) {}
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;
    // Not virtual, and trivial like every kind's (the pool checks): a paragraph holds nothing to free,
    // so a block of many thousands of them is let go without reading them again.
    ~Paragraph() = default;

    // The same for every kind of paragraph: final and inline, so a writer that knows its own kind
    // reaches its visit without a call through either table.
    virtual bool accept(FmtVisitor& visitor) const final { return visitor.visitParagraph(*this); }
    virtual bool acceptStyle(FmtVisitor& visitor) const final { return visitor.visitParagraphStyle(*this); }
    virtual void setStyle(StyleDefBase* style);

    std::uint16_t formatNumber = 0;  // 1-based in the block's paragraph formats, 0 none
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // one past the last character while open; see TextBlock::close / terminate
    std::uint16_t paraStyleNumber = 0;  // 1-based in the document's style list, 0 none
    // The 16 bytes the stream writes after the style number are always zero: one copy serves all.
    static constexpr std::uint8_t reserved[16] = {};
    TextBlock* owner;
    StyleDefBase* style;  // not owned; none for inserted paragraphs
    bool closed = false;
};

class NullParagraph : public Paragraph {
  public:
    using Paragraph::Paragraph;
    void setStyle(StyleDefBase* style) override;
};
