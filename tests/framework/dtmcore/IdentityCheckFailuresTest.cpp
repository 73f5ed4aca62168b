// An identity check that reads no identity (the device busy or refusing
// access, its reply cut short or carrying no data, the reply lost, the
// connection aborted) on each road that checks: an online write, a read, a
// raw command, a session start, a device method and an upload, as a user
// interface and the frame ask through the DTM's interfaces. Nothing but
// command 0 reaches the device, the dialog, the method's end and the
// transfer's failure all name that reason (never another device), a read
// held back is told by the dialog alone, and the device stays unchecked:
// the next write checks again and reaches it.
#include "TransmitterCoreOnFrame.h"

#include "DeviceModel/uiservices/IDocumentationService.h"
#include "fixtures/DocumentText.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "ui/text/TransferOutcome.h"

#include <algorithm>
#include <functional>

namespace {

using Texts = std::vector<std::wstring>;
using Commands = std::vector<std::uint8_t>;

constexpr const wchar_t* kOnline = CDTMCoreImpl::kOnlineProgId;
using test::kOnlineSet;
using test::kStartSession;
constexpr LONG kRead = 4;
constexpr LONG kWrite = 5;
constexpr LONG kHartCommand = 14;
constexpr std::uint8_t kWriteDamping = 34;
constexpr std::uint8_t kAccessRestricted = 16;
constexpr std::uint8_t kBusy = 32;
constexpr std::uint8_t kDeviceSpecificError = 6;

struct Cause {
    const char* name;
    // Makes the next command 0 (or the connect before it) fail so.
    std::function<void(fixtures::SimulatedTransmitter&, fixtures::SimulatedFrame&)> arrange;
    // The reason every road tells.
    std::function<std::wstring()> reason;
    // Told as a device out of reach.
    bool lost = false;
};

std::function<std::wstring()> TextOfKey(const wchar_t* key) {
    return [key] { return GetLanguageText(key); };
}

// The connection the frame did not make, for the reason it gave.
std::function<std::wstring()> NotConnected(std::function<std::wstring()> reason) {
    return [reason] { return TextOf(FailureCause::NotConnected, reason()); };
}

// The connection lost where command 0 met the cause that ended it, told by how it ended.
std::function<std::wstring()> LostFor(FailureCause ended) {
    return [ended] { return TextOf(ended); };
}

// The next command-0 reply loses all but its first four bytes: byte 5, the revision, is missing.
void CutTheNextIdentityReply(fixtures::SimulatedTransmitter& transmitter) {
    transmitter.SetReplyFilter(
        [left = std::make_shared<int>(1)](std::uint8_t command, fixtures::HartReply& reply) {
            if (command == 0 && (*left)-- > 0)
                reply.data.resize(4);
        });
}

const Cause kCauses[] = {
    {"busy", [](auto& transmitter, auto&) { transmitter.AnswerResponseCodeTo(0, kBusy, 1); },
     TextOfKey(IIdentificationService::kDeviceBusy)},
    {"access_restricted",
     [](auto& transmitter, auto&) { transmitter.AnswerResponseCodeTo(0, kAccessRestricted, 1); },
     TextOfKey(IIdentificationService::kAccessRestricted)},
    {"reply_cut_short", [](auto& transmitter, auto&) { CutTheNextIdentityReply(transmitter); },
     TextOfKey(IIdentificationService::kReplyUnreadable)},
    {"code_6_without_data",
     [](auto& transmitter, auto&) { transmitter.AnswerResponseCodeTo(0, kDeviceSpecificError, 1); },
     TextOfKey(IIdentificationService::kReplyUnreadable)},
    // A communication status, as the same reply to any other command: the
    // request reached the device damaged, and the connection stays.
    {"reply_lost", [](auto& transmitter, auto&) { transmitter.LoseRepliesTo(0, 0x82, 1); },
     TextOfKey(L"FAILURE_REQUEST_DAMAGED")},
    // The connection is lost, and the words say how it ended.
    {"frame_aborts",
     [](auto&, auto& frame) {
         frame.Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);
     },
     LostFor(FailureCause::ConnectionAborted), true},
    // The frame's time-out: the device does not answer, and the connection is ended.
    {"frame_times_out",
     [](auto&, auto& frame) {
         frame.SetCommunicationErrorName(L"timeout");
         frame.Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::CommunicationError);
     },
     LostFor(FailureCause::NoAnswer), true},
    // Nothing was sent, no device answered, and no connection was lost: the
    // connection was not made, for the frame's reason.
    {"connect_refused",
     [](auto&, auto& frame) {
         frame.Script(fixtures::FrameRequest::Connect, fixtures::FrameBehaviour::Refuse);
     },
     NotConnected(TextOfKey(L"FRAME_DECLINED_REQUEST"))},
    {"connect_fails",
     [](auto&, auto& frame) {
         frame.Script(fixtures::FrameRequest::Connect, fixtures::FrameBehaviour::Fail,
                      static_cast<std::int32_t>(0x80004005));
     },
     NotConnected([] { return std::wstring(L"0x80004005"); })},
    {"connect_answers_an_error_of_its_own",
     [](auto&, auto& frame) {
         frame.SetCommunicationErrorName(L"frameSpecificError");
         frame.Script(fixtures::FrameRequest::Connect, fixtures::FrameBehaviour::CommunicationError);
     },
     NotConnected([] { return std::wstring(L"frameSpecificError"); })},
};

