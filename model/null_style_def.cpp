/*
 * Builds the base style and the styles derived from it, and rebuilds a document's whole style list
 * around a new base. Derived styles are returned unlisted, and the caller adds them to a document.
 * The rebuild takes the old list out, adds a new base and then adds copies of the other entries
 * beneath it.
 */
#include "model/null_style_def.h"

#include <cstring>
#include <utility>

#include "model/char_style_def.h"
#include "model/fmt_object.h"

namespace {

constexpr std::uint32_t kBasePresence = 0x7DFF;
constexpr const char16_t* kBaseStyleName = u"[Default]";

}  // namespace

NullStyleDef::NullStyleDef(FmtObject* owner, std::u16string name, const ParaDef* paraDef,
                           const FontDef* fontDef)
    : ParaStyleDef(owner, std::move(name)) {
    setParaDef(paraDef);
    setFontDef(fontDef);
    adoptParent(nullptr);
    // Assigned last, so it replaces whatever the steps above left in the field.
    record().charPresence = kBasePresence;
}

StyleDefPtr NullStyleDef::deriveStyle(const std::u16string& name) {
    auto child = childCopy(name);
    // The copy brings the base's presence bits along. Only the bits are cleared; the colour values
    // stay, unlike in ParaStyleDef::deriveStyle.
    child->record().charPresence = 0;
    return child;
}

StyleDefPtr NullStyleDef::deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                          const FontDef* fontDef) {
    // The paragraph format decides the type: with one the child is a paragraph style, which falls
    // back on this style's font; without one it is a character style, and a null font is passed on
    // as it is.
    if (paraDef != nullptr) {
        FontDefPtr ownFont = fontDef == nullptr ? getFontDef() : nullptr;
        return std::make_unique<ParaStyleDef>(owner(), name, paraDef,
                                              fontDef != nullptr ? fontDef : ownFont.get(), this, nullptr);
    }
    return std::make_unique<CharStyleDef>(owner(), name, fontDef, this);
}

StyleDefPtr NullStyleDef::deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                              const FontDef* fontDef) {
    // No fallback on this style's own formats here: setParaDef ignores a null paraDef, so the
    // child keeps what its base construction gave it.
    return std::make_unique<ParaStyleDef>(owner(), name, paraDef, fontDef, this, nullptr);
}

std::unique_ptr<NullStyleDef> createDefaultStyle(FmtObject* owner) {
    // Zeroed first, so each field not assigned below is 0.
    ParaDef format{};
    format.lineSpacing = 100;
    std::memcpy(format.tabStops, defaultTabStops, sizeof format.tabStops);
    format.listType = 1;
    format.field64 = 1;
    format.field66 = 0x20;
    format.field67 = 1;
    format.field69 = 1;
    format.field76 = 0xFFFF;
    format.bulletChar = 0x2022;
    format.field84 = 1;
    format.paraBackground = kNoBackground;

    FontDef font(makeFontRecord("Arial", 12, 400, 0, 1, 0, 0, 1, 0, 0, 0, 0), FontRecordExt{}, kNoColour,
                 kNoBackground);
    // makeFontRecord filled the narrow name only; this adds the wide one in the extension.
    setFaceName(font, "Arial");
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<NullStyleDef>(new NullStyleDef(owner, kBaseStyleName, &format, &font));
}

void rebuildStyleDefs(FmtObject& document, const StyleList& source) {
    // The old styles leave the list first, so the numbers of the new ones count only new entries; they
    // are destroyed at the end, which also keeps `source` valid when it is the document's own list.
    StyleList old = document.takeStyles();
    // When `source` is the document's own list, takeStyles has just emptied it and its entries are
    // now in `old`.
    const StyleList& from = &source == &document.styles() ? old : source;
    // An empty source leaves the document without styles and with a null base style.
    if (!from.empty()) {
        const StyleDefBase& first = *from.front();
        ParaDefPtr format = first.getParaDef();
        FontDefPtr font = first.getFontDef();
        auto base = std::unique_ptr<NullStyleDef>(
            new NullStyleDef(&document, first.styleName(), format.get(), font.get()));
        NullStyleDef* newBase = base.get();
        // Added before the others, so the base is entry 0 and can serve as their parent.
        document.addStyle(std::move(base));
        document.baseStyle_ = newBase;
        // Skipped entries close up: from base, paragraph, another type and character, the
        // character style moves from position 3 to 2.
        for (std::size_t i = 1; i < from.size(); ++i) {
            const StyleDefBase& s = *from[i];
            ParaDefPtr pd = s.getParaDef();
            FontDefPtr fd = s.getFontDef();
            if (s.record().styleType == kParagraphStyle) {
                document.addStyle(std::make_unique<ParaStyleDef>(&document, s.styleName(), pd.get(), fd.get(),
                                                                 newBase, nullptr));
            } else if (s.record().styleType == kCharacterStyle) {
                document.addStyle(
                    std::make_unique<CharStyleDef>(&document, s.styleName(), fd.get(), newBase));
            }
        }
    }
    while (!old.empty()) old.pop_back();
}
