/*
 * Checks conversion between code page text and UTF-16 in both directions: a result ends in one
 * counted NUL, even for empty input, so an empty result marks failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/code_page.h"

namespace {

TEST(CodePage, ConversionsEndInOneNul) {
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {"", std::u16string(1, u'\0')},
        {"Arial", std::u16string(u"Arial\0", 6)},
        {"Caf\xE9 \x80", std::u16string(u"Caf\u00E9 \u20AC\0", 7)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWide(c.narrow, CP_ACP), c.wide);
        EXPECT_EQ(toNarrow(c.wide.substr(0, c.wide.size() - 1), CP_ACP), c.narrow + '\0');
    }
}

TEST(CodePage, ConversionsStopAtTheFirstNul) {
    // The explicit length 5 keeps the characters after the embedded NUL in the input; a plain
    // literal would end at it.
    EXPECT_EQ(toWide(std::string("ab\0cd", 5), CP_ACP), std::u16string(u"ab\0", 3));
    EXPECT_EQ(toNarrow(std::u16string(u"ab\0cd", 5), CP_ACP), std::string("ab\0", 3));
}

TEST(CodePage, UnmappableCharacterBecomesAQuestionMark) {
    EXPECT_EQ(toNarrow(u"a\u0100b", CP_ACP), std::string("a?b\0", 4));
}

TEST(CodePage, FailedConversionIsEmpty) {
    EXPECT_TRUE(toWide("abc", 12345).empty());
    EXPECT_TRUE(toNarrow(u"abc", 12345).empty());
}

}  // namespace
