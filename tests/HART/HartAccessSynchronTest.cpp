// End to end: the HART device access and the communication provider against
// the simulated frame application and transmitter.
#include "HART/HartAccessSynchron.h"
#include "HART/HartAnswerScanner.h"

#include "fixtures/DocumentText.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/CommunicationDoubles.h"
#include "framework/communication/CommunicationProvider.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/system/Clock.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Thread.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using fixtures::FrameBehaviour;
using fixtures::FrameRequest;
using namespace std::chrono_literals;

// The code and details of the framework exception the call throws.
template <class Call> std::pair<int, std::wstring> FailureOf(Call call) {
    try {
        call();
    } catch (const CBaseException& error) {
        return {error.GetCode(), error.GetDetails()};
    }
    return {0, L"no failure"};
}

// Moves the manual clock on by whole time-outs until the call ends.
template <class Result> Result AdvanceUntilReady(ManualClock& clock, std::future<Result>& call);

// The DTM's provider, which can hold the frame's next abort on its
// communication thread as that thread busy with other work would: the abort
// has reached the DTM and is not heard yet. It is heard once more work comes
// to that thread, or once the test lets it go. It can also fail the DTM's
// own aborts, as a frame that refuses them leaves its connection open.
class AbortHoldingProvider final : public CCommunicationProvider {
public:
    void RefuseAborts() { m_refuseAborts = true; }
    void Abort(const std::wstring& abortDocument) override {
        if (m_refuseAborts)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kRequestDenied, L"");
        CCommunicationProvider::Abort(abortDocument);
    }

    struct Hold {
        std::future<void> held;  // the abort waits on the communication thread
        std::future<void> heard; // the abort was handled
    };
    Hold HoldNextAbort() {
        std::lock_guard lock(m_lock);
        m_held = std::make_shared<std::promise<void>>();
        m_heard = std::make_shared<std::promise<void>>();
        return {m_held->get_future(), m_heard->get_future()};
    }
    // Lets a held abort be heard.
    void LetAbortGo() { PostThreadMessage(GetThreadId(), WM_NULL, 0, 0); }

    void HandleAbort(const std::wstring& communicationReference) override {
        std::shared_ptr<std::promise<void>> held, heard;
        {
            std::lock_guard lock(m_lock);
            held = std::exchange(m_held, nullptr);
            heard = std::exchange(m_heard, nullptr);
        }
        if (held) {
            held->set_value();
            // Serves nothing: it only returns once other work waits for this thread.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
        }
        CCommunicationProvider::HandleAbort(communicationReference);
        if (heard)
            heard->set_value();
    }

private:
    std::mutex m_lock;
    std::shared_ptr<std::promise<void>> m_held, m_heard;
    std::atomic<bool> m_refuseAborts{false};
};

class HartAccessEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_status.m_frame = [this] { return m_frame.GetCommunication(); };
        m_provider.Initialize(&m_status, nullptr);
        m_access.SetCommunicationProvider(&m_provider);
        m_access.SetConnectParameters(L"PT-101", 0, L"");
    }
    void TearDown() override { m_provider.Terminate(); }

    void Connect() {
        ASSERT_TRUE(m_access.ObtainOwnership(10000));
        CAutoHARTAccessRelease release(m_access);
        if (!m_access.IsConnected())
            m_access.Reconnect();
        ASSERT_TRUE(m_access.IsConnected());
        // As the identification service does once command 0 matched.
        ASSERT_TRUE(m_access.ConfirmIdentity(m_access.CurrentConnection()));
    }

    // A connect, as the identity check asks for one; its failure whole.
    CBaseException FailedConnect() {
        try {
            m_access.Reconnect();
        } catch (const CBaseException& error) {
            return error;
        }
        return CBaseException();
    }
    // A data exchange on a worker thread, as the DTM runs it; its failure whole.
    // Counts in m_taken the requests the frame took, as the exchange tells them.
    std::future<CBaseException> FailedExchangeOnWorker(std::uint8_t command) {
        return std::async(std::launch::async, [this, command] {
            HARTResponseStatus status;
            try {
                m_access.DataExchange(command, status, L"", [this] { ++m_taken; });
            } catch (const CBaseException& error) {
                return error;
            }
            return CBaseException();
        });
    }
    // A data exchange on a worker thread, as the DTM runs it.
    std::future<std::pair<int, std::wstring>> ExchangeOnWorker(std::uint8_t command) {
        return std::async(std::launch::async, [this, command] {
            HARTResponseStatus status;
            return FailureOf([&] { m_access.DataExchange(command, status, L""); });
        });
    }

    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame{m_transmitter};
    test::RecordingDTMStatus m_status;
    AbortHoldingProvider m_provider;
    CHartAccessSynchron m_access;
    std::atomic<int> m_taken{0};
};

TEST_F(HartAccessEndToEnd, ConnectsAndExchangesCommandZeroUnderTheDeviceLock) {
    m_transmitter.SetMoreStatusAvailable(true);
    Connect();
    const auto changes = m_status.Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].state, EDTMState::GoingOnline);
    EXPECT_EQ(changes[1].state, EDTMState::Online);
    EXPECT_EQ(m_provider.GetCommunicationReference(), m_frame.CurrentCommunicationReference());

    ASSERT_TRUE(m_access.ObtainOwnership(10000));
    HARTResponseStatus status;
    const std::wstring reply = fixtures::ToHex(m_access.DataExchange(0, status, L""));
    m_access.ReleaseOwnership();

    EXPECT_EQ(reply, fixtures::ToHex(m_transmitter.Transact(0, {}).data));
    EXPECT_EQ(reply.substr(0, 6), L"FEBC7F");
    EXPECT_EQ(status.kind, HARTResponseStatus::kCommandResponse);
    EXPECT_EQ(status.value, 0);
    EXPECT_EQ(status.deviceStatus & fixtures::kMoreStatusAvailable, fixtures::kMoreStatusAvailable);

    const auto calls = m_frame.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].request, FrameRequest::Connect);
    EXPECT_EQ(calls[0].protocolId, kFdtHartProtocolId);
    EXPECT_EQ(fixtures::TextAt(calls[0].document, L"//ConnectRequest/@fdt:tag"), L"PT-101");
    EXPECT_EQ(fixtures::TextAt(calls[0].document, L"//ShortAddress/@shortAddress"), L"0");
    EXPECT_EQ(calls[1].request, FrameRequest::Transaction);
    EXPECT_EQ(fixtures::TextAt(calls[1].document, L"//DataExchangeRequest/@commandNumber"), L"0");
    EXPECT_EQ(fixtures::TextAt(calls[1].document, L"//DataExchangeRequest/@communicationReference"),
              m_frame.CurrentCommunicationReference());
}

