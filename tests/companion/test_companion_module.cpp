// The module's contract: loading by file name, its ordinals, the status values and the block.
#include <gtest/gtest.h>

#include <cstring>

#include "companion_harness.h"

namespace {

// Checks the module's binary contract through its exports: which ordinals exist, what status a
// call returns, what happens to the out handle, and the exact bytes of the block. Some tests use
// the fixture's parse helper, others call the exported function themselves to control the handle
// and length. The failure tests arm a counter with qdFailAfter, which must be reset before other
// work allocates.
class CompanionModule : public CompanionTest {
  protected:
    // An ASSERT can leave a test while a failure is still armed; resetting here keeps it from
    // reaching the next test.
    void TearDown() override { qdFailReset(); }
};

TEST_F(CompanionModule, OrdinalsFiveSixSevenAndOnlyNamedExports) {
    for (int ordinal : {5, 6, 7}) EXPECT_NE(companion_->entry(ordinal), nullptr) << ordinal;
    EXPECT_EQ(companion_->entry(4), nullptr);
    EXPECT_EQ(companion_->entry(8), nullptr);
    using Reserved = WORD (*)();
    EXPECT_EQ(qd::procAs<Reserved>(companion_->entry(6))(), 0);
    EXPECT_EQ(qd::procAs<Reserved>(companion_->entry(7))(), 0);
    // The parser can also be found by name, while the two names below must not be visible to a
    // caller.
    EXPECT_NE(GetProcAddress(companion_->module(), "ParseStyleSheet"), nullptr);
    EXPECT_EQ(GetProcAddress(companion_->module(), "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(companion_->module(), "_set_new_handler"), nullptr);
}

TEST_F(CompanionModule, MissingTextOrOutPointerGivesNine) {
    ParseStyleSheetFunction parse = companion_->parse();
    DWORD length = 1;
    // Starts as a non-null value, so the null check after the call proves that the call cleared
    // it.
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(parse(0, -1, nullptr, &handle, nullptr, &length), 9);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(parse(0, -1, "p{}", nullptr, nullptr, &length), 9);
    EXPECT_EQ(parse(0, -1, nullptr, nullptr, nullptr, nullptr), 9);
}

TEST_F(CompanionModule, EmptyTextGivesAnEmptyBlock) {
    ParsedStyleSheet parsed = parse("");
    ASSERT_EQ(parsed.status, 0);
    // Three little-endian 32-bit fields: total size 12, first record at 12, and no records.
    std::vector<unsigned char> expected = {12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(parsed.bytes, expected);
}

// Every byte of a small block, so that nothing is left undefined or moved.
TEST_F(CompanionModule, BlockBytesOfOneRecord) {
    ParsedStyleSheet parsed = parse("p { color: #102030; font-weight: bold; display: inline }");
    ASSERT_EQ(parsed.status, 0);
    // Header 12, fixed record part 274, name 4 and one entry 24 make 314 bytes. They start as
    // zero, so any byte not set below must be zero in the block too.
    std::vector<unsigned char> expected(12 + 274 + 4 + 24, 0);
    // Copied with memcpy because fields need not be aligned: the entry starts at offset 290, which
    // is not a multiple of four.
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&expected[at], &v, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&expected[at], &v, 2); };
    put32(0, static_cast<std::uint32_t>(expected.size()));
    put32(4, 12);
    put32(8, 1);
    const std::size_t r = 12;
    // The record's size counts its name and entries but not the block header: 302.
    put32(r + 0, 274 + 4 + 24);
    put16(r + 4, 1);             // a paragraph-type rule
    put16(r + 18, 700);          // lfWeight
    // Red is in the low byte, so #102030 is stored as 0x00302010.
    put32(r + 142, 0x00302010);  // colour
    put32(r + 146, 0x80000000);  // background not set
    put16(r + 150 + 62, 1);      // listType: no list
    put16(r + 246, 4);           // "p" and its NUL
    put32(r + 248, 0x4 | 0x80);  // weight, colour
    // Only the low byte of the UTF-16 letter is set; its high byte and the two NUL bytes stay
    // zero.
    expected[r + 274] = 'p';
    const std::size_t e = r + 278;
    put32(e + 0, 24);
    put32(e + 4, 1);   // display
    put32(e + 8, 6);   // inline
    put32(e + 12, 3);  // VT_I4
    put32(e + 16, 6);
    EXPECT_EQ(parsed.bytes, expected);
}

TEST_F(CompanionModule, BlockIsGlobalMemoryOfItsOwnSize) {
    ParseStyleSheetFunction parse = companion_->parse();
    HGLOBAL handle = nullptr;
    // Seven characters and the NUL.
    DWORD length = 8;
    ASSERT_EQ(parse(0, -1, "a{} b{}", &handle, nullptr, &length), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(length, 8u) << "the count is read, not written";
    std::vector<unsigned char> bytes = blockBytes(handle);
    EXPECT_EQ(readU32(bytes, 0), GlobalSize(handle));
    // The caller owns the block, and GlobalFree returns null when it has freed it.
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

// The count says how long the text is; only a shorter one is taken, the NUL ends it in any case.
TEST_F(CompanionModule, LengthCountAndNul) {
    // A count of 4 keeps only the first rule, 0 acts like no count at all, and 100 reaches past
    // the NUL, which still ends the text.
    struct Case {
        const char* text;
        DWORD count;
        bool hasCount;
        std::vector<std::u16string> names;
    } cases[] = {
        {"a{} b{}", 8, true, {u"a", u"b"}},  {"a{} b{}", 4, true, {u"a"}},
        {"a{} b{}", 0, true, {u"a", u"b"}},  {"a{} b{}", 100, true, {u"a", u"b"}},
        {"a{} b{}", 0, false, {u"a", u"b"}},
    };
    ParseStyleSheetFunction parse = companion_->parse();
    for (const Case& c : cases) {
        HGLOBAL handle = nullptr;
        DWORD count = c.count;
        ASSERT_EQ(parse(0, -1, c.text, &handle, nullptr, c.hasCount ? &count : nullptr), 0);
        DecodedBlock block = decodeBlock(blockBytes(handle));
        // The names were decoded from a copy of the bytes, so the block can be freed before they
        // are compared.
        GlobalFree(handle);
        EXPECT_EQ(block.names(), c.names) << c.text << " count " << c.count;
    }
}

TEST_F(CompanionModule, GlobalMemoryFailuresGiveThree) {
    ParseStyleSheetFunction parse = companion_->parse();
    for (QdFailPoint point : {QD_FAIL_GLOBAL_ALLOC, QD_FAIL_GLOBAL_LOCK}) {
        // The count of 1 makes the very first call of this kind fail.
        qdFailAfter(point, 1);
        HGLOBAL handle = reinterpret_cast<HGLOBAL>(1);
        DWORD length = 4;
        EXPECT_EQ(parse(0, -1, "p{}", &handle, nullptr, &length), 3) << point;
        EXPECT_EQ(handle, nullptr);
        qdFailReset();
    }
}

// Every allocation of the module in turn fails: each call answers 3 (or 0 once the failure falls
// after the last allocation), never anything else, and a later call works.
TEST_F(CompanionModule, EachAllocationFailureGivesThree) {
    const std::string css =
        "@media print { h1, h2 { font: x; color: red !important; margin: 1pt 2pt } }"
        " table { display: table; border: 1px solid; font-family: 'A b', serif }";
    ParseStyleSheetFunction parse = companion_->parse();
    int n = 1;
    // Raises the failing allocation by one per round until a call gets through. The limit keeps a
    // call that never succeeds from looping without end.
    for (; n < 10000; ++n) {
        qdFailAfter(QD_FAIL_MODULE_ALLOC, n);
        HGLOBAL handle = nullptr;
        DWORD length = static_cast<DWORD>(css.size() + 1);
        WORD status = parse(0, -1, css.c_str(), &handle, nullptr, &length);
        // Disarmed before the checks, so that nothing after the call meets the armed failure.
        qdFailReset();
        if (status == 0) {
            ASSERT_NE(handle, nullptr);
            GlobalFree(handle);
            break;
        }
        ASSERT_EQ(status, 3) << "allocation " << n;
        EXPECT_EQ(handle, nullptr);
    }
    // If the armed failure did not reach the module, the first call would succeed and n would
    // still be 1.
    EXPECT_GT(n, 10) << "the module's own allocations are not the ones failed";
    // Qualified because the local variable parse hides the fixture's function of that name.
    EXPECT_EQ(CompanionTest::parse(css).block.names(), (std::vector<std::u16string>{u"h1", u"h2", u"table"}));
}

}  // namespace
