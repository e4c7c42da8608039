// The per-thread translator and RaiseException.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "seh_test_support.h"

namespace {

using qdtest::DestructionWitness;
using qdtest::StructuredError;
using qdtest::throwingTranslator;
using qdtest::TranslatorScope;

// Throws an int where the shared translator throws a StructuredError, so the type that is caught
// tells which of them ran.
void otherTranslator(unsigned, EXCEPTION_POINTERS*) {
    throw 0;
}
// Returns without throwing, which leaves the exception unhandled.
void returningTranslator(unsigned, EXCEPTION_POINTERS*) {}

TEST(SeTranslator, HookReturnsThePreviousTranslatorPerThread) {
    EXPECT_EQ(_set_se_translator(throwingTranslator), nullptr);
    EXPECT_EQ(_set_se_translator(otherTranslator), throwingTranslator);
    // The new thread starts without a translator although this one has set its own, and what it
    // sets there must not show up here after the join.
    std::thread([] {
        EXPECT_EQ(_set_se_translator(returningTranslator), nullptr);
        EXPECT_EQ(_set_se_translator(nullptr), returningTranslator);
    }).join();
    EXPECT_EQ(_set_se_translator(nullptr), otherTranslator);
    EXPECT_EQ(_set_se_translator(nullptr), nullptr);
}

// The witness lives in the same frame as the raise, so an exception that leaves through this
// function has to run its destructor and count it in destroyed.
void raiseWithWitness(DWORD code, int* destroyed) {
    DestructionWitness witness{destroyed};
    const ULONG_PTR args[] = {11, 22};
    RaiseException(code, 0, 2, args);
}

TEST(RaiseException, TranslatorThrowsOutThroughDestructors) {
    TranslatorScope scope;
    const DWORD codes[] = {EXCEPTION_ACCESS_VIOLATION, EXCEPTION_INT_DIVIDE_BY_ZERO,
                           EXCEPTION_FLT_DIVIDE_BY_ZERO, 0xE0000001u, 0};
    for (DWORD code : codes) {
        int destroyed = 0;
        try {
            raiseWithWitness(code, &destroyed);
            // Reached only if RaiseException comes back, which must not happen while the
            // translator throws.
            ADD_FAILURE() << "RaiseException returned for " << code;
        } catch (const StructuredError& e) {
            EXPECT_EQ(e.code, code);
            EXPECT_EQ(e.information, (std::vector<ULONG_PTR>{11, 22}));
            EXPECT_TRUE(e.hadContext);
        }
        // Exactly one: zero would mean that the frame was skipped, two that it was unwound twice.
        EXPECT_EQ(destroyed, 1) << code;
    }
}

TEST(RaiseException, RecordCarriesFlagsAndAtMostFifteenArguments) {
    TranslatorScope scope;
    ULONG_PTR args[20];
    // Argument i holds i + 1, so a shifted or reordered copy is noticed and no argument is zero.
    for (ULONG_PTR i = 0; i < 20; ++i) args[i] = i + 1;
    // Of all the flag bits only EXCEPTION_NONCONTINUABLE comes through, as the 0xFFFFFFFF case
    // shows. A count of 20 is cut to 15, and a null array gives no arguments whatever the count
    // says.
    struct Case {
        DWORD flags;
        DWORD count;
        const ULONG_PTR* args;
        DWORD expectedFlags;
        std::size_t expectedCount;
    } cases[] = {
        {0, 0, args, 0, 0},
        {EXCEPTION_NONCONTINUABLE, 3, args, EXCEPTION_NONCONTINUABLE, 3},
        {0xFFFFFFFFu, 15, args, EXCEPTION_NONCONTINUABLE, 15},
        {0, 20, args, 0, 15},
        {0, 5, nullptr, 0, 0},  // no array: no arguments
    };
    for (const Case& c : cases) {
        try {
            RaiseException(0xE0000002u, c.flags, c.count, c.args);
            ADD_FAILURE();
        } catch (const StructuredError& e) {
            EXPECT_EQ(e.flags, c.expectedFlags);
            // The size has to be right before the loop indexes the vector, hence the fatal check.
            ASSERT_EQ(e.information.size(), c.expectedCount) << c.count;
            for (std::size_t i = 0; i < c.expectedCount; ++i) EXPECT_EQ(e.information[i], i + 1);
        }
    }
}

TEST(RaiseException, OnlyTheRaisingThreadsTranslatorIsAsked) {
    TranslatorScope scope(otherTranslator);  // throws int on this thread
    std::thread([] {
        TranslatorScope own;
        // The exception is caught within the thread's own function; one that escaped it would end
        // the process through std::terminate.
        EXPECT_THROW(RaiseException(0xE0000003u, 0, 0, nullptr), StructuredError);
    }).join();
    EXPECT_THROW(RaiseException(0xE0000003u, 0, 0, nullptr), int);
}

using RaiseExceptionDeathTest = ::testing::Test;

TEST_F(RaiseExceptionDeathTest, UnhandledEndsTheProcess) {
    // The statement runs in a child process, so neither its end nor a translator set in it reaches
    // the other tests.
    EXPECT_DEATH(RaiseException(0xC0000005u, 0, 0, nullptr), "unhandled exception 0xC0000005");
    EXPECT_DEATH(
        {
            _set_se_translator(returningTranslator);
            RaiseException(0xE0000004u, 0, 0, nullptr);
        },
        "unhandled exception 0xE0000004");
}

TEST_F(RaiseExceptionDeathTest, BreakpointIsNeverTranslated) {
    EXPECT_EXIT(
        {
            _set_se_translator(throwingTranslator);
            try {
                // The exit codes tell the wrong outcomes apart: 3 means that the breakpoint was
                // turned into a C++ exception, 4 that it simply returned. The test wants neither,
                // but death by SIGTRAP.
                RaiseException(EXCEPTION_BREAKPOINT, 0, 0, nullptr);
            } catch (...) {
                std::_Exit(3);
            }
            std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGTRAP), "");
}

TEST(RaiseException, BreakpointContinuesWhenSomeoneHandlesTheTrap) {
    struct sigaction action {};
    // A handler that does nothing and returns lets execution go on after the trap.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction saved {};
    sigaction(SIGTRAP, &action, &saved);
    {
        TranslatorScope scope;
        // A throwing translator is in force here, and it still must not be asked about a
        // breakpoint.
        EXPECT_NO_THROW(RaiseException(EXCEPTION_BREAKPOINT, 0, 0, nullptr));
    }
    // Signal actions belong to the whole process, so the previous one has to be put back for later
    // tests.
    sigaction(SIGTRAP, &saved, nullptr);
}

}  // namespace