// A polling address is 0 to 63: a larger one is never sent, neither at once
// nor by a later reconnect, since the connection would cut it to another
// device's address.
TEST_F(HartAccessEndToEnd, ConnectsOnlyToAPollingAddress) {
    ASSERT_TRUE(m_access.ObtainOwnership(10000));
    for (const std::uint8_t address : {64, 255}) {
        const auto failure = FailureOf([&] { m_access.Connect(L"PT-101", address, L"", SchemaVersion()); });
        EXPECT_EQ(failure.first, ErrorCode::kInvalidArgument) << int(address);
        EXPECT_NE(failure.second.find(L"0 to 63"), std::wstring::npos) << failure.second;
        EXPECT_EQ(FailureOf([&] { m_access.Reconnect(); }).first, ErrorCode::kInvalidArgument);
    }
    EXPECT_TRUE(m_frame.Calls().empty());
    m_access.Connect(L"PT-101", 63, L"", SchemaVersion());
    const auto calls = m_frame.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(fixtures::TextAt(calls[0].document, L"//ShortAddress/@shortAddress"), L"63");
    m_access.ReleaseOwnership();
}

TEST_F(HartAccessEndToEnd, RequestBytesTravelAndAnAnswerBeforeTheWaitIsTaken) {
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AnswerAtOnce);
    HARTResponseStatus status;
    const std::wstring message = fixtures::ToHex(fixtures::PackAscii("HELLO", 32));
    EXPECT_EQ(fixtures::ToHex(m_access.DataExchange(17, status, message)), message);
    EXPECT_EQ(status.value, fixtures::kRcSuccess);
    EXPECT_EQ(fixtures::TextAt(m_frame.Calls().back().document, L"//fdt:CommunicationData/@byteArray"),
              message);
    EXPECT_EQ(fixtures::ToHex(m_transmitter.Value("message")), message);
}

TEST_F(HartAccessEndToEnd, BusyAndCommunicationStatusRepliesReachTheCaller) {
    Connect();
    m_transmitter.AnswerBusy(1);
    HARTResponseStatus status;
    m_access.DataExchange(12, status, L"");
    EXPECT_EQ(status.kind, HARTResponseStatus::kCommandResponse);
    EXPECT_EQ(status.value, fixtures::kRcBusy);

    m_transmitter.SetCommunicationError(0x88);
    EXPECT_TRUE(m_access.DataExchange(1, status, L"").empty());
    EXPECT_EQ(status.kind, HARTResponseStatus::kCommunicationStatus);
    EXPECT_EQ(status.value, 0x88);
    // The frame's answers are in the form read in one pass, without a document.
    for (const auto& answer : m_frame.Answers()) {
        if (answer.request == FrameRequest::Transaction) {
            EXPECT_TRUE(CHartAnswerScanner::Scan(answer.document)) << answer.document;
        }
    }
}

// The failure carries its cause: the connection ended while the request was
// on its way, which a device that stays silent never tells.
TEST_F(HartAccessEndToEnd, AFrameAbortDuringTheWaitFailsWith568AndLeavesCommunicationSet) {
    Connect();
    m_frame.SetAnswerDelay(30ms);
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AbortInstead);
    const CBaseException failure = FailedExchangeOnWorker(0).get();
    EXPECT_EQ(std::make_pair(int{failure.GetCode()}, failure.GetDetails()),
              std::make_pair(568, std::wstring(L"3")));
    EXPECT_EQ(CauseOf(failure), FailureCause::ConnectionAborted);
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::ConnectionAborted);
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"");
    const std::wstring reason = m_status.Changes().back().reason;
    EXPECT_EQ(fixtures::TextAt(reason, L"//fdt:CommunicationError/@communicationError"), L"abort");
    EXPECT_EQ(fixtures::TextAt(reason, L"//fdt:CommunicationError/@tag"), L"PT-101 <&>");
}

// The release cuts the device work short wherever it is: the exchange whose
// answer is awaited ends as released on its way, and every exchange and
// connect after the cut as released before anything went out, until the
// communication is set up again.
TEST_F(HartAccessEndToEnd, AReleaseCutIsReleasedWhereverItCutsTheWork) {
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
    const std::size_t calls = m_frame.Calls().size();
    auto waiting = FailedExchangeOnWorker(17);
    ASSERT_TRUE(m_frame.WaitForCalls(calls + 1));
    m_provider.CutShort();
    EXPECT_EQ(CauseOf(waiting.get()), FailureCause::ReleasedOnItsWay);
    const std::size_t afterCut = m_frame.Calls().size();
    EXPECT_EQ(CauseOf(FailedExchangeOnWorker(17).get()), FailureCause::Released);
    ASSERT_TRUE(m_access.ObtainOwnership(10000));
    {
        CAutoHARTAccessRelease release(m_access);
        try {
            m_access.Reconnect();
            ADD_FAILURE() << "connected after the cut";
        } catch (const CBaseException& failure) {
            EXPECT_EQ(CauseOf(failure), FailureCause::Released);
        }
    }
    EXPECT_EQ(m_frame.Calls().size(), afterCut) << "nothing went to the frame after the cut";
}

TEST_F(HartAccessEndToEnd, TerminateDuringAWaitEndsItAndSendsAnEscapedAbort) {
    m_frame.SetCommunicationReference(L"ref'<&>\"x");
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
    auto exchange = ExchangeOnWorker(3);
    ASSERT_TRUE(m_frame.WaitForCalls(2));
    m_provider.Terminate();
    // Aborted while waiting ("3"), or stopped when the wait began only after the termination ("1").
    const auto [code, details] = exchange.get();
    EXPECT_EQ(code, 568);
    EXPECT_TRUE(details == L"3" || details == L"1") << details;

    const auto calls = m_frame.Calls();
    ASSERT_EQ(calls.back().request, FrameRequest::Abort);
    EXPECT_EQ(fixtures::TextAt(calls.back().document, L"/FDT/Abort/@communicationReference"), L"ref'<&>\"x");
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    EXPECT_FALSE(m_access.IsConnected());
}

TEST_F(HartAccessEndToEnd, TerminateWhileAConnectWaitsStopsTheWait) {
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    auto connect =
        std::async(std::launch::async, [this] { return FailureOf([&] { m_access.Reconnect(); }); });
    ASSERT_TRUE(m_frame.WaitForCalls(1));
    m_provider.Terminate();
    EXPECT_EQ(connect.get(), std::make_pair(568, std::wstring(L"1")));
    EXPECT_EQ(m_frame.Calls().size(), 1u) << "no abort without a connection";
}

