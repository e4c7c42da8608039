// A named style: its style record, its name, its parent and next style and the document whose style
// list numbers it. The concrete kinds decide how styles derive from each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/font_def.h"
#include "model/para_def.h"
#include "model/style_record.h"

class FmtObject;
class TextBlock;
class StyleDefBase;

using StyleDefPtr = std::unique_ptr<StyleDefBase>;
using ParaDefPtr = std::shared_ptr<ParaDef>;

class StyleDefBase {
  public:
    // A zeroed record with the defaults of a new style; parent and next are taken (with their numbers)
    // only when there is an owner.
    StyleDefBase(FmtObject* owner, std::uint16_t styleType, std::u16string name, StyleDefBase* parent,
                 StyleDefBase* next);
    StyleDefBase& operator=(const StyleDefBase&) = delete;
    virtual ~StyleDefBase();

    // Derivation: a new style named `name` with this style as its parent and this style's owner, in no
    // style list yet. None (null) where a kind derives nothing.
    virtual StyleDefPtr deriveStyle(const std::u16string& name) = 0;
    virtual StyleDefPtr deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                        const FontDef* fontDef) = 0;
    virtual StyleDefPtr deriveParaStyle(const std::u16string& name) = 0;
    virtual StyleDefPtr deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                            const FontDef* fontDef) = 0;
    virtual StyleDefPtr deriveCharStyle(const std::u16string& name) = 0;
    // The font's record, extension and colours go into the record; presence is then recomputed.
    virtual void setFontDef(const FontDef* fontDef);
    virtual void setParaDef(const ParaDef* paraDef);
    virtual void setCharOption(std::uint16_t value);
    // A new format from the record with the default tab stops, or none for character styles.
    virtual ParaDefPtr getParaDef() const = 0;
    // A new font from the record's font part; the caller may change it.
    virtual FontDefPtr getFontDef() const;
    // The same font by value, for callers that need no shared object.
    FontDef recordFont() const;
    // Enters the style in the document's list unless an equal style is there. A style that entered
    // belongs to the document from then on (isListed); otherwise it stays with its maker.
    virtual void registerIn(FmtObject& document) = 0;
    // registerIn, then the style's number: the one search does both where the style can tell.
    virtual std::uint16_t registerNumberIn(FmtObject& document);
    // Enters the style's font (and format) in the block's lists; the kept format, or none.
    virtual const ParaDef* registerFormatsIn(TextBlock& block) = 0;
    virtual void adoptParent(StyleDefBase* parent) = 0;
    virtual void setContentClass(std::uint16_t value);

    // Every writable access takes a new stamp: while a style's stamp is the one seen before, its
    // record is the one seen then, and a look-up kept for it holds without comparing the bytes. So a
    // reference taken here is written through before the style next styles text, never kept.
    StyleRecord& record() {
        recordStamp_ = nextRecordStamp();
        return styleRecord_;
    }
    const StyleRecord& record() const { return styleRecord_; }
    std::uint64_t recordStamp() const { return recordStamp_; }
    const std::u16string& styleName() const { return styleName_; }
    StyleDefBase* parentStyle() const { return parentStyle_; }
    StyleDefBase* nextStyle() const { return nextStyle_; }
    FmtObject* owner() const { return owner_; }
    // True once a document's style list holds (and owns) this style.
    bool isListed() const { return listedIn_ != nullptr; }

    // Recomputes character presence bits 0x1-0x100 from the record; higher bits stay.
    void updateCharPresence();
    // Both face fields receive the name; presence bit 0x1 is set.
    void setFontName(std::string_view narrowName);
    void setStyleName(std::u16string name);
    // nameBytes and recordSize from the current name.
    void recomputeSize();
    // Direction 0 or 1 into the right-to-left bit of the format's first word; other values do nothing.
    void setParaDirection(unsigned direction);
    // Copies into `font` each character attribute this style marks present (not the character option).
    void applyCharAttributes(FontDef& font) const;
    // Enters the record's font in the block's font list; the font the block keeps.
    FontDef* registerFont(TextBlock& block) const;
    // 1 + the position of the first equal style in the owner's list; 0 without owner or when absent.
    std::uint16_t styleNumber() const;
    // Copies the CSS-settable fields of `source` and marks each present; none changes nothing.
    void copyCssFormat(const StyleDefBase* source);

  protected:
    // A copy of the record, name, parent, next and owner; the copy is in no list.
    StyleDefBase(const StyleDefBase& source);
    void setParent(StyleDefBase* parent) { parentStyle_ = parent; }

  private:
    friend class FmtObject;

    // Unique in the process, so that a style made where a freed one was never takes its stamps.
    static std::uint64_t nextRecordStamp();

    StyleRecord styleRecord_;
    std::uint64_t recordStamp_ = nextRecordStamp();
    std::u16string styleName_;
    StyleDefBase* parentStyle_ = nullptr;
    StyleDefBase* nextStyle_ = nullptr;
    FmtObject* owner_ = nullptr;
    // The document whose list holds this style; it indexes the list by name, so renaming tells it.
    FmtObject* listedIn_ = nullptr;
    // Where that list holds it, and whether no earlier entry there has its name: then no earlier
    // entry can equal it and its position is its number without a search. The list keeps both.
    std::size_t listPosition_ = 0;
    bool firstOfName_ = false;
};

// Equal records in all 274 bytes and names equal unit for unit. Inline: text asks it on every change
// of style.
inline bool isSameStyle(const StyleDefBase& a, const StyleDefBase& b) {
    if (&a == &b) return true;
    // The names usually differ, and comparing them first is cheaper. Their views compare lengths before
    // units; two wide strings compared as strings would run through their units first.
    return std::u16string_view(a.styleName()) == std::u16string_view(b.styleName()) &&
           std::memcmp(&a.record(), &b.record(), sizeof(StyleRecord)) == 0;
}
