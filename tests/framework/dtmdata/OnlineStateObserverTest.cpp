/*
 * Checks how COnlineStateObserver passes state changes on to a simulated FDT frame and a recording
 * UI manager. A change starts at the state tracker double and reaches the observer, which picks
 * the frame call by the FDT version in the status double and also sends a DTMInfo text to the user
 * interfaces. The first fixture pushes changes by hand and reads back the frame's recorded events.
 * The end-to-end fixture lets a communication provider cause them by connecting and being aborted.
 * The observer is initialized before any change and terminated before the doubles it points to are
 * destroyed.
 */
#include "framework/dtmdata/OnlineStateObserver.h"
#include "framework/communication/CommunicationProvider.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include "fixtures/SimulatedFrame.h"
#include "framework/CommunicationDoubles.h"
#include "framework/LogCapture.h"
#include "framework/dtmdata/DtmDataDoubles.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using fixtures::FrameEvent;
using S = EDTMState;

// The inner Detail text 'gone' is what ReadTransition looks for, so a transition counts as
// carrying this error only if the element was copied with its children, not just by name.
constexpr const wchar_t* kError =
    L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError communicationError='abort' "
    L"tag='PT-101'><fdt:Detail text='gone'/></fdt:CommunicationError></FDT>";

// What an FDT 1.2.1 frame receives, read back from the document.
struct Transition {
    std::wstring previous;
    std::wstring current;
    bool withError;
};

