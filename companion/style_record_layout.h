// The byte layout of the style-record block the module hands back: little-endian, packed.
//   block:  u32 total size, u32 offset of the first record (12), u32 record count, then the records
//   record: a 274-byte style record whose first u32 is the size of the whole record, then the
//           name in UTF-16LE with its NUL, then the property entries
//   entry:  24 bytes (u32 size, u32 id, u32 keyword or unit code, u32 VARTYPE, 8 value bytes), or
//           100 bytes for a display entry of a table, row or cell, which carries the box instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace css {

#pragma pack(push, 1)

struct BlockHeader {
    std::uint32_t blockSize;
    std::uint32_t firstRecord;
    std::uint32_t recordCount;
};
static_assert(sizeof(BlockHeader) == 12);
static_assert(offsetof(BlockHeader, firstRecord) == 4 && offsetof(BlockHeader, recordCount) == 8);

struct FontRecord {
    std::int16_t lfHeight;
    std::int16_t lfWidth;
    std::int16_t lfEscapement;
    std::int16_t lfOrientation;
    std::int16_t lfWeight;
    std::uint8_t lfItalic;
    std::uint8_t lfUnderline;
    std::uint8_t lfStrikeOut;
    std::uint8_t lfCharSet;
    std::uint8_t lfOutPrecision;
    std::uint8_t lfClipPrecision;
    std::uint8_t lfQuality;
    std::uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(FontRecord) == 50);
static_assert(offsetof(FontRecord, lfWeight) == 8 && offsetof(FontRecord, lfItalic) == 10);
static_assert(offsetof(FontRecord, lfUnderline) == 11 && offsetof(FontRecord, lfStrikeOut) == 12);
static_assert(offsetof(FontRecord, lfFaceName) == 18);

struct ParaDef {
    std::uint16_t alignmentAndFlags;  // alignment in bits 14-15
    std::int16_t leftIndent;
    std::int16_t rightIndent;
    std::int16_t firstLineIndent;
    std::int16_t spaceBefore;
    std::int16_t spaceAfter;
    std::uint16_t lineSpacing;  // percent
    std::uint16_t word14;
    std::uint16_t word16;
    std::uint16_t word18;
    std::uint8_t tabStops[42];
    std::uint16_t listType;
    std::uint16_t word64;
    std::uint8_t byte66;
    std::uint16_t word67;
    std::uint16_t word69;
    std::uint16_t word71;
    std::uint16_t numberSuffix;
    std::uint8_t byte75;
    std::uint16_t word76;
    std::uint16_t word78;
    std::uint16_t word80;
    std::uint16_t bulletChar;
    std::uint16_t word84;
    std::uint32_t dword86;
    std::uint32_t paraBackground;
};
static_assert(sizeof(ParaDef) == 94);
static_assert(offsetof(ParaDef, firstLineIndent) == 6 && offsetof(ParaDef, lineSpacing) == 12);
static_assert(offsetof(ParaDef, tabStops) == 20 && offsetof(ParaDef, listType) == 62);
static_assert(offsetof(ParaDef, byte66) == 66 && offsetof(ParaDef, word67) == 67);
static_assert(offsetof(ParaDef, numberSuffix) == 73 && offsetof(ParaDef, word76) == 76);
static_assert(offsetof(ParaDef, bulletChar) == 82 && offsetof(ParaDef, dword86) == 86);
static_assert(offsetof(ParaDef, paraBackground) == 90);

