/*
 * Absolute units become points while parsing, but em and percentages stay multiples of a font size
 * that the caller supplies only when it asks for points or twips.
 */
#include "companion/css_length.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "companion/css_keyword.h"

namespace css {
namespace {

struct Unit {
    const char* name;
    double points;
};

constexpr Unit kAbsoluteUnits[] = {
    {"pt", 1}, {"px", 0.75}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 7.2 / 2.54}, {"pc", 12},
};

}  // namespace

std::optional<Length> parseLength(const ComponentValue& value) {
    if (value.kind() != ComponentValue::Kind::Token) return std::nullopt;
    const Token& t = value.token();
    // A NaN or a positive infinity would slip past a caller's test for negative amounts, so it is
    // refused before the type is looked at.
    if (!std::isfinite(t.number)) return std::nullopt;
    Length length;
    switch (t.type) {
        case TokenType::Number:
            if (t.number != 0) return std::nullopt;
            return length;
        case TokenType::Percentage:
            // 150% is stored as 1.5, the same multiple as 1.5em; the percentage flag keeps the two
            // apart.
            length.amount = t.number / 100;
            length.fontRelative = true;
            length.percentage = true;
            return length;
        case TokenType::Dimension: {
            std::string unit = asciiLower(t.value);
            if (unit == "em") {
                length.amount = t.number;
                length.fontRelative = true;
                return length;
            }
            for (const Unit& u : kAbsoluteUnits) {
                if (unit == u.name) {
                    // 4px becomes 4 * 0.75 = 3 points.
                    length.amount = t.number * u.points;
                    return length;
                }
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

double toPoints(const Length& length, double fontPoints) {
    return length.fontRelative ? length.amount * fontPoints : length.amount;
}

int toTwips(const Length& length, double fontPoints) {
    double twips = std::round(toPoints(length, fontPoints) * kTwipsPerPoint);
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // clamp would let a NaN through, and converting one to int is undefined; infinities are left
    // to the clamp.
    if (std::isnan(twips)) return 0;
    return static_cast<int>(std::clamp(twips, low, high));
}

}  // namespace css
