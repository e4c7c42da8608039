// A CSS rule: a style definition carrying the character and paragraph formats of one selector,
// plus what the model's records have no place for (display code, white space, box, direction).
#pragma once

#include <cstdint>
#include <string>

#include "model/style_def_base.h"

// Display codes of the rules, as the import uses them.
namespace CssDisplay {
inline constexpr int kNone = 0;  // handled as a block
inline constexpr int kInline = 6;
inline constexpr int kBlock = 7;
inline constexpr int kTable = 11;
inline constexpr int kInlineTable = 12;
inline constexpr int kTableRow = 16;
inline constexpr int kTableCell = 19;
inline constexpr int kHidden = 21;
inline constexpr int kHiddenToo = 22;
inline constexpr int kListItem = 23;

inline bool isTableLike(int d) {
    return d == kTable || d == kInlineTable || d == kTableRow || d == kTableCell;
}
}  // namespace CssDisplay

// White-space codes under which an element's text is collapsed.
inline bool collapsesWhiteSpace(int code) {
    return code == 0 || code == 25;
}

inline constexpr std::uint32_t kCssNotSet = 0x80000000;

class CCSSStyleDef : public StyleDefBase {
  public:
    // A paragraph-type style of the owner with the name, without parent or next style.
    CCSSStyleDef(FmtObject* owner, std::u16string name);

    // A rule never derives styles, never enters a style list or a text block.
    StyleDefPtr deriveStyle(const std::u16string& name) override;
    StyleDefPtr deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                const FontDef* fontDef) override;
    StyleDefPtr deriveParaStyle(const std::u16string& name) override;
    StyleDefPtr deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                    const FontDef* fontDef) override;
    StyleDefPtr deriveCharStyle(const std::u16string& name) override;
    void setParaDef(const ParaDef* paraDef) override;
    ParaDefPtr getParaDef() const override;
    void registerIn(FmtObject& document) override;
    const ParaDef* registerFormatsIn(TextBlock& block) override;
    void adoptParent(StyleDefBase* parent) override;

    std::int32_t display = CssDisplay::kBlock;
    std::int32_t cssWidth = 0;  // model units, 0 none
    std::int32_t cssHeight = 0;
    std::int32_t whiteSpace = 25;
    std::int16_t borderWidths[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::int16_t paddings[4] = {0, 0, 0, 0};
    std::uint32_t boxBackground = 0;  // kCssNotSet: not set
    std::uint32_t verticalAlign = 0;  // low byte used
    std::uint32_t borderSides = 0;    // 1 left, 2 top, 4 right, 8 bottom
    std::int32_t margins[4] = {0, 0, 0, 0};
    std::int32_t direction = -1;  // 1 right to left, 0 left to right, -1 not set
};
