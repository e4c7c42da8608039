#include <gtest/gtest.h>

#include <string>

#include "kernel/utf.h"

namespace {

struct Utf8Case {
    std::string utf8;
    std::u16string utf16;
    bool wellFormed;
};

const Utf8Case kUtf8Cases[] = {
    {"", u"", true},
    {"abc", u"abc", true},
    {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    {"\xef\xbb\xbfx", u"\ufeffx", true},  // byte-order mark kept
    {"\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac", true},
    {"\xf0\x9f\x98\x80", u"\xd83d\xde00", true},
    {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff", true},
    {"\x80", u"\ufffd", false},
    {"a\xc3", u"a\ufffd", false},
    {"\xc0\xaf", u"\ufffd\ufffd", false},                      // overlong
    {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd", false},            // overlong
    {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd", false},            // encoded surrogate
    {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", false},  // above U+10FFFF
    {"\xe2\x82x", u"\ufffdx", false},                          // truncated: one U+FFFD
    {"\xf0\x9f\x98", u"\ufffd", false},
    {"\xff\xfe", u"\ufffd\ufffd", false},
};

TEST(Utf, Utf8ToUtf16) {
    for (const Utf8Case& c : kUtf8Cases) {
        bool wellFormed = !c.wellFormed;
        EXPECT_EQ(qd::utf8ToUtf16(c.utf8, wellFormed), c.utf16) << testing::PrintToString(c.utf8);
        EXPECT_EQ(wellFormed, c.wellFormed) << testing::PrintToString(c.utf8);
    }
}

// ASCII is converted two blocks or one at a time, a short tail as the last block over what was
// done: every case must read the same wherever it falls against the blocks, with ASCII runs of any
// length on either side, and never write past the room it was given.
TEST(Utf, Utf8ToUtf16AtEveryOffsetWithinAsciiRuns) {
    for (const Utf8Case& c : kUtf8Cases) {
        for (std::size_t before = 0; before <= 70; ++before) {
            for (std::size_t after = 0; after <= 35; ++after) {
                const std::string head(before, 'h');
                const std::string tail(after, 't');
                const std::string text = head + c.utf8 + tail;
                const std::u16string expected =
                    std::u16string(head.begin(), head.end()) + c.utf16 + std::u16string(after, u't');
                bool wellFormed = !c.wellFormed;
                EXPECT_EQ(qd::utf8ToUtf16(text, wellFormed), expected) << testing::PrintToString(text);
                EXPECT_EQ(wellFormed, c.wellFormed) << testing::PrintToString(text);

                std::u16string room(text.size() + 4, u'#');
                const std::size_t written = qd::utf8ToUtf16(text, room.data(), wellFormed);
                EXPECT_EQ(room.substr(0, written), expected);
                EXPECT_EQ(room.substr(text.size()), u"####");
            }
        }
    }
}

struct Utf16Case {
    std::u16string utf16;
    std::string utf8;
    bool wellFormed;
};

const Utf16Case kUtf16Cases[] = {
    {u"", "", true},
    {u"a\u00e9\u20ac", "a\xc3\xa9\xe2\x82\xac", true},
    {u"\u007f\u0080\u07ff\u0800\uffff", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf", true},
    {u"\xd83d\xde00", "\xf0\x9f\x98\x80", true},
    {std::u16string(1, u'\xd83d'), "\xef\xbf\xbd", false},
    {std::u16string(u"\xde00"
                    u"a",
                    2),
     "\xef\xbf\xbd"
     "a",
     false},
    {std::u16string(u"\xd83d\xd83d\xde00", 3), "\xef\xbf\xbd\xf0\x9f\x98\x80", false},
    {std::u16string(u"\0", 1), std::string("\0", 1), true},
};

TEST(Utf, Utf16ToUtf8) {
    for (const Utf16Case& c : kUtf16Cases) {
        bool wellFormed = !c.wellFormed;
        EXPECT_EQ(qd::utf16ToUtf8(c.utf16, wellFormed), c.utf8) << testing::PrintToString(c.utf16);
        EXPECT_EQ(wellFormed, c.wellFormed) << testing::PrintToString(c.utf16);
    }
}

// ASCII units are narrowed a block at a time, a short tail as the last block over what was done,
// and the length is worked out before the bytes are written: both must agree wherever a case falls
// against the blocks, with ASCII runs of any length on either side, and nothing past the length may
// be written.
TEST(Utf, Utf16ToUtf8AtEveryOffsetWithinAsciiRuns) {
    for (const Utf16Case& c : kUtf16Cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after = 0; after <= 17; ++after) {
                const std::u16string text =
                    std::u16string(before, u'h') + c.utf16 + std::u16string(after, u't');
                const std::string expected = std::string(before, 'h') + c.utf8 + std::string(after, 't');
                EXPECT_EQ(qd::utf16ToUtf8(text), expected) << testing::PrintToString(text);
                ASSERT_EQ(qd::utf8Length(text), expected.size()) << testing::PrintToString(text);

                std::string room(expected.size() + 4, '#');
                bool wellFormed = !c.wellFormed;
                EXPECT_EQ(qd::utf16ToUtf8(text, room.data(), wellFormed), expected.size());
                EXPECT_EQ(wellFormed, c.wellFormed);
                EXPECT_EQ(room, expected + "####");
            }
        }
    }
}

TEST(Utf, Cp1252BothWays) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x92, 0x2019}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        std::string narrow(1, static_cast<char>(c.byte));
        EXPECT_EQ(qd::cp1252ToUtf16(narrow), std::u16string(1, c.unit)) << int(c.byte);
        EXPECT_EQ(qd::utf16ToCp1252(std::u16string(1, c.unit)), narrow) << int(c.byte);
    }
}

TEST(Utf, Cp1252UnmappableBecomesQuestionMarkWithoutBestFit) {
    EXPECT_EQ(qd::utf16ToCp1252(u"\u0100"), "?");         // no best fit to 'A'
    EXPECT_EQ(qd::utf16ToCp1252(u"\u0080\u009F"), "??");  // C1 units that 0x80/0x9F do not hold
    EXPECT_EQ(qd::utf16ToCp1252(u"a\xd83d\xde00z"), "a?z");
    EXPECT_EQ(qd::utf16ToCp1252(std::u16string(1, u'\xdc00')), "?");
    EXPECT_EQ(qd::utf16ToCp1252(u"\u6587\u20ac"), "?\x80");
}

}  // namespace
