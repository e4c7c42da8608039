// CSS text in UTF-8 to tokens, one at a time. The text is read a code point at a time as it goes,
// its newlines and NUL characters normalised on the way, so it is never held decoded.
#pragma once

#include <string>

#include "companion/css_token.h"

namespace css {

class Tokenizer {
  public:
    explicit Tokenizer(std::string text);
    // The next token; Eof at the end, and again on every call after.
    Token next();

  private:
    struct CodePoint {
        char32_t value;
        // Bytes of the text it takes; 0 at the end.
        std::size_t length;
    };
    CodePoint at(std::size_t offset) const;
    char32_t peek(std::size_t ahead = 0) const;
    char32_t take();
    bool atEnd() const { return position_ >= text_.size(); }
    void skipComments();
    bool startsEscape(std::size_t ahead = 0) const;
    bool startsIdentifier(std::size_t ahead = 0) const;
    bool startsNumber(std::size_t ahead = 0) const;
    bool startsUnicodeRange() const;
    char32_t consumeEscape();
    std::u32string consumeName();
    void consumeNumber(Token& token);
    Token consumeNumeric();
    Token consumeIdentLike();
    Token consumeString(char32_t ending);
    Token consumeUrl();
    void consumeBadUrlRemnants();
    Token consumeUnicodeRange();

    std::string text_;
    // A byte offset, always at the start of a code point.
    std::size_t position_ = 0;
};

}  // namespace css
