// The framework base object of a DTM as the frame drives it: a test DTM made
// on the simulated frame's thread goes through the start-up calls, the
// release calls and the decoupled last step, and is called again after it.
#include "framework/core/DTMBase.h"

#include "TestDtm.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/TemporaryRegistry.h"
#include "framework/LogCapture.h"
#include "framework/core/DTMBaseImpl.h"
#include "framework/core/UIManager.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/MessageDecoupler.h"
#include "platform/com/Variant.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

namespace {

using test::DtmLog;
using test::HookedDtmCore;
using test::MinimalDtmCore;
using test::TestDtm;

// The fixture's Config() and the table of calls made after the last step both pass this document.
constexpr const wchar_t* kUserInformation =
    L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInfo userLevel='maintenance'/></FDT>";

// An FDT 1.2 information schema: its version element knows no release and no build.
constexpr const char* kFdt12InformationSchema =
    "<Schema name='DTMInformationSchema' xmlns='urn:schemas-microsoft-com:xml-data'>"
    "<AttributeType name='major'/><AttributeType name='minor'/>"
    "<ElementType name='FDTVersion' content='empty' model='closed'>"
    "<attribute type='major'/><attribute type='minor'/></ElementType>"
    "<ElementType name='DtmInfo' content='eltOnly' model='closed'><element type='FDTVersion'/></ElementType>"
    "<ElementType name='FDT' content='eltOnly' model='closed'><element type='DtmInfo'/></ElementType>"
    "</Schema>";

// A null BSTR becomes "<null>", so two answers compared as text differ when one is null and the
// other merely empty.
std::wstring Text(const Bstr& text) {
    return text.IsNull() ? L"<null>" : text.Str();
}

bool Has(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// The number of threads of the process.
std::size_t ThreadCount() {
    // The kernel keeps one directory entry per thread here. A directory_iterator is single-pass
    // and its copies share one position, so this iterator is good for one count only.
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Holds one DTM on one simulated frame and drives it by the frame's thread. The helpers wrap each
// COM call in OnFrame and hand the answer back to the test thread, where it is compared. Core
// decides which hooks the DTM brings. m_core is a plain pointer into the object that m_dtm keeps
// alive, so it must not be used once that object is destroyed.
template <class Core> class DtmOnFrame : public ::testing::Test {
protected:
    // The order matters: the log capture comes first so that it sees what the frame and the DTM
    // write, and the two baselines are read before the DTM exists.
    void SetUp() override {
        m_capture.emplace(L"5");
        // A new log with each DTM puts the hook counts back to zero and the hook answers back to
        // their defaults.
        m_log = std::make_shared<DtmLog>();
        m_initializedBefore = CDTMBaseImpl::GetInitializationCount();
        m_frameOwner = std::make_unique<fixtures::SimulatedFrame>(m_transmitter);
        // Read after the frame is constructed and before the DTM is, so that a higher count at the
        // end points to a thread the DTM left running.
        m_threadsBefore = ThreadCount();
        // The temporary stream is closed at the end of this statement, so the schema is complete
        // on disk before the DTM is made.
        std::ofstream(WideToUtf8(Frame().Container().SchemaFolder()) + "/DTMInformationSchema.xml")
            << kFdt12InformationSchema;
        // The DTM is created on the thread that later calls it. A failing ASSERT_TRUE leaves only
        // this lambda and not SetUp, in which case m_core and m_dtm stay unset.
        OnFrame([&] {
            ComPtr<TestDtm<Core>> object = CreateComObject<TestDtm<Core>>(m_log);
            ASSERT_TRUE(object);
            m_core = &object->Dtm();
            m_dtm = object.template As<IDtm>();
        });
    }
    // Takes things down in the reverse order of SetUp: the DTM on the frame's thread, then the
    // frame, then the log capture.
    void TearDown() override {
        // A DTM not taken apart by the test still goes, as its COM object would.
        OnFrame([&] {
            // The DTM holds a reference to itself, so dropping m_dtm alone would not end it. The
            // conditions come first because m_core dangles once a test has already let the object
            // go.
            if (m_dtm && !m_log->destroyed)
                m_core->ReleaseSelfReference();
            // Cleared here so that the last reference is dropped on the frame's thread and not
            // later by the fixture's destructor on the test thread.
            m_dtm = nullptr;
        });
        // Every test thereby also checks for leaked references: one AddRef without its Release
        // anywhere in the test keeps the object alive and fails here.
        EXPECT_TRUE(m_log->destroyed);
        m_frameOwner.reset();
        m_capture.reset();
    }
    // The next case of a table starts from a new DTM on a new frame.
    void Restart() {
        // Calls the two gtest steps by hand, and gtest's own TearDown then serves the last case.
        // The registry, the transmitter and m_controls live on across cases. The frame, the
        // capture and m_log are new, so hook answers have to be set again after this call.
        TearDown();
        SetUp();
    }

    fixtures::SimulatedFrame& Frame() const { return *m_frameOwner; }
    const LogCapture& Capture() const { return *m_capture; }
    // Callers read the locals their lambda filled as soon as this returns, so it relies on
    // RunOnFrameThread coming back only after the work has run.
    void OnFrame(const std::function<void()>& work) { Frame().RunOnFrameThread(work); }

    // Runs the call on the frame's thread: its VARIANT_BOOL result as text,
    // "fails" when the call itself failed.
    std::wstring Ask(const std::function<HRESULT(IDtm&, VARIANT_BOOL*)>& call) {
        std::wstring answer;
        OnFrame([&] {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). A method that succeeds without
            // writing its result is therefore seen as "?" and not mistaken for an answer.
            VARIANT_BOOL result = 7;
            const HRESULT hr = call(*m_dtm.Get(), &result);
            answer = FAILED(hr)                ? L"fails"
                     : result == VARIANT_TRUE  ? L"TRUE"
                     : result == VARIANT_FALSE ? L"FALSE"
                                               : L"?";
        });
        return answer;
    }
    std::wstring Environment() {
        // The temporary BSTR and container reference live until the end of the full expression, so
        // they outlast the call that uses their raw pointers.
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.Environment(Bstr(L"TAG").Get(), Frame().GetContainer().Get(), result);
        });
    }
    std::wstring Environment2(const wchar_t* version) {
        // Goes to the core directly and leaves the IDtm argument unused, while the answer is still
        // turned into text by Ask.
        return Ask([&](IDtm&, VARIANT_BOOL* result) {
            return m_core->_Environment2(Bstr(L"TAG").Get(), Frame().GetContainer().Get(),
                                         Bstr(version).Get(), result);
        });
    }
    std::wstring InitNew(const std::wstring& deviceType = test::TestDeviceType()) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.InitNew(Bstr(deviceType.c_str()).Get(), result);
        });
    }
    std::wstring Config() {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.Config(Bstr(kUserInformation).Get(), result);
        });
    }
    std::wstring SetCommunication() {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.SetCommunication(Frame().GetCommunication().Get(), result);
        });
    }
    std::wstring Release(HRESULT (IDtm::*method)(VARIANT_BOOL*)) {
        // The four release calls share one signature, so a member pointer picks the one to run.
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) { return (dtm.*method)(result); });
    }

    // The _InitNew without a device type, which starts a new data set. It answers by HRESULT, so
    // it does not go through Ask, and it leads to NewCreated, the state in which Environment is
    // expected.
    HRESULT PersistInitNew() {
        HRESULT result = S_OK;
        OnFrame([&] { result = m_core->_InitNew(); });
        return result;
    }
    EDTMState State() {
        EDTMState state = EDTMState::Up;
        OnFrame([&] { state = m_core->GetState(); });
        return state;
    }
    // Sets the state without the calls that normally lead to it. Whatever those calls would have
    // stored is still missing, such as the device type of an existing instance.
    void ForceState(EDTMState state) {
        OnFrame([&] { m_core->SetState(state, true, L""); });
    }
    // The new-instance start sequence up to Configured.
    void Configure() {
        // Environment needs NewCreated, InitNew needs NewEnabled and Config needs Running, so the
        // four calls cannot change places. A failing ASSERT_EQ leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(PersistInitNew(), S_OK);
        ASSERT_EQ(Environment(), L"TRUE");
        ASSERT_EQ(InitNew(), L"TRUE");
        ASSERT_EQ(Config(), L"TRUE");
    }
    bool HasCommunication() {
        bool has = false;
        // GetFdtCommunication hands over a reference of its own. Adopt takes it without adding
        // another, so the temporary gives it back and the check leaves the count as it was.
        OnFrame([&] { has = ComPtr<IFdtCommunication>::Adopt(m_core->GetFdtCommunication()) != nullptr; });
        return has;
    }
    std::vector<fixtures::FrameEvent> Events(const std::wstring& method) const {
        // Works on a copy of the frame's events, so filtering leaves the recording alone and keeps
        // the order of arrival.
        std::vector<fixtures::FrameEvent> events = Frame().Events();
        std::erase_if(events, [&](const fixtures::FrameEvent& event) { return event.method != method; });
        return events;
    }
    // Waits until the frame has recorded an event of this method, and returns false if the wait
    // gives up first.
    bool WaitForEvent(const std::wstring& method) {
        if (!Events(method).empty())
            return true;
        // Events of other methods also raise the count, so each wait asks for one more than the
        // last. With 3 events recorded it waits for 4, and if the fourth is of another method it
        // waits for 5.
        for (std::size_t count = Frame().Events().size() + 1; Frame().WaitForEvents(count); ++count)
            if (!Events(method).empty())
                return true;
        // An event that arrives between the first check and the reading of the size is already
        // counted in the start value, so the loop may wait in vain for another. This last look
        // still finds it.
        return !Events(method).empty();
    }
    // The same growing wait as in WaitForEvent, but on the container's calls, which are logged
    // apart from the frame's events.
    bool WaitForContainerCall(const std::wstring& method) {
        const fixtures::FrameContainerLog& container = Frame().Container();
        if (!container.Calls(method).empty())
            return true;
        for (std::size_t count = container.Calls().size() + 1; container.WaitForCalls(count); ++count)
            if (!container.Calls(method).empty())
                return true;
        return !container.Calls(method).empty();
    }
    void RegisterControl(const std::wstring& invokeId) {
        OnFrame([&] {
            // The control reports to m_controls. The invoke id is its key in the UI manager and
            // comes back in the close request the container logs.
            const ComPtr<IDtmActiveXControl> control = fixtures::CreateTestControl(m_controls, invokeId);
            m_core->GetUIManager().RegisterControl(L"Test.Control", invokeId, control.Get());
        });
    }

    // Declared first, so it is in place before SetUp runs and is destroyed after all other
    // members.
    TemporaryRegistry m_registry;
    std::optional<LogCapture> m_capture;
    // Stands before m_frameOwner so that it outlives the frame constructed on it.
    fixtures::SimulatedTransmitter m_transmitter;
    std::unique_ptr<fixtures::SimulatedFrame> m_frameOwner;
    std::shared_ptr<fixtures::ControlLog> m_controls = std::make_shared<fixtures::ControlLog>();
    std::shared_ptr<DtmLog> m_log;
    ComPtr<IDtm> m_dtm;     // frame thread
    Core* m_core = nullptr; // inside m_dtm's object
    std::int32_t m_initializedBefore = 0;
    std::size_t m_threadsBefore = 0;
};

