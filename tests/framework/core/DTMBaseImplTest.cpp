// The framework object of a DTM against the simulated frame: start-up with the
// satellite library, the frame's interfaces, status, signals, container
// services, topology and termination.
#include "framework/core/DTMBaseImpl.h"

#include "fixtures/DocumentText.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TemporaryRegistry.h"
#include "framework/CaughtException.h"
#include "framework/LogCapture.h"
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/foundation/AuditTrailEvent.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/IDecoupledMessages.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/MessageDecoupler.h"
#include "framework/foundation/UserDialog.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/topology/Channel.h"
#include "framework/topology/IChannelOwner.h"
#include "platform/com/Activation.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IDtmAuditTrailEvents.h"
#include "platform/fdt/IDtmEvents.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Thread.h"
#include "ui/text/FdtEnumerations.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

using fixtures::FrameService;
using test::CaughtFrom;

// Only the address of this constant matters. Initialize receives it as a pointer into a module and
// looks for the satellite library beside that module, so passing it makes the test executable's
// own folder the place that is searched. The value 0 is not read in these tests.
const char kInThisExecutable = 0;
constexpr HRESULT kFailure = E_FAIL; // logged as -2147467259

// Supplies the two texts the framework object asks its host for. They are fixed so that
// GetLogContext and GetVersionInfo can be compared word for word once Initialize has taken the
// callback.
class Hooks : public IDTMBaseCallback {
public:
    std::wstring Callback_GetLogContext() override { return L"TT-1"; }
    std::wstring Callback_GetVersionInfo() override { return L"1.0.0"; }
};

// What the framework base object will be for the channels.
class ChannelOwner : public IChannelOwner {
public:
    explicit ChannelOwner(CDTMBaseImpl& impl) : m_impl(impl) {}
    // One framework object plays all three roles: status, notification and container services are
    // base interfaces of CDTMBaseImpl, so a channel that uses any of them acts on the same state
    // and the same frame connection.
    IDTMStatus& GetStatus() override { return m_impl; }
    IDTMNotification& GetNotification() override { return m_impl; }
    IContainerServices& GetContainerServices() override { return m_impl; }
    // Locking goes through the persistence manager, not through the container service LockDataSet
    // on the same object, which would pass the request straight to the frame and is tested on its
    // own.
    bool LockDataSet() override { return m_impl.GetPersistenceManager().LockDataSet(); }
    bool UnlockDataSet() override { return m_impl.GetPersistenceManager().UnlockDataSet(); }
    IRepository& GetRepository() override { return m_impl.GetPersistenceManager().GetRepository(); }
    // Channel calls are admitted without a check here, so a refusal seen in a channel test comes
    // from the channel or the framework object and not from this owner. LeaveCall therefore has
    // nothing to undo.
    bool EnterCall() override { return true; }
    void LeaveCall() override {}

private:
    // Held by reference and not owned, so the framework object has to outlive this owner and the
    // channels that point to the owner.
    CDTMBaseImpl& m_impl;
};

// Runs `work` on a thread of its own that joined an apartment, as the DTM's
// worker and notification threads do.
void OnDtmThread(const std::function<void()>& work) {
    // Capturing by reference works because the function joins before it returns, so `work` and
    // whatever it captured outlive the thread. The apartment is joined before the work and left
    // after it on the same thread, as COM requires these calls in pairs per thread.
    std::thread thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        work();
        CoUninitialize();
    });
    // The join blocks the calling thread and dispatches no messages meanwhile. Work that waits for
    // an answer from the calling thread would therefore never finish; calls to the frame do finish
    // because the simulated frame runs a thread of its own.
    thread.join();
}

// Gives each test an initialised framework object next to a simulated frame, but not yet connected
// to it. Tests that need the frame call Connect themselves, which lets others check what happens
// without a container, a system tag or a chosen FDT version.
class FrameworkObject : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the test can borrow anything. The count belongs to the process and not to
        // the object, so TearDown can only restore this earlier value and may not assume zero.
        m_borrowedBefore = CDTMBaseImpl::GetBorrowingCount();
        // The last argument is the message decoupler. It is null here, so tests of decoupled
        // requests build their own object with a real one.
        m_impl->Initialize(&m_hooks, nullptr, &kInThisExecutable, nullptr);
    }
    void TearDown() override {
        // Expects an object that is still initialised. A test that calls Terminate in its body
        // therefore initialises again at its end; otherwise this would be one Terminate too many,
        // which is logged as an imbalance.
        m_impl->Terminate();
        // The borrowing count is shared by the process; even out what a test left.
        while (CDTMBaseImpl::GetBorrowingCount() > m_borrowedBefore)
            m_impl->ReleaseDTMForSystemTag(L"");
        // Both loops rely on each call moving the count by one although no DTM has an empty tag: a
        // lookup that finds nothing still counts as a borrowing. For example, a count of 3 against
        // 4 before the test takes one call here.
        while (CDTMBaseImpl::GetBorrowingCount() < m_borrowedBefore)
            m_impl->GetDTMForSystemTag(L"");
    }

    // Environment as the frame gives it.
    void Connect(std::int32_t fdtVersion = 0) {
        m_impl->SetFdtVersion(fdtVersion);
        m_impl->SetSystemTag(L"TAG");
        // The container comes last because SetContainer throws when the frame has no schema path.
        // Version and system tag are then already in place, and a test that catches the error can
        // go on with the object.
        m_impl->SetContainer(m_frame.GetContainer().Get());
    }
    std::vector<fixtures::ContainerCall> Calls(const wchar_t* method) const {
        return m_frame.Container().Calls(method);
    }

    // A test control registered with the UI manager under the name, made on the frame's thread.
    void RegisterControl(const std::wstring& name) {
        // The control is handed to the UI manager on the same thread that made it. The control log
        // is shared by the controls of a test, so entries of several controls end up in one list,
        // each starting with the control's name.
        m_frame.RunOnFrameThread([&] {
            const ComPtr<IDtmActiveXControl> control = fixtures::CreateTestControl(m_controls, name);
            m_impl->GetUIManager().RegisterControl(name, name, control.Get());
        });
    }
    // The notifications delivered up to a marker sent to the control last.
    std::vector<std::wstring> DeliveredTo(const std::wstring& control) {
        // Notifications arrive asynchronously, so the list cannot be read straight after the
        // setters. The marker is queued behind them under a kind the tests use for nothing else;
        // once it has arrived, the earlier notifications to this control have arrived too.
        m_impl->GetUIManager().Notify(control, 9999, L"end");
        std::unique_lock guard(m_controls->lock);
        // The wait is limited to ten seconds, so a marker that gets lost leads to a failed
        // comparison in the calling test instead of a test run that hangs.
        m_controls->changed.wait_for(guard, std::chrono::seconds(10), [&] {
            return std::any_of(m_controls->calls.begin(), m_controls->calls.end(),
                               [](const fixtures::ControlCall& call) { return call.kind == 9999; });
        });
        guard.unlock();
        std::vector<std::wstring> delivered = m_controls->Notifications();
        // The marker is recorded like any other notification, for the control `ui` as an entry
        // with kind 9999 and the text `end`. It is the last entry and is dropped so that callers
        // compare only what they caused.
        if (!delivered.empty())
            delivered.pop_back();
        return delivered;
    }

    // The order of the members matters, since they are destroyed in reverse. The framework object
    // goes before the hooks and the frame it points to, the frame goes before the transmitter it
    // was built on, and the temporary registry is the last to go.
    TemporaryRegistry m_registry;
    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame{m_transmitter};
    std::shared_ptr<fixtures::ControlLog> m_controls = std::make_shared<fixtures::ControlLog>();
    Hooks m_hooks;
    std::unique_ptr<CDTMBaseImpl> m_impl = std::make_unique<CDTMBaseImpl>();
    std::int32_t m_borrowedBefore = 0;
};

// ---------------------------------------------------------------------------
// Start-up

