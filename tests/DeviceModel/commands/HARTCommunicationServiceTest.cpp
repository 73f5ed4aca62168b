// End to end: parameters read and written by HART command through the
// device access, the simulated frame and the simulated transmitter.
#include "DeviceModel/WorkerThread.h"
#include "DeviceModel/commands/HartTestDevice.h"

#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "fixtures/DocumentText.h"
#include "framework/CaughtException.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/Clock.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Thread.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using Commands = std::vector<std::uint8_t>;

constexpr std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
    {L"COMMUNICATION_HART_RETRIES_EXCEEDED", L"Command %d, transaction %d: device busy"},
    {L"COMMUNICATION_SERVICE_ERROR_READING_PARAM", L"Cannot read %s"},
    {L"ERROR_READING_PARAM_BECAUSE", L"Cannot read %s: %s"},
    {L"COMMUNICATION_SERVICE_PARAM_NOT_EXIST", L"No parameter %d"},
    {L"ERROR_WRITING_PARAM", L"Cannot write %s"},
    {L"ERROR_WRITING_PARAM_BECAUSE", L"Cannot write %s: %s"},
    {L"FAILURE_ANSWER_LOST", L"answer lost"},
    {L"FAILURE_REQUEST_DAMAGED", L"request damaged"},
    {L"HART_RESPONSE_CODE_NOT_LISTED", L"code %d not listed by %d"},
    {L"FAILURE_NOT_IMPLEMENTED", L"no command %s"},
    {L"FAILURE_CONNECTION_LOST", L"Device access failed"},
    {L"COMMAND_FAILED_BECAUSE", L"Command %d: %s"},
    {L"FAILURE_REFUSED", L"Refused: %s"},
    {L"FAILURE_WRITE_NOT_SENT", L"not sent"},
    {L"FAILURE_WRITE_OUTCOME_UNKNOWN", L"outcome unknown"},
    {L"FAILURE_COMMAND_NOT_SENT", L"command not sent"},
    {L"FAILURE_COMMAND_OUTCOME_UNKNOWN", L"command outcome unknown"},
    {L"FAILURE_EXCHANGE_FAILED", L"Exchange failed"},
    {L"FAILURE_REPLY_CUT", L"Reply cut short"},
    {L"FAILURE_FRAME_REFUSED", L"Frame refused %s"},
    {L"HART_COMMUNICATION_SERVICE_RESPONSE_CODE_MESSAGE", L"Command %d/%d answered %d: %s"},
    {L"RESPONSE_CODE", L"Response code"},
    {L"label_21", L"Pressure"},
    {L"label_30", L"Polling address"},
    {L"in_write_protect_mode", L"Write protected"},
    {L"too_few_data_bytes", L"Too few data bytes"},
    {L"update_failure", L"Update failure"},
    {L"busy", L"Device busy"},
};

bool Fails(const std::function<void()>& call) {
    return test::CaughtFrom(call).HasError();
}

using test::WaitUntil;
using test::Worker;

class HartServiceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        for (const auto& [key, text] : kTexts)
            GetLanguageSupport().SetText(key, text);
        m_device.Attach(&m_link.m_access, &m_link.m_status);
        m_link.Connect();
    }

    Commands Sent() const { return m_link.m_transmitter.ReceivedCommands(); }
    CPrimitiveParameter& P(std::int32_t id) { return m_device.Primitive(id); }
    CHARTCommunicationService& Service() { return m_device.m_service; }
    std::vector<std::wstring> Errors() const { return m_device.m_notification.Errors(); }

    // Runs the call on a worker and moves the manual clock by the retry
    // delay each time the worker sleeps in one more retry wait, `waits`
    // times; returns what the call threw.
    CBaseException RunThroughBusyWaits(std::function<void()> call, std::size_t waits) {
        const std::size_t before = m_device.RetryWaits();
        Worker worker(std::move(call));
        for (std::size_t i = 1; i <= waits; ++i) {
            const bool waiting =
                WaitUntil([&] { return m_device.RetryWaits() >= before + i && worker.IsAsleep(); });
            EXPECT_TRUE(waiting) << "no retry wait after exchange " << i;
            if (!waiting)
                break;
            m_clock.Advance(CHARTCommunicationService::kBusyRetryDelayMs);
        }
        return worker.Join();
    }
    // The gaps between the transmitter's receive times.
    std::vector<std::uint64_t> Gaps() const {
        const auto times = m_link.m_transmitter.ReceivedTimes();
        std::vector<std::uint64_t> gaps;
        for (std::size_t i = 1; i < times.size(); ++i)
            gaps.push_back(times[i] - times[i - 1]);
        return gaps;
    }

    // Declared first: the frame and the provider outlive the service.
    test::ConnectedHartAccess m_link;
    test::HartTestDevice m_device;
    ManualClock m_clock{1000};
};