// Yields nullopt for text that does not parse or has no DtmStateTransition below the root. An
// empty state word is a valid result: the change from Running to Online is expected to give an
// empty previous word.
std::optional<Transition> ReadTransition(const std::wstring& xml) {
    XmlDocument document;
    if (!document.LoadXml(xml))
        return std::nullopt;
    // XPath matches by namespace, so binding s and fdt here lets the queries work whatever
    // prefixes the document itself uses.
    document.SetSelectionNamespaces(L"xmlns:s='x-schema:DTMStateSchema.xml' "
                                    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'");
    const XmlNode transition = document.SelectSingleNode(L"/s:FDT/s:DtmStateTransition");
    if (!transition)
        return std::nullopt;
    // The error is accepted only as the last child, after the state elements. Without an error the
    // last child is some other element and the name test below fails.
    const XmlNode last = transition.LastChild();
    const bool withError = last.BaseName() == L"CommunicationError" &&
                           last.NamespaceUri() == L"x-schema:FDTDataTypesSchema.xml" &&
                           last.GetAttribute(L"communicationError").value_or(L"").size() > 0 &&
                           static_cast<bool>(last.SelectSingleNode(L"fdt:Detail[@text='gone']"));
    return Transition{*transition.SelectSingleNode(L"s:PreviousState").GetAttribute(L"fdt:dtmStateMachine"),
                      *transition.SelectSingleNode(L"s:CurrentState").GetAttribute(L"fdt:dtmStateMachine"),
                      withError};
}

// Builds the text expected at the user interfaces: Info(L"Online") gives <DTMInfo state='Online'
// />.
std::wstring Info(const wchar_t* state) {
    return L"<DTMInfo state='" + std::wstring(state) + L"' />";
}

class OnlineStateObserverTest : public ::testing::Test {
protected:
    // The container gets a function instead of a fixed pointer, so a test can take the frame away
    // or put it back while the observer stays initialized.
    OnlineStateObserverTest() {
        m_container.m_frame = [this] { return m_frame.GetCommunication().As<IUnknown>(); };
        m_observer.Initialize(&m_tracker, &m_container, &m_status, &m_uiManager);
    }
    // Runs before the members are destroyed, while the tracker is still there to unregister from.
    // One test has already terminated the observer by then, so a repeated Terminate has to be
    // harmless.
    ~OnlineStateObserverTest() override { m_observer.Terminate(); }

    // The frame's calls made by one change.
    std::vector<FrameEvent> EventsOf(S previous, S current, const std::wstring& reason = {}) {
        // Events pile up over the whole test, so the count taken before the change marks where its
        // own events start. With 3 events before and 4 after, only the fourth is returned. This
        // relies on the frame having recorded the call by the time Change returns.
        const std::size_t before = m_frame.Events().size();
        m_tracker.Change(previous, current, reason);
        const std::vector<FrameEvent> all = m_frame.Events();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    fixtures::SimulatedTransmitter m_transmitter;
    // Built from the transmitter, which therefore has to be declared first.
    fixtures::SimulatedFrame m_frame{m_transmitter};
    test::FrameContainerServices m_container;
    test::StubDTMStatus m_status;
    test::RecordingStateTracker m_tracker;
    test::RecordingUIManager m_uiManager;
    // Declared last and so destroyed first, before the doubles whose addresses it was given.
    COnlineStateObserver m_observer;
};

TEST_F(OnlineStateObserverTest, RegistersForTheFiveStatesAndUnregistersInOrder) {
    std::vector<S> states;
    for (const auto& [state, observer] : m_tracker.m_registrations) {
        states.push_back(state);
        EXPECT_EQ(observer, &m_observer);
    }
    EXPECT_EQ(states, (std::vector<S>{S::Online, S::CommunicationSet, S::GoingOffline, S::GoingOnline,
                                      S::Configured}));
    m_observer.Terminate();
    // The expected cookies rise in the order of the registrations above, so this list checks the
    // order of unregistering as well as its completeness.
    EXPECT_EQ(m_tracker.m_unregistered, (std::vector<std::uint32_t>{101, 102, 103, 104, 105}));
    // A second Terminate must not unregister again; the count stays at five.
    m_observer.Terminate();
    EXPECT_EQ(m_tracker.m_unregistered.size(), 5u);
}

TEST_F(OnlineStateObserverTest, EveryTransitionUnderBothFrameVersions) {
    // Each row is one state change with what both frame versions and the user interfaces should
    // get. Going from GoingOnline back to CommunicationSet shows the difference: the 1.2 frame was
    // never told "true", so it hears nothing, while the 1.2.1 frame gets a document. With a reason
    // text the user interfaces get Aborted in place of CommunicationSet.
    const struct {
        S previous;
        S current;
        const wchar_t* reason;
        const wchar_t* online; // FDT 1.2: OnOnlineStateChanged's flag, or none
        bool document;         // FDT 1.2.1: a transition document
        // Null in the rows that expect no document; the words are compared only when one is
        // expected.
        const wchar_t* previousWord;
        const wchar_t* currentWord;
        const wchar_t* userInterfaces;
    } rows[] = {
        {S::GoingOnline, S::Online, L"", L"true", true, L"goingOnline", L"online", L"Online"},
        {S::Online, S::CommunicationSet, L"", L"false", true, L"online", L"communicationSet",
         L"CommunicationSet"},
        {S::Online, S::CommunicationSet, kError, L"false", true, L"online", L"communicationSet", L"Aborted"},
        {S::GoingOffline, S::CommunicationSet, L"", L"false", true, L"goingOffline", L"communicationSet",
         L"CommunicationSet"},
        {S::GoingOffline, S::CommunicationSet, kError, L"false", true, L"goingOffline", L"communicationSet",
         L"Aborted"},
        {S::CommunicationSet, S::GoingOnline, L"", nullptr, true, L"communicationSet", L"goingOnline",
         L"GoingOnline"},
        {S::Online, S::GoingOffline, L"", nullptr, true, L"online", L"goingOffline", L"GoingOffline"},
        {S::GoingOnline, S::CommunicationSet, L"", nullptr, true, L"goingOnline", L"communicationSet",
         L"CommunicationSet"},
        {S::GoingOnline, S::CommunicationSet, kError, nullptr, true, L"goingOnline", L"communicationSet",
         L"Aborted"},
        {S::Running, S::Online, L"", nullptr, true, L"", L"online", L"Online"},
        {S::Configured, S::CommunicationSet, L"", nullptr, false, nullptr, nullptr, L"CommunicationSet"},
        {S::Configured, S::CommunicationSet, kError, nullptr, false, nullptr, nullptr, L"Aborted"},
        {S::CommunicationSet, S::Configured, L"", nullptr, false, nullptr, nullptr, L"Configured"},
        {S::Online, S::Configured, L"", nullptr, false, nullptr, nullptr, L"Configured"},
    };
    for (const std::int32_t version : {0, 1}) {
        // Set after Initialize, so the observer has to look up the version at the time of a
        // change; a value kept from Initialize would fail the second round.
        m_status.m_fdtVersion = version;
        for (const auto& row : rows) {
            const std::string label = "version " + std::to_string(version) + " from " +
                                      std::to_string(static_cast<int>(row.previous)) + " to " +
                                      std::to_string(static_cast<int>(row.current));
            const std::size_t notified = m_uiManager.Notifications().size();
            const std::vector<FrameEvent> events = EventsOf(row.previous, row.current, row.reason);
            // For the change from Online to GoingOffline, version 0 has a null flag and expects no
            // event, while version 1 expects one document.
            const bool expected = version == 0 ? row.online != nullptr : row.document;
            // Asserted, not just expected, because the checks below read events[0].
            ASSERT_EQ(events.size(), expected ? 1u : 0u) << label;
            if (expected) {
                EXPECT_EQ(events[0].first, L"stub-system-tag") << label;
                // The call must run on the frame's own thread, although the change was made on the
                // test's thread.
                EXPECT_EQ(events[0].threadId, m_frame.ThreadId()) << label;
            }
            if (expected && version == 0) {
                EXPECT_EQ(events[0].method, L"OnOnlineStateChanged") << label;
                EXPECT_EQ(events[0].second, row.online) << label;
            }
            if (expected && version == 1) {
                EXPECT_EQ(events[0].method, L"OnStateChanged") << label;
                const std::optional<Transition> transition = ReadTransition(events[0].second);
                ASSERT_TRUE(transition) << label << " " << events[0].second;
                EXPECT_EQ(transition->previous, row.previousWord) << label;
                EXPECT_EQ(transition->current, row.currentWord) << label;
                // An error belongs in the document exactly when the row has a reason text; the
                // other rows hold an empty string.
                EXPECT_EQ(transition->withError, *row.reason != L'\0') << label << " " << events[0].second;
            }
            const auto notifications = m_uiManager.Notifications();
            // The user interfaces hear of every row, also of those where the frame is told
            // nothing.
            ASSERT_EQ(notifications.size(), notified + 1) << label;
            EXPECT_EQ(notifications.back(),
                      (test::RecordingUIManager::Notification{1, Info(row.userInterfaces)}))
                << label;
        }
    }
}

// A version above 1 is served like 1.2.1, so 2 gives OnStateChanged. With -1 neither event
// interface is called, yet the user interfaces are still notified of both changes.
TEST_F(OnlineStateObserverTest, FrameVersionsBeyondAndBelowTheKnownOnes) {
    m_status.m_fdtVersion = 2;
    const auto later = EventsOf(S::CommunicationSet, S::GoingOnline);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].method, L"OnStateChanged");
    m_status.m_fdtVersion = -1;
    EXPECT_TRUE(EventsOf(S::GoingOnline, S::Online).empty());
    EXPECT_EQ(m_uiManager.NotificationTexts(),
              (std::vector<std::wstring>{Info(L"GoingOnline"), Info(L"Online")}));
}

