/*
 * Turns parsed CSS component values into a Colour, or into no value when the input is not a colour
 * in one of the supported notations. The list overload of parseColour finds the single value that
 * is not white space and passes it to the other overload, which picks the hash, name or function
 * path by the kind of value. Function arguments are first gathered as token pointers and counted,
 * and only then read as RGB or HSL, so the readers can index them without checking. No state is
 * kept between calls apart from the constant name table.
 */
#include "companion/css_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "companion/css_keyword.h"

namespace css {
namespace {

// Names are stored in lower case because fromName folds its input before comparing. The table has
// to stay in ascending byte order, as fromName searches it by halving; an entry out of place could
// make itself or others impossible to find.
struct NamedColour {
    std::string_view name;
    int red, green, blue;
};

// The named colours of CSS Color Level 3, in name order.
constexpr NamedColour kNamedColours[] = {
    {"aliceblue", 0xF0, 0xF8, 0xFF},
    {"antiquewhite", 0xFA, 0xEB, 0xD7},
    {"aqua", 0x00, 0xFF, 0xFF},
    {"aquamarine", 0x7F, 0xFF, 0xD4},
    {"azure", 0xF0, 0xFF, 0xFF},
    {"beige", 0xF5, 0xF5, 0xDC},
    {"bisque", 0xFF, 0xE4, 0xC4},
    {"black", 0x00, 0x00, 0x00},
    {"blanchedalmond", 0xFF, 0xEB, 0xCD},
    {"blue", 0x00, 0x00, 0xFF},
    {"blueviolet", 0x8A, 0x2B, 0xE2},
    {"brown", 0xA5, 0x2A, 0x2A},
    {"burlywood", 0xDE, 0xB8, 0x87},
    {"cadetblue", 0x5F, 0x9E, 0xA0},
    {"chartreuse", 0x7F, 0xFF, 0x00},
    {"chocolate", 0xD2, 0x69, 0x1E},
    {"coral", 0xFF, 0x7F, 0x50},
    {"cornflowerblue", 0x64, 0x95, 0xED},
    {"cornsilk", 0xFF, 0xF8, 0xDC},
    {"crimson", 0xDC, 0x14, 0x3C},
    {"cyan", 0x00, 0xFF, 0xFF},
    {"darkblue", 0x00, 0x00, 0x8B},
    {"darkcyan", 0x00, 0x8B, 0x8B},
    {"darkgoldenrod", 0xB8, 0x86, 0x0B},
    {"darkgray", 0xA9, 0xA9, 0xA9},
    {"darkgreen", 0x00, 0x64, 0x00},
    {"darkgrey", 0xA9, 0xA9, 0xA9},
    {"darkkhaki", 0xBD, 0xB7, 0x6B},
    {"darkmagenta", 0x8B, 0x00, 0x8B},
    {"darkolivegreen", 0x55, 0x6B, 0x2F},
    {"darkorange", 0xFF, 0x8C, 0x00},
    {"darkorchid", 0x99, 0x32, 0xCC},
    {"darkred", 0x8B, 0x00, 0x00},
    {"darksalmon", 0xE9, 0x96, 0x7A},
    {"darkseagreen", 0x8F, 0xBC, 0x8F},
    {"darkslateblue", 0x48, 0x3D, 0x8B},
    {"darkslategray", 0x2F, 0x4F, 0x4F},
    {"darkslategrey", 0x2F, 0x4F, 0x4F},
    {"darkturquoise", 0x00, 0xCE, 0xD1},
    {"darkviolet", 0x94, 0x00, 0xD3},
    {"deeppink", 0xFF, 0x14, 0x93},
    {"deepskyblue", 0x00, 0xBF, 0xFF},
    {"dimgray", 0x69, 0x69, 0x69},
    {"dimgrey", 0x69, 0x69, 0x69},
    {"dodgerblue", 0x1E, 0x90, 0xFF},
    {"firebrick", 0xB2, 0x22, 0x22},
    {"floralwhite", 0xFF, 0xFA, 0xF0},
    {"forestgreen", 0x22, 0x8B, 0x22},
    {"fuchsia", 0xFF, 0x00, 0xFF},
    {"gainsboro", 0xDC, 0xDC, 0xDC},
    {"ghostwhite", 0xF8, 0xF8, 0xFF},
    {"gold", 0xFF, 0xD7, 0x00},
    {"goldenrod", 0xDA, 0xA5, 0x20},
    {"gray", 0x80, 0x80, 0x80},
    {"green", 0x00, 0x80, 0x00},
    {"greenyellow", 0xAD, 0xFF, 0x2F},
    {"grey", 0x80, 0x80, 0x80},
    {"honeydew", 0xF0, 0xFF, 0xF0},
    {"hotpink", 0xFF, 0x69, 0xB4},
    {"indianred", 0xCD, 0x5C, 0x5C},
    {"indigo", 0x4B, 0x00, 0x82},
    {"ivory", 0xFF, 0xFF, 0xF0},
    {"khaki", 0xF0, 0xE6, 0x8C},
    {"lavender", 0xE6, 0xE6, 0xFA},
    {"lavenderblush", 0xFF, 0xF0, 0xF5},
    {"lawngreen", 0x7C, 0xFC, 0x00},
    {"lemonchiffon", 0xFF, 0xFA, 0xCD},
    {"lightblue", 0xAD, 0xD8, 0xE6},
    {"lightcoral", 0xF0, 0x80, 0x80},
    {"lightcyan", 0xE0, 0xFF, 0xFF},
    {"lightgoldenrodyellow", 0xFA, 0xFA, 0xD2},
    {"lightgray", 0xD3, 0xD3, 0xD3},
    {"lightgreen", 0x90, 0xEE, 0x90},
    {"lightgrey", 0xD3, 0xD3, 0xD3},
    {"lightpink", 0xFF, 0xB6, 0xC1},
    {"lightsalmon", 0xFF, 0xA0, 0x7A},
    {"lightseagreen", 0x20, 0xB2, 0xAA},
    {"lightskyblue", 0x87, 0xCE, 0xFA},
    {"lightslategray", 0x77, 0x88, 0x99},
    {"lightslategrey", 0x77, 0x88, 0x99},
    {"lightsteelblue", 0xB0, 0xC4, 0xDE},
    {"lightyellow", 0xFF, 0xFF, 0xE0},
    {"lime", 0x00, 0xFF, 0x00},
    {"limegreen", 0x32, 0xCD, 0x32},
    {"linen", 0xFA, 0xF0, 0xE6},
    {"magenta", 0xFF, 0x00, 0xFF},
    {"maroon", 0x80, 0x00, 0x00},
    {"mediumaquamarine", 0x66, 0xCD, 0xAA},
    {"mediumblue", 0x00, 0x00, 0xCD},
    {"mediumorchid", 0xBA, 0x55, 0xD3},
    {"mediumpurple", 0x93, 0x70, 0xDB},
    {"mediumseagreen", 0x3C, 0xB3, 0x71},
    {"mediumslateblue", 0x7B, 0x68, 0xEE},
    {"mediumspringgreen", 0x00, 0xFA, 0x9A},
    {"mediumturquoise", 0x48, 0xD1, 0xCC},
    {"mediumvioletred", 0xC7, 0x15, 0x85},
    {"midnightblue", 0x19, 0x19, 0x70},
    {"mintcream", 0xF5, 0xFF, 0xFA},
    {"mistyrose", 0xFF, 0xE4, 0xE1},
    {"moccasin", 0xFF, 0xE4, 0xB5},
    {"navajowhite", 0xFF, 0xDE, 0xAD},
    {"navy", 0x00, 0x00, 0x80},
    {"oldlace", 0xFD, 0xF5, 0xE6},
    {"olive", 0x80, 0x80, 0x00},
    {"olivedrab", 0x6B, 0x8E, 0x23},
    {"orange", 0xFF, 0xA5, 0x00},
    {"orangered", 0xFF, 0x45, 0x00},
    {"orchid", 0xDA, 0x70, 0xD6},
    {"palegoldenrod", 0xEE, 0xE8, 0xAA},
    {"palegreen", 0x98, 0xFB, 0x98},
    {"paleturquoise", 0xAF, 0xEE, 0xEE},
    {"palevioletred", 0xDB, 0x70, 0x93},
    {"papayawhip", 0xFF, 0xEF, 0xD5},
    {"peachpuff", 0xFF, 0xDA, 0xB9},
    {"peru", 0xCD, 0x85, 0x3F},
    {"pink", 0xFF, 0xC0, 0xCB},
    {"plum", 0xDD, 0xA0, 0xDD},
    {"powderblue", 0xB0, 0xE0, 0xE6},
    {"purple", 0x80, 0x00, 0x80},
    {"red", 0xFF, 0x00, 0x00},
    {"rosybrown", 0xBC, 0x8F, 0x8F},
    {"royalblue", 0x41, 0x69, 0xE1},
    {"saddlebrown", 0x8B, 0x45, 0x13},
    {"salmon", 0xFA, 0x80, 0x72},
    {"sandybrown", 0xF4, 0xA4, 0x60},
    {"seagreen", 0x2E, 0x8B, 0x57},
    {"seashell", 0xFF, 0xF5, 0xEE},
    {"sienna", 0xA0, 0x52, 0x2D},
    {"silver", 0xC0, 0xC0, 0xC0},
    {"skyblue", 0x87, 0xCE, 0xEB},
    {"slateblue", 0x6A, 0x5A, 0xCD},
    {"slategray", 0x70, 0x80, 0x90},
    {"slategrey", 0x70, 0x80, 0x90},
    {"snow", 0xFF, 0xFA, 0xFA},
    {"springgreen", 0x00, 0xFF, 0x7F},
    {"steelblue", 0x46, 0x82, 0xB4},
    {"tan", 0xD2, 0xB4, 0x8C},
    {"teal", 0x00, 0x80, 0x80},
    {"thistle", 0xD8, 0xBF, 0xD8},
    {"tomato", 0xFF, 0x63, 0x47},
    {"turquoise", 0x40, 0xE0, 0xD0},
    {"violet", 0xEE, 0x82, 0xEE},
    {"wheat", 0xF5, 0xDE, 0xB3},
    {"white", 0xFF, 0xFF, 0xFF},
    {"whitesmoke", 0xF5, 0xF5, 0xF5},
    {"yellow", 0xFF, 0xFF, 0x00},
    {"yellowgreen", 0x9A, 0xCD, 0x32},
};

// Clamping comes before rounding, so an out-of-range argument ends at the nearest limit: 300 gives
// 255 and -5 gives 0. Halves round away from zero, so 127.5 gives 128.
int channel(double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Takes the digits without the number sign. Only the three and six digit forms are accepted, and
// one character that is not a hexadecimal digit rejects the whole value.
std::optional<Colour> fromHash(const std::u32string& digits) {
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    int values[6] = {};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        char32_t c = digits[i];
        if (c >= '0' && c <= '9') {
            values[i] = static_cast<int>(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            // Setting bit 0x20 folds A to F onto a to f, so both cases share one range test: 'B'
            // becomes 'b', which gives 11.
            values[i] = static_cast<int>((c | 0x20) - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    Colour colour;
    if (digits.size() == 3) {
        // Multiplying by 17 doubles the digit, as 17 is 16 + 1. The digits 0f8 give 0, 255 and
        // 136, the same as 00ff88.
        colour.red = values[0] * 17;
        colour.green = values[1] * 17;
        colour.blue = values[2] * 17;
    } else {
        // Each pair is a high and a low digit: 1E gives 1 * 16 + 14 = 30.
        colour.red = values[0] * 16 + values[1];
        colour.green = values[2] * 16 + values[3];
        colour.blue = values[4] * 16 + values[5];
    }
    return colour;
}

std::optional<Colour> fromName(const std::u32string& name) {
    std::string lower = asciiLower(name);
    // This keyword has no table entry because it needs an alpha of 0; the channels stay at their
    // default of 0.
    if (lower == "transparent") {
        Colour colour;
        colour.alpha = 0;
        return colour;
    }
    auto it = std::lower_bound(std::begin(kNamedColours), std::end(kNamedColours), lower,
                               [](const NamedColour& c, const std::string& n) { return c.name < n; });
    // The search returns the first name that is not less than the one asked for, so equality still
    // has to be tested: "blu" lands on "blue" and must be refused.
    if (it == std::end(kNamedColours) || it->name != lower) return std::nullopt;
    Colour colour;
    colour.red = it->red;
    colour.green = it->green;
    colour.blue = it->blue;
    return colour;
}

// The arguments of a colour function: values separated by commas, white space anywhere.
std::optional<std::vector<const Token*>> arguments(const ComponentValue& function) {
    // The pointers refer to tokens inside the function value, so they can be used only while that
    // value exists.
    std::vector<const Token*> args;
    bool expectValue = true;
    for (const ComponentValue& v : function.children()) {
        if (v.isWhitespace()) continue;
        // A nested function or block cannot be an argument, so something like rgb(calc(1), 2, 3)
        // is refused here.
        if (v.kind() != ComponentValue::Kind::Token) return std::nullopt;
        if (expectValue) {
            // Token types are not checked at this point. In rgb(1,,,2) the middle comma is taken
            // as a value, and the type checks of the readers turn it down later.
            args.push_back(&v.token());
        } else if (!v.isToken(TokenType::Comma)) {
            return std::nullopt;
        }
        expectValue = !expectValue;
    }
    // Still waiting for a value means the list was empty or ended in a comma. A returned list
    // therefore has at least one entry.
    if (expectValue) return std::nullopt;
    return args;
}

// Only a plain number counts as alpha, so 50% is refused. Numbers outside 0 to 1 are clamped
// rather than refused: 1.5 is fully opaque.
std::optional<double> alphaOf(const Token& t) {
    if (t.type != TokenType::Number) return std::nullopt;
    return std::clamp(t.number, 0.0, 1.0);
}

// Needs at least three arguments, which fromFunction has checked. The first one settles whether
// all three must be integers or percentages, so rgb(100%, 0, 0) gives no colour.
std::optional<Colour> fromRgb(const std::vector<const Token*>& args) {
    TokenType kind = args[0]->type;
    if (kind != TokenType::Number && kind != TokenType::Percentage) return std::nullopt;
    double values[3];
    for (int i = 0; i < 3; ++i) {
        const Token& t = *args[i];
        if (t.type != kind || (kind == TokenType::Number && !t.isInteger)) return std::nullopt;
        // Percentages are clamped and scaled so that 100% is 255 and 20% is 51. Plain integers
        // pass through unclamped, since channel limits them below.
        values[i] = kind == TokenType::Number ? t.number : std::clamp(t.number, 0.0, 100.0) * 2.55;
    }
    Colour colour;
    colour.red = channel(values[0]);
    colour.green = channel(values[1]);
    colour.blue = channel(values[2]);
    return colour;
}

// Gives one channel, as a fraction of 1, for a hue measured in turns. Over the turn the channel
// climbs from m1 to m2 in the first sixth, stays at m2 up to a half, falls back by two thirds and
// rests at m1. The tests rely on being made in this order.
double hueToRgb(double m1, double m2, double h) {
    // One correction is enough because fromHsl passes a hue from 0 up to 1, shifted by a third at
    // most.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1) return m2;
    if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

std::optional<Colour> fromHsl(const std::vector<const Token*>& args) {
    if (args[0]->type != TokenType::Number || args[1]->type != TokenType::Percentage ||
        args[2]->type != TokenType::Percentage) {
        return std::nullopt;
    }
    // The remainder keeps the sign of the hue, so negative angles need the extra turn: -120
    // becomes 240, then 2/3 of a turn.
    double h = std::fmod(args[0]->number, 360.0);
    if (h < 0) h += 360;
    h /= 360;
    double s = std::clamp(args[1]->number, 0.0, 100.0) / 100;
    double l = std::clamp(args[2]->number, 0.0, 100.0) / 100;
    // m2 is the strongest channel level and m1 the weakest, placed evenly around the lightness.
    // For hsl(120, 100%, 50%) they are 1 and 0, which gives 0, 255, 0. With a saturation of 0 both
    // equal the lightness and the result is a grey.
    double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    double m1 = l * 2 - m2;
    Colour colour;
    // Red, green and blue read the same curve a third of a turn apart.
    colour.red = channel(255 * hueToRgb(m1, m2, h + 1.0 / 3));
    colour.green = channel(255 * hueToRgb(m1, m2, h));
    colour.blue = channel(255 * hueToRgb(m1, m2, h - 1.0 / 3));
    return colour;
}

std::optional<Colour> fromFunction(const ComponentValue& function) {
    std::string name = asciiLower(function.token().value);
    bool withAlpha = name == "rgba" || name == "hsla";
    if (!withAlpha && name != "rgb" && name != "hsl") return std::nullopt;
    std::optional<std::vector<const Token*>> args = arguments(function);
    // The count must match the name exactly: rgb() with an alpha and rgba() without one are both
    // refused. This check is what allows the fixed indexes used below.
    if (!args || args->size() != (withAlpha ? 4u : 3u)) return std::nullopt;
    // Only four names get this far, so the first letter is enough to tell the two families apart.
    std::optional<Colour> colour = name[0] == 'r' ? fromRgb(*args) : fromHsl(*args);
    if (colour && withAlpha) {
        std::optional<double> alpha = alphaOf(*(*args)[3]);
        // A bad alpha discards the whole colour instead of falling back to an opaque one.
        if (!alpha) return std::nullopt;
        colour->alpha = *alpha;
    }
    return colour;
}

}  // namespace

std::optional<Colour> parseColour(const ComponentValue& value) {
    if (value.kind() == ComponentValue::Kind::Function) return fromFunction(value);
    if (value.isToken(TokenType::Hash)) return fromHash(value.token().value);
    if (value.isToken(TokenType::Ident)) return fromName(value.token().value);
    return std::nullopt;
}

std::optional<Colour> parseColour(const ComponentValues& values) {
    const ComponentValue* only = nullptr;
    for (const ComponentValue& v : values) {
        if (v.isWhitespace()) continue;
        // A second value makes the list something other than a colour, even if both are valid
        // ones, as in "red blue".
        if (only != nullptr) return std::nullopt;
        only = &v;
    }
    if (only == nullptr) return std::nullopt;
    return parseColour(*only);
}

}  // namespace css
