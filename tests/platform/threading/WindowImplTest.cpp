/*
 * Tests windows, message queues and timers by recording what arrives and comparing it with an
 * exact expected sequence. The test windows derive from WindowImpl and append to a vector that the
 * test owns, so the record survives a window object that deletes itself. Posted messages and timer
 * messages arrive once the owning thread pumps its queue, whereas a send on that same thread runs
 * the handler directly. Tests with a second thread wait for it to end before they read what it
 * wrote. Timer tests advance a manual clock by hand, so the outcome does not depend on real
 * elapsed time.
 */
#include "platform/threading/WindowImpl.h"
#include "platform/system/Clock.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr UINT kRecorded = WM_APP + 1;
constexpr UINT kAnswer = WM_APP + 2;

// Records what reaches it; deletes itself after its final message when asked.
class RecordingWindow : public WindowImpl {
public:
    // One log entry. Equality compares all four fields, so an expected sequence also pins the
    // handling thread and whether the HWND was still valid. The final message is logged as {0, 0,
    // thread, false}, which sets it apart from the mapped messages.
    struct Seen {
        UINT message;
        WPARAM wParam;
        DWORD threadId;
        bool windowAlive;
        bool operator==(const Seen&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
            return out << "{0x" << std::hex << s.message << std::dec << ", " << s.wParam << ", thread "
                       << s.threadId << (s.windowAlive ? ", alive}" : ", gone}");
        }
    };

    explicit RecordingWindow(std::vector<Seen>& log, bool deleteAtEnd = false)
        : m_log(log), m_deleteAtEnd(deleteAtEnd) {}

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override {
        static constexpr MessageMapEntry<RecordingWindow> kMap[] = {
            {kRecorded, kRecorded, &RecordingWindow::OnRecorded},
            {kAnswer, kAnswer, &RecordingWindow::OnAnswer},
            {WM_TIMER, WM_TIMER, &RecordingWindow::OnRecorded},
            {WM_DESTROY, WM_DESTROY, &RecordingWindow::OnRecorded},
            {WM_NCDESTROY, WM_NCDESTROY, &RecordingWindow::OnRecorded},
        };
        // The mapped handlers are not given the HWND, so it is stored before routing for
        // OnRecorded to query.
        m_current = hwnd;
        RouteMessage(*this, kMap, message, wParam, lParam, result, handled);
    }

private:
    LRESULT OnRecorded(UINT message, WPARAM wParam, LPARAM, bool& handled) {
        m_log.push_back({message, wParam, GetCurrentThreadId(), ::IsWindow(m_current) != FALSE});
        // Passed on, so that the default handling still runs.
        handled = false;
        return 0;
    }
    LRESULT OnAnswer(UINT, WPARAM wParam, LPARAM, bool&) {
        // The result carries both the argument and the thread that ran the handler: wParam 21
        // gives 42 plus 1000 times the thread id. A sender can thus tell from the answer alone
        // where the handler ran.
        return static_cast<LRESULT>(wParam * 2 + GetCurrentThreadId() * 1000);
    }

protected:
    void OnFinalMessage(HWND hwnd) override {
        // Logged before the deletion below, because m_log is a member and must not be touched once
        // the object is gone.
        m_log.push_back({0, 0, GetCurrentThreadId(), ::IsWindow(hwnd) != FALSE});
        if (m_deleteAtEnd)
            delete this;
    }

private:
    // Held by reference, so the vector must be declared before the window, or otherwise outlive
    // it, since destruction logs too.
    std::vector<Seen>& m_log;
    bool m_deleteAtEnd;
    HWND m_current = nullptr;
};

using Seen = RecordingWindow::Seen;

// Empties the calling thread's queue without ever waiting. The null window filter takes messages
// for its windows as well as thread messages, and handlers run inside DispatchMessage.
void PumpAll() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