TEST_F(HartServiceEndToEnd, ReadsEveryValueOfTheIdentityReply) {
    Service().ReadParameter(test::kManufacturerId);

    EXPECT_EQ(Sent(), Commands{0});
    EXPECT_EQ(P(test::kManufacturerId).GetValueWrapper()->GetUInt8(), 188);
    EXPECT_EQ(P(test::kDeviceType).GetValueWrapper()->GetUInt8(), 127);
    EXPECT_EQ(P(test::kHardwareRevision).GetValueWrapper()->GetUInt8(), 2);
    EXPECT_EQ(P(test::kPhysicalSignaling).GetValueWrapper()->GetUInt8(), 0);
    EXPECT_EQ(P(test::kDeviceId).GetValueWrapper()->GetUInt32(), 0x1234u);
    EXPECT_TRUE(P(test::kDeviceId).IsAvailable());
    const CTransaction* transaction = Service().GetCommandAssembler()->GetTransaction({0, 0});
    EXPECT_EQ(transaction->GetResponseItems().front()->GetConstant(), 254);

    const auto& ui = m_device.m_ui;
    EXPECT_EQ(ui.Texts(1), (std::vector<std::wstring>{L"<DTMInfo isCommunicating='1' />",
                                                      L"<DTMInfo isCommunicating='0' />"}));
    const auto infos = ui.Texts(551);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(fixtures::TextAt(infos[0], L"//@commandNumber"), L"0");
    EXPECT_EQ(fixtures::TextAt(infos[0], L"//@responseCode"), L"0");
    EXPECT_EQ(fixtures::TextAt(infos[0], L"//@responseCodeType"), L"0");
    const auto values = ui.Texts(100);
    for (const wchar_t* id : {L"0", L"1", L"7", L"8", L"10"})
        EXPECT_NE(std::find(values.begin(), values.end(), id), values.end()) << id;
    EXPECT_TRUE(m_device.PendingReads().empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(HartServiceEndToEnd, ReadsRunActionsAndFetchAUnitThatAnotherCommandCarries) {
    Service().ReadParameter(test::kPressureValue);
    EXPECT_EQ(Sent(), Commands{1});
    EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 101.325f);
    EXPECT_EQ(m_device.m_operations.calls.size(), 2u);
    EXPECT_EQ(m_device.m_operations.calls[0].first, test::kPreReadAction);
    EXPECT_EQ(m_device.m_operations.calls[1].first, test::kPostReadAction);

    // The loop current's unit comes with command 1: it is read first.
    Service().ReadParameter(test::kLoopCurrent);
    EXPECT_EQ(Sent(), (Commands{1, 1, 2}));
    EXPECT_FLOAT_EQ(P(test::kLoopCurrent).GetValueWrapper()->GetFloat(),
                    m_link.m_transmitter.FloatValue("loopCurrent"));
    EXPECT_TRUE(m_device.PendingReads().empty());
}

// A warning (8: set to the nearest possible value) says the device ran the
// write, so it counts as taken.
// A post-read action turns the answer into the data set's own form: the
// value it leaves is still the device's answer on this connection.
TEST_F(HartServiceEndToEnd, AValueAPostReadActionDecodedIsTheDevicesAnswer) {
    m_device.m_operations.method = [this] {
        P(test::kPressureValue).GetValueWrapper()->SetFloat(1.0f);
        return true;
    };
    Service().ReadParameter(test::kPressureValue);
    EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 1.0f);
    EXPECT_TRUE(m_device.m_parameters.GetOnlineValueLedger().IsDevicesAnswer(test::kPressureValue,
                                                                             Service().CurrentConnection()));
}

TEST_F(HartServiceEndToEnd, AWriteRunsItsActionsMarksTheDeviceModifiedAndRereadsRelatedCommandsOnce) {
    for (const std::uint8_t code : {0, 8}) {
        SCOPED_TRACE(int(code));
        test::HartTestDevice device;
        device.Attach(&m_link.m_access, &m_link.m_status);
        m_link.m_transmitter.SetReplyFilter([code](std::uint8_t command, fixtures::HartReply& reply) {
            if (command == 6)
                reply.status = code;
        });
        const std::size_t marked = m_link.m_status.ModifiedInDevice().size();
        const std::size_t sent = Sent().size();
        device.Primitive(test::kPollingAddress).GetValueWrapper()->SetUInt8(5);
        device.m_service.WriteParameter(test::kPollingAddress, true);
        m_link.m_transmitter.SetReplyFilter({});

        EXPECT_EQ(m_link.m_transmitter.Value("polling_address"), fixtures::Bytes{5});
        // Related: the pressure (command 1), loop current and percent of range (both command 2).
        const Commands all = Sent();
        EXPECT_EQ(Commands(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()), (Commands{6, 1, 2}));
        std::vector<std::int32_t> methods;
        for (const auto& call : device.m_operations.calls)
            methods.push_back(call.first);
        EXPECT_EQ(methods, (std::vector<std::int32_t>{test::kPreWriteAction, test::kPostWriteAction,
                                                      test::kPreReadAction, test::kPostReadAction}));
        EXPECT_EQ(m_link.m_status.ModifiedInDevice().size(), marked + 1);
        EXPECT_TRUE(device.PendingReads().empty());
        EXPECT_TRUE(device.m_notification.Errors().empty());
        m_link.m_transmitter.SetValue("polling_address", {0});
    }
}

TEST_F(HartServiceEndToEnd, QueuedRequestsReadAndWriteAndRelatedReadsSkipWhatIsPending) {
    const CommunicationRequest read(CommunicationRequest::kRead, test::kLoopCurrent, L"");
    Service().HandleCommunicationRequest(&read);
    EXPECT_EQ(Sent(), (Commands{1, 2}));

    // A queued read of the pressure already claimed command 1.
    ASSERT_TRUE(Service().GetCommunicationOptimizer()->NeedsCommand(test::kPressureValue));
    const CommunicationRequest write(CommunicationRequest::kWrite, test::kPollingAddress, L"");
    Service().HandleCommunicationRequest(&write);
    EXPECT_EQ(Sent(), (Commands{1, 2, 6, 2}));
    EXPECT_EQ(m_device.PendingReads(),
              (std::vector<std::uint32_t>{test::kPressureUnits, test::kPressureValue}));
}

TEST_F(HartServiceEndToEnd, TheCommunicatingStateIsAnnouncedOnChangesOnly) {
    Service().SetIsCommunicating(true);
    Service().SetIsCommunicating(true);
    Service().SetIsCommunicating(false);
    EXPECT_EQ(m_device.m_ui.Texts(1), (std::vector<std::wstring>{L"<DTMInfo isCommunicating='1' />",
                                                                 L"<DTMInfo isCommunicating='0' />"}));
}

TEST_F(HartServiceEndToEnd, SkippedReadsAndWritesSendNothing) {
    struct Case {
        const char* name;
        std::function<void(test::HartTestDevice&)> prepare;
        std::function<void(CHARTCommunicationService&)> call;
        bool releasesClaim; // a skipped read releases the command a queued request claimed
    };
    const Case cases[] = {
        {"invisible", [](auto& d) { d.Primitive(test::kPressureValue).SetVisible(false); },
         [](auto& s) { s.ReadParameter(test::kPressureValue); }, true},
        {"no read command", [](auto&) {}, [](auto& s) { s.ReadParameter(test::kPollingAddress); }, false},
        {"read only", [](auto& d) { d.Primitive(test::kPollingAddress).SetHandling(0); },
         [](auto& s) { s.WriteParameter(test::kPollingAddress, true); }, false},
        {"no handling", [](auto& d) { d.Primitive(test::kPollingAddress).SetHandling(3); },
         [](auto& s) { s.WriteParameter(test::kPollingAddress, true); }, false},
    };
    for (const Case& c : cases) {
        test::HartTestDevice device;
        device.Attach(&m_link.m_access, &m_link.m_status);
        c.prepare(device);
        EXPECT_TRUE(device.m_service.GetCommunicationOptimizer()->NeedsCommand(test::kPressureValue));
        EXPECT_FALSE(Fails([&] { c.call(device.m_service); })) << c.name;
        EXPECT_TRUE(Sent().empty()) << c.name;
        EXPECT_EQ(device.PendingReads().empty(), c.releasesClaim) << c.name;
    }
}

