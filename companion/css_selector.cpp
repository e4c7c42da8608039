/*
 * Reduces a selector list to record names while holding at most three tokens of the current
 * selector. addToken and addNested feed addValue, which marks a selector that can no longer be a
 * name; a comma, or finish for the last selector, runs endSelector to judge it and reset for the
 * next. finish hands the names over by move, so a reader serves one list.
 */
#include "companion/css_selector.h"

namespace css {
namespace {

constexpr std::size_t kLongestName = 3;  // prefix, '|', name

std::optional<std::u32string> nameOf(const std::vector<Token>& selector) {
    if (selector.size() == 1 && selector[0].isDelim('*')) return std::u32string(U"*");
    if (selector.size() == 1 && selector[0].type == TokenType::Ident) return selector[0].value;
    if (selector.size() == 3 && selector[0].type == TokenType::Ident && selector[1].isDelim('|') &&
        selector[2].type == TokenType::Ident) {
        return selector[0].value + U"|" + selector[2].value;
    }
    return std::nullopt;
}

}  // namespace

void SelectorListReader::addToken(const Token& token) {
    if (token.type == TokenType::Comma) {
        endSelector();
    } else if (token.type == TokenType::Whitespace) {
        // Only white space between values counts: it is a combinator.
        if (length_ > 0) ++spaces_;
    } else {
        addValue(&token);
    }
}

void SelectorListReader::addNested() {
    addValue(nullptr);
}

void SelectorListReader::addValue(const Token* token) {
    // Spaces are counted only when another value follows, so those before a comma or the end do no
    // harm: "a , b" gives two names, "a b" none.
    if (spaces_ > 0) {
        length_ += spaces_;
        spaces_ = 0;
        nameless_ = true;
    }
    ++length_;
    // A fourth token, as in "a|b|c", rules a name out.
    if (token == nullptr || kept_.size() == kLongestName) {
        nameless_ = true;
    } else {
        kept_.push_back(*token);
    }
}

void SelectorListReader::endSelector() {
    if (length_ == 0) {
        emptySelector_ = true;
    } else if (!nameless_) {
        if (std::optional<std::u32string> name = nameOf(kept_); name && seen_.insert(*name).second) {
            names_.push_back(std::move(*name));
        }
    }
    length_ = 0;
    spaces_ = 0;
    kept_.clear();
    nameless_ = false;
}

std::optional<std::vector<std::u32string>> SelectorListReader::finish() {
    endSelector();
    // One empty selector, as in "a,,b" or an empty prelude, discards the names already found.
    if (emptySelector_) return std::nullopt;
    return std::move(names_);
}

std::optional<std::vector<std::u32string>> recordNames(const ComponentValues& prelude) {
    SelectorListReader reader;
    for (const ComponentValue& v : prelude) {
        if (v.kind() == ComponentValue::Kind::Token) {
            reader.addToken(v.token());
        } else {
            reader.addNested();
        }
    }
    return reader.finish();
}

}  // namespace css
