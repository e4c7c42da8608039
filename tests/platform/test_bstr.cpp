#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "com/bstr_room.h"
#include "qdplatform/com.h"

namespace {

std::uint32_t prefixOf(BSTR s) {
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
    return bytes;
}

TEST(Bstr, LayoutIsByteCountUnitsAndNul) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(prefixOf(s), 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);
}

TEST(Bstr, LengthsKeepEmbeddedNulsAndTerminate) {
    const char16_t units[] = {u'a', u'\0', u'b'};
    BSTR s = SysAllocStringLen(units, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[1], u'\0');
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeroed[i], u'\0');
    SysFreeString(zeroed);
}

TEST(Bstr, OddByteLengthStaysTerminated) {
    BSTR s = SysAllocStringByteLen("xyz", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringByteLen(s), 3u);
    EXPECT_EQ(SysStringLen(s), 1u);
    EXPECT_EQ(std::memcmp(s, "xyz\0\0", 5), 0);
    SysFreeString(s);
}

TEST(Bstr, ImpossibleLengthFailsWithoutCrash) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

// Strings written in place get their final length and terminator; a large unused room is given
// back without losing the units written.
TEST(Bstr, FilledInPlaceEndsWhereTheWritingStopped) {
    struct Case {
        std::size_t room;
        std::size_t used;
    };
    const Case cases[] = {{0, 0}, {5, 5}, {10, 3}, {100000, 10}, {100000, 60000}, {9000, 0}};
    for (const Case& c : cases) {
        BSTR s = qd::newBstrFilled(c.room, [&](OLECHAR* room) {
            for (std::size_t i = 0; i < c.room; ++i) room[i] = u'#';
            for (std::size_t i = 0; i < c.used; ++i) room[i] = static_cast<OLECHAR>(u'a' + i % 26);
            return c.used;
        });
        ASSERT_NE(s, nullptr) << c.room << " " << c.used;
        EXPECT_EQ(prefixOf(s), 2 * c.used);
        EXPECT_EQ(SysStringLen(s), c.used);
        EXPECT_EQ(s[c.used], u'\0');
        bool same = true;
        for (std::size_t i = 0; i < c.used; ++i) same = same && s[i] == static_cast<OLECHAR>(u'a' + i % 26);
        EXPECT_TRUE(same) << c.room << " " << c.used;
        SysFreeString(s);
    }
}

TEST(Bstr, RoomTooLargeForTheByteCountIsRefused) {
    EXPECT_EQ(qd::allocBstrRoom(std::size_t{1} << 31), nullptr);
}

// Freed strings' blocks serve later strings: every length, either side of each block size, gets
// exactly its units, its byte count and its terminator, whatever string had the block before.
TEST(Bstr, ReusedBlocksHoldEachLengthExactly) {
    const std::size_t lengths[] = {0,   1,   11,   12,   13,   27,   28,   29,   59,  60,
                                   61,  123, 124,  125,  251,  252,  253,  254,  255, 256,
                                   300, 600, 1019, 1020, 1021, 2043, 2044, 2045, 5000};
    constexpr int kEach = 40;  // more than any cache keeps
    std::vector<BSTR> made;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t length : lengths) {
            for (int i = 0; i < kEach; ++i) {
                std::u16string text(length, static_cast<char16_t>(u'A' + (round * 7 + i) % 26));
                BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(length));
                ASSERT_NE(s, nullptr);
                ASSERT_EQ(SysStringLen(s), length);
                ASSERT_EQ(SysStringByteLen(s), 2 * length);
                ASSERT_EQ(s[length], u'\0');
                ASSERT_EQ(std::u16string(s, length), text);
                made.push_back(s);
            }
        }
        // Freed in another order than made, so blocks change hands between lengths.
        for (std::size_t i = 0; i < made.size(); i += 2) SysFreeString(made[i]);
        for (std::size_t i = 1; i < made.size(); i += 2) SysFreeString(made[i]);
        made.clear();
        BSTR odd = SysAllocStringByteLen("abcde", 5);
        ASSERT_NE(odd, nullptr);
        EXPECT_EQ(SysStringByteLen(odd), 5u);
        EXPECT_EQ(std::memcmp(odd, "abcde\0\0", 7), 0);
        SysFreeString(odd);
        BSTR zeroed = SysAllocStringLen(nullptr, 20);
        ASSERT_NE(zeroed, nullptr);
        for (int i = 0; i <= 20; ++i) EXPECT_EQ(zeroed[i], u'\0');
        SysFreeString(zeroed);
    }
}

// Short strings are copied in pieces that may overlap: every byte must land in its place, with
// the terminator right after, whatever the count.
TEST(Bstr, ShortCopiesKeepEveryByteInPlace) {
    char source[48];
    for (std::size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<char>('!' + i);
    for (UINT bytes = 0; bytes <= 40; ++bytes) {
        SCOPED_TRACE(bytes);
        BSTR s = SysAllocStringByteLen(source + 3, bytes);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(SysStringByteLen(s), bytes);
        const char* copied = reinterpret_cast<const char*>(s);
        EXPECT_EQ(std::string(copied, bytes), std::string(source + 3, bytes));
        EXPECT_EQ(copied[bytes], '\0');
        EXPECT_EQ(copied[bytes + 1], '\0');
        SysFreeString(s);
    }
}

// A large room cut down to a short string, then freed, must still be a whole block for the
// short strings that get it next.
TEST(Bstr, ShrunkStringsBlocksServeLaterStrings) {
    for (std::size_t used : {0, 1, 12, 100, 250}) {
        BSTR s = qd::newBstrFilled(20000, [&](OLECHAR* room) {
            for (std::size_t i = 0; i < used; ++i) room[i] = u'x';
            return used;
        });
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(SysStringLen(s), used);
        SysFreeString(s);
        for (std::size_t length : {used, used + 1, 2 * used + 2}) {
            std::u16string text(length, u'y');
            BSTR next = SysAllocStringLen(text.data(), static_cast<UINT>(length));
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(std::u16string(next, SysStringLen(next)), text);
            EXPECT_EQ(next[length], u'\0');
            SysFreeString(next);
        }
    }
}

// Strings made on one thread may be freed on another, and threads that end with freed strings
// kept give them back.
TEST(Bstr, StringsCrossThreads) {
    std::vector<BSTR> made;
    for (int i = 0; i < 100; ++i) made.push_back(SysAllocString(u"made on the first thread"));
    std::thread other([&] {
        for (BSTR s : made) SysFreeString(s);
        for (int i = 0; i < 100; ++i) {
            BSTR s = SysAllocString(u"short lived");
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(SysStringLen(s), 11u);
            SysFreeString(s);
        }
        made.clear();
        for (int i = 0; i < 100; ++i) made.push_back(SysAllocString(u"made on the second"));
    });
    other.join();
    for (BSTR s : made) {
        EXPECT_EQ(std::u16string(s), u"made on the second");
        SysFreeString(s);
    }
}

}  // namespace
