#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
