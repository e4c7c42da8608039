/*
 * Parses in two stages. The tokens are first folded into a list of component values in which
 * functions and blocks already hold their contents; a Stream then hands that list, value by value,
 * to the consume functions, which cut it into rules or declarations. As a block is a single value
 * by then, a semicolon or brace inside it cannot end the rule around it. Lists of rules and
 * declarations are read to the end with errors kept as entries, while the parsers of a single item
 * return an error in its place.
 */
#include "companion/css_parser.h"

#include <optional>

#include "companion/css_keyword.h"
#include "companion/css_tokenizer.h"

namespace css {
namespace {

// The kind is tested first because a function is opened by a token of type Function, not by a
// bracket.
TokenType closingOf(const ComponentValue& open) {
    if (open.kind() == ComponentValue::Kind::Function) return TokenType::CloseParen;
    switch (open.blockType()) {
        case TokenType::OpenSquare:
            return TokenType::CloseSquare;
        case TokenType::OpenCurly:
            return TokenType::CloseCurly;
        default:
            return TokenType::CloseParen;
    }
}

bool opensBlock(TokenType type) {
    return type == TokenType::OpenParen || type == TokenType::OpenSquare || type == TokenType::OpenCurly;
}

// The component values of a whole text. Functions and blocks are built with an explicit stack, so
// nesting depth costs no call depth; the end of the text closes whatever is open.
ComponentValues readComponentValues(std::u32string_view text) {
    Tokenizer tokenizer(text);
    ComponentValues top;
    std::vector<ComponentValue> open;
    auto append = [&](ComponentValue value) {
        (open.empty() ? top : open.back().children()).push_back(std::move(value));
    };
    auto closeInnermost = [&] {
        // The value must leave the stack before append runs: append writes into whatever is last
        // on it, which would otherwise be this same block.
        ComponentValue done = std::move(open.back());
        open.pop_back();
        append(std::move(done));
    };
    for (;;) {
        Token token = tokenizer.next();
        if (token.type == TokenType::Eof) break;
        // Only the closer of the innermost block counts. In "(]" the square bracket matches
        // nothing and is kept as a plain token inside the parenthesis.
        if (!open.empty() && token.type == closingOf(open.back())) {
            closeInnermost();
        } else if (token.type == TokenType::Function) {
            open.emplace_back(ComponentValue::Kind::Function, std::move(token));
        } else if (opensBlock(token.type)) {
            open.emplace_back(ComponentValue::Kind::Block, std::move(token));
        } else {
            append(ComponentValue(ComponentValue::Kind::Token, std::move(token)));
        }
    }
    while (!open.empty()) closeInnermost();
    return top;
}

// Component values read front to back; taking one moves it out.
class Stream {
  public:
    explicit Stream(ComponentValues values) : values_(std::move(values)) {}
    bool atEnd() const { return next_ >= values_.size(); }
    const ComponentValue& peek() const { return values_[next_]; }
    // Neither peek nor take checks the index, so atEnd has to be asked first. A reference obtained
    // from peek shows a moved-from value after this call.
    ComponentValue take() { return std::move(values_[next_++]); }
    void skipWhitespace() {
        while (!atEnd() && peek().isWhitespace()) ++next_;
    }

