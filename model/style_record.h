// The 274-byte style record in the host's layout: character and paragraph format, presence bits, type,
// and the numbers of the parent and next style. The stream writes it followed by the style's name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/font_record.h"
#include "model/para_def.h"

inline constexpr std::uint16_t kParagraphStyle = 1;
inline constexpr std::uint16_t kCharacterStyle = 2;

struct __attribute__((packed)) StyleRecord {
    std::uint32_t recordSize;  // 274 + nameBytes
    std::uint16_t styleType;   // kParagraphStyle or kCharacterStyle
    std::uint16_t reserved6;
    std::uint16_t parentNumber;  // 1-based in the owner's style list, 0 none
    FontRecord fontRecord;
    FontRecordExt fontRecordExt;
    std::uint16_t charOption;
    std::uint32_t colour;      // 0x40000000 none
    std::uint32_t background;  // 0x50000000 none
    ParaDef paraDef;
    std::uint16_t nextNumber;
    std::uint16_t nameBytes;  // (units + 1) x 2, 0 for an empty name
    std::uint32_t charPresence;
    std::uint32_t paraPresence;
    std::uint16_t reserved256;
    std::uint16_t contentClass;
    std::uint8_t reserved260[14];
};
static_assert(sizeof(StyleRecord) == 274);
static_assert(offsetof(StyleRecord, recordSize) == 0);
static_assert(offsetof(StyleRecord, styleType) == 4);
static_assert(offsetof(StyleRecord, reserved6) == 6);
static_assert(offsetof(StyleRecord, parentNumber) == 8);
static_assert(offsetof(StyleRecord, fontRecord) == 10);
static_assert(offsetof(StyleRecord, fontRecordExt) == 60);
static_assert(offsetof(StyleRecord, charOption) == 140);
static_assert(offsetof(StyleRecord, colour) == 142);
static_assert(offsetof(StyleRecord, background) == 146);
static_assert(offsetof(StyleRecord, paraDef) == 150);
static_assert(offsetof(StyleRecord, nextNumber) == 244);
static_assert(offsetof(StyleRecord, nameBytes) == 246);
static_assert(offsetof(StyleRecord, charPresence) == 248);
static_assert(offsetof(StyleRecord, paraPresence) == 252);
static_assert(offsetof(StyleRecord, reserved256) == 256);
static_assert(offsetof(StyleRecord, contentClass) == 258);
static_assert(offsetof(StyleRecord, reserved260) == 260);

// Character presence bits of a style record.
namespace CharPresence {
inline constexpr std::uint32_t kFaceName = 0x1;
inline constexpr std::uint32_t kHeight = 0x2;
inline constexpr std::uint32_t kWeight = 0x4;
inline constexpr std::uint32_t kItalic = 0x8;
inline constexpr std::uint32_t kUnderline = 0x10;
inline constexpr std::uint32_t kStrikeOut = 0x20;
inline constexpr std::uint32_t kCharOption = 0x40;
inline constexpr std::uint32_t kColour = 0x80;
inline constexpr std::uint32_t kBackground = 0x100;
inline constexpr std::uint32_t kCharSet = 0x200;
// The bits updateCharPresence derives from the record.
inline constexpr std::uint32_t kDerived = 0x1FF;
}  // namespace CharPresence
