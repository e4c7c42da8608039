// Conversions between UTF-16, UTF-8 and Windows-1252 used throughout the platform. None of them
// fails: what cannot be represented becomes U+FFFD (Unicode forms) or '?' (Windows-1252).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qd {

// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Same as utf16ToUtf8, and tells whether the input held no lone surrogate.
std::string utf16ToUtf8(std::u16string_view text, bool& wellFormed);

// The number of bytes utf16ToUtf8 makes of the text.
std::size_t utf8Length(std::u16string_view text);

// Writes utf16ToUtf8's bytes to out, which has room for utf8Length(text) of them; returns that count.
std::size_t utf16ToUtf8(std::u16string_view text, char* out, bool& wellFormed);

// Each maximal ill-formed subsequence becomes one U+FFFD; a byte-order mark is kept as U+FEFF.
std::u16string utf8ToUtf16(std::string_view text);

// Same as utf8ToUtf16, and tells whether the input was well-formed.
std::u16string utf8ToUtf16(std::string_view text, bool& wellFormed);

// Writes utf8ToUtf16's units to out, which has room for text.size() of them (never more are made);
// returns how many it wrote.
std::size_t utf8ToUtf16(std::string_view text, char16_t* out, bool& wellFormed);

// Every byte maps: the five unassigned bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D to the same-numbered units.
std::u16string cp1252ToUtf16(std::string_view text);

// One '?' for every character without a Windows-1252 byte (a surrogate pair is one character),
// no best-fit substitutes.
std::string utf16ToCp1252(std::u16string_view text);

// Same, with the given byte in place of '?', telling whether it was needed.
std::string utf16ToCp1252(std::u16string_view text, char defaultChar, bool& usedDefault);

}  // namespace qd
