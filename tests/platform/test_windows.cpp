// Windows made by the registry and the messages sent to them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qdplatform/windows.h"

namespace {

struct Call {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

// The window's user data points at its call log.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The log must outlive the window's last message, and the user data must hold its address
    // before the first one arrives.
    auto* log = reinterpret_cast<std::vector<Call>*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    log->push_back(Call{window, message, wParam, lParam, std::this_thread::get_id()});
    // Adding 2 to the power 32 makes an answer cut to 32 bits visible: wParam 21 must come back as
    // 42 + 0x100000000.
    return static_cast<LRESULT>(wParam * 2 + 0x100000000ULL);
}

LRESULT CALLBACK otherProcedure(HWND, UINT, WPARAM, LPARAM) {
    return -7;
}

TEST(Windows, SendMessageCallsTheProcedureAndReturnsItsAnswer) {
    std::vector<Call> log;
    HWND window = qdCreateWindow(recordingProcedure, reinterpret_cast<LONG_PTR>(&log));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    qdCounterReset(QD_COUNT_SEND_MESSAGE);
    RECT rect{};
    EXPECT_EQ(SendMessageA(window, WM_USER + 0x114, 21, reinterpret_cast<LPARAM>(&rect)), 42 + 0x100000000LL);
    // The largest positive wParam checks that the full width arrives. With 64 bits, doubling it
    // and adding 0x100000000 wraps round to 0xFFFFFFFE, and the expected value is computed
    // unsigned in the same way.
    EXPECT_EQ(SendMessageA(window, WM_NULL, ~WPARAM{0} >> 1, -1),
              static_cast<LRESULT>((~WPARAM{0} >> 1) * 2 + 0x100000000ULL));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].window, window);
    EXPECT_EQ(log[0].message, 0x514u);
    EXPECT_EQ(log[0].wParam, 21u);
    EXPECT_EQ(log[0].lParam, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(log[1].lParam, -1);
    EXPECT_EQ(qdCounterGet(QD_COUNT_SEND_MESSAGE), 2);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST(Windows, HandlesThatAreNoWindowAnswerZero) {
    std::vector<Call> log;
    HWND destroyed = qdCreateWindow(recordingProcedure, reinterpret_cast<LONG_PTR>(&log));
    ASSERT_TRUE(DestroyWindow(destroyed));
    HWND kept = qdCreateWindow(recordingProcedure, reinterpret_cast<LONG_PTR>(&log));
    EXPECT_NE(kept, destroyed);  // handles are not reused
    qdCounterReset(QD_COUNT_SEND_MESSAGE);
    // These cover null, a window already destroyed, arbitrary numbers and the address of a live
    // object that is no window.
    HWND bad[] = {nullptr, destroyed, reinterpret_cast<HWND>(0x1234), reinterpret_cast<HWND>(&log),
                  reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))};
    for (HWND h : bad) {
        EXPECT_EQ(SendMessageA(h, WM_USER, 1, 2), 0) << h;
        EXPECT_FALSE(IsWindow(h)) << h;
        EXPECT_FALSE(DestroyWindow(h)) << h;
        EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0) << h;
        EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 5), 0) << h;
    }
    // The live window got none of these messages, and sends that found no window are not counted.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(qdCounterGet(QD_COUNT_SEND_MESSAGE), 0);
    EXPECT_EQ(qdCreateWindow(nullptr, 0), nullptr);
    EXPECT_TRUE(DestroyWindow(kept));
}

TEST(Windows, WindowValues) {
    std::vector<Call> log;
    // 77 is not a log address, so no message may be sent until the user data is replaced below;
    // recordingProcedure would follow it as a pointer.
    HWND window = qdCreateWindow(recordingProcedure, 77);
    struct Case {
        int index;
        LONG_PTR expected;
    } cases[] = {{GWLP_USERDATA, 77},
                 {GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordingProcedure)},
                 {0, 0},
                 {-8, 0}};
    for (const Case& c : cases) EXPECT_EQ(GetWindowLongPtrA(window, c.index), c.expected) << c.index;

    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log)), 77);
    // A null procedure would leave the window unable to answer. The next send shows that the old
    // one is still in place.
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_WNDPROC, 0), 0);  // refused
    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 0), 2 + 0x100000000LL);
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&otherProcedure)),
              reinterpret_cast<LONG_PTR>(&recordingProcedure));
    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 0), -7);
    // Only the send before the switch was logged, as otherProcedure records nothing.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(DefWindowProcA(window, WM_USER, 1, 2), 0);
    EXPECT_TRUE(DestroyWindow(window));
}

// Must be set before a message reaches selfDestroyingProcedure, whose fixed signature leaves no
// room to pass the peer.
HWND g_peer = nullptr;

// Sends to its peer and destroys itself while handling a message.
LRESULT CALLBACK selfDestroyingProcedure(HWND window, UINT, WPARAM, LPARAM) {
    LRESULT peer = SendMessageA(g_peer, WM_USER, 5, 0);
    // The window goes away while its own procedure is still running, yet the answer must reach the
    // sender: the peer returns 10 + 0x100000000 and this adds 1.
    DestroyWindow(window);
    return peer + 1;
}

TEST(Windows, ProcedureMaySendAndDestroyWhileHandling) {
    std::vector<Call> log;
    g_peer = qdCreateWindow(recordingProcedure, reinterpret_cast<LONG_PTR>(&log));
    HWND window = qdCreateWindow(selfDestroyingProcedure, 0);
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 10 + 0x100000000LL + 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(DestroyWindow(g_peer));
}

TEST(Windows, SendFromAnotherThreadRunsOnTheSendingThread) {
    std::vector<Call> log;
    HWND window = qdCreateWindow(recordingProcedure, reinterpret_cast<LONG_PTR>(&log));
    LRESULT answer = 0;
    std::thread::id sender;
    // The creating thread waits in join and handles no messages, so the send can finish only if
    // the procedure runs on the new thread. The join also makes answer, sender and log ready to
    // read without a lock.
    std::thread([&] {
        sender = std::this_thread::get_id();
        answer = SendMessageA(window, WM_USER, 3, 0);
    }).join();
    EXPECT_EQ(answer, 6 + 0x100000000LL);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].thread, sender);
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
