// The paragraph format in the host's layout: alignment and flags, indents, spacing, line spacing, 14 tab
// stops, the list part and the paragraph background. The stream writes bytes 0-61 and 62-93 separately.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "host records are laid out little-endian");

struct __attribute__((packed)) TabStop {
    std::uint8_t kind;
    std::uint16_t position;

    bool operator==(const TabStop&) const = default;
};
static_assert(sizeof(TabStop) == 3);

inline constexpr int kTabStopCount = 14;
inline constexpr std::uint16_t kTabStopSpacing = 1134;

struct __attribute__((packed)) ParaDef {
    std::uint16_t alignFlags;  // bits 14-15 alignment (0-3), bits 0-13 paragraph flags (0x100 right to left)
    std::int16_t leftIndent;
    std::int16_t rightIndent;
    std::int16_t firstLineIndent;  // negative: hanging
    std::int16_t spaceBefore;
    std::int16_t spaceAfter;
    std::uint16_t lineSpacing;  // percent
    std::uint16_t field14;      // flag bits; 0x200 accompanies a paragraph background
    std::uint16_t field16;
    std::uint16_t field18;
    TabStop tabStops[kTabStopCount];
    std::uint16_t listType;  // 1 no list, 2 bulleted, 3-7 numbered
    std::uint16_t field64;
    std::uint8_t field66;
    std::uint16_t field67;
    std::uint16_t field69;
    std::uint16_t field71;
    std::uint16_t numberSuffix;  // character after a number, 0 none
    std::uint8_t field75;        // always 0
    std::uint16_t field76;
    std::uint16_t field78;
    std::uint16_t field80;
    std::uint16_t bulletChar;
    std::uint16_t field84;
    std::uint32_t field86;
    std::uint32_t paraBackground;  // 0x00BBGGRR, 0x50000000 none

    std::uint16_t alignment() const { return static_cast<std::uint16_t>(alignFlags >> 14); }
    std::uint16_t paraFlags() const { return static_cast<std::uint16_t>(alignFlags & 0x3FFF); }
};
static_assert(sizeof(ParaDef) == 94);
static_assert(offsetof(ParaDef, alignFlags) == 0);
static_assert(offsetof(ParaDef, leftIndent) == 2);
static_assert(offsetof(ParaDef, rightIndent) == 4);
static_assert(offsetof(ParaDef, firstLineIndent) == 6);
static_assert(offsetof(ParaDef, spaceBefore) == 8);
static_assert(offsetof(ParaDef, spaceAfter) == 10);
static_assert(offsetof(ParaDef, lineSpacing) == 12);
static_assert(offsetof(ParaDef, field14) == 14);
static_assert(offsetof(ParaDef, field16) == 16);
static_assert(offsetof(ParaDef, field18) == 18);
static_assert(offsetof(ParaDef, tabStops) == 20);
static_assert(offsetof(ParaDef, listType) == 62);
static_assert(offsetof(ParaDef, field64) == 64);
static_assert(offsetof(ParaDef, field66) == 66);
static_assert(offsetof(ParaDef, field67) == 67);
static_assert(offsetof(ParaDef, field69) == 69);
static_assert(offsetof(ParaDef, field71) == 71);
static_assert(offsetof(ParaDef, numberSuffix) == 73);
static_assert(offsetof(ParaDef, field75) == 75);
static_assert(offsetof(ParaDef, field76) == 76);
static_assert(offsetof(ParaDef, field78) == 78);
static_assert(offsetof(ParaDef, field80) == 80);
static_assert(offsetof(ParaDef, bulletChar) == 82);
static_assert(offsetof(ParaDef, field84) == 84);
static_assert(offsetof(ParaDef, field86) == 86);
static_assert(offsetof(ParaDef, paraBackground) == 90);

// Where the stream splits a paragraph format into its two parts.
inline constexpr std::size_t kParaDefMainBytes = 62;
inline constexpr std::size_t kParaDefListBytes = sizeof(ParaDef) - kParaDefMainBytes;

// Paragraph presence bits of a style record, one per field.
namespace ParaPresence {
inline constexpr std::uint32_t kAlignment = 0x1;
inline constexpr std::uint32_t kLeftIndent = 0x2;
inline constexpr std::uint32_t kRightIndent = 0x4;
inline constexpr std::uint32_t kFirstLineIndent = 0x8;
inline constexpr std::uint32_t kSpaceBefore = 0x10;
inline constexpr std::uint32_t kSpaceAfter = 0x20;
inline constexpr std::uint32_t kLineSpacing = 0x40;
inline constexpr std::uint32_t kField14 = 0x80;
inline constexpr std::uint32_t kField16 = 0x100;
inline constexpr std::uint32_t kField18 = 0x200;
inline constexpr std::uint32_t kListType = 0x800;
inline constexpr std::uint32_t kField64 = 0x1000;
inline constexpr std::uint32_t kField67 = 0x2000;
inline constexpr std::uint32_t kField71 = 0x4000;
inline constexpr std::uint32_t kNumberSuffix = 0x8000;
inline constexpr std::uint32_t kBulletChar = 0x10000;
inline constexpr std::uint32_t kField76 = 0x20000;
inline constexpr std::uint32_t kField66 = 0x40000;
inline constexpr std::uint32_t kField69 = 0x80000;
inline constexpr std::uint32_t kParaFlags = 0x100000;
inline constexpr std::uint32_t kField86 = 0x200000;
inline constexpr std::uint32_t kParaBackground = 0x400000;
}  // namespace ParaPresence

// Kind 1 at 1134 x k for k = 1..14.
extern const TabStop defaultTabStops[kTabStopCount];