struct StyleRecord {
    std::uint32_t recordSize;  // of the whole record: this, the name and the entries
    std::uint16_t styleType;
    std::uint16_t reserved6;
    std::uint16_t parentNumber;
    FontRecord font;
    std::uint8_t fontExtension[80];
    std::uint16_t charOption;
    std::uint32_t colour;
    std::uint32_t background;
    ParaDef para;
    std::uint16_t nextNumber;
    std::uint16_t nameBytes;  // UTF-16 units of the name plus its NUL, times two
    std::uint32_t charPresence;
    std::uint32_t paraPresence;
    std::uint16_t reserved256;
    std::uint16_t contentClass;
    std::uint8_t reserved260[14];
};
static_assert(sizeof(StyleRecord) == 274);
static_assert(offsetof(StyleRecord, font) == 10 && offsetof(StyleRecord, fontExtension) == 60);
static_assert(offsetof(StyleRecord, colour) == 142 && offsetof(StyleRecord, background) == 146);
static_assert(offsetof(StyleRecord, para) == 150 && offsetof(StyleRecord, nameBytes) == 246);
static_assert(offsetof(StyleRecord, charPresence) == 248 && offsetof(StyleRecord, paraPresence) == 252);

struct PropertyEntry {
    std::uint32_t entrySize;
    std::uint32_t id;
    std::uint32_t code;     // keyword code, or the unit of a length
    std::uint32_t varType;  // low 16 bits
    std::uint8_t value[8];
};
static_assert(sizeof(PropertyEntry) == 24);
static_assert(offsetof(PropertyEntry, id) == 4 && offsetof(PropertyEntry, code) == 8);
static_assert(offsetof(PropertyEntry, varType) == 12 && offsetof(PropertyEntry, value) == 16);

struct TableBoxEntry {
    std::uint32_t entrySize;
    std::uint32_t id;
    std::uint32_t code;
    std::uint32_t varType;
    std::int16_t borderWidths[4];  // left, top, right, bottom
    std::int16_t paddings[4];
    std::uint32_t background;
    std::uint32_t verticalAlign;
    std::uint8_t unused[56];
    std::uint32_t borderSides;  // 1 left, 2 top, 4 right, 8 bottom
};
static_assert(sizeof(TableBoxEntry) == 100);
static_assert(offsetof(TableBoxEntry, borderWidths) == 16 && offsetof(TableBoxEntry, paddings) == 24);
static_assert(offsetof(TableBoxEntry, background) == 32 && offsetof(TableBoxEntry, verticalAlign) == 36);
static_assert(offsetof(TableBoxEntry, borderSides) == 96);

#pragma pack(pop)

// Values of the record.
constexpr std::uint32_t kColourNotSet = 0x80000000;
constexpr std::uint16_t kRuleStyleType = 1;
constexpr std::uint16_t kNoList = 1;

// Character presence bits.
constexpr std::uint32_t kCharFace = 0x1;
constexpr std::uint32_t kCharHeight = 0x2;
constexpr std::uint32_t kCharWeight = 0x4;
constexpr std::uint32_t kCharItalic = 0x8;
constexpr std::uint32_t kCharUnderline = 0x10;
constexpr std::uint32_t kCharStrikeOut = 0x20;
constexpr std::uint32_t kCharColour = 0x80;
constexpr std::uint32_t kCharBackground = 0x100;

// Paragraph presence bits.
constexpr std::uint32_t kParaAlignment = 0x1;
constexpr std::uint32_t kParaFirstLineIndent = 0x8;
constexpr std::uint32_t kParaLineSpacing = 0x40;
constexpr std::uint32_t kParaListType = 0x800;
constexpr std::uint32_t kParaBullet = 0x10000;

// Property entry ids.
constexpr std::uint32_t kEntryDisplay = 1;
constexpr std::uint32_t kEntryMarginLeft = 4;  // then top 5, right 6, bottom 7
constexpr std::uint32_t kEntryWhiteSpace = 8;
constexpr std::uint32_t kEntryWidth = 9;
constexpr std::uint32_t kEntryHeight = 18;
constexpr std::uint32_t kEntryOpacity = 24;
constexpr std::uint32_t kEntryDirection = 25;

// Unit code of a length in twentieths of a point.
constexpr std::uint32_t kUnitTwips = 4;
constexpr std::uint32_t kVarTypeI4 = 3;
constexpr std::uint32_t kVarTypeUI1 = 17;

}  // namespace css