// A folder holding a library under the satellite's name that registers some
// other class, and a loaded library in the same folder to stand for the DTM.
class ForeignSatelliteFolder {
public:
    ForeignSatelliteFolder() {
        // Needs ZELMAR_TEST_BIN to be set: building a path from a null pointer is undefined. The
        // test that uses this class asserts the variable before it creates the folder.
        const std::filesystem::path component =
            std::filesystem::path(std::getenv("ZELMAR_TEST_BIN")) / "libZelmarTestComponent.so";
        std::filesystem::copy_file(component, m_folder.Path() / "libHost.so");
        // The same component is copied a second time under the name Initialize searches for. The
        // satellite is thus found and can be loaded, but the class it registers is not the channel
        // dictionary, which separates this case from a missing file.
        std::filesystem::copy_file(component, m_folder.Path() / WideToUtf8(CDTMBaseImpl::kSatelliteLibrary));
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL
        // keeps the copy's exports out of the global symbol scope, so they cannot stand in for
        // symbols of the same name elsewhere in the process.
        m_host = dlopen((m_folder.Path() / "libHost.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // The destructor body runs before the members are destroyed, so the library is closed while
    // its folder still exists.
    ~ForeignSatelliteFolder() {
        if (m_host)
            dlclose(m_host);
    }
    // Any address inside the loaded copy would identify it as the module; an exported function is
    // simply one that dlsym can find by name. The result is null when the library could not be
    // loaded.
    const void* Module() const { return m_host ? dlsym(m_host, "DllCanUnloadNow") : nullptr; }

private:
    TempFolder m_folder;
    void* m_host = nullptr;
};

TEST(FrameworkObjectStartUp, RegistersTheSatelliteOnlyWhenTheDictionaryClassIsMissing) {
    ASSERT_NE(std::getenv("ZELMAR_TEST_BIN"), nullptr);
    const ForeignSatelliteFolder foreign;
    struct Case {
        const char* name;
        const void* module;
        WORD code;
        const wchar_t* location;
        const wchar_t* details;
    };
    // The four rows differ in what is found beside the module. With no satellite the error comes
    // from SelfRegistration and has no details; with no module, or with a satellite that lacks the
    // class, registration does not fail itself, and Initialize reports the class it could not
    // create.
    const Case cases[] = {
        {"beside the DTM", &kInThisExecutable, 0, L"", L""},
        {"no module: nothing registered", nullptr, ErrorCode::kComObjectCreationFailed,
         L"CDTMBaseImpl::Initialize", L"CChannelDictionary"},
        {"no satellite beside the module", reinterpret_cast<const void*>(&::getpid),
         ErrorCode::kComObjectCreationFailed, L"CDTMBaseImpl::SelfRegistration", L""},
        {"a satellite without the dictionary", foreign.Module(), ErrorCode::kComObjectCreationFailed,
         L"CDTMBaseImpl::Initialize", L"CChannelDictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own registry. Otherwise the dictionary class registered by the
        // first case would still be found by the later ones, and their failures would not occur.
        TemporaryRegistry registry;
        Hooks hooks;
        CDTMBaseImpl impl;
        const CBaseException error = CaughtFrom([&] { impl.Initialize(&hooks, nullptr, c.module, nullptr); });
        EXPECT_EQ(error.HasError() ? error.GetCode() : 0, c.code);
        // The location is searched for as a part of the text, because it may name more than one
        // place. For the successful row the expected text is empty, which find reports at position
        // 0, so the same check passes without a special case.
        EXPECT_NE(error.GetLocation().find(c.location), std::wstring::npos)
            << WideToUtf8(error.GetLocation());
        EXPECT_EQ(error.GetDetails(), c.details);
        EXPECT_EQ(impl.GetChannelDictionary() != nullptr, c.code == 0);
        // Terminate is called after a failed Initialize as well. The initialisation count is
        // shared by the process, and a later test requires it to be zero when it starts.
        impl.Terminate();
    }
}

// A frame that starts its first DTMs at once on several threads: each finds
// the satellite's dictionary class, or registers it once for all; none
// rewrites a registration another is reading or writing.
TEST(FrameworkObjectStartUp, DtmsStartingAtOnceOnSeveralThreadsAllFindTheDictionary) {
    constexpr int kThreads = 6;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // A new registry per round puts the class back to unregistered, so each of the four rounds
        // repeats the race for the first registration. With a shared registry only the first round
        // would have one.
        TemporaryRegistry registry;
        // Serves as a starting gate. Each thread builds its objects, lowers the counter and spins
        // until it reaches zero, so the six calls of Initialize begin as close together as
        // possible and not in the order the threads were created.
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> starts;
        for (int i = 0; i < kThreads; ++i) {
            starts.emplace_back([&] {
                Hooks hooks;
                CDTMBaseImpl impl;
                --waiting;
                while (waiting > 0)
                    std::this_thread::yield();
                const CBaseException error =
                    CaughtFrom([&] { impl.Initialize(&hooks, nullptr, &kInThisExecutable, nullptr); });
                EXPECT_FALSE(error.HasError()) << WideToUtf8(error.GetLocation());
                EXPECT_NE(impl.GetChannelDictionary(), nullptr);
                impl.Terminate();
            });
        }
        // The threads use `waiting` by reference and the registry of this round, so they have to
        // be joined before either goes out of scope.
        for (std::thread& start : starts)
            start.join();
    }
}

TEST(FrameworkObjectStartUp, WiresTheMembersAndStartsAsFdt12) {
    TemporaryRegistry registry;
    Hooks hooks;
    CDTMBaseImpl impl;
    EXPECT_EQ(impl.GetFdtVersion(), 0);
    EXPECT_EQ(impl.GetVersionExtender(), nullptr);
    // Before Initialize there is no callback to ask, so the version text is refused with
    // kClassNotInitialized. The plain FDT version can already be read and is 0, while the adapter
    // for it does not exist yet.
    EXPECT_EQ(CaughtFrom([&] { impl.GetVersionInfo(); }).GetCode(), ErrorCode::kClassNotInitialized);

    // The counter is static and may include other objects, so the test compares with the value
    // found here: one more after Initialize, and the same value again after Terminate.
    const std::int32_t initialised = CDTMBaseImpl::GetInitializationCount();
    impl.Initialize(&hooks, nullptr, &kInThisExecutable, nullptr);
    EXPECT_EQ(CDTMBaseImpl::GetInitializationCount(), initialised + 1);
    ASSERT_NE(impl.GetVersionExtender(), nullptr);
    EXPECT_EQ(impl.GetVersionExtender()->GetVersionIndex(), 0);
    EXPECT_EQ(impl.GetVersionInfo(), L"1.0.0");
    EXPECT_EQ(impl.GetLogContext(), L"TT-1");
    // Right after Initialize the object uses the adapter with index 0, which permits LockDataSet
    // in the state Up. The adapter for version 1 refuses the same call, so this line also shows
    // which of the two is active.
    EXPECT_NO_THROW(impl.VerifyCondition(EFrameFeature::IFdtContainer_LockDataSet));
    EXPECT_TRUE(impl.GetParameterDocument().GetParameters().find(L"DtmDevice") != std::wstring::npos);
    impl.Terminate();
    EXPECT_EQ(CDTMBaseImpl::GetInitializationCount(), initialised);
}

// ---------------------------------------------------------------------------
// The frame's interfaces

TEST_F(FrameworkObject, TheContainerOffersItsInterfacesToTheGetters) {
    struct Case {
        const char* name;
        bool events, events2, scan, auditTrail;
    };
    // The rows run against the same object, and each one connects again. Going from `everything`
    // to `only the container` therefore also checks that SetContainer drops the interfaces of the
    // earlier connection when the frame no longer offers them.
    const Case cases[] = {
        {"everything", true, true, true, true},
        {"only the container", false, false, false, false},
        {"events without the rest", true, false, false, false},
        {"audit trail and scan", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.OfferDtmEvents(c.events);
        m_frame.OfferDtmEvents2(c.events2);
        m_frame.Container().Offer(FrameService::ScanEvents, c.scan);
        m_frame.Container().Offer(FrameService::AuditTrail, c.auditTrail);
        Connect();
        // The getters return a reference that the caller has to release. Adopt takes it over
        // without adding another one, so it is released at the end of the expression. The
        // communication stays null throughout because Connect does not set it.
        EXPECT_EQ(ComPtr<IFdtCommunication>::Adopt(m_impl->GetFdtCommunication()), nullptr);
        EXPECT_NE(ComPtr<IFdtContainer>::Adopt(m_impl->GetFdtContainer()), nullptr);
        EXPECT_NE(ComPtr<IFdtContainer>::Adopt(m_impl->GetFrameActiveX()), nullptr);
        EXPECT_EQ(ComPtr<IDtmEvents>::Adopt(m_impl->GetDtmEvents()) != nullptr, c.events);
        EXPECT_EQ(ComPtr<IDtmEvents2>::Adopt(m_impl->GetDtmEvents2()) != nullptr, c.events2);
        EXPECT_EQ(ComPtr<IUnknown>::Adopt(m_impl->GetScanEvents()) != nullptr, c.scan);
        EXPECT_EQ(ComPtr<IDtmAuditTrailEvents>::Adopt(m_impl->GetDtmAuditTrailEvents()) != nullptr,
                  c.auditTrail);
    }
    // Connecting also reads the schema path from the frame and fills the shared XML loader's
    // schema cache, which the validation of audit-trail events depends on.
    EXPECT_EQ(m_impl->GetSchemaPath(), m_frame.Container().SchemaFolder());
    EXPECT_TRUE(GetXMLLoader().GetSchemaCache());
}

TEST_F(FrameworkObject, WithoutASchemaPathTheRegistrationsStay) {
    m_frame.Container().SetSchemaPath(L"");
    EXPECT_EQ(CaughtFrom([&] { Connect(); }).GetCode(), ErrorCode::kSchemaPathNotAvailable);
    // The path is made valid again before the call is scripted to fail, so the second error can
    // come only from the failing HRESULT. An empty path and a failing call lead to the same code.
    m_frame.Container().SetSchemaPath(L"/schemas");
    m_frame.Container().Script(L"GetXMLSchemaPath", kFailure, L"");
    const CBaseException failed = CaughtFrom([&] { Connect(); });
    EXPECT_EQ(failed.GetCode(), ErrorCode::kSchemaPathNotAvailable);
    EXPECT_NE(failed.GetLocation().find(L"CDTMBaseImpl::SetContainer"), std::wstring::npos);
    // SetContainer threw, yet the interfaces it had taken over by then remain registered. The
    // error reports the missing schemas; it does not undo the connection, and the frame can still
    // be called.
    EXPECT_NE(ComPtr<IFdtContainer>::Adopt(m_impl->GetFdtContainer()), nullptr);
    EXPECT_NE(ComPtr<IDtmEvents>::Adopt(m_impl->GetDtmEvents()), nullptr);
}

TEST_F(FrameworkObject, ASecondContainerReplacesTheFirstAndNullKeepsTheCommunication) {
    fixtures::SimulatedTransmitter otherTransmitter;
    fixtures::SimulatedFrame other{otherTransmitter};
    Connect();
    m_impl->SetCommunication(m_frame.GetCommunication().Get());
    // Replaces the container with no null in between. The signal that follows has to reach the
    // second frame once and the first frame not at all, so no events interface of the old
    // container may be left in use.
    m_impl->SetContainer(other.GetContainer().Get());
    m_impl->SignalFunctionChanged();
    EXPECT_TRUE(m_frame.Events().empty());
    ASSERT_EQ(other.Events().size(), 1u);

    // A null container clears the container and the interfaces obtained from it, while the
    // communication was given separately and is cleared separately. It also detaches `other`,
    // which is destroyed at the end of this body, before TearDown calls Terminate.
    m_impl->SetContainer(nullptr);
    EXPECT_EQ(ComPtr<IFdtContainer>::Adopt(m_impl->GetFdtContainer()), nullptr);
    EXPECT_EQ(ComPtr<IDtmEvents>::Adopt(m_impl->GetDtmEvents()), nullptr);
    EXPECT_NE(ComPtr<IFdtCommunication>::Adopt(m_impl->GetFdtCommunication()), nullptr);
    m_impl->SetCommunication(nullptr);
    EXPECT_EQ(ComPtr<IFdtCommunication>::Adopt(m_impl->GetFdtCommunication()), nullptr);
}

TEST_F(FrameworkObject, SignalsFromAnyDtmThreadReachTheFrameOnItsThread) {
    Connect();
    // The two signals come from threads that are not the frame's thread, yet both events must
    // carry the frame's thread id: the call is carried over to the frame's thread. LockDataSet
    // shows that a return value finds its way back to the worker as well.
    OnDtmThread([&] {
        m_impl->SignalError(L"from the worker");
        EXPECT_TRUE(m_impl->LockDataSet());
    });
    m_impl->SignalError(L"from the frame's caller");
    const auto events = m_frame.Events();
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events)
        EXPECT_EQ(event.threadId, m_frame.ThreadId());
    ASSERT_EQ(Calls(L"LockDataSet").size(), 1u);
    EXPECT_EQ(Calls(L"LockDataSet")[0].threadId, m_frame.ThreadId());
}

// ---------------------------------------------------------------------------
// Status

TEST_F(FrameworkObject, SettersAnnounceOnlyChanges) {
    Connect();
    RegisterControl(L"ui");
    const std::size_t eventsBefore = m_frame.Events().size(); // the registration changed the functions
    // Twelve setter calls lead to five notifications. State 0 is the initial value and stays
    // silent, the second 2 and the repeated `true` change nothing, and `false` equals the initial
    // value of both flags. Busy state and GUI label do change, but controls are not told about
    // them.
    m_impl->SetDataSetState(0);
    m_impl->SetDataSetState(2);
    m_impl->SetDataSetState(2);
    m_impl->SetDataSetState(7);
    m_impl->SetIsCommunicating(false);
    m_impl->SetIsCommunicating(true);
    m_impl->SetIsModifiedInDevice(true);
    m_impl->SetIsModifiedInDevice(true);
    m_impl->SetBusy(true);
    m_impl->SetSystemGuiLabel(L"label");
    m_impl->CanOpenPrivateDialog(false);
    m_impl->CanOpenPrivateDialog(true);
    EXPECT_EQ(DeliveredTo(L"ui"), (std::vector<std::wstring>{
                                      L"ui 1 <DTMInfo dataSetState='invalidModified' />",
                                      L"ui 1 <DTMInfo dataSetState='default' />",
                                      L"ui 1 <DTMInfo isCommunicating='1' />",
                                      L"ui 1 <DTMInfo modifiedInDevice='1' />",
                                      L"ui 1 <DTMInfo isPrivateDialogEnabled='1' />",
                                  }));
    // The value is stored as given, although 7 has no text of its own and was announced as
    // `default`. A reader of the number and a reader of the notification can therefore see
    // different things.
    EXPECT_EQ(m_impl->GetDataSetState(), 7);
    EXPECT_TRUE(m_impl->IsBusy() && m_impl->IsModifiedInDevice() && m_impl->IsPrivateDialogEnabled());
    EXPECT_EQ(m_impl->GetSystemGuiLabel(), L"label");
    // The private-dialog change also has the frame fetch the functions again.
    const auto events = m_frame.Events();
    ASSERT_EQ(events.size(), eventsBefore + 1);
    EXPECT_EQ(events.back().method, L"OnFunctionChanged");
}

TEST_F(FrameworkObject, ConditionChecksNameTheCallAndTheState) {
    // A new object is in the state Up, where the frame may not call Config. The details join the
    // name of the refused call and the current state, and the location tells a refused incoming
    // call from an outgoing one, which carries the suffix `(outgoing)`.
    const CBaseException incoming = CaughtFrom([&] { m_impl->VerifyCondition(EDTMCondition::IDtm_Config); });
    EXPECT_EQ(incoming.GetCode(), ErrorCode::kRejectedByStateMachine);
    EXPECT_EQ(incoming.GetDetails(), L"IDtm::Config [State:Up]");
    EXPECT_NE(incoming.GetLocation().find(L"CDTMBaseImpl::VerifyCondition"), std::wstring::npos);

    m_impl->SetFdtVersion(0);
    EXPECT_NO_THROW(m_impl->VerifyCondition(EFrameFeature::IFdtContainer_LockDataSet));
    // The state is Up both times, and only the version differs: version 0 permits the lock and
    // version 1 refuses it. Later tests use this pair to bring about a refused feature without
    // changing the state.
    m_impl->SetFdtVersion(1);
    EXPECT_EQ(m_impl->GetFdtVersion(), 1);
    const CBaseException outgoing =
        CaughtFrom([&] { m_impl->VerifyCondition(EFrameFeature::IFdtContainer_LockDataSet); });
    EXPECT_EQ(outgoing.GetCode(), ErrorCode::kRejectedByStateMachine);
    EXPECT_EQ(outgoing.GetDetails(), L"IFdtContainer::LockDataSet [State:Up]");
    EXPECT_NE(outgoing.GetLocation().find(L"CDTMBaseImpl::VerifyCondition (outgoing)"), std::wstring::npos);

    m_impl->SetState(EDTMState::Up, false, L""); // the current state: no check, no change
    // Going from Up directly to Online is not an allowed transition. The error is thrown before
    // anything is stored, so the state read afterwards is still Up.
    EXPECT_EQ(CaughtFrom([&] { m_impl->SetState(EDTMState::Online, false, L""); }).GetCode(),
              ErrorCode::kInvalidStateTransition);
    EXPECT_EQ(m_impl->GetState(), EDTMState::Up);
}

TEST_F(FrameworkObject, StatusIsReadAndWrittenFromSeveralThreadsAtOnce) {
    Connect();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // The counter `t` is captured by value because the loop changes it while the threads
        // already run. Everything else is shared by reference, and the joins at the end keep it
        // valid.
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < 200; ++i) {
                m_impl->SetSystemGuiLabel(L"label " + std::to_wstring(t));
                m_impl->SetDataSetState(i % 4);
                m_impl->SetIsCommunicating(i % 2 == 0);
                m_impl->SetBusy(i % 3 == 0);
                // Whether this throws depends on the version that the main thread has just set, so
                // both outcomes are accepted. What counts is that the check can use its adapter
                // while another thread exchanges it.
                try {
                    m_impl->VerifyCondition(EFrameFeature::IFdtDialog);
                } catch (const CBaseException&) {
                    // refused while the frame speaks FDT 1.2.1
                }
                EXPECT_FALSE(m_impl->GetSystemGuiLabel().empty());
                EXPECT_EQ(m_impl->GetSystemTag(), L"TAG");
                EXPECT_LE(m_impl->GetFdtVersion(), 1);
            }
            CoUninitialize();
        });
    }
    // Switches between the versions 0 and 1 while the workers read and write the status. They can
    // thus expect a version of at most 1 and a label that is not empty, but no particular value.
    for (int i = 0; i < 200; ++i)
        m_impl->SetFdtVersion(i % 2);
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(FrameworkObject, AnUnknownFdtVersionFallsBackToFdt12) {
    LogCapture log;
    m_impl->SetFdtVersion(1);
    CFdtVersionExtenderBase* const adapter = m_impl->GetVersionExtender();
    m_impl->SetFdtVersion(1);
    EXPECT_EQ(m_impl->GetVersionExtender(), adapter); // the same version keeps its adapter
    // Versions other than 0 and 1 are not rejected with an exception. The object logs the fallback
    // and continues as version 0, although it was at version 1 just before.
    m_impl->SetFdtVersion(2);
    EXPECT_TRUE(log.Contains(L"Unknown Fdt Version, fall back to 1.2"));
    EXPECT_EQ(m_impl->GetFdtVersion(), 0);
}

