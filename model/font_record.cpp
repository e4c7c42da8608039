#include "model/font_record.h"

#include <algorithm>
#include <cstring>

#include "common/code_page.h"

namespace {

std::string_view uptoNul(std::string_view s) {
    // Without a NUL, find returns npos, the largest value, and min falls back to the whole length.
    // The result is a view of the caller's characters.
    return s.substr(0, std::min(s.find('\0'), s.size()));
}

}  // namespace

FontRecord makeFontRecord(const char* faceName, int points, int weight, unsigned styleBits, int width,
                          int escapement, int orientation, int charSet, int outPrecision, int clipPrecision,
                          int quality, int pitchAndFamily) {
    FontRecord r{};
    // Twelve points give -240.
    r.lfHeight = static_cast<std::int16_t>(-20 * points);
    r.lfWidth = static_cast<std::int16_t>(width);
    r.lfEscapement = static_cast<std::int16_t>(escapement);
    r.lfOrientation = static_cast<std::int16_t>(orientation);
    r.lfWeight = static_cast<std::int16_t>(weight == 0 ? 400 : weight);
    r.lfItalic = (styleBits & kFontItalic) ? 1 : 0;
    r.lfUnderline = (styleBits & kFontUnderline) ? 1 : 0;
    r.lfStrikeOut = (styleBits & kFontStrikeOut) ? 1 : 0;
    r.lfCharSet = static_cast<std::uint8_t>(charSet);
    r.lfOutPrecision = static_cast<std::uint8_t>(outPrecision);
    r.lfClipPrecision = static_cast<std::uint8_t>(clipPrecision);
    r.lfQuality = static_cast<std::uint8_t>(quality);
    r.lfPitchAndFamily = static_cast<std::uint8_t>(pitchAndFamily);
    if (faceName != nullptr) {
        std::string_view name = uptoNul(faceName);
        // At most 31 bytes are copied into the zeroed field, so the last byte stays NUL.
        std::memcpy(r.lfFaceName, name.data(), std::min<std::size_t>(name.size(), sizeof r.lfFaceName - 1));
    }
    return r;
}

void storeFaceName(FontRecord& record, FontRecordExt& ext, std::string_view narrowName) {
    std::string_view name = uptoNul(narrowName);
    std::memset(record.lfFaceName, 0, sizeof record.lfFaceName);
    std::memcpy(record.lfFaceName, name.data(),
                std::min<std::size_t>(name.size(), sizeof record.lfFaceName - 1));
    // The converted name carries its NUL as its last unit, so a name shorter than the field keeps it.
    std::u16string wide = toWide(name, CP_ACP);
    std::memset(ext.wideFaceName, 0, sizeof ext.wideFaceName);
    constexpr std::size_t kUnits = sizeof ext.wideFaceName / sizeof(char16_t);
    // "Arial" copies 6 units including its NUL; a name of 32 units or more fills the field and
    // leaves no NUL.
    std::memcpy(ext.wideFaceName, wide.data(), std::min(wide.size(), kUnits) * sizeof(char16_t));
}