enum class Road { Write, Read, RawCommand, SessionStart, Method, Upload, Download, Document };

struct Case {
    const Cause* cause;
    Road road;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Cause& cause : kCauses)
        for (const Road road : {Road::Write, Road::Read, Road::RawCommand, Road::SessionStart, Road::Method,
                                Road::Upload, Road::Download, Road::Document})
            cases.push_back({&cause, road});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    static const char* const kRoads[] = {"write",  "read",   "raw_command", "session_start",
                                         "method", "upload", "download",    "document"};
    return std::string(info.param.cause->name) + "_on_" + kRoads[static_cast<int>(info.param.road)];
}

class IdentityCheckFailure : public test::TransmitterCoreOnFrame, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenOnlineWindow());
        m_damping = Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
        // The connection the device was confirmed on ends: the next road checks on a new one.
        m_frame->AbortConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
    }
    void TearDown() override {
        m_transmitter.SetReplyFilter(nullptr);
        TransmitterCoreOnFrame::TearDown();
    }

    std::wstring EditAction(LONG action, const std::wstring& data) {
        return FromInterface([&] { return m_interfaces.front()->EditAction(kOnlineSet, action, data); });
    }
    std::wstring Transfer(Road road, const std::wstring& id) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> transfers = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return road == Road::Upload ? transfers->UploadRequest(Bstr(id).Get(), Bstr(L"").Get(), result)
                                        : transfers->DownloadRequest(Bstr(id).Get(), Bstr(L"").Get(), result);
        });
    }
    // The online document, as the frame asks for it.
    std::wstring OnlineDocument() {
        std::wstring document;
        OnFrame([&] {
            Bstr text;
            const Bstr call(
                L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
                L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='3'/></FDT>");
            EXPECT_EQ(m_object.As<IDtmDocumentation>()->GetDocumentation(call.Get(), text.Put()), S_OK);
            document = text.Str();
        });
        return document;
    }
    Texts Results() { return Notifications(kOnline, 151, 151); }
    Texts ResultsSince(std::size_t from) {
        const Texts all = Results();
        return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }
    Texts WriteOutcomes() { return Notifications(kOnline, 552, 553); }
    Texts FrameEvents(const std::wstring& method) {
        Texts seen;
        for (const fixtures::FrameEvent& event : m_frame->Events(method))
            seen.push_back(event.first + L" " + event.second);
        return seen;
    }
    // The text of each message the frame was asked to show.
    Texts Dialogs() {
        Texts texts;
        for (const fixtures::ContainerCall& call : m_frame->Container().Calls(L"UserDialog"))
            texts.push_back(fixtures::TextAt(call.second, L"//TextLine/@*"));
        return texts;
    }
    Commands ReceivedSince(std::size_t from) const {
        const Commands all = m_transmitter.ReceivedCommands();
        return Commands(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }
    // Runs the road and waits (bounded) until it has ended.
    void Take(Road road) {
        const std::size_t results = Results().size();
        switch (road) {
        case Road::Write: {
            const std::size_t outcomes = WriteOutcomes().size();
            ASSERT_EQ(EditAction(kWrite, std::to_wstring(m_damping)), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return WriteOutcomes().size() > outcomes; }));
            break;
        }
        case Road::Read:
            ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return Results().size() > results; }));
            break;
        case Road::RawCommand:
            ASSERT_EQ(
                EditAction(kHartCommand, L"<CommandIdentifier commandNumber='2' commandTransaction='0'/>"),
                L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return Results().size() > results; }));
            break;
        case Road::SessionStart:
            ASSERT_EQ(EditAction(kStartSession, L""), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return Results().size() > results; }));
            break;
        case Road::Method:
            ASSERT_EQ(FromInterface([&] { return m_interfaces.front()->CallMethod(L"menu_zero"); }), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return !Notifications(kOnline, 5001, 5001).empty(); }));
            break;
        case Road::Upload:
            ASSERT_EQ(Transfer(road, L"U1"), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return !FrameEvents(L"OnUploadFinished").empty(); }));
            ASSERT_TRUE(WaitForNotification(kOnline, 503));
            break;
        case Road::Download:
            ASSERT_EQ(Transfer(road, L"D1"), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return !FrameEvents(L"OnDownloadFinished").empty(); }));
            ASSERT_TRUE(WaitForNotification(kOnline, 502));
            break;
        case Road::Document:
            EXPECT_NE(OnlineDocument().find(L"DocumentVariable"), std::wstring::npos);
            break;
        }
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }

    std::int32_t m_damping = 0;
};

