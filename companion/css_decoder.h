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

// The encoding an @charset label chooses, or none for a label that leaves the choice to the bytes.
std::optional<Encoding> encodingFromLabel(std::string_view label);
Encoding detectEncoding(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Each maximal invalid subsequence becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
// The byte order mark, when there is one, is not part of the text.
DecodedStyleSheet decodeStyleSheet(std::string_view bytes);

}  // namespace css