TEST_F(HartAccessEndToEnd, RefusedAndFailingFrameCallsRollTheStateBack) {
    const std::wstring declined = GetLanguageText(L"FRAME_DECLINED_REQUEST");
    const struct {
        FrameBehaviour behaviour;
        std::int32_t failure;
        std::pair<int, std::wstring> expected;
        // A connect or a transaction the frame's call failed or refused (on an
        // open connection): nothing went out, for the frame's result.
        std::pair<int, std::wstring> notTaken;
    } cases[] = {
        {FrameBehaviour::Refuse, 0, {567, L""}, {583, declined}},
        {FrameBehaviour::Fail,
         static_cast<std::int32_t>(0x80004005),
         {549, L"-2147467259"},
         {583, L"0x80004005"}},
    };
    for (const auto& c : cases) {
        m_frame.Script(FrameRequest::Connect, c.behaviour, c.failure);
        EXPECT_EQ(FailureOf([&] { m_access.Reconnect(); }), c.notTaken);
        EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
        EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::NotConnected);
    }
    // The connect's failures are the connection not made, for the frame's reason.
    for (const auto& c : cases) {
        m_frame.Script(FrameRequest::Connect, c.behaviour, c.failure);
        const Failure failure = ::FailureOf(FailedConnect());
        EXPECT_EQ(failure, (Failure{FailureCause::NotConnected, c.notTaken.second}));
    }
    Connect();
    const std::uint32_t connection = m_access.CurrentConnection();
    for (const auto& c : cases) {
        m_frame.Script(FrameRequest::Transaction, c.behaviour, c.failure);
        EXPECT_EQ(ExchangeOnWorker(17).get(), c.notTaken);
        EXPECT_EQ(m_status.GetState(), EDTMState::Online);
        // The frame refused it on the connection it holds: only a new
        // connection reaches another device, so the next request goes out.
        EXPECT_TRUE(m_access.IsIdentityConfirmed());
        EXPECT_EQ(m_access.CurrentConnection(), connection);
        EXPECT_EQ(ExchangeOnWorker(17).get().first, 0);
        m_frame.Script(FrameRequest::Disconnect, c.behaviour, c.failure);
        EXPECT_EQ(FailureOf([&] { m_access.Disconnect(); }), c.expected);
        EXPECT_EQ(m_status.GetState(), EDTMState::Online);
        EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::Connected);
    }
    // Nothing was left pending: the connection still works.
    HARTResponseStatus status;
    EXPECT_FALSE(m_access.DataExchange(0, status, L"").empty());
}

// A request the frame declines on a connection that ended fails with that
// end's cause, however late the DTM hears of the end: the frame's abort
// still on its way to the DTM, a disconnect or a termination while the frame
// had the request are the connection lost, the release's cut then is
// released. Only a decline on a connection that nothing ended is the frame's
// refusal, which leaves the device there checked. Nothing reached the
// device; after an end it is checked again before anything else goes to it.
TEST_F(HartAccessEndToEnd, ARequestTheFrameDeclinesFailsForTheEndOfItsConnectionThatCameFirst) {
    enum class End { AbortOnItsWay, Disconnect, Termination, ReleaseCut, None };
    const struct {
        const char* name;
        End end;
        int code;
        FailureCause cause;
    } cases[] = {
        {"the frame's abort is on its way to the DTM", End::AbortOnItsWay, 578, FailureCause::ConnectionLost},
        {"a disconnect while the frame has the request", End::Disconnect, 578, FailureCause::ConnectionLost},
        {"the DTM terminated while the frame has the request", End::Termination, 578,
         FailureCause::ConnectionLost},
        {"the release cut the work while the frame has the request", End::ReleaseCut, 578,
         FailureCause::Released},
        {"the frame declines on the connection it holds", End::None, 583, FailureCause::FrameRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        const std::uint32_t connection = m_access.CurrentConnection();
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        std::optional<AbortHoldingProvider::Hold> hold;
        switch (c.end) {
        case End::AbortOnItsWay:
            // The frame ends the connection and tells the DTM; its thread
            // then takes the next request while the DTM has not heard yet.
            hold = m_provider.HoldNextAbort();
            m_frame.AbortConnection();
            hold->held.wait();
            ASSERT_EQ(m_access.CurrentConnection(), connection) << "the DTM has not heard of the abort";
            break;
        case End::Disconnect:
            // The frame serves the DTM's disconnect beside before it looks at the request.
            m_frame.SetRequestHook([&] {
                const HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
                auto disconnect = std::async(std::launch::async, [&] {
                    m_access.Disconnect();
                    SetEvent(done);
                });
                while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
                    MSG message;
                    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                        DispatchMessage(&message);
                }
                disconnect.get();
                CloseHandle(done);
            });
            break;
        case End::Termination:
            m_frame.SetRequestHook([&] { m_provider.Terminate(); });
            break;
        case End::ReleaseCut:
            m_frame.SetRequestHook([&] { m_provider.CutShort(); });
            break;
        case End::None:
            m_frame.Script(FrameRequest::Transaction, FrameBehaviour::Refuse);
            break;
        }
        const int taken = m_taken;
        const CBaseException failure = FailedExchangeOnWorker(17).get();
        m_frame.SetRequestHook(nullptr);
        if (hold) {
            m_provider.LetAbortGo();
            hold->heard.wait();
        }
        EXPECT_EQ(failure.GetCode(), c.code) << failure.GetDetails();
        EXPECT_EQ(CauseOf(failure), c.cause) << static_cast<int>(CauseOf(failure));
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands) << "nothing reached the device";
        EXPECT_EQ(m_taken, taken) << "nor was it told as taken";
        EXPECT_EQ(m_access.IsIdentityConfirmed(), c.end == End::None);
        EXPECT_EQ(m_access.CurrentConnection() == connection, c.end == End::None);
        // The cut and the termination last until the communication is set up again.
        m_provider.Initialize(&m_status, nullptr);
    }
}

TEST_F(HartAccessEndToEnd, ACommunicationErrorAnswerFailsWith563CarryingTheAnswer) {
    Connect();
    m_frame.SetCommunicationErrorName(L"busy");
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::CommunicationError);
    const auto [code, details] = ExchangeOnWorker(0).get();
    EXPECT_EQ(code, 563);
    EXPECT_EQ(fixtures::TextAt(details, L"//fdt:CommunicationError/@communicationError"), L"busy");
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);
}

