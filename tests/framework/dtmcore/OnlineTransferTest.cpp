// Upload and download of the data set as the frame asks for them through
// IDtmOnlineParameter, against the simulated transmitter; what the frame and
// the user interfaces see, in order.
#include "DeviceModel/parameters/IParameterAction.h"
#include "TransmitterCoreOnFrame.h"
#include "framework/FailureWordsCheck.h"

#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/satellite/IParameterAccess.h"
#include "ui/text/TransferOutcome.h"

#include <atomic>
#include <memory>
#include <optional>

namespace {

using test::Count;

using Texts = std::vector<std::wstring>;

class OnlineTransfer : public test::TransmitterCoreOnFrame {
public:
    fixtures::SimulatedFrame& Frame() { return *m_frame; }
    fixtures::SimulatedTransmitter& Transmitter() { return m_transmitter; }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(SetCommunication(), L"TRUE");
        OpenInterfaces();
    }
    using Call = HRESULT (IDtmOnlineParameter::*)(BSTR, BSTR, VARIANT_BOOL*);
    std::wstring Request(Call call, const std::wstring& id) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> online = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return (online.Get()->*call)(Bstr(id).Get(), Bstr(L"").Get(), result);
        });
    }
    std::wstring Upload(const std::wstring& id) { return Request(&IDtmOnlineParameter::UploadRequest, id); }
    std::wstring Download(const std::wstring& id) {
        return Request(&IDtmOnlineParameter::DownloadRequest, id);
    }
    std::wstring Cancel(const std::wstring& id) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->CancelAction(Bstr(id).Get(), result);
        });
    }
    // The start and end notifications of one direction at the online control.
    Texts Transfers(std::int32_t started, std::int32_t ended) {
        Texts seen;
        for (const std::wstring& text : Notifications(L"online", started, ended))
            if (text.starts_with(std::to_wstring(started)) || text.starts_with(std::to_wstring(ended)))
                seen.push_back(text);
        return seen;
    }
    bool WaitForEnds(std::int32_t ended, std::size_t count, const wchar_t* control = L"online") {
        return WaitForNotification(control, ended, count);
    }
    Texts FrameEvents(const std::wstring& method) {
        Texts seen;
        for (const fixtures::FrameEvent& event : m_frame->Events())
            if (event.method == method)
                seen.push_back(event.first + L" " + event.second);
        return seen;
    }
    // The one message of a failed transfer: what failed, then why.
    static std::wstring Failed(bool upload, const std::wstring& reason) {
        return GetLanguageText(upload ? L"TRANSFER_UPLOAD_FAILED" : L"TRANSFER_DOWNLOAD_FAILED") + L" " +
               reason;
    }
    Texts ErrorMessages() {
        Texts seen;
        for (const fixtures::FrameEvent& event : m_frame->Events())
            if (event.method == L"OnErrorMessage")
                seen.push_back(event.second);
        return seen;
    }
    // Waits until the frame has heard `count` events of the method; the last one.
    std::wstring AwaitFrameEvent(const std::wstring& method, std::size_t count) {
        for (int wait = 0; wait < 500 && FrameEvents(method).size() < count; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Texts seen = FrameEvents(method);
        return seen.size() >= count ? seen.back() : L"";
    }
    // Waits until the transmitter has answered more than `count` requests.
    bool WaitForDeviceWork(std::size_t count) {
        for (int round = 0; round < 2000; ++round) {
            if (m_transmitter.ReceivedCommands().size() > count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(OnlineTransfer, UploadReadsTheDeviceIntoBothDataSetsAndReportsUnderItsInvokeId) {
    m_transmitter.SetValue("long_tag", std::vector<std::uint8_t>(24, 'L'));
    const std::size_t before = m_transmitter.ReceivedCommands().size();

    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1));
    // Each control hears the end on its own; the offline one may come later.
    ASSERT_TRUE(WaitForEnds(503, 1, L"offline"));

    const Texts offline = Notifications(L"offline", 100, 503);
    ASSERT_GE(offline.size(), 3u);
    EXPECT_EQ(offline.front(), L"501 ");
    EXPECT_EQ(offline.back(), L"503 Success");
    EXPECT_TRUE(std::ranges::all_of(offline.begin() + 1, offline.end() - 1,
                                    [](const std::wstring& text) { return text.starts_with(L"100 "); }));
    ASSERT_TRUE(WaitForEvent(L"OnUploadFinished"));
    EXPECT_EQ(FrameEvents(L"OnUploadFinished"), (Texts{L"U1 true"}));
    EXPECT_TRUE(ErrorMessages().empty());
    const Texts loaded = AwaitNotifications(L"online", 1, 1, 1);
    ASSERT_FALSE(loaded.empty());
    EXPECT_NE(loaded.back().find(L"allDataLoaded"), std::wstring::npos);
    EXPECT_EQ(Item(L"IsConsistencyUploadNeeded"), L"0");
    CPrimitiveParameter* longTag = Model()->GetParameters()->GetMemory(2)->GetPrimitiveParameter(96);
    EXPECT_EQ(std::vector<std::uint8_t>(longTag->GetRawValue(), longTag->GetRawValue() + 24),
              std::vector<std::uint8_t>(24, 'L'));
    // The identity check's command 0, the parameters' read commands, then the
    // command list, whose command 0 takes the identity check's reply: 19.
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
              (std::vector<std::uint8_t>{0, 237, 14, 129, 243, 142, 136, 136, 136, 136, 136, 136, 136, 15, 16,
                                         13, 241, 12, 128}));
    // The frame's audit trail accepted the DTM's event documents.
    Texts audit;
    for (const fixtures::ContainerCall& call : m_frame->Container().Calls(L"OnAuditTrailEvent"))
        audit.push_back(call.second);
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_NE(audit[0].find(L"Upload started."), std::wstring::npos) << audit[0];
    EXPECT_NE(audit[1].find(L"Upload finished."), std::wstring::npos) << audit[1];
}

TEST_F(OnlineTransfer, FailedUploadsEndOnceWithTheirOutcome) {
    const std::wstring lockFailed =
        GetLanguageText(L"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED");
    struct Case {
        const char* name;
        std::function<void(OnlineTransfer&)> arrange;
        Texts errors; // the frame's error messages of this upload
    };
    const Case cases[] = {
        {"the frame refuses the lock",
         [](OnlineTransfer& t) { t.Frame().Container().Script(L"LockDataSet", S_OK, L"0"); },
         {Failed(true, lockFailed)}},
        {"the frame's lock fails",
         [](OnlineTransfer& t) { t.Frame().Container().Script(L"LockDataSet", E_FAIL, L"0"); },
         {Failed(true, lockFailed)}},
        // The upload's own reason, and nothing after it.
        {"the transmitter answers with errors",
         [](OnlineTransfer& t) {
             t.Frame().Container().Script(L"LockDataSet", S_OK, L"-1");
             t.Transmitter().AnswerResponseCode(fixtures::kRcCommandNotImplemented, 1000);
         },
         {Failed(true, GetLanguageText(L"IDENTITY_REPLY_UNREADABLE"))}},
        // The read's message names the value and the device's reason.
        {"the transmitter refuses a read with a code the command lists",
         [](OnlineTransfer& t) {
             t.Frame().Container().Script(L"LockDataSet", S_OK, L"-1");
             t.Transmitter().AnswerResponseCode(fixtures::kRcSuccess, 0);
             t.Transmitter().AnswerResponseCodeTo(12, fixtures::kRcAccessRestricted, 1);
         },
         {Failed(true, FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", GetLanguageText(L"message"),
                                          TextOf(FailureCause::RefusedByListedCode,
                                                 GetLanguageText(L"access_restricted"))))}},
        // Busy to the read's last retry: one message, the read's, with the device's reason.
        {"the transmitter answers a read busy to its last retry",
         [](OnlineTransfer& t) { t.Transmitter().AnswerResponseCodeTo(12, fixtures::kRcBusy, 12); },
         {Failed(true, FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", GetLanguageText(L"message"),
                                          FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED",
                                                             std::int32_t{12}, std::int32_t{0})))}},
        // The connection ends inside a read: the upload's one message is the
        // first failure on its way, the more-status read the read asked for,
        // naming its command and the connection ended under it.
        {"the frame aborts the more-status read a read asks for",
         [](OnlineTransfer& t) {
             t.Transmitter().SetMoreStatusAvailable(true);
             t.Frame().SetAnswerHook([](const fixtures::AnswerPoint& at) {
                 return at.command == 48 && !at.delivered && !at.aborted;
             });
         },
         {Failed(true, FormatLanguageText(L"COMMAND_FAILED_BECAUSE", std::int32_t{48},
                                          TextOf(FailureCause::ConnectionAborted)))}},
    };
    // One message, what failed and why, from the language table.
    EXPECT_EQ(GetLanguageText(L"TRANSFER_UPLOAD_FAILED"), L"Upload parameters failed.");
    std::size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const std::size_t errorsBefore = ErrorMessages().size();
        const Texts before = Transfers(501, 503);
        c.arrange(*this);
        const std::wstring id = L"U" + std::to_wstring(round);
        EXPECT_EQ(Upload(id), L"TRUE");
        ASSERT_TRUE(WaitForEnds(503, round));
        EXPECT_EQ(AwaitFrameEvent(L"OnUploadFinished", round), id + L" false");
        const Texts errors = ErrorMessages();
        EXPECT_EQ(Texts(errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), errors.end()), c.errors);
        // The user interfaces hear the message the frame was told.
        const Texts after = Transfers(501, 503);
        EXPECT_EQ(Texts(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()),
                  (Texts{L"501 ", L"503 " + CTransferOutcome::Failure(c.errors.front())}));
    }
}