using MinimalDtm = DtmOnFrame<MinimalDtmCore>;
using FrameworkDtm = DtmOnFrame<HookedDtmCore>;

// Compares whole records, so level and text must both match exactly. A message that only contains
// the text does not count.
bool Logged(const LogCapture& capture, LogLevel level, const std::wstring& message) {
    const auto records = capture.Records();
    return std::find(records.begin(), records.end(), LogCapture::Record{level, message}) != records.end();
}

// ---------------------------------------------------------------------------
// Defaults

TEST_F(MinimalDtm, KeepsTheFrameworkDefaultsOfEveryHook) {
    // Asked before any start-up call, so these are the values that hold while there is neither a
    // tag nor user information.
    OnFrame([&] {
        EXPECT_EQ(m_core->GetLogContext(), L"_tag_not_available");
        EXPECT_EQ(m_core->GetVersionInfo(), L"");
        EXPECT_EQ(m_core->Callback_GetClassID(), GUID{});
        // Starts as true so that a default hook that clears it would show. The event count of one
        // expected further down covers the whole test, this direct call of the hook included.
        bool pending = true;
        EXPECT_TRUE(m_core->Callback_PrepareToReleaseCommunication(pending));
        EXPECT_TRUE(pending);
        EXPECT_EQ(m_core->GetLanguage(), L"1033");
    });
    ASSERT_EQ(PersistInitNew(), S_OK);
    ASSERT_EQ(Environment(), L"TRUE");
    // Without a hook that accepts the device type InitNew refuses, and the state stays where
    // Environment left it.
    EXPECT_EQ(InitNew(), L"FALSE");
    EXPECT_EQ(State(), EDTMState::NewEnabled);

    // InitNew cannot get this DTM to Running, so the state is set by hand to let the rest of the
    // sequence run.
    ForceState(EDTMState::Running);
    ASSERT_EQ(Config(), L"TRUE");
    EXPECT_EQ(SetCommunication(), L"TRUE");
    EXPECT_EQ(State(), EDTMState::CommunicationSet);
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_EQ(Events(L"OnPreparedToReleaseCommunication").size(), 1u);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToDelete), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    // The signal comes from the decoupled last step, after PrepareToRelease has answered, so it
    // has to be waited for.
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
}

