/*
 * Drives a communication provider against a simulated frame and a recording status, and checks the
 * connection state, the reference and the error codes it ends up with. A request goes through the
 * provider to the frame; its answer comes back through a Notify call, given either by the frame on
 * its own thread or by the test itself, and is then taken with WaitForResponse under the same
 * invoke id. Tests that need control over the moment of an answer script the frame to stay silent
 * first. The later tests cover threads: tear-down during an answer, waking waiters and calls back
 * from state changes.
 */
#include "framework/communication/CommunicationProvider.h"

#include "fixtures/SimulatedFrame.h"
#include "framework/CaughtException.h"
#include "framework/CommunicationDoubles.h"
#include "framework/foundation/DtmThreads.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

using fixtures::FrameBehaviour;
using fixtures::FrameRequest;

using test::CodeOf;

// Gives each test an initialised provider whose status hands out the simulated frame's
// communication interface, so no connection stands when a test body begins.
class CommunicationProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The status asks this function whenever the interface is wanted, so a test can count the
        // fetches or take the frame away by replacing it.
        m_status.m_frame = [this] { return m_frame.GetCommunication(); };
        m_provider.Initialize(&m_status, nullptr);
    }
    // Some tests terminate the provider themselves, so Terminate has to bear a second call.
    void TearDown() override { m_provider.Terminate(); }

    // Connects with an answer the test gives itself.
    void ConnectWith(const std::wstring& response) {
        // The silent frame leaves the test's own answer as the only one. The script holds for one
        // request, so a later connect without a script is answered by the frame again.
        m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
        m_provider.ConnectRequest(L"connect", kFdtHartProtocolId, L"<request/>");
        m_provider.NotifyConnectResponse(L"connect", response);
    }
    // The default time-out of 0 takes only an answer that is already there. Tests in which the
    // frame answers on its own thread pass 10000 instead.
    WaitResult Wait(const std::wstring& invokeId, _PendingRequest& record, DWORD timeout = 0) {
        return m_provider.WaitForResponse(invokeId, record, timeout);
    }

    // The order of these members matters: the frame is built on the transmitter, and the provider,
    // declared last, is destroyed first, while the status and the frame it uses still exist.
    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame{m_transmitter};
    test::RecordingDTMStatus m_status;
    CCommunicationProvider m_provider;
};

// The reference is found with or without a namespace prefix on the attribute. A nil GUID, a
// missing attribute and text that is not XML all count as no reference, and the state falls back
// to CommunicationSet.
TEST_F(CommunicationProviderTest, ConnectAnswersDecideTheReference) {
    const struct {
        std::wstring response;
        std::wstring reference;
        EDTMState state;
    } cases[] = {
        {L"<FDT><ConnectResponse communicationReference='abc'/></FDT>", L"abc", EDTMState::Online},
        {L"<FDT xmlns:fftypes='urn:ff'><R fftypes:communicationReference='ff'/></FDT>", L"ff",
         EDTMState::Online},
        {L"<FDT><R communicationReference='00000000-0000-0000-0000-000000000000'/></FDT>", L"",
         EDTMState::CommunicationSet},
        {L"<FDT><R/></FDT>", L"", EDTMState::CommunicationSet},
        {L"not xml", L"", EDTMState::CommunicationSet},
    };
    for (const auto& c : cases) {
        ConnectWith(c.response);
        EXPECT_EQ(m_provider.GetCommunicationReference(), c.reference) << c.response;
        EXPECT_EQ(m_status.GetState(), c.state) << c.response;
        // The caller gets the answer's text even when it brought no connection, so a failed
        // connect can still be examined.
        _PendingRequest record;
        ASSERT_EQ(Wait(L"connect", record), WaitResult::WaitResponse);
        EXPECT_EQ(record.GetResponse(), c.response);
        // Only a connect that succeeded needs ending; without the abort the next case's
        // ConnectRequest would be refused with 2402.
        if (!c.reference.empty())
            m_provider.Abort(L"<Abort/>");
    }
}

