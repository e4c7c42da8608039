// One named style to its record: the style record fields and presence bits, the name, and the
// property entries (display with the table box, margins, white-space, width, height, opacity,
// direction), lengths resolved to twentieths of a point against the record's own font size.
#pragma once

#include <string>
#include <vector>

#include "companion/css_properties.h"

namespace css {

// The longest name a record can carry: its byte count, NUL included, is 16 bits.
constexpr std::size_t kMaxNameUnits = 0xFFFF / 2 - 1;

// Appends the record; false (and nothing appended) for a name too long to carry.
bool appendStyleRecord(const std::u32string& name, const DeclaredStyle& style,
                       std::vector<unsigned char>& out);

}  // namespace css