// ---------------------------------------------------------------------------
// Signals to the frame

std::wstring kEmptyScan() {
    // The schema namespace on the root marks this as a topology scan, and such a response goes to
    // the events interface. An answer with another root goes to the scan interface if the frame
    // has one.
    return L"<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml'/>";
}

// Describes one signal: how to raise it, and what the frame must have recorded for it. `first` and
// `second` are the arguments as text, with `second` empty for calls that have only one;
// `failureText` is the error logged when the frame's method fails.
struct SignalCase {
    const char* name;
    std::function<void(CDTMBaseImpl&)> raise;
    std::wstring method; // as the frame records it
    std::wstring first;
    std::wstring second;
    const wchar_t* failureText;
};

// The first argument depends on the kind of signal. Those about the DTM itself carry the system
// tag, those that answer an earlier request carry its id, such as `inv`, `up` or `scan`. Remaining
// arguments are joined into the second text: a progress of 40 with its flag becomes `Reading 40
// true`.
std::vector<SignalCase> EventSignals() {
    return {
        {"parameter changed", [](CDTMBaseImpl& i) { i.SignalParameterChanged(); }, L"OnParameterChanged",
         L"TAG", L"", L"OnParameterChanged failed!"},
        {"function changed", [](CDTMBaseImpl& i) { i.SignalFunctionChanged(); }, L"OnFunctionChanged", L"TAG",
         L"", L"OnFunctionChanged failed!"},
        {"function finished", [](CDTMBaseImpl& i) { i.SignalFunctionFinished(L"inv", true); },
         L"OnInvokedFunctionFinished", L"inv", L"true", L"OnInvokedFunctionFinished failed!"},
        {"application closed", [](CDTMBaseImpl& i) { i.SingalApplicationClosed(L"inv"); },
         L"OnApplicationClosed", L"inv", L"", L"OnApplicationClosed failed!"},
        {"prepared to release", [](CDTMBaseImpl& i) { i.SignalPreparedToRelease(); }, L"OnPreparedToRelease",
         L"TAG", L"", L"OnPreparedToRelease failed!"},
        {"error", [](CDTMBaseImpl& i) { i.SignalError(L"broken <&>"); }, L"OnErrorMessage", L"TAG",
         L"broken <&>", L"OnErrorMessage failed!"},
        {"online state", [](CDTMBaseImpl& i) { i.SignalOnlineStateChanged(false); }, L"OnOnlineStateChanged",
         L"TAG", L"false", L"OnOnlineStateChanged failed!"},
        {"communication released", [](CDTMBaseImpl& i) { i.SignalPreparedToReleaseCommunication(); },
         L"OnPreparedToReleaseCommunication", L"TAG", L"", L"OnPreparedToReleaseCommunication failed!"},
        {"progress", [](CDTMBaseImpl& i) { i.SignalProgress(L"Reading", 40, true); }, L"OnProgress", L"TAG",
         L"Reading 40 true", L"OnProgress failed!"},
        {"upload finished", [](CDTMBaseImpl& i) { i.SignalUploadFinished(L"up", false); },
         L"OnUploadFinished", L"up", L"false", L"OnUploadFinished failed!"},
        {"download finished", [](CDTMBaseImpl& i) { i.SignalDownloadFinished(L"down", true); },
         L"OnDownloadFinished", L"down", L"true", L"OnDownloadFinished failed!"},
        {"scan response", [](CDTMBaseImpl& i) { i.SignalScanResponse(L"scan", kEmptyScan()); },
         L"OnScanResponse", L"scan", kEmptyScan(), L"OnScanResponse failed!"},
    };
}

