// End to end: the HART device access and the communication provider against
// the simulated frame application and transmitter.
#include "HART/HartAccessSynchron.h"

#include "fixtures/DocumentText.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/CommunicationDoubles.h"
#include "framework/communication/CommunicationProvider.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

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
    CCommunicationProvider m_provider;
    CHartAccessSynchron m_access;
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
    const std::wstring reply = m_access.DataExchange(0, status, L"");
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

TEST_F(HartAccessEndToEnd, RequestBytesTravelAndAnAnswerBeforeTheWaitIsTaken) {
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AnswerAtOnce);
    HARTResponseStatus status;
    const std::wstring message = fixtures::ToHex(fixtures::PackAscii("HELLO", 32));
    EXPECT_EQ(m_access.DataExchange(17, status, message), message);
    EXPECT_EQ(status.value, fixtures::kRcSuccess);
    EXPECT_EQ(fixtures::TextAt(m_frame.Calls().back().document, L"//fdt:CommunicationData/@byteArray"),
              message);
    EXPECT_EQ(fixtures::ToHex(m_transmitter.Value("message")), message);
}

TEST_F(HartAccessEndToEnd, BusyAndCommunicationStatusRepliesReachTheCaller) {
    Connect();
    m_transmitter.AnswerBusy(1);
    HARTResponseStatus status;
    m_access.DataExchange(1, status, L"");
    EXPECT_EQ(status.kind, HARTResponseStatus::kCommandResponse);
    EXPECT_EQ(status.value, fixtures::kRcBusy);

    m_transmitter.SetCommunicationError(0x88);
    EXPECT_EQ(m_access.DataExchange(1, status, L""), L"");
    EXPECT_EQ(status.kind, HARTResponseStatus::kCommunicationStatus);
    EXPECT_EQ(status.value, 0x88);
}

TEST_F(HartAccessEndToEnd, AFrameAbortDuringTheWaitFailsWith568AndLeavesCommunicationSet) {
    Connect();
    m_frame.SetAnswerDelay(30ms);
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::AbortInstead);
    EXPECT_EQ(ExchangeOnWorker(0).get(), std::make_pair(568, std::wstring(L"3")));
    EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
    EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::ConnectionAborted);
    EXPECT_EQ(m_provider.GetCommunicationReference(), L"");
    const std::wstring reason = m_status.Changes().back().reason;
    EXPECT_EQ(fixtures::TextAt(reason, L"//fdt:CommunicationError/@communicationError"), L"abort");
    EXPECT_EQ(fixtures::TextAt(reason, L"//fdt:CommunicationError/@tag"), L"PT-101 <&>");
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
    const struct {
        FrameBehaviour behaviour;
        std::int32_t failure;
        std::pair<int, std::wstring> expected;
    } cases[] = {
        {FrameBehaviour::Refuse, 0, {567, L""}},
        {FrameBehaviour::Fail, static_cast<std::int32_t>(0x80004005), {549, L"-2147467259"}},
    };
    for (const auto& c : cases) {
        m_frame.Script(FrameRequest::Connect, c.behaviour, c.failure);
        EXPECT_EQ(FailureOf([&] { m_access.Reconnect(); }), c.expected);
        EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
        EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::NotConnected);
    }
    Connect();
    for (const auto& c : cases) {
        m_frame.Script(FrameRequest::Transaction, c.behaviour, c.failure);
        EXPECT_EQ(ExchangeOnWorker(0).get(), c.expected);
        EXPECT_EQ(m_status.GetState(), EDTMState::Online);
        m_frame.Script(FrameRequest::Disconnect, c.behaviour, c.failure);
        EXPECT_EQ(FailureOf([&] { m_access.Disconnect(); }), c.expected);
        EXPECT_EQ(m_status.GetState(), EDTMState::Online);
        EXPECT_EQ(m_provider.GetConnectionState(), ConnectionState::Connected);
    }
    // Nothing was left pending: the connection still works.
    HARTResponseStatus status;
    EXPECT_FALSE(m_access.DataExchange(0, status, L"").empty());
}

TEST_F(HartAccessEndToEnd, ACommunicationErrorAnswerFailsWith563CarryingTheAnswer) {
    Connect();
    m_frame.Script(FrameRequest::Transaction, FrameBehaviour::CommunicationError);
    const auto [code, details] = ExchangeOnWorker(0).get();
    EXPECT_EQ(code, 563);
    EXPECT_EQ(fixtures::TextAt(details, L"//fdt:CommunicationError/@communicationError"), L"timeout");
    EXPECT_EQ(m_status.GetState(), EDTMState::Online);
}

TEST_F(HartAccessEndToEnd, ConnectAnswersWithoutAUsableReferenceFailWith578) {
    for (const wchar_t* reference : {L"", L"00000000-0000-0000-0000-000000000000"}) {
        m_frame.SetCommunicationReference(reference);
        EXPECT_EQ(FailureOf([&] { m_access.Reconnect(); }).first, 578);
        EXPECT_EQ(m_status.GetState(), EDTMState::CommunicationSet);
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

} // namespace
