/*
 * Turns raw decoded fields into display text. Quoting walks the UTF-16 units, joins surrogate
 * pairs into code points and writes UTF-8 or escapes. The face-name functions stop at the first
 * NUL or the end of the fixed array, whichever comes first, and the range function maps 1-based
 * positions to string offsets.
 */
#include "host/decoded_text.h"

#include <algorithm>

#include "qdplatform/windows.h"

namespace qdhost {

namespace {

const char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, uint32_t unit) {
    out += "\\u";
    // Works from the high digit down: 0x001F at shifts 12, 8, 4 and 0 gives 001f.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The size of the code point picks the byte count: U+00E9 is below 0x800 and becomes C3 A9. Lone
// surrogates must be kept out, because their three-byte form is not valid UTF-8.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHigh(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::string quoteText(std::u16string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const uint32_t u = s[i];
        switch (u) {
            case '"':
                out += "\\\"";
                // Continues the outer loop, so a character with a short escape is not written
                // again below the switch.
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (u < 0x20) {
            appendEscape(out, u);
        } else if (isHigh(u) && i + 1 < s.size() && isLow(s[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is then
            // skipped, or it would be escaped as a lone surrogate.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00u));
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            appendEscape(out, u);
        } else {
            appendUtf8(out, u);
        }
    }
    out += '"';
    return out;
}

std::u16string faceName(const DecodedFontRecord& font) {
    size_t length = 0;
    while (length < font.lfFaceName.size() && font.lfFaceName[length] != 0) ++length;
    // MultiByteToWideChar treats a length of zero as an error, so an empty name returns here.
    if (length == 0) return {};
    std::u16string out(length, u'\0');
    const int converted =
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(font.lfFaceName.data()),
                            static_cast<int>(length), out.data(), static_cast<int>(length));
    // A multi-byte character yields fewer units than bytes, so the spare units are cut off; a
    // failed conversion gives an empty name.
    out.resize(converted > 0 ? static_cast<size_t>(converted) : 0);
    return out;
}

std::u16string wideFaceName(const DecodedFontRecordExt& ext) {
    size_t length = 0;
    while (length < ext.wideFaceName.size() && ext.wideFaceName[length] != 0) ++length;
    return std::u16string(ext.wideFaceName.data(), length);
}

std::u16string textRange(const DecodedTextBlock& block, uint32_t first, uint32_t last) {
    if (first == 0 || first > last || first > block.text.size()) return {};
    // With five characters of text, the range 2 to 9 ends at 5 and yields substr(1, 4), characters
    // 2 to 5.
    const size_t end = std::min<size_t>(last, block.text.size());
    return block.text.substr(first - 1, end - (first - 1));
}

}  // namespace qdhost
