#include "framework/core/UIManager.h"

#include "fixtures/NotificationGate.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/TestControl.h"
#include "framework/ChannelDoubles.h"
#include "framework/dtmdata/FunctionActiveX.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/system/Clock.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Synchronization.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using fixtures::TestControlOptions;

// The frame as the UI manager reaches it: open and close requests (with the
// thread they came on) and the function-change and closed-application signals.
class FrameServices : public test::ChannelOwnerDouble {
public:
    struct Request {
        std::wstring text;
        bool decoupled;
        DWORD threadId;
    };

    bool OpenActiveXControlRequest(const std::wstring& functionCall) override {
        std::lock_guard guard(m_lock);
        m_opened.push_back({functionCall, false, GetCurrentThreadId()});
        return true;
    }
    bool CloseActiveXRequest(const std::wstring& invokeId, bool decoupled) override {
        {
            std::lock_guard guard(m_lock);
            m_closed.push_back({invokeId, decoupled, GetCurrentThreadId()});
            m_changed.notify_all();
        }
        if (m_onClose)
            m_onClose(invokeId);
        std::lock_guard guard(m_lock);
        ++m_closesAnswered;
        m_changed.notify_all();
        return true;
    }
    void SignalFunctionChanged() override { ++m_functionChanges; }
    void SingalApplicationClosed(std::wstring invokeId) override {
        std::lock_guard guard(m_lock);
        m_applicationsClosed.push_back(invokeId);
    }

    std::vector<Request> Closed() {
        std::lock_guard guard(m_lock);
        return m_closed;
    }
    bool WaitForClosed(std::size_t count) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_closed.size() >= count; });
    }
    bool WaitForAnswered(int count) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_closesAnswered >= count; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Request> m_opened;
    std::vector<Request> m_closed;
    std::vector<std::wstring> m_applicationsClosed;
    int m_closesAnswered = 0;
    std::atomic<int> m_functionChanges{0};
    std::function<void(const std::wstring&)> m_onClose;
};

class UIManagerTest : public testing::Test {
protected:
    void SetUp() override { m_manager->Initialize(&m_services, &m_services); }

    // A control made and registered on the frame's thread, as a real one
    // registers from its own apartment; it reports under its invoke id.
    void Register(const std::wstring& name, const std::wstring& invokeId, TestControlOptions options = {},
                  bool withInterface = true, fixtures::NotificationHandler onNotification = {}) {
        m_frame.RunOnFrameThread([&] {
            const ComPtr<IDtmActiveXControl> control =
                withInterface ? fixtures::CreateTestControl(m_log, invokeId, options, onNotification)
                              : nullptr;
            m_manager->RegisterControl(name, invokeId, control.Get());
        });
    }
    void Unregister(const std::wstring& invokeId) {
        m_frame.RunOnFrameThread([&] { m_manager->UnregisterControl(invokeId); });
    }
    // The notifications delivered once the queue has run dry (a marker sent last arrived).
    std::vector<std::wstring> DeliveredAfter(const std::wstring& markerControl) {
        m_manager->Notify(markerControl, 9999, L"end");
        for (int i = 0; i < 2000; ++i) {
            const auto delivered = m_log->Notifications();
            const std::wstring marker = L" 9999 end";
            if (!delivered.empty() && delivered.back().ends_with(marker)) {
                auto withoutMarker = delivered;
                withoutMarker.pop_back();
                return withoutMarker;
            }
            Sleep(5);
        }
        ADD_FAILURE() << "the marker never arrived";
        return m_log->Notifications();
    }

    // A free-threaded gate and a window are registered, and the gate holds
    // the notification thread: what the window is sent stays queued.
    void HoldTheThreadBesideAWindow(fixtures::NotificationGate& gate) {
        gate.RegisterWith(
            [&](IDtmActiveXControl* control) { m_manager->RegisterControl(L"Gate", L"gate", control); });
        Register(L"Window", L"window");
        gate.Shut();
        m_manager->Notify(L"gate", 1, L"held");
        ASSERT_TRUE(gate.WaitUntilHolding());
    }
    // The notifications delivered to the control so far, "name kind payload".
    std::vector<std::wstring> HeardBy(const std::wstring& name) const {
        std::vector<std::wstring> heard;
        for (const std::wstring& text : m_log->Notifications())
            if (text.starts_with(name + L" "))
                heard.push_back(text);
        return heard;
    }

    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame{m_transmitter};
    std::shared_ptr<fixtures::ControlLog> m_log = std::make_shared<fixtures::ControlLog>();
    FrameServices m_services;
    std::unique_ptr<CUIManager> m_manager = std::make_unique<CUIManager>();
};

