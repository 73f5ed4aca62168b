// The DTM's end (Terminate, or the frame's last release) on whatever thread
// it comes: a free-threaded window's delivery on the notification thread, a
// window's delivery on the frame's thread, the frame's answer to a call of
// device work or to the release's signal, a plain thread. A window's method
// holds the worker and another waits behind it when the end comes: the end
// frees nothing still in use (the sanitizer trees check), hangs on no thread
// that waits for it, and the window, still open, hears the ends of its work.
// Around the end: the ends reach a window the release closes, and no
// exception leaves a COM method, also one called while the DTM ends.
#include "DTMCoreTestBase.h"

#include "fixtures/NotificationGate.h"
#include "fixtures/TestControl.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/MessageLoop.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IMethodInteraction.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Apartment.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kWindowOfWork = L"window-1";
constexpr const wchar_t* kEnderWindow = L"ender-1";
constexpr LONG kEndOnThis = 7777; // what the window that ends the DTM is told to do it on

// Where the end comes, and whether it is Terminate or the last release.
enum class EndsOn {
    NotificationThread,      // a free-threaded window's delivery
    FrameThreadInADelivery,  // a window of the frame's apartment, called from the notification thread
    FrameThreadInDeviceWork, // the frame's answer to a call of device work (a method's dialog)
    FrameThreadInTheRelease, // the frame's answer to the release's signal, on the release thread
    PlainThread,             // a thread of the frame's outside any apartment
};
enum class EndBy { Terminate, LastRelease };

struct EndRow {
    const char* name;
    EndsOn where;
    EndBy how;
};

const EndRow kEnds[] = {
    {"terminate_in_a_delivery_on_the_notification_thread", EndsOn::NotificationThread, EndBy::Terminate},
    {"last_release_in_a_delivery_on_the_notification_thread", EndsOn::NotificationThread, EndBy::LastRelease},
    {"terminate_in_a_delivery_on_the_frames_thread", EndsOn::FrameThreadInADelivery, EndBy::Terminate},
    {"last_release_in_a_delivery_on_the_frames_thread", EndsOn::FrameThreadInADelivery, EndBy::LastRelease},
    {"terminate_in_the_frames_answer_to_device_work", EndsOn::FrameThreadInDeviceWork, EndBy::Terminate},
    {"last_release_in_the_frames_answer_to_device_work", EndsOn::FrameThreadInDeviceWork, EndBy::LastRelease},
    {"last_release_in_the_frames_answer_to_the_release", EndsOn::FrameThreadInTheRelease, EndBy::LastRelease},
    {"terminate_on_a_plain_thread", EndsOn::PlainThread, EndBy::Terminate},
};

void PrintTo(const EndRow& row, std::ostream* out) {
    *out << row.name;
}

// The DTM configured, with a communication.
class CallOfTheDtm : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DtmCoreOnFrame::SetUp());
        ASSERT_TRUE(Create());
        ASSERT_NO_FATAL_FAILURE(Configure());
        ASSERT_EQ(SetCommunication(), L"TRUE");
    }
};