// ---------------------------------------------------------------------------
// Start-up

TEST_F(FrameworkDtm, NewAndExistingInstancesPassEveryStateOfTheStartSequence) {
    // states holds one entry each for creation, Environment, InitNew, Config and SetCommunication.
    // An existing instance skips InitNew, so its second and third entries are both Running.
    struct Case {
        const char* name;
        bool existing;
        std::vector<EDTMState> states; // after each step
    };
    const Case cases[] = {
        {"new",
         false,
         {EDTMState::NewCreated, EDTMState::NewEnabled, EDTMState::Running, EDTMState::Configured,
          EDTMState::CommunicationSet}},
        {"existing",
         true,
         {EDTMState::ExistingCreated, EDTMState::Running, EDTMState::Running, EDTMState::Configured,
          EDTMState::CommunicationSet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the DTM that SetUp made. Only the later ones need a new one, here
        // and in the other tables.
        if (&c != cases)
            Restart();
        if (c.existing)
            ForceState(EDTMState::ExistingCreated);
        else
            EXPECT_EQ(PersistInitNew(), S_OK);
        EXPECT_EQ(State(), c.states[0]);
        EXPECT_EQ(Environment(), L"TRUE");
        EXPECT_EQ(State(), c.states[1]);
        if (!c.existing) {
            EXPECT_EQ(InitNew(), L"TRUE");
        }
        EXPECT_EQ(State(), c.states[2]);
        EXPECT_EQ(Config(), L"TRUE");
        EXPECT_EQ(State(), c.states[3]);
        EXPECT_EQ(SetCommunication(), L"TRUE");
        EXPECT_EQ(State(), c.states[4]);
        EXPECT_TRUE(HasCommunication());
        // The Initialize hook belongs to the accepted InitNew, so an existing instance never runs
        // it in this sequence.
        EXPECT_EQ(m_log->Calls(L"Initialize"), c.existing ? 0 : 1);
        OnFrame([&] {
            EXPECT_EQ(m_core->GetSystemTag(), L"TAG");
            EXPECT_TRUE(ComPtr<IFdtContainer>::Adopt(m_core->GetFdtContainer()));
            EXPECT_EQ(m_core->GetLogContext(), L"TEST-DTM");
            EXPECT_EQ(m_core->GetVersionInfo(), L"1.2.3");
            // The description comes from InitNew's device type document, which an existing
            // instance was not given here.
            EXPECT_EQ(m_core->GetDeviceType().HasDescription(), !c.existing);
        });
    }
}

// The version document decides both the answer and the stored version. The release attribute
// becomes that version, so release='1' gives 1 and release='0' gives 0. An empty or unreadable
// document counts as 1 and is not refused, while 1.3 and 2.2 are.
TEST_F(FrameworkDtm, Environment2SelectsTheFrameVersionOrRefusesIt) {
    struct Case {
        const wchar_t* document;
        bool existing;
        const wchar_t* result;
        std::int32_t fdtVersion; // -1: refused, nothing stored
    };
    const Case cases[] = {
        {L"", false, L"TRUE", 1},
        {L"<FDTVersion major='1' minor='2' release='1' build='0'/>", false, L"TRUE", 1},
        {L"not XML", true, L"TRUE", 1},
        {L"<FDTVersion major='1' minor='2' release='0' build='0'/>", false, L"TRUE", 0},
        {L"<FDTVersion major='1' minor='3' release='1' build='0'/>", false, L"FALSE", -1},
        {L"<FDTVersion major='2' minor='2' release='1' build='0'/>", true, L"FALSE", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.document));
        if (&c != cases)
            Restart();
        const EDTMState start = c.existing ? EDTMState::ExistingCreated : EDTMState::NewCreated;
        ForceState(start);
        EXPECT_EQ(Environment2(c.document), c.result);
        // Compared in both directions: a refusal must log the error and an accepted document must
        // not. Each case has its own capture, so an earlier refusal cannot answer for it.
        EXPECT_EQ(Logged(Capture(), LogLevel::Error, L"Unsupported FDT version"), c.fdtVersion < 0);
        if (c.fdtVersion < 0) {
            // A refused version must leave the DTM ready for another attempt, so the start state
            // has to be unchanged.
            EXPECT_EQ(State(), start);
            continue;
        }
        EXPECT_EQ(State(), c.existing ? EDTMState::Running : EDTMState::NewEnabled);
        OnFrame([&] { EXPECT_EQ(m_core->GetFdtVersion(), c.fdtVersion); });
    }
}

// Both entry points are tried after the first success, since either could otherwise replace the
// tag and the container in use. The check is made from NewEnabled and from Running, the states a
// new and an existing instance have reached by then.
TEST_F(FrameworkDtm, ASecondEnvironmentIsRefused) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing" : "new");
        if (existing)
            Restart();
        ForceState(existing ? EDTMState::ExistingCreated : EDTMState::NewCreated);
        EXPECT_EQ(Environment(), L"TRUE");
        const EDTMState reached = State();
        EXPECT_EQ(Environment(), L"FALSE");
        EXPECT_EQ(Environment2(L""), L"FALSE");
        EXPECT_EQ(State(), reached);
    }
}

