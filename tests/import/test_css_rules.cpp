// CSS rules: a new rule's values, what a rule refuses to do, and the map by exact selector.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/filter_params.h"
#include "import/css/css_rule_map.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"

namespace {

TEST(CssStyleDef, NewRuleValues) {
    FmtObject doc(kFmtVersion);
    CCSSStyleDef rule(&doc, u"para");
    EXPECT_EQ(rule.record().styleType, kParagraphStyle);
    EXPECT_EQ(rule.record().recordSize, 274u + 10u);
    EXPECT_EQ(rule.parentStyle(), nullptr);
    // The same value that the test harnesses use for a plain block.
    EXPECT_EQ(rule.display, 7);
    EXPECT_EQ(rule.whiteSpace, 25);
    EXPECT_EQ(rule.direction, -1);
    EXPECT_EQ(rule.cssWidth, 0);
    EXPECT_EQ(rule.cssHeight, 0);
    // A rule built directly starts at 0 here, while the rules of the table harness start at
    // 0x80000000.
    EXPECT_EQ(rule.boxBackground, 0u);
    EXPECT_EQ(rule.verticalAlign, 0u);
    EXPECT_EQ(rule.borderSides, 0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rule.borderWidths[i], 0);
        EXPECT_EQ(rule.paddings[i], 0);
        EXPECT_EQ(rule.margins[i], 0);
    }
}

TEST(CssStyleDef, NeverDerivesNorEntersLists) {
    FmtObject doc(kFmtVersion);
    CCSSStyleDef rule(&doc, u"r");
    EXPECT_EQ(rule.deriveStyle(u"x"), nullptr);
    EXPECT_EQ(rule.deriveStyleWith(u"x", nullptr, nullptr), nullptr);
    EXPECT_EQ(rule.deriveParaStyle(u"x"), nullptr);
    EXPECT_EQ(rule.deriveParaStyleWith(u"x", nullptr, nullptr), nullptr);
    EXPECT_EQ(rule.deriveCharStyle(u"x"), nullptr);
    rule.registerIn(doc);
    // The one entry is the style a new document already has, so registering the rule added
    // nothing.
    EXPECT_EQ(doc.styles().size(), 1u);
    TextBlock* block = doc.newTextBlock();
    EXPECT_EQ(rule.registerFormatsIn(*block), nullptr);
    EXPECT_TRUE(block->fonts().empty());
}

TEST(CssStyleDef, ParagraphFormatInAndOut) {
    FmtObject doc(kFmtVersion);
    CCSSStyleDef rule(&doc, u"r");
    ParaDef given{};
    given.leftIndent = 720;
    // This stop goes in with the format but does not come out again: getParaDef gives the default
    // tab stops, while the indent of 720 is kept.
    given.tabStops[0] = {2, 99};
    rule.setParaDef(&given);
    EXPECT_EQ(rule.record().paraDef.leftIndent, 720);
    // A null format is ignored and leaves the earlier values in place.
    rule.setParaDef(nullptr);
    EXPECT_EQ(rule.record().paraDef.leftIndent, 720);
    ParaDefPtr out = rule.getParaDef();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->leftIndent, 720);
    EXPECT_EQ(std::memcmp(out->tabStops, defaultTabStops, sizeof out->tabStops), 0);
}

TEST(CssRuleMap, FirstRuleOfASelectorWinsAndCaseCounts) {
    FmtObject doc(kFmtVersion);
    CssRuleMap rules;
    auto first = std::make_unique<CCSSStyleDef>(&doc, u"p");
    first->display = 6;
    // Taken before the move, which empties the unique_ptr. The map keeps the same object, so the
    // address can be compared later.
    CCSSStyleDef* kept = first.get();
    EXPECT_TRUE(rules.insert(u"p", std::move(first)));
    auto second = std::make_unique<CCSSStyleDef>(&doc, u"p");
    second->display = 21;
    // The refused rule changes nothing: the display found below is still 6, not 21.
    EXPECT_FALSE(rules.insert(u"p", std::move(second)));
    EXPECT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules.find(u"p"), kept);
    EXPECT_EQ(rules.find(u"p")->display, 6);
    // Selectors are compared exactly, without folding case or trimming spaces, and an empty one
    // finds nothing.
    EXPECT_EQ(rules.find(u"P"), nullptr);
    EXPECT_EQ(rules.find(u"p "), nullptr);
    EXPECT_EQ(rules.find(u""), nullptr);
}

TEST(CssRuleMap, ReaderStartsWithTheDefaultRuleThatAStylesheetCannotReplace) {
    FilterParams params;
    // The struct is declared without an initialiser, so its fields would be indeterminate if the
    // reader read them before this.
    std::memset(&params, 0, sizeof params);
    QdCssFormatter reader(&params);
    ASSERT_EQ(reader.cssRules.size(), 1u);
    const CCSSStyleDef* rule = reader.cssRules.find(u"*");
    ASSERT_NE(rule, nullptr);
    const StyleRecord& r = rule->record();
    EXPECT_STREQ(r.fontRecord.lfFaceName, "Arial");
    EXPECT_EQ(r.fontRecord.lfHeight, 11);
    // The presence bits are checked with the values because they mark which fields the rule
    // actually sets.
    EXPECT_TRUE(r.charPresence & CharPresence::kHeight);
    EXPECT_EQ(r.paraDef.alignFlags, 64);
    EXPECT_EQ(r.paraDef.lineSpacing, 100);
    EXPECT_TRUE(r.paraPresence & ParaPresence::kLineSpacing);
    EXPECT_EQ(rule->display, 7);
    // Refused by the same first-rule-wins behaviour, since the reader has put "*" into the map
    // before any other rule can be inserted.
    EXPECT_FALSE(reader.cssRules.insert(u"*", std::make_unique<CCSSStyleDef>(reader.fmtObject.get(), u"*")));
    EXPECT_EQ(reader.cssRules.find(u"*"), rule);
}

// The reader's look-up by element name sees rules that a later stylesheet adds, also for a name it
// was asked for before and had no rule for.
TEST(CssRuleMap, ReaderLookupSeesRulesAddedAfterIt) {
    FilterParams params;
    std::memset(&params, 0, sizeof params);
    QdCssFormatter reader(&params);
    EXPECT_EQ(reader.findCssStyle(u"p"), nullptr);
    // Asked twice so that a miss the reader may have remembered is in place before the rule is
    // added; the look-up after the insert must still find it.
    EXPECT_EQ(reader.findCssStyle(u"p"), nullptr);
    auto rule = std::make_unique<CCSSStyleDef>(reader.fmtObject.get(), u"p");
    CCSSStyleDef* added = rule.get();
    ASSERT_TRUE(reader.cssRules.insert(u"p", std::move(rule)));
    EXPECT_EQ(reader.findCssStyle(u"p"), added);
    // A different name in between, so that the next look-up of "p" is not simply a repeat of the
    // last one.
    EXPECT_EQ(reader.findCssStyle(u"q"), nullptr);
    EXPECT_EQ(reader.findCssStyle(u"p"), added);
    EXPECT_EQ(reader.findCssStyle(u"*"), reader.cssRules.find(u"*"));
}

}  // namespace
