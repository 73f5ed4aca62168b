// Each cause a failure can have at the device's own command, met on each
// road that sends one, as the frame and the user interfaces ask through the
// DTM's interfaces: a value written (the damping, and the upper range value,
// whose command carries other values) and read, a raw command, a device
// method, an upload, a download and the online document. The device is checked
// first, then the road's first command meets the cause. The frame hears the
// cause once, in the words the table of causes gives it on that road (the
// cause's words with its reason, then what became of the request where the
// command may change the device), framed by what failed (the value, the
// method, the command, the transfer, the printout), in whole sentences; a
// write's outcome names the cause, and a method's end says the same words.
#include "TransmitterCoreOnFrame.h"

#include "framework/FailureWordsCheck.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/xml/XmlEscape.h"

#include <atomic>
#include <functional>
#include <memory>

namespace {

using Texts = std::vector<std::wstring>;

constexpr const wchar_t* kOnline = CDTMCoreImpl::kOnlineProgId;
using test::kOnlineSet;
constexpr LONG kRead = 4;
constexpr LONG kWrite = 5;
constexpr LONG kHartCommand = 14;
constexpr std::uint8_t kRawCommand = 38;
constexpr int kReadDamping = 15; // it reads the range values too
constexpr int kReadPressure = 1;
constexpr std::uint8_t kLostFlags = 0x28;
constexpr std::uint8_t kCodeNoCommandLists = 99;
constexpr std::uint8_t kCodeEveryCommandLists = 16; // access restricted
constexpr std::uint8_t kBusy = 32;
constexpr const wchar_t* kDampingLabel = L"Pressure damping value";
constexpr const wchar_t* kUpperRangeLabel = L"Upper range value";

// MethodThatReads: a method whose command that fails only reads (the sensor
// trim's read of the pressure applied).
enum class Road { Write, RangeWrite, Read, RawCommand, Method, MethodThatReads, Upload, Download, Document };

// The road's own kind of request, whose words tell what became of it.
FailureRoad KindOf(Road road) {
    switch (road) {
    case Road::Write:
    case Road::RangeWrite:
    case Road::Download:
        return FailureRoad::Write;
    case Road::RawCommand:
        return FailureRoad::Command;
    case Road::Method:
        return FailureRoad::Method;
    default: // a read, a method's read, a transfer's or the printout's reads
        return FailureRoad::Read;
    }
}

// Makes the road's first command meet the cause: the first after the
// command `after` (the identity check's, or the read a write sends first of
// its own value, unknown on a new connection); the command it met is
// recorded for the reason that names it.
struct Arranged {
    std::shared_ptr<std::atomic<int>> command = std::make_shared<std::atomic<int>>(-1);
    int after = 0;
};

struct Cause {
    const char* name;
    FailureCause cause;
    // Before the road: arranges the cause for its first command after command 0.
    std::function<void(fixtures::SimulatedTransmitter&, fixtures::SimulatedFrame&, const Arranged&)> arrange;
    // The reason the failure comes with, given the command it met.
    std::function<std::wstring(int command)> reason;
    // The device's own answer that a method's masks let through: its script
    // goes on with it (shows it), it does not end the method.
    bool methodsGoOn = false;
};

// The first reply after the command `after`'s is answered so.
void AnswerTheFirstCommandAfterTheCheck(fixtures::SimulatedTransmitter& transmitter, const Arranged& arranged,
                                        std::function<void(fixtures::HartReply&)> answer) {
    transmitter.SetReplyFilter(
        [command = arranged.command, after = arranged.after, answer = std::move(answer),
         passed = std::make_shared<bool>(false),
         left = std::make_shared<bool>(true)](std::uint8_t sent, fixtures::HartReply& reply) {
            if (sent == after && !*passed) {
                *passed = true;
                return;
            }
            if (!*passed || !*left)
                return;
            *left = false;
            *command = sent;
            answer(reply);
        });
}

// Every try of the first command after the command `after`'s is answered
// busy, until another command is sent.
void BusyToTheFirstCommandAfterTheCheck(fixtures::SimulatedTransmitter& transmitter,
                                        const Arranged& arranged) {
    transmitter.SetReplyFilter(
        [command = arranged.command, after = arranged.after, passed = std::make_shared<bool>(false),
         left = std::make_shared<bool>(true)](std::uint8_t sent, fixtures::HartReply& reply) {
            if (sent == after && !*passed) {
                *passed = true;
                return;
            }
            if (!*passed || !*left)
                return;
            if (*command == -1)
                *command = sent;
            if (*command != sent) {
                *left = false;
                return;
            }
            reply.status = kBusy;
            reply.data.clear();
        });
}

// The frame meets the first request after the command `after`'s answer so.
void ScriptTheFirstRequestAfterTheCheck(fixtures::SimulatedFrame& frame, const Arranged& arranged,
                                        fixtures::FrameBehaviour behaviour, const wchar_t* error = L"") {
    frame.SetCommunicationErrorName(error);
    frame.SetAnswerHook([&frame, behaviour, after = arranged.after,
                         once = std::make_shared<bool>(true)](const fixtures::AnswerPoint& at) {
        if (at.command == after && at.delivered && std::exchange(*once, false))
            frame.Script(fixtures::FrameRequest::Transaction, behaviour,
                         static_cast<std::int32_t>(0x80004005));
        return false;
    });
}

const Cause kCauses[] = {
    // A communication status in place of the command's response.
    {"the_request_reached_the_device_damaged", FailureCause::RequestDamaged,
     [](auto& transmitter, auto&, const Arranged& arranged) {
         AnswerTheFirstCommandAfterTheCheck(transmitter, arranged, [](fixtures::HartReply& reply) {
             reply.kind = fixtures::HartReply::Kind::CommunicationStatus;
             reply.status = fixtures::kCommunicationErrorBit | kLostFlags;
             reply.data.clear();
         });
     },
     [](int) { return std::wstring(); }},
    {"a_code_the_command_does_not_list", FailureCause::Refused,
     [](auto& transmitter, auto&, const Arranged& arranged) {
         AnswerTheFirstCommandAfterTheCheck(transmitter, arranged, [](fixtures::HartReply& reply) {
             reply.status = kCodeNoCommandLists;
             reply.data.clear();
         });
     },
     [](int command) {
         return FormatLanguageText(L"HART_RESPONSE_CODE_NOT_LISTED", std::int32_t{kCodeNoCommandLists},
                                   std::int32_t{command});
     }},
    {"a_code_the_command_lists", FailureCause::RefusedByListedCode,
     [](auto& transmitter, auto&, const Arranged& arranged) {
         AnswerTheFirstCommandAfterTheCheck(transmitter, arranged, [](fixtures::HartReply& reply) {
             reply.status = kCodeEveryCommandLists;
             reply.data.clear();
         });
     },
     [](int) { return GetLanguageText(L"access_restricted"); }},
    {"busy_until_given_up", FailureCause::Refused,
     [](auto& transmitter, auto&, const Arranged& arranged) {
         BusyToTheFirstCommandAfterTheCheck(transmitter, arranged);
     },
     [](int command) {
         return FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED", std::int32_t{command},
                                   std::int32_t{0});
     },
     true},
    {"the_frame_refuses_the_request", FailureCause::FrameRefused,
     [](auto&, auto& frame, const Arranged& arranged) {
         ScriptTheFirstRequestAfterTheCheck(frame, arranged, fixtures::FrameBehaviour::Fail);
     },
     [](int) { return std::wstring(L"0x80004005"); }},
    {"the_frame_fails_the_request_it_took", FailureCause::FrameFailed,
     [](auto&, auto& frame, const Arranged& arranged) {
         ScriptTheFirstRequestAfterTheCheck(frame, arranged, fixtures::FrameBehaviour::CommunicationError,
                                            L"busy");
     },
     [](int) { return std::wstring(L"busy"); }},
    {"the_frames_time_out", FailureCause::NoAnswer,
     [](auto&, auto& frame, const Arranged& arranged) {
         ScriptTheFirstRequestAfterTheCheck(frame, arranged, fixtures::FrameBehaviour::CommunicationError,
                                            L"timeout");
     },
     [](int) { return std::wstring(); }},
    {"the_connection_ends_under_the_request", FailureCause::ConnectionAborted,
     [](auto&, auto& frame, const Arranged& arranged) {
         ScriptTheFirstRequestAfterTheCheck(frame, arranged, fixtures::FrameBehaviour::AbortInstead);
     },
     [](int) { return std::wstring(); }},
};