TEST(Window, PostedMessagesReachTheMessageMapInOrder) {
    std::vector<Seen> log;
    RecordingWindow window(log);
    const HWND hwnd = window.Create();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(window.PostMessage(kRecorded, 1));
    EXPECT_TRUE(PostMessage(hwnd, kRecorded, 2, 0));
    EXPECT_TRUE(PostMessage(hwnd, WM_APP + 50, 3, 0)) << "unmapped messages go to the default handling";
    PumpAll();
    const DWORD self = GetCurrentThreadId();
    // The WM_APP + 50 message leaves no entry because kMap has no range that covers it.
    EXPECT_EQ(log, (std::vector<Seen>{{kRecorded, 1, self, true}, {kRecorded, 2, self, true}}));
    EXPECT_EQ(window.SendMessage(kAnswer, 21), LRESULT(42 + self * 1000))
        << "runs directly on the owner thread";
    EXPECT_TRUE(window.DestroyWindow());
}

TEST(Window, CloseDestroysWithFinalMessageLast) {
    std::vector<Seen> log;
    auto* window = new RecordingWindow(log, true); // deletes itself after its final message
    // The handle is kept in a local because the object is freed during PumpAll, and the checks
    // after it can use nothing but the HWND.
    const HWND hwnd = window->Create();
    window->PostMessage(kRecorded, 7);
    // WM_CLOSE is not in kMap, so it falls to the default handling, which destroys the window. The
    // message with wParam 8 is still queued at that point and is dropped, which is why the
    // expected log has no entry for it.
    window->PostMessage(WM_CLOSE);
    window->PostMessage(kRecorded, 8);
    PumpAll();
    const DWORD self = GetCurrentThreadId();
    EXPECT_EQ(log, (std::vector<Seen>{{kRecorded, 7, self, true},
                                      {WM_DESTROY, 0, self, true},
                                      {WM_NCDESTROY, 0, self, true},
                                      {0, 0, self, false}}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kRecorded, 9, 0));
    EXPECT_EQ(SendMessage(hwnd, kAnswer, 1, 0), 0);
    EXPECT_FALSE(DestroyWindow(hwnd));
}

// Destroys itself from inside its own handlers and goes on using its members
// afterwards, as handlers that close their window do.
class SelfClosingWindow : public WindowImpl {
public:
    static constexpr UINT kClose = WM_APP + 10;  // destroys the window, then writes a member
    static constexpr UINT kNested = WM_APP + 11; // sends kClose to itself, then writes a member

    explicit SelfClosingWindow(std::vector<std::string>& log) : m_log(log) {}

    void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&, bool& handled) override {
        // Set up front for the three branches that deal with the message; the last branch takes it
        // back so that other messages get the default handling.
        handled = true;
        if (message == kClose) {
            // Destruction sends WM_NCDESTROY straight back into this method, so its entry is
            // logged before this call returns. The writes that follow are valid because the final
            // message, which deletes the object, waits for the outermost handler to return.
            DestroyWindow();
            m_text = "after destroying";
            m_log.push_back(m_text);
        } else if (message == kNested) {
            // Runs the kClose branch inside this one, so the window is already destroyed when the
            // call returns while the object is still in use one level further out.
            SendMessage(kClose);
            m_text = "after the nested message";
            m_log.push_back(m_text);
        } else if (message == WM_NCDESTROY) {
            m_log.push_back("WM_NCDESTROY");
        } else {
            handled = false;
        }
    }

private:
    void OnFinalMessage(HWND) override {
        m_log.push_back("final message");
        delete this;
    }

    std::vector<std::string>& m_log;
    std::string m_text;
};

TEST(Window, FinalMessageWaitsUntilTheOutermostMessageOfTheWindowReturns) {
    for (const UINT first : {SelfClosingWindow::kClose, SelfClosingWindow::kNested}) {
        std::vector<std::string> log;
        auto* window = new SelfClosingWindow(log); // deletes itself at its final message
        const HWND hwnd = window->Create();
        ASSERT_NE(hwnd, nullptr);
        std::vector<std::string> expected = {"WM_NCDESTROY", "after destroying"};
        // With kNested the order is WM_NCDESTROY, the inner handler's text, the outer handler's
        // text, then the final message. With kClose the third entry is missing.
        if (first == SelfClosingWindow::kNested)
            expected.push_back("after the nested message");
        expected.push_back("final message");
        // Sent on the owner thread (called at once) and posted (dispatched from the queue).
        if (first == SelfClosingWindow::kClose) {
            // No pumping is needed here: the deletion has already happened by the time this send
            // returns.
            SendMessage(hwnd, first, 0, 0);
        } else {
            PostMessage(hwnd, first, 0, 0);
            PumpAll();
        }
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(IsWindow(hwnd));
    }
}

