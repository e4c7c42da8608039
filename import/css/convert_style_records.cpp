#include "import/css/convert_style_records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/global_lock.h"
#include "import/css/css_length.h"
#include "import/css/css_style_def.h"
#include "model/font_def.h"
#include "model/style_record.h"

namespace {

// Block header: 4 bytes not read, the offset of the first record, the number of records.
constexpr std::size_t kFirstRecordAt = 4;
constexpr std::size_t kRecordCountAt = 8;
constexpr std::size_t kBlockHeaderBytes = 12;

// A record starts with a style record whose first four bytes hold the size of the whole record.
constexpr std::size_t kRecordHeadBytes = sizeof(StyleRecord);

// Property entry: size, id, keyword or unit code, VARTYPE, then the value (or a table box).
constexpr std::size_t kEntryIdAt = 4;
constexpr std::size_t kEntryCodeAt = 8;
constexpr std::size_t kEntryTypeAt = 12;
constexpr std::size_t kEntryValueAt = 16;
constexpr std::size_t kEntryHeadBytes = 16;

// Table box of a table-like display entry.
constexpr std::size_t kBoxBordersAt = 16;
constexpr std::size_t kBoxPaddingsAt = 24;
constexpr std::size_t kBoxBackgroundAt = 32;
constexpr std::size_t kBoxVerticalAlignAt = 36;
constexpr std::size_t kBoxBorderSidesAt = 96;
constexpr std::size_t kTableBoxEntryBytes = 100;

namespace PropertyId {
constexpr std::uint32_t kDisplay = 1;
constexpr std::uint32_t kMargin = 3;
constexpr std::uint32_t kMarginLeft = 4;
constexpr std::uint32_t kMarginTop = 5;
constexpr std::uint32_t kMarginRight = 6;
constexpr std::uint32_t kMarginBottom = 7;
constexpr std::uint32_t kWhiteSpace = 8;
constexpr std::uint32_t kWidth = 9;
constexpr std::uint32_t kHeight = 18;
constexpr std::uint32_t kOpacity = 24;
constexpr std::uint32_t kDirection = 25;
}  // namespace PropertyId

constexpr std::uint32_t kDirectionRightToLeft = 0x26;
constexpr std::uint32_t kDirectionLeftToRight = 0x27;

enum Side { kLeft, kTop, kRight, kBottom };

std::uint32_t readU32(const BYTE* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::int16_t readI16(const BYTE* p) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bytes the value of a plain numeric VARTYPE takes; 0 for any other type, whose value is not taken.
std::size_t valueBytes(std::uint32_t type) {
    switch (type) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
            return 4;
        case VT_R8:
            return 8;
        default:
            return 0;
    }
}

// The entry's value converted to `to`; none when the entry has no value to take: a type other than
// the plain numeric ones, a value that does not fit in its entry, or one that cannot be converted
// (out of range, not a number). Such an entry is skipped rather than applied as 0.
std::optional<VARIANT> convertedValue(const BYTE* entry, std::size_t entrySize, VARTYPE to) {
    const std::uint32_t type = readU32(entry + kEntryTypeAt);
    const std::size_t bytes = valueBytes(type);
    if (bytes == 0 || entrySize < kEntryValueAt + bytes) return std::nullopt;
    VARIANT from{};
    from.vt = static_cast<VARTYPE>(type);
    std::memcpy(&from.llVal, entry + kEntryValueAt, bytes);
    VARIANT result{};
    if (FAILED(VariantChangeType(&result, &from, 0, to))) return std::nullopt;
    return result;
}

// What the entries of one record gather before they go into the rule.
struct EntryState {
    std::int32_t margins[4] = {0, 0, 0, 0};
    std::uint8_t opacity = 255;
};

class RecordConverter {
  public:
    RecordConverter(CCSSStyleDef& rule, const StyleRecord& record) : rule_(rule), from_(record) {}

    void takeParaPart();
    void takeCharPart();
    void applyEntry(const BYTE* entry, std::size_t entrySize);
    void finish();

  private:
    std::optional<std::int32_t> lengthOf(const BYTE* entry, std::size_t entrySize) const;
    void setParaLength(std::size_t offset, std::uint32_t bit, std::int32_t length);
    void takeMargin(const BYTE* entry, std::size_t entrySize, int side, std::size_t offset,
                    std::uint32_t bit);
    void takeTableBox(const BYTE* entry);
    void blendBackground();

