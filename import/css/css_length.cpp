#include "import/css/css_length.h"

std::int32_t convertCssLength(std::int32_t fontHeight, std::uint32_t unit, std::int32_t value) {
    // Products wrap as 32-bit values do, without signed overflow. A font height is stored negative
    // (minus twenty times the point size), so the units relative to the font take its magnitude:
    // otherwise a positive em length would come out negative.
    const std::uint32_t a =
        fontHeight < 0 ? 0u - static_cast<std::uint32_t>(fontHeight) : static_cast<std::uint32_t>(fontHeight);
    const std::uint32_t b = static_cast<std::uint32_t>(value);
    switch (unit) {
        case CssUnit::kFontHeights:
            return static_cast<std::int32_t>(a * b);
        case CssUnit::kTwoThirdsHeights:
            return static_cast<std::int32_t>(2u * a * b / 3u);
        case CssUnit::kPerInch:
            if (b == 0) return 0;
            return static_cast<std::int32_t>((static_cast<double>(b) * 0.5 + 138240.0) /
                                             static_cast<double>(b));
        case CssUnit::kModelUnits:
            return value;
        case CssUnit::kPercentOfHeight:
            return static_cast<std::int32_t>(a * b / 100u);
        default:
            return 0;
    }
}