TEST_F(FrameworkDtm, ARefusedDeviceTypeIsReportedOnceAndAnAcceptedOneStillFollows) {
    ASSERT_EQ(PersistInitNew(), S_OK);
    ASSERT_EQ(Environment(), L"TRUE");
    EXPECT_EQ(InitNew(test::TestDeviceType(L"Another transmitter")), L"FALSE");
    EXPECT_EQ(State(), EDTMState::NewEnabled);
    const auto errors = Events(L"OnErrorMessage");
    // Stops the test here if the list is empty, before errors[0] is read.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, L"Device type not supported");
    EXPECT_TRUE(Logged(Capture(), LogLevel::Error, L"Device type was not accepted!"));
    EXPECT_EQ(m_log->Calls(L"Initialize"), 0);
    // A refused type must not be kept, or the DTM would describe a device it does not serve.
    OnFrame([&] { EXPECT_FALSE(m_core->GetDeviceType().HasDescription()); });

    // A text that cannot be read is refused as well but sends the frame no message: the count at
    // the end is still the one from the unsupported type.
    EXPECT_EQ(InitNew(L"not XML"), L"FALSE");
    EXPECT_EQ(InitNew(), L"TRUE");
    EXPECT_EQ(State(), EDTMState::Running);
    EXPECT_EQ(m_log->Calls(L"Initialize"), 1);
    EXPECT_EQ(Events(L"OnErrorMessage").size(), 1u);
}

