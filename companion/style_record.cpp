/*
 * Turns one merged style into a packed record: a fixed part, the name in UTF-16LE, then the
 * property entries. appendStyleRecord rejects an overlong name before it writes anything, then has
 * a RecordBuilder produce the entries and the fixed part, and fills in the sizes once both are
 * known. The builder settles on one font size at construction and resolves lengths against it. A
 * property that the style does not declare leaves its presence bit clear or its entry out.
 */
#include "companion/style_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "companion/style_record_layout.h"

namespace css {
namespace {

// Rounds halves away from zero and saturates instead of wrapping: -12.5 becomes -13 and 40000
// becomes 32767. NaN is handled first because clamp would let it through, and converting it to an
// integer is undefined.
std::int16_t clamp16(double value) {
    if (std::isnan(value)) return 0;
    constexpr double low = std::numeric_limits<std::int16_t>::min();
    constexpr double high = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(std::clamp(std::round(value), low, high));
}

// Code points from 0x10000 up become a surrogate pair, so one character may count as two units
// towards the name limit. U+1F600 leaves 0xF600 after the subtraction, which splits into 0xD83D
// and 0xDE00.
std::u16string utf16(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// The display codes that get the 100-byte box entry instead of the 24-byte keyword entry.
bool isTableLike(int display) {
    return display == 11 || display == 12 || display == 16 || display == 19;
}

class RecordBuilder {
  public:
    // The comparison is negated so that NaN, like zero and negative sizes, falls back to the
    // default; the later division by fontPoints_ relies on a positive value.
    explicit RecordBuilder(const DeclaredStyle& style) : style_(style) {
        if (const PropertyValue* size = style_.find(Longhand::FontSize)) fontPoints_ = size->number;
        // A zero font size leaves nothing to measure against.
        if (!(fontPoints_ > 0)) fontPoints_ = kDefaultFontPoints;
    }

    // Starts from zeroes and then sets the fields whose "not set" value is not zero. recordSize
    // and nameBytes are still 0 on return; appendStyleRecord fills them in.
    StyleRecord record() const {
        StyleRecord r{};
        r.styleType = kRuleStyleType;
        r.colour = kColourNotSet;
        r.background = kColourNotSet;
        r.para.listType = kNoList;
        characterPart(r);
        paragraphPart(r);
        return r;
    }

    void appendEntries(std::vector<unsigned char>& out) const {
        if (const PropertyValue* display = style_.find(Longhand::Display)) {
            if (isTableLike(display->code)) {
                appendTableBox(display->code, out);
            } else {
                appendEntry(keywordEntry(kEntryDisplay, display->code), out);
            }
        }
        // Sides run left, top, right, bottom, so adding the side to the left margin's id gives ids
        // 4 to 7.
        for (int side = 0; side < 4; ++side) {
            const PropertyValue* margin = style_.find(sideOf(Longhand::MarginLeft, static_cast<Side>(side)));
            // Only code 0 is written as a length; a margin with another code gets no entry. Width
            // and height below follow the same rule.
            if (margin && margin->code == 0) {
                appendEntry(lengthEntry(kEntryMarginLeft + static_cast<std::uint32_t>(side), margin->length),
                            out);
            }
        }
        if (const PropertyValue* whiteSpace = style_.find(Longhand::WhiteSpace)) {
            appendEntry(keywordEntry(kEntryWhiteSpace, whiteSpace->code), out);
        }
        if (const PropertyValue* width = style_.find(Longhand::Width); width && width->code == 0) {
            appendEntry(lengthEntry(kEntryWidth, width->length), out);
        }
        if (const PropertyValue* height = style_.find(Longhand::Height); height && height->code == 0) {
            appendEntry(lengthEntry(kEntryHeight, height->length), out);
        }
        if (const PropertyValue* opacity = style_.find(Longhand::Opacity)) {
            PropertyEntry e{};
            e.entrySize = sizeof(PropertyEntry);
            e.id = kEntryOpacity;
            e.varType = kVarTypeUI1;
            // Clamping first keeps the result within one byte: 0.5 gives 127.5, stored as 128, and
            // 3 gives 255.
            e.value[0] = static_cast<std::uint8_t>(std::lround(255 * std::clamp(opacity->number, 0.0, 1.0)));
            appendEntry(e, out);
        }
        if (const PropertyValue* direction = style_.find(Longhand::Direction)) {
            appendEntry(keywordEntry(kEntryDirection, direction->code), out);
        }
    }

  private:
    void characterPart(StyleRecord& r) const {
        if (const PropertyValue* family = style_.find(Longhand::FontFamily)) {
            // Copies at most 31 of the 32 bytes; the record was zeroed, so a terminating NUL
            // remains even after a cut.
            std::memcpy(r.font.lfFaceName, family->face.data(),
                        std::min(family->face.size(), std::size_t{31}));
            r.charPresence |= kCharFace;
        }
        if (const PropertyValue* size = style_.find(Longhand::FontSize)) {
            // Negative, as a LOGFONT height is when it gives the character height rather than the
            // cell height: 12 points become -240. The declared size is used here, not fontPoints_,
            // so a declared zero stays zero.
            r.font.lfHeight = clamp16(-kTwipsPerPoint * size->number);
            r.charPresence |= kCharHeight;
        }
        if (const PropertyValue* weight = style_.find(Longhand::FontWeight)) {
            r.font.lfWeight = static_cast<std::int16_t>(weight->code);
            r.charPresence |= kCharWeight;
        }
        if (const PropertyValue* italic = style_.find(Longhand::FontStyle)) {
            r.font.lfItalic = static_cast<std::uint8_t>(italic->code);
            r.charPresence |= kCharItalic;
        }
        // Both presence bits are set even if neither line is on, so a declared absence of
        // decoration is recorded as off rather than as unspecified.
        if (const PropertyValue* lines = style_.find(Longhand::TextDecorationLine)) {
            r.font.lfUnderline = (lines->code & kUnderline) ? 1 : 0;
            r.font.lfStrikeOut = (lines->code & kLineThrough) ? 1 : 0;
            r.charPresence |= kCharUnderline | kCharStrikeOut;
        }
        // A transparent colour is treated like an undeclared one: the field keeps kColourNotSet
        // and the bit stays clear.
        if (const PropertyValue* colour = style_.find(Longhand::Color);
            colour && !colour->colour.isTransparent()) {
            r.colour = colour->colour.colorRef();
            r.charPresence |= kCharColour;
        }
        if (std::optional<std::uint32_t> background = backgroundColour()) {
            r.background = *background;
            r.charPresence |= kCharBackground;
        }
    }

    void paragraphPart(StyleRecord& r) const {
        if (const PropertyValue* align = style_.find(Longhand::TextAlign)) {
            // The code goes into bits 14-15, so it must be 0 to 3; code 2 gives 0x8000.
            r.para.alignmentAndFlags = static_cast<std::uint16_t>(align->code << 14);
            r.paraPresence |= kParaAlignment;
        }
        if (const PropertyValue* indent = style_.find(Longhand::TextIndent)) {
            r.para.firstLineIndent = clamp16(toTwips(indent->length, fontPoints_));
            r.paraPresence |= kParaFirstLineIndent;
        }
        if (const PropertyValue* lineHeight = style_.find(Longhand::LineHeight)) {
            r.para.lineSpacing = lineSpacing(*lineHeight);
            r.paraPresence |= kParaLineSpacing;
        }
        if (const PropertyValue* list = style_.find(Longhand::ListStyleType)) {
            r.para.listType = static_cast<std::uint16_t>(list->code);
            r.paraPresence |= kParaListType;
            // A zero number means there is no bullet character to store, and only the list type is
            // marked present.
            if (list->number != 0) {
                r.para.bulletChar = static_cast<std::uint16_t>(list->number);
                r.paraPresence |= kParaBullet;
            }
        }
    }

    // Expresses each kind of line height as a percentage of the font size: the number 1.5 gives
    // 150, and so does a length of 18 points with a 12-point font. NaN counts as 100, and the rest
    // is clamped to the 16-bit field.
    std::uint16_t lineSpacing(const PropertyValue& v) const {
        double percent = 100;
        switch (static_cast<LineHeightKind>(v.code)) {
            case LineHeightKind::Normal:
                break;
            case LineHeightKind::Number:
                percent = v.number * 100;
                break;
            case LineHeightKind::Percentage:
                percent = v.number;
                break;
            case LineHeightKind::Length:
                percent = toPoints(v.length, fontPoints_) / fontPoints_ * 100;
                break;
        }
        if (std::isnan(percent)) return 100;
        return static_cast<std::uint16_t>(std::clamp(std::round(percent), 0.0, 65535.0));
    }

    // Empty both for an undeclared and for a transparent background; the character part and the
    // table box share this rule.
    std::optional<std::uint32_t> backgroundColour() const {
        const PropertyValue* background = style_.find(Longhand::BackgroundColor);
        if (!background || background->colour.isTransparent()) return std::nullopt;
        return background->colour.colorRef();
    }

    // The keyword code is stored twice, in the code field and as the 32-bit signed value.
    static PropertyEntry keywordEntry(std::uint32_t id, int code) {
        PropertyEntry e{};
        e.entrySize = sizeof(PropertyEntry);
        e.id = id;
        e.code = static_cast<std::uint32_t>(code);
        e.varType = kVarTypeI4;
        std::int32_t value = code;
        std::memcpy(e.value, &value, sizeof value);
        return e;
    }

    // The value has 32 bits, so unlike the record's indents it is not clamped to 16; 36 points are
    // stored as 720.
    PropertyEntry lengthEntry(std::uint32_t id, const Length& length) const {
        PropertyEntry e{};
        e.entrySize = sizeof(PropertyEntry);
        e.id = id;
        e.code = kUnitTwips;
        e.varType = kVarTypeI4;
        std::int32_t twips = toTwips(length, fontPoints_);
        std::memcpy(e.value, &twips, sizeof twips);
        return e;
    }

    // Written under the display id in place of the keyword entry, with borders, padding,
    // background and vertical alignment gathered into one entry.
    void appendTableBox(int display, std::vector<unsigned char>& out) const {
        TableBoxEntry e{};
        e.entrySize = sizeof(TableBoxEntry);
        e.id = kEntryDisplay;
        e.code = static_cast<std::uint32_t>(display);
        e.varType = kVarTypeI4;
        for (int side = 0; side < 4; ++side) {
            Side s = static_cast<Side>(side);
            const PropertyValue* style = style_.find(sideOf(Longhand::BorderLeftStyle, s));
            const PropertyValue* width = style_.find(sideOf(Longhand::BorderLeftWidth, s));
            // A border without a declared style counts as not drawn, whatever its width.
            bool drawn = style && style->code != kBorderNone && style->code != kBorderHidden;
            Length medium;
            // The width of a drawn border that declares none: 3 CSS pixels at 0.75 points each,
            // 2.25 points.
            medium.amount = 3 * 0.75;
            std::int16_t twips = drawn ? clamp16(toTwips(width ? width->length : medium, fontPoints_)) : 0;
            e.borderWidths[side] = twips;
            // Tested after rounding, so a width that rounds to zero sets no bit. Left and bottom
            // borders together give 1 + 8 = 9.
            if (twips > 0) e.borderSides |= 1u << side;
            if (const PropertyValue* padding = style_.find(sideOf(Longhand::PaddingLeft, s))) {
                e.paddings[side] = clamp16(toTwips(padding->length, fontPoints_));
            }
        }
        e.background = backgroundColour().value_or(kColourNotSet);
        if (const PropertyValue* align = style_.find(Longhand::VerticalAlign)) {
            e.verticalAlign = static_cast<std::uint32_t>(align->code);
        }
        appendEntry(e, out);
    }

    // Copies the object's bytes as they lie in memory, so Entry must be a packed, trivially
    // copyable struct, and the little-endian layout relies on a little-endian host.
    template <class Entry>
    static void appendEntry(const Entry& entry, std::vector<unsigned char>& out) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&entry);
        out.insert(out.end(), bytes, bytes + sizeof entry);
    }

