// Which @media rules apply to a printed document: an empty media list, or one with a query that is
// "all" or "print" (optionally after "only"). Queries with media features cannot be decided here
// and do not apply; neither do other media types or negated queries.
#pragma once

#include "companion/css_syntax_tree.h"

namespace css {

bool mediaAppliesToPrint(const ComponentValues& prelude);

}  // namespace css