// An answer given through NotifyConnectResponse carries no version, so the parent counts as
// 0.0.0.0. The second connect is answered by the frame, which reports 1.2.0.7.
TEST_F(CommunicationProviderTest, ParentVersionComesFromTheConnectAnswer) {
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    EXPECT_EQ(m_provider.GetParentFdtVersion().Compare(0, 0, 0, 0), 0);
    m_provider.Abort(L"<Abort/>");

    m_frame.ReportFdtVersion(1, 2, 0, 7);
    m_provider.ConnectRequest(L"second", kFdtHartProtocolId, L"<request/>");
    _PendingRequest record;
    ASSERT_EQ(Wait(L"second", record, 10000), WaitResult::WaitResponse);
    EXPECT_EQ(m_provider.GetParentFdtVersion().Compare(1, 2, 0, 7), 0);
}

TEST_F(CommunicationProviderTest, AnUnreadableConnectAnswerStillCompletesTheConnect) {
    m_frame.ReportFdtVersion(1, 2, 0, 7);
    m_provider.ConnectRequest(L"first", kFdtHartProtocolId, L"<request/>");
    _PendingRequest first;
    ASSERT_EQ(Wait(L"first", first, 10000), WaitResult::WaitResponse);
    m_provider.Abort(L"<Abort/>");

    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    m_provider.ConnectRequest(L"c", kFdtHartProtocolId, L"<request/>");
    // The first document is malformed and would have held the version; the second is sound and
    // holds the reference. The connection is therefore made with b, only without a known version.
    m_provider.NotifyConnectResponse2(L"c", L"<FDT><unclosed></FDT>",
                                      L"<FDT><R communicationReference='b'/></FDT>");
    _PendingRequest record;
    ASSERT_EQ(Wait(L"c", record), WaitResult::WaitResponse);
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"b");
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);
    EXPECT_EQ(m_provider.GetParentFdtVersion().Compare(0, 0, 0, 0), 0);
}

TEST_F(CommunicationProviderTest, ASecondConnectIsRefusedWith2402AndChangesNothing) {
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    // The number of recorded state changes is taken after the first connect, so that the refused
    // one can be shown to have caused not even a passing change.
    const auto changes = m_status.Changes().size();
    EXPECT_EQ(CodeOf([&] { m_provider.ConnectRequest(L"again", kFdtHartProtocolId, L"<r/>"); }), 2402);
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"a");
    EXPECT_EQ(m_status.Changes().size(), changes);
}

// Follows one connection through a disconnect the other side declines and an abort that ends it.
// In between come messages that do not concern it, which must leave it standing.
TEST_F(CommunicationProviderTest, DisconnectAnswersAndAborts) {
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    m_frame.Script(FrameRequest::Disconnect, FrameBehaviour::NeverAnswer);
    m_provider.DisconnectRequest(L"d1", L"<r/>");
    EXPECT_EQ(m_status.GetState(), EDTMState::GoingOffline);
    // The communicationError attribute, here behind a prefix, turns the answer into a refusal: the
    // state goes back from GoingOffline to Online.
    m_provider.NotifyDisconnectResponse(L"d1",
                                        L"<FDT xmlns:fdt='t'><fdt:E communicationError='busy'/></FDT>");
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);

    // An abort counts only when it names the current reference; the connection's own is a, so this
    // one is ignored.
    m_provider.NotifyAbort(L"another");
    EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::Connected);
    // No request with this id was sent, so the answer is dropped and not parked, and the wait
    // below finds nothing.
    m_provider.NotifyTransactionResponse(L"unknown", L"<answer/>");
    _PendingRequest record;
    EXPECT_EQ(Wait(L"unknown", record), WaitResult::WaitTimedOut);

    m_provider.NotifyAbort(L"a");
    EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::ConnectionAborted);
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
}

// The last argument of TransactionRequest keeps the request listed after its first answer. A
// second answer under the same id is therefore still accepted, and each record says that it is
// kept.
TEST_F(CommunicationProviderTest, AKeptTransactionTakesEveryAnswer) {
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
    m_provider.TransactionRequest(L"t", L"<r/>", true);
    for (const wchar_t* answer : {L"<one/>", L"<two/>"}) {
        m_provider.NotifyTransactionResponse(L"t", answer);
        _PendingRequest record;
        ASSERT_EQ(Wait(L"t", record), WaitResult::WaitResponse);
        EXPECT_EQ(record.GetResponse(), answer);
        EXPECT_TRUE(record.IsKept());
    }
}