struct Case {
    const Cause* cause;
    Road road;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Cause& cause : kCauses)
        for (const Road road : {Road::Write, Road::RangeWrite, Road::Read, Road::RawCommand, Road::Method,
                                Road::MethodThatReads, Road::Upload, Road::Download, Road::Document})
            if (!(cause.methodsGoOn && (road == Road::Method || road == Road::MethodThatReads)) &&
                // The upload's first command lists no code.
                !(cause.cause == FailureCause::RefusedByListedCode && road == Road::Upload))
                cases.push_back({&cause, road});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    static const char* const kRoads[] = {"write",       "range_write", "read",
                                         "raw_command", "method",      "method_that_reads",
                                         "upload",      "download",    "document"};
    return std::string(info.param.cause->name) + "_on_" + kRoads[static_cast<int>(info.param.road)];
}

class FailureWordsOnEveryRoad : public test::TransmitterCoreOnFrame,
                                public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenOnlineWindow());
        m_damping = Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
        m_upperRange = Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"upperRange_value");
        // The device's values first, so that the data set is a valid one to write.
        if (GetParam().road == Road::Download) {
            ASSERT_EQ(Transfer(true, L"U0"), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return FrameEvents(L"OnUploadFinished") == Texts{L"U0 true"}; }));
            ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        }
        // The connection the device was confirmed on ends: each road checks on a new one first.
        m_frame->AbortConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
    }
    void TearDown() override {
        m_transmitter.SetReplyFilter(nullptr);
        m_frame->SetAnswerHook(nullptr);
        TransmitterCoreOnFrame::TearDown();
    }

    std::wstring EditAction(LONG action, const std::wstring& data) {
        return FromInterface([&] { return m_interfaces.front()->EditAction(kOnlineSet, action, data); });
    }
    std::wstring Transfer(bool upload, const std::wstring& id) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> transfers = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return upload ? transfers->UploadRequest(Bstr(id).Get(), Bstr(L"").Get(), result)
                          : transfers->DownloadRequest(Bstr(id).Get(), Bstr(L"").Get(), result);
        });
    }
    Texts FrameEvents(const std::wstring& method) {
        Texts seen;
        for (const fixtures::FrameEvent& event : m_frame->Events(method))
            seen.push_back(event.first + L" " + event.second);
        return seen;
    }
    Texts MessagesSince(std::size_t from) {
        Texts told;
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        for (std::size_t at = from; at < events.size(); ++at)
            told.push_back(events[at].second);
        return told;
    }
    // Runs the road and waits (bounded) until it has ended; the text that frames its message.
    std::wstring Take(Road road) {
        switch (road) {
        case Road::Write:
        case Road::RangeWrite: {
            const bool range = road == Road::RangeWrite;
            const std::size_t outcomes = Notifications(kOnline, 552, 553).size();
            EXPECT_EQ(EditAction(kWrite, std::to_wstring(range ? m_upperRange : m_damping)), L"TRUE");
            EXPECT_TRUE(WaitUntil([&] { return Notifications(kOnline, 552, 553).size() > outcomes; }));
            m_outcome = Notifications(kOnline, 552, 553).back();
            return FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE",
                                      range ? kUpperRangeLabel : kDampingLabel, std::wstring());
        }
        case Road::Read:
            EXPECT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
            break;
        case Road::RawCommand:
            EXPECT_EQ(EditAction(kHartCommand, L"<CommandIdentifier commandNumber='" +
                                                   std::to_wstring(kRawCommand) +
                                                   L"' commandTransaction='0'/>"),
                      L"TRUE");
            break;
        case Road::Method:
        case Road::MethodThatReads: {
            const std::wstring method = road == Road::Method ? L"menu_zero" : L"sensor_a_lower_sensor_trim";
            m_interfaces.front()->AnswerPagesWith(
                [](const std::wstring&) { return std::wstring(L"click ok"); });
            const std::size_t ends = Notifications(kOnline, 5001, 5001).size();
            EXPECT_EQ(FromInterface([&] { return m_interfaces.front()->CallMethod(method); }), L"TRUE");
            EXPECT_TRUE(WaitUntil([&] { return Notifications(kOnline, 5001, 5001).size() > ends; }));
            m_outcome = Notifications(kOnline, 5001, 5001).back();
            return FormatLanguageText(L"METHOD_FAILED_BECAUSE", GetLanguageText(method + L"_Label"),
                                      std::wstring());
        }
        case Road::Upload:
        case Road::Download: {
            const bool upload = road == Road::Upload;
            EXPECT_EQ(Transfer(upload, upload ? L"U1" : L"D1"), L"TRUE");
            EXPECT_TRUE(WaitUntil(
                [&] { return !FrameEvents(upload ? L"OnUploadFinished" : L"OnDownloadFinished").empty(); }));
            return GetLanguageText(upload ? L"TRANSFER_UPLOAD_FAILED" : L"TRANSFER_DOWNLOAD_FAILED");
        }
        case Road::Document:
            OnFrame([&] {
                Bstr text;
                const Bstr call(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
                                L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall "
                                L"func:functionId='3'/></FDT>");
                EXPECT_EQ(m_object.As<IDtmDocumentation>()->GetDocumentation(call.Get(), text.Put()), S_OK);
            });
            return GetLanguageText(L"ERROR_UPLOAD_PRINT");
        }
        EXPECT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        return road == Road::Read
                   ? FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", kDampingLabel, std::wstring())
                   : FormatLanguageText(L"COMMAND_FAILED_BECAUSE", std::int32_t{kRawCommand}, std::wstring());
    }

    // The command of the last request the DTM handed the frame; -1 for none.
    int LastCommandAsked() {
        const std::vector<fixtures::FrameCall> calls = m_frame->Calls();
        const auto last = std::ranges::find(calls.rbegin(), calls.rend(), fixtures::FrameRequest::Transaction,
                                            &fixtures::FrameCall::request);
        if (last == calls.rend())
            return -1;
        const std::wstring& document = last->document;
        const std::size_t at = document.find(L"commandNumber=");
        return at == std::wstring::npos ? -1 : std::stoi(document.substr(at + 15));
    }

    std::int32_t m_damping = 0;
    std::int32_t m_upperRange = 0;
    std::wstring m_outcome; // a write's 552, a method's 5001
};