TEST_F(UIManagerTest, NotificationsReachEachControlInPostingOrderOnItsOwnThread) {
    Register(L"ZelmarOnlineUI.UICtrl", L"a");
    Register(L"ZelmarOfflineUI.UICtrl", L"b");
    m_manager->Notify(L"ZelmarOnlineUI.UICtrl", 120, L"17");
    m_manager->NotifyAll(1, L"<DTMInfo isCommunicating='1' />");
    m_manager->Notify(L"ZelmarOfflineUI.UICtrl", 501, L"");
    m_manager->Notify(L"zelmaronlineui.uictrl", 150, L"");
    m_manager->Notify(L"Unknown", 150, L"");
    m_manager->NotifyAll(503, L"Success");
    ASSERT_TRUE(m_log->WaitForCalls(6));
    EXPECT_EQ(DeliveredAfter(L"ZelmarOnlineUI.UICtrl"),
              (std::vector<std::wstring>{L"a 120 17", L"a 1 <DTMInfo isCommunicating='1' />",
                                         L"b 1 <DTMInfo isCommunicating='1' />", L"b 501 ", L"a 503 Success",
                                         L"b 503 Success"}));
    for (const auto& call : m_log->Calls()) {
        EXPECT_EQ(call.threadId, m_frame.ThreadId());
        EXPECT_EQ(call.payloadType, VT_BSTR);
    }
    EXPECT_EQ(m_services.m_functionChanges, 2);
}

TEST_F(UIManagerTest, TwoControlsUnderOneNameAndControlsThatCannotBeNotified) {
    Register(L"Twin", L"first");
    Register(L"Twin", L"second");
    Register(L"Mute", L"mute", {.offersUpdateUI = false});
    Register(L"Blind", L"blind", {}, false);
    EXPECT_TRUE(m_manager->IsControlRegistered(L"Twin"));
    EXPECT_TRUE(m_manager->IsControlRegistered(L"Blind"));
    EXPECT_FALSE(m_manager->IsControlRegistered(L"twin"));
    m_manager->Notify(L"Twin", 120, L"1");
    m_manager->Notify(L"Mute", 120, L"2");
    m_manager->Notify(L"Blind", 120, L"3");
    m_manager->NotifyAll(142, L"success");
    EXPECT_EQ(DeliveredAfter(L"Twin"),
              (std::vector<std::wstring>{L"first 120 1", L"first 142 success", L"second 142 success"}));
    // The control without interface still counts as open until it unregisters.
    Unregister(L"first");
    Unregister(L"second");
    Unregister(L"mute");
    EXPECT_TRUE(m_manager->HasOpenControls());
    Unregister(L"BLIND");
    EXPECT_FALSE(m_manager->HasOpenControls());
    std::lock_guard guard(m_services.m_lock);
    EXPECT_EQ(m_services.m_applicationsClosed,
              (std::vector<std::wstring>{L"first", L"second", L"mute", L"blind"}));
}