// The DTM's end must not wait on the thread the frame answers on while a
// request's answer is to come: from the request's sending until its answer
// is taken, its wait ends without it, or the connection ends.
TEST_F(CommunicationProviderTest, ARequestsAnswerIsAwaitedOnTheFramesThreadUntilItCameOrNeverWill) {
    // OneWaitsHere judges by the thread that calls it, so the question has to be asked on the
    // frame's thread and the result carried back.
    const auto awaitedOnTheFramesThread = [&] {
        bool awaited = false;
        m_frame.RunOnFrameThread([&] { awaited = CDtmThreads::OneWaitsHere(); });
        return awaited;
    };
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    EXPECT_FALSE(awaitedOnTheFramesThread());
    // The cases share one connection. The one that ends it must stay last, since the other two
    // still need it for their transaction.
    const struct {
        const char* name;
        std::function<void(const std::wstring& invokeId)> ends;
    } cases[] = {
        {"answered", [&](const std::wstring& id) { m_provider.NotifyTransactionResponse(id, L"<one/>"); }},
        {"its wait ended",
         [&](const std::wstring& id) {
             _PendingRequest record;
             EXPECT_EQ(Wait(id, record, 20), WaitResult::WaitTimedOut);
         }},
        {"the connection ended", [&](const std::wstring&) { m_provider.NotifyAbort(L"a"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name serves as invoke id, so each transaction has an id of its own.
        const std::wstring invokeId = Utf8ToWide(c.name);
        m_frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
        m_provider.TransactionRequest(invokeId, L"<r/>", false);
        EXPECT_TRUE(awaitedOnTheFramesThread());
        EXPECT_FALSE(CDtmThreads::OneWaitsHere()) << "the answer comes on the frame's thread only";
        c.ends(invokeId);
        EXPECT_FALSE(awaitedOnTheFramesThread());
    }
}

// A wait that times out also gives up its request: the state returns to where it was before the
// request, and an answer that comes later finds nothing to complete.
TEST_F(CommunicationProviderTest, AWaitThatTimesOutRollsTheStateBackAndDropsTheLateAnswer) {
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    m_provider.ConnectRequest(L"c", kFdtHartProtocolId, L"<r/>");
    _PendingRequest record;
    EXPECT_EQ(Wait(L"c", record, 20), WaitResult::WaitTimedOut);
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    m_provider.NotifyConnectResponse(L"c", L"<FDT><R communicationReference='late'/></FDT>");
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"");

    // A new connect is accepted, which shows that the timed-out one left no pending state. The
    // disconnect that times out then goes back to Online, not to CommunicationSet, because the
    // connection was never given up.
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    m_frame.Script(FrameRequest::Disconnect, FrameBehaviour::NeverAnswer);
    m_provider.DisconnectRequest(L"d", L"<r/>");
    EXPECT_EQ(Wait(L"d", record, 20), WaitResult::WaitTimedOut);
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);
}

// Goes through the checks in turn, each with its own code: 546 without a connection, 531 for the
// sequence calls, 525 when the status refuses. None of these may reach the frame or change the
// state.
TEST_F(CommunicationProviderTest, GuardsBeforeTheFrameIsCalled) {
    EXPECT_EQ(CodeOf([&] { m_provider.TransactionRequest(L"t", L"<r/>", false); }), 546);
    EXPECT_EQ(CodeOf([&] { m_provider.DisconnectRequest(L"d", L"<r/>"); }), 546);
    EXPECT_EQ(CodeOf([&] { m_provider.SequenceBegin(); }), 531);
    EXPECT_EQ(CodeOf([&] { m_provider.SequenceStart(); }), 531);
    EXPECT_EQ(CodeOf([&] { m_provider.SequenceEnd(); }), 531);
    m_status.Refuse(EDTMCondition::IFdtCommunication_ConnectRequest);
    EXPECT_EQ(CodeOf([&] { m_provider.ConnectRequest(L"c", kFdtHartProtocolId, L"<r/>"); }), 525);
    EXPECT_TRUE(m_frame.Calls().empty());
    EXPECT_TRUE(m_status.Changes().empty());

    m_frame.SetSupportedProtocols(L"<FDT protocols='1'/>");
    EXPECT_EQ(m_provider.GetSupportedProtocols(), L"<FDT protocols='1'/>");
    // From here the call passes the provider's checks and fails further on: 549 when the frame's
    // call fails, 542 when there is no frame interface to be had.
    m_frame.Script(FrameRequest::GetSupportedProtocols, FrameBehaviour::Fail);
    EXPECT_EQ(CodeOf([&] { m_provider.GetSupportedProtocols(); }), 549);

    m_status.m_frame = nullptr;
    EXPECT_EQ(CodeOf([&] { m_provider.GetSupportedProtocols(); }), 542);
    // The interface is still missing here, yet the code changes from 542 to 528, so the check for
    // a terminated provider comes first.
    m_provider.Terminate();
    EXPECT_EQ(CodeOf([&] { m_provider.GetSupportedProtocols(); }), 528);
    EXPECT_EQ(CodeOf([&] { m_provider.Abort(L"<a/>"); }), 528);
}

// A transaction the DTM's own checks refuse went nowhere. While no
// connection stands (none made yet, aborted, terminated) the refusal says
// there was none to send on, whichever check met it first; on a standing
// connection the check keeps its own reason.
TEST_F(CommunicationProviderTest, ATransactionRefusedWhileNoConnectionStandsFoundNone) {
    // The same transaction is tried at every stage, so a difference in code or cause comes from
    // the provider's situation alone.
    const auto refused = [&] {
        return test::CaughtFrom([&] { m_provider.TransactionRequest(L"t", L"<r/>", false); });
    };
    CBaseException failure = refused();
    EXPECT_EQ(failure.GetCode(), 546);
    EXPECT_EQ(failure.GetCause(), FailureCause::ConnectionLost);

    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    // The status goes on refusing until the test ends. That is why the code stays 525 after the
    // abort below while the cause changes from None to ConnectionLost.
    m_status.Refuse(EDTMCondition::IFdtCommunication_TransactionRequest);
    failure = refused();
    EXPECT_EQ(failure.GetCode(), 525);
    EXPECT_EQ(failure.GetCause(), FailureCause::None);

    m_provider.NotifyAbort(L"a");
    failure = refused();
    EXPECT_EQ(failure.GetCode(), 525);
    EXPECT_EQ(failure.GetCause(), FailureCause::ConnectionLost);

    m_provider.Terminate();
    failure = refused();
    EXPECT_EQ(failure.GetCode(), 528);
    EXPECT_EQ(failure.GetCause(), FailureCause::ConnectionLost);
    EXPECT_EQ(m_frame.Calls().size(), 1u) << "only the connect reached the frame";
}

// The frame is prepared with this text, and Transact compares against it; the two must stay the
// same.
constexpr const wchar_t* kTransactionAnswer = L"<FDT><DataExchangeResponse/></FDT>";

// Sends a transaction and waits for its answer.
void Transact(CCommunicationProvider& provider, const std::wstring& invokeId) {
    // An ASSERT leaves only this function, not the test that called it, and needs a void return
    // type. The last argument is false, so the request is done after one answer.
    provider.TransactionRequest(invokeId, L"<request/>", false);
    _PendingRequest record;
    ASSERT_EQ(provider.WaitForResponse(invokeId, record, 10000), WaitResult::WaitResponse);
    EXPECT_EQ(record.GetResponse(), kTransactionAnswer);
}

// A transaction asks the DTM for the frame's interface, and lets go of it, only
// on a thread other than the one that attached the communication.
TEST_F(CommunicationProviderTest, TheAttachingThreadFetchesTheFramesInterfaceOnce) {
    // Shared with the callback, which the provider's tear-down still calls
    // after the test's body has returned.
    const auto fetched = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& fetches = *fetched;
    m_status.m_frame = [this, fetched] {
        ++*fetched;
        return m_frame.GetCommunication();
    };
    // The optimisation belongs to the thread that starts it, so it has to begin here, on the
    // thread that sends the next transactions.
    m_provider.StartOptimization();
    m_provider.ConnectRequest(L"connect", kFdtHartProtocolId, L"<request/>");
    _PendingRequest connected;
    ASSERT_EQ(Wait(L"connect", connected, 10000), WaitResult::WaitResponse);
    m_frame.PrepareTransactionAnswer(kTransactionAnswer);
    for (const wchar_t* invokeId : {L"t1", L"t2", L"t3"})
        Transact(m_provider, invokeId);
    // One fetch serves the connect and all three transactions.
    EXPECT_EQ(fetches, 1);

    // The other thread cannot use the interface kept for this one and fetches its own, which makes
    // 2. Once the optimisation has ended, this thread has to fetch again as well, which makes 3.
    std::thread([this] { Transact(m_provider, L"other"); }).join();
    EXPECT_EQ(fetches, 2);
    m_provider.EndOptimization();
    Transact(m_provider, L"t4");
    EXPECT_EQ(fetches, 3);
}

// Records the thread each kind of answer is handled on.
class ThreadRecordingProvider final : public CCommunicationProvider {
public:
    void HandleTransactionResponse(const std::wstring& invokeId, const std::wstring& response) override {
        // The thread is noted before the base class runs, because that call releases the waiting
        // test, which then reads the field.
        m_transactionThread = GetCurrentThreadId();
        CCommunicationProvider::HandleTransactionResponse(invokeId, response);
    }
    void HandleConnectResponse(const std::wstring& invokeId, const std::wstring& connectAnswer,
                               const std::wstring& response) override {
        m_connectThread = GetCurrentThreadId();
        CCommunicationProvider::HandleConnectResponse(invokeId, connectAnswer, response);
    }
    // Atomic, since the answering threads write these and the test's thread reads them.
    std::atomic<DWORD> m_transactionThread{0};
    std::atomic<DWORD> m_connectThread{0};
};

// A transaction answer goes from the frame's thread straight to the waiting
// caller; answers that change the connection still run on the communication thread.
TEST_F(CommunicationProviderTest, TransactionAnswersSkipTheCommunicationThread) {
    // A provider of its own, because the fixture's cannot record threads. Both use the same
    // status, but the fixture's provider stays without a request here.
    ThreadRecordingProvider provider;
    provider.Initialize(&m_status, nullptr);
    provider.ConnectRequest(L"connect", kFdtHartProtocolId, L"<request/>");
    _PendingRequest connected;
    ASSERT_EQ(provider.WaitForResponse(L"connect", connected, 10000), WaitResult::WaitResponse);
    m_frame.PrepareTransactionAnswer(kTransactionAnswer);
    Transact(provider, L"t");
    EXPECT_EQ(provider.m_connectThread, provider.GetThreadId());
    EXPECT_EQ(provider.m_transactionThread, m_frame.ThreadId());
    provider.Terminate();
}

// Terminate ends the work but not the thread, which the next Initialize takes up again under the
// same id. Initialize without a status is refused with 551.
TEST_F(CommunicationProviderTest, InitialiseAgainReusesTheThread) {
    const DWORD thread = m_provider.GetThreadId();
    EXPECT_NE(thread, 0u);
    m_provider.Terminate();
    m_provider.Initialize(&m_status, nullptr);
    EXPECT_EQ(m_provider.GetThreadId(), thread);
    EXPECT_EQ(CodeOf([&] { m_provider.Initialize(nullptr, nullptr); }), 551);
}

} // namespace

