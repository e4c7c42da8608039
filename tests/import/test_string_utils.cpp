#include <gtest/gtest.h>

#include <cstdint>

#include "common/unquote.h"
#include "import/string_utils.h"
#include "qdplatform/windows.h"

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

TEST(Unquote, TakesOneQuoteOffEachEndWhenBothAreQuotes) {
    const struct {
        std::u16string text;
        std::u16string unquoted;
    } cases[] = {
        {u"\"a.css\"", u"a.css"},
        {u"'a.css'", u"a.css"},
        {u"\"a.css'", u"a.css"},   // the two ends need not be alike
        {u"\"\"a\"\"", u"\"a\""},  // one quote off each end only
        {u"\"", u""},              // one quote is both ends
        {u"''", u""},
        {u"\"a.css", u"\"a.css"},
        {u"a.css\"", u"a.css\""},
        {u"a.css", u"a.css"},
        {u"", u""},
        {u"`a`", u"`a`"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        unquote(text);
        EXPECT_EQ(text, c.unquoted) << std::string(c.text.begin(), c.text.end());
    }
}

struct CollapseCase {
    std::u16string text;
    std::u16string collapsed;
    bool changed;
};

TEST(CollapseWhitespace, TrimsAndJoinsRuns) {
    const CollapseCase cases[] = {
        {u"", u"", false},
        {u"\tone  two\n", u"one two", true},
        {u" \t\r\n ", u"", true},
        {u"word", u"word", false},
        {u"  a b  c ", u"a b c", true},
        // Words move forward over removed runs; single spaces in place stay.
        {u"a  bb\t\tccc d", u"a bb ccc d", true},
        {u"ab cd ef", u"ab cd ef", false},
        {u"ab cd  ef", u"ab cd ef", true},
        // One space alone at either end of a short text goes.
        {u"ab ", u"ab", true},
        {u" ab", u"ab", true},
        {u" ", u"", true},
        // One other white-space unit between words keeps the length but is changed.
        {u"ab\ncd", u"ab cd", true},
        {u"caf\x00E9 \x00FC", u"caf\x00E9 \x00FC", false},
        // The placeholder and the no-break space are not white space.
        {u"\x0001", u"\x0001", false},
        {u" \x00A0 x", u"\x00A0 x", true},
        // Unicode white space beyond ASCII collapses too.
        {u"a\x2028\x3000 b", u"a b", true},
        {u"a\u3000b", u"a b", true},
        // Units past Latin-1, the high half of the range and surrogates are word units, also
        // among long runs of plain text.
        {u"abcdefghijklmno\x8020 \x0120\xD800 pqrstuvwxyz0123  end\xFFFF",
         u"abcdefghijklmno\x8020 \x0120\xD800 pqrstuvwxyz0123 end\xFFFF", true},
        {u"abcdefghijklmnopqrstuvwxyz\x00FF\x0100"
         u"abcdefghijklmnopqrstuvwxyz",
         u"abcdefghijklmnopqrstuvwxyz\x00FF\x0100"
         u"abcdefghijklmnopqrstuvwxyz",
         false},
        {u"abcdefghijklmnopq\x2028rstuvwxyz\x3000\x3000"
         u"0123456789abcdefghij",
         u"abcdefghijklmnopq rstuvwxyz 0123456789abcdefghij", true},
        // A run that moves a long text by many units, and a space ending it after a full block.
        {u"  \t\n  abcdefghijklmnop qrstuvwxyzabcdef ghij", u"abcdefghijklmnop qrstuvwxyzabcdef ghij", true},
        {u"abcdefghijklmno ", u"abcdefghijklmno", true},
        // Line ends and tabs alone between words inside long lines, at a block's last unit before
        // a space, in pairs, and ending the text after a full block.
        {u"ends here.\nriver valley\tstone", u"ends here. river valley stone", true},
        {u"abcdefghijklmno\n pqrstuvwxyz", u"abcdefghijklmno pqrstuvwxyz", true},
        {u"abcdefghijklmn\r\nopqrstuvwxyz", u"abcdefghijklmn opqrstuvwxyz", true},
        {u"abcdefghijklmno\n", u"abcdefghijklmno", true},
        {u"  abcdefghijklmn\topqrstuvwxyzabc", u"abcdefghijklmn opqrstuvwxyzabc", true},
        {u"abcdefghijklmnop \n", u"abcdefghijklmnop", true},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(collapseWhitespace(text), c.changed) << testing::PrintToString(c.text);
        EXPECT_EQ(text, c.collapsed);
    }
}

// The collapse as a single scan into a new string, for texts of any length and mix.
std::u16string collapsedByScan(const std::u16string& text) {
    std::u16string out;
    bool afterRun = false;
    for (const char16_t c : text) {
        if (iswspace(c)) {
            if (afterRun) out += u' ';
            afterRun = false;
            continue;
        }
        out += c;
        afterRun = true;
    }
    if (!out.empty() && out.back() == u' ') out.pop_back();
    return out;
}

TEST(CollapseWhitespace, AgreesWithASingleScanOnMixedTexts) {
    // Long texts cross the blocks the collapse looks at together, with runs at every offset.
    const char16_t alphabet[] = {u'a',  u'Z',      u'~',      u' ',      u' ',      u'\t',     u'\n',
                                 u'\r', u'\x000B', u'\x00E9', u'\x3000', u'\x00A0', u'\x0120', u'\x8020'};
    std::uint32_t seed = 12345;
    for (int round = 0; round < 6000; ++round) {
        std::u16string text;
        // Short texts of every length, then texts of many blocks.
        const int length = round < 3000 ? round % 80 : 16 + round % 240;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Mostly letters and single spaces, as real text is.
            const std::uint32_t pick = (seed >> 16) % 44;
            text += pick < 30 ? (pick % 7 == 0 ? u' ' : u'a') : alphabet[pick - 30];
        }
        std::u16string collapsed = text;
        const bool changed = collapseWhitespace(collapsed);
        EXPECT_EQ(collapsed, collapsedByScan(text)) << testing::PrintToString(text);
        EXPECT_EQ(changed, collapsed != text) << testing::PrintToString(text);
    }
}

