/*
 * Exercises the global heap calls on fixed and movable blocks: exact sizes, kept contents, lock
 * counts, refused handles and failures armed through qdFailAfter. A handle goes from GlobalAlloc
 * through GlobalLock, and often GlobalReAlloc, to GlobalFree, and the results of GlobalSize and
 * the bytes read back show whether the block survived each step. A fixed handle is the data
 * address and may change on a resize, while a movable one stays the same, so the tests carry on
 * with the handle that GlobalReAlloc returned. The tests share the block table and the armed
 * failures, and the fixture clears the latter around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "qdplatform/kernel.h"
#include "qdplatform/qdextras.h"

namespace {

// An armed failure outlives the call that arms it, so it is cleared both before and after a test;
// otherwise a leftover one would strike an allocation in an unrelated test.
class GlobalMemory : public ::testing::Test {
  protected:
    void SetUp() override { qdFailReset(); }
    void TearDown() override { qdFailReset(); }
};

TEST_F(GlobalMemory, FixedBlockHandleIsItsData) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalSize(h), 10u);
    std::memset(h, 0xAB, 10);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, MovableBlockLocksAndCounts) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 7);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // The handle of a movable block is not its data address, so its bytes are reachable only
    // through the pointer that GlobalLock gives.
    EXPECT_NE(static_cast<void*>(p), h);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p[i], 0) << i;
    // The second lock raises the count to 2 and yields the same address. The unlocks below then
    // take it from 2 to 1 (true), from 1 to 0 (false), and leave it at 0 (false), so false covers
    // both the last unlock and one too many.
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalSize(h), 7u);
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(h));  // not locked at all
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, SizesAreExact) {
    // Sizes that are no round numbers would expose an allocator reporting its rounded capacity,
    // such as 24 or 32 for a request of 17.
    for (SIZE_T n : {SIZE_T{1}, SIZE_T{3}, SIZE_T{17}, SIZE_T{4097}}) {
        for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE, GHND, GPTR}) {
            HGLOBAL h = GlobalAlloc(flags, n);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(GlobalSize(h), n) << flags;
            EXPECT_EQ(GlobalFree(h), nullptr);
        }
    }
}

TEST_F(GlobalMemory, ZeroSizeBlocks) {
    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    ASSERT_NE(movable, nullptr);
    EXPECT_EQ(GlobalSize(movable), 0u);
    // With no bytes to point at, the lock gives null and counts nothing, hence the false unlock. A
    // refused handle answers these calls in the same way, but here GlobalFree still succeeds.
    EXPECT_EQ(GlobalLock(movable), nullptr);
    EXPECT_FALSE(GlobalUnlock(movable));
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalSize(fixed), 0u);
    EXPECT_NE(fixed, GlobalAlloc(GMEM_FIXED, 0)) << "each block has its own address";
    EXPECT_EQ(GlobalFree(movable), nullptr);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST_F(GlobalMemory, ReAllocKeepsContents) {
    struct Case {
        UINT allocFlags;
        SIZE_T from, to;
    };
    const Case cases[] = {
        {GMEM_FIXED, 4, 64},    {GMEM_FIXED, 64, 4},   {GMEM_FIXED, 4, 0},    {GMEM_MOVEABLE, 4, 64},
        {GMEM_MOVEABLE, 64, 4}, {GMEM_MOVEABLE, 0, 8}, {GMEM_MOVEABLE, 8, 0},
    };
    for (const Case& c : cases) {
        HGLOBAL h = GlobalAlloc(c.allocFlags, c.from);
        ASSERT_NE(h, nullptr);
        // An empty movable block locks to null, so there is nothing to fill when from is 0.
        if (c.from != 0) {
            auto* p = static_cast<unsigned char*>(GlobalLock(h));
            // Byte i holds i + 1, at most 64 here, so a kept byte is never 0 and zeroed memory
            // cannot pass for preserved contents.
            for (SIZE_T i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i + 1);
            GlobalUnlock(h);
        }
        HGLOBAL g = GlobalReAlloc(h, c.to, 0);
        ASSERT_NE(g, nullptr) << c.from << "->" << c.to;
        // Movable handles must survive a resize in both directions; for a fixed block the result
        // may be a new address that replaces h.
        if (c.allocFlags == GMEM_MOVEABLE) {
            EXPECT_EQ(g, h);
        }
        if (g != h) {
            EXPECT_EQ(GlobalSize(h), 0u) << "the old fixed handle is gone";
        }
        EXPECT_EQ(GlobalSize(g), c.to);
        // The smaller size bounds what can be preserved: 64->4 keeps 4 bytes, while 4->0 keeps
        // none and skips the lock.
        SIZE_T kept = c.from < c.to ? c.from : c.to;
        if (kept != 0) {
            auto* p = static_cast<unsigned char*>(GlobalLock(g));
            ASSERT_NE(p, nullptr);
            for (SIZE_T i = 0; i < kept; ++i) EXPECT_EQ(p[i], i + 1);
            GlobalUnlock(g);
        }
        EXPECT_EQ(GlobalFree(g), nullptr);
    }
}

// Blocks of megabytes take another path to memory than small ones: contents, zero filling and sizes
// must not depend on the size or on a move between the two.
TEST_F(GlobalMemory, LargeBlocksKeepContentsAcrossSizes) {
    constexpr SIZE_T kSmall = 100;
    // Three megabytes and 5 bytes, so the block does not end on a page boundary and an end handled
    // in whole pages would show.
    constexpr SIZE_T kLarge = (SIZE_T{3} << 20) + 5;
    struct Case {
        UINT allocFlags;
        SIZE_T from, to;
    };
    const Case cases[] = {
        {GMEM_MOVEABLE | GMEM_ZEROINIT, kSmall, kLarge},
        {GMEM_MOVEABLE | GMEM_ZEROINIT, kLarge, kSmall},
        {GMEM_FIXED | GMEM_ZEROINIT, kLarge, 2 * kLarge},
        {GMEM_FIXED | GMEM_ZEROINIT, 2 * kLarge, kLarge},
    };
    for (const Case& c : cases) {
        HGLOBAL h = GlobalAlloc(c.allocFlags, c.from);
        ASSERT_NE(h, nullptr);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[c.from - 1], 0);
        // A stride just above 4096 samples the block at shifting offsets without touching every
        // byte. Values run from 1 to 251, never 0: index 4099 gets 4099 % 251 + 1 = 84.
        for (SIZE_T i = 0; i < c.from; i += 4099) p[i] = static_cast<unsigned char>(i % 251 + 1);
        // For none of the sizes in the table is this last index a multiple of 4099, so the marker
        // overwrites no pattern byte. It is checked only after growing, as shrinking cuts it off.
        p[c.from - 1] = 0xEE;
        GlobalUnlock(h);
        // GMEM_ZEROINIT here concerns the bytes from c.from up to c.to; those below the smaller
        // size must keep their values.
        HGLOBAL g = GlobalReAlloc(h, c.to, GMEM_MOVEABLE | GMEM_ZEROINIT);
        ASSERT_NE(g, nullptr) << c.from << "->" << c.to;
        EXPECT_EQ(GlobalSize(g), c.to);
        auto* q = static_cast<unsigned char*>(GlobalLock(g));
        ASSERT_NE(q, nullptr);
        const SIZE_T kept = c.from < c.to ? c.from : c.to;
        for (SIZE_T i = 0; i < kept; i += 4099) EXPECT_EQ(q[i], i % 251 + 1) << i;
        if (c.to > c.from) {
            EXPECT_EQ(q[c.from - 1], 0xEE);
            EXPECT_EQ(q[c.from], 0) << "the grown part is zero";
            EXPECT_EQ(q[c.to - 1], 0);
        }
        // Writing the last byte shows that the reported size is really backed by writable memory.
        q[c.to - 1] = 1;
        GlobalUnlock(g);
        EXPECT_EQ(GlobalFree(g), nullptr);
    }
}

TEST_F(GlobalMemory, ReAllocGrowingAFixedBlockTwice) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
    std::memcpy(h, "abc", 4);
    h = GlobalReAlloc(h, 40, 0);
    ASSERT_NE(h, nullptr);
    // Only this second growth asks for zeros, so byte 399 is checked and bytes 4 to 39, added
    // without the flag, are not.
    h = GlobalReAlloc(h, 400, GMEM_ZEROINIT);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "abc");
    EXPECT_EQ(static_cast<char*>(h)[399], 0);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, LockedMovableBlockOnlyShrinksInPlace) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    void* p = GlobalLock(h);
    // Growing could move the data away from under p, so without GMEM_MOVEABLE it is refused while
    // the lock is held, and the size stays 16. Shrinking to 8 needs no move.
    EXPECT_EQ(GlobalReAlloc(h, 32, 0), nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
    EXPECT_EQ(GlobalSize(h), 8u);
    EXPECT_EQ(GlobalLock(h), p);
    // The flag permits moving even a locked block, so p must not be used after this call.
    EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 32u);
    // Two locks are still outstanding, and they do not stop the block from being freed.
    EXPECT_EQ(GlobalFree(h), nullptr);
}

// Handles that name no live block: every call refuses them without touching memory.
TEST_F(GlobalMemory, InvalidHandlesAreRefused) {
    HGLOBAL freedFixed = GlobalAlloc(GMEM_FIXED, 8);
    GlobalFree(freedFixed);
    HGLOBAL freedMovable = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(freedMovable);
    // The checks need this block to lie at another address than freedFixed, or the freed handle
    // would name a live block again.
    HGLOBAL live = GlobalAlloc(GMEM_FIXED, 32);
    int onStack = 0;
    const HGLOBAL bad[] = {
        nullptr,
        INVALID_HANDLE_VALUE,
        freedFixed,
        freedMovable,
        static_cast<char*>(live) + 8,  // inside a live fixed block
        &onStack,
        reinterpret_cast<HGLOBAL>(std::uintptr_t{0x10}),
        reinterpret_cast<HGLOBAL>(std::uintptr_t{0xDEADBEEF000}),
        reinterpret_cast<HGLOBAL>(~std::uintptr_t{0} - 7),
    };
    for (HGLOBAL h : bad) {
        EXPECT_EQ(GlobalSize(h), 0u) << h;
        EXPECT_EQ(GlobalLock(h), nullptr) << h;
        EXPECT_FALSE(GlobalUnlock(h)) << h;
        EXPECT_EQ(GlobalReAlloc(h, 16, 0), nullptr) << h;
        // GlobalFree signals failure by handing the handle back and success by null, so for the
        // null entry the two look alike.
        EXPECT_EQ(GlobalFree(h), h) << h;
    }
    EXPECT_EQ(GlobalSize(live), 32u);
    EXPECT_EQ(GlobalFree(live), nullptr);
}

TEST_F(GlobalMemory, FreeingTwiceFailsTheSecondTime) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
}

TEST_F(GlobalMemory, ImpossibleSizesFail) {
    // Adding any bookkeeping to the largest size would wrap round to a small number; half of it
    // does not wrap, but is still more than can be supplied.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, ~SIZE_T{0}), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, ~SIZE_T{0} / 2), nullptr);
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
    // The result is not stored in h, because a failed resize leaves the old block alive and its
    // handle is still needed.
    EXPECT_EQ(GlobalReAlloc(h, ~SIZE_T{0}, 0), nullptr);
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(GlobalReAlloc(h, 8, GMEM_MODIFY), nullptr);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemory, InjectedFailures) {
    // The number says which call fails: with 2 the first allocation succeeds and the second gives
    // null. It fires once, so the allocation of the fixed block further down works again.
    qdFailAfter(QD_FAIL_GLOBAL_ALLOC, 2);
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 4), nullptr);

    // The text is written before a lock failure is armed, so that it can later prove the failed
    // resize left the contents alone.
    std::memcpy(GlobalLock(first), "xyz", 4);
    GlobalUnlock(first);
    qdFailAfter(QD_FAIL_GLOBAL_LOCK, 1);
    EXPECT_EQ(GlobalLock(first), nullptr);
    EXPECT_FALSE(GlobalUnlock(first)) << "a failed lock counts nothing";

    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
    qdFailAfter(QD_FAIL_GLOBAL_LOCK, 1);
    EXPECT_EQ(GlobalLock(fixed), nullptr);

    qdFailAfter(QD_FAIL_GLOBAL_REALLOC, 1);
    EXPECT_EQ(GlobalReAlloc(fixed, 64, 0), nullptr);
    EXPECT_EQ(GlobalSize(fixed), 4u) << "the block stays as it was";
    qdFailAfter(QD_FAIL_GLOBAL_REALLOC, 1);
    EXPECT_EQ(GlobalReAlloc(first, 64, 0), nullptr);
    EXPECT_EQ(GlobalSize(first), 4u);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(first)), "xyz");
    GlobalUnlock(first);

    EXPECT_EQ(GlobalFree(first), nullptr);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

// Many live blocks, freed in an order unlike the one they were made in: every block still alive keeps
// its own size and contents, and every freed one is refused.
TEST_F(GlobalMemory, BlocksFreedOutOfOrderLeaveTheOthersIntact) {
    constexpr SIZE_T kCount = 600;
    std::vector<HGLOBAL> blocks;
    for (SIZE_T i = 0; i < kCount; ++i) {
        // Block i has i + 1 bytes, so index i is its last byte and a neighbour running over it
        // would be noticed.
        HGLOBAL h = GlobalAlloc(i % 3 == 0 ? GMEM_FIXED : GMEM_MOVEABLE, i + 1);
        ASSERT_NE(h, nullptr);
        static_cast<unsigned char*>(GlobalLock(h))[i] = static_cast<unsigned char>(i % 251);
        GlobalUnlock(h);
        blocks.push_back(h);
    }
    std::vector<bool> freed(kCount, false);
    for (SIZE_T step = 0; step < kCount; ++step) {
        // 347 and 600 share no factor, so the steps visit each index exactly once in scattered
        // order: 0, 347, 94, 441 and so on.
        const SIZE_T victim = (step * 347) % kCount;
        ASSERT_EQ(GlobalFree(blocks[victim]), nullptr) << victim;
        freed[victim] = true;
        // A full sweep runs at every 50th step, 12 times in all, to keep the work down. Nothing is
        // allocated in this loop, so a freed handle cannot become valid again.
        if (step % 50 != 0) continue;
        for (SIZE_T i = 0; i < kCount; ++i) {
            if (freed[i]) {
                EXPECT_EQ(GlobalSize(blocks[i]), 0u) << i;
                continue;
            }
            ASSERT_EQ(GlobalSize(blocks[i]), i + 1) << i;
            EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(blocks[i]))[i], i % 251) << i;
            GlobalUnlock(blocks[i]);
        }
    }
}

TEST_F(GlobalMemory, ThreadsShareTheTable) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread works on handles of its own; what they contend for is the bookkeeping behind
        // the calls. A failed ASSERT returns from this lambda only, ending that thread's loop and
        // not the others.
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                HGLOBAL h = GlobalAlloc(i % 2 ? GMEM_MOVEABLE : GMEM_FIXED, 16);
                ASSERT_NE(h, nullptr);
                static_cast<char*>(GlobalLock(h))[15] = 1;
                GlobalUnlock(h);
                h = GlobalReAlloc(h, 32, 0);
                ASSERT_NE(h, nullptr);
                ASSERT_EQ(GlobalFree(h), nullptr);
            }
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace
