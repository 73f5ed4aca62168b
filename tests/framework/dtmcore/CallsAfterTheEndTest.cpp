// Calls that reach the DTM once its end has begun: the release's last step
// found no call open, or the DTM was terminated. A window or a frame may
// still hold the DTM's interfaces and call them from any thread: each call
// answers RPC_E_DISCONNECTED with its out parameters empty, and none reads
// what the end frees (the sanitizer trees check).
#include "DTMCoreTestBase.h"

#include "fixtures/TestControl.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IParameterAccess.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kWindowsKind = L"ZelmarOnlineUI.UICtrl";

class CallsAfterTheEnd : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DtmCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(MakeConfigured());
    }
    void MakeConfigured() {
        ASSERT_TRUE(Create());
        ASSERT_NO_FATAL_FAILURE(Configure());
    }
    // The frame prepares the release, calls `then` on its thread and lets
    // go of its references; the last step runs on the frame's thread once
    // this work has returned.
    bool ReleaseByTheFrame(const std::function<void()>& then = {}) {
        bool prepared = false;
        OnFrame([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            prepared = SUCCEEDED(m_dtm->PrepareToRelease(&result)) && result == VARIANT_TRUE;
            if (then)
                then();
            m_object = nullptr;
            m_dtm = nullptr;
        });
        return prepared;
    }
    // One layout asked as a window asks it; the text is null unless answered.
    static HRESULT AskLayout(IParameterAccess& access, bool& gotText) {
        BSTR layout = reinterpret_cast<BSTR>(&access); // anything but null: a refusal must empty it
        const HRESULT answer = access.GetLayoutDescription(Bstr(kWindowsKind).Get(), 2, &layout);
        gotText = layout != nullptr;
        if (SUCCEEDED(answer))
            SysFreeString(layout);
        return answer;
    }
};

// Each kind of out parameter a COM method of the DTM has, filled with
// something else first: a refused call empties it.
TEST_F(CallsAfterTheEnd, AnswerDisconnectedWithEveryOutEmptied) {
    ComPtr<IUnknown> kept;
    OnFrame([&] { kept = m_object.As<IUnknown>(); });
    ASSERT_TRUE(ReleaseByTheFrame());
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
    OnFrame([] {}); // the last step, which told it, has returned

    {
        struct Case {
            const char* what;
            std::function<HRESULT()> call;
            std::function<bool()> emptied;
        };
        VARIANT_BOOL flag = 7;
        BSTR text = reinterpret_cast<BSTR>(&flag);
        LONG number = 7;
        IUnknown* channelsOut = kept.Get(); // not owned here: a refusal must release nothing
        VARIANT value;
        value.vt = VT_I4;
        const ComPtr<IDtm> dtm = kept.As<IDtm>();
        const ComPtr<IParameterAccess> access = kept.As<IParameterAccess>();
        const ComPtr<IDTMBaseServices> services = kept.As<IDTMBaseServices>();
        const ComPtr<IDtmChannel> channel = kept.As<IDtmChannel>();
        ASSERT_TRUE(dtm && access && services && channel);
        const Case cases[] = {
            {"VARIANT_BOOL", [&] { return dtm->Config(Bstr(L"").Get(), &flag); }, [&] { return flag == 0; }},
            {"BSTR", [&] { return access->GetLayoutDescription(Bstr(kWindowsKind).Get(), 2, &text); },
             [&] { return text == nullptr; }},
            {"LONG", [&] { return access->GetParameterSetId(Bstr(L"").Get(), &number); },
             [&] { return number == 0; }},
            {"VARIANT", [&] { return services->GetItem(Bstr(L"x").Get(), &value); },
             [&] { return value.vt == VT_EMPTY; }},
            {"interface", [&] { return channel->GetChannels(&channelsOut); },
             [&] { return channelsOut == nullptr; }},
            {"none", [&] { return dtm.As<IPersistStreamInit>()->InitNew(); }, [] { return true; }},
        };
        for (const Case& c : cases) {
            HRESULT answer = S_OK;
            // From a plain thread, as a free-threaded window calls.
            std::thread([&] { answer = c.call(); }).join();
            EXPECT_EQ(answer, RPC_E_DISCONNECTED) << c.what;
            EXPECT_TRUE(c.emptied()) << c.what;
        }
    } // the interfaces asked for here go before the last reference
    OnFrame([&] { kept = nullptr; });
    EXPECT_TRUE(WaitUntilDestroyed());
}

// The last step tells the frame the release is prepared after it found no
// call open and before the DTM's end frees anything: a call made in the
// frame's answer, from a thread the frame waits for, already comes after.
TEST_F(CallsAfterTheEnd, ACallInTheFramesAnswerToTheLastStepsSignalIsRefused) {
    ComPtr<IParameterAccess> kept;
    OnFrame([&] { kept = m_object.As<IParameterAccess>(); });
    HRESULT answer = S_OK;
    bool gotText = true;
    int asked = 0;
    m_frame->SetEventHook([&](const fixtures::FrameEvent& event) {
        if (event.method != L"OnPreparedToRelease")
            return;
        ++asked;
        std::thread([&] { answer = AskLayout(*kept, gotText); }).join();
    });
    ASSERT_TRUE(ReleaseByTheFrame());
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
    OnFrame([&] { m_frame->SetEventHook({}); });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answer, RPC_E_DISCONNECTED);
    EXPECT_FALSE(gotText);
    OnFrame([&] { kept = nullptr; });
    EXPECT_TRUE(WaitUntilDestroyed());
}