TEST(CollapseWhitespace, AgreesWithASingleScanOnLongRunningText) {
    // Words parted by one white-space unit for many blocks, as running text with line ends is, and
    // one unit that ends such a stretch or may (a second white-space unit, one beyond ASCII, a control)
    // at every place.
    const char16_t parts[] = {u' ', u' ', u' ', u'\n', u'\t', u'\r', u'\x000B', u'\x000C'};
    const char16_t breaks[] = {u' ',      u'\n',     u'\x00E9', u'\x00FF', u'\x0120', u'\x8020', u'\x3000',
                               u'\x2000', u'\x1680', u'\x0085', u'\x00A0', u'\x007F', u'\x0001', u'\x0000'};
    std::uint32_t seed = 54321;
    for (int round = 0; round < 400; ++round) {
        std::u16string text;
        const int length = 64 + round % 200;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::uint32_t pick = (seed >> 16) % 40;
            const bool afterWhite = !text.empty() && iswspace(text.back());
            text += pick < 8 && !afterWhite ? parts[pick] : static_cast<char16_t>(u'a' + pick % 26);
        }
        for (const char16_t unit : breaks) {
            std::u16string broken = text;
            broken[static_cast<std::size_t>(round) % broken.size()] = unit;
            for (const std::u16string& input : {text, broken}) {
                std::u16string collapsed = input;
                const bool changed = collapseWhitespace(collapsed);
                EXPECT_EQ(collapsed, collapsedByScan(input)) << testing::PrintToString(input);
                EXPECT_EQ(changed, collapsed != input) << testing::PrintToString(input);
            }
        }
    }
}

TEST(CollapseWhitespace, KnowsEveryWhiteSpaceUnitAtEveryPlace) {
    // White space beyond ASCII and its neighbours that are not, at every place of a text of several
    // blocks, alone between letters and after a space.
    const char16_t units[] = {u'\x0084', u'\x0085', u'\x0086', u'\x00A0', u'\x1680', u'\x1FFF',
                              u'\x2000', u'\x2006', u'\x2007', u'\x2008', u'\x200A', u'\x200B',
                              u'\x2027', u'\x2028', u'\x2029', u'\x202F', u'\x205F', u'\x3000',
                              u'\x000B', u'\x000C', u'\x001F', u'\x007F', u'\xFFFF', u'\xDC00'};
    for (const char16_t unit : units) {
        for (std::size_t at = 1; at < 47; ++at) {
            for (const bool afterSpace : {false, true}) {
                std::u16string text(48, u'x');
                text[at] = unit;
                if (afterSpace) text[at - 1] = u' ';
                std::u16string collapsed = text;
                const bool changed = collapseWhitespace(collapsed);
                EXPECT_EQ(collapsed, collapsedByScan(text)) << std::hex << unsigned{unit} << " at " << at;
                EXPECT_EQ(changed, collapsed != text);
            }
        }
    }
}

}  // namespace