TEST_F(FrameworkObject, EachEventSignalMakesOneFrameCallAndLogsAFailure) {
    LogCapture log;
    Connect();
    for (const SignalCase& c : EventSignals()) {
        SCOPED_TRACE(c.name);
        const std::size_t before = m_frame.Events().size();
        // Offered and answering S_OK, offered and failing, withheld.
        m_frame.SetEventsResult(S_OK);
        c.raise(*m_impl);
        m_frame.SetEventsResult(kFailure);
        c.raise(*m_impl);
        // Withdrawing the events interface takes effect for this signal only with the next
        // SetContainer, since that is where the object obtains it. The container is therefore set
        // again after the withdrawal and once more after the interface is offered again for the
        // next row.
        m_frame.OfferDtmEvents(false);
        m_impl->SetContainer(m_frame.GetContainer().Get());
        c.raise(*m_impl);
        m_frame.OfferDtmEvents(true);
        m_impl->SetContainer(m_frame.GetContainer().Get());

        const auto events = m_frame.Events();
        // Three signals were raised but only two reach the frame: the accepted one and the failing
        // one. The failing call is recorded too, because the frame was called before it answered
        // with an error.
        ASSERT_EQ(events.size(), before + 2);
        for (std::size_t i = before; i < events.size(); ++i) {
            EXPECT_EQ(events[i].method, c.method);
            EXPECT_EQ(events[i].first, c.first);
            EXPECT_EQ(events[i].second, c.second);
        }
        const auto records = log.Records();
        // Exactly one error record for the three signals: success logs nothing, failure logs once,
        // and a missing interface is silent. The log runs across all rows, which works because
        // each row has a failure text of its own.
        EXPECT_EQ(
            std::count(records.begin(), records.end(), LogCapture::Record{LogLevel::Error, c.failureText}),
            1);
    }
    EXPECT_TRUE(log.Contains(L"-2147467259"));
}

TEST_F(FrameworkObject, TextsBeforeTheEnvironmentAreNullAndTheParameterTextIsEmpty) {
    // Connect is avoided here because it would set the system tag. The first signal is thus sent
    // with a tag that was never set and passes a null string, the second with a tag set to empty
    // and passes an empty one. The second argument is not null in either case.
    m_impl->SetContainer(m_frame.GetContainer().Get());
    m_impl->SignalParameterChanged();
    m_impl->SetSystemTag(L"");
    m_impl->SignalParameterChanged();
    const auto events = m_frame.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].firstNull);
    EXPECT_FALSE(events[1].firstNull);
    for (const auto& event : events)
        EXPECT_FALSE(event.secondNull);
}

TEST_F(FrameworkObject, SaveRequestsAndTransactionsCountOnlyMinusOne) {
    LogCapture log;
    struct Case {
        const wchar_t* method;
        HRESULT result;
        const wchar_t* answer;
        bool accepted;
        const wchar_t* logged;
    };
    // The frame answers with a VARIANT_BOOL, in which true is -1. An answer of 1 is therefore a
    // refusal, and a failing HRESULT outweighs an answer of -1. S_FALSE is a success code, so that
    // row is accepted. SaveRequest logs a refusal and a failure with different texts.
    const Case cases[] = {
        {L"SaveRequest", S_OK, L"-1", true, nullptr},
        {L"SaveRequest", S_OK, L"1", false, L"SaveRequest was not accepted!"},
        {L"SaveRequest", kFailure, L"-1", false, L"SaveRequest failed!"},
        {L"OnStartTransaction", S_OK, L"-1", true, nullptr},
        {L"OnStartTransaction", S_OK, L"0", false, L"OnStartTransaction failed!"},
        {L"OnEndTransaction", S_FALSE, L"-1", true, nullptr},
        {L"OnEndTransaction", kFailure, L"-1", false, L"OnEndTransaction failed!"},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.method) + " " + WideToUtf8(c.answer));
        m_frame.Container().Script(c.method, c.result, c.answer);
        const std::size_t logged = log.Records().size();
        const std::wstring method = c.method;
        const bool accepted = method == L"SaveRequest"          ? m_impl->SignalSaveRequest()
                              : method == L"OnStartTransaction" ? m_impl->SignalAuditTrailTransaction(true)
                                                                : m_impl->SignalAuditTrailTransaction(false);
        EXPECT_EQ(accepted, c.accepted);
        const auto records = log.Records();
        // Compares the number of records as well as the text, so a refused request must log
        // exactly one entry and an accepted one must log nothing.
        ASSERT_EQ(records.size(), logged + (c.logged ? 1 : 0));
        if (c.logged) {
            EXPECT_EQ(records.back(), (LogCapture::Record{LogLevel::Error, c.logged}));
        }
    }
    m_frame.Container().Offer(FrameService::AuditTrail, false);
    m_impl->SetContainer(m_frame.GetContainer().Get());
    const std::size_t logged = log.Records().size();
    // Without the audit-trail interface the transaction is simply not started: the caller gets
    // false and nothing is logged, as the frame is free not to offer this interface.
    EXPECT_FALSE(m_impl->SignalAuditTrailTransaction(true));
    EXPECT_EQ(log.Records().size(), logged);
}

