// The bytes of a stylesheet to code points. The text is UTF-8 when it starts with a UTF-8 byte order
// mark or says so in an @charset rule; Windows-1252 when its @charset names that page (or Latin-1 or
// ASCII, which it covers); otherwise UTF-8 when the bytes are valid UTF-8, else Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace css {

enum class Encoding { Utf8, Windows1252 };

struct DecodedStyleSheet {
    std::u32string text;
    Encoding encoding;
};

// The same text in UTF-8. Bytes read as UTF-8 stay as they are, bad sequences included (a reader
// takes each maximal bad sequence as one U+FFFD); Windows-1252 bytes are converted.
struct Utf8StyleSheet {
    std::string text;
    Encoding encoding;
};

// One step of the UTF-8 decoder: the code point at bytes[i] or none for a bad sequence, and how
// many bytes it took (a bad sequence takes its longest valid-looking prefix, at least one byte).
struct Utf8Step {
    std::optional<char32_t> codePoint;
    std::size_t length;
};

// The encoding an @charset label chooses, or none for a label that leaves the choice to the bytes.
std::optional<Encoding> encodingFromLabel(std::string_view label);
Encoding detectEncoding(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
Utf8Step decodeUtf8Step(std::string_view bytes, std::size_t i);
// Each maximal invalid subsequence becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codePoint);
// Surrogates and values past U+10FFFF become U+FFFD, as CSS reads them.
std::string encodeUtf8(std::u32string_view text);
// The byte order mark, when there is one, is not part of the text.
Utf8StyleSheet utf8StyleSheet(std::string_view bytes);
DecodedStyleSheet decodeStyleSheet(std::string_view bytes);

}  // namespace css
