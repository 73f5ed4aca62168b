// The release's last step left waiting after the frame prepared the release
// and let go of the DTM: posted to a frame's thread that then ends
// undispatched, or postponed by windows' calls that are open whenever it
// looks. Whatever the frame's thread and the windows do, the DTM and its
// decoupler must not be left behind (LeakSanitizer checks in the
// AddressSanitizer tree), and the frame must be told the release is prepared.
#include "DTMCoreTestBase.h"

#include "platform/com/PersistStreamInit.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using test::DtmCoreOnFrame;

// The controls the windows pass when they register: the DTM's question to
// one is where its call stays open. Call k returns once call k+1 has asked,
// or once the test stops the windows. Not counted.
class RelayControl final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        std::unique_lock guard(m_lock);
        const long mine = ++m_asked;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return m_asked > mine || m_stopped; });
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    long Asked() {
        std::lock_guard guard(m_lock);
        return m_asked;
    }
    // Returns once `count` calls asked, or a call was refused, or the test stopped them.
    void AwaitAsked(long count) {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_asked >= count || m_refused > 0 || m_stopped; });
    }
    void NoteRefused() {
        std::lock_guard guard(m_lock);
        ++m_refused;
        m_changed.notify_all();
    }
    long Refused() {
        std::lock_guard guard(m_lock);
        return m_refused;
    }
    void Stop() {
        std::lock_guard guard(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }
    bool Stopped() {
        std::lock_guard guard(m_lock);
        return m_stopped;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_asked = 0;
    long m_refused = 0;
    bool m_stopped = false;
};

class LastStepLeftWaiting : public DtmCoreOnFrame {
protected:
    // The frame prepares the release and lets go while `window` (started
    // here, on a thread of its own) has a call open that asks `control`:
    // the last step, which comes after this, finds it open.
    bool PrepareWithACallOpen(RelayControl& control, std::thread& window,
                              const std::function<void()>& calls) {
        bool prepared = false;
        OnFrame([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            prepared = SUCCEEDED(m_dtm->PrepareToRelease(&result)) && result == VARIANT_TRUE;
            m_object = nullptr;
            m_dtm = nullptr;
            window = std::thread(calls);
            control.AwaitAsked(1);
        });
        OnFrame([] {}); // the last step looked and found the call open
        return prepared;
    }
    bool WaitUntilGone() {
        for (int round = 0; round < 500 && !*m_destroyed; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return *m_destroyed;
    }
};

// The frame's own thread (an apartment of the frame's, not the simulated
// frame's loop) makes the DTM, prepares its release and lets go of it, then
// ends undispatched: the close request the release posted lands before the
// thread's end and is never dispatched.
TEST_F(LastStepLeftWaiting, APreparedReleaseWhoseThreadEndsUndispatchedLeavesNoDtm) {
    HRESULT environment = E_FAIL;
    HRESULT prepared = E_FAIL;
    VARIANT_BOOL preparedResult = VARIANT_FALSE;
    const HANDLE thread = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            ComPtr<test::TestDTMCore> object = CreateComObject<test::TestDTMCore>(Parts(), m_destroyed);
            if (object) {
                const ComPtr<IDtm> dtm = object.As<IDtm>();
                VARIANT_BOOL result = VARIANT_FALSE;
                if (SUCCEEDED(object.As<IPersistStreamInit>()->InitNew()) &&
                    SUCCEEDED(dtm->Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result)))
                    environment = result == VARIANT_TRUE ? S_OK : S_FALSE;
                prepared = dtm->PrepareToRelease(&preparedResult);
            }
        } // the frame's references go; nothing is dispatched on this thread any more
        CoUninitialize();
        return DWORD{0};
    });
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_EQ(environment, S_OK);
    ASSERT_EQ(prepared, S_OK);
    ASSERT_EQ(preparedResult, VARIANT_TRUE);
    EXPECT_TRUE(WaitUntilGone()) << "the DTM outlived the frame's references and the thread its release was "
                                    "posted to";
}

