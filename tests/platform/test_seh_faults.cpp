// Real faults turned into structured exceptions on threads that have a translator, and passed on
// to the process's previous handler on threads that have none.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <thread>

#include "seh_test_support.h"

namespace {

using qdtest::DestructionWitness;
using qdtest::StructuredError;
using qdtest::TranslatorScope;

// The faulting helpers hide their operands from the optimiser (noipa) and from the sanitizers,
// which would otherwise stop at the faults themselves.
__attribute__((noipa, no_sanitize("address", "undefined"))) int readAt(ULONG_PTR address, int* destroyed) {
    // The witness sits in the frame that faults, so its destructor runs only if unwinding can
    // start at the faulting instruction itself.
    DestructionWitness witness{destroyed};
    // Volatile forces the load to take place even though the value is of no interest.
    return *reinterpret_cast<volatile int*>(address);
}

__attribute__((noipa, no_sanitize("address", "undefined"))) void writeAt(ULONG_PTR address, int* destroyed) {
    DestructionWitness witness{destroyed};
    *reinterpret_cast<volatile int*>(address) = 1;
}

// No memory is reached through an address here, so only the undefined-behaviour sanitizer, which
// checks divisors, has to be kept out.
__attribute__((noipa, no_sanitize("undefined"))) int divide(int a, int b, int* destroyed) {
    DestructionWitness witness{destroyed};
    return a / b;
}

// Takes the results of the faulting calls so that they count as used.
int g_unused;

TEST(SehFaults, AccessViolationsAreTranslatedAgainAndAgain) {
    TranslatorScope scope;
    struct Case {
        const char* what;
        bool write;
        ULONG_PTR address;
    } cases[] = {{"null read", false, 0},
                 {"read near null", false, 0x40},
                 {"null write", true, 0},
                 {"write near null", true, 0x18}};
    // The repeats matter: a signal is normally blocked while its handler runs. If leaving by an
    // exception kept it blocked, the next fault would kill the process instead of being
    // translated.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            int destroyed = 0;
            try {
                if (c.write) {
                    writeAt(c.address, &destroyed);
                } else {
                    g_unused = readAt(c.address, &destroyed);
                }
                ADD_FAILURE() << c.what << " did not fault";
            } catch (const StructuredError& e) {
                EXPECT_EQ(e.code, EXCEPTION_ACCESS_VIOLATION) << c.what;
                ASSERT_EQ(e.information.size(), 2u) << c.what;
                // The record of an access violation has two values: 0 for a read or 1 for a write,
                // then the address. The write near null must give 1 and 0x18.
                EXPECT_EQ(e.information[0], c.write ? 1u : 0u) << c.what;
                EXPECT_EQ(e.information[1], c.address) << c.what;
            }
            EXPECT_EQ(destroyed, 1) << c.what;
        }
    }
}

TEST(SehFaults, IntegerDivisionByZeroIsTranslatedAgainAndAgain) {
    TranslatorScope scope;
    // The divisor is zero each time, so the dividend, even 0 or the largest int, must make no
    // difference.
    const int dividends[] = {1, -7, 0, INT_MAX};
    for (int round = 0; round < 3; ++round) {
        for (int a : dividends) {
            int destroyed = 0;
            try {
                g_unused = divide(a, 0, &destroyed);
                ADD_FAILURE() << a << "/0 did not fault";
            } catch (const StructuredError& e) {
                EXPECT_EQ(e.code, EXCEPTION_INT_DIVIDE_BY_ZERO);
            }
            EXPECT_EQ(destroyed, 1);
        }
    }
}

// Reached through a pointer so that the compiler keeps the library calls.
std::size_t (*volatile g_strlen)(const char*) = std::strlen;
void* (*volatile g_memcpy)(void*, const void*, std::size_t) = std::memcpy;

