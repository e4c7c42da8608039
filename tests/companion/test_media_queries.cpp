// Which @media blocks a printed document takes: a list applies when one of its queries matches the
// print medium; a query that breaks the grammar matches nothing, and the others still count.
#include <gtest/gtest.h>

#include <string>

#include "companion_harness.h"

namespace {

// Judges a query list by the rules that leave a record: p sits inside the block and q after it. A
// list that applies gives p and q, and one that does not gives q alone.
class MediaQueries : public CompanionTest {
  protected:
    // Whether the rule inside "@media <list> { ... }" made its record.
    static bool applies(const std::string& list) {
        ParsedStyleSheet parsed = parse("@media " + list + " { p { color: red } } q {}");
        EXPECT_EQ(parsed.status, 0) << list;
        std::vector<std::u16string> names = parsed.block.names();
        // The empty() test keeps back() off an empty vector. q must come last whatever the list
        // says, which shows that a refused block was skipped up to its own closing brace and no
        // further.
        EXPECT_EQ(names.empty() ? u"" : names.back(), u"q") << list << ": the rule after the block is lost";
        return names.size() == 2 && names.front() == u"p";
    }
};

struct QueryCase {
    const char* list;
    bool applies;
};

TEST_F(MediaQueries, MediaTypesAndModifiers) {
    // An empty list applies. A comma means or, so "not screen, not print" holds through its first
    // query, while in "not print, screen" both fail.
    const QueryCase cases[] = {
        {"", true},
        {"all", true},
        {"print", true},
        {"PRINT", true},
        {"Print", true},
        {"screen", false},
        {"speech", false},
        {"tv", false},
        {"unknown-medium", false},
        {"print, screen", true},
        {"screen, print", true},
        {"screen, tv", false},
        {"screen ,print", true},
        {"only print", true},
        {"only all", true},
        {"only screen", false},
        {"not print", false},
        {"not all", false},
        {"not screen", true},
        {"NOT SCREEN", true},
        {"not screen, not print", true},
        {"not print, screen", false},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(applies(c.list), c.applies) << "@media " << c.list;
}

TEST_F(MediaQueries, ConditionsAndFeatures) {
    // Conditions have three outcomes: color holds, monochrome fails, and features such as
    // min-width are unknown. Negation leaves unknown as it is, and a query that ends up unknown
    // does not apply. So "not screen and (max-width: 600px)" applies, because screen alone makes
    // the negated part false, while "not print and (max-width: 600px)" stays unknown. "(color) or
    // foo(x)" applies, because one true side settles an or.
    const QueryCase cases[] = {
        {"print and (color)", true},
        {"print and ( color )", true},
        {"print AND (COLOR)", true},
        {"all and (color)", true},
        {"only print and (color)", true},
        {"(color)", true},
        {"((color))", true},
        {"print and (monochrome)", false},
        {"print and (not (monochrome))", true},
        {"not (monochrome)", true},
        {"not (color)", false},
        {"print and (color) and (not (monochrome))", true},
        {"(color) or (monochrome)", true},
        {"(monochrome) or (color)", true},
        {"(monochrome) or (min-width: 10cm)", false},
        {"screen and (color)", false},
        {"screen and (min-width:1px)", false},
        {"screen and (min-width: 1px), print", true},
        {"not screen and (color)", true},
        {"not print and (color)", false},
        {"not screen and (max-width: 600px)", true},
        {"not print and (max-width: 600px)", false},
        // Features the page cannot tell before it is printed: not known, so not taken.
        {"print and (min-width: 1px)", false},
        {"print and (orientation: portrait)", false},
        {"print and (400px <= width <= 700px)", false},
        {"(prefers-color-scheme: dark)", false},
        {"(max-width: 600px)", false},
        {"print and (color: 8)", false},
        {"print and (hover)", false},
        {"print and (color) and (min-resolution: 300dpi)", false},
        {"print and (color) and foo(x)", false},
        {"(color) or foo(x)", true},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(applies(c.list), c.applies) << "@media " << c.list;
}

TEST_F(MediaQueries, MalformedQueriesMatchNothing) {
    // Negating what cannot be read does not make it match, hence "not ()" is false. In "print
    // and(color)" the missing space turns the keyword into a function. With "{print}" those braces
    // become the block, and "print;" ends the rule at the semicolon; either way p lands in a block
    // with no selector before it.
    const QueryCase cases[] = {
        {"print screen", false},
        {"print and", false},
        {"print (color)", false},
        {"print and color", false},
        {"print and(color)", false},
        {"print or (color)", false},
        {"print and (color) or (monochrome)", false},
        {"(color) and (color) or (color)", false},
        {"only", false},
        {"not", false},
        {"only (color)", false},
        {"not not screen", false},
        {"and", false},
        {"layer", false},
        {"not layer", false},
        {"print,", true},
        {", print", true},
        {"print,, screen", true},
        {"[print]", false},
        {"{print}", false},
        {"print;", false},
        {"'print'", false},
        {"print !important", false},
        {"screen, print garbage", false},
        {"print garbage, print", true},
        {"not screen and", false},
        {"print and (color) and", false},
        {"(color) (color)", false},
        {"()", false},
        {"not ()", false},
        {"not (x y z)", false},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(applies(c.list), c.applies) << "@media " << c.list;
}

TEST_F(MediaQueries, NestedAndEmptyBlocks) {
    // An inner block needs its own query and those around it to hold: print inside screen gives
    // nothing. A block cut off by the end of the text still gives its rules, and "@media print;"
    // leaves the next rule intact.
    struct Case {
        const char* css;
        std::vector<std::u16string> names;
    } cases[] = {
        {"@media print { @media not screen { a {} } @media screen { b {} } c {} } d {}", {u"a", u"c", u"d"}},
        {"@media screen { @media print { a {} } } b {}", {u"b"}},
        {"@media print and (color) { @media (color) { a {} } @media (monochrome) { b {} } }", {u"a"}},
        {"@media print {} a {}", {u"a"}},
        {"@media not screen { } @media { a {} }", {u"a"}},
        {"@media print and (min-width: 1px) { a {} } @media print; b {}", {u"b"}},
        {"@media print and (color) { a { color: red } ", {u"a"}},
        {"@media (color) and (min-width: 1px) { a {} } @media (color), (min-width: 1px) { b {} }", {u"b"}},
    };
    for (const Case& c : cases) {
        ParsedStyleSheet parsed = parse(c.css);
        ASSERT_EQ(parsed.status, 0) << c.css;
        EXPECT_EQ(parsed.block.names(), c.names) << c.css;
    }
}

// Parentheses nest as deep as the text makes them: the query is still read to its end.
TEST_F(MediaQueries, DeepParenthesesCostNoCallDepth) {
    // A reader that called itself for each parenthesis would need 200,000 nested calls, enough to
    // exhaust a usual stack.
    const std::size_t depth = 200000;
    auto nested = [&](const std::string& inner) {
        return std::string(depth, '(') + inner + std::string(depth, ')');
    };
    EXPECT_TRUE(applies(nested("color")));
    EXPECT_FALSE(applies(nested("monochrome")));
    EXPECT_TRUE(applies("print and " + nested("not (monochrome)")));
    EXPECT_FALSE(applies("print and " + nested("min-width: 1px")));
    // Does not go through applies, whose check for q would fail: the braces and q lie inside the
    // unclosed parentheses, so no block is opened.
    ParsedStyleSheet unclosed = parse("@media " + std::string(depth, '(') + " { p {} } q {}");
    ASSERT_EQ(unclosed.status, 0);
    EXPECT_TRUE(unclosed.block.records.empty()) << "the open parentheses take the rest of the text";
}

}  // namespace
