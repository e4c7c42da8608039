// The character scan skips plain ASCII sixty-four and sixteen bytes at a time and counts lines only once it
// has found a character XML does not allow: each kind of such character, after runs of plain text that end at
// every position of a block, with lines ended by LF, CR and CR LF and characters of several bytes before it,
// must give the same offset, line and column.
#include <gtest/gtest.h>

#include <string>

#include "dom/dom_char_scan.h"

namespace {

using qd::dom::findIllegalCharacter;

struct Bad {
    const char* name;
    std::string bytes;
};

const Bad kBad[] = {
    {"nul", std::string(1, '\0')}, {"control", "\x01"},          {"escape", "\x1b"},
    {"lone continuation", "\x80"}, {"cut sequence", "\xe2\x82"}, {"overlong", "\xc0\xaf"},
    {"surrogate", "\xed\xa0\x80"}, {"U+FFFE", "\xef\xbf\xbe"},   {"U+FFFF", "\xef\xbf\xbf"},
};

TEST(DomCharScan, IllegalCharacterAfterPlainRunsOfEveryLength) {
    // Three lines of mixed content: "\xc3\xa9" and "\xe2\x82\xac" count one column each.
    const std::string lines = "<a>\tone\r\ntwo \xc3\xa9\rthree\n";
    for (const Bad& bad : kBad) {
        for (std::size_t run = 0; run <= 140; ++run) {
            const std::string before = lines + std::string(run, 'x');
            const std::string bytes = before + bad.bytes + "</a>";
            auto found = findIllegalCharacter(bytes);
            ASSERT_TRUE(found) << bad.name << " after " << run;
            EXPECT_EQ(found->offset, before.size()) << bad.name << " after " << run;
            EXPECT_EQ(found->line, 4) << bad.name << " after " << run;
            EXPECT_EQ(found->column, static_cast<long>(run) + 1) << bad.name << " after " << run;
        }
    }
}

TEST(DomCharScan, AllowedTextOfEveryLengthPasses) {
    const std::string pieces[] = {"plain", "\t\r\n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x7f"};
    for (std::size_t run = 0; run <= 140; ++run) {
        for (const std::string& piece : pieces) {
            const std::string bytes = "<a>" + std::string(run, 'y') + piece + std::string(run, 'z') + "</a>";
            EXPECT_FALSE(findIllegalCharacter(bytes)) << run << " " << testing::PrintToString(piece);
        }
    }
}

// Every C0 control but tab, LF and CR is found, wherever it stands in the blocks the scan takes
// together, in UTF-8 and in a declared single-byte encoding alike.
TEST(DomCharScan, EachControlByteAtEveryPositionOfABlock) {
    const std::string heads[] = {"<a>", "<?xml version='1.0' encoding='windows-1252'?><a>"};
    for (const std::string& head : heads) {
        for (unsigned c = 0; c < 0x20; ++c) {
            const bool allowed = c == 0x09 || c == 0x0A || c == 0x0D;
            for (std::size_t run = 60; run <= 132; ++run) {
                const std::string before = head + std::string(run, 'x');
                const std::string bytes = before + static_cast<char>(c) + std::string(70, 'y') + "</a>";
                auto found = findIllegalCharacter(bytes);
                EXPECT_EQ(found.has_value(), !allowed) << c << " after " << run << " in " << head;
                if (found) {
                    EXPECT_EQ(found->offset, before.size()) << c << " after " << run << " in " << head;
                }
            }
        }
    }
}

// Declared single-byte encodings take every byte from 0x80 up; the C0 controls stay illegal.
TEST(DomCharScan, DeclaredSingleByteEncodingTakesHighBytes) {
    const std::string head = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a>";
    const std::string high = "\xe9\x80\xff\xc0\xaf caf\xe9 and more text past a block";
    EXPECT_FALSE(findIllegalCharacter(head + high + "</a>"));
    auto found = findIllegalCharacter(head + high + "\x02</a>");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, head.size() + high.size());
    EXPECT_EQ(found->line, 2);
    EXPECT_EQ(found->column, static_cast<long>(3 + high.size() + 1));
}

}  // namespace