// A method asked under a name belongs to the window the name reaches when it
// is asked, addressed by that window's invoke id: what is told to the address
// reaches that window only, never a twin of it, also once it went.
TEST_F(UIManagerTest, AWindowsAddressReachesThatWindowOnlyAlsoOnceItWent) {
    Register(L"Twin", L"first");
    Register(L"Twin", L"second");
    Register(L"Nameless", L"");
    const std::wstring first = m_manager->WindowAddressOf(L"Twin");
    EXPECT_EQ(first, L"first");
    // None registered, or no invoke id to tell it by: the name as given; empty stays empty.
    EXPECT_EQ(m_manager->WindowAddressOf(L"Unknown"), L"Unknown");
    EXPECT_EQ(m_manager->WindowAddressOf(L"Nameless"), L"Nameless");
    EXPECT_EQ(m_manager->WindowAddressOf(L""), L"");
    const auto second = m_manager->RegisteredWindowOf(L"SECOND");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->invokeId, L"second");
    EXPECT_EQ(second->controlName, L"Twin");
    m_manager->Notify(first, 5000, L"page");
    EXPECT_EQ(DeliveredAfter(L"Twin"), (std::vector<std::wstring>{L"first 5000 page"}));
    Unregister(L"first");
    EXPECT_FALSE(m_manager->RegisteredWindowOf(first).has_value());
    // The name now reaches the twin; the gone window's address reaches nobody:
    // after the late page only the marker, which the name takes to the twin, arrives.
    EXPECT_EQ(m_manager->WindowAddressOf(L"Twin"), L"second");
    const std::size_t before = m_log->Notifications().size();
    m_manager->Notify(first, 5000, L"late page");
    m_manager->Notify(L"Twin", 9999, L"end");
    for (int i = 0; i < 2000 && m_log->Notifications().size() <= before; ++i)
        Sleep(5);
    const std::vector<std::wstring> delivered = m_log->Notifications();
    EXPECT_EQ(
        std::vector<std::wstring>(delivered.begin() + static_cast<std::ptrdiff_t>(before), delivered.end()),
        std::vector<std::wstring>{L"second 9999 end"});
    Unregister(L"second");
    Unregister(L"");
}

// A window's hold of its address lasts while it is registered, and is never
// given again: a window registered under the invoke id after it went holds
// it anew, and what is told to the old hold reaches nobody. A second window
// under an invoke id a window holds (ignoring case) is refused and nothing
// of it is listed: no call could tell the two apart. Windows without invoke
// id hold an address each.
TEST_F(UIManagerTest, AHoldOfAnAddressIsOneWindowsAndIsNeverGivenAgain) {
    Register(L"Twin", L"shared");
    bool refused = false;
    m_frame.RunOnFrameThread([&] {
        const ComPtr<IDtmActiveXControl> control = fixtures::CreateTestControl(m_log, L"SHARED", {}, {});
        try {
            m_manager->RegisterControl(L"Twin", L"SHARED", control.Get());
        } catch (const CBaseException& failure) {
            refused = failure.GetCode() == ErrorCode::kInvalidArgument;
        }
    });
    EXPECT_TRUE(refused) << "a second window under a held invoke id was listed";
    EXPECT_EQ(m_manager->WindowsNamed(L"Twin").size(), 1u);
    Register(L"Blank", L"");
    Register(L"Blank", L"");
    const auto first = m_manager->RegisteredWindowOf(L"shared");
    const auto blank = m_manager->FirstWindowNamed(L"Blank");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(blank.has_value());
    EXPECT_NE(blank->hold, first->hold);
    Unregister(L"");
    EXPECT_FALSE(m_manager->IsHeld(blank->hold)) << "windows without invoke id share no hold";
    EXPECT_TRUE(m_manager->IsHeld(first->hold));
    m_manager->NotifyHold(first->hold, 5000, L"page");
    EXPECT_EQ(DeliveredAfter(L"Blank"), (std::vector<std::wstring>{L"shared 5000 page"}));
    Unregister(L"SHARED");
    EXPECT_FALSE(m_manager->IsHeld(first->hold));
    Register(L"Twin", L"shared");
    const auto again = m_manager->RegisteredWindowOf(L"shared");
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->hold, first->hold);
    m_manager->NotifyHold(first->hold, 5000, L"late page");
    const std::vector<std::wstring> delivered = DeliveredAfter(L"Blank");
    EXPECT_EQ(std::count_if(delivered.begin(), delivered.end(),
                            [](const std::wstring& text) { return text.ends_with(L"late page"); }),
              0);
    Unregister(L"shared");
    Unregister(L"");
}