// However the frame ends a connect (its refusal, its failed call, an error
// answer of any name, no answer in time, an answer that gives no
// connection), no connection was made and nothing of the work went out: the
// failure is the connection not made, with the frame's reason, never a
// device's lost answer or a lost connection; the state shows no connection,
// and the next connect asks the frame again.
TEST_F(HartAccessEndToEnd, EveryFailedConnectIsTheConnectionNotMadeForTheFramesReason) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::wstring reason;
        bool timed; // the DTM's own time-out ends it
    } cases[] = {
        {"an error the DTM does not list",
         [&] {
             m_frame.SetCommunicationErrorName(L"frameSpecificError");
             m_frame.Script(FrameRequest::Connect, FrameBehaviour::CommunicationError);
         },
         L"frameSpecificError", false},
        {"the frame's time-out",
         [&] {
             m_frame.SetCommunicationErrorName(L"timeout");
             m_frame.Script(FrameRequest::Connect, FrameBehaviour::CommunicationError);
         },
         L"timeout", false},
        {"the frame's abort",
         [&] {
             m_frame.SetCommunicationErrorName(L"abort");
             m_frame.Script(FrameRequest::Connect, FrameBehaviour::CommunicationError);
         },
         L"abort", false},
        {"the frame has no connection",
         [&] {
             m_frame.SetCommunicationErrorName(L"noConnection");
             m_frame.Script(FrameRequest::Connect, FrameBehaviour::CommunicationError);
         },
         L"noConnection", false},
        {"no answer in time", [&] { m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer); },
         GetLanguageText(L"FRAME_DID_NOT_ANSWER"), true},
        {"an answer without a connection", [&] { m_frame.SetCommunicationReference(L""); },
         GetLanguageText(L"FRAME_GAVE_NO_CONNECTION"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto connect = std::async(std::launch::async, [&] { return FailedConnect(); });
        const CBaseException failure = c.timed ? AdvanceUntilReady(clock, connect) : connect.get();
        EXPECT_EQ(::FailureOf(failure), (Failure{FailureCause::NotConnected, c.reason}));
        EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
        EXPECT_FALSE(m_access.IsConnected());
        m_frame.SetCommunicationReference(L"reference");
        // Nothing stays of it: the next connect is made.
        Connect();
        ASSERT_TRUE(m_access.ObtainOwnership(10000));
        CAutoHARTAccessRelease release(m_access);
        m_access.Disconnect();
    }
}

TEST_F(HartAccessEndToEnd, ConnectAnswersWithoutAUsableReferenceFailWith578) {
    for (const wchar_t* reference : {L"", L"00000000-0000-0000-0000-000000000000"}) {
        m_frame.SetCommunicationReference(reference);
        EXPECT_EQ(FailureOf([&] { m_access.Reconnect(); }).first, 578);
        EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    }
}

// Every connect gives its connection a new number. Nothing but the identity
// check's command 0 goes out on a connection whose device identity was not
// confirmed: not before the check, not once the confirmed connection has
// ended (by the frame's abort or a disconnect), not on the next connection,
// and not after the confirmation was taken back. Connection 0 is never
// confirmed.
TEST_F(HartAccessEndToEnd, OnlyCommandZeroGoesOutOnAConnectionNotConfirmed) {
    // The refusal names its cause: an open connection not checked, or none open.
    const auto refused = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(m_access.IsIdentityConfirmed());
        const bool open = m_access.CurrentConnection() != 0;
        const std::size_t calls = m_frame.Calls().size();
        const auto [code, details] = ExchangeOnWorker(17).get();
        EXPECT_EQ(code, open ? ErrorCode::kDeviceNotChecked : ErrorCode::kNoConnection);
        EXPECT_NE(details.find(open ? L"not checked" : L"No connection"), std::wstring::npos) << details;
        EXPECT_EQ(CBaseException(L"", static_cast<WORD>(code), L"").GetText(),
                  open ? L"The device was not checked on this connection" : L"No connection is established");
        EXPECT_EQ(m_frame.Calls().size(), calls) << "nothing reached the frame";
    };
    const auto identityExchange = [&] {
        HARTResponseStatus status;
        return FailureOf([&] { m_access.IdentityExchange(status); }).first;
    };
    EXPECT_FALSE(m_access.ConfirmIdentity(0)) << "no connection is open";
    EXPECT_FALSE(m_access.IsIdentityConfirmed());
    ASSERT_TRUE(m_access.ObtainOwnership(10000));
    m_access.Reconnect();
    m_access.ReleaseOwnership();
    refused("connected, not checked");
    const std::size_t calls = m_frame.Calls().size();
    EXPECT_EQ(identityExchange(), 0);
    ASSERT_EQ(m_frame.Calls().size(), calls + 1);
    EXPECT_EQ(fixtures::TextAt(m_frame.Calls().back().document, L"//DataExchangeRequest/@commandNumber"),
              L"0");
    EXPECT_FALSE(m_access.ConfirmIdentity(0));
    EXPECT_FALSE(m_access.ConfirmIdentity(m_access.CurrentConnection() + 1)) << "not the open one";
    refused("a confirmation refused");
    ASSERT_TRUE(m_access.ConfirmIdentity(m_access.CurrentConnection()));
    EXPECT_EQ(ExchangeOnWorker(17).get().first, 0);
    m_access.RevokeIdentity();
    refused("the confirmation taken back");

    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the frame aborts it",
         [&] {
             m_frame.AbortConnection();
             // The abort arrives on the provider's own thread.
             for (int round = 0; round < 2000 && m_access.IsConnected(); ++round)
                 std::this_thread::sleep_for(5ms);
         }},
        {"it is disconnected", [&] { m_access.Disconnect(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        const std::uint32_t connection = m_access.CurrentConnection();
        EXPECT_NE(connection, 0u);
        ASSERT_EQ(ExchangeOnWorker(0).get().first, 0) << "the confirmed connection serves";
        c.end();
        EXPECT_NE(m_access.CurrentConnection(), connection);
        refused("the confirmed connection ended");
        EXPECT_FALSE(m_access.ConfirmIdentity(connection)) << "an ended connection stays ended";
        ASSERT_TRUE(m_access.ObtainOwnership(10000));
        m_access.Reconnect();
        m_access.ReleaseOwnership();
        EXPECT_GT(m_access.CurrentConnection(), connection);
        refused("the next connection, not checked");
        EXPECT_FALSE(m_access.ConfirmIdentity(connection));
        refused("the next connection, the old number offered");
        Connect();
        EXPECT_EQ(ExchangeOnWorker(0).get().first, 0);
    }
}

TEST_F(HartAccessEndToEnd, DisconnectEndsTheConnectionAndAReconnectSendsTheSameParameters) {
    m_access.SetConnectParameters(L"PT-<7>", 15, L"");
    Connect();
    m_access.Disconnect();
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    EXPECT_EQ(m_status.Changes()[2].state, EDTMState::GoingOffline);
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"");
    Connect();
    const auto calls = m_frame.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].document, calls[0].document);
    EXPECT_EQ(fixtures::TextAt(calls[2].document, L"//@fdt:tag"), L"PT-<7>");
    EXPECT_EQ(fixtures::TextAt(calls[2].document, L"//@shortAddress"), L"15");
}

TEST_F(HartAccessEndToEnd, AConnectWithoutProviderStillKeepsItsParametersForTheReconnect) {
    CHartAccessSynchron access;
    EXPECT_EQ(FailureOf([&] { access.Connect(L"PT-9", 9, L"", {}); }).first, 528);
    access.SetCommunicationProvider(&m_provider);
    access.Reconnect();
    const auto calls = m_frame.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(fixtures::TextAt(calls[0].document, L"//@fdt:tag"), L"PT-9");
    EXPECT_EQ(fixtures::TextAt(calls[0].document, L"//@shortAddress"), L"9");
}