TEST(Window, MessagesForADestroyedWindowAreDropped) {
    std::vector<Seen> log;
    RecordingWindow kept(log);
    const HWND keptHwnd = kept.Create();
    {
        RecordingWindow gone(log);
        const HWND goneHwnd = gone.Create();
        // Queued for a window that is destroyed before anything is pumped, so it must never be
        // delivered. The message for the other window, posted right after it, must still arrive.
        EXPECT_TRUE(PostMessage(goneHwnd, kRecorded, 1, 0));
        EXPECT_TRUE(PostMessage(keptHwnd, kRecorded, 2, 0));
        // The timer belongs to the window and has to end with it; an entry with wParam 5 would
        // show that it outlived its window.
        EXPECT_TRUE(SetTimer(goneHwnd, 5, 10, nullptr));
        EXPECT_TRUE(gone.DestroyWindow());
        EXPECT_TRUE(PostMessage(goneHwnd, kRecorded, 3, 0) == FALSE);
        RecordingWindow forgotten(log); // its object dies while the window lives
        forgotten.Create();
        forgotten.PostMessage(kRecorded, 4);
    }
    // Discards the WM_DESTROY, WM_NCDESTROY and final entries logged while the window was
    // destroyed above, so that what follows shows just the queued messages.
    log.clear();
    PumpAll();
    EXPECT_EQ(log, (std::vector<Seen>{{kRecorded, 2, GetCurrentThreadId(), true}}));
    kept.DestroyWindow();
}

