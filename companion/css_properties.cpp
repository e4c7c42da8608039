/*
 * Turns one CSS declaration into the longhand values a DeclaredStyle keeps. applyDeclaration
 * lowers the name, drops white space, looks the property up in a table built once by parsers() and
 * runs its parser, which returns one or more longhand assignments. Parsers do not touch the style:
 * they return nothing for an invalid value, so a declaration is handed over whole or not at all.
 * declare then settles which value of a longhand survives, by importance first and order of
 * arrival second.
 */
#include "companion/css_properties.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "companion/css_keyword.h"
#include "companion/windows_1252.h"

namespace css {
namespace {

// The longest face name kept, in bytes. Each code point gives one Windows-1252 byte, so this is a
// limit in characters too.
constexpr std::size_t kFaceBytes = 31;

using Values = std::vector<const ComponentValue*>;
using Assignments = std::vector<std::pair<Longhand, PropertyValue>>;
using Parser = std::function<std::optional<Assignments>(const Values&)>;

// A keyword and the code stored for it. The name must be in lower case, because it is compared
// with a lowered ident. It does not own its text; the tables here use string literals, which last
// as long as the program.
struct Keyword {
    std::string_view name;
    int code;
};

// The value's components without the white space between them.
Values significant(const ComponentValues& value) {
    // The pointers lead into value, which must outlive the result. A value that is empty or all
    // white space gives an empty list, so a parser has to check the size before it reads v[0].
    Values out;
    for (const ComponentValue& v : value) {
        if (!v.isWhitespace()) out.push_back(&v);
    }
    return out;
}

// 0 is a valid code, so callers that only ask whether a keyword is present must test the optional,
// not the number in it.
std::optional<int> keywordOf(const ComponentValue& v, std::initializer_list<Keyword> table) {
    if (!v.isToken(TokenType::Ident)) return std::nullopt;
    std::string name = asciiLower(v.token().value);
    for (const Keyword& k : table) {
        if (name == k.name) return k.code;
    }
    return std::nullopt;
}

bool isIdent(const ComponentValue& v, std::string_view keyword) {
    return v.isToken(TokenType::Ident) && isKeyword(v.token().value, keyword);
}

// The other fields keep their defaults. What a code means depends on the longhand it is stored
// under: 700 is a weight for FontWeight, while 1 stands for auto on a margin.
PropertyValue withCode(int code) {
    PropertyValue value;
    value.code = code;
    return value;
}

PropertyValue withNumber(double number) {
    PropertyValue value;
    value.number = number;
    return value;
}

PropertyValue withLength(const Length& length) {
    PropertyValue value;
    value.length = length;
    return value;
}

std::optional<Assignments> one(Longhand longhand, PropertyValue value) {
    return Assignments{{longhand, std::move(value)}};
}

// A single keyword from a table.
Parser keywordProperty(Longhand longhand, std::initializer_list<Keyword> table) {
    // Copied, because an initializer_list only refers to an array that is gone once the call
    // passing it has ended, while the returned parser stays in the static table.
    std::vector<Keyword> keywords(table);
    return [longhand, keywords](const Values& v) -> std::optional<Assignments> {
        if (v.size() != 1 || !v[0]->isToken(TokenType::Ident)) return std::nullopt;
        std::string name = asciiLower(v[0]->token().value);
        for (const Keyword& k : keywords) {
            if (name == k.name) return one(longhand, withCode(k.code));
        }
        return std::nullopt;
    };
}

// ---- fonts -------------------------------------------------------------------------------------

constexpr std::pair<std::string_view, std::string_view> kGenericFaces[] = {
    {"serif", "Times New Roman"}, {"sans-serif", "Arial"}, {"monospace", "Courier New"},
    {"cursive", "Comic Sans MS"}, {"fantasy", "Impact"},
};

std::string faceBytes(const std::u32string& name) {
    std::string face;
    for (char32_t c : name) {
        if (face.size() == kFaceBytes) break;
        face.push_back(codePointToWindows1252(c));
    }
    return face;
}

std::optional<Assignments> fontFamily(const Values& v) {
    // Families separated by commas: a string, or names of one or more words.
    std::optional<std::string> first;
    // Each pass reads one family and the comma after it. The list is checked to its end though
    // only the first family is kept, so "Arial, 5" is refused as a whole. A trailing comma comes
    // back with i == v.size() and fails as an empty family, as does a value with no components.
    std::size_t i = 0;
    while (i <= v.size()) {
        if (i == v.size()) return std::nullopt;  // empty family
        std::string face;
        if (v[i]->isToken(TokenType::String)) {
            face = faceBytes(v[i]->token().value);
            ++i;
        } else {
            // The words of an unquoted name are joined by single spaces, however much white space
            // stood between them.
            std::u32string name;
            std::size_t words = 0;
            while (i < v.size() && v[i]->isToken(TokenType::Ident)) {
                if (words++ > 0) name.push_back(' ');
                name += v[i]->token().value;
                ++i;
            }
            if (words == 0) return std::nullopt;
            face = faceBytes(name);
            // A generic name counts only as a single unquoted word: serif becomes Times New Roman,
            // while the string "serif" stays a face of that name.
            if (words == 1) {
                std::string lower = asciiLower(name);
                for (const auto& [generic, mapped] : kGenericFaces) {
                    if (lower == generic) face = mapped;
                }
            }
        }
        // The optional marks the first family as seen even when its name is empty. An empty string
        // therefore stays first and is refused after the loop, although a usable name may follow
        // it.
        if (!first) first = face;
        if (i == v.size()) break;
        if (!v[i]->isToken(TokenType::Comma)) return std::nullopt;
        ++i;
    }
    if (first->empty()) return std::nullopt;
    PropertyValue value;
    value.face = *first;
    return one(Longhand::FontFamily, std::move(value));
}

// The size is settled in points at once, against kDefaultFontPoints, since the parser is given no
// parent size: larger is 12 * 1.2 = 14.4, smaller is 12 / 1.2 = 10, and 2em is 24. Zero is
// accepted, a negative size is not.
std::optional<Assignments> fontSize(const Values& v) {
    if (v.size() != 1) return std::nullopt;
    static constexpr std::pair<std::string_view, double> kSizes[] = {
        {"xx-small", 7},
        {"x-small", 7.5},
        {"small", 10},
        {"medium", 12},
        {"large", 13.5},
        {"x-large", 18},
        {"xx-large", 24},
        {"smaller", kDefaultFontPoints / 1.2},
        {"larger", kDefaultFontPoints * 1.2},
    };
    if (v[0]->isToken(TokenType::Ident)) {
        std::string name = asciiLower(v[0]->token().value);
        for (const auto& [keyword, points] : kSizes) {
            if (name == keyword) return one(Longhand::FontSize, withNumber(points));
        }
        return std::nullopt;
    }
    std::optional<Length> length = parseLength(*v[0]);
    if (!length || length->amount < 0) return std::nullopt;
    return one(Longhand::FontSize, withNumber(toPoints(*length, kDefaultFontPoints)));
}

std::optional<Assignments> fontWeight(const Values& v) {
    if (v.size() != 1) return std::nullopt;
    // bolder and lighter would depend on a parent weight, which is not passed in, so they take
    // fixed weights.
    if (std::optional<int> code =
            keywordOf(*v[0], {{"normal", 400}, {"bold", 700}, {"bolder", 700}, {"lighter", 300}})) {
        return one(Longhand::FontWeight, withCode(*code));
    }
    if (!v[0]->isToken(TokenType::Number)) return std::nullopt;
    double n = v[0]->token().number;
    // Only whole hundreds from 100 to 900 pass: 450 leaves 50 from fmod and is refused.
    if (!v[0]->token().isInteger || n < 100 || n > 900 || std::fmod(n, 100) != 0) return std::nullopt;
    return one(Longhand::FontWeight, withCode(static_cast<int>(n)));
}

// Lines of text-decoration; the shorthand also allows a style and a colour, which have no place here.
std::optional<Assignments> decorationLines(const Values& v, bool shorthand) {
    if (v.empty()) return std::nullopt;
    if (v.size() == 1 && isIdent(*v[0], "none")) return one(Longhand::TextDecorationLine, withCode(0));
    // seen holds every line keyword met, to refuse a repeat; lines holds only those that are kept.
    // "overline underline" is valid and gives the underline alone, and "overline" by itself gives
    // 0, the same as none.
    int lines = 0;
    int seen = 0;
    bool style = false, colour = false;
    for (const ComponentValue* c : v) {
        std::optional<int> line =
            keywordOf(*c, {{"underline", 1}, {"line-through", 2}, {"overline", 4}, {"blink", 8}});
        if (line) {
            if (seen & *line) return std::nullopt;
            seen |= *line;
            lines |= *line & (kUnderline | kLineThrough);
        } else if (shorthand && !style &&
                   keywordOf(*c, {{"solid", 0}, {"double", 0}, {"dotted", 0}, {"dashed", 0}, {"wavy", 0}})) {
            style = true;
        } else if (shorthand && !colour && parseColour(*c)) {
            colour = true;
        } else {
            return std::nullopt;
        }
    }
    // In the shorthand a style or a colour may stand without a line, and the line is then reset:
    // "text-decoration: red" stores 0.
    if (seen == 0 && !shorthand) return std::nullopt;
    return one(Longhand::TextDecorationLine, withCode(lines));
}

// ---- colours -----------------------------------------------------------------------------------

std::optional<Assignments> colourProperty(Longhand longhand, const Values& v) {
    if (v.size() != 1) return std::nullopt;
    std::optional<Colour> colour = parseColour(*v[0]);
    if (!colour) return std::nullopt;
    PropertyValue value;
    value.colour = *colour;
    return one(longhand, std::move(value));
}

// Background words that carry no colour. They are passed over wherever they stand, with no check
// that they fit together.
constexpr std::string_view kBackgroundKeywords[] = {
    "none",   "repeat", "repeat-x",   "repeat-y",    "no-repeat",   "space", "round",
    "scroll", "fixed",  "local",      "top",         "bottom",      "left",  "right",
    "center", "auto",   "border-box", "padding-box", "content-box", "cover", "contain",
};

// Only the colour of the background shorthand matters; without one it is transparent.
std::optional<Assignments> background(const Values& v) {
    if (v.empty()) return std::nullopt;
    PropertyValue value;
    // Transparent until a colour turns up, so "background: none" replaces an earlier colour of the
    // same importance.
    value.colour.alpha = 0;
    bool haveColour = false;
    for (const ComponentValue* c : v) {
        if (c->isToken(TokenType::Ident)) {
            std::string name = asciiLower(c->token().value);
            if (std::find(std::begin(kBackgroundKeywords), std::end(kBackgroundKeywords), name) !=
                std::end(kBackgroundKeywords)) {
                continue;
            }
        } else if (c->isToken(TokenType::Url) || c->isToken(TokenType::Comma) || c->isDelim('/') ||
                   (c->kind() == ComponentValue::Kind::Function && !parseColour(*c)) || parseLength(*c)) {
            // Images, positions, sizes and the separators between them are skipped. A function is
            // skipped only when parseColour refuses it, so a gradient is passed over while a
            // colour function is read below.
            continue;
        }
        std::optional<Colour> colour = parseColour(*c);
        // A second colour makes the whole value invalid, as does a component that is neither a
        // colour nor one of the kinds skipped above.
        if (!colour || haveColour) return std::nullopt;
        haveColour = true;
        value.colour = *colour;
    }
    return one(Longhand::BackgroundColor, std::move(value));
}

// ---- paragraphs --------------------------------------------------------------------------------

std::optional<Assignments> lengthProperty(Longhand longhand, const Values& v, bool allowNegative) {
    if (v.size() != 1) return std::nullopt;
    std::optional<Length> length = parseLength(*v[0]);
    if (!length || (!allowNegative && length->amount < 0)) return std::nullopt;
    return one(longhand, withLength(*length));
}

std::optional<Assignments> lineHeight(const Values& v) {
    if (v.size() != 1) return std::nullopt;
    // The order of the tests matters, because parseLength would also accept a percentage and a
    // unitless 0. As it stands 1.5 is stored as Number, 150% as Percentage with 150 and not 1.5, 0
    // as Number, and 14pt as Length.
    const ComponentValue& c = *v[0];
    PropertyValue value;
    if (isIdent(c, "normal")) {
        value.code = static_cast<int>(LineHeightKind::Normal);
    } else if (c.isToken(TokenType::Number) && c.token().number >= 0) {
        value.code = static_cast<int>(LineHeightKind::Number);
        value.number = c.token().number;
    } else if (c.isToken(TokenType::Percentage) && c.token().number >= 0) {
        value.code = static_cast<int>(LineHeightKind::Percentage);
        value.number = c.token().number;
    } else if (std::optional<Length> length = parseLength(c); length && length->amount >= 0) {
        value.code = static_cast<int>(LineHeightKind::Length);
        value.length = *length;
    } else {
        return std::nullopt;
    }
    return one(Longhand::LineHeight, std::move(value));
}

// List types and their bullets: code = list type, number = bullet character (0 for numbers).
std::optional<PropertyValue> listType(const ComponentValue& c) {
    // Bulleted types share a code and differ only in the character: disc, circle and square all
    // give 2. The alpha and latin names are synonyms, so they share their codes too.
    static constexpr std::tuple<std::string_view, int, char16_t> kTypes[] = {
        {"none", 1, 0},        {"disc", 2, 0x2022},   {"circle", 2, 0x25E6}, {"square", 2, 0x25AA},
        {"decimal", 3, 0},     {"lower-alpha", 4, 0}, {"lower-latin", 4, 0}, {"upper-alpha", 5, 0},
        {"upper-latin", 5, 0}, {"lower-roman", 6, 0}, {"upper-roman", 7, 0},
    };
    if (!c.isToken(TokenType::Ident)) return std::nullopt;
    std::string name = asciiLower(c.token().value);
    for (const auto& [keyword, type, bullet] : kTypes) {
        if (name == keyword) {
            PropertyValue value;
            value.code = type;
            value.number = bullet;
            return value;
        }
    }
    return std::nullopt;
}

std::optional<Assignments> listStyleType(const Values& v) {
    if (v.size() != 1) return std::nullopt;
    std::optional<PropertyValue> type = listType(*v[0]);
    if (!type) return std::nullopt;
    return one(Longhand::ListStyleType, std::move(*type));
}

// list-style: a type, a position and an image in any order; "none" may stand for the type or the
// image; a type left out is the initial disc.
std::optional<Assignments> listStyle(const Values& v) {
    if (v.empty() || v.size() > 3) return std::nullopt;
    std::optional<PropertyValue> type;
    bool position = false, image = false;
    int nones = 0;
    for (const ComponentValue* c : v) {
        // Has to be caught before listType(), which would take "none" as a type. Whether it stands
        // for the type or for the image is known only when all components have been read.
        if (isIdent(*c, "none")) {
            ++nones;
        } else if (std::optional<PropertyValue> t = listType(*c)) {
            if (type) return std::nullopt;
            type = std::move(t);
        } else if (keywordOf(*c, {{"inside", 0}, {"outside", 0}})) {
            if (position) return std::nullopt;
            position = true;
        } else if (c->isToken(TokenType::Url) ||
                   (c->kind() == ComponentValue::Kind::Function && isKeyword(c->token().value, "url"))) {
            if (image) return std::nullopt;
            image = true;
        } else {
            return std::nullopt;
        }
    }
    // Each "none" needs a free place, that of the type or of the image. "none none" fits in 1 + 1
    // and "disc none" in 0 + 1; with a type and an image both given there is no place left, and a
    // "none" is refused.
    if (nones > (type ? 0 : 1) + (image ? 0 : 1)) return std::nullopt;
    if (!type) {
        PropertyValue noneOrDisc;
        // Without an explicit type, one "none" is enough to turn the marker off, even next to an
        // image: "none inside" gives code 1, while "inside" alone gives the disc.
        noneOrDisc.code = nones > 0 ? 1 : 2;
        noneOrDisc.number = nones > 0 ? 0 : 0x2022;
        type = noneOrDisc;
    }
    return one(Longhand::ListStyleType, std::move(*type));
}

// ---- boxes -------------------------------------------------------------------------------------

// One to four values for top, right, bottom and left, CSS's order; the result in the order of Side.
template <class Parse>
std::optional<Assignments> fourSides(Longhand left, const Values& v, Parse parse) {
    if (v.empty() || v.size() > 4) return std::nullopt;
    // All values are parsed before any is assigned, so one bad value refuses the whole shorthand.
    std::vector<PropertyValue> given;
    for (const ComponentValue* c : v) {
        std::optional<PropertyValue> value = parse(*c);
        if (!value) return std::nullopt;
        given.push_back(std::move(*value));
    }
    // top, right, bottom, left: which given value each side takes.
    static constexpr int kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    // Row n - 1 serves n values, and the size check above keeps the index inside the table. With
    // three values the row is {0, 1, 2, 1}: "1pt 2pt 3pt" gives top 1, right 2, bottom 3, and left
    // 2 from the right side.
    const int* pick = kPick[given.size() - 1];
    Assignments out;
    // The parameter left names the longhand of the left side, from which sideOf finds the one for
    // each side.
    out.emplace_back(sideOf(left, Side::Top), given[pick[0]]);
    out.emplace_back(sideOf(left, Side::Right), given[pick[1]]);
    out.emplace_back(sideOf(left, Side::Bottom), given[pick[2]]);
    out.emplace_back(sideOf(left, Side::Left), given[pick[3]]);
    return out;
}

std::optional<PropertyValue> marginValue(const ComponentValue& c) {
    // auto is told from a length by code 1; its length field is left at the default of 0. Negative
    // margins are accepted, unlike negative padding.
    if (isIdent(c, "auto")) return withCode(1);
    std::optional<Length> length = parseLength(c);
    if (!length) return std::nullopt;
    return withLength(*length);
}

std::optional<PropertyValue> paddingValue(const ComponentValue& c) {
    std::optional<Length> length = parseLength(c);
    if (!length || length->amount < 0) return std::nullopt;
    return withLength(*length);
}

std::optional<PropertyValue> borderWidthValue(const ComponentValue& c) {
    Length length;
    if (std::optional<int> px = keywordOf(c, {{"thin", 1}, {"medium", 3}, {"thick", 5}})) {
        // The keyword widths are in pixels, at 0.75 points each: thin is 0.75, medium 2.25 and
        // thick 3.75 points.
        length.amount = *px * 0.75;
        return withLength(length);
    }
    std::optional<Length> given = parseLength(c);
    // parseLength reads a percentage as a multiple of the font size, but a border width does not
    // allow one, so the flag is checked here.
    if (!given || given->percentage || given->amount < 0) return std::nullopt;
    return withLength(*given);
}

std::optional<PropertyValue> borderStyleValue(const ComponentValue& c) {
    std::optional<int> style = keywordOf(c, {{"none", kBorderNone},
                                             {"hidden", kBorderHidden},
                                             {"dotted", 2},
                                             {"dashed", 3},
                                             {"solid", 4},
                                             {"double", 5},
                                             {"groove", 6},
                                             {"ridge", 7},
                                             {"inset", 8},
                                             {"outset", 9}});
    if (!style) return std::nullopt;
    return withCode(*style);
}

// border and border-<side>: a width, a style and a colour, each at most once, in any order; what
// is left out takes its initial value (medium, none).
std::optional<Assignments> borderShorthand(const Values& v, std::initializer_list<Side> sides) {
    if (v.empty() || v.size() > 3) return std::nullopt;
    std::optional<PropertyValue> width, style;
    bool colour = false;
    for (const ComponentValue* c : v) {
        // Each component goes to the first kind that accepts it and is still open. In "1pt 2pt"
        // the second width finds its place taken, is neither a style nor a colour, and so makes
        // the value invalid.
        if (std::optional<PropertyValue> w = borderWidthValue(*c); w && !width) {
            width = std::move(w);
        } else if (std::optional<PropertyValue> s = borderStyleValue(*c); s && !style) {
            style = std::move(s);
        } else if (!colour && parseColour(*c)) {
            // The colour is only checked and counted; no longhand is assigned for it.
            colour = true;
        } else {
            return std::nullopt;
        }
    }
    if (!width) {
        Length medium;
        medium.amount = 3 * 0.75;
        width = withLength(medium);
    }
    if (!style) style = withCode(kBorderNone);
    Assignments out;
    // Width and style are both set on each side asked for, written or not. So "border: solid" gets
    // 2.25 points, and "border: 1pt" puts an earlier style back to none.
    for (Side side : sides) {
        out.emplace_back(sideOf(Longhand::BorderLeftWidth, side), *width);
        out.emplace_back(sideOf(Longhand::BorderLeftStyle, side), *style);
    }
    return out;
}

template <class Parse>
Parser singleValue(Longhand longhand, Parse parse) {
    // Wraps the parser of one component, the same kind fourSides takes, for a property that allows
    // exactly one. Both captures are copies, because the result outlives this call.
    return [longhand, parse](const Values& v) -> std::optional<Assignments> {
        if (v.size() != 1) return std::nullopt;
        std::optional<PropertyValue> value = parse(*v[0]);
        if (!value) return std::nullopt;
        return one(longhand, std::move(*value));
    };
}

// width and height: a length; auto and percentages are valid but give none.
std::optional<Assignments> extent(Longhand longhand, const Values& v) {
    if (v.size() != 1) return std::nullopt;
    // auto is stored as code 1 instead of being dropped, so that a later "width: auto" can replace
    // an earlier length. A percentage ends the same way, but only after the test for negative
    // amounts, so -5% is invalid.
    if (isIdent(*v[0], "auto")) return one(longhand, withCode(1));
    std::optional<Length> length = parseLength(*v[0]);
    if (!length || length->amount < 0) return std::nullopt;
    if (length->percentage) return one(longhand, withCode(1));
    return one(longhand, withLength(*length));
}

std::optional<Assignments> opacity(const Values& v) {
    if (v.size() != 1) return std::nullopt;
    const Token& t = v[0]->token();
    // Values out of range are pulled in, not refused: 1.7 and 150% both become 1, -1 becomes 0,
    // and 40% becomes 0.4.
    if (v[0]->isToken(TokenType::Number))
        return one(Longhand::Opacity, withNumber(std::clamp(t.number, 0.0, 1.0)));
    if (v[0]->isToken(TokenType::Percentage)) {
        return one(Longhand::Opacity, withNumber(std::clamp(t.number / 100, 0.0, 1.0)));
    }
    return std::nullopt;
}

// A property name in lower case, as the lookup compares it with a lowered name, and the parser for
// its value.
struct PropertyParser {
    std::string name;
    Parser parse;
};

const std::vector<PropertyParser>& parsers() {
    // Built on the first call and shared from then on. A name should appear once: the lookup stops
    // at the first match, even when that parser refuses the value.
    static const std::vector<PropertyParser> table = [] {
        // Keywords with the same code cannot be told apart once stored: inline, inline-block and
        // ruby all become 6. A new keyword needs a code that readers of its longhand already
        // handle, or a change there too.
        std::vector<PropertyParser> t = {
            {"font-family", fontFamily},
            {"font-size", fontSize},
            {"font-weight", fontWeight},
            {"font-style",
             keywordProperty(Longhand::FontStyle, {{"normal", 0}, {"italic", 1}, {"oblique", 1}})},
            {"text-decoration", [](const Values& v) { return decorationLines(v, true); }},
            {"text-decoration-line", [](const Values& v) { return decorationLines(v, false); }},
            {"color", [](const Values& v) { return colourProperty(Longhand::Color, v); }},
            {"background-color",
             [](const Values& v) { return colourProperty(Longhand::BackgroundColor, v); }},
            {"background", background},
            {"text-align",
             keywordProperty(
                 Longhand::TextAlign,
                 {{"left", 0}, {"start", 0}, {"right", 1}, {"end", 1}, {"center", 2}, {"justify", 3}})},
            {"text-indent", [](const Values& v) { return lengthProperty(Longhand::TextIndent, v, true); }},
            {"line-height", lineHeight},
            {"list-style-type", listStyleType},
            {"list-style", listStyle},
            {"display", keywordProperty(Longhand::Display, {{"inline", 6},
                                                            {"inline-block", 6},
                                                            {"ruby", 6},
                                                            {"block", 7},
                                                            {"flow-root", 7},
                                                            {"flex", 7},
                                                            {"grid", 7},
                                                            {"table", 11},
                                                            {"inline-table", 12},
                                                            {"table-row-group", 13},
                                                            {"table-header-group", 14},
                                                            {"table-footer-group", 15},
                                                            {"table-row", 16},
                                                            {"table-column-group", 17},
                                                            {"table-column", 18},
                                                            {"table-cell", 19},
                                                            {"table-caption", 20},
                                                            {"none", 21},
                                                            {"list-item", 23},
                                                            {"contents", 13}})},
            {"white-space", keywordProperty(Longhand::WhiteSpace, {{"normal", 25},
                                                                   {"nowrap", 0},
                                                                   {"pre", 26},
                                                                   {"pre-wrap", 27},
                                                                   {"pre-line", 28},
                                                                   {"break-spaces", 29}})},
            {"width", [](const Values& v) { return extent(Longhand::Width, v); }},
            {"height", [](const Values& v) { return extent(Longhand::Height, v); }},
            {"opacity", opacity},
            {"direction", keywordProperty(Longhand::Direction, {{"rtl", 0x26}, {"ltr", 0x27}})},
            {"vertical-align", keywordProperty(Longhand::VerticalAlign,
                                               {{"top", 0}, {"baseline", 0}, {"middle", 1}, {"bottom", 2}})},
            {"margin", [](const Values& v) { return fourSides(Longhand::MarginLeft, v, marginValue); }},
            {"padding", [](const Values& v) { return fourSides(Longhand::PaddingLeft, v, paddingValue); }},
            {"border-width",
             [](const Values& v) { return fourSides(Longhand::BorderLeftWidth, v, borderWidthValue); }},
            {"border-style",
             [](const Values& v) { return fourSides(Longhand::BorderLeftStyle, v, borderStyleValue); }},
            {"border",
             [](const Values& v) {
                 // The order of the sides has no effect on the result, as each gets the same width
                 // and style under longhands of its own.
                 return borderShorthand(v, {Side::Left, Side::Top, Side::Right, Side::Bottom});
             }},
        };
        static constexpr std::pair<std::string_view, Side> kSides[] = {
            {"left", Side::Left}, {"top", Side::Top}, {"right", Side::Right}, {"bottom", Side::Bottom}};
        // Adds five properties for each side, twenty in all. They use the same value parsers as
        // the shorthands, so border-top-width and border-width accept the same widths.
        for (const auto& [sideName, side] : kSides) {
            std::string s(sideName);
            t.push_back({"margin-" + s, singleValue(sideOf(Longhand::MarginLeft, side), marginValue)});
            t.push_back({"padding-" + s, singleValue(sideOf(Longhand::PaddingLeft, side), paddingValue)});
            t.push_back({"border-" + s + "-width",
                         singleValue(sideOf(Longhand::BorderLeftWidth, side), borderWidthValue)});
            t.push_back({"border-" + s + "-style",
                         singleValue(sideOf(Longhand::BorderLeftStyle, side), borderStyleValue)});
            // The lambda runs long after this loop has ended, so it captures a copy of the side.
            Side only = side;
            t.push_back({"border-" + s, [only](const Values& v) { return borderShorthand(v, {only}); }});
        }
        return t;
    }();
    return table;
}

bool isWideKeyword(const Values& v) {
    // Matches only when the keyword is the whole value. The codes are not used; only the presence
    // of a match counts.
    return v.size() == 1 && keywordOf(*v[0], {{"inherit", 0}, {"initial", 0}, {"unset", 0}, {"revert", 0}});
}

}  // namespace

void DeclaredStyle::declare(Longhand longhand, PropertyValue value, bool important) {
    for (Slot& slot : slots_) {
        if (slot.longhand != longhand) continue;
        // An important value gives way only to another important one; between equals the later
        // wins, so declarations have to arrive in cascade order. After an important red, a plain
        // blue returns here and red stays.
        if (slot.important && !important) return;
        slot.value = std::move(value);
        slot.important = important;
        return;
    }
    // Reached only when no slot has this longhand, which keeps one slot for each.
    slots_.push_back(Slot{longhand, std::move(value), important});
}

const PropertyValue* DeclaredStyle::find(Longhand longhand) const {
    for (const Slot& slot : slots_) {
        // The pointer leads into the style itself: a later declare may overwrite the value behind
        // it, so it should not be kept across one. Null means the longhand was not declared, which
        // differs from a stored value of 0.
        if (slot.longhand == longhand) return &slot.value;
    }
    return nullptr;
}

// True means that the property is known and its value valid, not that the style changed, since
// declare may keep an earlier important value. False leaves the style as it was.
bool applyDeclaration(const Declaration& declaration, DeclaredStyle& style) {
    std::string name = asciiLower(declaration.name);
    Values values = significant(declaration.value);
    // Inheritance and resets have no meaning for a record that stands alone.
    if (isWideKeyword(values)) return false;
    for (const PropertyParser& p : parsers()) {
        if (p.name != name) continue;
        std::optional<Assignments> assignments = p.parse(values);
        if (!assignments) return false;
        for (auto& [longhand, value] : *assignments)
            style.declare(longhand, std::move(value), declaration.important);
        return true;
    }
    return false;
}

}  // namespace css
