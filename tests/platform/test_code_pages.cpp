/*
 * Checks the conversions between bytes and UTF-16 for the ANSI code page and UTF-8: the mapping,
 * the treatment of text that cannot be mapped, the counting of sizes and the refusal of arguments.
 * Mapping cases go through toWide and toNarrow, which ask for the size first and then convert into
 * a buffer of just that size, so the two answers are compared as well. Cases that need a default
 * character, a certain room or a refused argument call the functions directly with fixed buffers.
 */
#include <gtest/gtest.h>

#include <string>

#include "qdplatform/kernel.h"

namespace {

// The null buffer with room 0 makes the first call a size query. An answer of 0 sets ok to false
// and skips the conversion; empty input ends there too, because a length of 0 is refused.
std::u16string toWide(UINT cp, DWORD flags, const std::string& bytes, bool& ok) {
    int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    ok = n > 0;
    if (!ok) return {};
    std::u16string out(static_cast<std::size_t>(n), u'#');
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    return out;
}

// Counterpart of toWide. The last two arguments stay null because UTF-8 refuses a default
// character or a used flag.
std::string toNarrow(UINT cp, DWORD flags, const std::u16string& units, bool& ok) {
    int n = WideCharToMultiByte(cp, flags, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr,
                                nullptr);
    ok = n > 0;
    if (!ok) return {};
    std::string out(static_cast<std::size_t>(n), '#');
    EXPECT_EQ(WideCharToMultiByte(cp, flags, units.data(), static_cast<int>(units.size()), out.data(), n,
                                  nullptr, nullptr),
              n);
    return out;
}

TEST(CodePages, AnsiIsWindows1252) {
    EXPECT_EQ(GetACP(), 1252u);
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D; they must map to the
    // control unit of the same value and back, so that no byte is lost. 0x80 is the euro sign,
    // U+20AC.
    const Case cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x9D, 0x009D}, {0x9C, 0x0153}, {0x9F, 0x0178}, {0xE9, 0x00E9},
    };
    for (UINT cp : {UINT{CP_ACP}, UINT{1252}}) {
        for (const Case& c : cases) {
            bool ok = false;
            std::string narrow(1, static_cast<char>(c.byte));
            EXPECT_EQ(toWide(cp, 0, narrow, ok), std::u16string(1, c.unit)) << int(c.byte);
            EXPECT_EQ(toNarrow(cp, 0, std::u16string(1, c.unit), ok), narrow) << int(c.byte);
        }
    }
}

TEST(CodePages, AnsiUnmappableBecomesDefault) {
    // Five characters in six units: the surrogate pair at the end counts as one character and
    // gives one question mark, hence three between A and z. U+0100 must not turn into a plain A,
    // even without WC_NO_BEST_FIT_CHARS.
    const std::u16string text = u"A\u0100\u4E2D\xD83D\xDE00z";
    bool ok = false;
    EXPECT_EQ(toNarrow(CP_ACP, 0, text, ok), "A???z");
    EXPECT_EQ(toNarrow(CP_ACP, WC_NO_BEST_FIT_CHARS, text, ok), "A???z");
    char out[8];
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u0100", 2, out, 8, "*", &used), 2);
    EXPECT_EQ(std::string(out, 2), "a*");
    EXPECT_TRUE(used);
    // The flag is still TRUE from the call before, so this shows that a conversion without
    // substitution resets it.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", 2, out, 8, nullptr, &used), 2);
    EXPECT_FALSE(used);
}

struct Utf8Case {
    std::string bytes;
    std::u16string lenient;  // flags 0
    bool strictFails;        // with MB_ERR_INVALID_CHARS
};

TEST(CodePages, Utf8Decoding) {
    // A byte order mark is kept as U+FEFF. The overlong C0 80 and the encoded surrogate ED B0 80
    // give one U+FFFD per byte, while the cut-off sequence E2 82 gives a single one for both
    // bytes.
    const Utf8Case cases[] = {
        {"plain", u"plain", false},
        {"\xef\xbb\xbf<a/>", u"\uFEFF<a/>", false},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), false},
        {"\xf0\x90\x80\x80", u"\xD800\xDC00", false},
        {"caf\xe9", u"caf\uFFFD", true},  // a Latin-1 byte
        {"\xc0\x80", u"\uFFFD\uFFFD", true},
        {"\xed\xb0\x80", u"\uFFFD\uFFFD\uFFFD", true},
        {"x\xe2\x82", u"x\uFFFD", true},
    };
    for (const Utf8Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(toWide(CP_UTF8, 0, c.bytes, ok), c.lenient) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(ok);
        // The text is ignored here; strict decoding is judged only by whether the size query
        // succeeds.
        toWide(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, ok);
        EXPECT_EQ(ok, !c.strictFails) << testing::PrintToString(c.bytes);
    }
}

TEST(CodePages, Utf8Encoding) {
    bool ok = false;
    EXPECT_EQ(toNarrow(CP_UTF8, 0, u"\u00e9\u20ac\xD83D\xDE00", ok), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    const std::u16string lone(1, u'\xD800');
    // A lone surrogate is encoded as U+FFFD, EF BF BD. The expected literal is split because the
    // letter a is a hex digit and would otherwise extend the last escape.
    EXPECT_EQ(toNarrow(CP_UTF8, 0, lone + u"a", ok),
              "\xef\xbf\xbd"
              "a");
    toNarrow(CP_UTF8, WC_ERR_INVALID_CHARS, lone, ok);
    EXPECT_FALSE(ok);
    char out[4];
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 4, "?", nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 4, nullptr, &used), 0);
}

TEST(CodePages, SizeQueriesAndTerminators) {
    // A length of -1 means terminated input and counts the NUL, so "abc" needs 4 units; an
    // explicit 3 adds none.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3\xa9", -1, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);
    char16_t wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0) << "no room for the NUL";

    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ac", -1, nullptr, 0, nullptr, nullptr), 2);
    char narrow[8];
    // The euro sign takes 3 bytes in UTF-8 and the NUL one more, so a room of 3 fails and 4 is
    // just enough.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, narrow, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "\xe2\x82\xac");
}

// Every call that the Windows functions refuse answers 0 and writes nothing.
TEST(CodePages, BadArgumentsGiveZero) {
    char16_t wide[4] = {u'#', u'#', u'#', u'#'};
    char narrow[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -2, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, -1), 0);
    EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", 3, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(1, 0, "abc", 3, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0x1000, "abc", 3, wide, 4), 0);
    // No call above refills the buffer, so a write to its first unit by one of them would show
    // here.
    EXPECT_EQ(wide[0], u'#');
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, 3, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 0, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, nullptr, 4, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(28591, 0, u"abc", 3, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"abc", 3, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(narrow[0], '#');
}

}  // namespace
