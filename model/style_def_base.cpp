/*
 * Keeps a style's fixed-size record in step with its name and with the presence bits that say
 * which values the style really sets. After construction, edits go through record(), whose fresh
 * stamp tells the holder of a kept look-up that the bytes may have changed. setFontDef derives the
 * character presence bits from the values, while copyCssFormat switches bits on outright;
 * applyCharAttributes later reads those bits to lay the marked attributes over another font. Style
 * numbers are 1-based list positions found through the owner, so 0 can stand for none.
 */
#include "model/style_def_base.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "model/fmt_object.h"
#include "model/text_block.h"

StyleDefBase::StyleDefBase(FmtObject* owner, std::uint16_t styleType, std::u16string name,
                           StyleDefBase* parent, StyleDefBase* next)
    : styleRecord_{}, styleName_(std::move(name)), owner_(owner) {
    // Reads styleName_, which the initialiser list has already filled.
    recomputeSize();
    StyleRecord& r = styleRecord_;
    r.styleType = styleType;
    r.colour = kNoColour;
    r.background = kNoBackground;
    // Eight points: -20 x 8 = -160. The presence words stay zero here, so these defaults are not
    // yet marked as set by the style.
    r.fontRecord.lfHeight = -160;
    r.fontRecord.lfWeight = 400;
    r.fontRecord.lfCharSet = 1;
    ParaDef& p = r.paraDef;
    p.listType = 1;
    p.field64 = 1;
    p.field66 = 9;
    p.field67 = 2;
    p.field69 = 1;
    p.field76 = 0xFFFF;
    p.bulletChar = 0x2022;
    p.field84 = 1;
    // The numbers are taken once, from the positions at this moment. Without an owner the pointers
    // stay null and both numbers stay 0.
    if (owner != nullptr) {
        parentStyle_ = parent;
        r.parentNumber = parent != nullptr ? parent->styleNumber() : 0;
        nextStyle_ = next;
        r.nextNumber = next != nullptr ? next->styleNumber() : 0;
    }
}

// The list membership fields and the stamp are left to their member defaults: the copy starts
// unlisted, with a stamp of its own, even though its record bytes are equal.
StyleDefBase::StyleDefBase(const StyleDefBase& source)
    : styleRecord_(source.styleRecord_),
      styleName_(source.styleName_),
      parentStyle_(source.parentStyle_),
      nextStyle_(source.nextStyle_),
      owner_(source.owner_) {}

StyleDefBase::~StyleDefBase() = default;

std::uint64_t StyleDefBase::nextRecordStamp() {
    // The first stamp is 1, so 0 is free to mean that none was seen. Relaxed order is enough
    // because only uniqueness matters; the counter publishes no other data.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void StyleDefBase::setFontDef(const FontDef* fontDef) {
    if (fontDef == nullptr) return;
    record().fontRecord = fontDef->fontRecord;
    record().fontRecordExt = fontDef->fontRecordExt;
    record().colour = fontDef->colour;
    record().background = fontDef->background;
    updateCharPresence();
}

// Does nothing at this level; ParaStyleDef overrides it to take the format.
void StyleDefBase::setParaDef(const ParaDef*) {}

void StyleDefBase::setCharOption(std::uint16_t value) {
    record().charOption = value;
    if (value != 0) {
        record().charPresence |= CharPresence::kCharOption;
    } else {
        record().charPresence &= ~CharPresence::kCharOption;
    }
}

FontDefPtr StyleDefBase::getFontDef() const {
    return std::make_shared<FontDef>(recordFont());
}

FontDef StyleDefBase::recordFont() const {
    return FontDef(styleRecord_.fontRecord, styleRecord_.fontRecordExt, styleRecord_.colour,
                   styleRecord_.background);
}

void StyleDefBase::setContentClass(std::uint16_t value) {
    record().contentClass = value;
}