// The frame's HART communication schema, declaring its version as a default attribute.
class InstalledHartSchema {
public:
    explicit InstalledHartSchema(const wchar_t* version) : m_previous(GetXMLLoader().GetSchemaCache()) {
        auto cache = std::make_shared<XmlSchemaCache>();
        cache->AddText(
            L"x-schema:FDTHARTCommunicationSchema.xml",
            std::wstring(
                L"<Schema name='FDTHARTCommunicationSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
                L"xmlns:dt='urn:schemas-microsoft-com:datatypes' "
                L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                L"<AttributeType name='schemaVersion' dt:type='string' default='") +
                version +
                L"'/><AttributeType name='shortAddress' dt:type='ui1' required='yes'/>"
                L"<ElementType name='ShortAddress' content='empty' model='closed'>"
                L"<attribute type='shortAddress'/></ElementType>"
                L"<ElementType name='ConnectRequest' content='eltOnly' model='closed'>"
                L"<attribute type='fdt:tag' required='yes'/><attribute type='fdt:systemTag'/>"
                L"<element type='ShortAddress'/></ElementType>"
                L"<ElementType name='FDT' content='eltOnly' model='closed'>"
                L"<attribute type='schemaVersion'/><element type='ConnectRequest'/></ElementType></Schema>");
        cache->AddText(L"x-schema:FDTDataTypesSchema.xml",
                       L"<Schema name='FDTDataTypesSchema' xmlns='urn:schemas-microsoft-com:xml-data' "
                       L"xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
                       L"<AttributeType name='tag' dt:type='string'/>"
                       L"<AttributeType name='systemTag' dt:type='string'/></Schema>");
        GetXMLLoader().SetSchemaCache(cache);
    }
    ~InstalledHartSchema() { GetXMLLoader().SetSchemaCache(m_previous); }

private:
    std::shared_ptr<XmlSchemaCache> m_previous;
};

TEST_F(HartAccessEndToEnd, TheSchemaVersionIsLoweredToTheInstalledSchemaAndTheFrame) {
    // As the probe reads it: the digits after the last dot are minor, release and build.
    const InstalledHartSchema schema(L"1.21");
    const struct {
        SchemaVersion frame;
        SchemaVersion kept;
    } cases[] = {
        {{1, 2, 0, 0}, {1, 2, 0, 0}},
        {{1, 3, 0, 0}, {1, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        m_frame.ReportFdtVersion(c.frame.major, c.frame.minor, c.frame.release, c.frame.build);
        m_access.Connect(L"PT-101", 0, L"SYS", {9, 9, 9, 9});
        EXPECT_EQ(m_access.GetSchemaVersion().Compare(c.kept), 0) << c.frame.minor;
        // The installed schema's version decided the connect document.
        EXPECT_EQ(fixtures::TextAt(m_frame.Calls().back().document, L"//ConnectRequest/@fdt:systemTag"),
                  L"SYS");
        m_access.Disconnect();
    }
    // A reconnect keeps the lowered version: 1.2.0.0 sends no system tag.
    m_frame.ReportFdtVersion(1, 2, 0, 0);
    m_access.Connect(L"PT-101", 0, L"SYS", {9, 9, 9, 9});
    m_access.Disconnect();
    m_access.Reconnect();
    EXPECT_EQ(fixtures::TextAt(m_frame.Calls().back().document, L"//ConnectRequest/@fdt:systemTag"),
              L"<missing>");
}

TEST_F(HartAccessEndToEnd, TheDeviceLockAbandonedByADeadThreadCanBeTaken) {
    std::thread owner([this] { EXPECT_TRUE(m_access.ObtainOwnership(1000)); });
    owner.join();
    EXPECT_TRUE(m_access.ObtainOwnership(1000));
    m_access.ReleaseOwnership();

    // A live owner keeps it.
    std::promise<void> taken, done;
    std::thread holder([&] {
        m_access.ObtainOwnership(1000);
        taken.set_value();
        done.get_future().wait();
        m_access.ReleaseOwnership();
    });
    taken.get_future().wait();
    EXPECT_FALSE(m_access.ObtainOwnership(20));
    done.set_value();
    holder.join();
}

// Until the thread (once it named itself) sleeps inside a wait of the runtime.
void WaitUntilAsleep(const std::atomic<DWORD>& thread) {
    while (thread == 0 || !IsThreadAsleep(thread))
        std::this_thread::sleep_for(1ms);
}

template <class Result> Result AdvanceUntilReady(ManualClock& clock, std::future<Result>& call) {
    for (int i = 0; i < 100 && call.wait_for(10ms) != std::future_status::ready; ++i)
        clock.Advance(kDefaultResponseTimeoutMs);
    return call.get();
}

// An answer that never comes (lost, or sent under another invoke id) ends
// the wait at the time-out with 568: the device stopped answering, so the
// connection is lost. The access ends it, as it tells it: the state shows no
// connection, nothing more goes out on it, and the next request connects
// anew and is checked first.
TEST_F(HartAccessEndToEnd, ALostAnswerFailsWith568AfterTheTimeOutAndEndsTheConnection) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    for (const FrameBehaviour lost : {FrameBehaviour::AnswerOtherInvokeId, FrameBehaviour::NeverAnswer}) {
        Connect();
        m_frame.Script(FrameRequest::Transaction, lost);
        const auto calls = m_frame.Calls().size();
        std::atomic<DWORD> worker{0};
        auto exchange = std::async(std::launch::async, [&] {
            worker = GetCurrentThreadId();
            HARTResponseStatus status;
            return FailureOf([&] { m_access.DataExchange(0, status, L""); });
        });
        ASSERT_TRUE(m_frame.WaitForCalls(calls + 1));
        WaitUntilAsleep(worker);
        EXPECT_EQ(exchange.wait_for(50ms), std::future_status::timeout) << "it waits for its own answer";
        // 568 with the time-out as its reason.
        EXPECT_EQ(AdvanceUntilReady(clock, exchange), std::make_pair(568, std::wstring(L"0")));
        EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
        EXPECT_EQ(m_frame.Calls().back().request, FrameRequest::Abort) << "the frame was told";
        EXPECT_EQ(CauseOf(FailedExchangeOnWorker(17).get()), FailureCause::ConnectionLost);
        Connect();
        HARTResponseStatus status;
        EXPECT_EQ(m_access.DataExchange(17, status, fixtures::ToHex(fixtures::PackAscii("AFTER", 32))),
                  fixtures::PackAscii("AFTER", 32));
    }
}

// What became of a request the frame took and then ended without the
// device's answer is decided where the access meets it: it went out as far
// as the DTM can know, whatever the frame names, so its outcome is unknown.
// The same silent device is out of reach whether the frame's time-out or the
// DTM's ends the wait, and a connection the frame says it lost under the
// request is ended: the connection is lost, and the access ends it. Any other
// error the frame names is its failure of the request, on a connection that
// stays; an error without a name is told in the words of its code, never as
// the frame's whole answer. Only a request the frame did not take (refused on the connection it
// holds) sent nothing, and leaves the device there checked.
TEST_F(HartAccessEndToEnd, EachEndOfAnExchangeWithoutTheDevicesAnswerCarriesWhatBecameOfTheRequest) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    const struct {
        const char* name;
        FrameBehaviour behaviour;
        const wchar_t* error; // the error a CommunicationError answer names
        Failure failure;
        bool connectionStays; // the connection stays, and the device is still confirmed on it
    } cases[] = {
        {"the frame's time-out ends the wait",
         FrameBehaviour::CommunicationError,
         L"timeout",
         {FailureCause::NoAnswer, L""},
         false},
        {"the frame's sequence time ends the wait",
         FrameBehaviour::CommunicationError,
         L"sequenceTimeExpired",
         {FailureCause::NoAnswer, L""},
         false},
        {"the DTM's time-out ends the wait",
         FrameBehaviour::NeverAnswer,
         L"",
         {FailureCause::NoAnswer, L""},
         false},
        {"the frame lost the connection it took the request on",
         FrameBehaviour::CommunicationError,
         L"noConnection",
         {FailureCause::ConnectionAborted, L""},
         false},
        {"the frame aborts the request",
         FrameBehaviour::CommunicationError,
         L"abort",
         {FailureCause::ConnectionAborted, L""},
         false},
        {"the frame no longer knows the connection it took the request on",
         FrameBehaviour::CommunicationError,
         L"invalidCommunicationReference",
         {FailureCause::ConnectionAborted, L""},
         false},
        {"the frame is busy after it took the request",
         FrameBehaviour::CommunicationError,
         L"busy",
         {FailureCause::FrameFailed, L"busy"},
         true},
        {"the frame names an error of its own",
         FrameBehaviour::CommunicationError,
         L"unknownError",
         {FailureCause::FrameFailed, L"unknownError"},
         true},
        {"the frame names no error: the code's words, never the whole answer",
         FrameBehaviour::CommunicationError,
         L"",
         {FailureCause::FrameFailed, CBaseException(L"", ErrorCode::kFdtCommunicationError, L"").GetText()},
         true},
        {"the frame refuses the request on the connection it holds",
         FrameBehaviour::Refuse,
         L"",
         {FailureCause::FrameRefused, GetLanguageText(L"FRAME_DECLINED_REQUEST")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        const std::uint32_t connection = m_access.CurrentConnection();
        m_frame.SetCommunicationErrorName(c.error);
        m_frame.Script(FrameRequest::Transaction, c.behaviour);
        const int taken = m_taken;
        auto exchange = FailedExchangeOnWorker(17);
        // Only the DTM's own time-out needs the clock; every other end comes from the frame.
        const CBaseException failure =
            c.behaviour == FrameBehaviour::NeverAnswer ? AdvanceUntilReady(clock, exchange) : exchange.get();
        EXPECT_EQ(::FailureOf(failure), c.failure) << static_cast<int>(CauseOf(failure));
        // Told as taken exactly when the frame took it: its outcome is unknown.
        EXPECT_EQ(m_taken - taken, TraitsOf(c.failure.cause).fate == RequestFate::OutcomeUnknown ? 1 : 0);
        EXPECT_EQ(m_status.GetState(), c.connectionStays ? EDTMState::Online : EDTMState::CommunicationSet);
        EXPECT_EQ(m_access.CurrentConnection(), c.connectionStays ? connection : 0u);
        EXPECT_EQ(m_access.IsIdentityConfirmed(), c.connectionStays);
        // Told lost, nothing more goes out on it: the next request finds no connection.
        if (!c.connectionStays) {
            const int before = m_taken;
            EXPECT_EQ(CauseOf(FailedExchangeOnWorker(17).get()), FailureCause::ConnectionLost);
            EXPECT_EQ(m_taken, before);
        }
        // Told lost exactly when it ended.
        EXPECT_EQ(TraitsOf(CauseOf(failure)).connectionLost, !c.connectionStays);
    }
}

TEST_F(HartAccessEndToEnd, ConnectAndDisconnectWaitsEndAfterTheTimeOutAndRollTheStateBack) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    m_frame.Script(FrameRequest::Connect, FrameBehaviour::NeverAnswer);
    auto connect = std::async(std::launch::async, [&] { return FailureOf([&] { m_access.Reconnect(); }); });
    EXPECT_EQ(AdvanceUntilReady(clock, connect), std::make_pair(568, std::wstring(L"0")));
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);

    Connect();
    m_frame.Script(FrameRequest::Disconnect, FrameBehaviour::NeverAnswer);
    auto disconnect =
        std::async(std::launch::async, [&] { return FailureOf([&] { m_access.Disconnect(); }); });
    EXPECT_EQ(AdvanceUntilReady(clock, disconnect), std::make_pair(568, std::wstring(L"0")));
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);
    EXPECT_NO_THROW(m_access.Disconnect());
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
}

