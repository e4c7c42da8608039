// CSS colours: the named colours, #rgb, #rrggbb, rgb(), rgba(), hsl(), hsla() and transparent.
#pragma once

#include <cstdint>
#include <optional>

#include "companion/css_syntax_tree.h"

namespace css {

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
    double alpha = 1;

    // 0x00BBGGRR.
    std::uint32_t colorRef() const {
        return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
               static_cast<std::uint32_t>(blue) << 16;
    }
    bool isTransparent() const { return alpha <= 0; }
};

std::optional<Colour> parseColour(const ComponentValue& value);
// A list of exactly one colour, white space around it allowed.
std::optional<Colour> parseColour(const ComponentValues& values);

}  // namespace css