// A value only written (a unit) is still told by a command that only reads:
// a read asked for it sends that command, and the value is read.
TEST_F(HartServiceEndToEnd, AReadOfAValueOnlyWrittenSendsTheCommandThatOnlyReadsIt) {
    m_device.Primitive(test::kPressureValue).SetHandling(1);
    EXPECT_FALSE(Fails([&] { Service().ReadParameter(test::kPressureValue); }));
    EXPECT_EQ(Sent(), Commands{1});
    EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 101.325f);
    EXPECT_TRUE(m_device.PendingReads().empty());
}

// A write the device answered with a communication status (it found the
// request damaged) may have changed it: its failure says so (563) instead of
// that it could not be written; a refusal carries its
// reason, told in the failure's text and in the signalled one: a listed
// code's description, or that the command does not list the code; the
// transaction only in the log. A write the device
// took stays done when a read of a related parameter fails afterwards: that
// read is told as the failed read it is, with its cause.
TEST_F(HartServiceEndToEnd, AWriteTellsALostAnswerARefusalAndAFailedRelatedReadApart) {
    struct Case {
        const char* name;
        std::function<void(fixtures::SimulatedTransmitter&)> arrange;
        std::optional<WORD> code; // none: the write is done
        const wchar_t* details;   // of the failure, for the user
        const wchar_t* signalled;
        std::uint8_t deviceHolds;
        const wchar_t* logged = nullptr; // the title of an error record
    };
    const Case cases[] = {
        {"the device found the request damaged", [](auto& t) { t.LoseRepliesTo(6, 0x28, 1); },
         ErrorCode::kFdtCommunicationError, nullptr,
         L"Cannot write Polling address: request damaged outcome unknown", 5},
        {"a code the command does not list", [](auto& t) { t.AnswerResponseCodeTo(6, 99, 1); },
         ErrorCode::kUnexpectedResponse, L"code 99 not listed by 6",
         L"Cannot write Polling address: code 99 not listed by 6", 0,
         L"HART Command 6, Transaction 0 failed: response code 99 is not listed"},
        {"the command is not implemented (HART's common code 64, not listed)",
         [](auto& t) { t.AnswerResponseCodeTo(6, 64, 1); }, ErrorCode::kUnexpectedResponse, L"no command 6",
         L"Cannot write Polling address: no command 6", 0,
         L"HART Command 6, Transaction 0 failed: the device does not implement it"},
        {"the device is write protected (a listed code)", [](auto& t) { t.AnswerResponseCodeTo(6, 7, 1); },
         ErrorCode::kUnexpectedResponse, L"Write protected",
         L"Cannot write Polling address: Refused: Write protected", 0,
         L"HART Command 6, Transaction 0 failed: response code 7 of class 4"},
        {"a related read is refused", [](auto& t) { t.AnswerResponseCodeTo(1, 16, 1); }, std::nullopt,
         nullptr, L"Cannot read Pressure: code 16 not listed by 1", 5},
        {"a related read is refused with a listed code", [](auto& t) { t.AnswerResponseCodeTo(1, 5, 1); },
         std::nullopt, nullptr, L"Cannot read Pressure: Refused: Too few data bytes", 5},
        {"a related read's request reached the device damaged", [](auto& t) { t.LoseRepliesTo(1, 0x28, 1); },
         std::nullopt, nullptr, L"Cannot read Pressure: request damaged", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HartTestDevice device;
        device.Attach(&m_link.m_access, &m_link.m_status);
        m_link.m_transmitter.SetValue("polling_address", {0});
        c.arrange(m_link.m_transmitter);
        device.Primitive(test::kPollingAddress).GetValueWrapper()->SetUInt8(5);
        const CBaseException failure =
            test::CaughtFrom([&] { device.m_service.WriteParameter(test::kPollingAddress, true); });
        EXPECT_EQ(failure.HasError(), c.code.has_value()) << WideToUtf8(failure.GetText());
        if (c.code) {
            EXPECT_EQ(failure.GetCode(), *c.code);
        }
        if (c.details) {
            EXPECT_EQ(failure.GetDetails(), c.details);
        }
        EXPECT_EQ(device.m_notification.Errors(), std::vector<std::wstring>{c.signalled});
        EXPECT_EQ(m_link.m_transmitter.Value("polling_address"), fixtures::Bytes{c.deviceHolds});
        if (c.logged) {
            EXPECT_EQ(device.m_common.logger.Count(LogLevel::Error, c.logged), 1u);
        }
    }
}

TEST_F(HartServiceEndToEnd, FailedReadsAndWritesAreLoggedSignalledAndThrown) {
    // No command writes the pressure.
    EXPECT_TRUE(Fails([&] { Service().WriteParameter(test::kPressureValue, true); }));
    EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error, L"No command to write parameter with ID 21"),
              1u);
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Cannot write Pressure"});
    // An id the data set does not have.
    EXPECT_TRUE(Fails([&] { Service().ReadParameter(99); }));
    EXPECT_EQ(Errors().back(), L"No parameter 99");
    EXPECT_TRUE(Sent().empty());

    // A failing pre-write action: nothing is sent, and the write fails for that.
    test::RecordingOperations refusing(false);
    Service().SetOperations(&refusing);
    const CBaseException notSent =
        test::CaughtFrom([&] { Service().WriteParameter(test::kPollingAddress, true); });
    EXPECT_EQ(CauseOf(notSent), FailureCause::ActionFailed) << WideToUtf8(notSent.GetText());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(refusing.calls.size(), 1u);
    // A failing pre-read action fails the read before anything is sent.
    EXPECT_TRUE(Fails([&] { Service().ReadParameter(test::kPressureValue); }));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Errors().back(), L"Cannot read Pressure");

    // A method that throws is logged; a failing post-read action ends the
    // read after the command, without failure.
    test::RecordingOperations throwing(true, true);
    Service().SetOperations(&throwing);
    EXPECT_TRUE(Fails([&] { Service().ReadParameter(test::kPressureValue); }));
    EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error, L"Error executing action"), 1u);
    m_device.Primitive(test::kPressureValue).SetPreReadAction(0);
    EXPECT_FALSE(Fails([&] { Service().ReadParameter(test::kPressureValue); }));
    EXPECT_EQ(Sent(), Commands{1});
}