TEST_F(HartAccessEndToEnd, InfiniteTimeOutsAreNotTaken) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    m_access.SetResponseTimeouts(kWaitForever, 0, kWaitForever);
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
    auto exchange = std::async(std::launch::async, [&] {
        HARTResponseStatus status;
        return FailureOf([&] { m_access.DataExchange(0, status, L""); });
    });
    EXPECT_EQ(AdvanceUntilReady(clock, exchange), std::make_pair(568, std::wstring(L"0")));
}

TEST_F(HartAccessEndToEnd, AnAnswerThatComesTwiceReachesOnlyItsCaller) {
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AnswerTwice);
    HARTResponseStatus status;
    const std::wstring first = fixtures::ToHex(fixtures::PackAscii("FIRST", 32));
    const std::wstring second = fixtures::ToHex(fixtures::PackAscii("SECOND", 32));
    EXPECT_EQ(fixtures::ToHex(m_access.DataExchange(17, status, first)), first);
    ASSERT_TRUE(m_frame.WaitForAnswers(3));
    EXPECT_EQ(fixtures::ToHex(m_access.DataExchange(17, status, second)), second);
}

// However the connection ends, its confirmation goes at that moment: the
// confirmation's listener hears it once, before the DTM's state shows the
// connection ended, and nothing is confirmed any more, also before the next
// request.
TEST_F(HartAccessEndToEnd, EveryEndOfTheConnectionTakesItsConfirmationBeforeTheStateShowsIt) {
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the frame's abort between exchanges", [&] { m_frame.AbortConnection(); }},
        {"the frame's abort during an exchange",
         [&] {
             m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AbortInstead);
             FailedExchangeOnWorker(1).get();
         }},
        {"a request the device no longer answers",
         [&] {
             m_frame.SetCommunicationErrorName(L"timeout");
             m_frame.Script(FrameRequest::Transaction, FrameBehaviour::CommunicationError);
             FailedExchangeOnWorker(1).get();
         }},
        {"the DTM's abort", [&] { m_access.Abort(); }},
        {"the DTM's disconnect", [&] { m_access.Disconnect(); }},
        {"the release's cut", [&] { m_provider.CutShort(); }},
        {"the termination", [&] { m_provider.Terminate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_provider.Initialize(&m_status, nullptr);
        Connect();
        const std::uint32_t connection = m_access.CurrentConnection();
        ASSERT_EQ(m_access.ConfirmedConnection(), connection);
        std::atomic<int> heard{0};
        std::atomic<bool> shownEndedFirst{false};
        const auto listener = std::make_shared<const std::function<void()>>([&] {
            ++heard;
            shownEndedFirst = m_status.GetState() == EDTMState::CommunicationSet;
        });
        m_access.SetConfirmationListener(listener);
        c.end();
        for (int round = 0; round < 2000 && m_status.GetState() != EDTMState::CommunicationSet; ++round)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
        EXPECT_EQ(m_access.ConfirmedConnection(), 0u);
        EXPECT_FALSE(m_access.IsIdentityConfirmed());
        EXPECT_EQ(heard, 1);
        EXPECT_FALSE(shownEndedFirst) << "the state showed the end before the confirmation went";
        m_access.SetConfirmationListener({});
    }
}