TEST(Window, OnlyTheOwnerThreadRunsAndDestroysItsWindows) {
    std::vector<Seen> log;
    RecordingWindow window(log);
    const HWND hwnd = window.Create();
    DWORD otherId = 0;
    LRESULT answer = 0;
    // The thread writes answer through a reference, so the owner may read it only after the wait
    // below has seen the thread end.
    HANDLE other = StartThread(
        [&] {
            answer = SendMessage(hwnd, kAnswer, 5, 0);
            return DWORD(DestroyWindow(hwnd));
        },
        &otherId);
    // The owner serves the sent message when it reads its queue.
    MSG msg;
    // A plain wait on the thread would deadlock, as the sender is blocked until this thread serves
    // its message. With one handle, any result other than WAIT_OBJECT_0 here means input arrived,
    // and PeekMessage runs the pending sent message while it looks at the queue.
    while (MsgWaitForMultipleObjects(1, &other, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // 5 doubled is 10, and the id is the owner's, which proves that the handler did not run on the
    // sending thread.
    EXPECT_EQ(answer, LRESULT(10 + GetCurrentThreadId() * 1000));
    // Starts as TRUE so that the check below fails if the exit code is not actually fetched.
    DWORD destroyed = TRUE;
    GetExitCodeThread(other, &destroyed);
    EXPECT_EQ(destroyed, DWORD(FALSE));
    EXPECT_TRUE(IsWindow(hwnd));
    CloseHandle(other);
    window.DestroyWindow();
}

TEST(Window, SenderIsReleasedWhenTheOwnerThreadEnds) {
    std::vector<Seen> log;
    HWND hwnd = nullptr;
    HANDLE created = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE leave = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::unique_ptr<RecordingWindow> window; // outlives its thread, which never destroys it
    DWORD ownerId = 0;
    HANDLE owner = StartThread(
        [&] {
            window = std::make_unique<RecordingWindow>(log);
            hwnd = window->Create();
            SetEvent(created);
            // The owner blocks without reading its queue, so the sent message stays pending until
            // the thread ends.
            return WaitForSingleObject(leave, INFINITE); // serves nothing
        },
        &ownerId);
    WaitForSingleObject(created, INFINITE);
    DWORD senderId = 0;
    HANDLE sender = StartThread([hwnd] { return DWORD(SendMessage(hwnd, kAnswer, 1, 0)); }, &senderId);
    // The owner may leave only once the sender is blocked in SendMessage. Otherwise the send could
    // reach a window that is already gone, and the release of a waiting sender would go untested.
    while (!IsThreadAsleep(senderId))
        Sleep(0);
    SetEvent(leave);
    EXPECT_EQ(WaitForSingleObject(sender, 10000), WAIT_OBJECT_0);
    DWORD answer = 1;
    GetExitCodeThread(sender, &answer);
    EXPECT_EQ(answer, 0u);
    // The log and the window object were used by the owner thread, so both are left alone until it
    // has ended.
    WaitForSingleObject(owner, INFINITE);
    EXPECT_FALSE(IsWindow(hwnd)) << "a thread's windows end with it";
    EXPECT_FALSE(PostMessage(hwnd, kRecorded, 0, 0));
    // No WM_DESTROY: only the final message, on the thread that ended.
    EXPECT_EQ(log, (std::vector<Seen>{{0, 0, ownerId, false}}));
    window.reset();
    for (HANDLE h : {created, leave, owner, sender})
        CloseHandle(h);
}

// A window that deletes its object at its final message, and its sibling's
// object with it.
class TakingItsSiblingAlong : public RecordingWindow {
public:
    TakingItsSiblingAlong(std::vector<Seen>& log, std::unique_ptr<RecordingWindow>& sibling)
        : RecordingWindow(log, true), m_sibling(sibling) {}

private:
    // The sibling goes first, because the base call deletes this object and m_sibling with it.
    // Resetting through the reference empties the test's own pointer, which the test checks
    // afterwards.
    void OnFinalMessage(HWND hwnd) override {
        m_sibling.reset();
        RecordingWindow::OnFinalMessage(hwnd); // deletes this
    }
    std::unique_ptr<RecordingWindow>& m_sibling;
};

TEST(Window, AThreadEndingWithItsWindowsGivesEachObjectItsFinalMessageOnce) {
    std::vector<Seen> log;
    std::unique_ptr<RecordingWindow> sibling;
    DWORD ownerId = 0;
    HWND hwnds[3] = {};
    const HANDLE owner = StartThread(
        [&] {
            // Whichever of the first two ends first, the other's object is
            // gone or still there, never reached once freed.
            sibling = std::make_unique<RecordingWindow>(log);
            hwnds[0] = sibling->Create();
            // This object and the next delete themselves at their final message, so nobody keeps a
            // pointer to them. The sibling does not, and is owned by the unique_ptr alone.
            hwnds[1] = (new TakingItsSiblingAlong(log, sibling))->Create();
            hwnds[2] = (new RecordingWindow(log, true))->Create();
            return DWORD{0};
        },
        &ownerId);
    WaitForSingleObject(owner, INFINITE);
    CloseHandle(owner);
    EXPECT_FALSE(sibling);
    for (const HWND hwnd : hwnds)
        EXPECT_FALSE(IsWindow(hwnd));
    // The sibling's own final message comes only when its window was ended
    // before its object went.
    ASSERT_GE(log.size(), 2u);
    // The two self-deleting windows give one entry each. The sibling adds a third if its window
    // ended before its object was reset.
    ASSERT_LE(log.size(), 3u);
    for (const Seen& seen : log)
        EXPECT_EQ(seen, (Seen{0, 0, ownerId, false}));
}

TEST(Queue, QuitComesAfterPostedMessagesAndThreadMessagesArrive) {
    MSG msg;
    // Quit is requested first, yet WM_USER must be retrieved first: the quit message shows up once
    // no posted message is left.
    PostQuitMessage(3);
    PostThreadMessage(GetCurrentThreadId(), WM_USER, 1, 0);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    // WM_QUIT lies outside the range WM_APP to WM_APP but is returned regardless. GetMessage
    // reports it as FALSE, and wParam holds the exit code 3.
    EXPECT_EQ(GetMessage(&msg, nullptr, WM_APP, WM_APP), FALSE) << "quit passes any filter";
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);

    // A worker with a message loop, driven from here.
    DWORD workerId = 0;
    HANDLE worker = StartThread(
        [] {
            MSG m;
            DWORD sum = 0;
            // The comparison with 0 also ends the loop on the error result -1, which a plain truth
            // test would take for a message.
            while (GetMessage(&m, nullptr, 0, 0) > 0)
                sum += static_cast<DWORD>(m.wParam);
            // m still holds WM_QUIT here, so its wParam is the exit code: 4 + 5 + 6 * 100 = 609.
            return sum + static_cast<DWORD>(m.wParam) * 100;
        },
        &workerId);
    EXPECT_TRUE(PostThreadMessage(workerId, WM_USER, 4, 0));
    EXPECT_TRUE(PostThreadMessage(workerId, WM_USER, 5, 0));
    EXPECT_TRUE(PostThreadMessage(workerId, WM_QUIT, 6, 0));
    ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(worker, &exitCode);
    EXPECT_EQ(exitCode, 609u);
    EXPECT_FALSE(PostThreadMessage(workerId, WM_USER, 1, 0)) << "the thread has ended";
    CloseHandle(worker);
}

TEST(Queue, MsgWaitWakesOnMaskedInputOnly) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    const DWORD self = GetCurrentThreadId();
    HANDLE poster = StartThread([self] { return DWORD(PostThreadMessage(self, WM_USER, 0, 0)); });
    // The index after the last handle stands for input, so with one handle a queued message is
    // reported as WAIT_OBJECT_0 + 1. The message itself stays in the queue.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    // The posted message is still waiting, but the mask asks for keyboard and mouse input, so the
    // wait times out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_KEY | QS_MOUSE), WAIT_TIMEOUT);
    SetEvent(event);
    // Both the event and the queued message are ready now, and the handle wins. The event is
    // auto-reset, so this wait also consumes it.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0)
        << "objects come first";
    PumpAll();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    CloseHandle(event);
}