// Presence is judged by value: height 0 and weights 0 and 400 count as not set. A style given
// weight 400 through setFontDef therefore leaves a bold font bold in applyCharAttributes, whereas
// weight 700 sets kWeight and replaces it.
void StyleDefBase::updateCharPresence() {
    const StyleRecord& r = styleRecord_;
    const FontRecord& f = r.fontRecord;
    std::uint32_t bits = 0;
    if (f.lfFaceName[0] != 0) bits |= CharPresence::kFaceName;
    if (f.lfHeight != 0) bits |= CharPresence::kHeight;
    if (f.lfWeight != 0 && f.lfWeight != 400) bits |= CharPresence::kWeight;
    if (f.lfItalic != 0) bits |= CharPresence::kItalic;
    if (f.lfUnderline != 0) bits |= CharPresence::kUnderline;
    if (f.lfStrikeOut != 0) bits |= CharPresence::kStrikeOut;
    if (r.charOption != 0) bits |= CharPresence::kCharOption;
    // Both "none" and black count as no colour.
    if ((r.colour & 0xBFFFFFFF) != 0) bits |= CharPresence::kColour;
    if (r.background != 0 && r.background != kNoBackground) bits |= CharPresence::kBackground;
    record().charPresence = (record().charPresence & ~CharPresence::kDerived) | bits;
}

void StyleDefBase::setFontName(std::string_view narrowName) {
    storeFaceName(record().fontRecord, record().fontRecordExt, narrowName);
    // Set even for an empty name, where updateCharPresence would clear the bit.
    record().charPresence |= CharPresence::kFaceName;
}

void StyleDefBase::setStyleName(std::u16string name) {
    // The new name must be in place before the document rebuilds its name index; the old one is
    // kept for the way back.
    std::u16string old = std::exchange(styleName_, std::move(name));
    if (listedIn_ != nullptr) {
        try {
            listedIn_->indexStyleNames();
        } catch (...) {
            // A failed rebuild leaves the style with its old name, and the sizes still match it
            // because they are recomputed only after success.
            styleName_ = std::move(old);
            throw;
        }
    }
    recomputeSize();
}

void StyleDefBase::recomputeSize() {
    // Stored in 16 bits; the writer refuses names whose length does not fit.
    record().nameBytes = static_cast<std::uint16_t>(streamBytes(styleName_.size()));
    // Holds the full sum in 32 bits, even where nameBytes above has been cut to 16.
    record().recordSize = static_cast<std::uint32_t>(sizeof(StyleRecord) + streamBytes(styleName_.size()));
}

void StyleDefBase::setParaDirection(unsigned direction) {
    if (direction > 1) return;
    std::uint16_t word = record().paraDef.alignFlags;
    // A real change of direction keeps only the two alignment bits and swaps alignments 0 and 1,
    // while 2 and 3 stay. For example 0x0000 with direction 1 becomes 0x4000, then 0x4100; going
    // back to direction 0 gives 0x0000 again. With the direction unchanged the word keeps its
    // value.
    if (((word >> 8) & 1u) != direction) {
        word &= 0xC000;
        if (word == 0x0000) {
            word = 0x4000;
        } else if (word == 0x4000) {
            word = 0x0000;
        }
    }
    word = static_cast<std::uint16_t>((word & ~0x100u) | (direction << 8));
    record().paraDef.alignFlags = word;
}

void StyleDefBase::applyCharAttributes(FontDef& font) const {
    const StyleRecord& r = styleRecord_;
    const std::uint32_t bits = r.charPresence;
    if (bits & CharPresence::kFaceName) {
        // The view spans the whole 32-byte field, padding included. Going through storeFaceName
        // rewrites the narrow and wide names together, so the two cannot disagree.
        storeFaceName(font.fontRecord, font.fontRecordExt,
                      std::string_view(r.fontRecord.lfFaceName, sizeof r.fontRecord.lfFaceName));
    }
    if (bits & CharPresence::kColour) font.colour = r.colour;
    if (bits & CharPresence::kBackground) font.background = r.background;
    if (bits & CharPresence::kHeight) font.fontRecord.lfHeight = r.fontRecord.lfHeight;
    if (bits & CharPresence::kWeight) font.fontRecord.lfWeight = r.fontRecord.lfWeight;
    if (bits & CharPresence::kItalic) font.fontRecord.lfItalic = r.fontRecord.lfItalic;
    if (bits & CharPresence::kUnderline) font.fontRecord.lfUnderline = r.fontRecord.lfUnderline;
    if (bits & CharPresence::kStrikeOut) font.fontRecord.lfStrikeOut = r.fontRecord.lfStrikeOut;
}

