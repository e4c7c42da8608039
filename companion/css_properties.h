// Declarations to the longhand values a style record is made of, and the cascade that keeps, for
// each longhand, the value that wins: the later declaration, unless an earlier one is !important
// and the later one is not. Shorthands (margin, padding, border*, background, list-style,
// text-decoration) set all their longhands; a declaration that does not parse changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companion/css_color.h"
#include "companion/css_length.h"
#include "companion/css_syntax_tree.h"

namespace css {

enum class Side { Left, Top, Right, Bottom };

enum class Longhand {
    FontFamily,
    FontSize,
    FontWeight,
    FontStyle,
    TextDecorationLine,
    Color,
    BackgroundColor,
    TextAlign,
    TextIndent,
    LineHeight,
    ListStyleType,
    Display,
    WhiteSpace,
    Width,
    Height,
    Opacity,
    Direction,
    VerticalAlign,
    MarginLeft,  // then top, right, bottom, in the order of Side
    PaddingLeft = MarginLeft + 4,
    BorderLeftWidth = PaddingLeft + 4,
    BorderLeftStyle = BorderLeftWidth + 4,
    Count = BorderLeftStyle + 4
};

constexpr Longhand sideOf(Longhand left, Side side) {
    return static_cast<Longhand>(static_cast<int>(left) + static_cast<int>(side));
}

// Text decoration lines.
constexpr int kUnderline = 1;
constexpr int kLineThrough = 2;

enum class LineHeightKind { Normal, Number, Percentage, Length };
// Border styles that draw nothing.
constexpr int kBorderNone = 0;
constexpr int kBorderHidden = 1;

// One longhand's value; which fields count depends on the longhand.
struct PropertyValue {
    // Keyword codes (display, white-space, ...), font weight, italic, decoration lines, border
    // style, line-height kind, list type; 1 marks a margin, width or height that gives no length.
    int code = 0;
    // Font size in points, opacity 0-1, a line-height number or percentage, bullet character.
    double number = 0;
    Length length;
    Colour colour;
    // The face name in Windows-1252.
    std::string face;
};

class DeclaredStyle {
  public:
    void declare(Longhand longhand, PropertyValue value, bool important);
    const PropertyValue* find(Longhand longhand) const;

  private:
    struct Slot {
        Longhand longhand;
        PropertyValue value;
        bool important = false;
    };
    // Only the longhands declared, in the order first declared: a style sets few of them.
    std::vector<Slot> slots_;
};

// False for a property this style has no use for, or a value that does not parse.
bool applyDeclaration(const Declaration& declaration, DeclaredStyle& style);

}  // namespace css