// An exchange whose failure the parameter read around it never tells tells it
// itself: a device method run as the parameter's action (a failed pre-read
// action fails the read, a failed post-read action ends it without failure)
// and the more-status read the read lets fail.
TEST_F(HartServiceEndToEnd, AnExchangeTheReadDoesNotAnswerForTellsItsOwnFailure) {
    const auto refuseNextExchange = [this] {
        m_link.m_frame.Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail);
    };
    struct Case {
        const char* name;
        std::function<void(test::HartTestDevice&, test::RecordingOperations&)> arrange;
        bool readFails;
        Commands sent;
        std::vector<std::wstring> told;
    };
    const auto action = [&](bool preRead) {
        return [&, preRead](test::HartTestDevice& device, test::RecordingOperations& operations) {
            operations.method = [&] {
                refuseNextExchange();
                return !Fails([&] { device.m_service.ExecuteCommand({2, 0}); });
            };
            device.Primitive(test::kPressureValue).SetPreReadAction(preRead ? 1 : 0);
            device.Primitive(test::kPressureValue).SetPostReadAction(preRead ? 0 : 1);
        };
    };
    const Case cases[] = {
        {"pre-read action",
         action(true),
         true,
         {},
         {L"Command 2: Frame refused 0x80004005", L"Cannot read Pressure"}},
        {"post-read action", action(false), false, {1}, {L"Command 2: Frame refused 0x80004005"}},
        {"more-status read",
         [&](test::HartTestDevice& device, test::RecordingOperations&) {
             device.Primitive(test::kPressureValue).SetPreReadAction(0);
             m_link.m_transmitter.SetMoreStatusAvailable(true);
             m_link.m_frame.SetAnswerHook([&](const fixtures::AnswerPoint& point) {
                 if (point.command == 1 && point.delivered)
                     refuseNextExchange();
                 return false;
             });
         },
         false,
         {1},
         {L"Command 48: Frame refused 0x80004005"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame's refusal in the case before leaves the device to be checked again.
        m_link.Connect();
        test::HartTestDevice device;
        device.Attach(&m_link.m_access, &m_link.m_status);
        test::RecordingOperations operations;
        device.m_service.SetOperations(&operations);
        c.arrange(device, operations);
        const std::size_t sent = Sent().size();
        EXPECT_EQ(Fails([&] { device.m_service.ReadParameter(test::kPressureValue); }), c.readFails);
        const Commands all = Sent();
        EXPECT_EQ(Commands(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()), c.sent);
        EXPECT_EQ(device.m_notification.Errors(), c.told);
        m_link.m_frame.SetAnswerHook(nullptr);
        m_link.m_transmitter.SetMoreStatusAvailable(false);
    }
}

TEST_F(HartServiceEndToEnd, CommandRequestsNameOnlyCommandsOfTheTable) {
    struct Case {
        const wchar_t* text;
        Commands sent;
        bool refused;
    };
    const Case cases[] = {
        {L"<CommandIdentifier commandNumber='2' commandTransaction='0'/>", {2}, false},
        {L"<Request><CommandIdentifier commandNumber='13' commandTransaction='0'/></Request>", {}, true},
        {L"<CommandIdentifier commandNumber='2' commandTransaction='1'/>", {}, true},
        {L"<CommandIdentifier commandNumber='300' commandTransaction='0'/>", {}, true},
        {L"<CommandIdentifier commandNumber='2'/>", {}, true},
        {L"<Request/>", {}, true},
        {L"<Request", {}, true},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        const std::size_t logged =
            m_device.m_common.logger.Count(LogLevel::Error, L"Command request refused");
        const CommunicationRequest request(CommunicationRequest::kCommand, c.text, L"");
        EXPECT_EQ(Fails([&] { Service().HandleCommunicationRequest(&request); }), c.refused);
        EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error, L"Command request refused"),
                  logged + c.refused);
        const Commands all = Sent();
        EXPECT_EQ(Commands(all.begin() + static_cast<long>(sent), all.end()), c.sent);
        sent = all.size();
    }
    const CommunicationRequest unknown(7, 0, L"");
    Service().HandleCommunicationRequest(&unknown);
    EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error, L"Unknown request"), 1u);
}

// Commands 1 and 2 cannot answer busy (their response-code sets lack it), so
// the transmitter is told to misbehave: the engine repeats busy whatever the set.
TEST_F(HartServiceEndToEnd, BusyElevenTimesThenTheTwelfthAttemptSucceeds) {
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 11);
    ScopedClock clock(m_clock);
    HARTResponseStatus status{0xFF, 0, 0xFF};
    EXPECT_FALSE(RunThroughBusyWaits([&] { status = Service().ExecuteCommand({1, 0}); }, 11).HasError());

    EXPECT_EQ(status, HARTResponseStatus{});
    EXPECT_EQ(Sent(), Commands(12, 1));
    EXPECT_EQ(Gaps(), std::vector<std::uint64_t>(11, 200));
    const auto& logger = m_device.m_common.logger;
    EXPECT_EQ(logger.Count(
                  LogLevel::Warning,
                  L"HART Command 1, Transaction 0 failed because the device is busy. Retry to communicate."),
              11u);
    EXPECT_EQ(
        logger.Count(LogLevel::Warning, L"HART Command 1, Transaction 0: Retry of communication successful."),
        1u);
    EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 101.325f);
    EXPECT_TRUE(P(test::kPressureValue).IsAvailable());
    // Each execution analyses its own reply: one success, eleven busy, no dialog.
    EXPECT_EQ(m_device.m_ui.Texts(551).size(), 12u);
    EXPECT_TRUE(m_device.m_container.m_messages.empty());
    EXPECT_TRUE(Errors().empty());
}