// The cancelled upload's end is told once, by its run. A cancel that stops
// nothing says so: one for an ended upload, or for none.
TEST_F(OnlineTransfer, ACancelEndsTheRunningUploadWithoutReportToTheFrame) {
    m_frame->SetAnswerDelay(std::chrono::milliseconds(50));
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_TRUE(WaitForDeviceWork(2));
    EXPECT_EQ(Cancel(L"U1"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1));
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Transfers(501, 503), (Texts{L"501 ", L"503 Canceled"}));
    EXPECT_TRUE(FrameEvents(L"OnUploadFinished").empty());
    EXPECT_TRUE(ErrorMessages().empty());
    EXPECT_EQ(Cancel(L"U1"), L"FALSE");
    EXPECT_EQ(Cancel(L"unknown"), L"FALSE");
}

// A cancel that comes after the upload's last check (here while the upload
// closes its audit trail) stops nothing and says so; the upload's end is
// told once, as the success it was, to the frame and to every user interface.
TEST_F(OnlineTransfer, ACancelAfterTheUploadsLastCheckStopsNothingAndTheSuccessIsToldOnce) {
    std::atomic<int> answer{-1};
    m_frame->Container().SetCallHook([&](const fixtures::ContainerCall& call) {
        if (call.method != L"OnAuditTrailEvent" ||
            call.second.find(L"Upload finished.") == std::wstring::npos)
            return;
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(m_dtm.As<IDtmOnlineParameter>()->CancelAction(Bstr(L"U1").Get(), &result), S_OK);
        answer = result == VARIANT_TRUE ? 1 : 0;
    });
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 1), L"U1 true");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    m_frame->Container().SetCallHook(nullptr);
    EXPECT_EQ(answer, 0) << "the cancel stopped nothing";
    for (const wchar_t* control : {L"online", L"offline"}) {
        ASSERT_TRUE(WaitForEnds(503, 1, control));
        EXPECT_EQ(Notifications(control, 503, 503), (Texts{L"503 Success"})) << WideToUtf8(control);
    }
    EXPECT_EQ(FrameEvents(L"OnUploadFinished"), (Texts{L"U1 true"}));
    EXPECT_TRUE(ErrorMessages().empty());
}

TEST_F(OnlineTransfer, TwoQueuedUploadsAnswerEachUnderItsOwnInvokeId) {
    // The first request holds the worker while both are queued.
    m_frame->SetAnswerDelay(std::chrono::milliseconds(20));
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    EXPECT_EQ(Upload(L"U2"), L"TRUE");
    // A queued one leaves the queue, without touching the running one.
    EXPECT_EQ(Upload(L"U3"), L"TRUE");
    EXPECT_EQ(Cancel(L"U3"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 3));
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    for (int round = 0; round < 500 && FrameEvents(L"OnUploadFinished").size() < 2; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Texts finished = FrameEvents(L"OnUploadFinished");
    std::ranges::sort(finished);
    EXPECT_EQ(finished, (Texts{L"U1 true", L"U2 true"}));
    Texts ends = Notifications(L"online", 503, 503);
    std::ranges::sort(ends);
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    ends = Notifications(L"online", 503, 503);
    std::ranges::sort(ends);
    EXPECT_EQ(ends, (Texts{L"503 Canceled", L"503 Success", L"503 Success"}));
}

TEST_F(OnlineTransfer, AnUploadWhileTheWorkerStopsIsRefusedWithoutATrace) {
    // An upload whose first command is on its way holds the worker while
    // the release thread waits for it.
    m_frame->HoldNextAnswerTo(0);
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer());
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_EQ(Upload(L"U2"), L"FALSE");
    m_frame->DeliverHeldAnswer();
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    // The release does not wait for the running upload: it ends for the release.
    const std::wstring released = Failed(true, TextOf(FailureCause::Released));
    EXPECT_EQ(FrameEvents(L"OnUploadFinished"), (Texts{L"U1 false"}));
    // The user interfaces may hear the first upload's end after the frame's
    // event; of the refused one they hear nothing.
    ASSERT_TRUE(WaitForEnds(503, 1));
    EXPECT_EQ(Transfers(501, 503), (Texts{L"501 ", L"503 " + CTransferOutcome::Failure(released)}));
}