// Slow controls let notifications wait; once a control has unregistered, at
// most the one under delivery at that moment still reaches it.
TEST_F(UIManagerTest, UnregisteringRemovesTheControlsWaitingNotifications) {
    const auto countFor = [this](const std::wstring& label) {
        const auto delivered = m_log->Notifications();
        return std::count_if(delivered.begin(), delivered.end(),
                             [&](const std::wstring& text) { return text.rfind(label + L" ", 0) == 0; });
    };
    Register(L"Slow", L"slow", {.notificationDelay = std::chrono::milliseconds(60)});
    Register(L"Other", L"other");
    for (int i = 0; i < 8; ++i)
        m_manager->Notify(L"Slow", 140, std::to_wstring(i));
    for (int i = 0; i < 3; ++i)
        m_manager->Notify(L"Other", 120, std::to_wstring(i));
    Unregister(L"SLOW");
    const auto slowAtUnregistration = countFor(L"slow");
    EXPECT_FALSE(m_manager->IsControlRegistered(L"Slow"));
    const auto delivered = DeliveredAfter(L"Other");
    EXPECT_LE(countFor(L"slow"), slowAtUnregistration + 1);
    EXPECT_LT(countFor(L"slow"), 8);
    EXPECT_EQ(std::vector<std::wstring>(delivered.end() - 3, delivered.end()),
              (std::vector<std::wstring>{L"other 120 0", L"other 120 1", L"other 120 2"}));

    // The last control takes every pending notification with it.
    Register(L"Slow", L"last", {.notificationDelay = std::chrono::milliseconds(60)});
    Unregister(L"other");
    for (int i = 0; i < 8; ++i)
        m_manager->Notify(L"Slow", 140, std::to_wstring(i));
    Unregister(L"last");
    const auto lastAtUnregistration = countFor(L"last");
    Sleep(300);
    EXPECT_LE(countFor(L"last"), lastAtUnregistration + 1);
    EXPECT_LT(countFor(L"last"), 8);
}

// While one control unregisters, its thread serves a notification of
// another, whose handler may wait on the DTM's data; the DTM's worker posts
// while holding that data: posting must not wait for the unregistration.
TEST_F(UIManagerTest, PostingGoesOnWhileAnUnregistrationServesAnotherControlsNotification) {
    std::promise<void> posted;
    std::thread poster;
    bool postedAtOnce = false;
    Register(L"Gone", L"gone");
    Register(L"Busy", L"busy", {}, true, [&](LONG kind, const std::wstring&) {
        if (kind != 120)
            return;
        poster = std::thread([&] {
            m_manager->NotifyAll(121, L"");
            posted.set_value();
        });
        postedAtOnce = posted.get_future().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    });
    m_frame.RunOnFrameThread([&] {
        m_manager->Notify(L"Busy", 120, L"");
        Sleep(100); // the notification thread is delivering into this thread by now
        m_manager->UnregisterControl(L"gone");
    });
    if (poster.joinable())
        poster.join();
    EXPECT_TRUE(postedAtOnce);
    EXPECT_EQ(DeliveredAfter(L"Busy"), (std::vector<std::wstring>{L"busy 120 ", L"busy 121 "}));
    Unregister(L"busy");
}

// A notification posted into the empty queue while a control unregisters
// (here by another control's handler, which the unregistration serves) waits
// until the unregistration is done: it must not end the pause during which
// the notification thread is known to hold no control.
TEST_F(UIManagerTest, ANotificationPostedDuringAnUnregistrationWaitsUntilItIsDone) {
    std::atomic<bool> unregistered{false};
    std::atomic<int> laterDelivered{-1};
    Register(L"Gone", L"gone");
    Register(L"Busy", L"busy", {}, true, [&](LONG kind, const std::wstring&) {
        if (kind == 120)
            m_manager->NotifyAll(121, L"");
        else if (kind == 121)
            laterDelivered = unregistered ? 1 : 0;
    });
    m_frame.RunOnFrameThread([&] {
        m_manager->Notify(L"Busy", 120, L"");
        Sleep(100); // the notification thread is delivering into this thread by now
        m_manager->UnregisterControl(L"gone");
        unregistered = true;
    });
    EXPECT_EQ(DeliveredAfter(L"Busy"), (std::vector<std::wstring>{L"busy 120 ", L"busy 121 "}));
    EXPECT_EQ(laterDelivered, 1) << "delivered while the unregistration still waited for the pause";
    Unregister(L"busy");
}