namespace {

using namespace std::chrono_literals;

// Stops in the middle of reading a connect answer until the test lets it go.
class PausingProvider : public CCommunicationProvider {
public:
    // The two promises form a handshake: m_reading tells the test that the answer is being read,
    // m_resume lets the reading go on.
    std::promise<void> m_reading;
    std::promise<void> m_resume;

    bool ExtractCommunicationReference(const std::wstring& document, std::wstring& reference) override {
        // Only the first call pauses. A promise can be set once, so a second pass would throw, and
        // the test connects again with the same provider.
        if (!m_paused.exchange(true)) {
            m_reading.set_value();
            m_resume.get_future().wait();
        }
        return CCommunicationProvider::ExtractCommunicationReference(document, reference);
    }

private:
    std::atomic<bool> m_paused{false};
};

// Forces the worst order: the answer has been accepted and is being read when Terminate runs, and
// its result arrives only afterwards. It must not bring the ended connection to life.
TEST_F(CommunicationProviderTest, AConnectAnswerReadWhileTerminateRunsChangesNothing) {
    PausingProvider provider;
    provider.Initialize(&m_status, nullptr);
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    provider.ConnectRequest(L"c", kFdtHartProtocolId, L"<r/>");
    // Given from another thread so that this one stays free to call Terminate while the answer is
    // held up.
    auto answer = std::async(std::launch::async, [&] {
        provider.NotifyConnectResponse(L"c", L"<FDT><R communicationReference='late'/></FDT>");
    });
    provider.m_reading.get_future().wait();
    // Terminate has to return while the reading is still paused. If it waited for the reading, the
    // test would hang here, as m_resume is set only on the next line.
    provider.Terminate();
    provider.m_resume.set_value();
    answer.get();
    EXPECT_EQ(provider.GetCommunicationReference(), L"");
    EXPECT_NE(provider.GetConnectionState(), ConnectionState::Connected);

    // Initialised again, the provider connects as if the late answer never came.
    provider.Initialize(&m_status, nullptr);
    // A connection left over from the late answer would make this throw with 2402.
    EXPECT_NO_THROW(provider.ConnectRequest(L"again", kFdtHartProtocolId, L"<r/>"));
    _PendingRequest record;
    EXPECT_EQ(provider.WaitForResponse(L"again", record, 10000), WaitResult::WaitResponse);
    EXPECT_EQ(provider.GetConnectionState(), ConnectionState::Connected);
    provider.Terminate();
}

// Leaves a disconnect pending when the provider terminates, then sends every kind of answer, among
// them one for that request.
TEST_F(CommunicationProviderTest, AnswersAfterTerminateChangeNothing) {
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    m_frame.Script(FrameRequest::Disconnect, FrameBehaviour::NeverAnswer);
    m_provider.DisconnectRequest(L"d", L"<r/>");
    m_provider.Terminate();
    // Counted after Terminate, because ending the connection may itself change the state; only the
    // answers below must not.
    const auto changes = m_status.Changes().size();
    m_provider.NotifyConnectResponse(L"connect", L"<FDT><R communicationReference='b'/></FDT>");
    m_provider.NotifyDisconnectResponse(L"d", L"<FDT/>");
    m_provider.NotifyTransactionResponse(L"t", L"<FDT/>");
    m_provider.NotifyAbort(L"b");
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"");
    EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::NotConnected);
    EXPECT_EQ(m_status.Changes().size(), changes);
}

