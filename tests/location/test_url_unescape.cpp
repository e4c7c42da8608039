#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "import/location/url.h"

namespace {

using namespace std::string_view_literals;

struct UnescapeCase {
    std::u16string_view text;
    std::uint32_t start;
    std::uint32_t count;
    std::u16string_view expected;
};

const UnescapeCase kCases[] = {
    {u"%41", 0, 3, u"A"},
    {u"a%20b", 0, 5, u"a b"},
    {u"%4a%4A", 0, 6, u"JJ"},
    {u"%e9%FF", 0, 6, u"\u00e9\u00ff"},
    {u"%2F", 0, 3, u"/"},
    {u"a/b/", 0, 4, u"a\\b\\"},
    {u"%00x", 0, 4, u"x"},
    {u"%4", 0, 2, u"%4"},
    {u"%G1", 0, 3, u"%G1"},
    {u"%1G", 0, 3, u"%1G"},
    {u"%%41", 0, 4, u"%A"},
    {u"%", 0, 1, u"%"},
    // The two digits must lie inside the range.
    {u"ab%41", 2, 2, u"%4"},
    {u"ab%41", 2, 3, u"A"},
    {u"abc", 1, 1, u"b"},
    {u"abc", 3, 1, u""},
    {u"abc", 7, 1, u""},
    {u"abc", 0, 0, u""},
    {u"", 0, 1, u""},
    // A NUL ends the range.
    {u"ab\0%41"sv, 0, 6, u"ab"},
    // A range that reaches past the text ends with it.
    {u"abc", 1, 100, u"bc"},
    {u"a%4", 0, 100, u"a%4"},
    {u"abc", 1, 0xFFFFFFFFu, u"bc"},
};

class UnescapeTable : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeTable, DecodesTheRange) {
    const UnescapeCase& c = GetParam();
    // The text is set after construction so that parsing cannot change it.
    Url url(u"");
    url.locationText = std::make_shared<std::u16string>(c.text);
    std::u16string out = u">";
    url.unescape(out, c.start, c.count);
    EXPECT_EQ(out, u">" + std::u16string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Ranges, UnescapeTable, ::testing::ValuesIn(kCases));

}  // namespace