// A window on a manual clock.
class Timer : public ::testing::Test {
protected:
    // The declaration order matters: the clock is in place before the window is created, the log
    // exists before the window that refers to it, and destruction runs the other way round.
    ManualClock m_clock{1000};
    const ScopedClock m_scoped{m_clock};
    std::vector<Seen> m_log;
    RecordingWindow m_window{m_log};
    const HWND m_hwnd = m_window.Create();
};

TEST_F(Timer, ManualClockFiresTimersDeterministically) {
    EXPECT_EQ(SetTimer(m_hwnd, 7, 100, nullptr), 7u);
    EXPECT_EQ(SetTimer(m_hwnd, 8, 250, nullptr), 8u);
    const auto timersAfter = [&](std::uint64_t advance) {
        // The log is cleared after the advance and before pumping, so the ids returned belong to
        // this step alone.
        m_clock.Advance(advance);
        m_log.clear();
        PumpAll();
        std::vector<WPARAM> ids;
        for (const auto& seen : m_log)
            ids.push_back(seen.wParam);
        return ids;
    };
    EXPECT_EQ(timersAfter(99), std::vector<WPARAM>{});
    EXPECT_EQ(timersAfter(1), std::vector<WPARAM>{7});
    // The clock now stands 400 past the start. Timer 7 came due at 200, 300 and 400 but gives a
    // single message, and timer 8 came due at 250.
    EXPECT_EQ(timersAfter(300), (std::vector<WPARAM>{7, 8})) << "one message per timer, no backlog";
    EXPECT_TRUE(KillTimer(m_hwnd, 7));
    EXPECT_FALSE(KillTimer(m_hwnd, 7));
    EXPECT_EQ(timersAfter(250), std::vector<WPARAM>{8});

    // A thread blocked in its message loop wakes when the clock reaches its timer.
    DWORD loopId = 0;
    HANDLE loop = StartThread(
        [] {
            // Without a window the id passed in is ignored and a new one is returned, so the
            // thread must compare against that value.
            const UINT_PTR id = SetTimer(nullptr, 0, 40, nullptr);
            MSG msg;
            GetMessage(&msg, nullptr, 0, 0);
            // Returns the time at which the message was received, or 0 if something else woke the
            // loop, so one exit code checks both.
            return DWORD(msg.message == WM_TIMER && msg.wParam == id ? GetTickCount() : 0);
        },
        &loopId);
    // The thread has to be blocked in GetMessage, with its timer set, before the start time is
    // read; otherwise its 40 would count from a later moment.
    while (!IsThreadAsleep(loopId))
        Sleep(0);
    const DWORD start = GetTickCount();
    m_clock.Advance(39);
    EXPECT_EQ(WaitForSingleObject(loop, 0), WAIT_TIMEOUT);
    m_clock.Advance(1);
    ASSERT_EQ(WaitForSingleObject(loop, INFINITE), WAIT_OBJECT_0);
    DWORD firedAt = 0;
    GetExitCodeThread(loop, &firedAt);
    EXPECT_EQ(firedAt, start + 40);
    CloseHandle(loop);
    m_window.DestroyWindow();
    EXPECT_EQ(SetTimer(m_hwnd, 1, 10, nullptr), 0u) << "no timer for a destroyed window";
}

