#include <gtest/gtest.h>

#include "import/string_utils.h"

namespace {

struct SplitCase {
    const char16_t* text;
    std::vector<std::u16string> pieces;
};

TEST(SplitString, PiecesBetweenDelimiters) {
    const SplitCase cases[] = {
        {u"", {}},
        {u"a b", {u"a", u"b"}},
        {u"a  b", {u"a", u"", u"b"}},
        {u" a", {u"", u"a"}},
        {u"a ", {u"a"}},
        {u"abc", {u"abc"}},
        {u" ", {u""}},
        {u"href=\"x.css\" type=\"text/css\"", {u"href=\"x.css\"", u"type=\"text/css\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitString(c.text, u" "), c.pieces);
}

TEST(SplitString, LongerDelimiterMatchesAllUnits) {
    EXPECT_EQ(splitString(u"a--b-c--", u"--"), (std::vector<std::u16string>{u"a", u"b-c"}));
}

struct CollapseCase {
    std::u16string text;
    std::u16string collapsed;
};

TEST(CollapseWhitespace, TrimsAndJoinsRuns) {
    const CollapseCase cases[] = {
        {u"", u""},
        {u"\tone  two\n", u"one two"},
        {u" \t\r\n ", u""},
        {u"word", u"word"},
        {u"  a b  c ", u"a b c"},
        // The placeholder and the no-break space are not white space.
        {u"\x0001", u"\x0001"},
        {u" \x00A0 x", u"\x00A0 x"},
        // Unicode white space beyond ASCII collapses too.
        {u"a\x2028\x3000 b", u"a b"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        collapseWhitespace(text);
        EXPECT_EQ(text, c.collapsed);
    }
}

}  // namespace