TEST_F(FrameworkObject, AuditTrailEventsAreValidatedAndARefusedOneIsReported) {
    LogCapture log;
    Connect();
    // The events the DTM builds, as the frame's audit-trail schema knows them.
    CAuditTrailEvent function;
    function.InitFunctionEvent(L"Download started.");
    const std::wstring valid = function.GetXML();
    CAuditTrailEvent variable;
    // The value contains a character that has to be escaped in XML. The event is accepted only if
    // GetXML produces a well-formed document from it.
    variable.InitVariableEvent(L"tag", L"a < b", L"");
    const std::wstring invalid = L"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml'><AuditTrailEvent/></FDT>";
    EXPECT_TRUE(m_impl->SignalAuditTrailEvent(valid));
    EXPECT_TRUE(m_impl->SignalAuditTrailEvent(variable.GetXML()));
    // The event element lacks its content, so validation fails before the frame is called. That is
    // why three calls are recorded below for four signals: the two accepted events and the one the
    // frame was scripted to refuse.
    EXPECT_FALSE(m_impl->SignalAuditTrailEvent(invalid));
    m_frame.Container().Script(L"OnAuditTrailEvent", kFailure, L"");
    EXPECT_FALSE(m_impl->SignalAuditTrailEvent(valid));
    EXPECT_TRUE(log.Contains(L"OnAuditTrailEvent failed!"));
    const auto calls = Calls(L"OnAuditTrailEvent");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, L"TAG");
    EXPECT_EQ(calls[0].second, valid);
    EXPECT_EQ(calls[0].threadId, m_frame.ThreadId());
}

TEST_F(FrameworkObject, AFinishedUploadUpdatesTheStatusEvenWithoutAFrame) {
    m_impl->SetIsModifiedInDevice(true);
    // A failed upload leaves the data-set state at 0 and the device still marked as modified. Only
    // a successful one moves the state to 3 and clears the mark. None of this needs a frame, since
    // the status is the object's own.
    m_impl->SignalUploadFinished(L"up", false);
    EXPECT_EQ(m_impl->GetDataSetState(), 0);
    EXPECT_TRUE(m_impl->IsModifiedInDevice());
    m_impl->SignalUploadFinished(L"up", true);
    EXPECT_EQ(m_impl->GetDataSetState(), 3);
    EXPECT_FALSE(m_impl->IsModifiedInDevice());
    // Moves the state away from what the upload left, so that the value read below must have been
    // set by the finished download.
    m_impl->SetDataSetState(1);
    m_impl->SignalDownloadFinished(L"down", true);
    EXPECT_EQ(DataSetStateToString(m_impl->GetDataSetState()), L"allDataLoaded");
}

TEST_F(FrameworkObject, APrintOfAFunctionThatCannotBePrintedSendsNothing) {
    LogCapture log;
    Connect();
    // With `true` the object looks the function up first, and since 77 is unknown it logs that and
    // sends nothing. With `false` below it skips the lookup and sends OnPrint with the id 77 in
    // the document.
    m_impl->SignalPrint(77, true);
    EXPECT_TRUE(m_frame.Events().empty());
    EXPECT_TRUE(log.Contains(L"Function not found"));
    m_impl->SignalPrint(77, false);
    const auto events = m_frame.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, L"OnPrint");
    EXPECT_EQ(fixtures::TextAt(events[0].second, L"//@func:functionId"), L"77");
}