    // Held by reference, so the style must outlive the builder.
    const DeclaredStyle& style_;
    double fontPoints_ = kDefaultFontPoints;
};

}  // namespace

bool appendStyleRecord(const std::u32string& name, const DeclaredStyle& style,
                       std::vector<unsigned char>& out) {
    std::u16string units = utf16(name);
    // At the limit of 32766 units the byte count is 65534; one unit more would make it 65536,
    // which wraps to 0 in the 16-bit field.
    if (units.size() > kMaxNameUnits) return false;
    RecordBuilder builder(style);
    // Collected in a separate buffer because the record ahead of them has to state their total
    // size.
    std::vector<unsigned char> entries;
    builder.appendEntries(entries);
    StyleRecord record = builder.record();
    record.nameBytes = static_cast<std::uint16_t>((units.size() + 1) * 2);
    // A two-unit name takes 6 bytes with its NUL, so with one plain entry the record is 274 + 6 +
    // 24 = 304 bytes.
    record.recordSize = static_cast<std::uint32_t>(sizeof(StyleRecord) + record.nameBytes + entries.size());
    const auto* head = reinterpret_cast<const unsigned char*>(&record);
    out.insert(out.end(), head, head + sizeof record);
    for (char16_t unit : units) {
        out.push_back(static_cast<unsigned char>(unit & 0xFF));
        out.push_back(static_cast<unsigned char>(unit >> 8));
    }
    // The name's two-byte NUL, already counted in nameBytes.
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), entries.begin(), entries.end());
    return true;
}

}  // namespace css
