// A stylesheet's text to the styles of its record names: the style rules that apply (top level, or
// inside @media for print), their declarations merged per name by the cascade, the names in the
// order in which they first appear.
#pragma once

#include <string>
#include <vector>

#include "companion/css_properties.h"

namespace css {

struct NamedStyle {
    std::u32string name;
    DeclaredStyle style;
};

// The text in UTF-8 (bad sequences are read as U+FFFD).
std::vector<NamedStyle> collectStyles(std::string text);

}  // namespace css