TEST_F(OnlineTransfer, DownloadAsksAboutUnappliedEditsAndHidesItsProgressAfterAnAbort) {
    // The device's values first, so that the data set is a valid one to write.
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1));
    const std::size_t uploaded = m_transmitter.ReceivedCommands().size();
    const std::int32_t damping =
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    fixtures::ScriptedUserInterface& offline = UserInterface(CDTMCoreImpl::kOfflineProgId);
    EXPECT_EQ(FromInterface([&] { return offline.SetValue(1, damping, L"3.5"); }), L"");
    m_frame->Container().Script(L"UserDialog", S_OK,
                                L"<FDT><UserMessageAnswer resultMessage='buttonCancel'/></FDT>");
    EXPECT_EQ(Download(L"D1"), L"FALSE");
    EXPECT_TRUE(Transfers(500, 502).empty()) << "nothing queued, nothing told";

    m_frame->Container().Script(L"UserDialog", S_OK,
                                L"<FDT><UserMessageAnswer resultMessage='buttonOk'/></FDT>");
    m_frame->SetAnswerDelay(std::chrono::milliseconds(50));
    EXPECT_EQ(Download(L"D2"), L"TRUE");
    EXPECT_TRUE(Offline(damping).IsUnchanged()) << "the edits are gone";
    ASSERT_TRUE(WaitForDeviceWork(uploaded + 1));
    EXPECT_EQ(Cancel(L"D2"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(502, 1));
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Transfers(500, 502), (Texts{L"500 ", L"502 Canceled"}));
    EXPECT_TRUE(FrameEvents(L"OnDownloadFinished").empty());
    ASSERT_TRUE(WaitForEvent(L"OnProgress"));
    EXPECT_EQ(FrameEvents(L"OnProgress").back().substr(FrameEvents(L"OnProgress").back().find(L' ') + 1),
              L" 100 false");
}

// The worker applies offline edits while the frame's thread asks for an
// upload, which drops the edits still pending: both meet the edit buffer
// under the data set's lock, and nothing is left pending afterwards.
TEST_F(OnlineTransfer, ATransferRightAfterAnApplyMeetsTheEditBufferOnlyUnderTheDataSetLock) {
    fixtures::ScriptedUserInterface& offline = UserInterface(CDTMCoreImpl::kOfflineProgId);
    const std::int32_t damping =
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        OnFrame([&] {
            Bstr refused;
            EXPECT_EQ(m_object.As<IParameterAccess>()->SetEngineeringValue(1, damping, Bstr(L"1.5").Get(),
                                                                           refused.Put()),
                      S_OK);
            EXPECT_EQ(offline.EditAction(1, 2, L""), L"TRUE");
        });
        EXPECT_EQ(Upload(L"U" + std::to_wstring(round)), L"TRUE");
        ASSERT_TRUE(WaitForEnds(503, static_cast<std::size_t>(round)));
    }
    for (int wait = 0; wait < 500 && FrameEvents(L"OnUploadFinished").size() < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FrameEvents(L"OnUploadFinished"), (Texts{L"U1 true", L"U2 true", L"U3 true"}));
    EXPECT_TRUE(Offline(damping).IsUnchanged()) << "no edit is left pending";
}

TEST_F(OnlineTransfer, FailedDownloadsEndOnceWithTheirOutcome) {
    // The device's values first, so that the data set is a valid one to write.
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1));
    // The frame's event that another party locked (or unlocked) this DTM's data set.
    const auto lockedByOther = [this](bool locked) {
        OnFrame([&] {
            const ComPtr<IFdtEvents> events = m_dtm.As<IFdtEvents>();
            VARIANT_BOOL unlocked = VARIANT_FALSE;
            EXPECT_EQ(locked ? events->OnLockDataSet(Bstr(L"TAG").Get(), Bstr(L"other").Get())
                             : events->OnUnlockDataSet(Bstr(L"TAG").Get(), Bstr(L"other").Get(), &unlocked),
                      S_OK);
        });
    };
    const std::wstring lockFailed =
        GetLanguageText(L"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED");
    struct Case {
        const char* name;
        std::function<void(OnlineTransfer&)> arrange;
        Texts errors;          // the frame's error messages of this download, each by its end
        bool frameAskedToLock; // whether the frame heard a lock request
    };
    const Case cases[] = {
        {"the frame refuses the lock",
         [](OnlineTransfer& t) { t.Frame().Container().Script(L"LockDataSet", S_OK, L"0"); },
         {lockFailed},
         true},
        {"the frame's lock fails",
         [](OnlineTransfer& t) { t.Frame().Container().Script(L"LockDataSet", E_FAIL, L"0"); },
         {lockFailed},
         true},
        {"another party holds the lock",
         [&](OnlineTransfer& t) {
             t.Frame().Container().Script(L"LockDataSet", S_OK, L"-1");
             lockedByOther(true);
         },
         {lockFailed},
         false},
        {"the transmitter refuses the writes",
         [&](OnlineTransfer& t) {
             lockedByOther(false);
             t.Transmitter().SetWriteProtected(true);
         },
         {TextOf(FailureCause::RefusedByListedCode, GetLanguageText(L"in_write_protect_mode"))},
         true},
        {"the transmitter answers every command with an error",
         [](OnlineTransfer& t) {
             t.Transmitter().SetWriteProtected(false);
             t.Transmitter().AnswerResponseCode(fixtures::kRcCommandNotImplemented, 1000);
         },
         {GetLanguageText(L"IDENTITY_REPLY_UNREADABLE")},
         true},
        {"the communication is gone",
         [](OnlineTransfer& t) {
             t.Transmitter().AnswerResponseCode(fixtures::kRcCommandNotImplemented, 0);
             t.Frame().Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);
         },
         // Told by how the connection ended under the check's request.
         {TextOf(FailureCause::ConnectionAborted)},
         true},
    };
    std::size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const std::size_t errorsBefore = ErrorMessages().size();
        const std::size_t locksBefore = m_frame->Container().Calls(L"LockDataSet").size();
        const Texts before = Transfers(500, 502);
        c.arrange(*this);
        const std::wstring id = L"D" + std::to_wstring(round);
        EXPECT_EQ(Download(id), L"TRUE");
        ASSERT_TRUE(WaitForEnds(502, round));
        for (int wait = 0; wait < 500 && FrameEvents(L"OnDownloadFinished").size() < round; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(FrameEvents(L"OnDownloadFinished").size(), round);
        EXPECT_EQ(FrameEvents(L"OnDownloadFinished").back(), id + L" false");
        const Texts errors = ErrorMessages();
        const Texts shown(errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), errors.end());
        EXPECT_TRUE(std::ranges::equal(shown, c.errors,
                                       [](const std::wstring& text, const std::wstring& end) {
                                           return text.starts_with(Failed(false, L"")) && text.ends_with(end);
                                       }))
            << ::testing::PrintToString(shown);
        EXPECT_EQ(m_frame->Container().Calls(L"LockDataSet").size() > locksBefore, c.frameAskedToLock);
        const Texts after = Transfers(500, 502);
        EXPECT_EQ(Texts(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()),
                  (Texts{L"500 ", L"502 " + CTransferOutcome::Failure(shown.empty() ? L"" : shown.front())}));
    }
    // What the frame shows the user (messages, progress titles) is text, not a missing key.
    for (const fixtures::FrameEvent& event : m_frame->Events())
        EXPECT_EQ(event.second.find(L"##"), std::wstring::npos) << event.method << " " << event.second;
}