// A request lost on the connection (the device stopped answering) takes the
// confirmation with it at once, also when the connection stays open because
// the frame refuses the DTM's abort: nothing more goes out unchecked there.
TEST_F(HartAccessEndToEnd, ARequestLostTakesTheConfirmationAlsoWhenTheConnectionStaysOpen) {
    Connect();
    std::atomic<int> heard{0};
    const auto listener = std::make_shared<const std::function<void()>>([&] { ++heard; });
    m_access.SetConfirmationListener(listener);
    m_provider.RefuseAborts();
    m_frame.SetCommunicationErrorName(L"timeout");
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::CommunicationError);
    EXPECT_EQ(CauseOf(FailedExchangeOnWorker(1).get()), FailureCause::NoAnswer);
    EXPECT_TRUE(m_access.IsConnected()) << "the frame kept the connection";
    EXPECT_EQ(m_access.ConfirmedConnection(), 0u);
    EXPECT_FALSE(m_access.IsIdentityConfirmed());
    EXPECT_EQ(heard, 1);
    const std::size_t calls = m_frame.Calls().size();
    EXPECT_EQ(FailedExchangeOnWorker(1).get().GetCode(), ErrorCode::kDeviceNotChecked);
    EXPECT_EQ(m_frame.Calls().size(), calls) << "nothing went out unchecked";
}

TEST_F(HartAccessEndToEnd, AnAbortTheFrameFailsStillEndsTheConnection) {
    Connect();
    m_frame.Script(FrameRequest::Abort, FrameBehaviour::Fail);
    EXPECT_NO_THROW(m_access.Abort());
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"");
    Connect();
    m_frame.Script(FrameRequest::Abort, FrameBehaviour::Fail);
    m_provider.Terminate();
    EXPECT_EQ(m_frame.Calls().back().request, FrameRequest::Abort);
    EXPECT_FALSE(m_access.IsConnected());
}

TEST_F(HartAccessEndToEnd, ADisconnectBesideAnExchangeUnderTheDeviceLockGetsItsOwnAnswer) {
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::Accept, 0, 100ms);
    const std::wstring message = fixtures::ToHex(fixtures::PackAscii("BESIDE", 32));
    auto exchange = std::async(std::launch::async, [&] {
        EXPECT_TRUE(m_access.ObtainOwnership(10000));
        CAutoHARTAccessRelease release(m_access);
        HARTResponseStatus status;
        return fixtures::ToHex(m_access.DataExchange(17, status, message));
    });
    ASSERT_TRUE(m_frame.WaitForCalls(2));
    // The DTM core disconnects without the device lock.
    EXPECT_NO_THROW(m_access.Disconnect());
    EXPECT_EQ(exchange.get(), message);
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    Connect();
}

TEST_F(HartAccessEndToEnd, AReconnectTriedWhileADisconnectRunsKeepsTheDisconnectsRequest) {
    Connect();
    m_frame.Script(FrameRequest::Disconnect, FrameBehaviour::Accept, 0, 100ms);
    auto disconnect =
        std::async(std::launch::async, [&] { return FailureOf([&] { m_access.Disconnect(); }); });
    ASSERT_TRUE(m_frame.WaitForCalls(2));
    {
        ASSERT_TRUE(m_access.ObtainOwnership(10000));
        CAutoHARTAccessRelease release(m_access);
        EXPECT_FALSE(m_access.IsConnected());
        EXPECT_EQ(FailureOf([&] { m_access.Reconnect(); }).first, 2402);
    }
    EXPECT_EQ(disconnect.get().first, 0);
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    Connect();
}

TEST_F(HartAccessEndToEnd, TheFrameRefusesRequestsOutsideItsConnectionAndReadsThemByNamespace) {
    Connect();
    const std::wstring reference = m_provider.GetCommunicationReference();
    CHartXMLBuilder builder;
    EXPECT_EQ(FailureOf([&] {
                  m_provider.TransactionRequest(L"x", builder.BuildDataExchangeRequest(0, L"other", L""),
                                                false);
              }).first,
              567);
    EXPECT_EQ(FailureOf([&] {
                  m_provider.DisconnectRequest(L"y", builder.BuildDisconnectRequest(L"other"));
              }).first,
              567);
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);

    // Without the HART namespace the frame finds no data exchange in the request.
    m_provider.TransactionRequest(L"n",
                                  L"<FDT><DataExchangeRequest commandNumber='0' communicationReference='" +
                                      reference + L"'/></FDT>",
                                  false);
    _PendingRequest record;
    ASSERT_EQ(m_provider.WaitForResponse(L"n", record, 10000), WaitResult::WaitResponse);
    EXPECT_EQ(fixtures::TextAt(record.GetResponse(), L"//fdt:CommunicationError/@communicationError"),
              L"timeout");
}

// Codes a caller may meet when another thread disconnects at the same time.
// A request the frame refuses on a connection it ended before the DTM heard
// of it is the frame's refusal (583): nothing went out.
bool IsRaceOutcome(int code) {
    return code == 546 || code == 567 || code == 578 || code == 583 || code == 584 || code == 2402;
}