// The simulated frame's own road: the frame prepares the release and lets go
// while a window's call (from a thread of the window's) is open, so the last
// step waits for it on a new decoupler of the frame's thread; the frame then
// ends its thread (its loop quits) before the call returns, and the call's
// return posts the last step to a thread that is gone.
TEST_F(LastStepLeftWaiting, ALastStepWaitingForACallWhenTheFramesThreadEndsLeavesNoDtm) {
    ASSERT_TRUE(Create());
    ASSERT_NO_FATAL_FAILURE(Configure());
    ComPtr<IDTMBaseServices> windowsServices;
    OnFrame([&] { windowsServices = m_object.As<IDTMBaseServices>(); });
    RelayControl control;
    HRESULT registered = S_OK;
    std::thread window;
    ASSERT_TRUE(PrepareWithACallOpen(control, window, [&] {
        VARIANT_BOOL done = VARIANT_FALSE;
        registered = windowsServices->RegisterActiveXControl(
            Bstr(L"Test.Window").Get(), Bstr(L"late-1").Get(), &control, VARIANT_FALSE, &done);
    }));
    EXPECT_FALSE(*m_destroyed);
    // The frame ends its thread; the test goes on with a frame of its own.
    m_frame = std::make_unique<fixtures::SimulatedFrame>(m_transmitter);
    control.Stop();
    window.join();
    windowsServices = nullptr;
    EXPECT_TRUE(WaitUntilGone())
        << "the DTM outlived the frame's thread its last step was posted to (call answered " << std::hex
        << registered << ")";
}

// The frame prepares the release and lets go while two windows call the DTM
// from threads of their own, each call returning only once the next has
// entered: at no moment is no call open. The last step found a call open; it
// must not wait for as long as the windows go on.
TEST_F(LastStepLeftWaiting, TheFrameIsToldTheReleaseIsPreparedWhileTheWindowsGoOnCalling) {
    constexpr long kCallsAfterTheLook = 200;
    ASSERT_TRUE(Create());
    ASSERT_NO_FATAL_FAILURE(Configure());
    ComPtr<IDTMBaseServices> services;
    OnFrame([&] { services = m_object.As<IDTMBaseServices>(); });
    RelayControl control;
    // A window's thread: registers again and again until refused or stopped.
    const auto window = [&](const wchar_t* invokeId) {
        while (!control.Stopped()) {
            VARIANT_BOOL done = VARIANT_FALSE;
            if (services->RegisterActiveXControl(Bstr(L"Test.Window").Get(), Bstr(invokeId).Get(), &control,
                                                 VARIANT_FALSE, &done) == RPC_E_DISCONNECTED) {
                control.NoteRefused();
                return;
            }
        }
    };
    std::thread first;
    std::thread second;
    const bool prepared = PrepareWithACallOpen(control, first, [&] { window(L"window-1"); });
    second = std::thread(window, L"window-2");
    const long looked = control.Asked();
    // The windows go on for a bounded number of calls; the frame must hear
    // the release prepared meanwhile (or the windows be refused).
    bool told = false;
    for (long asked = looked; asked < looked + kCallsAfterTheLook && control.Refused() == 0; ++asked) {
        control.AwaitAsked(asked + 1);
        told = !m_frame->Events(L"OnPreparedToRelease").empty();
        if (told)
            break;
        OnFrame([] {}); // the frame's thread gets its turn at every call
    }
    const long callsMeanwhile = control.Asked() - looked;
    const bool refusedWhileCalling = control.Refused() > 0;
    control.Stop();
    first.join();
    second.join();
    services = nullptr;
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(told || refusedWhileCalling)
        << "after " << callsMeanwhile
        << " overlapping calls of windows the release's last step still waits: the frame is not told "
           "the release is prepared and the DTM does not end while a window calls";
    EXPECT_TRUE(WaitUntilDestroyed());
    EXPECT_EQ(m_frame->Events(L"OnPreparedToRelease").size(), 1u);
}

} // namespace
