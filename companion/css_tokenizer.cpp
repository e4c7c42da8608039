/*
 * Turns CSS text into tokens, one per call of next, decoding the UTF-8 bytes as it goes. at reads
 * one code point and folds line ends and bad input; peek and take are built on it, so the other
 * methods see only normalised characters. next passes over comments, looks at the first character
 * and hands over to a consume method, while the starts methods look ahead without moving.
 * position_ carries the progress from call to call as a byte offset, so stepping it by a constant
 * is right only across characters known to be one byte long.
 */
#include "companion/css_tokenizer.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>
#include <string>

#include "companion/css_decoder.h"

namespace css {
namespace {

// A NUL in the text reads as U+FFFD, so 0 can stand for the end of the text.
constexpr char32_t kEnd = 0;
// Stands in for a NUL, malformed UTF-8 and escapes that name no valid character.
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char32_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Call it only after isHexDigit: any other character falls through to the last line and gives a
// meaningless number.
int hexValue(char32_t c) {
    if (isDigit(c)) return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return static_cast<int>(c - 'A' + 10);
}
bool isLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// U+FFFD is above 0x80, so a NUL or a bad byte becomes part of a name instead of ending it.
bool isNameStart(char32_t c) {
    return isLetter(c) || c >= 0x80 || c == '_';
}
bool isNameChar(char32_t c) {
    return isNameStart(c) || isDigit(c) || c == '-';
}
// CR and form feed are absent because at() has already turned them into LF.
bool isWhitespace(char32_t c) {
    return c == '\n' || c == '\t' || c == ' ';
}
// NUL is left out because at() turns one in the text into U+FFFD.
bool isNonPrintable(char32_t c) {
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}
bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

Token simple(TokenType type) {
    Token token;
    token.type = type;
    return token;
}

Token delimToken(char32_t c) {
    Token token;
    token.type = TokenType::Delim;
    token.delim = c;
    return token;
}

// The representation holds only ASCII digits, signs, '.', 'e' and 'E'.
double numberValue(const std::u32string& representation) {
    std::string ascii;
    ascii.reserve(representation.size());
    for (char32_t c : representation) ascii.push_back(static_cast<char>(c));
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    // std::from_chars accepts a leading minus but not a plus.
    if (first != last && *first == '+') ++first;
    double value = 0;
    // On out_of_range from_chars leaves value as it was, so the result comes from the text
    // instead: 1e999 gives the largest double, -1e-999 gives -0.0.
    if (std::from_chars(first, last, value).ec != std::errc::result_out_of_range) return value;
    // Too large or too small for a double: the nearest one that is.
    bool negative = first != last && *first == '-';
    std::string_view digits(first, static_cast<std::size_t>(last - first));
    std::size_t exponent = digits.find_first_of("eE");
    bool tiny = (exponent != std::string_view::npos && digits.substr(exponent + 1).starts_with('-')) ||
                digits.find_first_of("123456789") > digits.find_first_of(".eE");
    if (tiny) return negative ? -0.0 : 0.0;
    double huge = std::numeric_limits<double>::max();
    return negative ? -huge : huge;
}

}  // namespace

Tokenizer::Tokenizer(std::string text) : text_(std::move(text)) {}

// CSS reads a CR LF pair, a CR or a form feed as one LF, a NUL as U+FFFD, and a bad UTF-8 sequence
// as U+FFFD; every other byte of ASCII is itself.
Tokenizer::CodePoint Tokenizer::at(std::size_t offset) const {
    // Length 0 marks the end: take then leaves position_ where it is, and peek stops counting.
    if (offset >= text_.size()) return {kEnd, 0};
    auto byte = static_cast<unsigned char>(text_[offset]);
    if (byte >= 0x80) {
        Utf8Step step = decodeUtf8Step(text_, offset);
        return {step.codePoint.value_or(kReplacement), step.length};
    }
    switch (byte) {
        case '\r':
            // Both bytes of a CR LF pair go as one character, so a line break counts once in any
            // lookahead.
            return {'\n', offset + 1 < text_.size() && text_[offset + 1] == '\n' ? 2u : 1u};
        case '\f':
            return {'\n', 1};
        case 0:
            return {kReplacement, 1};
        default:
            return {byte, 1};
    }
}

// ahead counts code points, not bytes, so each call decodes again from position_ and its cost
// grows with ahead.
char32_t Tokenizer::peek(std::size_t ahead) const {
    std::size_t offset = position_;
    for (; ahead > 0; --ahead) {
        std::size_t length = at(offset).length;
        if (length == 0) return kEnd;
        offset += length;
    }
    return at(offset).value;
}

char32_t Tokenizer::take() {
    CodePoint next = at(position_);
    position_ += next.length;
    return next.value;
}

void Tokenizer::skipComments() {
    // The loop takes comments that follow each other directly.
    while (peek() == '/' && peek(1) == '*') {
        // Searching from two bytes on keeps the opening star from also serving as the closing one.
        // A byte search cannot hit inside a multibyte character, as UTF-8 uses no ASCII bytes
        // there. An unclosed comment runs to the end of the text.
        std::size_t close = text_.find("*/", position_ + 2);
        position_ = close == std::string::npos ? text_.size() : close + 2;
    }
}

// A backslash at the very end also counts, since peek gives kEnd after it; consumeEscape then
// yields U+FFFD.
bool Tokenizer::startsEscape(std::size_t ahead) const {
    return peek(ahead) == '\\' && peek(ahead + 1) != '\n';
}

bool Tokenizer::startsIdentifier(std::size_t ahead) const {
    char32_t first = peek(ahead);
    // A hyphen alone is not enough: "-a" and "--" start an identifier, "-1" does not.
    if (first == '-') {
        char32_t second = peek(ahead + 1);
        return isNameStart(second) || second == '-' || startsEscape(ahead + 1);
    }
    if (isNameStart(first)) return true;
    return startsEscape(ahead);
}

// Up to three characters decide, as in "+.5"; "+." and "." with no digit after them are not
// numbers.
bool Tokenizer::startsNumber(std::size_t ahead) const {
    char32_t first = peek(ahead);
    if (first == '+' || first == '-') {
        char32_t second = peek(ahead + 1);
        return isDigit(second) || (second == '.' && isDigit(peek(ahead + 2)));
    }
    if (first == '.') return isDigit(peek(ahead + 1));
    return isDigit(first);
}

// next must test this before isNameStart, or "u+26" would be read as the identifier u and the
// number +26.
bool Tokenizer::startsUnicodeRange() const {
    return (peek() == 'u' || peek() == 'U') && peek(1) == '+' && (isHexDigit(peek(2)) || peek(2) == '?');
}

// The backslash is already consumed.
char32_t Tokenizer::consumeEscape() {
    if (atEnd()) return kReplacement;
    char32_t c = take();
    // Callers have ruled out a newline, so any character that is not a hex digit stands for
    // itself.
    if (!isHexDigit(c)) return c;
    char32_t value = static_cast<char32_t>(hexValue(c));
    // Six digits give at most 0xFFFFFF, so value cannot overflow before the range check below.
    for (int digits = 1; digits < 6 && isHexDigit(peek()); ++digits) {
        value = value * 16 + static_cast<char32_t>(hexValue(take()));
    }
    // One white space character ends the digits and belongs to the escape: "\26 B" is "&B", while
    // "\26B" is the single character U+026B.
    if (isWhitespace(peek())) take();
    if (value == 0 || isSurrogate(value) || value > kMaxCodePoint) return kReplacement;
    return value;
}

std::u32string Tokenizer::consumeName() {
    std::u32string name;
    for (;;) {
        if (isNameChar(peek())) {
            name.push_back(take());
        } else if (startsEscape()) {
            take();
            // The escape is added decoded, so a name can hold characters that isNameChar refuses,
            // such as a space.
            name.push_back(consumeEscape());
        } else {
            return name;
        }
    }
}

void Tokenizer::consumeNumber(Token& token) {
    std::u32string& repr = token.representation;
    token.isInteger = true;
    if (peek() == '+' || peek() == '-') repr.push_back(take());
    while (isDigit(peek())) repr.push_back(take());
    // The dot needs a digit after it: "1." is the number 1 and then a delimiter.
    if (peek() == '.' && isDigit(peek(1))) {
        token.isInteger = false;
        repr.push_back(take());
        while (isDigit(peek())) repr.push_back(take());
    }
    // Looking past the e keeps units whole: "1em" is a dimension with the unit em, while "1e3" is
    // the number 1000, not marked as an integer.
    bool exponent = (peek() == 'e' || peek() == 'E') &&
                    (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))));
    if (exponent) {
        token.isInteger = false;
        repr.push_back(take());
        if (peek() == '+' || peek() == '-') repr.push_back(take());
        while (isDigit(peek())) repr.push_back(take());
    }
    token.number = numberValue(repr);
}