// A busy command is sent again as its first try assembled it, whatever the
// online set holds by then: the polling address changes while the retry waits.
TEST_F(HartServiceEndToEnd, EveryTryOfABusyCommandSendsTheFirstTrysBytes) {
    constexpr std::uint8_t kWritePollingAddress = 6;
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 1);
    ScopedClock clock(m_clock);
    P(test::kPollingAddress).GetValueWrapper()->SetUInt8(5);
    const std::size_t before = m_device.RetryWaits();
    Worker worker([&] { Service().ExecuteCommand({kWritePollingAddress, 0}); });
    ASSERT_TRUE(WaitUntil([&] { return m_device.RetryWaits() > before && worker.IsAsleep(); }));
    {
        CAutoLock values(m_device.m_parameters.GetCriticalSection());
        P(test::kPollingAddress).GetValueWrapper()->SetUInt8(9);
    }
    m_clock.Advance(CHARTCommunicationService::kBusyRetryDelayMs);
    EXPECT_FALSE(worker.Join().HasError());
    const std::vector<fixtures::Bytes> requests = m_link.m_transmitter.ReceivedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], fixtures::Bytes{5});
    EXPECT_EQ(requests[1], fixtures::Bytes{5});
    m_link.m_transmitter.SetValue("polling_address", {0});
}

// Whether a write of an online value goes to the device is asked of the
// online set, whichever set the worker has selected (an upload selects the
// stored one), and may be asked on any thread.
TEST_F(HartServiceEndToEnd, AValueIsWrittenToTheDeviceAsTheOnlineSetHasItWhicheverSetIsCurrent) {
    m_device.m_offline.GetPrimitiveParameter(test::kPollingAddress)->SetVisible(false);
    m_device.m_parameters.SelectById(1);
    bool written = false;
    std::thread frame([&] { written = Service().IsWrittenToDevice(test::kPollingAddress); });
    frame.join();
    EXPECT_TRUE(written);
    m_device.m_parameters.SelectById(2);
    P(test::kPollingAddress).SetVisible(false);
    EXPECT_FALSE(Service().IsWrittenToDevice(test::kPollingAddress));
}

TEST_F(HartServiceEndToEnd, BusyTwelveTimesExhaustsTheRetriesOnce) {
    ScopedClock clock(m_clock);
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 12);
    HARTResponseStatus status;
    EXPECT_FALSE(RunThroughBusyWaits([&] { status = Service().ExecuteCommand({1, 0}); }, 11).HasError());
    EXPECT_EQ(status.value, 32);
    EXPECT_EQ(Sent(), Commands(12, 1));
    EXPECT_EQ(Gaps(), std::vector<std::uint64_t>(11, 200));
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Command 1, transaction 0: device busy"});
    EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error, L"Command 1, transaction 0: device busy"), 1u);

    // The next execution has all its retries again.
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 1);
    EXPECT_FALSE(RunThroughBusyWaits([&] { status = Service().ExecuteCommand({1, 0}); }, 1).HasError());
    EXPECT_EQ(status.value, 0);

    // Through a parameter read the exhausted busy is a failure, which the read tells.
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 12);
    EXPECT_TRUE(RunThroughBusyWaits([&] { Service().ReadParameter(test::kPressureValue); }, 11).HasError());
    EXPECT_EQ(Errors(),
              (std::vector<std::wstring>{L"Command 1, transaction 0: device busy",
                                         L"Cannot read Pressure: Command 1, transaction 0: device busy"}));
    EXPECT_TRUE(m_device.PendingReads().empty());
}

TEST_F(HartServiceEndToEnd, ABusyChainEndedByAFailureLeavesNoRetriesUsedUp) {
    ScopedClock clock(m_clock);
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 11);
    m_link.m_transmitter.SetReplyLengthAdjustment(-2);
    EXPECT_EQ(RunThroughBusyWaits(
                  [&] {
                      Service().ExecuteCommand({1, 0});
                  },
                  11)
                  .GetCode(),
              ErrorCode::kInvalidCommunicationData);
    m_link.m_transmitter.SetReplyLengthAdjustment(0);
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 1);
    HARTResponseStatus status;
    EXPECT_FALSE(RunThroughBusyWaits([&] { status = Service().ExecuteCommand({1, 0}); }, 1).HasError());
    EXPECT_EQ(status.value, 0);
    EXPECT_EQ(Sent().size(), 14u);
}

TEST_F(HartServiceEndToEnd, MoreStatusIsReadByExactlyOneCommand48) {
    m_link.m_transmitter.SetMoreStatusAvailable(true);
    Service().ReadParameter(test::kPressureValue);
    EXPECT_EQ(Sent(), (Commands{1, 48}));
    EXPECT_TRUE(P(test::kStatus0).IsAvailable());

    // The reply of command 48 itself announces more status: no second one.
    Service().ExecuteCommand({48, 0});
    EXPECT_EQ(Sent(), (Commands{1, 48, 48}));

    // Across busy retries too.
    ScopedClock clock(m_clock);
    m_link.m_transmitter.SetMoreStatusAvailable(true);
    m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 2);
    EXPECT_FALSE(RunThroughBusyWaits([&] { Service().ExecuteCommand({2, 0}); }, 2).HasError());
    EXPECT_EQ(Sent(), (Commands{1, 48, 48, 2, 2, 2, 48}));
}

// A device status that comes with a successful code (a malfunction) is the
// device's answer on the read, write and raw command roads: the read
// stores its values, the write is done, the command tells nothing; only a
// method's masks end work for it.
TEST_F(HartServiceEndToEnd, ADeviceStatusBesideASuccessfulCodeFailsNoReadWriteOrCommand) {
    m_link.m_transmitter.SetFloatValue("pressureValue", 42.0f);
    m_link.m_transmitter.SetReplyFilter(
        [](std::uint8_t, fixtures::HartReply& reply) { reply.deviceStatus |= fixtures::kDeviceMalfunction; });
    EXPECT_FALSE(Fails([&] { Service().ReadParameter(test::kPressureValue); }));
    EXPECT_TRUE(P(test::kPressureValue).IsAvailable());
    EXPECT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 42.0f);

    P(test::kPollingAddress).GetValueWrapper()->SetUInt8(5);
    EXPECT_FALSE(Fails([&] { Service().WriteParameter(test::kPollingAddress, true); }));
    EXPECT_EQ(m_link.m_transmitter.Value("polling_address"), fixtures::Bytes{5});

    const CommunicationRequest command(CommunicationRequest::kCommand,
                                       L"<CommandIdentifier commandNumber='2' commandTransaction='0'/>", L"");
    EXPECT_FALSE(Fails([&] { Service().HandleCommunicationRequest(&command); }));
    m_link.m_transmitter.SetReplyFilter({});
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
    EXPECT_EQ(P(test::kDeviceStatus).GetValueWrapper()->GetUInt8() & fixtures::kDeviceMalfunction,
              fixtures::kDeviceMalfunction);
    m_link.m_transmitter.SetValue("polling_address", {0});
}

