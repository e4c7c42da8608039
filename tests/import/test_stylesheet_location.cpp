// The stylesheet location handed back to the host: its block, its size and the stored flag, also when
// the block cannot be resized, made or locked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/filter_params.h"
#include "import/reader/stylesheet_location.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/windows.h"

namespace {

const std::u16string kPath = u"Z:\\docs\\css\\a b.css";
const SIZE_T kPathBytes = (kPath.size() + 1) * 2;

enum class HostBlock { None, Movable, Fixed, Freed };

// What the host had in its block before the call: "old" and its NUL in 40 bytes.
HGLOBAL hostBlock(HostBlock kind) {
    if (kind == HostBlock::None) return nullptr;
    HGLOBAL block = GlobalAlloc(kind == HostBlock::Fixed ? GMEM_FIXED : GMEM_MOVEABLE | GMEM_ZEROINIT, 40);
    auto* units = static_cast<char16_t*>(GlobalLock(block));
    std::memset(units, 0, 40);
    std::memcpy(units, u"old", 6);
    GlobalUnlock(block);
    if (kind == HostBlock::Freed) GlobalFree(block);
    return block;
}

std::u16string textOf(HGLOBAL block) {
    std::u16string text;
    const SIZE_T size = GlobalSize(block);
    const auto* units = static_cast<const char16_t*>(GlobalLock(block));
    if (units == nullptr) return text;
    for (SIZE_T i = 0; 2 * (i + 1) <= size && units[i] != u'\0'; ++i) text.push_back(units[i]);
    GlobalUnlock(block);
    return text;
}

struct HandBackCase {
    const char* name;
    HostBlock host;
    QdFailPoint failing;  // QD_FAIL_POINT_COUNT: nothing fails
    DWORD flagsIn;
    DWORD flagsOut;
    bool blockAfter;      // the record names a block afterwards
    int sameHandle;       // ... the host's own handle: 1 yes, 0 no, -1 either (the platform decides)
    SIZE_T sizeAfter;     // its size
    std::u16string text;  // what it holds up to its NUL; not looked at for a block made but not written
    bool written;
};

class HandBack : public ::testing::TestWithParam<HandBackCase> {
  protected:
    void SetUp() override { qdFailReset(); }
    void TearDown() override { qdFailReset(); }
};

TEST_P(HandBack, WritesThePathOrLeavesTheBlockAsItWas) {
    const HandBackCase& c = GetParam();
    FilterParams params;
    std::memset(&params, 0xA5, sizeof params);
    const FilterParams before = params;
    params.importFlags = c.flagsIn;
    const HGLOBAL given = hostBlock(c.host);
    params.stylesheetLocation = given;
    if (c.failing != QD_FAIL_POINT_COUNT) qdFailAfter(c.failing, 1);

    handBackStylesheetLocation(params, kPath);
    qdFailReset();

    EXPECT_EQ(+params.importFlags, c.flagsOut);
    const HGLOBAL after = params.stylesheetLocation;
    EXPECT_EQ(after != nullptr, c.blockAfter);
    if (c.sameHandle >= 0) {
        EXPECT_EQ(after == given, c.sameHandle == 1);
    }
    if (after != nullptr && c.host != HostBlock::Freed) {
        EXPECT_EQ(GlobalSize(after), c.sizeAfter);
        if (c.written || c.host != HostBlock::None) {
            EXPECT_EQ(textOf(after), c.text);
        }
        // The block is not left locked: one lock and one unlock bring a movable block back to none.
        if (c.host == HostBlock::Movable) {
            GlobalLock(after);
            EXPECT_FALSE(GlobalUnlock(after));
        }
        GlobalFree(after);
    }
    // Nothing else of the record is touched.
    FilterParams rest = params;
    rest.importFlags = before.importFlags;
    rest.stylesheetLocation = before.stylesheetLocation;
    EXPECT_EQ(std::memcmp(&rest, &before, sizeof rest), 0);
}

constexpr QdFailPoint kNone = QD_FAIL_POINT_COUNT;
constexpr DWORD kHostBits = 0x400 | 0x1 | 0x80000000;

const HandBackCase kCases[] = {
    {"newFixedBlock", HostBlock::None, kNone, kHostBits, kHostBits | 0x2000, true, 0, kPathBytes, kPath,
     true},
    {"movableBlockResized", HostBlock::Movable, kNone, 0, 0x2000, true, 1, kPathBytes, kPath, true},
    {"fixedBlockResized", HostBlock::Fixed, kNone, 0, 0x2000, true, -1, kPathBytes, kPath, true},
    {"hostAsksForNoFlag", HostBlock::Movable, kNone, 0x8000, 0x8000, true, 1, kPathBytes, kPath, true},
    {"newBlockWithoutFlag", HostBlock::None, kNone, 0x8000 | 0x400, 0x8000 | 0x400, true, 0, kPathBytes,
     kPath, true},
    {"flagAlreadySet", HostBlock::None, kNone, 0x2000, 0x2000, true, 0, kPathBytes, kPath, true},
    // Memory that cannot be had leaves the host's block as it was; the flag is set all the same.
    {"reallocFails", HostBlock::Movable, QD_FAIL_GLOBAL_REALLOC, 0, 0x2000, true, 1, 40, u"old", false},
    {"reallocFailsNoFlag", HostBlock::Movable, QD_FAIL_GLOBAL_REALLOC, 0x8000, 0x8000, true, 1, 40, u"old",
     false},
    {"allocFails", HostBlock::None, QD_FAIL_GLOBAL_ALLOC, 0, 0x2000, false, 1, 0, u"", false},
    {"lockFailsResizedNotWritten", HostBlock::Movable, QD_FAIL_GLOBAL_LOCK, 0, 0x2000, true, 1, kPathBytes,
     u"old", false},
    {"lockFailsNewBlockNotWritten", HostBlock::None, QD_FAIL_GLOBAL_LOCK, 0, 0x2000, true, 0, kPathBytes, u"",
     false},
    // A handle that names no block any more is not followed.
    {"freedHandle", HostBlock::Freed, kNone, 0, 0x2000, true, 1, 0, u"", false},
};

INSTANTIATE_TEST_SUITE_P(Location, HandBack, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandBackLocation, EachCallWritesTheBlockAgainAndTheLastPathStays) {
    FilterParams params;
    std::memset(&params, 0, sizeof params);
    handBackStylesheetLocation(params, u"Z:\\a-much-longer-first-path.css");
    const HGLOBAL first = params.stylesheetLocation;
    ASSERT_NE(first, nullptr);
    handBackStylesheetLocation(params, u"\\\\server\\share\\b.css");
    ASSERT_NE(+params.stylesheetLocation, nullptr);
    EXPECT_EQ(GlobalSize(params.stylesheetLocation),
              2 * std::u16string(u"\\\\server\\share\\b.css").size() + 2);
    EXPECT_EQ(textOf(params.stylesheetLocation), u"\\\\server\\share\\b.css");
    GlobalFree(params.stylesheetLocation);
}

}  // namespace
