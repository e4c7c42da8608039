/*
 * Lowers text one code point at a time into a byte string of the same length, so matching a
 * keyword is a plain equality test.
 */
#include "companion/css_keyword.h"

namespace css {

std::string asciiLower(const std::u32string& text) {
    std::string lower;
    lower.reserve(text.size());
    for (char32_t c : text) {
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        lower.push_back(c < 0x80 ? static_cast<char>(c) : '\x7F');
    }
    return lower;
}

bool isKeyword(const std::u32string& text, std::string_view lowerKeyword) {
    return asciiLower(text) == lowerKeyword;
}

}  // namespace css