// The status a method ends for is named as the data set's device status
// names its bits, in its list's order; a bit it lists nothing for, by its
// mask.
TEST_F(HartServiceEndToEnd, DeviceStatusBitsAreNamedAsTheDeviceStatusNamesThem) {
    GetLanguageSupport().SetText(L"bit_high", L"High");
    GetLanguageSupport().SetText(L"bit_low", L"Low");
    auto& status = dynamic_cast<CBitEnumParameter&>(*m_device.m_dataSet.GetParameter(test::kDeviceStatus));
    status.AddBit(0x01, L"bit_low", L"");
    status.AddBit(0x80, L"bit_high", L"");
    const struct {
        std::uint8_t bits;
        const wchar_t* names;
    } cases[] = {
        {0x80, L"High"},
        {0x81, L"Low, High"},
        {0x84, L"High, 0x04"},
        {0x00, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Service().DeviceStatusNames(c.bits), c.names) << int{c.bits};
}

TEST_F(HartServiceEndToEnd, CommunicationErrorsReachTheUserInterfacesAndFailReads) {
    m_link.m_transmitter.SetCommunicationError(0x88);
    const HARTResponseStatus status = Service().ExecuteCommand({1, 0});
    EXPECT_EQ(status.kind, HARTResponseStatus::kCommunicationStatus);
    EXPECT_EQ(status.value, 0x88);
    EXPECT_EQ(m_device.m_ui.Texts(550), std::vector<std::wstring>{L"136"});
    EXPECT_TRUE(m_device.m_ui.Texts(551).empty());
    EXPECT_FALSE(P(test::kPressureUnits).IsAvailable());
    EXPECT_FALSE(P(test::kPressureValue).IsAvailable());
    EXPECT_EQ(Sent(), Commands{1});

    EXPECT_TRUE(Fails([&] { Service().ReadParameter(test::kPressureValue); }));
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Cannot read Pressure: request damaged"});
    EXPECT_TRUE(m_device.PendingReads().empty());
}

TEST_F(HartServiceEndToEnd, ResponseCodesAreReportedByTheirClass) {
    struct Case {
        std::uint8_t code;
        const wchar_t* type; // of notification 551; null: none
        bool dialog;
        bool fails;
        bool withData; // the code comes on the reply's data, else alone
        bool stored;
    };
    const Case cases[] = {
        {8, L"1", false, false, false, false}, // warning without data: the read succeeds
        {8, L"1", false, false, true, false},  // a read's warning: its data are not current
        {5, L"3", true, true, false, false},      {7, L"4", true, true, false, false},
        {7, L"4", true, true, true, false},       // an error's bytes are no values
        {64, nullptr, false, true, false, false}, // no entry
        {64, nullptr, false, true, true, false},  // no entry, with a read's data: no values
    };
    m_link.m_transmitter.SetFloatValue("pressureValue", 42.0f);
    for (const Case& c : cases) {
        test::HartTestDevice device;
        device.Attach(&m_link.m_access, &m_link.m_status);
        if (c.withData)
            m_link.m_transmitter.SetReplyFilter(
                [&c](std::uint8_t, fixtures::HartReply& reply) { reply.status = c.code; });
        else
            m_link.m_transmitter.AnswerResponseCode(c.code, 1);
        EXPECT_EQ(Fails([&] { device.m_service.ReadParameter(test::kPressureValue); }), c.fails)
            << int(c.code);
        m_link.m_transmitter.SetReplyFilter({});
        CPrimitiveParameter& pressure = device.Primitive(test::kPressureValue);
        EXPECT_EQ(pressure.IsAvailable(), c.stored) << int(c.code);
        EXPECT_EQ(pressure.GetValueWrapper()->GetFloat() == 42.0f, c.stored) << int(c.code);
        const auto infos = device.m_ui.Texts(551);
        ASSERT_EQ(infos.size(), c.type ? 1u : 0u) << int(c.code);
        if (c.type) {
            EXPECT_EQ(fixtures::TextAt(infos[0], L"//@responseCode"), std::to_wstring(c.code));
            EXPECT_EQ(fixtures::TextAt(infos[0], L"//@responseCodeType"), c.type);
        } else {
            EXPECT_EQ(device.m_common.logger.Count(LogLevel::Warning, L"Unknown response code received"), 1u);
        }
        ASSERT_EQ(device.m_container.m_messages.size(), c.dialog ? 1u : 0u) << int(c.code);
        if (c.dialog) {
            const std::wstring& message = device.m_container.m_messages[0];
            EXPECT_EQ(fixtures::TextAt(message, L"//FDTUserMessage/@messageType"), L"messageStop");
            EXPECT_EQ(fixtures::TextAt(message, L"//FDTUserMessage/@title"), L"Response code");
            EXPECT_EQ(fixtures::TextAt(message, L"//FDTUserMessage/@messageButtons"), L"buttonsOk");
            EXPECT_EQ(fixtures::TextAt(message, L"//TextLine/@*"),
                      L"Command 1/0 answered " + std::to_wstring(c.code) + L": " +
                          GetLanguageText(c.code == 7 ? L"in_write_protect_mode" : L"too_few_data_bytes"));
        }
    }
}

TEST_F(HartServiceEndToEnd, AReplyTooShortKeepsTheMissingValuesAndFails) {
    P(test::kPressureValue).GetValueWrapper()->SetFloat(1.5f);
    m_link.m_transmitter.SetReplyLengthAdjustment(-2);
    EXPECT_EQ(test::CodeOf([&] { Service().ReadParameter(test::kPressureValue); }),
              ErrorCode::kInvalidCommunicationData);
    EXPECT_EQ(P(test::kPressureUnits).GetValueWrapper()->GetUInt8(), 12);
    EXPECT_TRUE(P(test::kPressureUnits).IsAvailable());
    EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 1.5f);
    EXPECT_FALSE(P(test::kPressureValue).IsAvailable());
    // Shown anew as not available, never as a value received.
    const auto shown = m_device.m_ui.Texts(110);
    EXPECT_NE(std::find(shown.begin(), shown.end(), L"21"), shown.end());
    const auto received = m_device.m_ui.Texts(100);
    EXPECT_EQ(std::find(received.begin(), received.end(), L"21"), received.end());
    // The reply came cut short, the communication was not lost: told once, by the read.
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Cannot read Pressure: Reply cut short"}));
    EXPECT_TRUE(m_device.PendingReads().empty());
}