  private:
    ComponentValues values_;
    std::size_t next_ = 0;
};

// The next value must be the at-keyword, which is taken unchecked. The rule ends at a semicolon,
// after its block or with the input, and block is assigned only when a curly block was found.
AtRule consumeAtRule(Stream& in) {
    AtRule rule;
    rule.name = in.take().token().value;
    while (!in.atEnd()) {
        if (in.peek().isToken(TokenType::Semicolon)) {
            in.take();
            return rule;
        }
        if (in.peek().isBlock(TokenType::OpenCurly)) {
            rule.block = std::move(in.take().children());
            return rule;
        }
        rule.prelude.push_back(in.take());
    }
    return rule;
}

// A semicolon does not end the prelude: "a; b {}" is one rule. Without a curly block the whole
// rest of the stream is used up before none is returned.
std::optional<QualifiedRule> consumeQualifiedRule(Stream& in) {
    QualifiedRule rule;
    while (!in.atEnd()) {
        if (in.peek().isBlock(TokenType::OpenCurly)) {
            rule.block = std::move(in.take().children());
            return rule;
        }
        rule.prelude.push_back(in.take());
    }
    return std::nullopt;
}

// When topLevel is false, <!-- and --> are not dropped but begin the prelude of a qualified rule.
RuleList consumeRuleList(Stream& in, bool topLevel) {
    RuleList rules;
    while (!in.atEnd()) {
        const ComponentValue& next = in.peek();
        if (next.isWhitespace()) {
            in.take();
        } else if (topLevel && (next.isToken(TokenType::Cdo) || next.isToken(TokenType::Cdc))) {
            in.take();
        } else if (next.isToken(TokenType::AtKeyword)) {
            rules.emplace_back(consumeAtRule(in));
        } else if (std::optional<QualifiedRule> rule = consumeQualifiedRule(in)) {
            rules.emplace_back(std::move(*rule));
        } else {
            // A failed qualified rule has emptied the stream, so this entry can occur once at most
            // and is the last.
            rules.emplace_back(SyntaxError::Invalid);
        }
    }
    return rules;
}

// The stream holds one declaration's component values, its name first.
std::optional<Declaration> consumeDeclaration(Stream& in) {
    Declaration declaration;
    declaration.name = in.take().token().value;
    in.skipWhitespace();
    if (in.atEnd() || !in.peek().isToken(TokenType::Colon)) return std::nullopt;
    in.take();
    while (!in.atEnd()) declaration.value.push_back(in.take());
    // "! important" at the end, spaces and comments allowed around the two tokens.
    ComponentValues& value = declaration.value;
    std::size_t last = value.size();
    while (last > 0 && value[last - 1].isWhitespace()) --last;
    if (last == 0 || !value[last - 1].isToken(TokenType::Ident) ||
        !isKeyword(value[last - 1].token().value, "important")) {
        return declaration;
    }
    // Like last, bang stops one past the value of interest, here the one that should be "!".
    std::size_t bang = last - 1;
    while (bang > 0 && value[bang - 1].isWhitespace()) --bang;
    if (bang == 0 || !value[bang - 1].isDelim('!')) return declaration;
    // For the values of " red ! important", last is 6 and bang is 4, so erasing from index 3
    // leaves red with the white space on both sides of it.
    value.erase(value.begin() + static_cast<std::ptrdiff_t>(bang - 1), value.end());
    declaration.important = true;
    return declaration;
}

DeclarationList consumeDeclarationList(Stream& in) {
    DeclarationList list;
    while (!in.atEnd()) {
        const ComponentValue& next = in.peek();
        if (next.isWhitespace() || next.isToken(TokenType::Semicolon)) {
            in.take();
        } else if (next.isToken(TokenType::AtKeyword)) {
            list.emplace_back(consumeAtRule(in));
        } else if (next.isToken(TokenType::Ident)) {
            // The declaration gets a stream of its own that ends before the semicolon, so a broken
            // one cannot swallow its successor: "color red; width: 1px" gives an error and then a
            // declaration. The semicolon itself is dropped on the next turn of the loop.
            ComponentValues pieces;
            while (!in.atEnd() && !in.peek().isToken(TokenType::Semicolon)) pieces.push_back(in.take());
            Stream declarationStream(std::move(pieces));
            if (std::optional<Declaration> declaration = consumeDeclaration(declarationStream)) {
                list.emplace_back(std::move(*declaration));
            } else {
                list.emplace_back(SyntaxError::Invalid);
            }
        } else {
            while (!in.atEnd() && !in.peek().isToken(TokenType::Semicolon)) in.take();
            list.emplace_back(SyntaxError::Invalid);
        }
    }
    return list;
}

}  // namespace

ComponentValues parseComponentValueList(std::u32string_view text) {
    return readComponentValues(text);
}

// White space around the value is ignored, so " a " is one value, " " is Empty and "a b" is
// ExtraInput.
std::variant<ComponentValue, SyntaxError> parseComponentValue(std::u32string_view text) {
    Stream in(readComponentValues(text));
    in.skipWhitespace();
    if (in.atEnd()) return SyntaxError::Empty;
    ComponentValue value = in.take();
    in.skipWhitespace();
    if (!in.atEnd()) return SyntaxError::ExtraInput;
    return value;
}

RuleList parseStyleSheet(std::u32string_view text) {
    Stream in(readComponentValues(text));
    return consumeRuleList(in, true);
}

RuleList parseRuleList(std::u32string_view text) {
    return parseRuleList(readComponentValues(text));
}

RuleList parseRuleList(ComponentValues values) {
    Stream in(std::move(values));
    return consumeRuleList(in, false);
}

std::variant<QualifiedRule, AtRule, SyntaxError> parseRule(std::u32string_view text) {
    Stream in(readComponentValues(text));
    in.skipWhitespace();
    if (in.atEnd()) return SyntaxError::Empty;
    std::variant<QualifiedRule, AtRule, SyntaxError> result = SyntaxError::Invalid;
    if (in.peek().isToken(TokenType::AtKeyword)) {
        result = consumeAtRule(in);
    } else if (std::optional<QualifiedRule> rule = consumeQualifiedRule(in)) {
        result = std::move(*rule);
    } else {
        return SyntaxError::Invalid;
    }
    in.skipWhitespace();
    // A rule that parsed well is still given up when anything but white space follows it, as in "a
    // {} b {}".
    if (!in.atEnd()) return SyntaxError::ExtraInput;
    return result;
}

DeclarationList parseDeclarationList(std::u32string_view text) {
    return parseDeclarationList(readComponentValues(text));
}

DeclarationList parseDeclarationList(ComponentValues values) {
    Stream in(std::move(values));
    return consumeDeclarationList(in);
}

std::variant<Declaration, SyntaxError> parseDeclaration(std::u32string_view text) {
    Stream in(readComponentValues(text));
    in.skipWhitespace();
    if (in.atEnd()) return SyntaxError::Empty;
    // consumeDeclaration takes the name without looking at its type, so it is checked here. No
    // semicolon ends the value in this case: whatever follows the colon belongs to it.
    if (!in.peek().isToken(TokenType::Ident)) return SyntaxError::Invalid;
    if (std::optional<Declaration> declaration = consumeDeclaration(in)) return std::move(*declaration);
    return SyntaxError::Invalid;
}

}  // namespace css