// The DTM's end without the release (Terminate, as the last release runs it)
// refuses the calls that come after it as the release's last step does.
TEST_F(CallsAfterTheEnd, AfterTerminateACallIsRefused) {
    ComPtr<IParameterAccess> kept;
    OnFrame([&] {
        kept = m_object.As<IParameterAccess>();
        m_core->Terminate();
    });
    HRESULT answer = S_OK;
    bool gotText = true;
    std::thread([&] { answer = AskLayout(*kept, gotText); }).join();
    EXPECT_EQ(answer, RPC_E_DISCONNECTED);
    EXPECT_FALSE(gotText);
    OnFrame([&] { kept = nullptr; });
    EXPECT_TRUE(WaitUntilDestroyed());
}

// Threads that each hold the DTM call it in a loop from the moment the frame
// prepared its release (before, a call under way refuses it as busy) until
// they are refused or have made their share: every answer is the layout or
// the refusal, and once one thread was refused no call is answered again.
// Rounds, each with a DTM of its own, move the race across the last step's
// look at the open calls.
TEST_F(CallsAfterTheEnd, RacingTheReleasesLastStepFromPlainThreadsReadNothingItFrees) {
    constexpr int kRounds = 12;
    constexpr int kCallers = 3;
    constexpr int kMostCallsEach = 500;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            m_destroyed = std::make_shared<std::atomic<bool>>(false);
            ASSERT_NO_FATAL_FAILURE(MakeConfigured());
        }
        std::vector<ComPtr<IParameterAccess>> held(kCallers);
        OnFrame([&] {
            for (auto& access : held)
                access = m_object.As<IParameterAccess>();
        });
        std::atomic<bool> refusedOnce{false};
        std::atomic<bool> go{false};
        std::atomic<bool> stop{false}; // the release failed: nothing will refuse them
        std::atomic<int> unexpected{0};
        std::atomic<int> answeredAfterARefusal{0};
        std::atomic<int> calling{0};
        std::vector<std::thread> callers;
        for (auto& access : held) {
            callers.emplace_back([&, access = access.Get()] {
                ++calling;
                while (!go.load() && !stop.load())
                    std::this_thread::yield();
                // Bounded: the last step runs only once no call is open, and
                // callers whose calls always overlap would hold it off.
                for (int call = 0; call < kMostCallsEach && !stop.load(); ++call) {
                    bool gotText = false;
                    const bool refusedBefore = refusedOnce.load();
                    const HRESULT answer = AskLayout(*access, gotText);
                    if (answer == RPC_E_DISCONNECTED && !gotText) {
                        refusedOnce = true;
                        return;
                    }
                    if (answer != S_OK || !gotText)
                        ++unexpected;
                    if (refusedBefore)
                        ++answeredAfterARefusal;
                    if (unexpected.load() > 0)
                        return;
                }
            });
        }
        while (calling.load() < kCallers)
            std::this_thread::yield();
        const bool released = ReleaseByTheFrame([&] { go = true; });
        if (!released)
            stop = true;
        for (auto& caller : callers)
            caller.join();
        EXPECT_TRUE(released) << "round " << round;
        EXPECT_EQ(unexpected.load(), 0) << "round " << round;
        EXPECT_EQ(answeredAfterARefusal.load(), 0) << "round " << round;
        EXPECT_FALSE(*m_destroyed) << "the callers still hold it";
        OnFrame([&] { held.clear(); });
        EXPECT_TRUE(WaitUntilDestroyed()) << "round " << round;
        if (HasFailure())
            return;
    }
}

// A window registered with the DTM asks its layout from a thread of its own,
// from the frame's answer to the release's close request on, as a window's
// timer would until the window is gone: its calls that come after the end
// began are refused, not run.
TEST_F(CallsAfterTheEnd, AWindowTheReleaseClosesIsRefusedFromTheEndOn) {
    ComPtr<IParameterAccess> windowsAccess;
    OnFrame([&] {
        m_core->GetUIManager().RegisterControl(kWindowsKind, L"window-1",
                                               fixtures::CreateTestControl(m_controls, L"window-1").Get());
        windowsAccess = m_object.As<IParameterAccess>();
    });
    std::atomic<bool> closed{false};
    std::atomic<int> unexpected{0};
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false}; // the release failed: nothing will refuse it
    m_frame->Container().SetCallHook([&](const fixtures::ContainerCall& call) {
        if (call.method == L"CloseActiveXControlRequest")
            closed = true; // the window's next tick
    });
    std::thread window([&, access = windowsAccess.Get()] {
        started = true;
        while (!closed.load() && !stop.load())
            std::this_thread::yield();
        while (!stop.load()) {
            bool gotText = false;
            const HRESULT answer = AskLayout(*access, gotText);
            if (answer == RPC_E_DISCONNECTED && !gotText)
                return;
            if (answer != S_OK || !gotText)
                ++unexpected;
            if (unexpected.load() > 0)
                return;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    const bool released = ReleaseByTheFrame();
    if (!released)
        stop = true;
    window.join();
    EXPECT_TRUE(released);
    m_frame->Container().SetCallHook({});
    EXPECT_TRUE(closed.load()) << "the release closed no window";
    EXPECT_EQ(unexpected.load(), 0);
    OnFrame([&] { windowsAccess = nullptr; });
    EXPECT_TRUE(WaitUntilDestroyed());
}

} // namespace
