#include "framework/foundation/MessageLoop.h"

#include "platform/threading/Thread.h"
#include "platform/threading/WindowImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// A hidden window that records the messages dispatched to it.
class RecordingWindow : public WindowImpl {
public:
    void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result, bool& handled) override {
        if (message >= WM_KEYFIRST) {
            m_messages.push_back(message);
            if (m_onMessage)
                m_onMessage(message);
            result = 0;
            handled = true;
        }
    }
    // Sets the event when the message arrives: a wait on it ends only if that message was dispatched.
    void SignalOn(UINT expected, HANDLE event) {
        m_onMessage = [expected, event](UINT message) {
            if (message == expected)
                SetEvent(event);
        };
    }
    std::vector<UINT> m_messages;
    std::function<void(UINT)> m_onMessage;
};

TEST(PumpMessages, DispatchesEverythingButUserInput) {
    RecordingWindow window;
    ASSERT_NE(window.Create(), nullptr);
    for (UINT message :
         {WM_KEYDOWN, WM_APP + 1, WM_LBUTTONDOWN, WM_MOUSELAST, WM_KEYLAST, WM_APP + 2, WM_TIMER + 1})
        window.PostMessage(message);
    PumpMessages();
    EXPECT_EQ(window.m_messages, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_TIMER + 1}));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    window.DestroyWindow();
}

TEST(WaitForSingleHandleWithMessageLoop, DispatchesWhileWaiting) {
    const HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    RecordingWindow window;
    window.SignalOn(WM_APP + 5, event);
    ASSERT_NE(window.Create(), nullptr);
    const HWND hwnd = window.Hwnd();
    const HANDLE helper = StartThread([hwnd] {
        PostMessage(hwnd, WM_KEYDOWN, 0, 0);
        PostMessage(hwnd, WM_APP + 5, 0, 0);
        return DWORD{0};
    });
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(WaitForSingleHandleWithMessageLoop(event, INFINITE));
    EXPECT_EQ(window.m_messages, (std::vector<UINT>{WM_APP + 5}));
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    CloseHandle(event);
    window.DestroyWindow();
}

TEST(WaitForSingleHandleWithMessageLoop, SignalFromAnotherThreadEndsTheWait) {
    const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const HANDLE helper = StartThread([event] {
        Sleep(20);
        SetEvent(event);
        return DWORD{0};
    });
    EXPECT_TRUE(WaitForSingleHandleWithMessageLoop(event, INFINITE));
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    CloseHandle(event);
}

TEST(WaitForSingleHandleWithMessageLoop, TimesOutAndKeepsAQuitRequest) {
    const HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(WaitForSingleHandleWithMessageLoop(event, 10));
    PostQuitMessage(3);
    EXPECT_FALSE(WaitForSingleHandleWithMessageLoop(event, 10));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    SetEvent(event);
    EXPECT_TRUE(WaitForSingleHandleWithMessageLoop(event, 0));
    CloseHandle(event);
}
} // namespace

namespace {
TEST(WaitWithMessagePump, AnswersTheWaitResultOfSeveralHandles) {
    HANDLE events[] = {CreateEvent(nullptr, TRUE, FALSE, nullptr),
                       CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(WaitWithMessagePump(2, events, false, 10), WAIT_TIMEOUT);
    SetEvent(events[1]);
    EXPECT_EQ(WaitWithMessagePump(2, events, false, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitWithMessageLoop(2, events, true, 10), WAIT_TIMEOUT);
    SetEvent(events[0]);
    EXPECT_EQ(WaitWithMessageLoop(2, events, true, INFINITE), WAIT_OBJECT_0);
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST(WaitWithMessagePump, TimesOutWhileInputKeepsArriving) {
    // Another thread keeps posting for longer than the wait lasts; the
    // finite wait must still end with a time-out.
    const HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    RecordingWindow window;
    ASSERT_NE(window.Create(), nullptr);
    const HWND hwnd = window.Hwnd();
    const HANDLE posting = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE helper = StartThread([hwnd, stop, posting] {
        do {
            PostMessage(hwnd, WM_APP + 7, 0, 0);
            SetEvent(posting);
        } while (WaitForSingleObject(stop, 2) == WAIT_TIMEOUT);
        return DWORD{0};
    });
    ASSERT_NE(helper, nullptr);
    // A loaded machine may start the poster late; the wait must see input.
    ASSERT_EQ(WaitForSingleObject(posting, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitWithMessagePump(1, &event, false, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(window.m_messages.empty());
    SetEvent(stop);
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    window.DestroyWindow();
    PumpMessages();
    CloseHandle(posting);
    CloseHandle(stop);
    CloseHandle(event);
}
} // namespace

namespace {
// A message whose handler signals the object: the wait that dispatched it
// answers with the object, also when its time was up meanwhile.
TEST(WaitWithMessagePump, AnObjectSignalledByTheLastDispatchedMessageIsNotATimeOut) {
    for (const BOOL manualReset : {TRUE, FALSE}) {
        const HANDLE event = CreateEvent(nullptr, manualReset, FALSE, nullptr);
        RecordingWindow window;
        window.SignalOn(WM_APP + 9, event);
        ASSERT_NE(window.Create(), nullptr);
        window.PostMessage(WM_APP + 9);
        EXPECT_EQ(WaitWithMessagePump(1, &event, false, 0), WAIT_OBJECT_0) << manualReset;
        // An auto-reset event was taken by the wait that reported it.
        EXPECT_EQ(WaitForSingleObject(event, 0), manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        window.DestroyWindow();
        PumpMessages();
        CloseHandle(event);
    }
}

// A quit request taken by a pumped wait neither ends the dispatching nor gets
// lost: messages behind it are still dispatched, input is dropped, and the
// quit is pending again when the wait returns.
TEST(WaitWithMessagePump, KeepsDispatchingAfterAQuitAndPutsItBack) {
    // The window ends the wait when the message behind the quit reaches it.
    const HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    RecordingWindow window;
    window.SignalOn(WM_APP + 9, event);
    ASSERT_NE(window.Create(), nullptr);
    const HWND hwnd = window.Hwnd();
    window.PostMessage(WM_KEYDOWN);
    PostQuitMessage(4);
    const HANDLE helper = StartThread([hwnd] {
        Sleep(20);
        PostMessage(hwnd, WM_LBUTTONDOWN, 0, 0);
        PostMessage(hwnd, WM_APP + 9, 0, 0);
        return DWORD{0};
    });
    EXPECT_EQ(WaitWithMessagePump(1, &event, false, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(window.m_messages, (std::vector<UINT>{WM_APP + 9}));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    CloseHandle(event);
    window.DestroyWindow();
}

TEST(PumpMessages, PutsAQuitRequestBackAfterDispatchingTheRest) {
    RecordingWindow window;
    ASSERT_NE(window.Create(), nullptr);
    PostQuitMessage(2);
    window.PostMessage(WM_APP + 3);
    PumpMessages();
    EXPECT_EQ(window.m_messages, (std::vector<UINT>{WM_APP + 3}));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 2u);
    window.DestroyWindow();
}
} // namespace
