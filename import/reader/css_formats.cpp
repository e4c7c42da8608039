// Copying the formats of an element's CSS rule into the element's style.
#include <cstring>

#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "import/reader/qd_css_formatter.h"
#include "frame/filter_params.h"

namespace {

constexpr std::int16_t kDefaultListIndent = 362;
constexpr std::uint16_t kDefaultBullet = 0x2022;
// These two values mark a colour or background as not given; they also stand in when there is no
// rule, so one test covers both cases.
constexpr std::uint32_t kRuleNoColour = 0x40000000;
constexpr std::uint32_t kRuleNoBackground = 0x50000000;
// The flag bits of the first paragraph word that a rule gives as a group.
constexpr std::uint16_t kRuleFlagGroup = 0x00E0;

}  // namespace

// Copies what the rule of the element's name gives and sets the presence bit beside each value.
// Weight is written even without a rule; the other formats then stay as the style has them.
void QdCssFormatter::applyCssCharFormat(StyleDefBase* style, IXMLDOMNode* element) {
    if (style == nullptr || element == nullptr) return;
    const CCSSStyleDef* rule = findCssStyle(dom::nodeName(element));
    StyleRecord& s = style->record();
    if (rule != nullptr) {
        const StyleRecord& r = rule->record();
        if (r.fontRecord.lfFaceName[0] != '\0') {
            // The length is bounded by the array, so a face name that fills it without a
            // terminator is not read past its end.
            style->setFontName(std::string(
                r.fontRecord.lfFaceName, ::strnlen(r.fontRecord.lfFaceName, sizeof r.fontRecord.lfFaceName)));
        }
        if ((r.charPresence & CharPresence::kHeight) && r.fontRecord.lfHeight != 0) {
            s.fontRecord.lfHeight = r.fontRecord.lfHeight;
            s.charPresence |= CharPresence::kHeight;
        }
    }
    const bool ruleWeight = rule != nullptr && (rule->record().charPresence & CharPresence::kWeight);
    // Without a weight from the rule the style goes back to normal, 400, whatever it held before.
    s.fontRecord.lfWeight = ruleWeight ? rule->record().fontRecord.lfWeight : 400;
    s.charPresence |= CharPresence::kWeight;
    if (rule != nullptr) {
        const StyleRecord& r = rule->record();
        // The presence bit decides, not the value, so a rule can also switch italics off; the same
        // goes for underline and strike-out.
        if (r.charPresence & CharPresence::kItalic) {
            s.fontRecord.lfItalic = r.fontRecord.lfItalic;
            s.charPresence |= CharPresence::kItalic;
        }
        if (r.charPresence & CharPresence::kUnderline) {
            s.fontRecord.lfUnderline = r.fontRecord.lfUnderline;
            s.charPresence |= CharPresence::kUnderline;
        }
        if (r.charPresence & CharPresence::kStrikeOut) {
            s.fontRecord.lfStrikeOut = r.fontRecord.lfStrikeOut;
            s.charPresence |= CharPresence::kStrikeOut;
        }
    }
    const std::uint32_t colour = rule ? rule->record().colour : kRuleNoColour;
    if (colour != kCssNotSet && colour != kRuleNoColour) {
        s.colour = colour;
        s.charPresence |= CharPresence::kColour;
    }
    const std::uint32_t background = rule ? rule->record().background : kRuleNoBackground;
    if (background != kCssNotSet && background != kRuleNoBackground) {
        s.background = background;
        s.charPresence |= CharPresence::kBackground;
    }
    if (rule != nullptr && (rule->direction == 0 || rule->direction == 1)) {
        // 178 is the Windows Arabic character set, for right-to-left text, and 1 the default one.
        // Any other direction leaves the character set alone.
        s.fontRecord.lfCharSet = rule->direction == 1 ? 178 : 1;
        s.charPresence |= CharPresence::kCharSet;
    }
}

