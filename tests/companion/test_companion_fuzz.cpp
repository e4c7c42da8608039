// Garbage in gives fewer rules, never a failure: random and mangled stylesheets through the
// module, each block walked to its end with every size checked.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "companion_harness.h"

namespace {

// Feeds the module random token sequences, random bytes, damaged copies of a well-formed
// stylesheet and inputs of extreme size or depth. Most inputs go through expectSoundBlock, which
// wants status 0 and a decoded record count equal to the one stored in the block; the large-sheet
// and long-name tests parse directly and compare exact records. The three generators draw from one
// engine passed by reference, so an input depends on all the draws before it.
class CompanionFuzz : public CompanionTest {
  protected:
    static void expectSoundBlock(const std::string& css) {
        ParsedStyleSheet parsed = parse(css);
        ASSERT_EQ(parsed.status, 0);
        // Must come before the read at offset 8, which needs bytes to read from.
        ASSERT_FALSE(parsed.bytes.empty());
        EXPECT_EQ(parsed.block.records.size(), readU32(parsed.bytes, 8));
        // HasFailure covers the whole running test, so failures recorded inside parse also print
        // the input that caused them.
        if (::testing::Test::HasFailure()) FAIL() << "input of " << css.size() << " bytes: " << css;
    }
};

// Pieces are joined without separators, so neighbours can fuse: -2.5e3 followed by px is one
// dimension. The lone quote, backslash and comment opener can swallow what follows, and the lone
// \xE9 can make the text invalid as UTF-8.
const char* const kPieces[] = {
    "p",
    "h1",
    "*",
    "a|b",
    ",",
    " ",
    "{",
    "}",
    ";",
    ":",
    "!",
    "important",
    "(",
    ")",
    "[",
    "]",
    "'",
    "\"",
    "\\",
    "/*",
    "*/",
    "@media",
    "print",
    "@import",
    "url(",
    "<!--",
    "-->",
    "color",
    "red",
    "#fff",
    "rgb(",
    "1",
    "-2.5e3",
    "%",
    "px",
    "em",
    "display",
    "table",
    "table-cell",
    "border",
    "solid",
    "margin",
    "auto",
    "font-family",
    "serif",
    "font-size",
    "larger",
    "opacity",
    "line-height",
    "list-style",
    "none",
    "\n",
    "\xC3\xA9",
    "\xE9",
    "\xEF\xBB\xBF",
    "@charset \"windows-1252\";",
    "u+1?",
    "background",
    "width",
    "0",
    "\x01",
    "\x7F",
};

std::string randomPieces(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> count(0, 60);
    // The distribution includes both ends, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::string css;
    for (std::size_t n = count(random); n > 0; --n) css += kPieces[pick(random)];
    return css;
}

std::string randomBytes(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> count(0, 200);
    // Starts at 1 because a NUL ends the text and would cut the input short. The type is int since
    // the standard does not define this distribution for char types.
    std::uniform_int_distribution<int> byte(1, 255);
    std::string css;
    for (std::size_t n = count(random); n > 0; --n) css.push_back(static_cast<char>(byte(random)));
    return css;
}

// One to eight edits leave most of the sheet well formed, so the damage lands inside real rules
// and values, which purely random bytes seldom form.
std::string mangled(std::mt19937& random) {
    std::string css =
        "@media print { h1, p { color: red !important; margin: 1pt 2pt; display: table-cell; border: thin "
        "solid } }"
        " td { padding: 1em; background: url(x) #123; font: 12pt serif } li { list-style: square inside }";
    std::uniform_int_distribution<std::size_t> edits(1, 8);
    std::uniform_int_distribution<int> byte(1, 255);
    for (std::size_t n = edits(random); n > 0; --n) {
        // Rebuilt in each round because erasing and inserting change the length. The text is far
        // longer than eight characters, so it cannot become empty and size minus one cannot wrap.
        std::uniform_int_distribution<std::size_t> at(0, css.size() - 1);
        switch (byte(random) % 3) {
            case 0:
                css[at(random)] = static_cast<char>(byte(random));
                break;
            case 1:
                css.erase(at(random), 1);
                break;
            default:
                // The literal has 13 characters, so the remainder never picks its closing NUL.
                css.insert(at(random), 1, "{}()[];:'\"\\/*"[byte(random) % 13]);
        }
    }
    return css;
}

TEST_F(CompanionFuzz, RandomInputs) {
    // The fixed seed repeats the same inputs on each run with the same standard library.
    std::mt19937 random(20240611);
    // An ASSERT in expectSoundBlock leaves only that helper, so the loop itself has to stop at the
    // first failure.
    for (int i = 0; i < 4000 && !HasFailure(); ++i) {
        switch (i % 3) {
            case 0:
                expectSoundBlock(randomPieces(random));
                break;
            case 1:
                expectSoundBlock(randomBytes(random));
                break;
            default:
                expectSoundBlock(mangled(random));
        }
    }
}

// Nesting costs no call depth: deep brackets, blocks and @media rules end normally.
TEST_F(CompanionFuzz, DeepNesting) {
    const std::size_t depth = 200000;
    expectSoundBlock(std::string(depth, '('));
    expectSoundBlock(std::string(depth, '{'));
    expectSoundBlock("p { color: " + std::string(depth, '[') + " }");
    expectSoundBlock("p { x: " + std::string(depth, '(') + std::string(depth, ')') + "; color: red }");
    std::string media;
    for (std::size_t i = 0; i < 20000; ++i) media += "@media print{";
    // None of the 20000 blocks is closed; the end of the text closes them, and the innermost rule
    // still has to give its record.
    expectSoundBlock(media + "p{color:red}");
    ParsedStyleSheet nested = parse(media + "p{color:red}");
    ASSERT_EQ(nested.block.records.size(), 1u);
    EXPECT_EQ(nested.block.records[0].colour(), 0x0000FFu);
}

TEST_F(CompanionFuzz, LargeStyleSheet) {
    std::string css;
    for (int i = 0; i < 20000; ++i)
        css += "e" + std::to_string(i % 5000) + " { margin: " + std::to_string(i) + "pt }\n";
    ParsedStyleSheet parsed = parse(css);
    ASSERT_EQ(parsed.status, 0);
    // Checked before the record is indexed below.
    ASSERT_EQ(parsed.block.records.size(), 5000u);
    EXPECT_EQ(parsed.block.records[7].name, u"e7");
    // e7 occurs at i = 7, 5007, 10007 and 15007, and the last margin wins: 15007pt times 20 is
    // 300140 twips, beyond the 16-bit range.
    EXPECT_EQ(parsed.block.records[7].entry(4)->i32(16), (15000 + 7) * 20);
}

// A name whose byte count does not fit the record's 16-bit length is left out.
TEST_F(CompanionFuzz, OverlongNameIsLeftOut) {
    // 40000 UTF-16 units take 80000 bytes, more than the 65535 a 16-bit length can hold.
    std::string longName(40000, 'n');
    ParsedStyleSheet parsed = parse(longName + " {} ok {}");
    EXPECT_EQ(parsed.block.names(), (std::vector<std::u16string>{u"ok"}));
    // With its NUL this name takes 32767 units or 65534 bytes, the longest that fits; one more
    // character would need 65536.
    std::string longest(32766, 'm');
    EXPECT_EQ(parse(longest + " {}").block.records.size(), 1u);
}

}  // namespace