TEST_P(IdentityCheckFailure, NamesItsReasonEverywhereAndTheNextWriteChecksAgainAndReachesTheDevice) {
    const Case& c = GetParam();
    const std::wstring reason = c.cause->reason();
    const std::size_t outcomesBefore = WriteOutcomes().size();
    const std::size_t commands = m_transmitter.ReceivedCommands().size();
    const std::size_t results = Results().size();
    const std::size_t errors = m_frame->Events(L"OnErrorMessage").size();
    c.cause->arrange(m_transmitter, *m_frame);

    ASSERT_NO_FATAL_FAILURE(Take(c.road));

    const Commands road = ReceivedSince(commands);
    EXPECT_LE(road.size(), 1u) << testing::PrintToString(road);
    EXPECT_TRUE(std::ranges::all_of(road, [](std::uint8_t command) { return command == 0; }))
        << "only the identity was asked: " << testing::PrintToString(road);
    const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
    if (c.road == Road::Upload || c.road == Road::Download) {
        // The transfer's own check tells the frame that the transfer failed
        // and why, and the controls hear the same message.
        const bool upload = c.road == Road::Upload;
        EXPECT_EQ(FrameEvents(upload ? L"OnUploadFinished" : L"OnDownloadFinished"),
                  Texts{upload ? L"U1 false" : L"D1 false"});
        const std::wstring message =
            GetLanguageText(upload ? L"TRANSFER_UPLOAD_FAILED" : L"TRANSFER_DOWNLOAD_FAILED") + L" " + reason;
        ASSERT_EQ(told.size(), errors + 1);
        EXPECT_EQ(told[errors].second, message);
        const std::int32_t end = upload ? 503 : 502;
        EXPECT_EQ(Notifications(kOnline, end, end),
                  Texts{std::to_wstring(end) + L" " + CTransferOutcome::Failure(message)});
    } else if (c.road == Road::Document) {
        // The printout's look at the device tells the frame why it holds none of its values, and no more.
        ASSERT_EQ(told.size(), errors + 1);
        EXPECT_EQ(told[errors].second, IDocumentationService::MissingOnlineValuesText(reason));
        EXPECT_EQ(ResultsSince(results), Texts{});
        EXPECT_EQ(Dialogs(), Texts{});
    } else {
        EXPECT_EQ(ResultsSince(results), Texts{L"151 2"});
        EXPECT_EQ(Dialogs(), Texts{reason}) << "never another device, which was not read";
    }
    if (c.road == Road::RawCommand) {
        // The frame, which asked for the raw command, hears that it failed, and why.
        ASSERT_GT(told.size(), errors);
        EXPECT_TRUE(told.back().second.starts_with(L"Command 2 failed. ") &&
                    told.back().second.find(reason) != std::wstring::npos)
            << WideToUtf8(told.back().second);
    }
    if (c.road == Road::Read) {
        // The dialog told why the read was held back: the frame hears no more of it.
        EXPECT_EQ(told.size(), errors);
    }
    if (c.road == Road::Write) {
        // Only a device out of reach is told as a lost connection, with the reason the check decided.
        const Texts written = WriteOutcomes();
        ASSERT_EQ(written.size(), outcomesBefore + 1);
        EXPECT_NE(written.back().find(c.cause->lost ? L"connectionLost=\"1\"" : L"connectionLost=\"0\""),
                  std::wstring::npos)
            << WideToUtf8(written.back());
    }
    // Nothing tells the frame that the connection was lost unless it was,
    // and nothing that the device's answer was lost when none was awaited.
    // In the words of any cause told as a lost connection.
    const auto tellsLost = [](const std::wstring& message) {
        return std::ranges::any_of(kFailureCauses, [&](const FailureCauseRow& row) {
            return row.connectionLost && message.find(TextOf(row.cause)) != std::wstring::npos;
        });
    };
    if (c.cause->reason() != GetLanguageText(L"FAILURE_ANSWER_LOST")) {
        for (auto at = told.begin() + static_cast<std::ptrdiff_t>(errors); at != told.end(); ++at)
            EXPECT_EQ(at->second.find(GetLanguageText(L"FAILURE_ANSWER_LOST")), std::wstring::npos)
                << WideToUtf8(at->second);
    }
    for (auto at = told.begin() + static_cast<std::ptrdiff_t>(errors); at != told.end(); ++at)
        EXPECT_EQ(tellsLost(at->second), c.cause->lost) << WideToUtf8(at->second);
    if (c.road == Road::Method) {
        EXPECT_EQ(Notifications(kOnline, 5000, 5001),
                  Texts{L"5001 " + FormatLanguageText(L"METHOD_DEVICE_NOT_CONFIRMED", reason)})
            << "no page of a method that did not run, and its end says why";
    }

    // The device was left unchecked: the next write checks it again, finds
    // the expected device and reaches it.
    m_transmitter.SetReplyFilter(nullptr);
    const std::size_t beforeWrite = m_transmitter.ReceivedCommands().size();
    const std::size_t confirmed = Results().size();
    const std::size_t outcomes = WriteOutcomes().size();
    ASSERT_EQ(EditAction(kWrite, std::to_wstring(m_damping)), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return WriteOutcomes().size() > outcomes; }));
    EXPECT_EQ(WriteOutcomes().back(),
              L"553 <WriteDone parameterId=\"" + std::to_wstring(m_damping) + L"\"/>");
    const Commands write = ReceivedSince(beforeWrite);
    ASSERT_FALSE(write.empty());
    EXPECT_EQ(write.front(), 0) << "checked first";
    EXPECT_NE(std::ranges::find(write, kWriteDamping), write.end()) << testing::PrintToString(write);
    EXPECT_EQ(ResultsSince(confirmed), Texts{L"151 1"});
}

INSTANTIATE_TEST_SUITE_P(EveryCauseOnEveryRoad, IdentityCheckFailure, testing::ValuesIn(AllCases()),
                         CaseName);

} // namespace