// Unregisters on the frame's thread just after posting a frame message,
// which runs inside the unregistration only if that pumped the frame's queue.
class PumpProbe {
public:
    explicit PumpProbe(const fixtures::SimulatedFrame& frame) : m_frame(frame) {}
    void Unregister(CUIManager& manager, const std::wstring& invokeId) {
        m_frame.CallInNextWait([this] { m_ranInside.set_value(m_inside); });
        m_inside = true;
        manager.UnregisterControl(invokeId);
        m_inside = false;
    }
    bool RanInside() {
        auto ran = m_ranInside.get_future();
        if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the frame message never ran";
            return true;
        }
        return ran.get();
    }

private:
    const fixtures::SimulatedFrame& m_frame;
    bool m_inside = false; // frame thread only
    std::promise<bool> m_ranInside;
};

// A control closed from inside its own notification (the frame releases it
// from a dialog the notification opened) unregisters while the frame's
// thread serves the notification thread's call: that thread cannot pause
// before the handler returns, so the unregistration must not wait for it,
// pumping the frame's messages. Its queued notifications still go, the
// queue goes on for the others, and the control is freed once let go.
TEST_F(UIManagerTest, AControlUnregisteringInsideItsOwnNotificationDoesNotWaitForThePause) {
    PumpProbe probe(m_frame);
    Register(L"Other", L"other");
    Register(L"Self", L"self", {}, true, [&](LONG kind, const std::wstring&) {
        if (kind == 120)
            probe.Unregister(*m_manager, L"self");
    });
    m_frame.RunOnFrameThread([&] {
        // Queued together, so that the second waits while the first is delivered.
        m_manager->Notify(L"Self", 120, L"");
        m_manager->Notify(L"Self", 121, L"");
    });
    EXPECT_FALSE(probe.RanInside()) << "the unregistration waited for a pause that cannot come";
    EXPECT_FALSE(m_manager->IsControlRegistered(L"Self"));
    m_manager->Notify(L"Other", 120, L"");
    EXPECT_EQ(DeliveredAfter(L"Other"), (std::vector<std::wstring>{L"self 120 ", L"other 120 "}));
    EXPECT_TRUE(m_log->WaitForReleased(1));
    Unregister(L"other");
}

// Once the release has stopped the notification thread, a control the frame
// closes late has no pause to wait for either.
TEST_F(UIManagerTest, AControlUnregisteringAfterTheReleaseDoesNotWaitForThePause) {
    PumpProbe probe(m_frame);
    Register(L"Late", L"late");
    m_frame.RunOnFrameThread([&] { m_manager->PrepareToRelease(); });
    m_frame.RunOnFrameThread([&] { probe.Unregister(*m_manager, L"late"); });
    EXPECT_FALSE(probe.RanInside()) << "the unregistration waited for a thread that has ended";
    EXPECT_FALSE(m_manager->HasOpenControls());
    EXPECT_TRUE(m_log->WaitForReleased(1));
}

// A control on a thread of its own asks the frame, inside its notification,
// to close it, and waits for the answer: the frame's thread then serves the
// control's thread, which serves the notification thread, and that cannot
// pause before both return. The unregistration must not wait for it either.
TEST_F(UIManagerTest, AControlClosedByTheFrameInsideItsNotificationOnItsOwnThreadDoesNotWaitForThePause) {
    PumpProbe probe(m_frame);
    ApartmentRef frame;
    m_frame.RunOnFrameThread([&] { frame = CurrentApartment(); });
    const HANDLE registered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE leave = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE owner = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            const ComPtr<IDtmActiveXControl> control =
                fixtures::CreateTestControl(m_log, L"own", {}, [&](LONG kind, const std::wstring&) {
                    if (kind == 120)
                        frame->Invoke([&] {
                            probe.Unregister(*m_manager, L"own");
                            return S_OK;
                        });
                });
            m_manager->RegisterControl(L"Own", L"own", control.Get());
        }
        SetEvent(registered);
        MSG msg;
        while (MsgWaitForMultipleObjects(1, &leave, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
        CoUninitialize();
        return DWORD(0);
    });
    WaitForSingleObject(registered, INFINITE);
    m_manager->Notify(L"Own", 120, L"");
    EXPECT_FALSE(probe.RanInside()) << "the unregistration waited for a pause that cannot come";
    EXPECT_FALSE(m_manager->IsControlRegistered(L"Own"));
    EXPECT_TRUE(m_log->WaitForReleased(1));
    SetEvent(leave);
    WaitForSingleObject(owner, INFINITE);
    for (HANDLE handle : {registered, leave, owner})
        CloseHandle(handle);
}

