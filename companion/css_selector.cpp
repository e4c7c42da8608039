/*
 * Splits a rule's prelude into runs of component values at its commas, trims the ends of a run,
 * and makes a name of it where its shape allows. The runs hold pointers into the prelude, since
 * component values cannot be copied.
 */
#include "companion/css_selector.h"

namespace css {
namespace {

// The exact sizes keep longer selectors out: "svg|a" is three values and names a record, while "ul
// li" is also three but has white space in the middle and gives nothing.
std::optional<std::u32string> nameOf(const std::vector<const ComponentValue*>& selector) {
    if (selector.size() == 1 && selector[0]->isDelim('*')) return std::u32string(U"*");
    if (selector.size() == 1 && selector[0]->isToken(TokenType::Ident)) return selector[0]->token().value;
    if (selector.size() == 3 && selector[0]->isToken(TokenType::Ident) && selector[1]->isDelim('|') &&
        selector[2]->isToken(TokenType::Ident)) {
        return selector[0]->token().value + U"|" + selector[2]->token().value;
    }
    return std::nullopt;
}

// White space inside a selector is a combinator; only the ends are trimmed.
std::vector<const ComponentValue*> trimmed(std::vector<const ComponentValue*> selector) {
    while (!selector.empty() && selector.back()->isWhitespace()) selector.pop_back();
    std::size_t start = 0;
    while (start < selector.size() && selector[start]->isWhitespace()) ++start;
    selector.erase(selector.begin(), selector.begin() + static_cast<std::ptrdiff_t>(start));
    return selector;
}

}  // namespace

std::optional<std::vector<std::u32string>> recordNames(const ComponentValues& prelude) {
    // Starting with one run gives an empty prelude one empty selector, so it is rejected just as
    // "h1," is.
    std::vector<std::vector<const ComponentValue*>> selectors(1);
    for (const ComponentValue& v : prelude) {
        if (v.isToken(TokenType::Comma)) {
            selectors.emplace_back();
        } else {
            selectors.back().push_back(&v);
        }
    }
    std::vector<std::u32string> names;
    for (std::vector<const ComponentValue*>& selector : selectors) {
        selector = trimmed(std::move(selector));
        if (selector.empty()) return std::nullopt;
        // If no selector yields a name, as in ".a, #b", the result is an empty list, not nullopt.
        if (std::optional<std::u32string> name = nameOf(selector)) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace css