TEST_F(OnlineTransfer, QueuedDownloadsAnswerUnderTheirOwnIdsAndOneWhileTheWorkerStopsIsRefused) {
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1));
    // The first request holds the worker while the others are queued.
    m_frame->SetAnswerDelay(std::chrono::milliseconds(20));
    EXPECT_EQ(Download(L"D1"), L"TRUE");
    EXPECT_EQ(Download(L"D2"), L"TRUE");
    EXPECT_EQ(Download(L"D3"), L"TRUE");
    EXPECT_EQ(Cancel(L"D3"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(502, 3));
    for (int round = 0; round < 500 && FrameEvents(L"OnDownloadFinished").size() < 2; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Texts finished = FrameEvents(L"OnDownloadFinished");
    std::ranges::sort(finished);
    EXPECT_EQ(finished, (Texts{L"D1 true", L"D2 true"}));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    Texts ends = Transfers(500, 502);
    std::ranges::sort(ends);
    EXPECT_EQ(ends, (Texts{L"500 ", L"500 ", L"500 ", L"502 Canceled", L"502 Success", L"502 Success"}));

    // A download whose first command is on its way holds the worker while
    // the release thread waits for it.
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    m_frame->HoldNextAnswerTo(0);
    EXPECT_EQ(Download(L"D4"), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer());
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_EQ(Download(L"D5"), L"FALSE");
    m_frame->DeliverHeldAnswer();
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    // The release does not wait for the running download: it ends for the release.
    EXPECT_EQ(FrameEvents(L"OnDownloadFinished").back(), L"D4 false");
    // Of the refused one the user interfaces hear nothing.
    ASSERT_TRUE(WaitForEnds(502, 4));
    const Texts after = Transfers(500, 502);
    EXPECT_EQ(
        Texts(after.begin() + 6, after.end()),
        (Texts{L"500 ", L"502 " + CTransferOutcome::Failure(Failed(false, TextOf(FailureCause::Released)))}));
}

// The long tag's text leaves bytes 0xFF out; what goes to the device is the
// bytes the data set holds, a tag shorter than its length padded with blanks.
TEST_F(OnlineTransfer, ADownloadWritesTheLongTagAsTheDataSetHoldsItsBytes) {
    using fixtures::Bytes;
    const auto tag = [](std::string text, char fill) {
        text.resize(24, fill);
        return Bytes(text.begin(), text.end());
    };
    struct Case {
        const char* name;
        Bytes device;  // the transmitter's tag before the upload
        Bytes offline; // what the data set then holds instead; empty: the uploaded tag
        Bytes written;
    };
    const Case cases[] = {
        {"the device's own tag",
         tag("AB\xFF"
             "CD",
             ' '),
         {},
         tag("AB\xFF"
             "CD",
             ' ')},
        {"the device's own tag, unused bytes zero",
         tag("AB\xFF"
             "CD",
             '\0'),
         {},
         tag("AB\xFF"
             "CD",
             ' ')},
        {"a data set's tag", tag("PT-100", ' '),
         tag("BOILER\xFF"
             "FEED PUMP 2 INLET",
             ' '),
         tag("BOILER\xFF"
             "FEED PUMP 2 INLET",
             ' ')},
    };
    constexpr std::int32_t kLongTag = 96;
    std::size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        m_transmitter.SetValue("long_tag", c.device);
        EXPECT_EQ(Upload(L"U" + std::to_wstring(round)), L"TRUE");
        ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", round), L"U" + std::to_wstring(round) + L" true");
        if (!c.offline.empty())
            OnFrame([&] {
                const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
                Offline(kLongTag).SetRawData(c.offline.data());
            });
        EXPECT_EQ(Download(L"D" + std::to_wstring(round)), L"TRUE");
        ASSERT_EQ(AwaitFrameEvent(L"OnDownloadFinished", round), L"D" + std::to_wstring(round) + L" true");
        EXPECT_EQ(m_transmitter.Value("long_tag"), c.written);
    }
}