class EndingWindows : public CallOfTheDtm {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CallOfTheDtm::SetUp());
        // The window holds no reference on the DTM: the frame's may be the last.
        OnFrame([&] {
            m_core->GetUIManager().RegisterControl(
                L"Test.Window", kWindowOfWork, fixtures::CreateTestControl(m_controls, kWindowOfWork).Get());
        });
    }

    // The window's method, asked as the window asks it; on the frame's thread.
    std::wstring CallMethod(const wchar_t* name) {
        VARIANT_BOOL result = VARIANT_FALSE;
        const HRESULT hr = m_object.As<IMethodInteraction>()->CallMethod(Bstr(kWindowOfWork).Get(),
                                                                         Bstr(name).Get(), &result);
        return FAILED(hr) ? L"fails" : result == VARIANT_TRUE ? L"TRUE" : L"FALSE";
    }
    // The window's method holds the worker; its second waits behind it.
    void HoldTheWorkerWithWorkBehind() {
        ASSERT_EQ(FromInterface([&] { return CallMethod(L"wait"); }), L"TRUE");
        ASSERT_TRUE(Operations().WaitUntilRunning());
        ASSERT_EQ(FromInterface([&] { return CallMethod(L"second"); }), L"TRUE");
    }
    // The frame lets go of the DTM but for the reference returned; on the frame's thread.
    ComPtr<IUnknown> DropFramesReferences() {
        ComPtr<IUnknown> last = m_object.As<IUnknown>();
        m_object = nullptr;
        m_dtm = nullptr;
        return last;
    }
    static bool WaitUntilTrue(const std::function<bool()>& check) {
        for (int round = 0; round < 2000 && !check(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return check();
    }

    // The end itself, on the thread the row names: `dtm` is the last
    // reference for the last release.
    void End(EndBy how, ComPtr<IUnknown>& dtm) {
        m_endThread = GetCurrentThreadId();
        if (how == EndBy::Terminate)
            m_core->Terminate();
        else
            dtm = nullptr;
        m_ended = true;
    }
    // For the last release, the test keeps no reference: the one handed
    // out here is the last.
    ComPtr<IUnknown> LastReference(EndBy how) {
        ComPtr<IUnknown> last;
        if (how == EndBy::LastRelease)
            OnFrame([&] { last = DropFramesReferences(); });
        return last;
    }
    // A window that ends the DTM inside its delivery of kEndOnThis: free-threaded
    // (registered from outside any apartment) it is called on the
    // notification thread, else on the frame's thread.
    void RegisterEnder(bool freeThreaded, EndBy how, std::shared_ptr<ComPtr<IUnknown>> dtm) {
        const fixtures::NotificationHandler onNotification = [this, how, dtm](LONG kind,
                                                                              const std::wstring&) {
            if (kind == kEndOnThis)
                End(how, *dtm);
        };
        const auto registerIt = [&] {
            m_core->GetUIManager().RegisterControl(
                L"Test.Ender", kEnderWindow,
                fixtures::CreateTestControl(m_controls, kEnderWindow, {}, onNotification).Get());
        };
        if (freeThreaded)
            std::thread(registerIt).join();
        else
            OnFrame(registerIt);
    }
    // The DTM's end on the row's thread, the window's work running and queued.
    void EndWhere(const EndRow& row) {
        m_threadsWithTheDtm = fixtures::ThreadCount();
        auto dtm = std::make_shared<ComPtr<IUnknown>>();
        switch (row.where) {
        case EndsOn::NotificationThread:
        case EndsOn::FrameThreadInADelivery: {
            ASSERT_NO_FATAL_FAILURE(HoldTheWorkerWithWorkBehind());
            RegisterEnder(row.where == EndsOn::NotificationThread, row.how, dtm);
            CUIManager& windows = m_core->GetUIManager();
            *dtm = LastReference(row.how);
            OnFrame([&] { windows.Notify(kEnderWindow, kEndOnThis, L"end"); });
            break;
        }
        case EndsOn::FrameThreadInDeviceWork:
            // The first method asks the frame's dialog from the worker; the
            // second waits behind it. Both are asked, and the frame's
            // references dropped, before the dialog reaches the frame.
            m_frame->Container().SetCallHook([this, row, dtm](const fixtures::ContainerCall& call) {
                if (call.method == L"UserDialog" && !m_ended)
                    End(row.how, *dtm);
            });
            OnFrame([&] {
                EXPECT_EQ(CallMethod(L"dialog"), L"TRUE");
                EXPECT_EQ(CallMethod(L"second"), L"TRUE");
                if (row.how == EndBy::LastRelease)
                    *dtm = DropFramesReferences();
            });
            break;
        case EndsOn::FrameThreadInTheRelease:
            ASSERT_NO_FATAL_FAILURE(HoldTheWorkerWithWorkBehind());
            m_frame->SetEventHook([this, row, dtm](const fixtures::FrameEvent& event) {
                if (event.method == L"OnPreparedToReleaseCommunication" && !m_ended)
                    End(row.how, *dtm);
            });
            OnFrame([&] {
                VARIANT_BOOL result = VARIANT_FALSE;
                EXPECT_EQ(m_dtm->PrepareToReleaseCommunication(&result), S_OK);
                EXPECT_EQ(result, VARIANT_TRUE);
                if (row.how == EndBy::LastRelease)
                    *dtm = DropFramesReferences();
            });
            break;
        case EndsOn::PlainThread:
            ASSERT_NO_FATAL_FAILURE(HoldTheWorkerWithWorkBehind());
            std::thread([&] { End(row.how, *dtm); }).join();
            break;
        }
    }

    // The window's ends of work, once `count` arrived (bounded).
    std::vector<std::wstring> EndsHeard(std::size_t count) {
        std::vector<std::wstring> ends;
        for (int round = 0; round < 2000; ++round) {
            ends.clear();
            for (const fixtures::ControlCall& call : m_controls->Calls())
                if (call.control == kWindowOfWork && call.kind == 5001)
                    ends.push_back(call.payload);
            if (ends.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ends;
    }

    std::size_t m_threadsWithTheDtm = 0; // its worker and notification threads running
    std::atomic<bool> m_ended{false};
    std::atomic<DWORD> m_endThread{0};
};

class TheDtmsEnd : public EndingWindows, public ::testing::WithParamInterface<EndRow> {};

TEST_P(TheDtmsEnd, FreesNothingInUseHangsNowhereAndTheWindowHearsItsEnds) {
    const EndRow& row = GetParam();
    // The queued method ends unrun, by the DTM's end (or the release before
    // it), in the DTM's language; the test runner's held method tells no end
    // of its own.
    const std::vector<std::wstring> expected{
        FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", WordsOf(Failure{FailureCause::Released, {}}))};
    ASSERT_NO_FATAL_FAILURE(EndWhere(row));
    ASSERT_TRUE(WaitUntilTrue([&] { return m_ended.load(); })) << "the end was never asked";
    EXPECT_NE(m_endThread.load(), 0u);
    EXPECT_EQ(EndsHeard(expected.size()), expected) << "the window missed an end of its work";
    if (row.how == EndBy::LastRelease) {
        EXPECT_TRUE(WaitUntilTrue([&] { return m_destroyed->load(); })) << "the DTM was never destroyed";
        // Torn down on a thread of its own, the DTM posted its decoupler's
        // close to the frame's thread: once its worker, notification and
        // ending threads are gone, the frame's thread takes it before the frame ends.
        EXPECT_TRUE(WaitUntilTrue([&] { return fixtures::ThreadCount() + 2 <= m_threadsWithTheDtm; }));
        OnFrame([] {});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TheDtmsEnd, ::testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndRow>& info) {
                             return std::string(info.param.name);
                         });

// A window of the frame's apartment (a scripted user interface) has work
// whose ends are still queued when the DTM ends or is released: the
// notification thread is held at a gate until the worker has stopped.
class EndsAtTheEnd : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DtmCoreOnFrame::SetUp());
        ASSERT_TRUE(Create());
        ASSERT_NO_FATAL_FAILURE(Configure());
    }
    void OpenWindow(const wchar_t* progId) {
        m_window = &UserInterface(progId);
        ASSERT_EQ(FromInterface([&] { return m_window->Register(kWindowOfWork, VARIANT_FALSE); }), L"TRUE");
    }
    void ShutTheGate() {
        m_gate.RegisterWith([&](IDtmActiveXControl* control) {
            m_core->GetUIManager().RegisterControl(L"Test.Gate", L"gate-1", control);
        });
        m_gate.Shut();
        OnFrame([&] { m_core->GetUIManager().Notify(L"gate-1", 1, L"gate"); });
        ASSERT_TRUE(m_gate.WaitUntilHolding());
    }
    // `end` on the frame's thread, the gate opened inside its first wait
    // that serves calls once the worker has stopped.
    void EndBehindTheGate(const std::function<void()>& end) {
        ApartmentRef frame;
        OnFrame([&] { frame = CurrentApartment(); });
        std::thread opener([&] {
            while (m_core->IsWorkerRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame->Invoke([&] {
                m_gate.Open();
                return S_OK;
            });
        });
        OnFrame(end);
        opener.join();
    }
    // What the window heard of the kinds, in order.
    std::vector<std::wstring> WindowHeard(std::int32_t from, std::int32_t to) {
        std::vector<std::wstring> heard;
        for (const fixtures::ControlCall& call : m_controls->Calls())
            if (call.control == m_window->ProgId() && call.kind >= from && call.kind <= to)
                heard.push_back(std::to_wstring(call.kind));
        return heard;
    }

    fixtures::ScriptedUserInterface* m_window = nullptr;
    fixtures::NotificationGate m_gate{m_controls, L"gate"};
};

// Inside the end of its queued method, delivered while the DTM's end
// (without the release hooks) takes its windows down, the window cancels its
// methods: the cancel finds no window left and answers a failure; nothing is
// thrown out of the call.
TEST_F(EndsAtTheEnd, AWindowsCancelInsideItsEndAnswersAFailureAndThrowsNothing) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    ASSERT_NO_FATAL_FAILURE(OpenWindow(L"ZelmarOnlineUI.UICtrl"));
    fixtures::ScriptedUserInterface& window = *m_window;
    ASSERT_EQ(FromInterface([&] { return window.CallMethod(L"wait", kWindowOfWork); }), L"TRUE");
    ASSERT_TRUE(Operations().WaitUntilRunning());
    ASSERT_EQ(FromInterface([&] { return window.CallMethod(L"second", kWindowOfWork); }), L"TRUE");
    // The call as the window makes it, its flag and HRESULT read as they come.
    const ComPtr<IMethodInteraction> methods = m_object.As<IMethodInteraction>();
    auto answers = std::make_shared<std::vector<std::wstring>>();
    window.SetNotificationHook([methods, answers](LONG kind, const std::wstring&) {
        if (kind != 5001)
            return;
        VARIANT_BOOL cancelled = 7;
        try {
            const HRESULT result = methods->CancelMethod(Bstr(kWindowOfWork).Get(), &cancelled);
            answers->push_back(std::to_wstring(cancelled) + (FAILED(result) ? L" failed" : L" done"));
        } catch (...) {
            answers->push_back(L"threw");
        }
    });
    ASSERT_NO_FATAL_FAILURE(ShutTheGate());
    ASSERT_NO_FATAL_FAILURE(EndBehindTheGate([&] { m_core->Terminate(); }));
    // The flag is set before anything can fail.
    EXPECT_EQ(*answers, std::vector<std::wstring>{L"0 failed"}) << "the window heard its queued method's end";
}

// The frame prepares the DTM's release and answers its request to close the
// offline window by closing it (the window unregisters). The window's two
// applies of the stored data set's edits ran, their ends queued: the window
// hears both before it is closed, the release waiting for their delivery.
TEST_F(EndsAtTheEnd, AtTheReleaseTheWindowHearsEveryEndBeforeTheFrameClosesIt) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(L"ZelmarOfflineUI.UICtrl"));
    fixtures::ScriptedUserInterface& window = *m_window;
    m_frame->Container().SetCallHook([&window](const fixtures::ContainerCall& call) {
        if (call.method == L"CloseActiveXControlRequest" && call.first == kWindowOfWork)
            window.Unregister(kWindowOfWork, VARIANT_FALSE);
    });
    ASSERT_NO_FATAL_FAILURE(ShutTheGate());
    for (int apply = 0; apply < 2; ++apply)
        ASSERT_EQ(FromInterface([&] { return window.EditAction(1, 2, kWindowOfWork); }), L"TRUE");
    ASSERT_NO_FATAL_FAILURE(EndBehindTheGate([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(m_dtm->PrepareToRelease(&result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
    }));
    m_frame->Container().SetCallHook({});
    EXPECT_EQ(WindowHeard(504, 505), (std::vector<std::wstring>{L"505", L"505"}))
        << "a window closed by the release missed an end of its work";
}

// A window asks the DTM to have it closed: the request runs on a thread of
// its own, which asks the frame (here refused) and logs the refusal. The
// frame lets go of the DTM while that thread runs, inside its answer (the end
// goes to a thread of its own), right after the window's call (the end runs
// on the frame's thread), or on a thread it starts in its answer and waits
// for there without serving calls (a frame's clean-up): the end waits for the
// request, which frees nothing it still uses (the sanitizer trees check), and
// never on a thread the request's answer waits for.
enum class LetsGo {
    InsideItsAnswer,
    AfterTheWindowsCall,
    LastReleaseOnAThreadItsAnswerWaitsFor,
    TerminateOnAThreadItsAnswerWaitsFor,
};
class ACloseRequestAtTheEnd : public CallOfTheDtm, public ::testing::WithParamInterface<LetsGo> {};

// The frame's answer lets go on a thread of its own and waits for it without
// serving calls, bounded: false when that thread was still inside the end.
bool LetGoOnAThreadTheAnswerWaitsFor(const std::function<void()>& letGo) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread letting([letGo, done] {
        letGo();
        done->set_value();
    });
    const bool inTime = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A late one returns once the answer has: the request it waits for then ends.
    if (inTime)
        letting.join();
    else
        letting.detach();
    return inTime;
}

