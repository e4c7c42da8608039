/*
 * Derives styles from a paragraph style and registers it with documents and text blocks. A child
 * is made either by copying the whole record and adjusting it, or by constructing a new style from
 * given formats, with this style's own formats filling the gaps. Formats are handed out as copies,
 * so changing one does not alter the style. Registration relies on the document to find an equal
 * style before it adopts this one.
 */
#include "model/para_style_def.h"

#include <cstring>
#include <utility>

#include "model/char_style_def.h"
#include "model/fmt_object.h"
#include "model/text_block.h"

ParaStyleDef::ParaStyleDef(FmtObject* owner, std::u16string name, const ParaDef* paraDef,
                           const FontDef* fontDef, StyleDefBase* parent, StyleDefBase* next)
    : StyleDefBase(owner, kParagraphStyle, std::move(name), parent, next) {
    ParaStyleDef::setParaDef(paraDef);
    setFontDef(fontDef);
    ParaStyleDef::adoptParent(parent);
}

ParaStyleDef::ParaStyleDef(const StyleDefBase& source) : StyleDefBase(source) {}

ParaStyleDef::ParaStyleDef(FmtObject* owner, std::u16string name)
    : StyleDefBase(owner, kParagraphStyle, std::move(name), nullptr, nullptr) {}

std::unique_ptr<ParaStyleDef> ParaStyleDef::childCopy(const std::u16string& name) {
    // The cast selects the constructor that copies from any style.
    auto child = std::make_unique<ParaStyleDef>(static_cast<const StyleDefBase&>(*this));
    // Without an owner, the child's parent and parent number are left as the copy made them.
    if (child->owner() != nullptr) {
        child->setParent(this);
        child->record().parentNumber = styleNumber();
    }
    // Renamed last, since the copy arrives with this style's name.
    child->setStyleName(name);
    return child;
}

StyleDefPtr ParaStyleDef::deriveStyle(const std::u16string& name) {
    auto child = childCopy(name);
    StyleRecord& r = child->record();
    // A child of a paragraph style drops the colours its parent marked as set.
    if (r.charPresence & CharPresence::kColour) {
        r.colour = kNoColour;
        r.charPresence &= ~CharPresence::kColour;
    }
    if (r.charPresence & CharPresence::kBackground) {
        r.background = kNoBackground;
        r.charPresence &= ~CharPresence::kBackground;
    }
    return child;
}

StyleDefPtr ParaStyleDef::deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                          const FontDef* fontDef) {
    // The locals keep the fallback copies alive until the constructor has read them through plain
    // pointers.
    ParaDefPtr ownPara = paraDef == nullptr ? getParaDef() : nullptr;
    FontDefPtr ownFont = fontDef == nullptr ? getFontDef() : nullptr;
    return std::make_unique<ParaStyleDef>(owner(), name, paraDef != nullptr ? paraDef : ownPara.get(),
                                          fontDef != nullptr ? fontDef : ownFont.get(), this, nullptr);
}

StyleDefPtr ParaStyleDef::deriveParaStyle(const std::u16string& name) {
    return deriveStyle(name);
}

StyleDefPtr ParaStyleDef::deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                              const FontDef* fontDef) {
    return deriveStyleWith(name, paraDef, fontDef);
}

StyleDefPtr ParaStyleDef::deriveCharStyle(const std::u16string& name) {
    FontDefPtr font = getFontDef();
    auto child = std::make_unique<CharStyleDef>(owner(), name, font.get(), this);
    // Cleared after construction, so the child starts with the parent's font but no character
    // attribute marked as present.
    child->record().charPresence = 0;
    return child;
}

void ParaStyleDef::setParaDef(const ParaDef* paraDef) {
    if (paraDef == nullptr) return;
    record().paraDef = *paraDef;
}

ParaDefPtr ParaStyleDef::getParaDef() const {
    auto format = std::make_shared<ParaDef>(record().paraDef);
    // The stored tab stops never leave through here: a record with its first stop at 500 is
    // returned with 1134.
    std::memcpy(format->tabStops, defaultTabStops, sizeof format->tabStops);
    return format;
}

void ParaStyleDef::registerIn(FmtObject& document) {
    // The document takes ownership only if it lists no equal style.
    document.registerStyle(this);
}

std::uint16_t ParaStyleDef::registerNumberIn(FmtObject& document) {
    const int position = document.registerStyle(this);
    // Numbers are 1-based: position 0 gives 1. It can be the number of an earlier equal style. For
    // a style of another owner, its own styleNumber is returned instead.
    return owner() == &document ? static_cast<std::uint16_t>(position + 1) : styleNumber();
}

const ParaDef* ParaStyleDef::registerFormatsIn(TextBlock& block) {
    return block.addStyleFormats(*this);
}

// Taking a parent changes nothing in a paragraph style.
void ParaStyleDef::adoptParent(StyleDefBase*) {}