// The failing DTM gets a log of its own, so its flags do not mix with those of the fixture's DTM,
// which stays alive beside it.
TEST_F(FrameworkDtm, ADtmThatCannotStartIsNotMadeAndLeavesNothingBehind) {
    const auto log = std::make_shared<DtmLog>();
    log->loggerFails = true;
    // Creation has to return an empty pointer and also destroy the half-made object. A
    // self-reference left behind would show as destroyed still being false.
    OnFrame([&] { EXPECT_FALSE(CreateComObject<TestDtm<HookedDtmCore>>(log)); });
    EXPECT_FALSE(log->initialized);
    EXPECT_TRUE(log->destroyed);
    // The test's own DTM is the one still counted.
    EXPECT_EQ(CDTMBaseImpl::GetInitializationCount(), m_initializedBefore + 1);
}

TEST_F(FrameworkDtm, CallsOutsideTheirStatesAreRefusedWithoutEffect) {
    ASSERT_EQ(PersistInitNew(), S_OK);
    // The first call has already moved the state to NewCreated. The second reports its refusal as
    // a failed HRESULT, unlike the calls with a VARIANT_BOOL result.
    EXPECT_EQ(PersistInitNew(), E_FAIL);
    ASSERT_EQ(Environment(), L"TRUE");
    EXPECT_EQ(Config(), L"FALSE");
    EXPECT_EQ(SetCommunication(), L"FALSE");
    EXPECT_EQ(State(), EDTMState::NewEnabled);
    ASSERT_EQ(InitNew(), L"TRUE");
    EXPECT_EQ(InitNew(), L"FALSE");
    // Running is one step too early, as SetCommunication needs Configured. The refusal comes
    // before the hook, so neither the interface is kept nor the hook called.
    EXPECT_EQ(SetCommunication(), L"FALSE");
    EXPECT_FALSE(HasCommunication());
    EXPECT_EQ(m_log->Calls(L"SetCommunication"), 0);
    EXPECT_EQ(State(), EDTMState::Running);
    EXPECT_TRUE(Logged(Capture(), LogLevel::Error, L"Operation rejected by the state machine"));
}

