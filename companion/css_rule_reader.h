// Rules and declarations read one at a time from a component stream, with the error recovery of
// the CSS syntax: a broken rule or declaration is passed over up to where the next one can start.
// A rule comes back without its block, which its reader takes, steps into or skips.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "companion/css_component_stream.h"
#include "companion/css_syntax_tree.h"

namespace css {

// A rule up to its block.
struct RuleStart {
    bool isAtRule = false;
    // An at-rule's name.
    std::u32string name;
    ComponentValues prelude;
    // The rule's {} block is the stream's next value. A qualified rule without one was cut short by
    // the end of its list, and is invalid.
    bool blockFollows = false;

    bool isValid() const { return isAtRule || blockFollows; }
};

// A rule as far as its first token: an at-rule's name, taken, or the start of a qualified rule.
struct RuleHead {
    bool isAtRule = false;
    std::u32string name;
};

// The next rule of a list, none at its end, for readPrelude to go on with. At the top level of a
// stylesheet <!-- and --> between rules are passed over.
std::optional<RuleHead> nextRuleHead(ComponentStream& in, bool topLevel);

// The prelude of the rule just begun, each value handed to `sink`, which takes or skips it from the
// stream. True when the rule's {} block is next; false at the end of the list, and after the
// semicolon that ends an at-rule.
template <class Sink>
bool readPrelude(ComponentStream& in, bool atRule, Sink&& sink) {
    while (!in.atEnd()) {
        TokenType next = in.peek().type;
        if (next == TokenType::OpenCurly) return true;
        if (atRule && next == TokenType::Semicolon) {
            in.skip();
            return false;
        }
        sink(in);
    }
    return false;
}

// The next rule of a list with its prelude, none at its end.
std::optional<RuleStart> nextRule(ComponentStream& in, bool topLevel);

// An entry of a declaration list: a declaration, an at-rule (its block not yet read), or the error
// of a piece that is neither.
using DeclarationStart = std::variant<Declaration, RuleStart, SyntaxError>;

// How much of a declaration's value is built: all of it, or the values of the declaration and the
// values inside those, but not what is inside these in turn (ComponentStream::takeShallow).
enum class ValueDepth { Whole, Shallow };

// The next entry of a list of declarations, none at its end.
std::optional<DeclarationStart> nextDeclaration(ComponentStream& in, ValueDepth depth = ValueDepth::Whole);

// One declaration from its component values, its name first; none when the colon is missing.
std::optional<Declaration> makeDeclaration(ComponentValues pieces);

}  // namespace css
