// Selectors as records know them: only a rule's type selectors ("name" or "prefix|name", kept as
// written) and the universal selector "*" name records; any other selector of the list is skipped,
// since elements are matched by name alone.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "companion/css_syntax_tree.h"

namespace css {

// The record names of a selector list, read one top-level value at a time, so that a prelude is
// never held whole: a function or block is never part of a name, so only its place is noted.
class SelectorListReader {
  public:
    void addToken(const Token& token);
    void addNested();
    // The names in the order in which they first appear, each once; none when the list has an
    // empty selector, which makes the whole rule invalid.
    std::optional<std::vector<std::u32string>> finish();

  private:
    void addValue(const Token* token);
    void endSelector();

    // The selector being read, white space at its ends not counted: how many values it has, the
    // first three tokens (as many as a name has), and whether it can no longer be a name.
    std::size_t length_ = 0;
    std::size_t spaces_ = 0;
    std::vector<Token> kept_;
    bool nameless_ = false;
    bool emptySelector_ = false;
    std::vector<std::u32string> names_;
    std::set<std::u32string> seen_;
};

// The record names of a whole prelude, split at its top-level commas.
std::optional<std::vector<std::u32string>> recordNames(const ComponentValues& prelude);

}  // namespace css
