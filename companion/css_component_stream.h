// Component values read one at a time, front to back. The whole input is one list; the contents of
// a block or function that the reader steps into are a list of their own, which ends at its end. A
// block can be stepped into or skipped without being built, so a reader over text holds only the
// value in hand, never the text's whole tree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "companion/css_syntax_tree.h"
#include "companion/css_tokenizer.h"

namespace css {

// A function's name or an opening bracket: the token starts a value with values inside.
bool opensValue(TokenType type);

class ComponentStream {
  public:
    virtual ~ComponentStream() = default;

    // The end of the input, or of the block or function stepped into last.
    virtual bool atEnd() = 0;
    // Before atEnd(): the token that leads the next value: its own token, a function's name or a
    // block's opening bracket.
    virtual const Token& peek() = 0;
    // The next value, whole (a function or block with everything inside).
    virtual ComponentValue take() = 0;
    // The next value with the values inside it, but those without theirs: a function or block
    // inside comes as its name or bracket alone, its contents passed over unbuilt.
    virtual ComponentValue takeShallow() = 0;
    virtual void skip() = 0;
    // The next value is a block or function: its contents are read from here on, up to leaveBlock().
    virtual void enterBlock() = 0;
    // The rest of the block or function stepped into last is passed over; reading goes on after it.
    virtual void leaveBlock() = 0;

    bool nextIs(TokenType type) { return !atEnd() && peek().type == type; }
    void skipWhitespace() {
        while (nextIs(TokenType::Whitespace)) skip();
    }
    // The next value is a block or function: it is passed over.
    void skipBlock() {
        enterBlock();
        leaveBlock();
    }
    // The next value is a block or function: its contents.
    ComponentValues takeBlockContents();
};

// Over the tokens of a text.
class TokenComponentStream final : public ComponentStream {
  public:
    // The text in UTF-8.
    explicit TokenComponentStream(std::string text) : tokenizer_(std::move(text)) {}

    bool atEnd() override;
    const Token& peek() override;
    ComponentValue take() override;
    ComponentValue takeShallow() override;
    void skip() override;
    void enterBlock() override;
    void leaveBlock() override;

  private:
    Token takeToken();
    ComponentValue build(bool shallow);
    void skipUpTo(TokenType closing);

    Tokenizer tokenizer_;
    Token next_;
    bool peeked_ = false;
    // The closing brackets of the blocks stepped into and not yet left, innermost last.
    std::vector<TokenType> closings_;
};

// Over values that were read before.
class ValueComponentStream final : public ComponentStream {
  public:
    explicit ValueComponentStream(ComponentValues values) { levels_.push_back(Level{std::move(values)}); }

    bool atEnd() override;
    const Token& peek() override;
    ComponentValue take() override;
    ComponentValue takeShallow() override;
    void skip() override;
    void enterBlock() override;
    void leaveBlock() override;

  private:
    struct Level {
        ComponentValues values;
        std::size_t next = 0;
    };
    std::vector<Level> levels_;
};

}  // namespace css