TEST_F(HartServiceEndToEnd, AReplyWhoseBytesAreNoHexadecimalTextWritesNothingAndFails) {
    P(test::kPressureValue).GetValueWrapper()->SetFloat(1.5f);
    P(test::kPressureUnits).GetValueWrapper()->SetUInt8(7);
    for (const wchar_t* bytes : {L"0C42CA999", L"0C42CA99ZZ", L"-C42CA999A", L"0C 42CA999A"}) {
        m_link.m_frame.PrepareTransactionAnswer(
            L"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
            L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
            L"<DataExchangeResponse commandNumber='1' communicationReference='" +
            m_link.m_frame.CurrentCommunicationReference() + L"'><fdt:CommunicationData byteArray='" + bytes +
            L"'/><Status deviceStatus='0'><CommandResponse "
            L"value='0'/></Status></DataExchangeResponse></FDT>");
        EXPECT_EQ(test::CodeOf([&] { Service().ReadParameter(test::kPressureValue); }),
                  ErrorCode::kInvalidCommunicationData)
            << bytes;
        EXPECT_EQ(P(test::kPressureUnits).GetValueWrapper()->GetUInt8(), 7) << bytes;
        EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 1.5f) << bytes;
    }
    m_link.m_frame.PrepareTransactionAnswer(L"");
}

TEST_F(HartServiceEndToEnd, WithoutAccessObjectNothingIsSentAndEveryCallFails) {
    test::HartTestDevice device;
    const CBaseException failure = test::CaughtFrom([&] { device.m_service.ExecuteCommand({1, 0}); });
    EXPECT_EQ(failure.GetCode(), ErrorCode::kClassNotInitialized);
    EXPECT_EQ(device.m_notification.Errors(), std::vector<std::wstring>{L"Command 1: Exchange failed"});
    EXPECT_EQ(device.m_ui.Texts(1).back(), L"<DTMInfo isCommunicating='0' />");

    EXPECT_TRUE(device.m_service.GetCommunicationOptimizer()->NeedsCommand(test::kPressureValue));
    HARTResponseStatus status{0xFF, 0, 0xFF};
    EXPECT_TRUE(Fails([&] { device.m_service.ExecuteCommandWithReply({1, 0}, status); }));
    EXPECT_EQ(status, HARTResponseStatus{});
    EXPECT_EQ(device.m_notification.Errors().back(), L"Command 1: Exchange failed");
    EXPECT_EQ(device.m_ui.Texts(1).back(), L"<DTMInfo isCommunicating='0' />");
    EXPECT_TRUE(device.PendingReads().empty());
    EXPECT_TRUE(Sent().empty());
}

// An exchange never opens a connection: once the confirmed one has ended it
// fails with 578 and nothing goes out, not even a connect. An identity reply
// offered on that connection is not taken on the next one, confirmed or not:
// the exchange goes to the device, or fails as any other would.
TEST_F(HartServiceEndToEnd, AnExchangeOnAnEndedConnectionSendsNothingAndTakesNoOfferOfIt) {
    const HARTResponseStatus ok{};
    const std::vector<std::uint8_t> offered(12, 0xAB);
    Service().OfferReply(0, L"", ok, offered);
    m_link.m_access.Disconnect();
    const std::size_t calls = m_link.m_frame.Calls().size();
    for (const std::uint8_t command : {std::uint8_t{1}, std::uint8_t{0}})
        EXPECT_EQ(test::CaughtFrom([&] {
                      Service().ExecuteCommand({command, 0});
                  }).GetCode(),
                  ErrorCode::kNoConnection)
            << int(command);
    EXPECT_EQ(m_link.m_frame.Calls().size(), calls) << "no connect, no transaction";
    EXPECT_TRUE(Sent().empty());

    m_link.Connect();
    Service().OfferReply(0, L"", ok, offered);
    m_link.m_access.Disconnect();
    m_link.Connect();
    HARTResponseStatus status;
    EXPECT_NE(Service().ExecuteCommandWithReply({0, 0}, status), offered);
    EXPECT_EQ(Sent(), Commands{0}) << "asked on the new connection";
}

TEST_F(HartServiceEndToEnd, ACommandNumberBeyondOneByteIsNeverSent) {
    Service().GetCommandAssembler()->AddCommand(std::make_unique<CHARTCommand>(257), 257);
    EXPECT_EQ(test::CaughtFrom([&] {
                  Service().ExecuteCommand({257, 0});
              }).GetCode(),
              ErrorCode::kInvalidArgument);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(HartServiceEndToEnd, TheReplyVariantStoresTheReplyWithoutAnalysis) {
    m_link.m_transmitter.SetMoreStatusAvailable(true);
    HARTResponseStatus status;
    const std::vector<std::uint8_t> reply = Service().ExecuteCommandWithReply({1, 0}, status);
    EXPECT_EQ(reply, m_link.m_transmitter.Transact(1, {}).data);
    EXPECT_EQ(status.deviceStatus & 0x10, 0x10);
    EXPECT_EQ(Sent(), (Commands{1, 1}));
    EXPECT_TRUE(m_device.m_ui.Texts(551).empty());
    EXPECT_FLOAT_EQ(P(test::kPressureValue).GetValueWrapper()->GetFloat(), 101.325f);
    EXPECT_EQ(m_device.m_ui.Texts(1).back(), L"<DTMInfo isCommunicating='0' />");
}

TEST_F(HartServiceEndToEnd, TheReplyVariantRestoresTheStateWhenTheReplyDoesNotFit) {
    m_link.m_transmitter.SetReplyLengthAdjustment(-1);
    ASSERT_TRUE(Service().GetCommunicationOptimizer()->NeedsCommand(test::kLoopCurrent));
    HARTResponseStatus status;
    EXPECT_TRUE(Fails([&] { Service().ExecuteCommandWithReply({1, 0}, status); }));
    EXPECT_EQ(m_device.m_common.logger.Count(LogLevel::Error, L"Error reading from device."), 1u);
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Command 1: Reply cut short"});
    EXPECT_EQ(m_device.m_ui.Texts(1).back(), L"<DTMInfo isCommunicating='0' />");
    EXPECT_TRUE(m_device.PendingReads().empty());
    // The device access was released.
    ASSERT_TRUE(m_link.m_access.ObtainOwnership(0));
    m_link.m_access.ReleaseOwnership();
}

// The reply variant (a method's more-status read) fails with the cause
// decided where its exchange failed, told once as that cause.
TEST_F(HartServiceEndToEnd, TheReplyVariantsFailureCarriesTheCauseDecidedWhereItFailed) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        FailureCause cause;
        std::wstring told;
    } cases[] = {
        {"the frame's call fails",
         [&] { m_link.m_frame.Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail); },
         FailureCause::FrameRefused, L"Command 48: Frame refused 0x80004005"},
        {"no connection is open", [&] { m_link.m_access.Disconnect(); }, FailureCause::ConnectionLost,
         L"Command 48: Device access failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t told = Errors().size();
        c.arrange();
        HARTResponseStatus status;
        const CBaseException failure = test::CaughtFrom([&] {
            Service().ExecuteCommandWithReply({48, 0}, status);
        });
        EXPECT_EQ(CauseOf(failure), c.cause);
        const std::vector<std::wstring> errors = Errors();
        EXPECT_EQ(std::vector<std::wstring>(errors.begin() + static_cast<std::ptrdiff_t>(told), errors.end()),
                  std::vector<std::wstring>{c.told});
    }
}