TEST_F(FrameworkDtm, NullArgumentsAreRefused) {
    ASSERT_EQ(PersistInitNew(), S_OK);
    OnFrame([&] {
        // Without a place for the result the only way to refuse is the HRESULT. A null input
        // argument is refused through the result instead, with S_OK.
        EXPECT_EQ(m_dtm->Environment(Bstr(L"TAG").Get(), Frame().GetContainer().Get(), nullptr), E_POINTER);
        EXPECT_EQ(m_core->_GetInformation(nullptr), E_POINTER);
        // Starts as TRUE so that the FALSE expected afterwards must have been written by the call.
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(m_dtm->Environment(Bstr(L"TAG").Get(), nullptr, &result), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
    });
    // The refused calls must not have used up the step, since the valid Environment that follows
    // needs this state.
    EXPECT_EQ(State(), EDTMState::NewCreated);
    ASSERT_EQ(Environment(), L"TRUE");
    ASSERT_EQ(InitNew(), L"TRUE");
    ASSERT_EQ(Config(), L"TRUE");
    OnFrame([&] {
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(m_dtm->SetCommunication(nullptr, &result), S_OK);
        EXPECT_EQ(result, VARIANT_FALSE);
    });
    EXPECT_EQ(State(), EDTMState::Configured);
}

// The interface is given to the DTM before its hook has agreed, so a refusal has to take it back.
// An exception from the hook must end the same way, as a plain FALSE to the frame.
TEST_F(FrameworkDtm, ARefusingOrThrowingCommunicationHookRollsBack) {
    for (const DtmLog::Answer answer : {DtmLog::Answer::Refuse, DtmLog::Answer::Throw}) {
        SCOPED_TRACE(answer == DtmLog::Answer::Refuse ? "refuses" : "throws");
        if (answer == DtmLog::Answer::Throw)
            Restart();
        Configure();
        // Set only now because Restart replaces m_log and would lose an answer set before it.
        m_log->setCommunication = answer;
        EXPECT_EQ(SetCommunication(), L"FALSE");
        EXPECT_EQ(m_log->Calls(L"SetCommunication"), 1);
        EXPECT_EQ(State(), EDTMState::Configured);
        EXPECT_FALSE(HasCommunication());
        m_log->setCommunication = DtmLog::Answer::Accept;
        // A second attempt succeeds only if the first left no interface and no half-changed state
        // behind.
        EXPECT_EQ(SetCommunication(), L"TRUE");
        EXPECT_TRUE(HasCommunication());
    }
}

// The hook's own text is used when there is one, otherwise a document is filled by the second
// hook. For an FDT 1.2 frame the release and build attributes have to go, since the 1.2 schema
// written by SetUp has a closed model without them.
TEST_F(FrameworkDtm, InformationIsBuiltOnceAndFitsTheFrameVersion) {
    const std::wstring kValid = L"<FDT xmlns='x-schema:DTMInformationSchema.xml'><DtmInfo>"
                                L"<FDTVersion major='1' minor='2'/></DtmInfo></FDT>";
    struct Case {
        const char* name;
        const wchar_t* fdtVersion; // Environment2's document; null: Environment
        std::wstring hookText;
        const wchar_t* filled;
        bool hasRelease; // the answer still names the release
        bool null;
    };
    const Case cases[] = {
        {"filled, FDT 1.2 frame", nullptr, L"", L"major='1' minor='2' release='1' build='0'", false, false},
        {"filled, FDT 1.2.1 frame", L"", L"", L"major='1' minor='2' release='1' build='0'", true, false},
        {"from the hook", nullptr, kValid, L"", false, false},
        {"nothing", nullptr, L"", L"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases)
            Restart();
        m_log->informationXml = c.hookText;
        m_log->informationVersion = c.filled;
        ASSERT_EQ(PersistInitNew(), S_OK);
        // Plain Environment stands for a 1.2 frame. Environment2 with an empty document stands for
        // 1.2.1, so only that case keeps release= in the answer.
        ASSERT_EQ(c.fdtVersion ? Environment2(c.fdtVersion) : Environment(), L"TRUE");
        Bstr first;
        Bstr second;
        OnFrame([&] {
            EXPECT_EQ(m_core->_GetInformation(first.Put()), S_OK);
            EXPECT_EQ(m_core->_GetInformation(second.Put()), S_OK);
        });
        EXPECT_EQ(first.IsNull(), c.null) << WideToUtf8(Text(first));
        EXPECT_EQ(Text(first), Text(second));
        EXPECT_EQ(Has(first.Str(), L"<FDTVersion"), !c.null);
        EXPECT_EQ(Has(first.Str(), L"release="), c.hasRelease) << WideToUtf8(Text(first));
        // A built answer is kept, so two requests call the hook once. A null answer is not kept,
        // so the same two requests ask it twice.
        EXPECT_EQ(m_log->Calls(L"GetInformationXML"), c.null ? 2 : 1);
        // Filling is the fallback: 0 calls when the hook gave a text, 1 when the filled document
        // is kept, and 2 when nothing came of it either time.
        EXPECT_EQ(m_log->Calls(L"FillInformationDocument"), c.hookText.empty() ? (c.null ? 2 : 1) : 0);
    }
}

// ---------------------------------------------------------------------------
// Release

TEST_F(FrameworkDtm, TheCommunicationReleaseSignalsAtOnceUnlessItsHookReportsItself) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "pending" : "at once");
        if (pending)
            Restart();
        Configure();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        m_log->pendingRelease = pending;
        EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        // No wait is needed: when the hook does not report later by itself, the signal goes out
        // within the call.
        EXPECT_EQ(Events(L"OnPreparedToReleaseCommunication").size(), pending ? 0u : 1u);
        // This call only prepares. The state changes when ReleaseCommunication follows.
        EXPECT_EQ(State(), EDTMState::CommunicationSet);
    }
}

TEST_F(FrameworkDtm, ReleaseCommunicationOnlyWithoutAConnection) {
    Configure();
    ASSERT_EQ(SetCommunication(), L"TRUE");
    // Forced, since the test opens no connection that would bring the DTM online.
    ForceState(EDTMState::Online);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"FALSE");
    EXPECT_TRUE(HasCommunication());
    ForceState(EDTMState::CommunicationSet);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(State(), EDTMState::Configured);
    EXPECT_FALSE(HasCommunication());
}