void QdCssFormatter::applyCssParaFormat(StyleDefBase* style, IXMLDOMNode* element) {
    if (element == nullptr) throw _com_error(E_POINTER);
    const CCSSStyleDef* rule = findCssStyle(dom::nodeName(element));
    // Must stay 0 without a rule: the list branch reads the rule unchecked and relies on 0 not
    // being the list item code.
    const int d = rule ? rule->display : 0;
    StyleRecord& s = style->record();
    ParaDef& p = s.paraDef;

    const std::uint16_t ruleWord = rule ? rule->record().paraDef.alignFlags : 0;
    std::uint16_t word = p.alignFlags;
    // A rule with any bit of the group replaces the whole group; its other bits are only added.
    // The top two bits come from the rule alone. With rule 0x0040 and style 0xC0A1, the style's
    // word shrinks to 0xC001, then 0x0001, and the result is 0x0041.
    if (ruleWord & kRuleFlagGroup) word &= static_cast<std::uint16_t>(~kRuleFlagGroup);
    p.alignFlags = static_cast<std::uint16_t>(ruleWord | (word & 0x3FFF));

    if (rule != nullptr) style->setParaDirection(static_cast<unsigned>(rule->direction));

    const bool ruleLineSpacing = rule && (rule->record().paraPresence & ParaPresence::kLineSpacing);
    p.lineSpacing = ruleLineSpacing ? rule->record().paraDef.lineSpacing : 100;
    s.paraPresence |= ParaPresence::kLineSpacing;

    bool hangingList = false;
    if (d == CssDisplay::kListItem) {
        const StyleRecord& r = rule->record();
        // A missing type counts as 1, which skips the list set-up below and leaves the item
        // formatted like a plain block.
        const std::uint16_t listType = (r.paraPresence & ParaPresence::kListType) ? r.paraDef.listType : 1;
        const std::uint16_t bullet =
            (r.paraPresence & ParaPresence::kBulletChar) ? r.paraDef.bulletChar : kDefaultBullet;
        if (listType != 1) {
            hangingList = true;
            const std::int16_t indent = (r.paraPresence & ParaPresence::kFirstLineIndent)
                                            ? r.paraDef.firstLineIndent
                                            : kDefaultListIndent;
            auto setBullet = [&](std::uint16_t b) {
                p.bulletChar = b;
                s.paraPresence |= ParaPresence::kBulletChar;
            };
            if (listType == 2) {
                p.listType = 2;
                // A zero character leaves the style's bullet and its presence bit untouched.
                if (bullet != 0) setBullet(bullet);
            } else if (listType >= 3 && listType <= 7) {
                p.listType = listType;
                if (bullet != 0) setBullet(bullet);
                p.numberSuffix = '.';
                s.paraPresence |= ParaPresence::kNumberSuffix;
            } else {
                // Type 0 and types above 7 become type 2 with a space as the bullet.
                p.listType = 2;
                setBullet(0x20);
            }
            s.paraPresence |= ParaPresence::kListType;
            p.field64 = 1;
            p.field66 = 0x20;
            p.field67 = 2;
            p.leftIndent = indent;
            // The negative first line makes the indent hang: with 362 the text stands at 362 and
            // the first line starts at 362 - 362 = 0.
            p.firstLineIndent = static_cast<std::int16_t>(-indent);
            s.paraPresence |= ParaPresence::kField64 | ParaPresence::kField66 | ParaPresence::kField67 |
                              ParaPresence::kLeftIndent | ParaPresence::kFirstLineIndent;
        }
    }
    if (rule == nullptr) return;

    const StyleRecord& r = rule->record();
    const ParaDef& rp = r.paraDef;
    const std::uint32_t has = r.paraPresence;
    std::int32_t left = 0;
    if (has & ParaPresence::kLeftIndent) {
        left = rp.leftIndent;
        // Replaces the indent a list has just set, but not its negative first line: a left indent
        // of 500 with a list indent of 362 starts the first line at 138.
        p.leftIndent = rp.leftIndent;
        s.paraPresence |= ParaPresence::kLeftIndent;
    }
    std::int32_t right = (has & ParaPresence::kRightIndent) ? rp.rightIndent : 0;
    // Outside tables a CSS width overrides the rule's right indent with what remains of the page.
    // Page 12000, margins 1000 each, width 6000 and left 500 give 3500; a box too wide for the
    // page gives 0.
    if (!CssDisplay::isTableLike(d) && rule->cssWidth != 0 && !tableContext) {
        const std::int64_t box = static_cast<std::int64_t>(params->pageWidth) - params->marginRight -
                                 params->marginLeft - rule->cssWidth - left;
        right = static_cast<std::int32_t>(box);
        if (right < 0) right = 0;
    }
    p.rightIndent = static_cast<std::int16_t>(right);
    s.paraPresence |= ParaPresence::kRightIndent;
    // Spacing the rule does not give is written as 0, so no earlier value of the style shows
    // through.
    p.spaceBefore = (has & ParaPresence::kSpaceBefore) ? rp.spaceBefore : 0;
    s.paraPresence |= ParaPresence::kSpaceBefore;
    p.spaceAfter = (has & ParaPresence::kSpaceAfter) ? rp.spaceAfter : 0;
    s.paraPresence |= ParaPresence::kSpaceAfter;
    // A hanging list keeps its negative indent; the rule's value was already used there as the
    // hanging distance.
    if (!hangingList) p.firstLineIndent = (has & ParaPresence::kFirstLineIndent) ? rp.firstLineIndent : 0;
    s.paraPresence |= ParaPresence::kFirstLineIndent;
    if (has & ParaPresence::kField16) {
        p.field16 = rp.field16;
        s.paraPresence |= ParaPresence::kField16;
    }
    if (has & ParaPresence::kParaBackground) {
        p.paraBackground = rp.paraBackground;
        s.paraPresence |= ParaPresence::kParaBackground;
    }
    if (has & ParaPresence::kField86) {
        p.field86 = rp.field86;
        s.paraPresence |= ParaPresence::kField86;
    }
    const std::uint32_t boxBits =
        ParaPresence::kField16 | ParaPresence::kField86 | ParaPresence::kParaBackground;
    // Taken only together with at least one of the three formats above; a rule that gives field14
    // alone leaves the style's value as it was.
    if ((has & boxBits) && (has & ParaPresence::kField14)) {
        p.field14 = rp.field14;
        s.paraPresence |= ParaPresence::kField14;
    }
}