// A frame registers a control from a thread outside any apartment, so that
// the notification thread calls the control itself, on its own stack, and
// the control unregisters there: the thread waiting for its own pause would
// pump its messages until the limit.
TEST_F(UIManagerTest, AControlUnregisteringOnTheNotificationThreadItselfDoesNotWaitForThePause) {
    constexpr UINT kProbe = WM_APP + 7;
    std::atomic<bool> pumped{true};
    std::atomic<DWORD> notifier{0};
    const fixtures::NotificationHandler unregisterHere = [&](LONG kind, const std::wstring&) {
        if (kind != 120)
            return;
        notifier = GetCurrentThreadId();
        PostThreadMessage(GetCurrentThreadId(), kProbe, 0, 0);
        m_manager->UnregisterControl(L"bare");
        MSG msg;
        pumped = !PeekMessage(&msg, nullptr, kProbe, kProbe, PM_REMOVE);
    };
    std::thread([&] {
        const ComPtr<IDtmActiveXControl> control =
            fixtures::CreateTestControl(m_log, L"bare", {}, unregisterHere);
        m_manager->RegisterControl(L"Bare", L"bare", control.Get());
    }).join();
    Register(L"Other", L"other");
    m_manager->Notify(L"Bare", 120, L"");
    EXPECT_EQ(DeliveredAfter(L"Other"), (std::vector<std::wstring>{L"bare 120 "}));
    EXPECT_NE(notifier.load(), m_frame.ThreadId());
    EXPECT_FALSE(pumped) << "the unregistration waited for its own thread's pause";
    EXPECT_FALSE(m_manager->IsControlRegistered(L"Bare"));
    EXPECT_TRUE(m_log->WaitForReleased(1));
    Unregister(L"other");
}

TEST_F(UIManagerTest, TheOpenRequestIsTheFunctionCallDocument) {
    CFunctionActiveX function(3, L"ZelmarOnlineUI.UICtrl", m_manager.get());
    EXPECT_TRUE(m_manager->OpenActiveXRequest(function));
    ASSERT_EQ(m_services.m_opened.size(), 1u);
    const std::wstring document = m_services.m_opened[0].text;
    EXPECT_NE(document.find(L"xmlns:ops=\"xschema:FDTOperationPhaseSchema.xml\""), std::wstring::npos)
        << document;
    const XmlDocument parsed = GetXMLLoader().LoadFromString(document, false, GetNullNamespaceManager());
    const XmlNode call = parsed.DocumentElement().FirstChild();
    EXPECT_EQ(call.BaseName(), L"FDTFunctionCall");
    EXPECT_EQ(parsed.DocumentElement().NamespaceUri(), L"x-schema:DTMFunctionCallSchema.xml");
    EXPECT_EQ(call.GetAttribute(L"func:functionId"), L"3");
    EXPECT_EQ(call.GetAttributeNode(L"func:functionId").NamespaceUri(), L"x-schema:DTMFunctionsSchema.xml");

    CUIManager unconnected;
    EXPECT_FALSE(unconnected.OpenActiveXRequest(function));
    EXPECT_FALSE(unconnected.CloseActiveXRequest(L"x"));
}

TEST_F(UIManagerTest, ACloseRequestReturnsAtOnceAndReachesTheFrameFromItsOwnThread) {
    const HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_services.m_onClose = [release](const std::wstring&) { WaitForSingleObject(release, 10000); };
    EXPECT_TRUE(m_manager->CloseActiveXRequest(L"invoke-7"));
    ASSERT_TRUE(m_services.WaitForClosed(1));
    SetEvent(release);
    const auto closed = m_services.Closed();
    EXPECT_EQ(closed[0].text, L"invoke-7");
    EXPECT_FALSE(closed[0].decoupled);
    EXPECT_NE(closed[0].threadId, GetCurrentThreadId());
    EXPECT_NE(closed[0].threadId, m_frame.ThreadId());
    ASSERT_TRUE(m_services.WaitForAnswered(1));
    CloseHandle(release);
}

