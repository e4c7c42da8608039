// Selectors as records know them: only a rule's type selectors ("name" or "prefix|name", kept as
// written) and the universal selector "*" name records; any other selector of the list is skipped,
// since elements are matched by name alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companion/css_syntax_tree.h"

namespace css {

// The record names of a selector list, split at its top-level commas, in their order; none when
// the list has an empty selector, which makes the whole rule invalid.
std::optional<std::vector<std::u32string>> recordNames(const ComponentValues& prelude);

}  // namespace css