// Even a wait of 0 gives its request up when it finds no answer. Callers who want to ask
// repeatedly cannot do so with a short time-out.
TEST_F(CommunicationProviderTest, AWaitThatEndsWithoutAnswerLeavesNothingBehind) {
    ConnectWith(L"<FDT><R communicationReference='a'/></FDT>");
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
    m_provider.TransactionRequest(L"t", L"<r/>", false);
    _PendingRequest record;
    EXPECT_EQ(Wait(L"t", record, 0), WaitResult::WaitTimedOut);
    // The late answer finds no request, so nothing is parked for a later wait.
    m_provider.NotifyTransactionResponse(L"t", L"<late/>");
    EXPECT_EQ(Wait(L"t", record, 0), WaitResult::WaitTimedOut);
}

TEST_F(CommunicationProviderTest, DestroyingTheProviderWakesAWaitingCallerFirst) {
    auto provider = std::make_unique<CCommunicationProvider>();
    provider->Initialize(&m_status, nullptr);
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    provider->ConnectRequest(L"c", kFdtHartProtocolId, L"<r/>");
    // Stays 0 until the other thread has named itself, so the loop below can tell not started from
    // not yet asleep.
    std::atomic<DWORD> waiter{0};
    auto waiting = std::async(std::launch::async, [&] {
        waiter = GetCurrentThreadId();
        _PendingRequest record;
        return provider->WaitForResponse(L"c", record, kWaitForever);
    });
    // The provider may go only once the caller is inside its wait. Destroyed earlier, it would be
    // gone before the other thread called it.
    while (waiter == 0 || !IsThreadAsleep(waiter))
        std::this_thread::sleep_for(1ms);
    // The destructor has to wake the caller and let it leave before the members it waits on go
    // away. The wait has no time limit, so nothing else would end it.
    provider.reset();
    EXPECT_EQ(waiting.get(), WaitResult::WaitStopped);
}