TEST_F(FrameworkDtm, DeletionWaitsForTheOpenControls) {
    Configure();
    RegisterControl(L"7");
    EXPECT_EQ(Release(&IDtm::PrepareToDelete), L"FALSE");
    EXPECT_TRUE(Logged(Capture(), LogLevel::Error, L"DTM has open view(s)"));
    EXPECT_EQ(State(), EDTMState::Configured);
    // The control is taken off without any call to the container. The same request is then
    // accepted, so the open view was the only obstacle.
    OnFrame([&] { m_core->GetUIManager().UnregisterControl(L"7"); });
    EXPECT_EQ(Release(&IDtm::PrepareToDelete), L"TRUE");
    EXPECT_EQ(State(), EDTMState::Destroyed);
}

TEST_F(FrameworkDtm, ReleaseIsRefusedOutsideItsStatesAndWhileBusy) {
    ASSERT_EQ(PersistInitNew(), S_OK);
    ASSERT_EQ(Environment(), L"TRUE");
    ASSERT_EQ(InitNew(), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"FALSE");
    EXPECT_EQ(State(), EDTMState::Running);
    ASSERT_EQ(Config(), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OnFrame([&] { m_core->SetBusy(true); });
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"FALSE");
    // Configured would allow both following calls, so their refusal can only come from the busy
    // flag.
    ForceState(EDTMState::Configured);
    EXPECT_EQ(Release(&IDtm::PrepareToDelete), L"FALSE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"FALSE");
    EXPECT_EQ(State(), EDTMState::Configured);
    // Counts over the whole test: neither the refusal by state nor the one by the busy flag may
    // reach a hook.
    EXPECT_EQ(m_log->Calls(L"PrepareToRelease"), 0);
    EXPECT_EQ(m_log->Calls(L"PrepareToReleaseCommunication"), 0);
    EXPECT_TRUE(Logged(Capture(), LogLevel::Error, L"DTM is busy"));
    OnFrame([&] { m_core->SetBusy(false); });
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
}

TEST_F(FrameworkDtm, ReleaseClosesTheControlsSavesAndAnswersBeforeTheFrameHearsOfIt) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "from Destroyed" : "from Configured");
        if (deleted)
            Restart();
        Configure();
        if (deleted) {
            ASSERT_EQ(Release(&IDtm::PrepareToDelete), L"TRUE");
        }
        // Registered after PrepareToDelete, which would have refused with a view open. A release,
        // by contrast, closes the open controls itself.
        RegisterControl(L"7");
        // One block holds the frame's thread until it ends, so the decoupled last step cannot run
        // in between. That makes the Zombie state and the missing event certain here and not a
        // matter of timing.
        OnFrame([&] {
            // Gives the release something to save. From Destroyed the data is to be discarded, so
            // no SaveRequest may appear although it is dirty.
            m_core->GetPersistenceManager().SetDirty();
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(m_dtm->PrepareToRelease(&result), S_OK);
            EXPECT_EQ(result, VARIANT_TRUE);
            EXPECT_EQ(m_core->GetState(), EDTMState::Zombie);
            EXPECT_TRUE(Events(L"OnPreparedToRelease").empty());
            // The DTM is already a Zombie, so a second request is refused and cannot post a second
            // last step. The single event counted below confirms it.
            EXPECT_EQ(m_dtm->PrepareToRelease(&result), S_OK);
            EXPECT_EQ(result, VARIANT_FALSE);
            // A released DTM takes no new data set, before and after its last step.
            EXPECT_EQ(m_core->_InitNew(), E_FAIL);
        });
        EXPECT_EQ(Frame().Container().Calls(L"SaveRequest").empty(), deleted);
        const auto closed = Frame().Container().Calls(L"CloseActiveXControlRequest");
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].first, L"7");
        EXPECT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
        EXPECT_EQ(Events(L"OnPreparedToRelease").size(), 1u);
        // The last step is decoupled from the call but must still come back on the frame's own
        // thread.
        EXPECT_EQ(Events(L"OnPreparedToRelease")[0].threadId, Frame().ThreadId());
        EXPECT_EQ(PersistInitNew(), E_FAIL);
    }
}

