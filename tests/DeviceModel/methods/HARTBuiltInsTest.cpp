// The HART send built-ins against a scripted HART service (masks, retries,
// command 48, failures) and against the simulated transmitter.
#include "DeviceModel/methods/MethodTestBench.h"

#include "DeviceModel/IdleCommunication.h"
#include "DeviceModel/WorkerThread.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/IHARTCommunication.h"
#include "DeviceModel/methods/BuiltInAbortException.h"
#include "DeviceModel/methods/BuiltInSend.h"
#include "platform/system/Clock.h"

#include <deque>
#include <optional>

namespace {

using test::ScriptedUserInterface;
using test::TestMethod;

// Not a HART service.
class PlainCommunication : public test::IdleCommunication {
public:
};

// Replies as scripted: ExecuteCommand takes the next status (code 0 when none
// is left), the reply variant the next more-status status.
class ScriptedHart : public PlainCommunication, public IHARTCommunication {
public:
    HARTResponseStatus ExecuteCommand(const CCommandIdentifier& identifier) override {
        sent.push_back(identifier.GetCommandNumber());
        if (failWith != 0)
            throw CBaseException(ZELMAR_LOCATION(L"ScriptedHart::ExecuteCommand"), failWith, L"");
        return Next(replies);
    }
    void SetSuppressResponseCodeAnalysis(bool) override {}
    std::vector<std::uint8_t> ExecuteCommandWithReply(const CCommandIdentifier& identifier,
                                                      HARTResponseStatus& status) override {
        sent.push_back(identifier.GetCommandNumber());
        freshStatuses.push_back(status);
        status = Next(moreStatus);
        return {};
    }

    // The service's decision: a refusal naming the command and the reply
    // for any reply with a nonzero value, else none.
    Failure FailureOfReply(const HARTResponseStatus& status,
                           const CCommandIdentifier& identifier) const override {
        if (status.value == 0)
            return {};
        return {FailureCause::Refused, DecidedReason(identifier.GetCommandNumber(), status)};
    }
    static std::wstring DecidedReason(std::int32_t command, const HARTResponseStatus& status) {
        return std::to_wstring(command) + L"/" + std::to_wstring(status.kind) + L"/" +
               std::to_wstring(status.value);
    }
    // The description's names of the bits.
    std::wstring DeviceStatusNames(std::uint8_t bits) const override { return StatusNames(bits); }
    static std::wstring StatusNames(std::uint8_t bits) { return L"status " + std::to_wstring(bits); }

    std::deque<HARTResponseStatus> replies;
    std::deque<HARTResponseStatus> moreStatus;
    std::vector<std::int32_t> sent;
    std::vector<HARTResponseStatus> freshStatuses;
    WORD failWith = 0; // the exchange fails with this code

private:
    static HARTResponseStatus Next(std::deque<HARTResponseStatus>& queue) {
        if (queue.empty())
            return {};
        const HARTResponseStatus next = queue.front();
        queue.pop_front();
        return next;
    }
};

constexpr HARTResponseStatus Reply(std::uint8_t deviceStatus, std::uint8_t value,
                                   std::int32_t kind = HARTResponseStatus::kCommandResponse) {
    return {deviceStatus, kind, value};
}

class SendBuiltIns : public ::testing::Test {
protected:
    SendBuiltIns() { m_library.SetMasks(&m_masks); }

    // The abort code of the send, 0 when it returned; the status bytes as they end.
    std::int32_t Send(std::array<BYTE, 3>& status) {
        try {
            EXPECT_EQ(m_library.Send({3, 0}, status.data()), 0);
            return 0;
        } catch (const CBuiltInAbortException& abort) {
            m_abortMessage = abort.GetMessage();
            return abort.GetCode();
        }
    }

    // Send on a worker, moving the clock by the retry delay whenever the send sleeps.
    std::int32_t SendThroughRetryWaits(ManualClock& clock, std::array<BYTE, 3>& status) {
        std::int32_t abort = -1;
        std::atomic<bool> done{false};
        test::Worker worker([&] {
            abort = Send(status);
            done = true;
        });
        EXPECT_TRUE(test::WaitUntil([&] {
            if (worker.IsAsleep())
                clock.Advance(CBuiltInSend::kRetryDelayMs);
            return done.load();
        }));
        worker.Join();
        return abort;
    }