// Calls back into the provider from every state change, as the DTM's observers
// may through the frame: an answer and a question, on the changing thread.
class CallingBackStatus : public test::RecordingDTMStatus {
public:
    std::function<void()> m_callBack;

    void SetState(EDTMState state, bool skipCheck, const std::wstring& reason) override {
        // The change is recorded first, so the callback already sees the new state.
        RecordingDTMStatus::SetState(state, skipCheck, reason);
        if (m_callBack)
            m_callBack();
    }
};

// The provider must not hold a lock that these callbacks would wait for on their own thread; the
// test would then hang at the first state change.
TEST_F(CommunicationProviderTest, ObserversOfAStateChangeMayCallBackOnTheSameThread) {
    CallingBackStatus status;
    status.m_frame = [this] { return m_frame.GetCommunication(); };
    CCommunicationProvider provider;
    provider.Initialize(&status, nullptr);
    int callBacks = 0;
    status.m_callBack = [&] {
        provider.NotifyTransactionResponse(L"other", L"<FDT/>");
        provider.GetConnectionState();
        ++callBacks;
    };

    // An answer moves the state on; an abort, a refusal and a wait that ends
    // unanswered move it back.
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    // Two changes so far with the answer on the next line: the request moves the state on, the
    // answer moves it to Online.
    provider.ConnectRequest(L"c", kFdtHartProtocolId, L"<r/>");
    provider.NotifyConnectResponse(L"c", L"<FDT><R communicationReference='a'/></FDT>");
    EXPECT_EQ(status.GetState(), EDTMState::Online);
    provider.Abort(L"<Abort/>");
    EXPECT_EQ(status.GetState(), EDTMState::CommunicationSet);
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::Refuse);
    EXPECT_EQ(CodeOf([&] { provider.ConnectRequest(L"refused", kFdtHartProtocolId, L"<r/>"); }), 567);
    EXPECT_EQ(status.GetState(), EDTMState::CommunicationSet);
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    provider.ConnectRequest(L"late", kFdtHartProtocolId, L"<r/>");
    _PendingRequest record;
    EXPECT_EQ(provider.WaitForResponse(L"late", record, 0), WaitResult::WaitTimedOut);
    EXPECT_EQ(status.GetState(), EDTMState::CommunicationSet);
    // The seven are connect, answer, abort, then forward and back for the refused connect, and
    // forward and back for the one that timed out.
    EXPECT_GE(callBacks, 7);

    status.m_callBack = nullptr;
    provider.Terminate();
}