TEST_F(OnlineTransfer, AnUploadedDataSetLoadsIntoAFreshDtmByteForByteAndACutOneChangesNothing) {
    m_transmitter.SetValue("long_tag", std::vector<std::uint8_t>(24, 'L'));
    OnFrame([&] {
        test::CoreParameterDocument fifteen(L"15");
        m_core->Callback_SetParameters(fifteen);
    });
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1));
    const auto streamOf = [](const std::vector<BYTE>& bytes) {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(stream.Put()), S_OK);
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
        EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
        return stream;
    };
    std::vector<BYTE> saved;
    OnFrame([&] { saved = SavedBytes(*m_dtm.As<IPersistStreamInit>().Get()); });
    ASSERT_GT(saved.size(), 100u);

    const auto destroyed = std::make_shared<std::atomic<bool>>(false);
    OnFrame([&] {
        ComPtr<test::TestDTMCore> fresh = CreateComObject<test::TestDTMCore>(Parts(), destroyed);
        ASSERT_TRUE(fresh);
        const ComPtr<IPersistStreamInit> persist = fresh.As<IPersistStreamInit>();
        // Cut over the header, the device type and each stored object.
        for (const std::size_t cut :
             {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{8}, std::size_t{16},
              std::size_t{40}, saved.size() / 8, saved.size() / 4, saved.size() / 2, saved.size() * 3 / 4,
              saved.size() - 8, saved.size() - 1}) {
            const std::vector<BYTE> part(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(persist->Load(streamOf(part).Get()), E_FAIL) << cut;
            EXPECT_EQ(fresh->Core().GetState(), EDTMState::Up) << cut;
        }
        EXPECT_EQ(persist->Load(streamOf(saved).Get()), S_OK);
        EXPECT_EQ(fresh->Core().GetState(), EDTMState::ExistingCreated);
        // Saved again once configured: the same bytes.
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(fresh->Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), &result), S_OK);
        EXPECT_EQ(fresh->Config(Bstr(test::kUserInformation).Get(), &result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(SavedBytes(*persist.Get()), saved);
        fresh->Core().ReleaseSelfReference();
    });
    for (int round = 0; round < 500 && !*destroyed; ++round) {
        OnFrame([] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(*destroyed);
}

// The frame lets go of the DTM (Terminate, or its last release) on its own
// thread just before it delivers an answer that a running upload waits for.
// The end cannot wait there for the upload, whose answer that thread holds:
// the frame's thread is out of the end before it delivers the answer, the
// upload gets it, runs to its end and is told it once, and the DTM goes.
enum class LetsGoBy { Terminate, LastRelease };

struct LettingGo {
    const char* name;
    LetsGoBy how;
};

const LettingGo kLettingGo[] = {
    {"terminate", LetsGoBy::Terminate},
    {"last_release", LetsGoBy::LastRelease},
};

void PrintTo(const LettingGo& row, std::ostream* out) {
    *out << row.name;
}

// What the frame's thread did around the answer, in order.
enum class AnswerStep { Waiting, EndReturned, Delivered, DeliveredInsideTheEnd };

class EndBeforeAnAnswer : public OnlineTransfer, public ::testing::WithParamInterface<LettingGo> {};

TEST_P(EndBeforeAnAnswer, LeavesTheFramesThreadBeforeItDeliversTheAnswerAndTheUploadIsToldOnce) {
    const LetsGoBy how = GetParam().how;
    auto last = std::make_shared<ComPtr<IUnknown>>();
    auto step = std::make_shared<std::atomic<AnswerStep>>(AnswerStep::Waiting);
    CDTMCoreImpl* core = m_core;
    // The first answer of the upload, held by the frame's thread as it lets go.
    m_frame->SetAnswerHook([last, step, core, how](const fixtures::AnswerPoint& at) {
        if (at.index != 0 || at.aborted)
            return false;
        if (at.delivered) {
            AnswerStep waiting = AnswerStep::Waiting;
            if (!step->compare_exchange_strong(waiting, AnswerStep::DeliveredInsideTheEnd)) {
                AnswerStep returned = AnswerStep::EndReturned;
                step->compare_exchange_strong(returned, AnswerStep::Delivered);
            }
            return false;
        }
        if (how == LetsGoBy::Terminate)
            core->Terminate();
        else
            *last = nullptr;
        AnswerStep waiting = AnswerStep::Waiting;
        step->compare_exchange_strong(waiting, AnswerStep::EndReturned);
        return false;
    });
    OnFrame([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(
            m_object.As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U1").Get(), Bstr(L"").Get(), &result),
            S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        if (how == LetsGoBy::LastRelease) {
            *last = m_object.As<IUnknown>();
            m_object = nullptr;
            m_dtm = nullptr;
        }
    });
    // Bounded: the end that waits for the upload holds the thread for the reply time-out.
    EXPECT_TRUE(WaitUntil([&] { return step->load() != AnswerStep::Waiting; }));
    EXPECT_TRUE(WaitUntil([&] { return step->load() == AnswerStep::Delivered; }))
        << "the frame's thread delivered the answer inside the end";
    EXPECT_TRUE(WaitUntil([&] { return !m_frame->Events(L"OnUploadFinished").empty(); }))
        << "the upload was never told its end";
    if (how == LetsGoBy::Terminate)
        OnFrame([&] { m_core->ReleaseSelfReference(); });
    EXPECT_TRUE(WaitUntilDestroyed()) << "the DTM was never destroyed";
    m_frame->SetAnswerHook({});
    // The end without the release lets the running work end before it frees what it uses.
    EXPECT_EQ(FrameEvents(L"OnUploadFinished"), (Texts{L"U1 true"}))
        << "the upload was not told its end once";
}

INSTANTIATE_TEST_SUITE_P(Cases, EndBeforeAnAnswer, ::testing::ValuesIn(kLettingGo),
                         [](const testing::TestParamInfo<LettingGo>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// The frame ends the connection at one point of an upload or a download, and
// either another device answers at the address from then on or the same one
// does. Nothing but command 0 reaches the other device, nothing it answers is
// kept, and the transfer ends false with the reason; with the same device the
// transfer checks it again (ended before the start) or fails.
TEST_F(OnlineTransfer, ATransferWhoseConnectionEndsSendsNothingMoreAndFailsWithTheReason) {
    // The device's values first, so that the data set is a valid one to write.
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 1), L"U0 true");
    INameLookup* names = Model()->GetCommonServices()->GetLookupService();
    const std::int32_t damping = names->GetIDForName(L"pressureDampingValue");
    const std::int32_t upperRange = names->GetIDForName(L"upperRange_value");
    const fixtures::Bytes expectedType = m_transmitter.Value("device_type");
    const float ownDamping = m_transmitter.FloatValue("pressureDampingValue");
    const float ownUpperRange = m_transmitter.FloatValue("upperRange_value");
    const auto becomeOtherDevice = [&](bool other) {
        m_transmitter.SetValue("device_type", other ? fixtures::Bytes{0x7E} : expectedType);
        m_transmitter.SetFloatValue("pressureDampingValue", other ? 42.0f : ownDamping);
        m_transmitter.SetFloatValue("upperRange_value", other ? 777.0f : ownUpperRange);
    };
    const std::wstring wrongDevice = GetLanguageText(L"ERROR_CONNECTED_DEVICE");

    struct Point {
        const char* name;
        bool beforeTheStart;
        std::size_t transaction; // counted from the transfer's identity check, 0
        bool delivered;          // after its answer went, else instead of it
    };
    const Point points[] = {
        {"before the transfer starts", true, 0, false},
        {"right after the identity check's reply", false, 0, true},
        {"between two exchanges", false, 3, true},
        {"during an exchange", false, 3, false},
    };
    struct Road {
        const wchar_t* name;
        bool upload;
    };
    const Road roads[] = {{L"U", true}, {L"D", false}};
    std::size_t uploads = 1, downloads = 0, round = 0;
    for (const Road& road : roads)
        for (const bool swapped : {true, false})
            for (const Point& p : points) {
                SCOPED_TRACE(std::string(road.upload ? "upload, " : "download, ") +
                             (swapped ? "another device, " : "the same device, ") + p.name);
                const std::wstring id = road.name + std::to_wstring(++round);
                const float offlineDamping = CommittedFloat(damping);
                const float offlineUpperRange = CommittedFloat(upperRange);
                const std::size_t errorsBefore = ErrorMessages().size();
                std::atomic<std::size_t> endedAt{std::numeric_limits<std::size_t>::max()};
                CHartAccessSynchron& access = m_core->GetHartAccess();
                // Unconfirmed, so that the hook below sees this transfer's own check confirm.
                m_core->SetIdentityCheckState(0);
                if (p.beforeTheStart) {
                    m_frame->AbortConnection();
                    ASSERT_TRUE(WaitUntil([&] { return !access.IsConnected(); }));
                    becomeOtherDevice(swapped);
                    endedAt = m_transmitter.ReceivedCommands().size();
                } else {
                    m_frame->SetAnswerHook([&](const fixtures::AnswerPoint& at) {
                        if (at.index != p.transaction || at.delivered != p.delivered)
                            return false;
                        if (at.aborted) {
                            becomeOtherDevice(swapped);
                            endedAt = m_transmitter.ReceivedCommands().size();
                            return false;
                        }
                        // Right after the check: once the DTM holds the device confirmed.
                        if (p.transaction == 0) {
                            EXPECT_TRUE(WaitUntil([&] { return access.IsIdentityConfirmed(); }))
                                << "the DTM did not confirm the device its check heard";
                        }
                        return true;
                    });
                }
                EXPECT_EQ(road.upload ? Upload(id) : Download(id), L"TRUE");
                const std::wstring finished = road.upload ? L"OnUploadFinished" : L"OnDownloadFinished";
                const std::size_t count = road.upload ? ++uploads : ++downloads;
                const bool checkedAgain = p.beforeTheStart && !swapped;
                EXPECT_EQ(AwaitFrameEvent(finished, count), id + (checkedAgain ? L" true" : L" false"));
                // The DTM may end the transfer on the frame's refusal before the frame's
                // thread is back from the abort to the hook that swaps the device.
                ASSERT_TRUE(WaitUntil([&] { return endedAt != std::numeric_limits<std::size_t>::max(); }))
                    << "the connection was not ended";
                m_frame->SetAnswerHook(nullptr);

                const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
                const std::vector<std::uint8_t> after(
                    all.begin() + static_cast<std::ptrdiff_t>(endedAt.load()), all.end());
                if (swapped)
                    EXPECT_TRUE(std::ranges::all_of(after, [](std::uint8_t command) { return command == 0; }))
                        << "the other device heard " << ::testing::PrintToString(after);
                else if (checkedAgain)
                    EXPECT_TRUE(!after.empty() && after.front() == 0) << "the device was checked again first";
                else
                    EXPECT_TRUE(after.empty()) << "sent after the end: " << ::testing::PrintToString(after);
                EXPECT_EQ(CommittedFloat(damping), offlineDamping);
                EXPECT_EQ(CommittedFloat(upperRange), offlineUpperRange);
                // The frame is told once, and the user interfaces hear the same reason:
                // another device at the start, else the connection lost, in the
                // words of how it was lost: ended under an exchange (whose
                // outcome a download then does not know), else before one.
                ASSERT_TRUE(road.upload ? WaitForEnds(503, count) : WaitForEnds(502, count));
                const Texts errors = ErrorMessages();
                const Texts told(errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), errors.end());
                if (checkedAgain) {
                    EXPECT_EQ(told, Texts{});
                } else if (p.beforeTheStart) {
                    EXPECT_EQ(told, Texts{Failed(road.upload, wrongDevice)});
                } else {
                    ASSERT_EQ(told.size(), 1u);
                    EXPECT_TRUE(told.front().starts_with(Failed(road.upload, L"")))
                        << WideToUtf8(told.front());
                    const bool underAnExchange = !p.delivered;
                    const std::wstring words = underAnExchange ? TextOf(FailureCause::ConnectionAborted)
                                                               : TextOf(FailureCause::ConnectionLost);
                    EXPECT_EQ(Count(told.front(), words), 1u) << WideToUtf8(told.front());
                    EXPECT_EQ(Count(told.front(), GetLanguageText(L"FAILURE_WRITE_OUTCOME_UNKNOWN")),
                              underAnExchange && !road.upload ? 1u : 0u)
                        << WideToUtf8(told.front());
                }
                const Texts ends = road.upload ? Transfers(501, 503) : Transfers(500, 502);
                EXPECT_EQ(ends.back(), std::wstring(road.upload ? L"503 " : L"502 ") +
                                           (checkedAgain ? CTransferOutcome::kSuccess
                                                         : CTransferOutcome::Failure(told.front())));
                becomeOtherDevice(false);
            }
}

// The frame types a value into the stored data set from inside its own
// handling of a transfer's end: the transfer gave the edit copy back before
// the frame heard of it, so the value is taken, and pending once the end is told.
TEST_F(OnlineTransfer, AValueTheFrameTypesAsItHearsATransferEndIsTaken) {
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 1), L"U0 true");
    ASSERT_TRUE(WaitForEnds(503, 1, L"offline"));
    const std::int32_t damping =
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    fixtures::ScriptedUserInterface& offline = UserInterface(CDTMCoreImpl::kOfflineProgId);
    const struct {
        const char* name;
        bool upload;
        const wchar_t* typed;
    } cases[] = {{"an upload", true, L"3.5"}, {"a download", false, L"4.5"}};
    std::size_t uploads = 1, downloads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring ended = c.upload ? L"OnUploadFinished" : L"OnDownloadFinished";
        std::optional<std::wstring> answer;
        m_frame->SetEventHook([&](const fixtures::FrameEvent& event) {
            if (event.method == ended)
                answer = offline.SetValue(1, damping, c.typed);
        });
        const std::wstring id = c.upload ? L"U1" : L"D1";
        EXPECT_EQ(c.upload ? Upload(id) : Download(id), L"TRUE");
        const std::size_t count = c.upload ? ++uploads : ++downloads;
        ASSERT_EQ(AwaitFrameEvent(ended, count), id + L" true");
        ASSERT_TRUE(c.upload ? WaitForEnds(503, uploads, L"offline")
                             : WaitForEnds(502, downloads, L"offline"));
        m_frame->SetEventHook({});
        OnFrame([&] {
            EXPECT_EQ(answer, std::wstring()) << "the value is taken";
            EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), std::stof(c.typed));
            EXPECT_FALSE(Offline(damping).IsUnchanged()) << "and pending";
        });
        EXPECT_EQ(FromInterface([&] { return offline.EditAction(1, 3, L""); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
}

// A transfer's start names the offline windows whose entries its request
// dropped, a value typed back to the stored one too: a window that hears of
// the start only after the transfer has ended keeps what it took since.
// Nothing dropped, nothing named.
TEST_F(OnlineTransfer, ATransfersStartNamesTheWindowsWhoseEntriesItDropped) {
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_TRUE(WaitForEnds(503, 1, L"offline"));
    m_frame->Container().Script(L"UserDialog", S_OK,
                                L"<FDT><UserMessageAnswer resultMessage='buttonOk'/></FDT>");
    const std::int32_t damping =
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    fixtures::ScriptedUserInterface& window = UserInterface(CDTMCoreImpl::kOfflineProgId);
    const auto enter = [&](std::int32_t id, const wchar_t* typed, const wchar_t* by) {
        EXPECT_EQ(FromInterface([&] { return window.SetValue(1, id, typed); }), L"");
        EXPECT_EQ(FromInterface([&] { return window.EditAction(1, 5, std::to_wstring(id) + L";" + by); }),
                  L"TRUE");
    };
    struct Entry {
        std::int32_t id;
        const wchar_t* typed;
        const wchar_t* by;
    };
    const struct {
        const char* name;
        bool upload;
        std::vector<Entry> entries;
        std::wstring notice;
    } cases[] = {
        {"an upload, nothing pending", true, {}, L""},
        {"an upload, two windows' entries",
         true,
         {{damping, L"3.5", L"offline-a"}, {2, L"T-1", L"offline-b"}},
         L"<EditsDiscarded><EntriesOf view=\"offline-b\"/><EntriesOf view=\"offline-a\"/></EditsDiscarded>"},
        {"an upload, a value typed back",
         true,
         {{damping, L"1.25", L"offline-a"}},
         L"<EditsDiscarded><EntriesOf view=\"offline-a\"/></EditsDiscarded>"},
        {"a download, asked",
         false,
         {{damping, L"3.5", L"offline-a"}},
         L"<EditsDiscarded><EntriesOf view=\"offline-a\"/></EditsDiscarded>"},
    };
    std::size_t uploads = 1, downloads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Entry& entry : c.entries)
            enter(entry.id, entry.typed, entry.by);
        const std::int32_t started = c.upload ? 501 : 500;
        EXPECT_EQ(c.upload ? Upload(L"U1") : Download(L"D1"), L"TRUE");
        const std::size_t count = c.upload ? ++uploads : ++downloads;
        ASSERT_TRUE(WaitForEnds(started + 2, count, L"offline"));
        const Texts starts = Notifications(L"offline", started, started);
        ASSERT_EQ(starts.size(), count);
        EXPECT_EQ(starts.back(), std::to_wstring(started) + L" " + c.notice);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
}

// While a slow download sends the stored data set, an apply with nothing
// pending and another transfer's request each rebuild the edit copy on the
// frame's thread: the download's values are read under the data set's lock.
TEST_F(OnlineTransfer, TheEditCopyRebuiltWhileADownloadSendsItMeetsItUnderTheLock) {
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 1), L"U0 true");
    ASSERT_TRUE(WaitForEnds(503, 1, L"offline"));
    fixtures::ScriptedUserInterface& offline = UserInterface(CDTMCoreImpl::kOfflineProgId);
    const std::size_t before = m_transmitter.ReceivedCommands().size();
    m_frame->SetAnswerDelay(std::chrono::milliseconds(20));
    EXPECT_EQ(Download(L"D1"), L"TRUE");
    ASSERT_TRUE(WaitForDeviceWork(before + 1));
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(FromInterface([&] { return offline.EditAction(1, 2, L""); }), L"TRUE");
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnDownloadFinished", 1), L"D1 true");
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 2), L"U1 true");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
}

