/*
 * Walks a component stream one entry per call and returns nullopt once the stream is used up.
 * nextRule chains nextRuleHead, which finds where a rule starts, and ruleStart, which collects the
 * prelude and leaves the block in the stream. nextDeclaration sends at-rules down the same path
 * and gathers other entries up to a semicolon for makeDeclaration to split. The caller has to take
 * or skip a block left there before asking for the next entry, or the block is read as the start
 * of one.
 */
#include "companion/css_rule_reader.h"

#include "companion/css_keyword.h"

namespace css {
namespace {

RuleStart ruleStart(ComponentStream& in, RuleHead head) {
    RuleStart rule;
    rule.isAtRule = head.isAtRule;
    rule.name = std::move(head.name);
    rule.blockFollows =
        readPrelude(in, rule.isAtRule, [&](ComponentStream& s) { rule.prelude.push_back(s.take()); });
    return rule;
}

// The next value must be an at-keyword; taking it here keeps it out of the prelude.
RuleHead atRuleHead(ComponentStream& in) {
    return RuleHead{true, in.take().token().value};
}

}  // namespace

std::optional<RuleHead> nextRuleHead(ComponentStream& in, bool topLevel) {
    while (!in.atEnd()) {
        TokenType next = in.peek().type;
        if (next == TokenType::Whitespace ||
            (topLevel && (next == TokenType::Cdo || next == TokenType::Cdc))) {
            in.skip();
        } else if (next == TokenType::AtKeyword) {
            return atRuleHead(in);
        } else {
            // The token stays in the stream, since it is the first one of the prelude.
            return RuleHead{};
        }
    }
    return std::nullopt;
}

std::optional<RuleStart> nextRule(ComponentStream& in, bool topLevel) {
    std::optional<RuleHead> head = nextRuleHead(in, topLevel);
    if (!head) return std::nullopt;
    return ruleStart(in, std::move(*head));
}

std::optional<DeclarationStart> nextDeclaration(ComponentStream& in, ValueDepth depth) {
    while (!in.atEnd()) {
        TokenType next = in.peek().type;
        if (next == TokenType::Whitespace || next == TokenType::Semicolon) {
            in.skip();
        } else if (next == TokenType::AtKeyword) {
            return ruleStart(in, atRuleHead(in));
        } else if (next == TokenType::Ident) {
            ComponentValues pieces;
            // The semicolon stays for the next call, which passes over it.
            while (!in.atEnd() && in.peek().type != TokenType::Semicolon) {
                pieces.push_back(depth == ValueDepth::Whole ? in.take() : in.takeShallow());
            }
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

// The pieces must not be empty, as front() is read unchecked; nextDeclaration calls this with an
// identifier first.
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
    // An empty value, as in "color:", still makes a declaration.
    if (last == 0 || !value[last - 1].isToken(TokenType::Ident) ||
        !isKeyword(value[last - 1].token().value, "important")) {
        return declaration;
    }
    std::size_t bang = last - 1;
    while (bang > 0 && value[bang - 1].isWhitespace()) --bang;
    if (bang == 0 || !value[bang - 1].isDelim('!')) return declaration;
    // For "color : red !important" the value is space, red, space, '!', important, so last is 5
    // and bang is 4, and space, red, space remain.
    value.erase(value.begin() + static_cast<std::ptrdiff_t>(bang - 1), value.end());
    declaration.important = true;
    return declaration;
}

}  // namespace css
