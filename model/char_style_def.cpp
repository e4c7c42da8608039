/*
 * Builds character styles and derives children from them. Each child gets this style as its parent
 * and takes either the font handed in or, without one, this style's own. A paragraph child also
 * needs a paragraph format, which this style cannot supply. Registering puts the style into a
 * document and its font into a text block.
 */
#include "model/char_style_def.h"

#include <utility>

#include "model/fmt_object.h"
#include "model/null_style_def.h"
#include "model/para_style_def.h"
#include "model/text_block.h"

CharStyleDef::CharStyleDef(FmtObject* owner, std::u16string name, const FontDef* fontDef,
                           StyleDefBase* parent)
    : StyleDefBase(owner, kCharacterStyle, std::move(name), parent, nullptr) {
    setFontDef(fontDef);
    updateCharPresence();
}

StyleDefPtr CharStyleDef::deriveStyle(const std::u16string& name) {
    FontDefPtr font = getFontDef();
    auto child = std::make_unique<CharStyleDef>(owner(), name, font.get(), this);
    // Replaces what updateCharPresence set in the child's constructor with this style's own value;
    // deriveStyleWith keeps the constructor's result.
    child->record().charPresence = record().charPresence;
    return child;
}

StyleDefPtr CharStyleDef::deriveStyleWith(const std::u16string& name, const ParaDef*,
                                          const FontDef* fontDef) {
    FontDefPtr ownFont = fontDef == nullptr ? getFontDef() : nullptr;
    return std::make_unique<CharStyleDef>(owner(), name, fontDef != nullptr ? fontDef : ownFont.get(), this);
}

StyleDefPtr CharStyleDef::deriveParaStyle(const std::u16string& name) {
    return deriveParaStyleWith(name, nullptr, nullptr);
}

StyleDefPtr CharStyleDef::deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                              const FontDef* fontDef) {
    // Without a format the child takes that of a base style.
    ParaDefPtr basePara;
    if (paraDef == nullptr) {
        basePara = createDefaultStyle(owner())->getParaDef();
        paraDef = basePara.get();
    }
    // Both ownFont and basePara hold what the raw pointers refer to, so they must live until the
    // child is constructed.
    FontDefPtr ownFont = fontDef == nullptr ? getFontDef() : nullptr;
    return std::make_unique<ParaStyleDef>(owner(), name, paraDef,
                                          fontDef != nullptr ? fontDef : ownFont.get(), this, nullptr);
}

StyleDefPtr CharStyleDef::deriveCharStyle(const std::u16string& name) {
    return deriveStyle(name);
}

ParaDefPtr CharStyleDef::getParaDef() const {
    return nullptr;
}

void CharStyleDef::registerIn(FmtObject& document) {
    document.registerStyle(this);
}

std::uint16_t CharStyleDef::registerNumberIn(FmtObject& document) {
    const int position = document.registerStyle(this);
    // Numbers start at 1: position 0 in the owning document gives 1. Another document still
    // registers the style, but the result is then styleNumber().
    return owner() == &document ? static_cast<std::uint16_t>(position + 1) : styleNumber();
}

const ParaDef* CharStyleDef::registerFormatsIn(TextBlock& block) {
    registerFont(block);
    return nullptr;
}

// The argument is ignored, so the parent given to the constructor stays.
void CharStyleDef::adoptParent(StyleDefBase*) {}
