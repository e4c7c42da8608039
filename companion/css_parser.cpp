/*
 * Builds rule and declaration lists, or a single item, from text or from component values already
 * parsed. Text is encoded to UTF-8 and read through a token stream, values through a value stream,
 * and the same readers serve both. nextRule and nextDeclaration find where an item starts, and
 * finishRule then takes its block from the same stream, so each start must be finished before the
 * next one is asked for.
 */
#include "companion/css_parser.h"

#include <optional>

#include "companion/css_component_stream.h"
#include "companion/css_decoder.h"
#include "companion/css_rule_reader.h"

namespace css {
namespace {

TokenComponentStream streamOf(std::u32string_view text) {
    return TokenComponentStream(encodeUtf8(text));
}

RuleListItem finishRule(ComponentStream& in, RuleStart start) {
    // Tested first, so that no block is taken for a broken rule; the error becomes an item of the
    // list and reading goes on after it.
    if (!start.isValid()) return SyntaxError::Invalid;
    if (!start.isAtRule) return QualifiedRule{std::move(start.prelude), in.takeBlockContents()};
    AtRule rule{std::move(start.name), std::move(start.prelude), std::nullopt};
    // Without a block the field stays nullopt, which keeps "@x;" distinct from "@x {}", whose
    // block is present but empty.
    if (start.blockFollows) rule.block = in.takeBlockContents();
    return rule;
}

RuleList readRuleList(ComponentStream& in, bool topLevel) {
    RuleList rules;
    while (std::optional<RuleStart> start = nextRule(in, topLevel)) {
        rules.push_back(finishRule(in, std::move(*start)));
    }
    return rules;
}

DeclarationList readDeclarationList(ComponentStream& in) {
    DeclarationList list;
    while (std::optional<DeclarationStart> entry = nextDeclaration(in)) {
        if (RuleStart* rule = std::get_if<RuleStart>(&*entry)) {
            // A rule start among declarations has to be a valid at-rule: std::get throws for any
            // other result of finishRule.
            list.push_back(std::get<AtRule>(finishRule(in, std::move(*rule))));
        } else if (Declaration* declaration = std::get_if<Declaration>(&*entry)) {
            list.push_back(std::move(*declaration));
        } else {
            list.push_back(std::get<SyntaxError>(*entry));
        }
    }
    return list;
}

}  // namespace

ComponentValues parseComponentValueList(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    ComponentValues values;
    while (!in.atEnd()) values.push_back(in.take());
    return values;
}

std::variant<ComponentValue, SyntaxError> parseComponentValue(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    in.skipWhitespace();
    if (in.atEnd()) return SyntaxError::Empty;
    ComponentValue value = in.take();
    in.skipWhitespace();
    // White space around the value is allowed, but a second value is an error, not ignored.
    if (!in.atEnd()) return SyntaxError::ExtraInput;
    return value;
}

RuleList parseStyleSheet(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    return readRuleList(in, true);
}

RuleList parseRuleList(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    return readRuleList(in, false);
}

RuleList parseRuleList(ComponentValues values) {
    ValueComponentStream in(std::move(values));
    return readRuleList(in, false);
}

std::variant<QualifiedRule, AtRule, SyntaxError> parseRule(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    in.skipWhitespace();
    if (in.atEnd()) return SyntaxError::Empty;
    // The end of input has to be ruled out above, because the result of nextRule is dereferenced
    // without a test. A broken rule is reported as Invalid even when more text follows it.
    RuleListItem rule = finishRule(in, *nextRule(in, false));
    if (std::holds_alternative<SyntaxError>(rule)) return SyntaxError::Invalid;
    in.skipWhitespace();
    if (!in.atEnd()) return SyntaxError::ExtraInput;
    return rule;
}

DeclarationList parseDeclarationList(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    return readDeclarationList(in);
}

DeclarationList parseDeclarationList(ComponentValues values) {
    ValueComponentStream in(std::move(values));
    return readDeclarationList(in);
}

std::variant<Declaration, SyntaxError> parseDeclaration(std::u32string_view text) {
    TokenComponentStream in = streamOf(text);
    in.skipWhitespace();
    if (in.atEnd()) return SyntaxError::Empty;
    if (in.peek().type != TokenType::Ident) return SyntaxError::Invalid;
    // Everything up to the end goes into one declaration; nothing here stops at a semicolon.
    ComponentValues pieces;
    while (!in.atEnd()) pieces.push_back(in.take());
    if (std::optional<Declaration> declaration = makeDeclaration(std::move(pieces)))
        return std::move(*declaration);
    return SyntaxError::Invalid;
}

}  // namespace css
