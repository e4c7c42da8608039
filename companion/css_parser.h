// The CSS parser: tokens to component values, rules and declarations, with the error recovery of
// the CSS syntax (a broken rule or declaration is skipped up to where the next one can start).
#pragma once

#include <string_view>
#include <variant>

#include "companion/css_syntax_tree.h"

namespace css {

ComponentValues parseComponentValueList(std::u32string_view text);
std::variant<ComponentValue, SyntaxError> parseComponentValue(std::u32string_view text);
// Top level of a stylesheet: <!-- and --> between rules are ignored.
RuleList parseStyleSheet(std::u32string_view text);
RuleList parseRuleList(std::u32string_view text);
// The contents of a block that holds rules (@media).
RuleList parseRuleList(ComponentValues values);
std::variant<QualifiedRule, AtRule, SyntaxError> parseRule(std::u32string_view text);
DeclarationList parseDeclarationList(std::u32string_view text);
// The contents of a style rule's block.
DeclarationList parseDeclarationList(ComponentValues values);
std::variant<Declaration, SyntaxError> parseDeclaration(std::u32string_view text);

}  // namespace css