// A command answered busy to its last retry fails the read or write that
// sent it: the frame hears that failure once, naming the value and why.
TEST_F(HartServiceEndToEnd, AnExhaustedBusyIsToldOnceByTheReadOrWriteItFailed) {
    ScopedClock clock(m_clock);
    const struct {
        const char* name;
        std::function<void()> call;
        std::wstring told;
    } cases[] = {
        {"a read", [&] { Service().ReadParameter(test::kPressureValue); },
         L"Cannot read Pressure: Command 1, transaction 0: device busy"},
        {"a write", [&] { Service().WriteParameter(test::kPollingAddress, false); },
         L"Cannot write Polling address: Command 6, transaction 0: device busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t told = Errors().size();
        m_link.m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 12);
        EXPECT_TRUE(RunThroughBusyWaits(c.call, 11).HasError());
        const std::vector<std::wstring> errors = Errors();
        EXPECT_EQ(std::vector<std::wstring>(errors.begin() + static_cast<std::ptrdiff_t>(told), errors.end()),
                  std::vector<std::wstring>{c.told});
    }
}

TEST_F(HartServiceEndToEnd, DeviceAccessNotObtainedInTimeFailsTheCommand) {
    ASSERT_TRUE(m_link.m_access.ObtainOwnership(10000));
    {
        ScopedClock clock(m_clock);
        Worker worker([&] { Service().ExecuteCommand({1, 0}); });
        ASSERT_TRUE(WaitUntil([&] { return worker.IsAsleep(); }));
        m_clock.Advance(10000);
        const CBaseException& failure = worker.Join();
        EXPECT_EQ(failure.GetText(), L"Timeout on Device Access object occured.");
    }
    m_link.m_access.ReleaseOwnership();
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"Command 1: Exchange failed"});
    EXPECT_TRUE(Sent().empty());
}

// A read's reply cut short past the value read completes that read, and
// the values it lacks are told naming the command; while an upload reads,
// the same reply fails the read, for the cut: an upload keeps only what its
// replies told in full.
TEST_F(HartServiceEndToEnd, AReplyCutPastTheValueReadCompletesThatReadOnlyWhileNoUploadReads) {
    const std::wstring unitLabel = GetLanguageText(P(test::kPressureUnits).GetLabel());
    const struct {
        const char* name;
        bool upload;
        std::vector<std::wstring> told;
    } cases[] = {
        {"a read of its own", false, {L"Command 1: Reply cut short"}},
        {"a read of an upload", true, {L"Cannot read " + unitLabel + L": Reply cut short"}},
    };
    m_link.m_transmitter.SetReplyLengthAdjustment(-2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t told = Errors().size();
        std::optional<COnlineValueLedger::UploadInHand> upload;
        if (c.upload)
            upload.emplace(m_device.m_parameters.GetOnlineValueLedger().BeginUpload());
        const CBaseException failure =
            test::CaughtFrom([&] { Service().ReadParameter(test::kPressureUnits); });
        EXPECT_EQ(failure.HasError(), c.upload);
        if (failure.HasError()) {
            EXPECT_EQ(CauseOf(failure), FailureCause::ReplyCut);
        }
        const std::vector<std::wstring> errors = Errors();
        EXPECT_EQ(std::vector<std::wstring>(errors.begin() + static_cast<std::ptrdiff_t>(told), errors.end()),
                  c.told);
        EXPECT_FALSE(P(test::kPressureValue).IsAvailable());
        EXPECT_TRUE(m_device.PendingReads().empty());
    }
}

// A command that may change every value (one a method sends, answered
// once, no retry) makes them unknown as it goes out. A refusal whose code
// says the device ran none of it (an error its table lists, HART's code for
// a command it lacks) leaves them known as before; busy, a code the command
// does not list and an answer lost on its way leave them unknown.
TEST_F(HartServiceEndToEnd, OnlyARefusalThatSaysTheDeviceRanNothingLeavesKnownWhatTheCommandMayHaveChanged) {
    constexpr std::uint8_t kWriteMessage = 17;
    const struct {
        const char* name;
        std::function<void()> answer;
        bool known;
    } cases[] = {
        {"write protected, an error its table lists",
         [&] { m_link.m_transmitter.AnswerResponseCodeTo(kWriteMessage, fixtures::kRcWriteProtected, 1); },
         true},
        {"a command the device lacks",
         [&] {
             m_link.m_transmitter.AnswerResponseCodeTo(kWriteMessage, fixtures::kRcCommandNotImplemented, 1);
         },
         true},
        {"busy", [&] { m_link.m_transmitter.AnswerResponseCodeTo(kWriteMessage, fixtures::kRcBusy, 1); },
         false},
        {"a code the command does not list",
         [&] { m_link.m_transmitter.AnswerResponseCodeTo(kWriteMessage, 99, 1); }, false},
        {"the answer lost", [&] { m_link.m_transmitter.LoseRepliesTo(kWriteMessage, 0x28, 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service().ReadParameter(test::kPressureValue);
        Service().ReadParameter(test::kMessage);
        ASSERT_TRUE(P(test::kPressureValue).IsAvailable());
        c.answer();
        HARTResponseStatus status;
        test::CaughtFrom([&] { Service().ExecuteCommandWithReply({kWriteMessage, 0}, status); });
        EXPECT_EQ(P(test::kPressureValue).IsAvailable(), c.known);
        EXPECT_EQ(P(test::kPressureUnits).IsAvailable(), c.known);
    }
}

} // namespace