TEST_F(OnlineStateObserverTest, AMissingOrFailingEventInterfaceIsLoggedOnceAndTheUserInterfacesStillHear) {
    // The first two cases withdraw just the interface that the version needs and leave the other
    // one on offer. An observer that quietly fell back to the other interface would log no failure
    // and fail the test. The third case removes the frame, and the last two let the call itself
    // fail.
    const struct {
        std::int32_t version;
        bool offerEvents;
        bool offerEvents2;
        bool container;
        HRESULT result;
        const wchar_t* location;
        // The HRESULT as a signed decimal: -2147467259 is E_FAIL (0x80004005) and -2147418113 is
        // E_UNEXPECTED (0x8000FFFF).
        const wchar_t* logged;
    } cases[] = {
        {0, false, true, true, S_OK, L"COnlineStateObserver::UseIDtmEvents (", L"-2147467259"},
        {1, true, false, true, S_OK, L"COnlineStateObserver::UseIDtmEvents2 (", L"-2147467259"},
        {0, true, true, false, S_OK, L"COnlineStateObserver::UseIDtmEvents (", L"-2147467259"},
        {0, true, true, true, E_UNEXPECTED, L"COnlineStateObserver::UseIDtmEvents (", L"-2147418113"},
        {1, true, true, true, E_UNEXPECTED, L"COnlineStateObserver::UseIDtmEvents2 (", L"-2147418113"},
    };
    for (const auto& c : cases) {
        m_status.m_fdtVersion = c.version;
        m_frame.OfferDtmEvents(c.offerEvents);
        m_frame.OfferDtmEvents2(c.offerEvents2);
        m_frame.SetEventsResult(c.result);
        // Kept so that the frame can be put back after the change; otherwise the cases after the
        // one without a container would run without a frame too.
        auto frame = m_container.m_frame;
        if (!c.container)
            m_container.m_frame = nullptr;
        const std::size_t notified = m_uiManager.Notifications().size();
        std::wstring log;
        {
            const LogCapture capture;
            m_tracker.Change(S::GoingOnline, S::Online);
            log = capture.Text();
        }
        m_container.m_frame = frame;
        std::size_t records = 0;
        // Counts every occurrence by searching on from one past the last hit. A failure reported
        // by two layers would give 2 and fail.
        for (std::size_t at = log.find(c.logged); at != std::wstring::npos; at = log.find(c.logged, at + 1))
            ++records;
        EXPECT_EQ(records, 1u) << log;
        EXPECT_NE(log.find(c.location), std::wstring::npos) << log;
        EXPECT_NE(log.find(L"Failed!"), std::wstring::npos) << log;
        // The location has to follow the level and tag line directly, which ties both to the same
        // log record.
        EXPECT_NE(log.find(L"Level: 1, stub-tag\n" + std::wstring(c.location)), std::wstring::npos) << log;
        // A failure at the frame must not keep the change from the user interfaces.
        EXPECT_EQ(m_uiManager.Notifications().size(), notified + 1);
    }
}