// The DTM's end frees what a close request uses: it waits for the one the
// frame still answers, also among requests that ended before and after it,
// and refuses any asked after it.
TEST_F(UIManagerTest, TheEndOfCloseRequestsWaitsForOneRunningAndRefusesLaterOnes) {
    const HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_services.m_onClose = [release](const std::wstring& invokeId) {
        if (invokeId == L"invoke-7")
            WaitForSingleObject(release, 10000);
    };
    EXPECT_TRUE(m_manager->CloseActiveXRequest(L"invoke-6"));
    ASSERT_TRUE(m_services.WaitForAnswered(1));
    EXPECT_TRUE(m_manager->CloseActiveXRequest(L"invoke-7"));
    ASSERT_TRUE(m_services.WaitForClosed(2));
    EXPECT_TRUE(m_manager->CloseActiveXRequest(L"invoke-5"));
    ASSERT_TRUE(m_services.WaitForAnswered(2));
    std::atomic<bool> ended{false};
    std::atomic<int> answeredAtTheEnd{-1};
    DWORD enderId = 0;
    const HANDLE ender = StartThread(
        [&]() -> DWORD {
            m_manager->EndCloseRequests();
            std::lock_guard guard(m_services.m_lock);
            answeredAtTheEnd = m_services.m_closesAnswered;
            ended = true;
            return 0;
        },
        &enderId);
    ASSERT_NE(ender, nullptr);
    // The end returned, or waits (for the request, the only thing it waits for).
    while (!ended && !IsThreadAsleep(enderId))
        Sleep(1);
    SetEvent(release);
    WaitForSingleObject(ender, INFINITE);
    CloseHandle(ender);
    EXPECT_EQ(answeredAtTheEnd, 3) << "the end returned while the request ran";
    EXPECT_FALSE(m_manager->CloseActiveXRequest(L"invoke-8"));
    EXPECT_EQ(m_services.Closed().size(), 3u);
    CloseHandle(release);
}

TEST_F(UIManagerTest, CloseAllAsksForEveryControlAndGivesUpAfterAbout100ms) {
    m_manager->CloseAll();
    EXPECT_TRUE(m_services.Closed().empty());
    Register(L"A", L"a");
    Register(L"B", L"b");
    const DWORD start = GetTickCount();
    m_manager->CloseAll();
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 100u);
    EXPECT_LT(elapsed, 5000u);
    const auto closed = m_services.Closed();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].text, L"a");
    EXPECT_EQ(closed[1].text, L"b");
    EXPECT_TRUE(m_manager->HasOpenControls());
}

TEST_F(UIManagerTest, PrepareToReleaseClosesOnceAndPostsNothingAfter) {
    // This frame releases a control when asked to close it.
    m_services.m_onClose = [this](const std::wstring& invokeId) { m_manager->UnregisterControl(invokeId); };
    Register(L"A", L"a");
    Register(L"B", L"b");
    m_frame.RunOnFrameThread([&] { m_manager->PrepareToRelease(); });
    EXPECT_FALSE(m_manager->HasOpenControls());
    EXPECT_EQ(m_services.Closed().size(), 2u);
    Register(L"Late", L"late");
    m_manager->Notify(L"Late", 1, L"x");
    m_manager->NotifyAll(1, L"y");
    m_frame.RunOnFrameThread([&] { m_manager->PrepareToRelease(); });
    EXPECT_EQ(m_services.Closed().size(), 2u);
    Sleep(50);
    EXPECT_TRUE(m_log->Notifications().empty());
    Unregister(L"late");
}

