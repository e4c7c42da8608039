// CSS lengths of the companion module's property entries, in the model's unit.
#pragma once

#include <cstdint>

// Unit codes of a length entry.
namespace CssUnit {
inline constexpr std::uint32_t kFontHeights = 1;       // value x font height
inline constexpr std::uint32_t kTwoThirdsHeights = 2;  // two thirds of value x font height
inline constexpr std::uint32_t kPerInch = 3;           // 138240 / value, rounded
inline constexpr std::uint32_t kModelUnits = 4;        // the value as it is
inline constexpr std::uint32_t kPercentOfHeight = 5;   // value percent of the font height
}  // namespace CssUnit

// The length of `value` in `unit`, against the magnitude of the font height (a negative height counts
// by its absolute value); 0 for an unknown unit. 32-bit arithmetic throughout; the divisions of
// units 2 and 5 are unsigned.
std::int32_t convertCssLength(std::int32_t fontHeight, std::uint32_t unit, std::int32_t value);