TEST_F(OnlineStateObserverTest, AMalformedAccompanyingTextLeavesTheErrorOut) {
    m_status.m_fdtVersion = 1;
    // The reasons are a text cut off in mid-element, a document without an error, an error in a
    // foreign namespace, and one whose fdt prefix is bound to another namespace. The last shows
    // that the prefix alone does not count.
    for (const wchar_t* reason :
         {L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError", L"<FDT><Other/></FDT>",
          L"<FDT><x:CommunicationError xmlns:x='urn:other'/></FDT>",
          L"<FDT xmlns:fdt='urn:other'><fdt:CommunicationError communicationError='abort'/></FDT>"}) {
        const LogCapture capture;
        const auto events = EventsOf(S::Online, S::CommunicationSet, reason);
        ASSERT_EQ(events.size(), 1u);
        const auto transition = ReadTransition(events[0].second);
        ASSERT_TRUE(transition) << events[0].second;
        EXPECT_EQ(transition->current, L"communicationSet");
        // Searches the raw text because ReadTransition reports an error only if it also has the
        // Detail child, and would miss one copied without it.
        EXPECT_EQ(events[0].second.find(L"CommunicationError"), std::wstring::npos) << events[0].second;
        // Aborted depends on a reason text being there, not on whether it can be parsed.
        EXPECT_EQ(m_uiManager.NotificationTexts().back(), Info(L"Aborted"));
    }
    // The error of the FDT namespace is found under any prefix.
    const auto events = EventsOf(S::Online, S::CommunicationSet,
                                 L"<FDT xmlns:d='x-schema:FDTDataTypesSchema.xml'>"
                                 L"<d:CommunicationError communicationError='abort'/></FDT>");
    ASSERT_EQ(events.size(), 1u);
    // This error has no Detail child, so withError would be false here and the text is searched
    // instead.
    EXPECT_NE(events[0].second.find(L"CommunicationError"), std::wstring::npos) << events[0].second;
}