// The action a value runs before its write fails during a download (here the
// engineer cancels its page): that value is not sent, and the download fails
// once, naming it and why, never as done.
TEST_F(OnlineTransfer, ADownloadWhoseValuesActionFailsSendsNotThatValueAndFailsSayingWhy) {
    constexpr std::int32_t kLongTag = 96;
    constexpr std::uint8_t kWriteLongTag = 240;
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 1), L"U0 true");
    auto* action = dynamic_cast<IParameterAction*>(Offline().GetParameter(kLongTag));
    ASSERT_NE(action, nullptr);
    const std::int32_t padding = action->GetPreWriteAction();
    // An action that asks the user first.
    action->SetPreWriteAction(
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"reset_device_flag"));
    fixtures::ScriptedUserInterface& ui = UserInterface(CDTMCoreImpl::kOnlineProgId);
    ASSERT_EQ(FromInterface([&] { return ui.Register(L"online-1", 1); }), L"TRUE");
    ui.AnswerPagesWith([](const std::wstring&) { return std::wstring(L"cancel"); });
    const fixtures::Bytes held = m_transmitter.Value("long_tag");
    OnFrame([&] {
        const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
        std::string text = "CHANGED";
        text.resize(held.size(), ' ');
        Offline(kLongTag).SetRawData(reinterpret_cast<const BYTE*>(text.data()));
    });
    const std::size_t messages = ErrorMessages().size();
    const auto sent = std::ranges::count(m_transmitter.ReceivedCommands(), kWriteLongTag);

    EXPECT_EQ(Download(L"D1"), L"TRUE");
    EXPECT_EQ(AwaitFrameEvent(L"OnDownloadFinished", 1), L"D1 false");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(std::ranges::count(m_transmitter.ReceivedCommands(), kWriteLongTag), sent);
    EXPECT_EQ(m_transmitter.Value("long_tag"), held);
    const Texts errors = ErrorMessages();
    EXPECT_EQ(Texts(errors.begin() + static_cast<std::ptrdiff_t>(messages), errors.end()),
              Texts{Failed(
                  false, FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", std::wstring(L"Long tag"),
                                            WordsOn(FailureRoad::Write, {FailureCause::ActionFailed, {}})))});
    action->SetPreWriteAction(padding);
}