TEST_P(FailureWordsOnEveryRoad, TellsTheCauseOnceInTheWordsOfTheRoadWithWhatFailed) {
    const Case& c = GetParam();
    Arranged arranged;
    // A write reads first its own value (and a range write the other values
    // its command carries): none is known on the new connection.
    if (c.road == Road::Write || c.road == Road::RangeWrite)
        arranged.after = kReadDamping;
    const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
    c.cause->arrange(m_transmitter, *m_frame, arranged);

    const std::wstring frame = Take(c.road);
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));

    const Failure failure{c.cause->cause, c.cause->reason(arranged.command->load())};
    const std::wstring words = WordsOn(KindOf(c.road), failure);
    const Texts told = MessagesSince(messages);
    // Told once: one message holds the cause's words, and it ends with the road's words.
    const std::wstring causeWords = TextOf(failure.cause, failure.reason);
    const auto telling = std::ranges::count_if(
        told, [&](const std::wstring& message) { return message.find(causeWords) != std::wstring::npos; });
    ASSERT_EQ(telling, 1) << testing::PrintToString(told);
    const std::wstring message = *std::ranges::find_if(
        told, [&](const std::wstring& m) { return m.find(causeWords) != std::wstring::npos; });
    EXPECT_TRUE(message.ends_with(words)) << WideToUtf8(message) << "\n" << WideToUtf8(words);
    EXPECT_EQ(test::Count(message, causeWords), 1u);
    // What failed is named: the value, the method, the command, the transfer, the printout.
    EXPECT_TRUE(message.starts_with(frame.substr(0, frame.find_last_not_of(L' ') + 1)))
        << WideToUtf8(message) << "\n"
        << WideToUtf8(frame);
    test::ExpectWholeSentences(message);
    switch (c.road) {
    case Road::Write:
    case Road::RangeWrite:
        EXPECT_NE(m_outcome.find(std::wstring(L"cause=\"") + NameOf(failure.cause) + L"\""),
                  std::wstring::npos)
            << WideToUtf8(m_outcome);
        if (!failure.reason.empty()) {
            EXPECT_NE(m_outcome.find(L"reason=\"" + EscapeXmlAttribute(failure.reason) + L"\""),
                      std::wstring::npos)
                << WideToUtf8(m_outcome);
        }
        break;
    case Road::MethodThatReads:
        // The method's last command was its read of the pressure.
        ASSERT_EQ(LastCommandAsked(), kReadPressure);
        [[fallthrough]];
    case Road::Method:
        EXPECT_EQ(m_outcome, L"5001 " + FormatLanguageText(L"METHOD_ENDED_BECAUSE", words));
        break;
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCauseAtTheCommand, FailureWordsOnEveryRoad, testing::ValuesIn(AllCases()),
                         CaseName);

} // namespace
