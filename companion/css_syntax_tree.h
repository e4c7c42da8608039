// What the CSS parser makes of tokens: component values, rules and declarations.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "companion/css_token.h"

namespace css {

// A token, a function (its token names it) or a block (its token is the opening bracket), with the
// component values inside. Nesting may be as deep as the text makes it, so destruction never
// recurses; values are moved, never copied.
class ComponentValue {
  public:
    enum class Kind { Token, Function, Block };

    ComponentValue(Kind kind, Token token) : kind_(kind), token_(std::move(token)) {}
    ComponentValue(ComponentValue&&) noexcept = default;
    ComponentValue& operator=(ComponentValue&&) noexcept = default;
    ComponentValue(const ComponentValue&) = delete;
    ComponentValue& operator=(const ComponentValue&) = delete;
    ~ComponentValue();

    Kind kind() const { return kind_; }
    const Token& token() const { return token_; }
    // For a block: the type of its opening bracket.
    TokenType blockType() const { return token_.type; }
    bool isToken(TokenType type) const { return kind_ == Kind::Token && token_.type == type; }
    bool isBlock(TokenType opening) const { return kind_ == Kind::Block && token_.type == opening; }
    bool isDelim(char32_t c) const { return kind_ == Kind::Token && token_.isDelim(c); }
    bool isWhitespace() const { return isToken(TokenType::Whitespace); }
    std::vector<ComponentValue>& children() { return children_; }
    const std::vector<ComponentValue>& children() const { return children_; }

  private:
    Kind kind_;
    Token token_;
    std::vector<ComponentValue> children_;
};

using ComponentValues = std::vector<ComponentValue>;

struct AtRule {
    std::u32string name;
    ComponentValues prelude;
    std::optional<ComponentValues> block;
};

struct QualifiedRule {
    ComponentValues prelude;
    ComponentValues block;
};

struct Declaration {
    std::u32string name;
    ComponentValues value;
    bool important = false;
};

// Where the text broke the grammar; recovery went on after it.
enum class SyntaxError {
    Empty,       // nothing where one item was expected
    Invalid,     // an item that could not be made
    ExtraInput,  // more than the one item expected
};

using RuleListItem = std::variant<QualifiedRule, AtRule, SyntaxError>;
using RuleList = std::vector<RuleListItem>;
using DeclarationListItem = std::variant<Declaration, AtRule, SyntaxError>;
using DeclarationList = std::vector<DeclarationListItem>;

}  // namespace css
