// The character-format records in the host's layout: the 16-bit logical-font record and its extension
// with the wide face name. Both travel to the host byte for byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "host records are laid out little-endian");

struct __attribute__((packed)) FontRecord {
    std::int16_t lfHeight;  // minus twenty times the point size; 0 none
    std::int16_t lfWidth;
    std::int16_t lfEscapement;
    std::int16_t lfOrientation;
    std::int16_t lfWeight;  // 400 normal
    std::uint8_t lfItalic;
    std::uint8_t lfUnderline;
    std::uint8_t lfStrikeOut;
    std::uint8_t lfCharSet;
    std::uint8_t lfOutPrecision;
    std::uint8_t lfClipPrecision;
    std::uint8_t lfQuality;
    std::uint8_t lfPitchAndFamily;
    char lfFaceName[32];  // ANSI, at most 31 characters, NUL-padded

    bool operator==(const FontRecord&) const = default;
};
static_assert(sizeof(FontRecord) == 50);
static_assert(offsetof(FontRecord, lfHeight) == 0);
static_assert(offsetof(FontRecord, lfWidth) == 2);
static_assert(offsetof(FontRecord, lfEscapement) == 4);
static_assert(offsetof(FontRecord, lfOrientation) == 6);
static_assert(offsetof(FontRecord, lfWeight) == 8);
static_assert(offsetof(FontRecord, lfItalic) == 10);
static_assert(offsetof(FontRecord, lfUnderline) == 11);
static_assert(offsetof(FontRecord, lfStrikeOut) == 12);
static_assert(offsetof(FontRecord, lfCharSet) == 13);
static_assert(offsetof(FontRecord, lfOutPrecision) == 14);
static_assert(offsetof(FontRecord, lfClipPrecision) == 15);
static_assert(offsetof(FontRecord, lfQuality) == 16);
static_assert(offsetof(FontRecord, lfPitchAndFamily) == 17);
static_assert(offsetof(FontRecord, lfFaceName) == 18);

struct __attribute__((packed)) FontRecordExt {
    std::uint8_t reserved[16];
    char16_t wideFaceName[32];  // UTF-16, NUL-padded when shorter than 32 units

    bool operator==(const FontRecordExt&) const = default;
};
static_assert(sizeof(FontRecordExt) == 80);
static_assert(offsetof(FontRecordExt, reserved) == 0);
static_assert(offsetof(FontRecordExt, wideFaceName) == 16);

// Style bits of makeFontRecord.
inline constexpr unsigned kFontItalic = 0x1;
inline constexpr unsigned kFontUnderline = 0x2;
inline constexpr unsigned kFontStrikeOut = 0x4;

// A new record: lfHeight = -20 x points, weight 0 means 400, the style bits give italic, underline and
// strike-out, the other values are truncated to their widths; no face name leaves the field zero.
FontRecord makeFontRecord(const char* faceName, int points, int weight, unsigned styleBits, int width,
                          int escapement, int orientation, int charSet, int outPrecision, int clipPrecision,
                          int quality, int pitchAndFamily);

// Clears both face fields and stores the name: at most 31 ANSI characters in the record, the name
// converted from the ANSI code page, at most 32 units, in the extension.
void storeFaceName(FontRecord& record, FontRecordExt& ext, std::string_view narrowName);
