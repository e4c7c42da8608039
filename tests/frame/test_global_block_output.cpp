// The document stream's output straight into the host's result block: the block has exactly the
// announced length, holds the bytes in order, is unlocked when handed over, and is never left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frame/global_block_output.h"
#include "qdplatform/qdextras.h"

namespace {

// The values repeat every 251 bytes, a prime, so a piece misplaced by a power of two does not
// match by chance. Passing the length so far as from continues the sequence: pattern(3, 250) gives
// 250, 0, 1.
std::string pattern(std::size_t n, std::size_t from) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((from + i) % 251);
    return bytes;
}

bool stillLocked(HGLOBAL block) {
    // One lock of our own: unlocking it reports whether another lock remains.
    if (!GlobalLock(block)) return false;
    // GlobalUnlock returns nonzero while the lock count is above zero. A block that cannot be
    // locked also gives false above, so the size is checked separately.
    return GlobalUnlock(block) != FALSE;
}

// Compares the number of live global blocks before and after each test. Outputs local to a test
// body are gone by the time of the second count, so a test must free only the blocks it took over
// by release.
class GlobalBlockOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qdFailReset();
        blocksBefore = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
    }
    void TearDown() override {
        // Clears a failure that was set but not used up, so that it cannot strike in the next
        // test.
        qdFailReset();
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocksBefore) << "a block was left behind";
    }

    LONGLONG blocksBefore = 0;
};

TEST_F(GlobalBlockOutputTest, AnnouncedBytesComeBackWholeInAnUnlockedBlockOfThatSize) {
    struct Case {
        const char* what;
        std::vector<std::size_t> writes;  // sizes of the writes in order; 1 writes with put
    };
    const Case cases[] = {
        {"one byte", {1}},
        {"single characters", std::vector<std::size_t>(5000, 1)},
        {"one large write", {3000000}},
        {"small records with large ones between", {20, 6, 30000, 20, 64 * 1024, 18, 200000, 7}},
    };
    for (const Case& c : cases) {
        std::string expected;
        // The whole content is built first because its length has to be announced before the first
        // write.
        for (const std::size_t n : c.writes) expected += pattern(n, expected.size());
        HGLOBAL block = nullptr;
        {
            // The inner scope destroys the stream and the output before the block is examined,
            // which shows that release really gave up ownership.
            GlobalBlockOutput output;
            std::ostream stream(&output);
            ASSERT_TRUE(output.reserve(expected.size())) << c.what;
            std::size_t at = 0;
            for (const std::size_t n : c.writes) {
                // put passes a single character to the stream buffer and write passes a run of
                // them, so the cases cover both ways in as well as switching between them.
                if (n == 1) {
                    stream.put(expected[at]);
                } else {
                    stream.write(expected.data() + at, static_cast<std::streamsize>(n));
                }
                at += n;
            }
            EXPECT_TRUE(stream.good()) << c.what;
            block = output.release();
        }
        ASSERT_NE(block, nullptr) << c.what << ": the block outlives the output once released";
        EXPECT_FALSE(stillLocked(block)) << c.what;
        ASSERT_EQ(GlobalSize(block), expected.size()) << c.what;
        const char* data = static_cast<const char*>(GlobalLock(block));
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0) << c.what;
        GlobalUnlock(block);
        // Released blocks belong to the test; without this the count in TearDown would not match.
        GlobalFree(block);
    }
}

TEST_F(GlobalBlockOutputTest, AStreamThatDoesNotFitItsLengthHandsNothingOver) {
    struct Case {
        const char* what;
        bool reserve;
        std::size_t written;
        // The stream stays good when too little was written, so its state alone does not reveal a
        // short document. With 99 of 100 bytes only release can tell, by returning null.
        bool streamGood;
    };
    const Case cases[] = {
        {"nothing announced, nothing written", false, 0, true},
        {"written without an announced length", false, 10, false},
        {"fewer bytes than announced", true, 99, true},
        {"none of the announced bytes", true, 0, true},
    };
    for (const Case& c : cases) {
        GlobalBlockOutput output;
        std::ostream stream(&output);
        if (c.reserve) {
            ASSERT_TRUE(output.reserve(100)) << c.what;
        }
        const std::string bytes = pattern(c.written, 0);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(stream.good(), c.streamGood) << c.what;
        // Where a length was reserved, the refused block still has to be freed by the output's
        // destructor; TearDown checks that through the count.
        EXPECT_EQ(output.release(), nullptr) << c.what;
    }
}

TEST_F(GlobalBlockOutputTest, BytesBeyondTheAnnouncedLengthFailTheStream) {
    GlobalBlockOutput output;
    std::ostream stream(&output);
    ASSERT_TRUE(output.reserve(8));
    const std::string bytes = pattern(9, 0);
    stream.write(bytes.data(), 8);
    EXPECT_TRUE(stream.good());
    // The first 8 bytes fill the block exactly and leave the stream good. The ninth has no room
    // and must fail, not make the block grow.
    stream.put(bytes[8]);
    EXPECT_FALSE(stream.good());
}

TEST_F(GlobalBlockOutputTest, OneBlockPerOutput) {
    GlobalBlockOutput output;
    ASSERT_TRUE(output.reserve(4));
    // The second reserve is refused even for the same length, and the counter shows that it made
    // no extra block.
    EXPECT_FALSE(output.reserve(4));
    EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocksBefore + 1);
}

TEST_F(GlobalBlockOutputTest, ABlockThatCannotBeMadeOrLockedLeavesNothing) {
    // The two failures leave different things to undo: after a failed allocation there is no
    // block, while after a failed lock the block already exists and must be freed inside reserve.
    for (QdFailPoint point : {QD_FAIL_GLOBAL_ALLOC, QD_FAIL_GLOBAL_LOCK}) {
        GlobalBlockOutput output;
        std::ostream stream(&output);
        qdFailAfter(point, 1);
        EXPECT_FALSE(output.reserve(16)) << point;
        qdFailReset();
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocksBefore)
            << point << ": the unlocked block is freed";
        // After a failed reserve the output has no room, so even a short write must fail the
        // stream.
        stream.write("abcd", 4);
        EXPECT_FALSE(stream.good()) << point;
        EXPECT_EQ(output.release(), nullptr) << point;
    }
}

}  // namespace
