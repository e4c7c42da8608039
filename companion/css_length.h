// CSS lengths in points, or relative to the font size (em and percentages).
#pragma once

#include <optional>

#include "companion/css_syntax_tree.h"

namespace css {

constexpr double kDefaultFontPoints = 12;
constexpr double kTwipsPerPoint = 20;

struct Length {
    // Points, or a multiple of the font size when fontRelative.
    double amount = 0;
    bool fontRelative = false;
    // Written as a percentage (a multiple of the font size here, but some properties refuse it).
    bool percentage = false;
};

// pt, px, in, cm, mm, pc, em, a percentage, or a unitless 0.
std::optional<Length> parseLength(const ComponentValue& value);
double toPoints(const Length& length, double fontPoints);
// Twentieths of a point, rounded and kept within 32 bits.
int toTwips(const Length& length, double fontPoints);

}  // namespace css