TEST_F(HartAccessEndToEnd, EightThreadsExchangingAndDisconnectingEachGetTheirOwnAnswers) {
    constexpr int kThreads = 8;
    const auto until = std::chrono::steady_clock::now() + 3s;
    std::atomic<int> exchanged{0}, disconnected{0};
    std::vector<std::future<std::vector<std::wstring>>> workers;
    for (int i = 0; i < kThreads; ++i) {
        workers.push_back(std::async(std::launch::async, [&, i] {
            std::vector<std::wstring> problems;
            std::mt19937 random(static_cast<unsigned>(i));
            for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
                if (random() % 16 == 0) {
                    // As the DTM core: without the device lock.
                    if (!m_access.IsConnected())
                        continue;
                    const auto [code, details] = FailureOf([&] { m_access.Disconnect(); });
                    if (code == 0)
                        ++disconnected;
                    else if (!IsRaceOutcome(code))
                        problems.push_back(L"disconnect: " + std::to_wstring(code) + L" " + details);
                    continue;
                }
                // Half the threads exchange under the device lock, the others without it.
                const bool locked = i % 2 == 0;
                if (locked && !m_access.ObtainOwnership(10000)) {
                    problems.push_back(L"device lock not obtained");
                    continue;
                }
                std::optional<CAutoHARTAccessRelease> release;
                if (locked)
                    release.emplace(m_access);
                const std::wstring message = fixtures::ToHex(
                    fixtures::PackAscii("T" + std::to_string(i) + " N" + std::to_string(n), 32));
                std::wstring reply;
                const auto [code, details] = FailureOf([&] {
                    if (!m_access.IsConnected()) {
                        if (!locked) {
                            std::this_thread::yield();
                            return;
                        }
                        m_access.Reconnect();
                        m_access.ConfirmIdentity(m_access.CurrentConnection());
                    }
                    HARTResponseStatus status;
                    reply = fixtures::ToHex(m_access.DataExchange(17, status, message));
                });
                if (code != 0 && !IsRaceOutcome(code))
                    problems.push_back(L"exchange: " + std::to_wstring(code) + L" " + details);
                else if (code == 0 && !reply.empty() && reply != message)
                    problems.push_back(L"answer of another caller: " + reply);
                else if (code == 0 && !reply.empty())
                    ++exchanged;
            }
            return problems;
        }));
    }
    for (auto& worker : workers)
        for (const std::wstring& problem : worker.get())
            ADD_FAILURE() << problem;
    EXPECT_GT(exchanged, kThreads);
    EXPECT_GT(disconnected, 0);
    // Nothing was left behind: the connection still works.
    Connect();
    HARTResponseStatus status;
    const std::wstring last = fixtures::ToHex(fixtures::PackAscii("LAST", 32));
    EXPECT_EQ(fixtures::ToHex(m_access.DataExchange(17, status, last)), last);
}

TEST(HartAccessWithoutProvider, FailsWith528ButAbortStaysQuiet) {
    CHartAccessSynchron access;
    HARTResponseStatus status;
    EXPECT_EQ(FailureOf([&] { access.DataExchange(0, status, L""); }).first, 528);
    EXPECT_EQ(FailureOf([&] { access.Reconnect(); }).first, 528);
    EXPECT_EQ(FailureOf([&] { access.ObtainOwnership(0); }).first, 528);
    EXPECT_NO_THROW(access.Abort());
}

} // namespace

namespace {

TEST(CommunicationProviderLifetime, AFrameThatKeepsTheSinkCannotReachADestroyedProvider) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    test::RecordingDTMStatus status;
    status.m_frame = [&frame] { return frame.GetCommunication(); };
    {
        CCommunicationProvider provider;
        provider.Initialize(&status, nullptr);
        CHartAccessSynchron access;
        access.SetCommunicationProvider(&provider);
        access.SetConnectParameters(L"PT-101", 0, L"");
        access.Reconnect();
        provider.Terminate();
    }
    const auto changes = status.Changes().size();
    // The frame still holds the events sink and uses it after the provider is gone.
    frame.AbortConnection();
    ASSERT_TRUE(frame.WaitForAnswers(2));
    EXPECT_EQ(status.Changes().size(), changes);
    frame.ReleaseEventsSink();
}

// The caller is between its request and its wait when the provider goes: the
// provider must wait for the whole exchange, not just for its request.
TEST(CommunicationProviderLifetime, DestroyingTheProviderWhileACallerSendsFailsTheCallerWith568) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    test::RecordingDTMStatus status;
    status.m_frame = [&frame] { return frame.GetCommunication(); };
    auto provider = std::make_unique<CCommunicationProvider>();
    CCommunicationProvider* const alive = provider.get();
    provider->Initialize(&status, nullptr);
    CHartAccessSynchron access;
    access.SetCommunicationProvider(provider.get());
    access.SetConnectParameters(L"PT-101", 0, L"");
    access.Reconnect();
    frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);

    // The frame's thread is held, so the caller sleeps inside its request.
    std::promise<void> held, freed;
    auto holding = std::async(std::launch::async, [&] {
        frame.RunOnFrameThread([&] {
            held.set_value();
            freed.get_future().wait();
        });
    });
    held.get_future().wait();
    std::atomic<DWORD> caller{0};
    auto exchange = std::async(std::launch::async, [&] {
        caller = GetCurrentThreadId();
        HARTResponseStatus answer;
        return FailureOf([&] { access.IdentityExchange(answer); }).first;
    });
    WaitUntilAsleep(caller);
    auto destroying = std::async(std::launch::async, [&] { provider.reset(); });
    // Destruction has begun once the provider takes no calls any more.
    while (alive->IsConnected())
        std::this_thread::sleep_for(1ms);
    freed.set_value();
    EXPECT_EQ(exchange.get(), 568);
    destroying.get();
    holding.get();
}

// What the waiting caller ended with, told when the process has destroyed
// everything else (it is destroyed last).
struct WaiterOutcome {
    std::atomic<int> code{-1};
    ~WaiterOutcome() {
        for (int i = 0; i < 1000 && code == -1; ++i)
            std::this_thread::sleep_for(10ms);
        std::fprintf(stderr, "the waiting caller ended with %d\n", code.load());
    }
};

// The objects of a DTM that lives as long as the process, as statics do; the
// provider goes first.
struct StaticDtm {
    WaiterOutcome outcome;
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame{transmitter};
    test::RecordingDTMStatus status;
    CHartAccessSynchron access;
    CCommunicationProvider provider;
};

// Exits the process while a caller waits for an answer that never comes.
[[noreturn]] void ExitWhileACallerWaits() {
    static StaticDtm dtm;
    dtm.status.m_frame = [] { return dtm.frame.GetCommunication(); };
    dtm.provider.Initialize(&dtm.status, nullptr);
    dtm.access.SetCommunicationProvider(&dtm.provider);
    dtm.access.SetConnectParameters(L"PT-101", 0, L"");
    dtm.access.Reconnect();
    dtm.frame.Script(FrameRequest::Transaction, FrameBehaviour::NeverAnswer);
    std::atomic<DWORD> waiter{0};
    std::thread([&waiter] {
        waiter = GetCurrentThreadId();
        HARTResponseStatus status;
        dtm.outcome.code = FailureOf([&] { dtm.access.IdentityExchange(status); }).first;
    }).detach();
    WaitUntilAsleep(waiter);
    std::exit(0);
}

TEST(CommunicationProviderLifetime, ExitingTheProcessWakesAndFailsACallerThatWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileACallerWaits(), ::testing::ExitedWithCode(0), "the waiting caller ended with 568");
}

} // namespace