TEST_F(FrameworkDtm, AfterTheLastStepEveryCallFailsSafelyAndTheLastReleaseEndsIt) {
    Configure();
    ASSERT_EQ(SetCommunication(), L"TRUE");
    ASSERT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    ASSERT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
    EXPECT_FALSE(m_log->destroyed); // the test still holds it

    // The calls go to the core itself, which is still valid memory only because m_dtm holds the
    // object.
    struct Case {
        const char* name;
        std::function<HRESULT(HookedDtmCore&, VARIANT_BOOL*)> call;
    };
    const ComPtr<IFdtContainer> container = Frame().GetContainer();
    // These strings are captured by reference in the table, so they have to live until the loop
    // over it is done.
    const Bstr tag(L"TAG");
    const Bstr deviceType(test::TestDeviceType().c_str());
    const Bstr userInformation(kUserInformation);
    const Case cases[] = {
        {"Environment",
         [&](HookedDtmCore& d, VARIANT_BOOL* r) { return d._Environment(tag.Get(), nullptr, r); }},
        {"Environment2",
         [&](HookedDtmCore& d, VARIANT_BOOL* r) { return d._Environment2(tag.Get(), nullptr, nullptr, r); }},
        {"InitNew", [&](HookedDtmCore& d, VARIANT_BOOL* r) { return d._InitNew(deviceType.Get(), r); }},
        {"Config", [&](HookedDtmCore& d, VARIANT_BOOL* r) { return d._Config(userInformation.Get(), r); }},
        {"SetCommunication",
         [&](HookedDtmCore& d, VARIANT_BOOL* r) { return d._SetCommunication(nullptr, r); }},
        {"PrepareToReleaseCommunication",
         [](HookedDtmCore& d, VARIANT_BOOL* r) { return d._PrepareToReleaseCommunication(r); }},
        {"ReleaseCommunication",
         [](HookedDtmCore& d, VARIANT_BOOL* r) { return d._ReleaseCommunication(r); }},
        {"PrepareToRelease", [](HookedDtmCore& d, VARIANT_BOOL* r) { return d._PrepareToRelease(r); }},
        {"PrepareToDelete", [](HookedDtmCore& d, VARIANT_BOOL* r) { return d._PrepareToDelete(r); }},
    };
    OnFrame([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Preset to TRUE for each call, so a method that returns early without writing its
            // result fails the check.
            VARIANT_BOOL result = VARIANT_TRUE;
            EXPECT_EQ(c.call(*m_core, &result), S_OK);
            EXPECT_EQ(result, VARIANT_FALSE);
        }
        Bstr information(L"stale");
        EXPECT_EQ(m_core->_GetInformation(information.Put()), S_OK);
        EXPECT_TRUE(information.IsNull());
        EXPECT_EQ(m_core->_InitNew(), E_FAIL);
        EXPECT_FALSE(m_core->GetChannelDictionary());
        // The close request of a control still on its way frees its text and does nothing more.
        m_core->OnDecoupledMessage(CMessageDecoupler::kDecoupledMessage,
                                   ReleaseDecoupledText(std::make_unique<std::wstring>(L"7")), 0);
    });
    EXPECT_TRUE(Logged(Capture(), LogLevel::Error, L"Class is not initialized"));
    // The count falls with the last step and does not wait for the destructor: the object is still
    // held at this point.
    EXPECT_EQ(CDTMBaseImpl::GetInitializationCount(), m_initializedBefore);

    // The self-reference went with the last step, so this is the final release. It leaves m_dtm
    // null, which keeps TearDown from touching the dangling m_core.
    OnFrame([&] { m_dtm = nullptr; });
    EXPECT_TRUE(m_log->destroyed);
    EXPECT_LE(ThreadCount(), m_threadsBefore);
}

// ---------------------------------------------------------------------------
// Channels and decoupled messages

TEST_F(FrameworkDtm, MadeChannelsBelongToTheDtmAndAreKeptByName) {
    OnFrame([&] {
        const ComPtr<IFdtChannel> channel = m_core->CreateChannel(4, nullptr, nullptr, 0);
        ASSERT_TRUE(channel);
        m_core->AddChannel(L"PV", channel.As<IUnknown>());
        const ComPtr<IChannelDictionary> dictionary = m_core->GetChannelDictionary();
        ASSERT_TRUE(dictionary);
        ComPtr<IUnknown> found;
        EXPECT_EQ(dictionary->GetItem(Variant(L"PV"), found.Put()), S_OK);
        // Compares the interface pointers, so the dictionary must return the very channel that was
        // added and not another of the same kind.
        EXPECT_EQ(found.As<IFdtChannel>(), channel);
    });
}

TEST_F(FrameworkDtm, ADecoupledCloseRequestRunsOnTheFrameThread) {
    Configure();
    RegisterControl(L"9");
    OnFrame([&] {
        // A message without content must have no effect. The single close call expected at the end
        // covers this message and the request after it together.
        m_core->OnDecoupledMessage(WM_APP, 0, 0);
        EXPECT_TRUE(m_core->CloseActiveXRequest(L"9", true));
    });
    // CloseActiveXRequest returns before the container is called, so the test waits for the call
    // before it looks at the log.
    ASSERT_TRUE(WaitForContainerCall(L"CloseActiveXControlRequest"));
    const auto closed = Frame().Container().Calls(L"CloseActiveXControlRequest");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].first, L"9");
}

} // namespace