// A reply of the upload comes cut short, wherever the cut: after the value
// the upload asked its command for (the seal data's first two of sixteen
// bytes, the trim points' after the upper one, the working limits' after the
// pressure limit), or before it. The upload fails once, naming the read and
// the cut, sends nothing more and stores nothing: the stored set keeps the
// bytes it had, never values no reply told. A complete upload afterwards
// reads what the device holds.
TEST_F(OnlineTransfer, AnUploadWhoseReplyIsCutShortFailsOnceAndStoresNothing) {
    const struct {
        const char* name;
        std::uint8_t command;
        std::size_t kept;    // bytes of its data
        const wchar_t* read; // the label of the value the upload read the command for
    } cases[] = {
        {"the seal data after the value asked for", 128, 2, L"process_connection_type_Label"},
        {"the trim points after the value asked for", 129, 9, L"sensor_upper_trim_point_Label"},
        {"the working limits after the value asked for", 237, 5, L"eep_max_work_press_Label"},
        {"the seal data before the value asked for", 128, 0, L"process_connection_type_Label"},
    };
    const auto stored = [&] {
        const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
        const CBinaryBuffer& buffer = *Offline().GetBuffer(false);
        return std::vector<BYTE>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    };
    std::size_t uploads = 0;
    std::uint8_t material = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values the stored set does not hold yet, before the cut and past it.
        const auto fresh = static_cast<float>(uploads);
        material = material == 12 ? 13 : 12;
        m_transmitter.SetValue("process_connection_type", {static_cast<std::uint8_t>(material - 10)});
        m_transmitter.SetValue("o_ring_material", {material});
        m_transmitter.SetFloatValue("sensor_upper_trim_point", 100.0f + fresh);
        m_transmitter.SetFloatValue("current_upper_trim_point", 20.0f + fresh);
        m_transmitter.SetFloatValue("eep_max_work_press", 400.0f + fresh);
        m_transmitter.SetFloatValue("eep_max_temp_value", 80.0f + fresh);
        const std::vector<BYTE> before = stored();
        const std::size_t messages = ErrorMessages().size();
        m_transmitter.SetReplyFilter(fixtures::CutTheNextReplyTo(c.command, c.kept));

        const std::wstring id = L"U" + std::to_wstring(++uploads);
        EXPECT_EQ(Upload(id), L"TRUE");
        EXPECT_EQ(AwaitFrameEvent(L"OnUploadFinished", uploads), id + L" false");
        ASSERT_TRUE(WaitForEnds(503, uploads));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        m_transmitter.SetReplyFilter(nullptr);

        const Texts errors = ErrorMessages();
        const std::wstring told =
            Failed(true, FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", GetLanguageText(c.read),
                                            TextOf(FailureCause::ReplyCut)));
        EXPECT_EQ(Texts(errors.begin() + static_cast<std::ptrdiff_t>(messages), errors.end()), Texts{told});
        EXPECT_EQ(Transfers(501, 503).back(), L"503 " + CTransferOutcome::Failure(told));
        EXPECT_EQ(m_transmitter.ReceivedCommands().back(), c.command) << "sent after the cut reply";
        EXPECT_TRUE(stored() == before) << "the stored set changed";

        EXPECT_EQ(Upload(L"complete"), L"TRUE");
        EXPECT_EQ(AwaitFrameEvent(L"OnUploadFinished", ++uploads), L"complete true");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(Offline(60).GetUInt8(), material);
    }
}

