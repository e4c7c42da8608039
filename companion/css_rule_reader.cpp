#include "companion/css_rule_reader.h"

#include "companion/css_keyword.h"

namespace css {
namespace {

RuleStart atRuleStart(ComponentStream& in) {
    RuleStart rule;
    rule.isAtRule = true;
    rule.name = in.take().token().value;
    while (!in.atEnd()) {
        TokenType next = in.peek().type;
        if (next == TokenType::Semicolon) {
            in.skip();
            return rule;
        }
        if (next == TokenType::OpenCurly) {
            rule.blockFollows = true;
            return rule;
        }
        rule.prelude.push_back(in.take());
    }
    return rule;
}

RuleStart qualifiedRuleStart(ComponentStream& in) {
    RuleStart rule;
    while (!in.atEnd()) {
        if (in.peek().type == TokenType::OpenCurly) {
            rule.blockFollows = true;
            return rule;
        }
        rule.prelude.push_back(in.take());
    }
    return rule;
}

}  // namespace

std::optional<RuleStart> nextRule(ComponentStream& in, bool topLevel) {
    while (!in.atEnd()) {
        TokenType next = in.peek().type;
        if (next == TokenType::Whitespace ||
            (topLevel && (next == TokenType::Cdo || next == TokenType::Cdc))) {
            in.skip();
        } else if (next == TokenType::AtKeyword) {
            return atRuleStart(in);
        } else {
            return qualifiedRuleStart(in);
        }
    }
    return std::nullopt;
}

std::optional<DeclarationStart> nextDeclaration(ComponentStream& in) {
    while (!in.atEnd()) {
        TokenType next = in.peek().type;
        if (next == TokenType::Whitespace || next == TokenType::Semicolon) {
            in.skip();
        } else if (next == TokenType::AtKeyword) {
            return atRuleStart(in);
        } else if (next == TokenType::Ident) {
            ComponentValues pieces;
            while (!in.atEnd() && in.peek().type != TokenType::Semicolon) pieces.push_back(in.take());
            if (std::optional<Declaration> declaration = makeDeclaration(std::move(pieces))) {
                return std::move(*declaration);
            }
            return SyntaxError::Invalid;
        } else {
            while (!in.atEnd() && in.peek().type != TokenType::Semicolon) in.skip();
            return SyntaxError::Invalid;
        }
    }
    return std::nullopt;
}

std::optional<Declaration> makeDeclaration(ComponentValues pieces) {
    Declaration declaration;
    declaration.name = pieces.front().token().value;
    std::size_t colon = 1;
    while (colon < pieces.size() && pieces[colon].isWhitespace()) ++colon;
    if (colon == pieces.size() || !pieces[colon].isToken(TokenType::Colon)) return std::nullopt;
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(colon + 1));
    declaration.value = std::move(pieces);
    // "! important" at the end, spaces and comments allowed around the two tokens.
    ComponentValues& value = declaration.value;
    std::size_t last = value.size();
    while (last > 0 && value[last - 1].isWhitespace()) --last;
    if (last == 0 || !value[last - 1].isToken(TokenType::Ident) ||
        !isKeyword(value[last - 1].token().value, "important")) {
        return declaration;
    }
    std::size_t bang = last - 1;
    while (bang > 0 && value[bang - 1].isWhitespace()) --bang;
    if (bang == 0 || !value[bang - 1].isDelim('!')) return declaration;
    value.erase(value.begin() + static_cast<std::ptrdiff_t>(bang - 1), value.end());
    declaration.important = true;
    return declaration;
}

}  // namespace css
