// The tokens of CSS text.
#pragma once

#include <cstdint>
#include <string>

namespace css {

enum class TokenType : std::uint8_t {
    Ident,
    Function,
    AtKeyword,
    Hash,
    String,
    BadString,
    Url,
    BadUrl,
    Delim,
    Number,
    Percentage,
    Dimension,
    UnicodeRange,
    IncludeMatch,    // ~=
    DashMatch,       // |=
    PrefixMatch,     // ^=
    SuffixMatch,     // $=
    SubstringMatch,  // *=
    Column,          // ||
    Whitespace,
    Cdo,  // <!--
    Cdc,  // -->
    Colon,
    Semicolon,
    Comma,
    OpenSquare,
    CloseSquare,
    OpenParen,
    CloseParen,
    OpenCurly,
    CloseCurly,
    Eof
};

struct Token {
    TokenType type = TokenType::Eof;
    // The name of an ident, function, at-keyword or hash; the text of a string or url; the unit of
    // a dimension.
    std::u32string value;
    // The number as written ("+45.0"), for numbers, percentages and dimensions.
    std::u32string representation;
    double number = 0;
    bool isInteger = false;
    // A hash whose name would also be an identifier (an id selector).
    bool isIdHash = false;
    char32_t delim = 0;
    std::uint32_t rangeStart = 0;
    std::uint32_t rangeEnd = 0;
    // A string or url that the end of the text cut short.
    bool endedByEof = false;

    bool isDelim(char32_t c) const { return type == TokenType::Delim && delim == c; }
};

}  // namespace css