FontDef* StyleDefBase::registerFont(TextBlock& block) const {
    return block.addFont(styleRecord_.fontRecord, styleRecord_.fontRecordExt, styleRecord_.colour,
                         styleRecord_.background);
}

// The number is looked up in the owner's list, not in `document`, so registration has to come
// first and the two should be the same document.
std::uint16_t StyleDefBase::registerNumberIn(FmtObject& document) {
    registerIn(document);
    return styleNumber();
}

std::uint16_t StyleDefBase::styleNumber() const {
    if (owner_ == nullptr) return 0;
    // Position 0 gives number 1.
    return static_cast<std::uint16_t>(owner_->findStyle(this) + 1);
}

void StyleDefBase::copyCssFormat(const StyleDefBase* source) {
    if (source == nullptr) return;
    const StyleRecord& s = source->styleRecord_;
    StyleRecord& r = record();
    r.fontRecord.lfItalic = s.fontRecord.lfItalic;
    r.fontRecord.lfStrikeOut = s.fontRecord.lfStrikeOut;
    r.fontRecord.lfHeight = s.fontRecord.lfHeight;
    r.fontRecord.lfUnderline = s.fontRecord.lfUnderline;
    r.fontRecord.lfWeight = s.fontRecord.lfWeight;
    r.background = s.background;
    r.charOption = s.charOption;
    r.colour = s.colour;
    // Marked whatever the values are, unlike in updateCharPresence: a copied weight of 400 or an
    // italic of 0 now overrides the font it is applied to. A later setFontDef derives the bits
    // afresh and can drop them.
    r.charPresence |= CharPresence::kItalic | CharPresence::kStrikeOut | CharPresence::kHeight |
                      CharPresence::kUnderline | CharPresence::kWeight | CharPresence::kBackground |
                      CharPresence::kCharOption | CharPresence::kColour;
    setFontName(std::string_view(s.fontRecord.lfFaceName, sizeof s.fontRecord.lfFaceName));

    const ParaDef& sp = s.paraDef;
    ParaDef& p = r.paraDef;
    // The tab stops and fields 75, 80 and 84 are not copied and keep this style's values.
    p.spaceAfter = sp.spaceAfter;
    p.spaceBefore = sp.spaceBefore;
    p.firstLineIndent = sp.firstLineIndent;
    p.rightIndent = sp.rightIndent;
    p.alignFlags = sp.alignFlags;
    p.field14 = sp.field14;
    p.leftIndent = sp.leftIndent;
    p.field16 = sp.field16;
    p.lineSpacing = sp.lineSpacing;
    p.field18 = sp.field18;
    p.field71 = sp.field71;
    p.field67 = sp.field67;
    p.field64 = sp.field64;
    p.bulletChar = sp.bulletChar;
    p.listType = sp.listType;
    p.field66 = sp.field66;
    p.field69 = sp.field69;
    p.numberSuffix = sp.numberSuffix;
    p.field76 = sp.field76;
    p.field86 = sp.field86;
    p.paraBackground = sp.paraBackground;
    using namespace ParaPresence;
    // Added to the bits already there, so fields marked earlier stay marked.
    r.paraPresence |= kSpaceAfter | kSpaceBefore | kFirstLineIndent | kRightIndent | kField14 | kLeftIndent |
                      kField16 | kLineSpacing | kField18 | kField71 | kField67 | kField64 | kBulletChar |
                      kListType | kField66 | kField69 | kNumberSuffix | kField76 | kField86 | kParaBackground;
}