    ScriptedHart m_hart;
    CHARTMethodEnvironment m_environment{nullptr, nullptr, &m_hart, nullptr, nullptr};
    CHARTBuiltInLibrary m_library{L"zero_Label", &m_environment};
    CHARTBuiltInMasks m_masks;
    std::wstring m_abortMessage;
};

TEST_F(SendBuiltIns, DefaultMasksAbortOnMalfunctionCommunicationErrorsAndCodesWithBit4Or6) {
    struct Case {
        const char* name;
        HARTResponseStatus reply;
        std::int32_t abort;
        std::array<BYTE, 3> status; // as left by the send (0xEE: untouched)
    };
    const Case cases[] = {
        {"success", Reply(0x00, 0), 0, {0, 0, 0}},
        {"data-entry error", Reply(0x00, 5), 0, {5, 5, 0}},
        {"warning with status", Reply(0x40, 8), 0, {8, 8, 0x40}},
        {"malfunction", Reply(0x80, 0), 2, {0xEE, 0xEE, 0xEE}},
        {"code 16", Reply(0x00, 16), 2, {0xEE, 0xEE, 0xEE}},
        {"code 64", Reply(0x00, 64), 2, {0xEE, 0xEE, 0xEE}},
        {"communication error",
         Reply(0x00, 0x88, HARTResponseStatus::kCommunicationStatus),
         2,
         {0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        m_hart.replies = {c.reply};
        std::array<BYTE, 3> status{0xEE, 0xEE, 0xEE};
        EXPECT_EQ(Send(status), c.abort) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
    m_masks.ClearResponseCodeMasks();
    m_hart.replies = {Reply(0x00, 16)};
    std::array<BYTE, 3> status{};
    EXPECT_EQ(Send(status), 0);
    m_masks.Reset();
    EXPECT_EQ(m_masks.Get(CHARTBuiltInMasks::kResponseCodeAbort), 0x50);
}

TEST_F(SendBuiltIns, MoreStatusIsReadThroughTheReplyVariantAndTestedAgainstItsMasks) {
    m_hart.replies = {Reply(0x10, 0)};
    m_hart.moreStatus = {Reply(0x00, 0)};
    std::array<BYTE, 3> status{};
    EXPECT_EQ(Send(status), 0);
    EXPECT_EQ(m_hart.sent, (std::vector<std::int32_t>{3, 48}));
    ASSERT_EQ(m_hart.freshStatuses.size(), 1u);
    EXPECT_EQ(m_hart.freshStatuses[0], Reply(0x00, 0));
    EXPECT_EQ(status, (std::array<BYTE, 3>{0, 0, 0x10}));

    m_hart.replies = {Reply(0x10, 0)};
    m_hart.moreStatus = {Reply(0x80, 0)};
    EXPECT_EQ(Send(status), 2);
    m_masks.ClearMasks10And15();
    m_hart.replies = {Reply(0x10, 0)};
    m_hart.moreStatus = {Reply(0x80, 0)};
    EXPECT_EQ(Send(status), 0);
}

// A command not exchanged ends the send with the cause decided where it
// failed, kept for the method's end: not turned into one of a device out of reach.
TEST_F(SendBuiltIns, AFailedExchangeKeepsTheCauseDecidedWhereItFailed) {
    const struct {
        WORD code;
        FailureCause cause;
    } cases[] = {
        {ErrorCode::kNoResponse, FailureCause::NoAnswer},
        {ErrorCode::kNoConnection, FailureCause::ConnectionLost},
        {ErrorCode::kDeviceNotChecked, FailureCause::DeviceNotChecked},
        {ErrorCode::kIncompleteReply, FailureCause::IncompleteReply},
        {ErrorCode::kFrameCallFailed, FailureCause::FrameRefused},
    };
    for (const auto& c : cases) {
        m_library.BeginRun(L"", nullptr, nullptr);
        m_hart.failWith = c.code;
        std::array<BYTE, 3> status{};
        EXPECT_EQ(Send(status), 5) << c.code;
        EXPECT_EQ(m_library.GetCommandFailure().why.cause, c.cause) << c.code;
        m_library.EndRun();
    }
}

// The failure the service decides for a reply, and the status the device reported.
Failure RefusalOf(std::int32_t command, const HARTResponseStatus& reply) {
    return {FailureCause::Refused, ScriptedHart::DecidedReason(command, reply)};
}
Failure StatusOf(std::uint8_t bits) {
    return {FailureCause::DeviceStatus, ScriptedHart::StatusNames(bits)};
}
// The same beside the code that says the device carried the command out.
Failure StatusAfterItRanOf(std::uint8_t bits) {
    return {FailureCause::DeviceStatusAfterItRan, ScriptedHart::StatusNames(bits)};
}

// A reply that ends the send through a mask carries why, kept for the
// method's end: where the mask took its value, the failure the service
// decides for that reply; where one took the device's status alone (a
// malfunction with code 0 or with a code the masks let through, or in the
// more-status reply), the bits it took, named by the service, and whether
// the command's own code said the device carried it out. A device still
// busy after the exchange's retries ends the send whatever the masks let
// through. A reply the masks let through is no failure of the method.
TEST_F(SendBuiltIns, AnAbortByTheMasksCarriesTheFailureOrTheDeviceStatusOfTheReplyThatHitThem) {
    const HARTResponseStatus lost = Reply(0x00, 0x88, HARTResponseStatus::kCommunicationStatus);
    const struct {
        const char* name;
        std::deque<HARTResponseStatus> replies;
        std::deque<HARTResponseStatus> moreStatus;
        std::int32_t abort;
        Failure expected; // None: no failure
    } cases[] = {
        {"a code the abort mask takes", {Reply(0x00, 99)}, {}, 2, RefusalOf(3, Reply(0x00, 99))},
        {"a communication status", {lost}, {}, 2, RefusalOf(3, lost)},
        {"a code the masks let through", {Reply(0x00, 5)}, {}, 0, {}},
        {"a status the masks let through", {Reply(0x40, 0)}, {}, 0, {}},
        {"busy after the exchange's retries", {Reply(0x00, 32)}, {}, 2, RefusalOf(3, Reply(0x00, 32))},
        {"a malfunction alone", {Reply(0x80, 0)}, {}, 2, StatusAfterItRanOf(0x80)},
        {"a malfunction beside a status the mask does not take",
         {Reply(0xC0, 0)},
         {},
         2,
         StatusAfterItRanOf(0x80)},
        {"a malfunction beside a code the masks let through", {Reply(0x80, 7)}, {}, 2, StatusOf(0x80)},
        {"a malfunction beside a code the mask takes",
         {Reply(0x80, 99)},
         {},
         2,
         RefusalOf(3, Reply(0x80, 99))},
        // No mask tests the more-status reply's code.
        {"a malfunction in the more-status reply",
         {Reply(0x10, 0)},
         {Reply(0xC0, 7)},
         2,
         StatusAfterItRanOf(0x80)},
        {"a malfunction in the more-status reply after a code the masks let through",
         {Reply(0x10, 5)},
         {Reply(0x80, 0)},
         2,
         StatusOf(0x80)},
        {"a more-status reply the masks let through", {Reply(0x10, 0)}, {Reply(0x40, 0)}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_library.BeginRun(L"", nullptr, nullptr);
        m_hart.replies = c.replies;
        m_hart.moreStatus = c.moreStatus;
        std::array<BYTE, 3> status{};
        CommandFailure carried;
        try {
            EXPECT_EQ(m_library.Send({3, 0}, status.data()), 0);
            EXPECT_EQ(c.abort, 0);
        } catch (const CBuiltInAbortException& abort) {
            EXPECT_EQ(abort.GetCode(), c.abort);
            carried = abort.GetFailure();
        }
        EXPECT_EQ(carried.why, c.expected);
        EXPECT_EQ(carried.road, FailureRoad::Method);
        EXPECT_EQ(m_library.GetCommandFailure().why, c.expected);
        m_library.EndRun();
    }
}

TEST_F(SendBuiltIns, FailuresAndOtherProtocolsAbortWithTheirCodes) {
    m_hart.failWith = ErrorCode::kNoResponse;
    std::array<BYTE, 3> status{};
    EXPECT_EQ(Send(status), 5);
    EXPECT_EQ(m_abortMessage, CBaseException(L"", ErrorCode::kNoResponse, L"").GetText());

    PlainCommunication plain;
    CHARTMethodEnvironment environment(nullptr, nullptr, &plain, nullptr, nullptr);
    CHARTBuiltInLibrary library(L"zero_Label", &environment);
    library.SetMasks(&m_masks);
    try {
        library.SendCommand({3, 0});
        ADD_FAILURE() << "no abort";
    } catch (const CBuiltInAbortException& abort) {
        EXPECT_EQ(abort.GetCode(), 1);
        EXPECT_EQ(abort.GetMessage(), L"Wrong communication protocol selected");
    }
}

TEST_F(SendBuiltIns, RetriesWaitAndTheRetriedSendDecidesTheOutcome) {
    ManualClock clock(1000);
    ScopedClock installed(clock);
    m_masks.Set(CHARTBuiltInMasks::kResponseCodeRetry, 0x20);
    struct Case {
        const char* name;
        std::deque<HARTResponseStatus> replies;
        std::int32_t abort;
        std::vector<std::int32_t> sent;
        std::array<BYTE, 3> status;
    };
    const Case cases[] = {
        {"busy then success", {Reply(0, 32), Reply(0, 0)}, 0, {3, 3}, {0, 0, 0}},
        // The first reply's more-status bit is superseded: one command 48, for the retry's reply.
        {"busy with more status", {Reply(0x10, 32), Reply(0x10, 0)}, 0, {3, 3, 48}, {0, 0, 0x10}},
        {"busy four times",
         {Reply(0, 32), Reply(0, 32), Reply(0, 32), Reply(0, 32)},
         3,
         {3, 3, 3, 3},
         {0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        m_hart.replies = c.replies;
        m_hart.sent.clear();
        std::array<BYTE, 3> status{0xEE, 0xEE, 0xEE};
        const std::int32_t abort = SendThroughRetryWaits(clock, status);
        EXPECT_EQ(abort, c.abort) << c.name;
        EXPECT_EQ(m_hart.sent, c.sent) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
    EXPECT_EQ(m_abortMessage, L"The number of retries is 3, it is exceeded");
    // The method ends for the reply the last retry was for.
    EXPECT_EQ(m_library.GetCommandFailure().why,
              (Failure{FailureCause::Refused, ScriptedHart::DecidedReason(3, Reply(0, 32))}));
}

// Retries the device-status masks ask for end for the status the device
// kept reporting, as the bits the mask took.
TEST_F(SendBuiltIns, RetriesForADeviceStatusEndForTheBitsTheirMaskTook) {
    ManualClock clock(1000);
    ScopedClock installed(clock);
    m_masks.ClearDeviceStatusMasks();
    m_masks.ClearMasks10And15();
    const struct {
        const char* name;
        CHARTBuiltInMasks::EMask retry;
        HARTResponseStatus reply;
        HARTResponseStatus moreStatus;
        Failure expected;
    } cases[] = {
        {"a malfunction",
         CHARTBuiltInMasks::kDeviceStatusRetry,
         Reply(0xC0, 0),
         {},
         StatusAfterItRanOf(0x80)},
        {"a malfunction in the more-status reply", CHARTBuiltInMasks::kMoreStatusRetry, Reply(0x10, 0),
         Reply(0xC0, 0), StatusAfterItRanOf(0x80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_masks.Set(c.retry, 0xA0);
        m_library.BeginRun(L"", nullptr, nullptr);
        m_hart.replies = {c.reply, c.reply, c.reply, c.reply};
        m_hart.moreStatus = {c.moreStatus, c.moreStatus, c.moreStatus, c.moreStatus};
        std::array<BYTE, 3> status{};
        EXPECT_EQ(SendThroughRetryWaits(clock, status), 3);
        EXPECT_EQ(m_library.GetCommandFailure().why, c.expected);
        m_library.EndRun();
        m_masks.Set(c.retry, 0);
    }
}

class HartMethods : public test::MethodTestBench {};

TEST_F(HartMethods, SendReachesTheTransmitterAndReadsMoreStatusTwice) {
    std::array<BYTE, 3> status{};
    TestMethod& method = AddMethod(1, L"zero", [&status](TestMethod& m) {
        m.Library().Send({1, 0}, status.data());
        return std::wstring();
    });
    m_link.m_transmitter.SetMoreStatusAvailable(true);
    Run(method, L"");
    EXPECT_TRUE(method.IsLastRunCompleted());
    // Once by the communication service, once by the send built-in.
    EXPECT_EQ(m_link.m_transmitter.ReceivedCommands(), (std::vector<std::uint8_t>{1, 48, 48}));
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[2] & 0x10, 0x10);

    m_link.m_transmitter.AnswerResponseCode(5, 1);
    Run(method, L"");
    EXPECT_EQ(status, (std::array<BYTE, 3>{5, 5, status[2]}));
}

} // namespace