// A download's read after a write (the trim points, read again after the
// unit written) whose reply is cut short past the value it was sent for
// keeps the outcome of any read of its own: that read is done, the frame
// hears once, naming the command, that the values the reply lacked were
// not read, and the download, which stores none of what its reads tell as
// a transfer's values, completes.
TEST_F(OnlineTransfer, ADownloadsReadAfterAWriteCutPastItsValueIsDoneAndTheDownloadCompletes) {
    constexpr std::uint8_t kReadTrimPoints = 129;
    EXPECT_EQ(Upload(L"U0"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 1), L"U0 true");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const std::size_t messages = ErrorMessages().size();
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    m_transmitter.SetReplyFilter(fixtures::CutTheNextReplyTo(kReadTrimPoints, 9));

    EXPECT_EQ(Download(L"D1"), L"TRUE");
    EXPECT_EQ(AwaitFrameEvent(L"OnDownloadFinished", 1), L"D1 true");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    m_transmitter.SetReplyFilter(nullptr);
    const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::ranges::count(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end(), kReadTrimPoints),
              1);
    const Texts errors = ErrorMessages();
    EXPECT_EQ(Texts(errors.begin() + static_cast<std::ptrdiff_t>(messages), errors.end()),
              Texts{FormatLanguageText(L"COMMAND_FAILED_BECAUSE", std::int32_t{kReadTrimPoints},
                                       TextOf(FailureCause::ReplyCut))});
}

// The worker has taken a transfer and asks the frame for the data set's
// lock when the frame prepares the release of the communication: the
// transfer never runs (nothing reaches the device), it ends failed for the
// release, told once in the same words to the frame and the windows, and
// the release does not wait for it.
TEST_F(OnlineTransfer, ATransferTakenWhenTheReleaseComesNeverRunsAndIsToldOnceAsReleased) {
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        if (!upload) {
            ASSERT_EQ(SetCommunication(), L"TRUE");
        }
        const std::size_t sent = m_transmitter.ReceivedCommands().size();
        std::atomic<int> released{-1};
        m_frame->Container().SetCallHook([&](const fixtures::ContainerCall& call) {
            if (call.method != L"LockDataSet" || released >= 0)
                return;
            VARIANT_BOOL result = VARIANT_FALSE;
            EXPECT_EQ(m_dtm->PrepareToReleaseCommunication(&result), S_OK);
            released = result == VARIANT_TRUE ? 1 : 0;
        });
        const std::size_t prepared = m_frame->Events(L"OnPreparedToReleaseCommunication").size();
        const std::size_t messages = ErrorMessages().size();
        const std::int32_t ended = upload ? 503 : 502;
        const std::size_t ends = Notifications(L"online", ended, ended).size();
        EXPECT_EQ(upload ? Upload(L"T1") : Download(L"T1"), L"TRUE");
        ASSERT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", prepared + 1));
        ASSERT_TRUE(WaitForEnds(ended, ends + 1));
        m_frame->Container().SetCallHook(nullptr);
        EXPECT_EQ(released, 1);
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), sent) << "the transfer reached the device";
        const std::wstring message = Failed(upload, TextOf(FailureCause::Released));
        const Texts errors = ErrorMessages();
        EXPECT_EQ(Texts(errors.begin() + static_cast<std::ptrdiff_t>(messages), errors.end()),
                  Texts{message});
        const Texts finished = FrameEvents(upload ? L"OnUploadFinished" : L"OnDownloadFinished");
        EXPECT_TRUE(!finished.empty() && finished.back() == L"T1 false") << testing::PrintToString(finished);
        const Texts told = Notifications(L"online", ended, ended);
        EXPECT_EQ(Texts(told.begin() + static_cast<std::ptrdiff_t>(ends), told.end()),
                  Texts{std::to_wstring(ended) + L" " + CTransferOutcome::Failure(message)});
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    }
}

// The frame asks for a second upload and prepares the release of the
// communication while it hears the first one finished (the first is done,
// its request not yet forgotten): the second ends for the release. Once a
// communication is set again, an upload runs to its end: no stop of that
// release is left to stop it.
TEST_F(OnlineTransfer, AReleaseAsAnUploadEndsLeavesNoStopForTheNextCommunicationsTransfers) {
    std::atomic<int> asked{-1};
    m_frame->SetEventHook([&](const fixtures::FrameEvent& event) {
        if (event.method != L"OnUploadFinished" || event.first != L"U1" || asked >= 0)
            return;
        VARIANT_BOOL second = VARIANT_FALSE;
        EXPECT_EQ(m_dtm.As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U2").Get(), Bstr(L"").Get(), &second),
                  S_OK);
        VARIANT_BOOL released = VARIANT_FALSE;
        EXPECT_EQ(m_dtm->PrepareToReleaseCommunication(&released), S_OK);
        asked = second == VARIANT_TRUE && released == VARIANT_TRUE ? 1 : 0;
    });
    EXPECT_EQ(Upload(L"U1"), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    m_frame->SetEventHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FrameEvents(L"OnUploadFinished"), (Texts{L"U1 true", L"U2 false"}));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");

    ASSERT_EQ(SetCommunication(), L"TRUE");
    EXPECT_EQ(Upload(L"U3"), L"TRUE");
    ASSERT_EQ(AwaitFrameEvent(L"OnUploadFinished", 3), L"U3 true");
    ASSERT_TRUE(WaitForEnds(503, 3));
    EXPECT_EQ(Transfers(503, 503).back(), L"503 Success");
}
