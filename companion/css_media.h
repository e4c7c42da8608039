// Which @media rules apply to a printed document: those whose media query list is empty or has a
// query that surely matches the print medium. A query matches by its media type (all or print;
// "not" turns the match round, "only" changes nothing) and its conditions. Of the media features
// only colour is known (the document keeps its colours): (color) holds and (monochrome) does not;
// any other feature, a feature with a value and a range cannot be decided for a page not yet
// printed, and a query that depends on one does not apply. A query that breaks the grammar matches
// nothing, while the other queries of its list still count.
#pragma once

#include "companion/css_syntax_tree.h"

namespace css {

bool mediaAppliesToPrint(const ComponentValues& prelude);

}  // namespace css