TEST_F(FrameworkObject, ScanResponsesTakeTheirRouteByDocumentAndVersion) {
    const std::wstring topologyScan = kEmptyScan();
    struct Case {
        const char* name;
        std::int32_t version;
        bool scanEvents;
        std::wstring response;
        const wchar_t* route; // "events", "scan", "empty scan" or nothing
    };
    // The document decides first: a topology scan goes to the events interface. Anything else goes
    // to the scan interface if there is one. Without it, version 0 still answers the waiting frame
    // with an empty topology scan in place of the response, while version 1 sends nothing.
    const Case cases[] = {
        {"topology scan", 1, true, topologyScan, L"events"},
        {"other answer to the scan interface", 0, true, L"<Answer/>", L"scan"},
        {"not XML, FDT 1.2 without scan interface", 0, false, L"not xml", L"empty scan"},
        {"not XML, FDT 1.2.1 without scan interface", 1, false, L"not xml", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::SimulatedTransmitter transmitter;
        fixtures::SimulatedFrame frame{transmitter};
        frame.Container().Offer(FrameService::ScanEvents, c.scanEvents);
        frame.Container().SetFdtVersionIndex(c.version);
        m_impl->SetFdtVersion(frame.Container().FdtVersionIndex());
        m_impl->SetContainer(frame.GetContainer().Get());
        m_impl->SignalScanResponse(L"scan-1", c.response);
        const auto events = frame.Events();
        const auto scans = frame.Container().Calls(L"OnScanResponse");
        const std::wstring route = c.route ? c.route : L"";
        ASSERT_EQ(events.size(), route == L"events" || route == L"empty scan" ? 1u : 0u);
        ASSERT_EQ(scans.size(), route == L"scan" ? 1u : 0u);
        if (route == L"events") {
            EXPECT_EQ(events[0].second, c.response);
        } else if (route == L"empty scan") {
            EXPECT_EQ(events[0].second, CDTMBaseImpl::kEmptyTopologyScan);
        } else if (route == L"scan") {
            EXPECT_EQ(scans[0].second, c.response);
        }
        // The frame of this row is destroyed at the end of the iteration, so the object has to let
        // go of it before that.
        m_impl->SetContainer(nullptr);
    }
}

TEST_F(FrameworkObject, ExplorerRequestsReachTheExplorerAndItsViewOnly) {
    Connect();
    RegisterControl(L"Ostrivan.ExplorerView");
    RegisterControl(L"Other");
    // Each request passes both texts to the frame's explorer interface but only the second one to
    // the explorer view, as a notification of kind 3. So `a1`, `a2` becomes one frame call with
    // both and one notification with `a2`.
    m_impl->SignalExplorerRequestA(L"a1", L"a2");
    m_impl->SignalExplorerRequestB(L"b1", L"b2");
    m_impl->SignalExplorerRequestC(L"c1", L"c2");
    // Withdrawing the explorer interface works at once, without another SetContainer. The request
    // after it must leave no trace, neither a call nor a notification to the view that is still
    // registered.
    m_frame.Container().Offer(FrameService::Explorer, false);
    m_impl->SignalExplorerRequestA(L"x1", L"x2");

    std::vector<std::wstring> explorerCalls;
    for (const auto& call : m_frame.Container().Calls())
        if (call.method.starts_with(L"Explorer"))
            explorerCalls.push_back(call.method + L" " + call.first + L" " + call.second);
    EXPECT_EQ(explorerCalls, (std::vector<std::wstring>{L"ExplorerRequestA a1 a2", L"ExplorerRequestB b1 b2",
                                                        L"ExplorerRequestC c1 c2"}));
    EXPECT_EQ(DeliveredTo(L"Ostrivan.ExplorerView"),
              (std::vector<std::wstring>{L"Ostrivan.ExplorerView 3 a2", L"Ostrivan.ExplorerView 3 b2",
                                         L"Ostrivan.ExplorerView 3 c2"}));
    // Both controls write to the same log, so this loop over the complete list shows that no
    // explorer notification went to the other control.
    for (const std::wstring& delivered : m_controls->Notifications())
        EXPECT_FALSE(delivered.starts_with(L"Other"));
}

// ---------------------------------------------------------------------------
// Container services

enum class Scenario { FeatureRefused, NoInterface, Failing, False, True };

// Describes one container service and how it is reported. `service` names the interface to
// withhold for the case NoInterface; methods of the container itself have none, and for them that
// case means no container at all. `warnedIn` lists the scenarios in which `warning` must appear in
// the log.
struct ServiceCase {
    const char* name;
    const wchar_t* method;               // the frame method called
    std::optional<FrameService> service; // none: the container's own method
    std::function<bool(CDTMBaseImpl&)> call;
    const wchar_t* warning;
    std::vector<Scenario> warnedIn;
};

std::vector<ServiceCase> ServiceCases() {
    // Shared by the lock, unlock and give-back rows, where anything short of success is warned
    // about. The other rows are more selective: an empty dialog answer, for example, makes the
    // result false but is a regular answer and gives no warning.
    const std::vector<Scenario> kAllButTrue = {Scenario::FeatureRefused, Scenario::NoInterface,
                                               Scenario::Failing, Scenario::False};
    return {
        {"open",
         L"OpenActiveXControlRequest",
         FrameService::ActiveX,
         [](CDTMBaseImpl& i) { return i.OpenActiveXControlRequest(L"<FDT/>"); },
         nullptr,
         {}},
        {"close",
         L"CloseActiveXControlRequest",
         FrameService::ActiveX,
         [](CDTMBaseImpl& i) { return i.CloseActiveXRequest(L"control-1", false); },
         L"IFdtActiveX::CloseActiveXControlRequest failed!",
         {Scenario::Failing, Scenario::False}},
        {"lock", L"LockDataSet", std::nullopt, [](CDTMBaseImpl& i) { return i.LockDataSet(); },
         L"Cannot lock DTM dataset", kAllButTrue},
        {"unlock", L"UnlockDataSet", std::nullopt, [](CDTMBaseImpl& i) { return i.UnlockDataSet(); },
         L"UnlockDataSet failed!", kAllButTrue},
        {"borrow",
         L"GetDtmForSystemTag",
         FrameService::Topology,
         [](CDTMBaseImpl& i) { return i.GetDTMForSystemTag(L"CHILD") != nullptr; },
         L"SystemTag not found!",
         {Scenario::Failing}},
        {"give back", L"ReleaseDtmForSystemTag", FrameService::Topology,
         [](CDTMBaseImpl& i) { return i.ReleaseDTMForSystemTag(L"CHILD"); },
         L"ReleaseDTMForSystemTag failed!", kAllButTrue},
        {"dialog",
         L"UserDialog",
         FrameService::Dialog,
         [](CDTMBaseImpl& i) { return !i.UserDialog(L"<FDT/>").empty(); },
         L"UserDialog failed!",
         {Scenario::NoInterface, Scenario::Failing}},
    };
}

TEST_F(FrameworkObject, ContainerServicesAsTheFrameAnswers) {
    const Scenario scenarios[] = {Scenario::FeatureRefused, Scenario::NoInterface, Scenario::Failing,
                                  Scenario::False, Scenario::True};
    for (const ServiceCase& c : ServiceCases()) {
        for (const Scenario scenario : scenarios) {
            SCOPED_TRACE(std::string(c.name) + " in scenario " + std::to_string(static_cast<int>(scenario)));
            if (scenario == Scenario::False && std::wstring(c.method) == L"GetDtmForSystemTag")
                continue; // answers an interface, not a flag
            // Log, frame and DTM are created anew for each combination, so a warning or a call
            // counted below cannot stem from an earlier scenario.
            LogCapture log;
            fixtures::SimulatedTransmitter transmitter;
            fixtures::SimulatedFrame frame{transmitter};
            frame.Container().AddDtm(L"CHILD", std::nullopt);
            if (scenario == Scenario::NoInterface && c.service)
                frame.Container().Offer(*c.service, false);
            // The call fails but its answer is -1, the value for true. The result can only come
            // out as false if the service looks at the HRESULT before it trusts the answer.
            if (scenario == Scenario::Failing)
                frame.Container().Script(c.method, kFailure, L"-1");
            // Answers successfully but negatively. For the flag-returning methods that is 0; the
            // dialog returns a document, so its counterpart is an empty text.
            if (scenario == Scenario::False)
                frame.Container().Script(c.method, S_OK,
                                         std::wstring(c.method) == L"UserDialog" ? L"" : L"0");
            // The object is in the state Up, where version 1 refuses the features that version 0
            // permits. Choosing the version is thus enough to have a service refused before it
            // reaches the frame.
            m_impl->SetFdtVersion(scenario == Scenario::FeatureRefused ? 1 : 0);
            // For a method of the container itself, NoInterface is produced by leaving the object
            // without a container. If a separate interface is involved, the container is connected
            // and just that interface is missing.
            if (scenario != Scenario::NoInterface || c.service)
                m_impl->SetContainer(frame.GetContainer().Get());

            const bool result = c.call(*m_impl);
            EXPECT_EQ(result, scenario == Scenario::True);
            const bool called = scenario != Scenario::FeatureRefused && scenario != Scenario::NoInterface;
            EXPECT_EQ(frame.Container().Calls(c.method).size(), called ? 1u : 0u);
            // The refusal is logged for each service except borrowing and giving back a DTM, which
            // stay silent about the state machine. Giving back still logs its own warning in that
            // scenario, as `warnedIn` demands.
            const bool refusedFeatureLogged = scenario == Scenario::FeatureRefused &&
                                              c.method != std::wstring(L"GetDtmForSystemTag") &&
                                              c.method != std::wstring(L"ReleaseDtmForSystemTag");
            EXPECT_EQ(log.Contains(L"Operation rejected by the state machine"), refusedFeatureLogged);
            const bool warned = std::find(c.warnedIn.begin(), c.warnedIn.end(), scenario) != c.warnedIn.end();
            // Rows without a warning text give false on the left, and since their `warnedIn` is
            // empty the right side is false too.
            EXPECT_EQ(c.warning && log.Contains(c.warning), warned);
            m_impl->SetContainer(nullptr);
        }
    }
}

TEST_F(FrameworkObject, ARefusedCloseNamesTheFrameResult) {
    LogCapture log;
    Connect();
    // The call itself succeeds and only the answer is no. The logged HRESULT is therefore 0 on the
    // line after the message, which distinguishes a refusal from a failing call with its negative
    // code.
    m_frame.Container().Script(L"CloseActiveXControlRequest", S_OK, L"0");
    EXPECT_FALSE(m_impl->CloseActiveXRequest(L"control-9", false));
    const auto records = log.Text();
    EXPECT_NE(records.find(L"IFdtActiveX::CloseActiveXControlRequest failed!\n0"), std::wstring::npos)
        << WideToUtf8(records);
}

TEST_F(FrameworkObject, OpenAndCloseRequestsCreateAndReleaseTestControls) {
    Connect();
    EXPECT_TRUE(m_impl->OpenActiveXControlRequest(L"<FDT/>"));
    EXPECT_EQ(m_frame.Container().OpenControls(), 1u);
    const auto opened = Calls(L"OpenActiveXControlRequest");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, L"TAG");
    EXPECT_EQ(opened[0].second, L"<FDT/>");
    // The simulated frame names its controls in the order they are opened, so the one opened above
    // is `control-1`. The frame's count drops with the call, while the control itself may be
    // released a little later, which is why the last check waits.
    EXPECT_TRUE(m_impl->CloseActiveXRequest(L"control-1", false));
    EXPECT_EQ(m_frame.Container().OpenControls(), 0u);
    EXPECT_TRUE(m_frame.Container().Controls()->WaitForReleased(1));
}

// Handles a decoupled close request as the framework base object does: on the
// window's thread it adopts the invoke id and closes without decoupling.
class CloseRequestHandler : public IDecoupledMessages {
public:
    explicit CloseRequestHandler(IContainerServices& services) : m_services(services) {}
    void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message != CMessageDecoupler::kDecoupledMessage)
            return;
        // The message parameter carries a string on the heap whose ownership came with the
        // message. Adopting it into the unique_ptr frees it after the call; it may be adopted only
        // once per message.
        const std::unique_ptr<std::wstring> invokeId = AdoptDecoupledText(wParam);
        m_thread = GetCurrentThreadId();
        // Passing `false` makes the close call the frame directly. With `true` it would be posted
        // to this handler again, and the request would never get there.
        m_result = m_services.CloseActiveXRequest(*invokeId, false);
    }
    void AsynchronousReleaseDTM() override { m_released = true; }

    IContainerServices& m_services;
    DWORD m_thread = 0;
    bool m_result = false;
    bool m_released = false;
};

