// A module's own new-handler: its allocations reach it, the rest of the process keeps
// std::bad_alloc.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "qdplatform/windows.h"

namespace {

// These kinds go into the module as plain ints and come back from its set call, so the numbering
// has to agree on both sides.
enum : int { kHandlerNone, kHandlerThrows, kHandlerGivesUp, kHandlerRetries };
enum : int { kScalar, kArray, kNothrow, kNothrowArray, kAligned, kAlignedArray, kAlignedNothrow, kHuge };
// What one allocation in the module came to. kResultCode3 is expected when the throwing handler
// ran under a throwing form, which keeps that outcome apart from std::bad_alloc.
enum : int { kAllocated = 0, kNull = 1, kBadAlloc = 2, kResultCode3 = 3 };

void* volatile g_kept = nullptr;

template <class T>
T* kept(T* p) {
    // The store to a volatile global makes the pointer visible outside the expression, so the
    // compiler can't drop a paired new and delete as unused.
    g_kept = p;
    return p;
}

class NewHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qdFailReset();
        std::string path = "Z:" + std::string(QD_BINARY_DIR) + "/lib/test-modules/libqdtest_new_handler.so";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr);
        setHandler_ = qd::procAs<int (*)(int)>(GetProcAddress(module_, "TestSetHandler"));
        handlerCalls_ = qd::procAs<int (*)()>(GetProcAddress(module_, "TestHandlerCalls"));
        allocate_ = qd::procAs<int (*)(int)>(GetProcAddress(module_, "TestAllocate"));
        // A fatal failure here skips the test body, so no test calls through a null pointer;
        // TearDown still runs and frees the module.
        ASSERT_TRUE(setHandler_ && handlerCalls_ && allocate_);
    }
    void TearDown() override {
        qdFailReset();
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    int (*setHandler_)(int) = nullptr;
    int (*handlerCalls_)() = nullptr;
    int (*allocate_)(int) = nullptr;
};

TEST_F(NewHandlerTest, HookReturnsThePreviousHandler) {
    // The first call expects kHandlerNone, so the module must begin this test with no handler set.
    EXPECT_EQ(setHandler_(kHandlerThrows), kHandlerNone);
    EXPECT_EQ(setHandler_(kHandlerRetries), kHandlerThrows);
    EXPECT_EQ(setHandler_(kHandlerNone), kHandlerRetries);
    EXPECT_EQ(std::get_new_handler(), nullptr);  // the process-wide one is not touched
}

TEST_F(NewHandlerTest, FailedAllocationEndsAsTheHandlerSays) {
    const int forms[] = {kScalar, kArray, kNothrow, kNothrowArray, kAligned, kAlignedArray, kAlignedNothrow};
    struct Case {
        int handler;
        int throwing;  // result of the throwing forms
        int nothrow;   // result of the nothrow forms
        int calls;
    } cases[] = {
        {kHandlerNone, kBadAlloc, kNull, 0},
        {kHandlerThrows, kResultCode3, kNull, 1},
        {kHandlerGivesUp, kBadAlloc, kNull, 1},
        {kHandlerRetries, kAllocated, kAllocated, 1},  // the second try gets memory
    };
    for (const Case& c : cases) {
        for (int form : forms) {
            setHandler_(c.handler);
            // Arms a single failure: the next module allocation fails and the one after it
            // succeeds. That is why kHandlerRetries ends in kAllocated after one handler call.
            qdFailAfter(QD_FAIL_MODULE_ALLOC, 1);
            bool nothrow = form == kNothrow || form == kNothrowArray || form == kAlignedNothrow;
            EXPECT_EQ(allocate_(form), nothrow ? c.nothrow : c.throwing)
                << "handler " << c.handler << " form " << form;
            // The expected count is per form, so it has to start from zero for each of the seven
            // forms instead of adding up across them.
            EXPECT_EQ(handlerCalls_(), c.calls) << "handler " << c.handler << " form " << form;
        }
    }
}

TEST_F(NewHandlerTest, AllocationsSucceedWithoutFailure) {
    setHandler_(kHandlerThrows);
    for (int form : {kScalar, kArray, kNothrow, kNothrowArray, kAligned, kAlignedArray, kAlignedNothrow}) {
        EXPECT_EQ(allocate_(form), kAllocated) << form;
    }
    EXPECT_EQ(handlerCalls_(), 0);
}

TEST_F(NewHandlerTest, ProcessAllocationsKeepTheStandardBehaviour) {
    setHandler_(kHandlerThrows);
    // From here each module allocation fails until the switch is turned off, while the string and
    // the array below must still get memory.
    qdFailAlways(QD_FAIL_MODULE_ALLOC, TRUE);
    // The program's own operators never ask the module's test point or handler.
    std::string text(1000, 'x');
    EXPECT_NO_THROW(delete[] kept(new char[64]));
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_EQ(allocate_(kScalar), kResultCode3);
    qdFailAlways(QD_FAIL_MODULE_ALLOC, FALSE);
    EXPECT_EQ(handlerCalls_(), 1);
}

#ifndef __SANITIZE_ADDRESS__
// Real exhaustion (a size no allocator gives); the address sanitizer stops at such a request.
TEST_F(NewHandlerTest, RealExhaustionReachesTheModuleHandlerButNotTheProgram) {
    setHandler_(kHandlerThrows);
    EXPECT_EQ(allocate_(kHuge), kResultCode3);
    EXPECT_EQ(handlerCalls_(), 1);
    // Volatile hides the size from the compiler, which could otherwise judge the constant request
    // itself. With a 64-bit size_t it is 2^62 - 1 bytes.
    volatile std::size_t huge = ~std::size_t{0} / 4;
    EXPECT_THROW(delete[] kept(new char[huge]), std::bad_alloc);
    // Still 1: the program's own failure ended in std::bad_alloc without a second call to the
    // module's handler.
    EXPECT_EQ(handlerCalls_(), 1);
}
#endif

}  // namespace
