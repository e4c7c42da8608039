// A document stream read back into plain values: every record as the host receives it, with the
// fields under their own names. Unnamed fields keep their bytes under the name of their offset
// (fieldNN) so that nothing of a record is lost. The decoder fills these; nothing here refers to
// the model's classes, so a decoded stream checks the writer independently.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qdhost {

// The 50-byte character record in the 16-bit logical-font layout.
struct DecodedFontRecord {
    int16_t lfHeight = 0;
    int16_t lfWidth = 0;
    int16_t lfEscapement = 0;
    int16_t lfOrientation = 0;
    int16_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::array<uint8_t, 32> lfFaceName{};  // narrow face name, NUL-padded

    bool operator==(const DecodedFontRecord&) const = default;
};

// The 80-byte extension holding the wide face name.
struct DecodedFontRecordExt {
    std::array<uint8_t, 16> field0{};
    std::array<char16_t, 32> wideFaceName{};

    bool operator==(const DecodedFontRecordExt&) const = default;
};

struct DecodedTabStop {
    uint8_t kind = 0;
    uint16_t position = 0;

    bool operator==(const DecodedTabStop&) const = default;
};

// The 94-byte paragraph format; the stream carries bytes 0-61 and 62-93 in separate parts.
struct DecodedParaDef {
    uint8_t alignment = 0;   // bits 14-15 of the first word
    uint16_t paraFlags = 0;  // bits 0-13 of the first word
    int16_t leftIndent = 0;
    int16_t rightIndent = 0;
    int16_t firstLineIndent = 0;
    int16_t spaceBefore = 0;
    int16_t spaceAfter = 0;
    uint16_t lineSpacing = 0;
    uint16_t field14 = 0;
    uint16_t field16 = 0;
    uint16_t field18 = 0;
    std::array<DecodedTabStop, 14> tabStops{};
    uint16_t listType = 0;
    uint16_t field64 = 0;
    uint8_t field66 = 0;
    uint16_t field67 = 0;
    uint16_t field69 = 0;
    uint16_t field71 = 0;
    uint16_t numberSuffix = 0;
    uint8_t field75 = 0;
    uint16_t field76 = 0;
    uint16_t field78 = 0;
    uint16_t field80 = 0;
    uint16_t bulletChar = 0;
    uint16_t field84 = 0;
    uint32_t field86 = 0;
    uint32_t paraBackground = 0;

    bool operator==(const DecodedParaDef&) const = default;
};

// The 274-byte style record.
struct DecodedStyleRecord {
    uint32_t recordSize = 0;
    uint16_t styleType = 0;
    uint16_t field6 = 0;
    uint16_t parentNumber = 0;
    DecodedFontRecord fontRecord;
    DecodedFontRecordExt fontRecordExt;
    uint16_t charOption = 0;
    uint32_t colour = 0;
    uint32_t background = 0;
    DecodedParaDef paraDef;
    uint16_t nextNumber = 0;
    uint16_t nameBytes = 0;
    uint32_t charPresence = 0;
    uint32_t paraPresence = 0;
    uint16_t field256 = 0;
    uint16_t contentClass = 0;
    std::array<uint8_t, 14> field260{};

    bool operator==(const DecodedStyleRecord&) const = default;
};

struct DecodedStyle {
    DecodedStyleRecord record;
    std::u16string styleName;  // without its terminating NUL
};

// The 48-byte document record.
struct DecodedDocInfo {
    uint32_t recordSize = 0;
    std::array<uint8_t, 16> field4{};
    uint32_t field20 = 0;
    std::array<uint8_t, 4> field24{};
    uint16_t titleBytes = 0;
    uint16_t pathBytes = 0;
    uint16_t styleCount = 0;
    std::array<uint8_t, 14> field34{};

    bool operator==(const DecodedDocInfo&) const = default;
};

// A run joins its two records; charStyleNumber stays 0 when the block carries no run styles.
struct DecodedRun {
    uint16_t fontNumber = 0;
    uint16_t first = 0;
    uint16_t runLength = 0;
    uint32_t colour = 0;
    uint16_t linkId = 0;
    uint8_t inLink = 0;
    uint32_t background = 0;
    uint16_t charStyleNumber = 0;
};

struct DecodedFont {
    DecodedFontRecord fontRecord;
    DecodedFontRecordExt fontRecordExt;
};

// A paragraph joins its two records; paraStyleNumber stays 0 when the block carries no
// paragraph styles.
struct DecodedParagraph {
    uint16_t formatNumber = 0;
    uint16_t first = 0;
    uint16_t last = 0;
    uint16_t paraStyleNumber = 0;
};

struct DecodedCell {
    uint16_t first = 0;  // 0xFFFF: no paragraph
    uint16_t last = 0;
    uint32_t x = 0;
    uint32_t width = 0;
    uint16_t formatNumber = 0;
};

struct DecodedRow {
    uint16_t cellCount = 0;
    std::vector<DecodedCell> cells;
};

// The 28-byte cell format.
struct DecodedCellFormat {
    std::array<uint16_t, 4> borderBox{};   // left, top, right, bottom
    std::array<uint16_t, 4> paddingBox{};  // left, top, right, bottom
    uint32_t background = 0;
    uint8_t valign = 0;
    uint8_t field21 = 0;
    uint16_t height = 0;
    uint32_t field24 = 0;

    bool operator==(const DecodedCellFormat&) const = default;
};

struct DecodedLink {
    uint16_t linkId = 0;
    uint8_t linkKind = 0;
    uint32_t urlBytes = 0;
    std::u16string linkUrl;  // without its terminating NUL
};

// Flags of a text block: which optional parts follow.
inline constexpr uint16_t kBlockFlagsBase = 0x107;
inline constexpr uint16_t kBlockFlagRunStyles = 0x8;
inline constexpr uint16_t kBlockFlagParagraphStyles = 0x10;

struct DecodedTextBlock {
    uint16_t textLength = 0;
    std::u16string text;         // the counted characters
    bool hasTerminator = false;  // a NUL unit followed the counted characters
    uint32_t size = 0;           // bytes from the counts to the end of the record
    uint16_t flags = 0;
    std::vector<DecodedRun> runs;
    std::vector<DecodedFont> fonts;
    std::vector<DecodedParagraph> paragraphs;
    std::vector<DecodedParaDef> paraFormats;
    std::vector<DecodedRow> rows;
    std::vector<DecodedCellFormat> cellFormats;
    std::vector<DecodedLink> links;
    std::array<uint8_t, 20> blockRecord{};
    std::vector<std::u16string> fontNames;  // each without its terminating NUL
};

struct DecodedDocument {
    uint16_t version = 0;
    std::vector<DecodedTextBlock> textBlocks;
    uint32_t documentSize = 0;  // bytes of the document record, title, path and styles
    DecodedDocInfo docInfo;
    std::u16string title;
    std::u16string path;
    std::vector<DecodedStyle> styles;
};

}  // namespace qdhost