TEST(FrameworkObjectClose, ADecoupledCloseReachesTheFrameOnTheDtmThreadAfterTheCall) {
    TemporaryRegistry registry;
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame{transmitter};
    Hooks hooks;
    CDTMBaseImpl impl;
    CloseRequestHandler handler(impl);
    // The decoupler is created on this thread, which thereby becomes the DTM's thread: posted
    // requests wait until this thread pumps messages. Its window has to exist before Initialize
    // hands the decoupler to the framework object.
    auto* decoupler = new CMessageDecoupler(); // deletes itself at its final message
    ASSERT_TRUE(decoupler->Create(&handler));
    impl.Initialize(&hooks, nullptr, &kInThisExecutable, decoupler);
    impl.SetSystemTag(L"TAG");
    impl.SetContainer(frame.GetContainer().Get());
    ASSERT_TRUE(impl.OpenActiveXControlRequest(L"<FDT/>"));

    // True means only that the request was posted. Until the messages are pumped the frame has
    // seen no call, so the caller returns before its control is closed.
    EXPECT_TRUE(impl.CloseActiveXRequest(L"control-1", true));
    EXPECT_TRUE(frame.Container().Calls(L"CloseActiveXControlRequest").empty());
    // A close from another thread travels to the DTM's thread too.
    OnDtmThread([&] { EXPECT_TRUE(impl.CloseActiveXRequest(L"control-2", true)); });
    // Posted after both close requests, so it is handled behind them: the handler sees the two
    // closes first and then the release. The decoupler has deleted itself once the pump returns
    // and must not be used after that.
    decoupler->PostCloseRequest();
    PumpMessages();

    EXPECT_EQ(handler.m_thread, GetCurrentThreadId());
    EXPECT_TRUE(handler.m_released);
    const auto closes = frame.Container().Calls(L"CloseActiveXControlRequest");
    // Both requests reach the frame, although only one control was ever opened. Whether an id is
    // known is left for the frame to decide, not filtered beforehand.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].first, L"control-1");
    EXPECT_EQ(frame.Container().OpenControls(), 0u);
    // Without its window the request cannot be posted, and nothing leaks.
    CDTMBaseImpl withoutWindow;
    EXPECT_FALSE(withoutWindow.CloseActiveXRequest(L"control-3", true));
    impl.Terminate();
}

TEST_F(FrameworkObject, BorrowedDtmsNotGivenBackAreReportedAtTerminate) {
    LogCapture log;
    Connect();
    m_frame.Container().AddDtm(L"CHILD", std::nullopt);
    const std::int32_t before = CDTMBaseImpl::GetBorrowingCount();
    EXPECT_TRUE(m_impl->GetDTMForSystemTag(L"CHILD"));
    EXPECT_FALSE(m_impl->GetDTMForSystemTag(L"UNKNOWN")); // counts as a borrowing too
    EXPECT_TRUE(m_impl->ReleaseDTMForSystemTag(L"CHILD"));
    // Two borrowings, one of them a lookup that found nothing, against one return leave the count
    // one higher. Callers therefore have to give back only what they received, yet a failed lookup
    // still shows up as an imbalance.
    EXPECT_EQ(CDTMBaseImpl::GetBorrowingCount(), before + 1);
    m_impl->Terminate();
    EXPECT_TRUE(log.Contains(L"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!"));
    // Pairs with the Terminate in TearDown, which would otherwise be surplus and be logged as
    // such. TearDown then also brings the borrowing count back to its earlier value.
    m_impl->Initialize(&m_hooks, nullptr, &kInThisExecutable, nullptr);
}

TEST(FrameworkObjectTerminate, OnlyTheLastDtmObjectEmptiesTheSharedTables) {
    TemporaryRegistry registry;
    LogCapture log;
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame{transmitter};
    Hooks hooks;
    const std::int32_t others = CDTMBaseImpl::GetInitializationCount();
    // The shared tables are emptied when the count reaches zero. If an object from another test
    // were still initialised, neither Terminate below would be the last one, and the test would
    // fail for a reason outside it.
    ASSERT_EQ(others, 0) << "another framework object is still initialised";
    CDTMBaseImpl first, second;
    first.Initialize(&hooks, nullptr, &kInThisExecutable, nullptr);
    second.Initialize(&hooks, nullptr, &kInThisExecutable, nullptr);
    // Only the first object is connected and so fills the schema cache, but the cache must outlive
    // it. It goes with the second object, which never had a container, because the tables belong
    // to the process and not to the one that filled them.
    first.SetContainer(frame.GetContainer().Get());
    GetLanguageSupport().SetText(L"KEY", L"text");

    first.Terminate();
    EXPECT_TRUE(GetXMLLoader().GetSchemaCache());
    EXPECT_TRUE(GetLanguageSupport().HasText(L"KEY"));
    second.Terminate();
    EXPECT_FALSE(GetXMLLoader().GetSchemaCache());
    EXPECT_FALSE(GetLanguageSupport().HasText(L"KEY"));
    EXPECT_FALSE(log.Contains(L"Imbalance between Initialize and Terminate detected!"));
    // A third Terminate for two calls of Initialize. It is reported in the log and does not throw.
    second.Terminate();
    EXPECT_TRUE(log.Contains(L"Imbalance between Initialize and Terminate detected!"));
}

// ---------------------------------------------------------------------------
// Channels and topology

class FrameworkTopology : public FrameworkObject {
protected:
    void SetUp() override {
        FrameworkObject::SetUp();
        // Connecting comes before the channel is added because channel paths start with the system
        // tag that Connect sets.
        Connect();
        m_impl->SetState(EDTMState::Configured, true, L""); // where channels serve the frame
        m_channel = CChannel::Create(CChannel::kAssignmentProperties, &m_owner, nullptr, nullptr, 0);
        // The channel is converted to IUnknown by way of IFdtChannel. The lookup test compares
        // pointers and uses the same conversion, so both sides refer to the same interface of the
        // object.
        m_impl->AddChannel(L"PV", ComPtr<IUnknown>(static_cast<IFdtChannel*>(m_channel.Get())));
    }

    // Built after the base class has created the framework object it refers to, and declared
    // before the channel, so that the channel's reference is dropped while its owner still exists.
    ChannelOwner m_owner{*m_impl};
    ComPtr<CChannel> m_channel;
};