TEST_F(OnlineStateObserverTest, ATransitionOnAnotherApartmentReachesTheFrameOnItsThread) {
    m_status.m_fdtVersion = 0;
    DWORD changer = 0;
    const HANDLE thread = StartThread(
        [this] {
            // The thread gets its own single-threaded apartment, so its call to the frame has to
            // cross apartments.
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            m_tracker.Change(S::GoingOnline, S::Online);
            CoUninitialize();
            return DWORD{0};
        },
        &changer);
    ASSERT_NE(thread, nullptr);
    // The test thread blocks here without pumping messages. The change must complete without its
    // help, or this wait does not end.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    const auto events = m_frame.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, L"OnOnlineStateChanged");
    EXPECT_EQ(events[0].threadId, m_frame.ThreadId());
    // Without this check the test would also pass if the change happened to be made on the frame's
    // thread.
    EXPECT_NE(events[0].threadId, changer);
}

// Changes on several apartments at once, as a connection and a user interface
// may cause them: every one reaches the frame, whole, on the frame's thread.
TEST_F(OnlineStateObserverTest, AStormOfTransitionsFromSeveralThreadsReachesTheFrameWhole) {
    m_status.m_fdtVersion = 1;
    constexpr int kThreads = 4;
    constexpr int kChanges = 50;
    std::vector<HANDLE> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it while the threads
        // start. It picks the apartment: threads 0 and 2 are single-threaded, 1 and 3
        // multithreaded.
        threads.push_back(StartThread([this, t] {
            CoInitializeEx(nullptr, t % 2 == 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
            for (int i = 0; i < kChanges; ++i) {
                m_tracker.Change(S::GoingOnline, S::Online);
                m_tracker.Change(S::Online, S::CommunicationSet, kError);
            }
            CoUninitialize();
            return DWORD{0};
        }));
        ASSERT_NE(threads.back(), nullptr);
    }
    for (const HANDLE thread : threads) {
        // All threads have to finish before the events are counted, and before the fixture they
        // use is torn down.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    const auto events = m_frame.Events();
    // Four threads with 50 rounds of two changes each make 400 events. Events of different threads
    // may interleave, so their order is not checked.
    ASSERT_EQ(events.size(), std::size_t{2 * kThreads * kChanges});
    int aborted = 0;
    for (const auto& event : events) {
        EXPECT_EQ(event.threadId, m_frame.ThreadId());
        const auto transition = ReadTransition(event.second);
        ASSERT_TRUE(transition) << event.second;
        aborted += transition->withError ? 1 : 0;
    }
    // One change per round carries the error, hence 200 of the 400. A document mixed up between
    // threads would change this count or fail to parse.
    EXPECT_EQ(aborted, kThreads * kChanges);
    EXPECT_EQ(m_uiManager.Notifications().size(), std::size_t{2 * kThreads * kChanges});
}

// A DTM status that hands its state changes to the observers, as the state
// machine does.
class ObservedDTMStatus : public test::RecordingDTMStatus {
public:
    // Keeps a reference, so the tracker has to outlive the status.
    explicit ObservedDTMStatus(test::RecordingStateTracker& tracker) : m_tracker(tracker) {}
    void SetState(EDTMState state, bool skipCheck, const std::wstring& reason) override {
        // Read before the base class stores the new state, or the previous state would be lost.
        // The observers are told after storing, and setting the state it already has tells them
        // nothing.
        const EDTMState previous = GetState();
        RecordingDTMStatus::SetState(state, skipCheck, reason);
        if (previous != state)
            m_tracker.Change(previous, state, reason);
    }

private:
    test::RecordingStateTracker& m_tracker;
};

class OnlineStateEndToEndTest : public ::testing::TestWithParam<std::int32_t> {
protected:
    // The observer is registered before the provider starts, so that it hears the provider's first
    // state change. TearDown goes the other way round: the provider stops while the observer is
    // still in place.
    void SetUp() override {
        m_status.m_fdtVersion = GetParam();
        m_status.m_frame = [this] { return m_frame.GetCommunication(); };
        m_container.m_frame = [this] { return m_frame.GetCommunication().As<IUnknown>(); };
        m_observer.Initialize(&m_tracker, &m_container, &m_status, &m_uiManager);
        m_provider.Initialize(&m_status, nullptr);
    }
    void TearDown() override {
        m_provider.Terminate();
        m_observer.Terminate();
    }

    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame{m_transmitter};
    test::FrameContainerServices m_container;
    test::RecordingStateTracker m_tracker;
    // Takes a reference to m_tracker, which is declared just above it for that reason.
    ObservedDTMStatus m_status{m_tracker};
    test::RecordingUIManager m_uiManager;
    COnlineStateObserver m_observer;
    CCommunicationProvider m_provider;
};

TEST_P(OnlineStateEndToEndTest, ConnectedThenAbortedByTheFrame) {
    m_provider.ConnectRequest(L"connect", kFdtHartProtocolId, L"<request/>");
    _PendingRequest connected;
    // Waits up to ten seconds for the connection; the checks below make sense only once the state
    // is Online.
    ASSERT_EQ(m_provider.WaitForResponse(L"connect", connected, 10000), WaitResult::WaitResponse);
    ASSERT_EQ(m_status.GetState(), EDTMState::Online);
    m_frame.AbortConnection();

    const std::vector<FrameEvent> events = [&] {
        // Waits for the number of events that the version should produce before reading them.
        // Version 0 has no call for GoingOnline, so it expects two, and version 1 expects three.
        m_frame.WaitForEvents(GetParam() == 0 ? 2 : 3);
        return m_frame.Events();
    }();
    if (GetParam() == 0) {
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].second, L"true");
        EXPECT_EQ(events[1].second, L"false");
        for (const FrameEvent& event : events)
            EXPECT_EQ(event.method, L"OnOnlineStateChanged");
    } else {
        ASSERT_EQ(events.size(), 3u);
        // The words form a chain: the current state of one document is the previous state of the
        // next.
        const std::pair<const wchar_t*, const wchar_t*> words[] = {{L"communicationSet", L"goingOnline"},
                                                                   {L"goingOnline", L"online"},
                                                                   {L"online", L"communicationSet"}};
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto transition = ReadTransition(events[i].second);
            ASSERT_TRUE(transition) << events[i].second;
            EXPECT_EQ(transition->previous, words[i].first);
            EXPECT_EQ(transition->current, words[i].second);
        }
        // The last one ends with the provider's communication error, copied.
        XmlDocument last;
        ASSERT_TRUE(last.LoadXml(events[2].second));
        // Steps from the root to the transition and then to its last child, where the error is
        // expected.
        const XmlNode error = last.DocumentElement().FirstChild().LastChild();
        EXPECT_EQ(error.BaseName(), L"CommunicationError") << events[2].second;
        EXPECT_EQ(error.NamespaceUri(), L"x-schema:FDTDataTypesSchema.xml");
    }
    for (const FrameEvent& event : events)
        EXPECT_EQ(event.threadId, m_frame.ThreadId());
    // The user interfaces hear after the frame, on the thread that changed the state.
    m_uiManager.WaitForNotifications(3);
    // Three texts under both versions: the user interfaces hear of GoingOnline even where the 1.2
    // frame does not, and the abort shows as Aborted because it came with a reason.
    EXPECT_EQ(m_uiManager.NotificationTexts(),
              (std::vector<std::wstring>{Info(L"GoingOnline"), Info(L"Online"), Info(L"Aborted")}));
}

// The parameter becomes m_fdtVersion: 0 for FDT 1.2 and 1 for FDT 1.2.1.
INSTANTIATE_TEST_SUITE_P(Fdt12And121, OnlineStateEndToEndTest, ::testing::Values(0, 1));

} // namespace
