#include "model/paragraph.h"

#include "model/style_def_base.h"
#include "model/text_block.h"

Paragraph::Paragraph(TextBlock& owner, StyleDefBase* style)
    : Paragraph(owner, style, style != nullptr ? style->styleNumber() : std::uint16_t{0}) {}

Paragraph::Paragraph(TextBlock& owner, StyleDefBase* style, std::uint16_t styleNumber)
    : paraStyleNumber(styleNumber), owner(&owner), style(style) {
    if (style != nullptr) {
        // The kept format is the one the style's own format matches, so no copy of it is needed.
        const ParaDef* format = style->registerFormatsIn(owner);
        // Stored 1-based, so index 0 becomes 1.
        formatNumber = static_cast<std::uint16_t>(owner.paraFormatIndex(format) + 1);
    }
    // The range starts just past the existing text: 1 in an empty block, 11 after 10 units.
    first = last = static_cast<std::uint16_t>(owner.textLength() + 1);
}

void Paragraph::setStyle(StyleDefBase* newStyle) {
    // Null keeps the current style.
    if (newStyle == nullptr) return;
    style = newStyle;
    newStyle->registerFormatsIn(*owner);
    paraStyleNumber = newStyle->styleNumber();
}

// Ignores the style, whatever is passed.
void NullParagraph::setStyle(StyleDefBase*) {}
