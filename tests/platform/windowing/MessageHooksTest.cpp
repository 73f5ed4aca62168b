/*
 * Checks message hooks and window timers, both driven by hand from the test's own thread. The hook
 * procedures write to one log and find their place in the chain through two global handles, which
 * the fixture unhooks after each test. The timer tests replace the clock with a manual one, so
 * time passes only through AdvanceClock, and they read what fired from the logging window's
 * message log.
 */
#include "WindowTesting.h"

#include "platform/system/Clock.h"
#include "platform/threading/Thread.h"
#include "platform/windowing/MessageHooks.h"
#include "platform/windowing/MessageLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& HookLog() {
    thread_local std::vector<std::string> log;
    return log;
}

// Global because a hook procedure gets no argument of its own through which it could learn its
// handle.
HHOOK g_first = nullptr;
HHOOK g_second = nullptr;

LRESULT FirstHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg->message == WM_APP)
        HookLog().push_back("first " + std::to_string(msg->wParam));
    return CallNextHookEx(g_first, code, wParam, lParam);
}

LRESULT SecondHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == WM_APP) {
        HookLog().push_back("second " + std::to_string(msg->wParam));
        // The next hook gets the same MSG, so after the clearing FirstHook sees WM_NULL and logs
        // nothing.
        if (msg->wParam == 2) {
            // Cleared: nothing is dispatched.
            msg->hwnd = nullptr;
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    }
    return CallNextHookEx(g_second, code, wParam, lParam);
}

// Removes itself while it runs, then passes the message on.
LRESULT LeavingHook(int code, WPARAM wParam, LPARAM lParam) {
    HookLog().push_back("leaving");
    // The handle is needed after the removal as well, to find the next hook in the chain.
    const HHOOK self = g_second;
    UnhookWindowsHookEx(self);
    return CallNextHookEx(self, code, wParam, lParam);
}

class MessageHooks : public ::testing::Test {
protected:
    void SetUp() override { HookLog().clear(); }
    void TearDown() override {
        for (HHOOK* hook : {&g_first, &g_second}) {
            if (*hook)
                UnhookWindowsHookEx(*hook);
            *hook = nullptr;
        }
        // Empties the queue once the hooks are gone, so leftover messages reach neither them nor
        // the next test.
        RunUntilIdle();
    }
};

TEST_F(MessageHooks, HooksSeeRemovedMessagesNewestFirstAndMayClearThem) {
    TestFrame frame;
    g_first = SetWindowsHookEx(WH_GETMESSAGE, &FirstHook, nullptr, GetCurrentThreadId());
    g_second = SetWindowsHookEx(WH_GETMESSAGE, &SecondHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_first, nullptr);
    ASSERT_NE(g_second, nullptr);
    PostMessage(frame.Hwnd(), WM_APP, 1, 0);
    PostMessage(frame.Hwnd(), WM_APP, 2, 0);
    MSG peeked;
    ASSERT_TRUE(PeekMessage(&peeked, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_TRUE(HookLog().empty()) << "a message left in the queue is not shown";
    MessageLog().clear();
    RunUntilIdle();
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"second 1", "first 1", "second 2"}));
    EXPECT_EQ(MessagesOf(frame.Hwnd(), {WM_APP}).size(), 1u) << "the cleared message is not dispatched";
}

TEST_F(MessageHooks, AHookRemovedWhileItRunsStillPassesTheMessageOn) {
    TestFrame frame;
    g_first = SetWindowsHookEx(WH_GETMESSAGE, &FirstHook, nullptr, GetCurrentThreadId());
    g_second = SetWindowsHookEx(WH_GETMESSAGE, &LeavingHook, nullptr, GetCurrentThreadId());
    PostMessage(frame.Hwnd(), WM_APP, 5, 0);
    PostMessage(frame.Hwnd(), WM_APP, 6, 0);
    RunUntilIdle();
    // Message 5 passes both hooks; by message 6 only the first is left.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"leaving", "first 5", "first 6"}));
    // The hook has already removed itself, so TearDown must not unhook it again.
    g_second = nullptr;
    EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(std::uintptr_t{0x1234})));
}

TEST_F(MessageHooks, OnlyThreadHooksOfTheGetMessageKindAreAccepted) {
    // Thread id 0 would ask for a hook on all threads; the next two calls fail on the kind and on
    // the missing procedure.
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, &FirstHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookEx(2, &FirstHook, nullptr, GetCurrentThreadId()), nullptr);
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, nullptr, nullptr, GetCurrentThreadId()), nullptr);
}

class Timers : public ::testing::Test {
protected:
    // Declared before the scope that uses it, so it is built first and destroyed last.
    ManualClock m_clock{1000};
    ScopedClock m_scoped{m_clock};
};

// Timers fire only when the clock moves, each at its due time, in due order.
TEST_F(Timers, FireOnlyOnClockAdvanceInDueOrder) {
    TestFrame frame;
    SetTimer(frame.Hwnd(), 1, 300, nullptr);
    SetTimer(frame.Hwnd(), 2, 100, nullptr);
    SetTimer(frame.Hwnd(), 3, 250, nullptr);
    MessageLog().clear();
    RunUntilIdle();
    EXPECT_TRUE(MessagesOf(frame.Hwnd(), {WM_TIMER}).empty()) << "no time has passed";
    AdvanceClock(m_clock, 300);
    std::vector<WPARAM> fired;
    for (const auto& logged : MessageLog()) {
        if (logged.message == WM_TIMER)
            fired.push_back(logged.wParam);
    }
    // Timer 2 repeats every 100, timer 3 is next due at 500, and at the shared time 300 timer 1
    // comes before timer 2.
    EXPECT_EQ(fired, (std::vector<WPARAM>{2, 2, 3, 1, 2})) << "at 100, 200, 250, 300 and 300";
    EXPECT_EQ(m_clock.Now(), 1300u);
    KillTimer(frame.Hwnd(), 1);
    KillTimer(frame.Hwnd(), 2);
    KillTimer(frame.Hwnd(), 3);
}

TEST_F(Timers, ADestroyedWindowsTimersDie) {
    TestFrame frame;
    const HWND child = frame.Child(kLoggingClass, 0, {0, 0, 10, 10}, 1);
    SetTimer(child, 1, 50, nullptr);
    // Only the frame is destroyed; its child goes with it, and the child's timer would otherwise
    // have fired four times in 200.
    DestroyWindow(frame.Hwnd());
    MessageLog().clear();
    AdvanceClock(m_clock, 200);
    EXPECT_TRUE(MessageLog().empty());
}

} // namespace