// At the release, a control still open hears the ends of the work it asked
// for that were still queued (a method's, a write's, a transfer's, an edit
// action's), in order; what else waits (a method's page, a value) is dropped.
// A gate holds the notification thread until the release waits on the
// frame's thread: everything below is still queued when the release begins.
TEST_F(UIManagerTest, PrepareToReleaseDeliversTheQueuedEndsOfWorkAndDropsTheRest) {
    struct Queued {
        LONG kind;
        bool delivered;
    };
    constexpr Queued kQueued[] = {
        {5000, false}, {5001, true}, {100, false}, {552, true}, {553, true}, {503, true},
        {502, true},   {1601, true}, {506, true},  {504, true}, {505, true}, {1, false},
    };
    fixtures::NotificationGate gate(m_log, L"gate");
    ASSERT_NO_FATAL_FAILURE(HoldTheThreadBesideAWindow(gate));
    std::vector<std::wstring> expected;
    for (const Queued& queued : kQueued) {
        m_manager->Notify(L"window", queued.kind, L"x");
        if (queued.delivered)
            expected.push_back(L"window " + std::to_wstring(queued.kind) + L" x");
    }
    ApartmentRef frame;
    m_frame.RunOnFrameThread([&] { frame = CurrentApartment(); });
    std::thread opener;
    m_frame.RunOnFrameThread([&] {
        // Runs inside the release's first wait that serves calls.
        opener = std::thread([&] {
            frame->Invoke([&] {
                gate.Open();
                return S_OK;
            });
        });
        m_manager->PrepareToRelease();
    });
    opener.join();
    const std::vector<std::wstring> heard = HeardBy(L"window");
    EXPECT_EQ(heard, expected);
    Unregister(L"window");
    Unregister(L"gate");
}

// Producers keep posting while the frame's thread releases the manager with a
// slow control open: the release ends, and nothing is delivered afterwards.
TEST_F(UIManagerTest, ReleaseWhileOtherThreadsKeepPosting) {
    Register(L"Slow", L"slow", {.notificationDelay = std::chrono::milliseconds(5)});
    std::atomic<bool> stop{false};
    std::vector<HANDLE> producers;
    for (int t = 0; t < 3; ++t) {
        producers.push_back(StartThread([this, &stop] {
            while (!stop)
                m_manager->NotifyAll(120, L"1");
            return DWORD{0};
        }));
    }
    Sleep(30);
    m_frame.RunOnFrameThread([&] { m_manager->PrepareToRelease(); });
    const std::size_t delivered = m_log->Notifications().size();
    Sleep(50);
    EXPECT_EQ(m_log->Notifications().size(), delivered);
    stop = true;
    for (HANDLE producer : producers) {
        WaitForSingleObject(producer, INFINITE);
        CloseHandle(producer);
    }
    Unregister(L"slow");
}

// A control holds the notification thread past every wait of the DTM's end
// (its first removal's and the wait for the ends' delivery): the end waits
// for that control all the same, and once it returns the ends queued behind
// it still reach their window, at the DTM's end without the release hooks (on
// a plain thread) and at the release (on the frame's thread, the window's
// apartment). The gate opens once the ending thread sleeps, which it first
// does in the stop.
class ControlHoldingTheThreadAtTheEnd : public UIManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ControlHoldingTheThreadAtTheEnd, PastTheEndsWaitsLosesNoWindowItsEnds) {
    const bool release = GetParam();
    fixtures::NotificationGate gate(m_log, L"gate");
    ASSERT_NO_FATAL_FAILURE(HoldTheThreadBesideAWindow(gate));
    for (const LONG end : {5001, 552})
        m_manager->Notify(L"window", end, L"x");
    std::atomic<DWORD> ending{0};
    std::thread end([&] {
        if (!release) {
            ending = GetCurrentThreadId();
            m_manager.reset();
            return;
        }
        m_frame.RunOnFrameThread([&] {
            ending = GetCurrentThreadId();
            m_manager->PrepareToRelease();
        });
    });
    while (ending == 0 || !IsThreadAsleep(ending))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gate.Open();
    end.join();
    EXPECT_EQ(HeardBy(L"window"), (std::vector<std::wstring>{L"window 5001 x", L"window 552 x"}));
    if (release) {
        Unregister(L"window");
        Unregister(L"gate");
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, ControlHoldingTheThreadAtTheEnd, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "at_the_release" : "at_the_dtms_end");
                         });

TEST_F(UIManagerTest, AManagerDestroyedWithControlsRegisteredLetsThemGo) {
    Register(L"A", L"a");
    Register(L"B", L"b");
    m_manager->NotifyAll(1, L"x");
    m_manager.reset();
    EXPECT_TRUE(m_log->WaitForReleased(2));
}

} // namespace