TEST_F(FrameworkTopology, TheDictionaryFindsChannelsByNameAndPosition) {
    EXPECT_EQ(m_impl->FindChannelByName(L"PV"), ComPtr<IUnknown>(static_cast<IFdtChannel*>(m_channel.Get())));
    Bstr path;
    ASSERT_EQ(m_channel->GetChannelPath(path.Put()), S_OK);
    EXPECT_EQ(path.Str(), L"TAG/PV"); // named by AddChannel
    // Channel names are compared with their case: `pv` does not find `PV`. A missing channel is
    // reported with an exception and not with a null pointer.
    const CBaseException missing = CaughtFrom([&] { m_impl->FindChannelByName(L"pv"); });
    EXPECT_EQ(missing.GetCode(), ErrorCode::kChannelObjectNotFound);
    EXPECT_NE(missing.GetLocation().find(L"CDTMBaseImpl::FindChannelByName"), std::wstring::npos);

    const ComPtr<IChannelDictionary> dictionary = m_impl->GetChannelDictionary();
    LONG count = 0;
    ASSERT_EQ(dictionary->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(FrameworkTopology, TerminateDetachesTheChannelsAndRevokesEveryFrameEntry) {
    m_impl->SetCommunication(m_frame.GetCommunication().Get());
    m_impl->Terminate();
    Bstr path;
    // The test still holds a reference, so the channel object lives on after Terminate. It has
    // been cut off from its owner, and calls to it return an error code instead of reaching into a
    // terminated DTM.
    EXPECT_EQ(m_channel->GetChannelPath(path.Put()), RPC_E_DISCONNECTED);
    EXPECT_EQ(m_impl->GetChannelDictionary(), nullptr);
    EXPECT_EQ(ComPtr<IFdtCommunication>::Adopt(m_impl->GetFdtCommunication()), nullptr);
    EXPECT_EQ(ComPtr<IFdtContainer>::Adopt(m_impl->GetFdtContainer()), nullptr);
    m_impl->Initialize(&m_hooks, nullptr, &kInThisExecutable, nullptr);
}

constexpr const wchar_t* kHartProtocol = L"HART";

std::wstring ChildParameters(const wchar_t* communicationType) {
    // Builds a parameter document with a single HART entry. Only the communication type varies,
    // `required` or `supported`, so the tests can show that supporting a protocol is not the same
    // as requiring it.
    return std::wstring(
               L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
               L"<fdt:DtmDeviceType><fdt:BusCategories><fdt:BusCategory busCategory='") +
           kHartProtocol + L"'><fdt:CommunicationTypeEntry communicationType='" + communicationType +
           L"'/></fdt:BusCategory></fdt:BusCategories></fdt:DtmDeviceType></FDT>";
}

TEST_F(FrameworkTopology, AChildRequiresAProtocolWhateverItsCase) {
    m_frame.Container().AddDtm(L"REQUIRES", ChildParameters(L"required"));
    m_frame.Container().AddDtm(L"SUPPORTS", ChildParameters(L"supported"));
    m_frame.Container().AddDtm(L"PLAIN", std::nullopt);
    const std::int32_t borrowed = CDTMBaseImpl::GetBorrowingCount();

    // The protocol name is compared without regard to case but in full length: `hart` matches the
    // child's HART, `harts` does not. A child without a parameter document requires nothing.
    EXPECT_TRUE(m_impl->IsProtocolRequired(L"REQUIRES", L"hart"));
    EXPECT_FALSE(m_impl->IsProtocolRequired(L"REQUIRES", L"harts"));
    EXPECT_FALSE(m_impl->IsProtocolRequired(L"SUPPORTS", kHartProtocol));
    EXPECT_FALSE(m_impl->IsProtocolRequired(L"PLAIN", kHartProtocol));
    EXPECT_EQ(Calls(L"ReleaseDtmForSystemTag").size(), 4u); // each child given back once
    EXPECT_EQ(CDTMBaseImpl::GetBorrowingCount(), borrowed);
    // An unknown child yields no DTM, so there is nothing to give back and the number of releases
    // stays at four. The attempt still raises the borrowing count by one, which TearDown evens
    // out.
    EXPECT_FALSE(m_impl->IsProtocolRequired(L"UNKNOWN", kHartProtocol));
    EXPECT_EQ(Calls(L"ReleaseDtmForSystemTag").size(), 4u);
    EXPECT_EQ(CDTMBaseImpl::GetBorrowingCount(), borrowed + 1);
}

TEST_F(FrameworkTopology, LinkedDtmsAndChildrenAreAppended) {
    LogCapture log;
    m_frame.Container().Script(L"GetChildNodes", S_OK,
                               L"<FDT><DtmSystemTag systemTag='A'/><DtmSystemTag systemTag='B'/>"
                               L"<DtmSystemTag systemTag='C'/></FDT>");
    std::vector<std::wstring> tags{L"kept"};
    m_impl->GetLinkedDTMs(L"first", L"second", tags);
    m_impl->GetChildren(L"PV", tags);
    // Results are added behind what the vector already holds: one entry from before plus twice A,
    // B, C makes seven. The caller has to clear the vector if it wants only the new tags.
    EXPECT_EQ(tags, (std::vector<std::wstring>{L"kept", L"A", L"B", L"C", L"A", L"B", L"C"}));
    const auto calls = Calls(L"GetChildNodes");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first + L" " + calls[0].second, L"first second");
    // The first call passes its two texts on unchanged. GetChildren instead turns the channel name
    // into the frame's terms, the DTM's own tag and the channel path: `PV` becomes `TAG` and
    // `TAG/PV`.
    EXPECT_EQ(calls[1].first + L" " + calls[1].second, L"TAG TAG/PV");

    m_frame.Container().Offer(FrameService::Topology, false);
    // A missing topology interface is only logged here and leaves the vector as it was, whereas
    // DeleteChild answers the same situation with an exception.
    m_impl->GetLinkedDTMs(L"first", L"second", tags);
    EXPECT_EQ(tags.size(), 7u);
    EXPECT_TRUE(log.Contains(L"Container application does not suppoert IFdtTopology"));
}

TEST_F(FrameworkTopology, ChildOperationsFailWithTheirCodes) {
    struct Case {
        const char* name;
        std::function<void(CDTMBaseImpl&)> operation;
        std::function<void(fixtures::FrameContainerLog&)> frame;
        WORD code;
        const wchar_t* details;
        const wchar_t* location;
    };
    const auto deleteChild = [](CDTMBaseImpl& i) { i.DeleteChild(L"PV", L"CHILD"); };
    const auto createChild = [](CDTMBaseImpl& i) { i.CreateChild(L"PV", L"<child/>"); };
    const auto getChildren = [](CDTMBaseImpl& i) {
        std::vector<std::wstring> tags;
        i.GetChildren(L"PV", tags);
    };
    const auto none = [](fixtures::FrameContainerLog&) {};
    // For calls that the frame refused or failed, the details carry the HRESULT in decimal: `hr=0`
    // means the call went through and the answer was no, `hr=-2147467259` that the call itself
    // failed. An unknown channel is noticed before any frame call, so those rows leave the frame
    // as it is.
    const Case cases[] = {
        {"no topology", deleteChild, [](auto& f) { f.Offer(FrameService::Topology, false); },
         ErrorCode::kInterfaceNotSupported, L"IFdtTopology", L"CDTMBaseImpl::DeleteChild"},
        {"unknown channel", [](CDTMBaseImpl& i) { i.CreateChild(L"XX", L""); }, none,
         ErrorCode::kChannelObjectNotFound, L"", L"CDTMBaseImpl::CreateChild"},
        {"unknown channel for children",
         [](CDTMBaseImpl& i) {
             std::vector<std::wstring> tags;
             i.GetChildren(L"XX", tags);
         },
         none, ErrorCode::kChannelObjectNotFound, L"", L"CDTMBaseImpl::GetChildren"},
        {"deletion refused", deleteChild, [](auto& f) { f.Script(L"DeleteChild", S_OK, L"0"); },
         ErrorCode::kFrameCallFailed, L"IFdtTopology::DeleteChild hr=0", L"CDTMBaseImpl::DeleteChild"},
        {"deletion failing", deleteChild, [](auto& f) { f.Script(L"DeleteChild", kFailure, L"-1"); },
         ErrorCode::kFrameCallFailed, L"IFdtTopology::DeleteChild hr=-2147467259",
         L"CDTMBaseImpl::DeleteChild"},
        {"creation failing", createChild, [](auto& f) { f.Script(L"CreateChild", kFailure, L""); },
         ErrorCode::kFrameCallFailed, L"IFdtTopology::CreateChild hr=-2147467259",
         L"CDTMBaseImpl::CreateChild"},
        {"children failing", getChildren, [](auto& f) { f.Script(L"GetChildNodes", kFailure, L""); },
         ErrorCode::kFrameCallFailed, L"IFdtTopology::GetChildren hr=-2147467259",
         L"CDTMBaseImpl::GetChildren"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::SimulatedTransmitter transmitter;
        fixtures::SimulatedFrame frame{transmitter};
        // The frame is prepared before it is connected, and each row has its own, so scripted
        // answers do not carry over to the next row.
        c.frame(frame.Container());
        m_impl->SetContainer(frame.GetContainer().Get());
        const CBaseException error = CaughtFrom([&] { c.operation(*m_impl); });
        EXPECT_EQ(error.GetCode(), c.code);
        EXPECT_EQ(error.GetDetails(), c.details);
        EXPECT_NE(error.GetLocation().find(c.location), std::wstring::npos)
            << WideToUtf8(error.GetLocation());
        m_impl->SetContainer(nullptr);
    }
    m_frame.Container().Script(L"CreateChild", S_OK, L"<created tag='x'/>");
    m_impl->SetContainer(m_frame.GetContainer().Get());
    EXPECT_EQ(m_impl->CreateChild(L"PV", L"<child/>"), L"<created tag='x'/>");
    EXPECT_NO_THROW(m_impl->DeleteChild(L"PV", L"CHILD"));
    const auto deletes = Calls(L"DeleteChild");
    ASSERT_EQ(deletes.size(), 1u);
    // The frame's method takes its arguments the other way round than DeleteChild: the child's tag
    // first, then the channel path. `PV`, `CHILD` thus arrives as `CHILD`, `TAG/PV`.
    EXPECT_EQ(deletes[0].first + L" " + deletes[0].second, L"CHILD TAG/PV");
}

// ---------------------------------------------------------------------------
// User dialogs through the frame

TEST_F(FrameworkObject, AUserDialogTravelsThroughTheFrameIntact) {
    Connect();
    CUserDialog dialog(m_impl.get());
    // Contains the characters with a meaning in XML, both kinds of quotes included. The title has
    // to be escaped when the request is built and must read back unchanged from the document the
    // frame received.
    const std::wstring title = L"T <&'\"> itle";
    m_frame.Container().Script(L"UserDialog", S_OK,
                               L"<FDT><UserMessageAnswer resultMessage='buttonNo'/></FDT>");
    // The frame's answer `buttonNo` comes back as 7, so the text is translated into a number for
    // the caller. The default button 5 does not influence the result; it only appears in the
    // request as `buttonYes`.
    EXPECT_EQ(dialog.ShowDialog(2, title, L"Text & more", 4, 5), 7);
    dialog.ShowDialog(9, title, L"Information");
    const auto calls = Calls(L"UserDialog");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, L"TAG");
    EXPECT_EQ(fixtures::TextAt(calls[0].second, L"//FDTUserMessage/@title"), title);
    EXPECT_EQ(fixtures::TextAt(calls[0].second, L"//FDTUserMessage/@messageDefault"), L"buttonYes");
    EXPECT_EQ(fixtures::TextAt(calls[1].second, L"//FDTUserMessage/@messageType"), L"messageInformation");
    EXPECT_EQ(fixtures::TextAt(calls[1].second, L"//FDTUserMessage/@messageButtons"), L"buttonsOk");
    EXPECT_EQ(fixtures::TextAt(calls[1].second, L"//FDTUserMessage/@title"), title);

    LogCapture log;
    m_frame.Container().Offer(FrameService::Dialog, false);
    // Without the dialog interface the user was never asked. The caller receives kAnswerNone,
    // which it can tell from a real answer, and the log notes the failure.
    EXPECT_EQ(dialog.ShowDialog(2, title, L"Text", 2, 3), CUserDialog::kAnswerNone);
    EXPECT_TRUE(log.Contains(L"UserDialog failed!"));
}

} // namespace