Token Tokenizer::consumeNumeric() {
    Token token;
    consumeNumber(token);
    // The unit must touch the number: "10px" is one dimension, "10 px" a number, white space and
    // an identifier.
    if (startsIdentifier()) {
        token.type = TokenType::Dimension;
        token.value = consumeName();
    } else if (peek() == '%') {
        take();
        token.type = TokenType::Percentage;
    } else {
        token.type = TokenType::Number;
    }
    return token;
}

Token Tokenizer::consumeIdentLike() {
    Token token;
    token.value = consumeName();
    const std::u32string& name = token.value;
    // The OR with 0x20 folds ASCII case. The name is already decoded, so a spelling with escapes
    // counts as well.
    bool isUrl =
        name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
    if (isUrl && peek() == '(') {
        take();
        while (isWhitespace(peek()) && isWhitespace(peek(1))) take();
        // One white space character is left if there was any, so that before a quote it comes out
        // as its own token: url( "a") is a function, white space, a string and a closing
        // parenthesis.
        char32_t c = peek();
        bool quoted = c == '"' || c == '\'' || (isWhitespace(c) && (peek(1) == '"' || peek(1) == '\''));
        if (quoted) {
            token.type = TokenType::Function;
            return token;
        }
        // Unquoted text is read as one token here, or its colons and slashes would come out as
        // delimiters and punctuation.
        return consumeUrl();
    }
    if (peek() == '(') {
        take();
        token.type = TokenType::Function;
        return token;
    }
    token.type = TokenType::Ident;
    return token;
}

