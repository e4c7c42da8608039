/*
 * Exercises the switches that make chosen platform calls fail on demand, and the counters kept
 * beside them. A test arms a point, then asks qdShouldFail, or a real call such as qdHeapAlloc,
 * whether it fails. Settings outlive the call that made them, so tests arming a valid point reset
 * first.
 */
#include <gtest/gtest.h>

#include "qdplatform/qdextras.h"

namespace {

TEST(FaultInjection, FailAfterFailsExactlyTheNthCall) {
    qdFailReset();
    // Asking is what counts down: with 3 the answers run false, false, true, and then false again,
    // since the point fires once.
    qdFailAfter(QD_FAIL_GLOBAL_ALLOC, 3);
    EXPECT_FALSE(qdShouldFail(QD_FAIL_GLOBAL_ALLOC));
    EXPECT_FALSE(qdShouldFail(QD_FAIL_GLOBAL_ALLOC));
    EXPECT_TRUE(qdShouldFail(QD_FAIL_GLOBAL_ALLOC));
    EXPECT_FALSE(qdShouldFail(QD_FAIL_GLOBAL_ALLOC));
}

TEST(FaultInjection, AlwaysUntilReset) {
    qdFailReset();
    qdFailAlways(QD_FAIL_GLOBAL_LOCK, TRUE);
    EXPECT_TRUE(qdShouldFail(QD_FAIL_GLOBAL_LOCK));
    EXPECT_TRUE(qdShouldFail(QD_FAIL_GLOBAL_LOCK));
    EXPECT_FALSE(qdShouldFail(QD_FAIL_GLOBAL_ALLOC));
    qdFailReset();
    EXPECT_FALSE(qdShouldFail(QD_FAIL_GLOBAL_LOCK));
}

TEST(FaultInjection, OutOfRangePointsAndCountersAreIgnored) {
    qdFailAfter(static_cast<QdFailPoint>(-1), 1);
    EXPECT_FALSE(qdShouldFail(static_cast<QdFailPoint>(QD_FAIL_POINT_COUNT)));
    qdCounterAdd(static_cast<QdCounter>(99), 5);
    EXPECT_EQ(qdCounterGet(static_cast<QdCounter>(99)), 0);
}

TEST(FaultInjection, CountersAddAndReset) {
    qdCounterReset(QD_COUNT_SEND_MESSAGE);
    qdCounterAdd(QD_COUNT_SEND_MESSAGE, 2);
    qdCounterAdd(QD_COUNT_SEND_MESSAGE, 3);
    EXPECT_EQ(qdCounterGet(QD_COUNT_SEND_MESSAGE), 5);
    qdCounterReset(QD_COUNT_SEND_MESSAGE);
    EXPECT_EQ(qdCounterGet(QD_COUNT_SEND_MESSAGE), 0);
}

TEST(FaultInjection, HeapAllocHonoursItsPoint) {
    qdFailReset();
    // A count of 1 fails the very next allocation.
    qdFailAfter(QD_FAIL_HEAP_ALLOC, 1);
    EXPECT_EQ(qdHeapAlloc(16), nullptr);
    void* p = qdHeapAlloc(16);
    EXPECT_NE(p, nullptr);
    qdHeapFree(p);
}

}  // namespace