    CCSSStyleDef& rule_;
    const StyleRecord& from_;
    EntryState state_;
};

// One field of a record layout with the presence bit that marks it. The records are packed, so
// fields are copied byte for byte rather than through references.
struct MarkedField {
    std::size_t offset;
    std::size_t size;
    std::uint32_t bit;
};

#define QD_FIELD(Layout, field, bit)                        \
    MarkedField {                                           \
        offsetof(Layout, field), sizeof(Layout::field), bit \
    }

constexpr MarkedField kParaFields[] = {
    QD_FIELD(ParaDef, spaceBefore, ParaPresence::kSpaceBefore),
    QD_FIELD(ParaDef, spaceAfter, ParaPresence::kSpaceAfter),
    QD_FIELD(ParaDef, leftIndent, ParaPresence::kLeftIndent),
    QD_FIELD(ParaDef, firstLineIndent, ParaPresence::kFirstLineIndent),
    QD_FIELD(ParaDef, rightIndent, ParaPresence::kRightIndent),
    QD_FIELD(ParaDef, field14, ParaPresence::kField14),
    QD_FIELD(ParaDef, field16, ParaPresence::kField16),
    QD_FIELD(ParaDef, field18, ParaPresence::kField18),
    QD_FIELD(ParaDef, field86, ParaPresence::kField86),
};

constexpr MarkedField kListFields[] = {
    QD_FIELD(ParaDef, listType, ParaPresence::kListType),
    QD_FIELD(ParaDef, field64, ParaPresence::kField64),
    QD_FIELD(ParaDef, field67, ParaPresence::kField67),
    QD_FIELD(ParaDef, field71, ParaPresence::kField71),
    QD_FIELD(ParaDef, numberSuffix, ParaPresence::kNumberSuffix),
    QD_FIELD(ParaDef, bulletChar, ParaPresence::kBulletChar),
    QD_FIELD(ParaDef, field76, ParaPresence::kField76),
};

constexpr std::size_t kFontAt = offsetof(StyleRecord, fontRecord);
constexpr MarkedField kCharFields[] = {
    {kFontAt + offsetof(FontRecord, lfHeight), sizeof(FontRecord::lfHeight), CharPresence::kHeight},
    {kFontAt + offsetof(FontRecord, lfWeight), sizeof(FontRecord::lfWeight), CharPresence::kWeight},
    {kFontAt + offsetof(FontRecord, lfItalic), sizeof(FontRecord::lfItalic), CharPresence::kItalic},
    {kFontAt + offsetof(FontRecord, lfUnderline), sizeof(FontRecord::lfUnderline), CharPresence::kUnderline},
    {kFontAt + offsetof(FontRecord, lfStrikeOut), sizeof(FontRecord::lfStrikeOut), CharPresence::kStrikeOut},
    QD_FIELD(StyleRecord, colour, CharPresence::kColour),
    QD_FIELD(StyleRecord, background, CharPresence::kBackground),
};

#undef QD_FIELD

template <class Layout>
void copyField(Layout& to, const Layout& from, const MarkedField& field) {
    std::memcpy(reinterpret_cast<BYTE*>(&to) + field.offset,
                reinterpret_cast<const BYTE*>(&from) + field.offset, field.size);
}

void RecordConverter::takeParaPart() {
    const std::uint32_t given = from_.paraPresence;
    const ParaDef& from = from_.paraDef;
    StyleRecord& r = rule_.record();
    ParaDef& to = r.paraDef;
    for (const MarkedField& field : kParaFields) {
        if ((given & field.bit) == 0) continue;
        copyField(to, from, field);
        r.paraPresence |= field.bit;
    }
    // Alignment and the paragraph flags share one word; each half comes over alone, unmarked.
    if (given & ParaPresence::kAlignment)
        to.alignFlags = static_cast<std::uint16_t>((to.alignFlags & 0x3FFF) | (from.alignFlags & 0xC000));
    if (given & ParaPresence::kParaFlags)
        to.alignFlags = static_cast<std::uint16_t>((to.alignFlags & 0xC000) | (from.alignFlags & 0x3FFF));
    // A rule always states its line spacing: single unless the stylesheet gives one.
    to.lineSpacing = (given & ParaPresence::kLineSpacing) ? from.lineSpacing : 100;
    r.paraPresence |= ParaPresence::kLineSpacing;

    // A list comes whole whenever the record has one, whatever its bits say.
    if (from.listType > 1) {
        for (const MarkedField& field : kListFields) {
            copyField(to, from, field);
            r.paraPresence |= field.bit;
        }
    }
}

void RecordConverter::takeCharPart() {
    const std::uint32_t given = from_.charPresence;
    StyleRecord& to = rule_.record();
    if (given & CharPresence::kFaceName) {
        const char* face = from_.fontRecord.lfFaceName;
        rule_.setFontName(std::string_view(face, strnlen(face, sizeof from_.fontRecord.lfFaceName)));
    }
    for (const MarkedField& field : kCharFields) {
        if ((given & field.bit) == 0) continue;
        copyField(to, from_, field);
        to.charPresence |= field.bit;
    }
}

std::optional<std::int32_t> RecordConverter::lengthOf(const BYTE* entry, std::size_t entrySize) const {
    const std::optional<VARIANT> value = convertedValue(entry, entrySize, VT_I4);
    if (!value) return std::nullopt;
    return convertCssLength(rule_.record().fontRecord.lfHeight, readU32(entry + kEntryCodeAt), value->lVal);
}

void RecordConverter::setParaLength(std::size_t offset, std::uint32_t bit, std::int32_t length) {
    const std::int16_t low = static_cast<std::int16_t>(length);
    std::memcpy(reinterpret_cast<BYTE*>(&rule_.record().paraDef) + offset, &low, sizeof low);
    rule_.record().paraPresence |= bit;
}

// One side of the margin, which is also the paragraph field of that side.
void RecordConverter::takeMargin(const BYTE* entry, std::size_t entrySize, int side, std::size_t offset,
                                 std::uint32_t bit) {
    const std::optional<std::int32_t> length = lengthOf(entry, entrySize);
    if (!length) return;
    state_.margins[side] = *length;
    setParaLength(offset, bit, *length);
}

void RecordConverter::takeTableBox(const BYTE* entry) {
    for (int side = 0; side < 4; ++side) {
        rule_.borderWidths[side] = readI16(entry + kBoxBordersAt + 2 * side);
        rule_.paddings[side] = readI16(entry + kBoxPaddingsAt + 2 * side);
    }
    rule_.boxBackground = readU32(entry + kBoxBackgroundAt);
    rule_.verticalAlign = readU32(entry + kBoxVerticalAlignAt);
    rule_.borderSides = readU32(entry + kBoxBorderSidesAt);
}

void RecordConverter::applyEntry(const BYTE* entry, std::size_t entrySize) {
    if (entrySize < kEntryHeadBytes) return;
    const std::uint32_t code = readU32(entry + kEntryCodeAt);
    switch (readU32(entry + kEntryIdAt)) {
        case PropertyId::kDisplay:
            rule_.display = static_cast<std::int32_t>(code);
            // A box too short for its entry is not read: the rule keeps a box of zeros.
            if (CssDisplay::isTableLike(rule_.display) && entrySize >= kTableBoxEntryBytes)
                takeTableBox(entry);
            break;
        case PropertyId::kMargin:
            if (const std::optional<std::int32_t> length = lengthOf(entry, entrySize)) {
                setParaLength(offsetof(ParaDef, leftIndent), ParaPresence::kLeftIndent, *length);
                setParaLength(offsetof(ParaDef, spaceBefore), ParaPresence::kSpaceBefore, *length);
                setParaLength(offsetof(ParaDef, rightIndent), ParaPresence::kRightIndent, *length);
                setParaLength(offsetof(ParaDef, spaceAfter), ParaPresence::kSpaceAfter, *length);
            }
            break;
        case PropertyId::kMarginLeft:
            takeMargin(entry, entrySize, kLeft, offsetof(ParaDef, leftIndent), ParaPresence::kLeftIndent);
            break;
        case PropertyId::kMarginTop:
            takeMargin(entry, entrySize, kTop, offsetof(ParaDef, spaceBefore), ParaPresence::kSpaceBefore);
            break;
        case PropertyId::kMarginRight:
            takeMargin(entry, entrySize, kRight, offsetof(ParaDef, rightIndent), ParaPresence::kRightIndent);
            break;
        case PropertyId::kMarginBottom:
            takeMargin(entry, entrySize, kBottom, offsetof(ParaDef, spaceAfter), ParaPresence::kSpaceAfter);
            break;
        case PropertyId::kWhiteSpace:
            rule_.whiteSpace = static_cast<std::int32_t>(code);
            break;
        case PropertyId::kWidth:
            if (const std::optional<std::int32_t> length = lengthOf(entry, entrySize))
                rule_.cssWidth = *length;
            break;
        case PropertyId::kHeight:
            if (const std::optional<std::int32_t> length = lengthOf(entry, entrySize))
                rule_.cssHeight = *length;
            break;
        case PropertyId::kOpacity:
            if (const std::optional<VARIANT> value = convertedValue(entry, entrySize, VT_UI1))
                state_.opacity = value->bVal;
            break;
        case PropertyId::kDirection:
            if (code == kDirectionRightToLeft) rule_.direction = 1;
            if (code == kDirectionLeftToRight) rule_.direction = 0;
            break;
        default:
            break;
    }
}

// A block's background is laid over white by its opacity and becomes the paragraph's.
void RecordConverter::blendBackground() {
    StyleRecord& r = rule_.record();
    const std::uint32_t alpha = state_.opacity;
    std::uint32_t blended = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (r.background >> shift) & 0xFF;
        blended |= (((c * (alpha + 1)) >> 8) + 255 - alpha) << shift;
    }
    r.paraDef.paraBackground = blended;
    r.paraPresence |= ParaPresence::kParaBackground;
    r.paraDef.field14 |= 0x200;
    r.background = kNoBackground;
    r.charPresence &= ~CharPresence::kBackground;
}

void RecordConverter::finish() {
    std::copy(std::begin(state_.margins), std::end(state_.margins), std::begin(rule_.margins));
    const bool block = rule_.display == CssDisplay::kNone || rule_.display == CssDisplay::kBlock;
    if ((rule_.record().charPresence & CharPresence::kBackground) && block) blendBackground();
}

// The selector: UTF-16 units up to the NUL, never past the name length or the record.
std::u16string selectorOf(const BYTE* record, std::size_t recordSize, std::size_t nameBytes) {
    const std::size_t end = std::min(kRecordHeadBytes + nameBytes, recordSize);
    std::u16string selector;
    for (std::size_t at = kRecordHeadBytes; at + 2 <= end; at += 2) {
        char16_t unit;
        std::memcpy(&unit, record + at, sizeof unit);
        if (unit == u'\0') break;
        selector.push_back(unit);
    }
    return selector;
}

void convertRecord(FmtObject* owner, const BYTE* record, std::size_t recordSize, CssRuleMap& rules) {
    StyleRecord from;
    std::memcpy(&from, record, sizeof from);
    const std::size_t nameBytes = from.nameBytes;
    std::u16string selector = selectorOf(record, recordSize, nameBytes);
    auto rule = std::make_unique<CCSSStyleDef>(owner, selector);

    RecordConverter converter(*rule, from);
    converter.takeParaPart();
    converter.takeCharPart();
    // Entries follow the selector; one of size 0 or running past the record ends them.
    for (std::size_t at = kRecordHeadBytes + nameBytes; at < recordSize && recordSize - at >= 4;) {
        const std::size_t entrySize = readU32(record + at);
        if (entrySize == 0 || entrySize > recordSize - at) break;
        converter.applyEntry(record + at, entrySize);
        at += entrySize;
    }
    converter.finish();
    rules.insert(selector, std::move(rule));
}

}  // namespace

FilterResult convertStyleRecords(FmtObject* owner, HGLOBAL block, CssRuleMap& rules) {
    if (block == nullptr || block == reinterpret_cast<HGLOBAL>(static_cast<INT_PTR>(-1))) return ResultFailed;
    const GlobalLockGuard lock(block);
    const BYTE* bytes = lock.bytes();
    if (bytes == nullptr) return ResultNoMemory;

    // The walk stays inside the block: a record that would reach past it, or that cannot hold its
    // own style record, ends the block.
    const std::size_t blockSize = GlobalSize(block);
    if (blockSize < kBlockHeaderBytes) return ResultOk;
    std::size_t offset = readU32(bytes + kFirstRecordAt);
    const std::uint32_t count = readU32(bytes + kRecordCountAt);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (offset > blockSize || blockSize - offset < kRecordHeadBytes) break;
        const std::size_t recordSize = readU32(bytes + offset);
        if (recordSize < kRecordHeadBytes || recordSize > blockSize - offset) break;
        convertRecord(owner, bytes + offset, recordSize, rules);
        offset += recordSize;
    }
    return ResultOk;
}