// The opening quote is already consumed and is passed as ending; the other kind of quote is plain
// text inside the string.
Token Tokenizer::consumeString(char32_t ending) {
    Token token;
    token.type = TokenType::String;
    for (;;) {
        if (atEnd()) {
            token.endedByEof = true;
            return token;
        }
        char32_t c = peek();
        if (c == ending) {
            take();
            return token;
        }
        if (c == '\n') {
            // The newline stays for the next token.
            return simple(TokenType::BadString);
        }
        take();
        if (c == '\\') {
            // A backslash that ends the text adds nothing; the next turn of the loop reports the
            // end.
            if (atEnd()) continue;
            if (peek() == '\n') {
                // An escaped newline continues the string on the next line and leaves no trace in
                // the value.
                take();
                continue;
            }
            token.value.push_back(consumeEscape());
            continue;
        }
        token.value.push_back(c);
    }
}

// The opening parenthesis is already consumed.
Token Tokenizer::consumeUrl() {
    Token token;
    token.type = TokenType::Url;
    while (isWhitespace(peek())) take();
    for (;;) {
        if (atEnd()) {
            token.endedByEof = true;
            return token;
        }
        char32_t c = take();
        if (c == ')') return token;
        // White space may only trail: the closing parenthesis or the end of the text must follow,
        // so "url(a b)" is a BadUrl.
        if (isWhitespace(c)) {
            while (isWhitespace(peek())) take();
            if (atEnd()) {
                token.endedByEof = true;
                return token;
            }
            if (peek() == ')') {
                take();
                return token;
            }
            consumeBadUrlRemnants();
            return simple(TokenType::BadUrl);
        }
        if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
            consumeBadUrlRemnants();
            return simple(TokenType::BadUrl);
        }
        if (c == '\\') {
            // This also holds at the end of the text, where the url gains a U+FFFD; a string drops
            // such a backslash.
            if (peek() != '\n') {
                token.value.push_back(consumeEscape());
                continue;
            }
            consumeBadUrlRemnants();
            return simple(TokenType::BadUrl);
        }
        token.value.push_back(c);
    }
}

// Passes over the rest of a broken url up to its closing parenthesis, so that the next token
// starts after it and not in its middle.
void Tokenizer::consumeBadUrlRemnants() {
    for (;;) {
        if (atEnd()) return;
        // An escaped closing parenthesis does not end the url, so the pair is taken together.
        if (startsEscape()) {
            take();
            consumeEscape();
            continue;
        }
        if (take() == ')') return;
    }
}