TEST(SehFaults, FaultsInsideTheCLibraryUnwindToTheCaller) {
    TranslatorScope scope;
    char target[16];
    struct Case {
        const char* what;
        void (*fault)(char*);
    } cases[] = {
        {"strlen of null", [](char*) { g_strlen(nullptr); }},
        {"memcpy from null", [](char* to) { g_memcpy(to, nullptr, 8); }},
        {"memcpy to null", [](char*) { g_memcpy(nullptr, "0123456789", 8); }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            try {
                c.fault(target);
                ADD_FAILURE() << c.what << " did not fault";
            } catch (const StructuredError& e) {
                EXPECT_EQ(e.code, EXCEPTION_ACCESS_VIOLATION) << c.what;
            }
        }
    }
}

TEST(SehFaults, TranslatedOnEveryThreadThatHasATranslator) {
    // Reports by return value: false when the read came back or the result was not the expected
    // one. The scope is created inside, so each thread that runs this sets a translator of its
    // own.
    auto faultOnce = [] {
        TranslatorScope scope;
        int destroyed = 0;
        try {
            g_unused = readAt(0, &destroyed);
            return false;
        } catch (const StructuredError& e) {
            return e.code == EXCEPTION_ACCESS_VIOLATION && destroyed == 1;
        }
    };
    bool results[4] = {};
    std::thread threads[4];
    // The index is captured by value because the loop variable moves on while the thread runs.
    // Each thread writes its own element, and the results are read only after the joins.
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { results[i] = faultOnce(); });
    for (std::thread& t : threads) t.join();
    for (bool ok : results) EXPECT_TRUE(ok);
}

// For the child processes: the host's own handler, which the stand-in must keep for threads
// without a translator.
void hostHandler(int signal, siginfo_t* info, void*) {
    // A positive si_code marks a signal that the kernel raised for a real fault; one sent by
    // pthread_kill has a code of zero or less. Exit code 42 thus means a real fault and 43 a sent
    // signal. _exit ends the process at once, without running exit handlers from within a signal
    // handler.
    _exit(signal == SIGSEGV && info->si_code > 0 ? 42 : 43);
}

void installHostHandler() {
    struct sigaction action {};
    action.sa_sigaction = hostHandler;
    // SA_SIGINFO selects the three-argument form, without which the handler would get no siginfo_t
    // to look at.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

class SehFaultsDeathTest : public ::testing::Test {
  protected:
    // A fresh process for each child, so that the host handler is in place before the stand-in's.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SehFaultsDeathTest, ThreadWithoutTranslatorReachesTheHostsHandler) {
    EXPECT_EXIT(
        {
            installHostHandler();
            TranslatorScope scope;  // installs the stand-in's handlers over the host's
            int destroyed = 0;
            try {
                // The first fault is on the thread with a translator and must end in the catch
                // below. If it went to the host's handler, the child would also exit with 42, but
                // without starting the second thread.
                g_unused = readAt(0, &destroyed);
            } catch (const StructuredError&) {
                // This thread sets no translator, so its fault has to be passed on to hostHandler.
                // The scope is still alive in the main thread, which shows that the choice is made
                // per thread. Exit code 1 is left for the case where nothing ends the process.
                std::thread([] {
                    int ignored = 0;
                    g_unused = readAt(0, &ignored);
                }).join();
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(SehFaultsDeathTest, ThreadWithoutTranslatorGetsTheDefaultAction) {
    EXPECT_EXIT(
        {
            TranslatorScope scope;
            std::thread([] {
                int ignored = 0;
                // No handler was installed before the scope, so what gets restored for this thread
                // is the default action, and the child must die of SIGSEGV itself.
                g_unused = readAt(0, &ignored);
            }).join();
            _exit(1);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(SehFaultsDeathTest, SentSignalIsNotTranslated) {
    EXPECT_EXIT(
        {
            installHostHandler();
            TranslatorScope scope;
            try {
                // The thread has a translator, but the signal is sent and no instruction faulted,
                // so it must go to hostHandler and give 43. Exit code 2 would mean that it was
                // translated, 1 that it was swallowed.
                pthread_kill(pthread_self(), SIGSEGV);
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        },
        ::testing::ExitedWithCode(43), "");
}

}  // namespace