TEST_P(ACloseRequestAtTheEnd, EndsBeforeTheDtmItUsesGoes) {
    const auto last = std::make_shared<ComPtr<IUnknown>>();
    OnFrame([&] {
        *last = m_object.As<IUnknown>();
        m_object = nullptr;
        m_dtm = nullptr;
    });
    m_frame->Container().Script(L"CloseActiveXControlRequest", S_OK, L"0");
    CDTMCoreImpl* core = m_core;
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto outOfTheEnd = std::make_shared<std::atomic<bool>>(true);
    m_frame->Container().SetCallHook([last, core, answers, outOfTheEnd](const fixtures::ContainerCall& call) {
        if (call.method != L"CloseActiveXControlRequest")
            return;
        ++*answers;
        switch (GetParam()) {
        case LetsGo::InsideItsAnswer:
            *last = nullptr;
            break;
        case LetsGo::LastReleaseOnAThreadItsAnswerWaitsFor:
            *outOfTheEnd = LetGoOnAThreadTheAnswerWaitsFor([last] { *last = nullptr; });
            break;
        case LetsGo::TerminateOnAThreadItsAnswerWaitsFor:
            *outOfTheEnd = LetGoOnAThreadTheAnswerWaitsFor([core] { core->Terminate(); });
            break;
        case LetsGo::AfterTheWindowsCall:
            break;
        }
    });
    OnFrame([&] {
        EXPECT_EQ(last->As<IDTMBaseServices>()->CloseRequest(Bstr(kWindowOfWork).Get()), S_OK);
        if (GetParam() == LetsGo::AfterTheWindowsCall)
            *last = nullptr;
    });
    if (GetParam() == LetsGo::TerminateOnAThreadItsAnswerWaitsFor) {
        for (int round = 0; round < 2000 && answers->load() == 0; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        OnFrame([&] { *last = nullptr; });
    }
    EXPECT_TRUE(WaitUntilDestroyed()) << "the DTM was never destroyed";
    EXPECT_TRUE(outOfTheEnd->load()) << "the end waited for the close request whose answer waited for it";
    EXPECT_EQ(answers->load(), 1) << "the frame was not asked once to close the window";
    m_frame->Container().SetCallHook({});
}

INSTANTIATE_TEST_SUITE_P(Cases, ACloseRequestAtTheEnd,
                         ::testing::Values(LetsGo::InsideItsAnswer, LetsGo::AfterTheWindowsCall,
                                           LetsGo::LastReleaseOnAThreadItsAnswerWaitsFor,
                                           LetsGo::TerminateOnAThreadItsAnswerWaitsFor),
                         [](const testing::TestParamInfo<LetsGo>& info) {
                             switch (info.param) {
                             case LetsGo::InsideItsAnswer:
                                 return std::string("frame_lets_go_inside_its_answer");
                             case LetsGo::AfterTheWindowsCall:
                                 return std::string("frame_lets_go_after_the_windows_call");
                             case LetsGo::LastReleaseOnAThreadItsAnswerWaitsFor:
                                 return std::string("last_release_on_a_thread_the_frames_answer_waits_for");
                             default:
                                 return std::string("terminate_on_a_thread_the_frames_answer_waits_for");
                             }
                         });

// A window's close request is in flight when the DTM ends: the frame answers
// it by closing the window (it unregisters), and the end comes on the
// frame's thread inside that answer, in a window's delivery on the
// notification thread, or on a plain thread while the answer is held. The
// end waits for the request, hangs nowhere and the DTM goes.
enum class CloseMeetsEnd {
    TerminateInsideTheAnswer,
    TerminateOnTheNotificationThread,
    TerminateOnAPlainThread,
    TerminateOnAPlainThreadDuringTheAnswer, // the answer returns once the end stopped the worker
};
class ACloseRequestMeetsTheEnd : public EndingWindows, public ::testing::WithParamInterface<CloseMeetsEnd> {};

TEST_P(ACloseRequestMeetsTheEnd, EndsOnceAndTheDtmGoes) {
    ASSERT_NO_FATAL_FAILURE(HoldTheWorkerWithWorkBehind());
    const auto last = std::make_shared<ComPtr<IUnknown>>();
    OnFrame([&] { *last = DropFramesReferences(); });
    std::atomic<int> answers{0};
    std::thread ender;
    m_frame->Container().Script(L"CloseActiveXControlRequest", S_OK, L"-1");
    m_frame->Container().SetCallHook([&](const fixtures::ContainerCall& call) {
        if (call.method != L"CloseActiveXControlRequest")
            return;
        ++answers;
        m_core->GetUIManager().UnregisterControl(kWindowOfWork);
        if (GetParam() == CloseMeetsEnd::TerminateInsideTheAnswer)
            End(EndBy::Terminate, *last);
        if (GetParam() == CloseMeetsEnd::TerminateOnAPlainThreadDuringTheAnswer) {
            ender = std::thread([&] { End(EndBy::Terminate, *last); });
            // Served calls go on meanwhile, as in a frame's message loop.
            while (m_core->IsWorkerRunning() || !m_endThread.load())
                PumpMessages();
        }
    });
    if (GetParam() == CloseMeetsEnd::TerminateOnTheNotificationThread)
        RegisterEnder(true, EndBy::Terminate, last);
    OnFrame([&] {
        EXPECT_EQ(last->As<IDTMBaseServices>()->CloseRequest(Bstr(kWindowOfWork).Get()), S_OK);
        if (GetParam() == CloseMeetsEnd::TerminateOnTheNotificationThread)
            m_core->GetUIManager().Notify(kEnderWindow, kEndOnThis, L"end");
    });
    if (GetParam() == CloseMeetsEnd::TerminateOnAPlainThread)
        std::thread([&] { End(EndBy::Terminate, *last); }).join();
    ASSERT_TRUE(WaitUntilTrue([&] { return m_ended.load(); })) << "the end was never asked";
    if (ender.joinable())
        ender.join();
    EXPECT_TRUE(WaitUntilTrue([&] { return answers.load() == 1; })) << "the close request was not asked once";
    OnFrame([&] { *last = nullptr; });
    EXPECT_TRUE(WaitUntilTrue([&] { return m_destroyed->load(); })) << "the DTM was never destroyed";
    m_frame->Container().SetCallHook({});
}

INSTANTIATE_TEST_SUITE_P(Cases, ACloseRequestMeetsTheEnd,
                         ::testing::Values(CloseMeetsEnd::TerminateInsideTheAnswer,
                                           CloseMeetsEnd::TerminateOnTheNotificationThread,
                                           CloseMeetsEnd::TerminateOnAPlainThread,
                                           CloseMeetsEnd::TerminateOnAPlainThreadDuringTheAnswer),
                         [](const testing::TestParamInfo<CloseMeetsEnd>& info) {
                             switch (info.param) {
                             case CloseMeetsEnd::TerminateInsideTheAnswer:
                                 return std::string("terminate_inside_the_frames_answer");
                             case CloseMeetsEnd::TerminateOnTheNotificationThread:
                                 return std::string("terminate_on_the_notification_thread");
                             case CloseMeetsEnd::TerminateOnAPlainThread:
                                 return std::string("terminate_on_a_plain_thread");
                             default:
                                 return std::string("terminate_on_a_plain_thread_during_the_answer");
                             }
                         });

// The frame holds a channel of the DTM and calls it; in its answer to the
// channel's request for the data set's lock, the frame lets go of the DTM
// (its last reference), or ends it on a plain thread it waits for. The frame
// may keep a channel past the DTM: the call in progress answers (the
// parameters are no valid document: refused), frees nothing still in use
// (the sanitizer trees check) and reaches no DTM that went; the DTM goes.
enum class ChannelMeetsEnd { LastReleaseInTheAnswer, TerminateOnAPlainThreadInTheAnswer };
class AChannelCallAtTheEnd : public DtmCoreOnFrame, public ::testing::WithParamInterface<ChannelMeetsEnd> {};

TEST_P(AChannelCallAtTheEnd, AnswersAndReachesNoDtmThatWent) {
    m_parts->processChannels = 1;
    ASSERT_TRUE(Create());
    ASSERT_NO_FATAL_FAILURE(Configure());
    ComPtr<IFdtChannel> channel;
    OnFrame([&] {
        ComPtr<IUnknown> collection;
        ASSERT_EQ(m_object.As<IDtmChannel>()->GetChannels(collection.Put()), S_OK);
        ASSERT_NE(collection, nullptr);
        ComPtr<IUnknown> item;
        ASSERT_EQ(collection.As<IChannelDictionary>()->GetItem(Variant(LONG{1}), item.Put()), S_OK);
        channel = item.As<IFdtChannel>();
    });
    ASSERT_NE(channel, nullptr);
    auto last = std::make_shared<ComPtr<IUnknown>>();
    OnFrame([&] {
        *last = m_object.As<IUnknown>();
        m_object = nullptr;
        m_dtm = nullptr;
    });
    CDTMCoreImpl* core = m_core;
    m_frame->Container().SetCallHook([last, core](const fixtures::ContainerCall& call) {
        if (call.method != L"LockDataSet" || !*last)
            return;
        if (GetParam() == ChannelMeetsEnd::LastReleaseInTheAnswer) {
            *last = nullptr;
        } else {
            std::thread([core] { core->Terminate(); }).join();
        }
    });
    HRESULT answer = S_OK;
    VARIANT_BOOL accepted = 7;
    OnFrame([&] {
        answer =
            channel->SetChannelParameters(Bstr(L"").Get(), Bstr(L"").Get(), Bstr(L"<x/>").Get(), &accepted);
    });
    m_frame->Container().SetCallHook({});
    EXPECT_EQ(accepted, VARIANT_FALSE);
    OnFrame([&] {
        *last = nullptr;
        channel = nullptr;
    });
    EXPECT_TRUE(WaitUntilDestroyed()) << "the DTM was never destroyed";
}

INSTANTIATE_TEST_SUITE_P(Cases, AChannelCallAtTheEnd,
                         ::testing::Values(ChannelMeetsEnd::LastReleaseInTheAnswer,
                                           ChannelMeetsEnd::TerminateOnAPlainThreadInTheAnswer),
                         [](const testing::TestParamInfo<ChannelMeetsEnd>& info) {
                             return std::string(info.param == ChannelMeetsEnd::LastReleaseInTheAnswer
                                                    ? "last_release_in_the_frames_answer"
                                                    : "terminate_on_a_plain_thread_in_the_frames_answer");
                         });

// The thread that made the DTM, where its decoupler's window lives, has
// ended when another thread lets go of the DTM: the window went with its
// thread, unmessaged, and the end frees what stood for it (the leak check of
// the sanitizer tree checks).
TEST_F(DtmCoreOnFrame, MadeOnAThreadThatEndedLeavesNothingBehindAtItsEnd) {
    ComPtr<test::TestDTMCore> dtm;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        dtm = CreateComObject<test::TestDTMCore>(Parts(), m_destroyed);
        CoUninitialize();
    }).join();
    ASSERT_NE(dtm, nullptr);
    m_created = true;
    dtm = nullptr;
    EXPECT_TRUE(*m_destroyed);
}

// A call whose body lets an exception out (here a device model that fails
// where no handler of the DTM waits) fails with E_FAIL: nothing leaves the
// COM method.
TEST_F(CallOfTheDtm, WhoseBodyThrowsFailsAndLetsNothingOut) {
    static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Optimizer().clearThrows = true;
    HRESULT answer = S_OK;
    VARIANT_BOOL done = 7;
    OnFrame([&] {
        EXPECT_NO_THROW(answer = m_object.As<IParameterAccess>()->CancelParameterReads(
                            Bstr(kWindowOfWork).Get(), VARIANT_TRUE, &done));
    });
    EXPECT_EQ(answer, E_FAIL);
    EXPECT_EQ(done, VARIANT_FALSE);
    static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Optimizer().clearThrows = false;
}

} // namespace
