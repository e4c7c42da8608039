/*
 * Decides whether a style sheet's bytes are UTF-8 or Windows-1252 and turns them into UTF-8 text
 * or code points. A byte order mark decides first, then a known @charset label, then whether the
 * bytes are valid UTF-8. Checking and decoding both go through decodeUtf8Step(), so they agree on
 * what is malformed.
 */
#include "companion/css_decoder.h"

#include <array>
#include <cstdint>

#include "companion/windows_1252.h"

namespace css {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCharsetOpening = "@charset \"";
// The rule has to close within the first 1024 bytes to count.
constexpr std::size_t kCharsetWindow = 1024;

// Labels are listed in lower case because the name compared with them has been lowered by
// normalisedLabel().
constexpr std::array<std::string_view, 17> kWindows1252Labels = {
    "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
    "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
    "us-ascii",       "windows-1252", "x-cp1252"};
// UTF-16 labels count as UTF-8: an @charset rule that could be read at all was not UTF-16.
constexpr std::array<std::string_view, 15> kUtf8Labels = {
    "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8",           "utf8",  "x-unicode20utf8",
    "unicodefffe",       "utf-16be",      "csunicode",     "iso-10646-ucs-2", "ucs-2", "unicode",
    "unicodefeff",       "utf-16",        "utf-16le"};

bool isAsciiWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string normalisedLabel(std::string_view label) {
    while (!label.empty() && isAsciiWhitespace(label.front())) label.remove_prefix(1);
    while (!label.empty() && isAsciiWhitespace(label.back())) label.remove_suffix(1);
    std::string lower(label);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::optional<std::string_view> charsetLabel(std::string_view bytes) {
    if (!bytes.starts_with(kCharsetOpening)) return std::nullopt;
    std::string_view window = bytes.substr(0, kCharsetWindow);
    std::size_t quote = window.find('"', kCharsetOpening.size());
    // The semicolon must follow the quote directly and lie within the window too. In '@charset
    // "utf-8";' the opening takes 10 bytes, the quote is at 15 and the semicolon at 16, which
    // leaves a label of 5 bytes.
    if (quote == std::string_view::npos || quote + 1 >= window.size() || window[quote + 1] != ';') {
        return std::nullopt;
    }
    return window.substr(kCharsetOpening.size(), quote - kCharsetOpening.size());
}

}  // namespace

// The index must lie inside the bytes. The returned length is at least 1, so a loop that adds it
// always advances.
Utf8Step decodeUtf8Step(std::string_view bytes, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = at(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t needed = 0;
    char32_t codePoint = 0;
    // Range allowed for the second byte. The lead bytes below narrow it: E0 and F0 to refuse
    // overlong forms, ED to refuse surrogates, F4 to refuse values above U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
        needed = 2;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
        needed = 3;
        codePoint = lead & 0x07;
    } else {
        // A stray continuation byte, or a lead that could only start an overlong or too large
        // value.
        return {std::nullopt, 1};
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < needed; ++k) {
        if (i + length >= bytes.size()) return {std::nullopt, length};
        unsigned char next = at(i + length);
        // The offending byte is not counted in the length, so the next step tries it as a lead: E2
        // 82 41 gives one failure of length 2, then "A".
        if (next < lower || next > upper) return {std::nullopt, length};
        // Only the second byte has a narrowed range; later ones take the full one.
        lower = 0x80;
        upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        codePoint = (codePoint << 6) | (next & 0x3F);
        ++length;
    }
    return {codePoint, length};
}

std::optional<Encoding> encodingFromLabel(std::string_view label) {
    std::string name = normalisedLabel(label);
    for (std::string_view known : kWindows1252Labels) {
        if (name == known) return Encoding::Windows1252;
    }
    for (std::string_view known : kUtf8Labels) {
        if (name == known) return Encoding::Utf8;
    }
    return std::nullopt;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        Utf8Step step = decodeUtf8Step(bytes, i);
        if (!step.codePoint) return false;
        i += step.length;
    }
    return true;
}

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string text;
    // Each step uses at least one byte and yields one code point, so this is enough room.
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Utf8Step step = decodeUtf8Step(bytes, i);
        text.push_back(step.codePoint.value_or(U'\uFFFD'));
        i += step.length;
    }
    return text;
}

Encoding detectEncoding(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) return Encoding::Utf8;
    if (std::optional<std::string_view> label = charsetLabel(bytes)) {
        // An unknown label is ignored, and the validity check below decides.
        if (std::optional<Encoding> named = encodingFromLabel(*label)) return *named;
    }
    // Plain ASCII passes as UTF-8; a single malformed sequence makes the whole sheet Windows-1252.
    return isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252;
}

void appendUtf8(std::string& out, char32_t c) {
    // Surrogates and values past the Unicode range have no UTF-8 form, so the replacement
    // character is written.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    if (c < 0x800) {
        // The lead byte carries the top bits and the shared last line the low six: U+00E9 becomes
        // C3 A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else {
        if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

Utf8StyleSheet utf8StyleSheet(std::string_view bytes) {
    Encoding encoding = detectEncoding(bytes);
    if (encoding == Encoding::Windows1252) {
        std::string text;
        text.reserve(bytes.size());
        // Without the cast, bytes from 0x80 up would turn negative where char is signed.
        for (char c : bytes) appendUtf8(text, windows1252ToCodePoint(static_cast<unsigned char>(c)));
        return {std::move(text), encoding};
    }
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    // Malformed sequences, possible when a mark or label chose UTF-8, are copied unchanged here;
    // decodeUtf8() replaces them.
    return {std::string(bytes), encoding};
}

DecodedStyleSheet decodeStyleSheet(std::string_view bytes) {
    Utf8StyleSheet utf8 = utf8StyleSheet(bytes);
    // The encoding reported is the one detected in the source bytes, although the text was decoded
    // from UTF-8.
    return {decodeUtf8(utf8.text), utf8.encoding};
}

}  // namespace css