// Timer procedures are plain function pointers without a context argument, so the calls are
// counted in globals.
int g_strayCalls = 0;
void StrayProcedure(HWND, UINT, UINT_PTR, DWORD) {
    ++g_strayCalls;
}
int g_timerCalls = 0;
void TimerProcedure(HWND, UINT, UINT_PTR, DWORD) {
    ++g_timerCalls;
}

// WM_TIMER carries its timer procedure in lParam; a message that anyone can
// post must not make DispatchMessage call an address it names.
TEST_F(Timer, DispatchCallsOnlyTimerProceduresSetForThatWindowAndId) {
    g_strayCalls = g_timerCalls = 0; // counted per run: --gtest_repeat runs it again
    const auto stray = reinterpret_cast<LPARAM>(&StrayProcedure);
    ASSERT_EQ(SetTimer(m_hwnd, 3, 50, &TimerProcedure), 3u);
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, &TimerProcedure);
    ASSERT_NE(threadTimer, 0u);

    EXPECT_TRUE(PostMessage(m_hwnd, WM_TIMER, 9, stray));                // no such timer
    EXPECT_TRUE(PostMessage(m_hwnd, WM_TIMER, 3, stray));                // another procedure
    EXPECT_TRUE(PostMessage(nullptr, WM_TIMER, threadTimer + 1, stray)); // no such thread timer
    EXPECT_TRUE(PostMessage(nullptr, WM_TIMER, threadTimer, stray));     // another procedure
    PumpAll();
    // Handed straight to DispatchMessage without passing through the queue. Timer 3 exists on this
    // window, but its procedure is not at this address, so the id alone must not be enough for a
    // call.
    const MSG forged{m_hwnd, WM_TIMER, 3, 0x1234, 0, {}};
    EXPECT_EQ(DispatchMessage(&forged), 0);
    EXPECT_EQ(g_strayCalls, 0);
    EXPECT_EQ(g_timerCalls, 0);
    // RecordingWindow maps WM_TIMER, so an empty log shows that these messages were not passed to
    // the window as ordinary ones either.
    EXPECT_TRUE(m_log.empty()) << "a forged timer message is no message of the window either";

    m_clock.Advance(50);
    PumpAll();
    // One call comes from the window timer and one from the thread timer, both set to 50.
    EXPECT_EQ(g_timerCalls, 2) << "the real timers still call their procedure";
    // A timer message read before its timer was killed calls nothing.
    m_clock.Advance(50);
    MSG msg;
    // The window filter takes the message of timer 3 and leaves the thread timer's alone, so the
    // count can change only through the dispatch below.
    ASSERT_TRUE(PeekMessage(&msg, m_hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_TRUE(KillTimer(m_hwnd, 3));
    DispatchMessage(&msg);
    EXPECT_EQ(g_timerCalls, 2);
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    m_window.DestroyWindow();
}

} // namespace