// The "u+" is already consumed.
Token Tokenizer::consumeUnicodeRange() {
    Token token;
    token.type = TokenType::UnicodeRange;
    std::uint32_t start = 0;
    int digits = 0;
    while (digits < 6 && isHexDigit(peek())) {
        start = start * 16 + static_cast<std::uint32_t>(hexValue(take()));
        ++digits;
    }
    int wildcards = 0;
    // Digits and question marks share six places, which keeps start * span below within 24 bits.
    while (digits + wildcards < 6 && peek() == '?') {
        take();
        ++wildcards;
    }
    if (wildcards > 0) {
        std::uint32_t span = 1;
        for (int i = 0; i < wildcards; ++i) span *= 16;
        token.rangeStart = start * span;
        token.rangeEnd = start * span + span - 1;
        return token;
    }
    token.rangeStart = start;
    token.rangeEnd = start;
    // The hyphen is taken only with a hex digit after it; otherwise it is left for the next token.
    // A range with wildcards has already returned and takes no end.
    if (peek() == '-' && isHexDigit(peek(1))) {
        take();
        std::uint32_t end = 0;
        for (int endDigits = 0; endDigits < 6 && isHexDigit(peek()); ++endDigits) {
            end = end * 16 + static_cast<std::uint32_t>(hexValue(take()));
        }
        token.rangeEnd = end;
    }
    return token;
}

// Comments give no token, so white space on both sides of one makes two Whitespace tokens in a
// row. Once the text is used up, further calls keep giving Eof.
Token Tokenizer::next() {
    skipComments();
    if (atEnd()) return simple(TokenType::Eof);
    char32_t c = peek();
    if (isWhitespace(c)) {
        while (isWhitespace(peek())) take();
        return simple(TokenType::Whitespace);
    }
    if (isDigit(c)) return consumeNumeric();
    if (startsUnicodeRange()) {
        // The u and the plus are one byte each.
        position_ += 2;
        return consumeUnicodeRange();
    }
    if (isNameStart(c)) return consumeIdentLike();
    take();
    switch (c) {
        case '"':
        case '\'':
            return consumeString(c);
        case '#':
            if (isNameChar(peek()) || startsEscape()) {
                Token token;
                token.type = TokenType::Hash;
                // Tested before consumeName moves position_: "#1a" is a hash, but not an id.
                token.isIdHash = startsIdentifier();
                token.value = consumeName();
                return token;
            }
            return delimToken(c);
        case '$':
        case '*':
        case '^':
        case '~':
            if (peek() == '=') {
                take();
                return simple(c == '$'   ? TokenType::SuffixMatch
                              : c == '*' ? TokenType::SubstringMatch
                              : c == '^' ? TokenType::PrefixMatch
                                         : TokenType::IncludeMatch);
            }
            return delimToken(c);
        case '|':
            if (peek() == '=') {
                take();
                return simple(TokenType::DashMatch);
            }
            if (peek() == '|') {
                take();
                return simple(TokenType::Column);
            }
            return delimToken(c);
        case '(':
            return simple(TokenType::OpenParen);
        case ')':
            return simple(TokenType::CloseParen);
        case '[':
            return simple(TokenType::OpenSquare);
        case ']':
            return simple(TokenType::CloseSquare);
        case '{':
            return simple(TokenType::OpenCurly);
        case '}':
            return simple(TokenType::CloseCurly);
        case ',':
            return simple(TokenType::Comma);
        case ':':
            return simple(TokenType::Colon);
        case ';':
            return simple(TokenType::Semicolon);
        case '+':
        case '.':
            // The character is one byte, so this puts it back for startsNumber and consumeNumeric,
            // which read the sign or dot themselves.
            --position_;
            if (startsNumber()) return consumeNumeric();
            ++position_;
            return delimToken(c);
        case '-':
            --position_;
            if (startsNumber()) return consumeNumeric();
            // This has to come before startsIdentifier, which accepts "--" and would make a name
            // of the two hyphens in "-->".
            if (peek(1) == '-' && peek(2) == '>') {
                position_ += 3;
                return simple(TokenType::Cdc);
            }
            if (startsIdentifier()) return consumeIdentLike();
            ++position_;
            return delimToken(c);
        case '<':
            // Anything short of the full "<!--" leaves '<' a delimiter, and what follows it is
            // read afresh.
            if (peek() == '!' && peek(1) == '-' && peek(2) == '-') {
                position_ += 3;
                return simple(TokenType::Cdo);
            }
            return delimToken(c);
        case '@':
            if (startsIdentifier()) {
                Token token;
                token.type = TokenType::AtKeyword;
                token.value = consumeName();
                return token;
            }
            return delimToken(c);
        case '\\':
            if (peek() != '\n') {
                // The backslash goes back because consumeName has to see the whole escape to start
                // a name with it.
                --position_;
                return consumeIdentLike();
            }
            return delimToken(c);
        default:
            // A character that fits no case becomes a delimiter, so next gives a token for any
            // text.
            return delimToken(c);
    }
}

}  // namespace css
