// CSS text to tokens, one at a time, after the text's newlines and NUL characters are normalised.
#pragma once

#include <string>

#include "companion/css_token.h"

namespace css {

class Tokenizer {
  public:
    explicit Tokenizer(std::u32string text);
    // The next token; Eof at the end, and again on every call after.
    Token next();

  private:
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

    std::u32string text_;
    std::size_t position_ = 0;
};

}  // namespace css
