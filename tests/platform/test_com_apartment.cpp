/*
 * Checks how COM initialisation is counted per thread, and how the first successful call fixes the
 * apartment type until the count is back at zero. The tests compare the HRESULT of each call with
 * the count and type that the qd functions report for the calling thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qdplatform/com.h"
#include "qdplatform/qdextras.h"

namespace {

// Each test runs on a fresh thread, so that the apartment starts empty whatever ran before.
template <class F>
void onNewThread(F f) {
    std::thread worker(f);
    worker.join();
}

TEST(ComApartment, SingleThreadedCountsAndBalances) {
    onNewThread([] {
        EXPECT_EQ(qdComInitCount(), 0);
        EXPECT_EQ(qdComApartment(), QD_APARTMENT_NONE);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(qdComApartment(), QD_APARTMENT_STA);
        // S_FALSE is still a success and raises the count, so it needs its own CoUninitialize.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(qdComInitCount(), 3);
        // A refused change of type leaves the count at 3, so three calls of CoUninitialize balance
        // it, not four.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(qdComInitCount(), 3);
        CoUninitialize();
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(qdComInitCount(), 0);
        EXPECT_EQ(qdComApartment(), QD_APARTMENT_NONE);
        CoUninitialize();  // unbalanced: nothing happens
        EXPECT_EQ(qdComInitCount(), 0);
        // With the count at zero the thread may choose the other type.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(qdComApartment(), QD_APARTMENT_MTA);
        CoUninitialize();
    });
}

TEST(ComApartment, MultiThreadedRefusesSingleThreaded) {
    onNewThread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        // The extra flag does not alter the apartment type, so this counts as a repeat.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
        EXPECT_EQ(qdComInitCount(), 2);
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(qdComInitCount(), 0);
    });
}

TEST(ComApartment, BadArguments) {
    onNewThread([] {
        int reserved = 0;
        EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
        EXPECT_EQ(qdComInitCount(), 0);
    });
}

TEST(ComApartment, ThreadsHaveTheirOwn) {
    onNewThread([] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // The inner thread takes the other type while the outer one is still initialised, which
        // would fail if the state were shared.
        onNewThread([] {
            EXPECT_EQ(qdComInitCount(), 0);
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            CoUninitialize();
        });
        EXPECT_EQ(qdComInitCount(), 1);
        EXPECT_EQ(qdComApartment(), QD_APARTMENT_STA);
        CoUninitialize();
    });
}

}  // namespace