// A control on the frame's thread asks why the communication is missing
// while a state change on another thread holds the provider and calls the
// frame (whose thread it then waits for): the answer comes without waiting
// for the state change to end, before and after the frame's release.
TEST_F(CommunicationProviderTest, WhyTheCommunicationIsMissingIsAnsweredWhileAStateChangeCallsTheFrame) {
    CallingBackStatus status;
    status.m_frame = [this] { return m_frame.GetCommunication(); };
    CCommunicationProvider provider;
    provider.Initialize(&status, nullptr);
    std::vector<FailureCause> answered;
    // Questions still waiting when their state change went on: they end once it has.
    std::vector<std::future<FailureCause>> late;
    // Runs inside the state change, on the thread that makes it, while a second thread puts the
    // question. An answer that needed the state change to end could not arrive here.
    status.m_callBack = [&] {
        // The future of std::async waits in its destructor. One that is not ready is therefore
        // moved to late; destroyed here, it would block the state change it is waiting for.
        auto asked = std::async(std::launch::async, [&] { return provider.MissingCommunicationCause(); });
        // Bounds a wait that never ends: the answer needs no time of its own.
        if (asked.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            answered.push_back(asked.get());
        else
            late.push_back(std::move(asked));
    };
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    provider.ConnectRequest(L"c", kFdtHartProtocolId, L"<r/>");
    provider.NotifyConnectResponse(L"c", L"<FDT><R communicationReference='a'/></FDT>");
    // Release changes the state too, so the callback asks again, now with the frame being let go.
    provider.Release();
    // The callback refers to answered and late, which are destroyed before the provider; a state
    // change during its tear-down must not reach them.
    status.m_callBack = nullptr;
    EXPECT_TRUE(late.empty()) << "the answer waited for the state change";
    // Clearing waits for the questions still open, while the provider they ask is alive.
    late.clear();
    // With at least two answers the first and the last are different ones: the first comes from
    // the connect, the last from the release.
    ASSERT_GE(answered.size(), 2u);
    EXPECT_EQ(answered.front(), FailureCause::NoCommunication);
    EXPECT_EQ(answered.back(), FailureCause::Released);
}

} // namespace
