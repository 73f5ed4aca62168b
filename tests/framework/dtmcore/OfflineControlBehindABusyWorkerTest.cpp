// Offline windows of the offline control library whose work waits behind
// another window's device method (see OfflineControlOnCore.h).
#include "OfflineControlOnCore.h"
#include "fixtures/RecordOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

namespace {

using test::FindBelow;
using test::OfflineControlOnCore;
using test::Shown;

// Offline windows whose work waits behind another window's device method: the
// online control's method holds the DTM's worker on its first page until the
// test answers its pages.
struct BusyWorkerCase;

class OfflineControlBehindABusyWorker : public OfflineControlOnCore,
                                        public ::testing::WithParamInterface<BusyWorkerCase> {
protected:
    static constexpr const wchar_t* kOnlineProgId = L"ZelmarOnlineUI.UICtrl";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OfflineControlOnCore::SetUp());
        ASSERT_EQ(RegisterServer(fixtures::BuiltLibraryPath("libZelmarOnlineUI.so")), S_OK);
    }
    void TearDown() override {
        m_online.reset();
        OfflineControlOnCore::TearDown();
    }
    // The offline window, then the online one once it has checked the device.
    void OpenBoth() {
        Open();
        if (HasFatalFailure())
            return;
        m_online = Host(L"3", L"online-1", kOnlineProgId);
        ASSERT_NE(m_online, nullptr);
        const HWND offline = m_control;
        m_control = m_online->ControlWindow();
        ASSERT_TRUE(WaitUntil([&] {
            return FindBelow(m_control, L"STATIC", L"All parameters have been read from the device.") &&
                   Shown(FindBelow(m_control, L"SysTreeView32"));
        })) << Dump();
        m_control = offline;
    }
    void HoldTheWorker() {
        const HWND offline = m_control;
        m_control = m_online->ControlWindow();
        // A view's reads connect anew after a transfer that lost the
        // connection, so that the method's button is enabled again.
        Navigate(L"Process Variables");
        Settle();
        Navigate(L"Reset Device Flag");
        Click(L"Reset configuration changed flag");
        ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Press OK to start."); }))
            << Dump();
        m_control = offline;
    }
    // The method's pages are answered; `atTheEnd` runs before its last
    // answer, after which the worker goes on with what waits.
    void LetTheWorkerGo(const std::function<void()>& atTheEnd = {}) {
        const HWND offline = m_control;
        m_control = m_online->ControlWindow();
        AnswerPage(L"Press OK to start.", L"OK");
        AnswerPage(L"will be reset", L"OK");
        ASSERT_TRUE(WaitUntil([&] {
            return fixtures::ShowsText(CurrentView(), L"Command executed successfully.");
        })) << Dump();
        if (atTheEnd)
            atTheEnd();
        Click(L"OK");
        m_control = offline;
    }
    std::size_t UserDialogs() { return m_frame->Container().Calls(L"UserDialog").size(); }
    std::size_t CloseRequests() { return m_frame->Container().Calls(L"CloseActiveXControlRequest").size(); }
    // The frame releases the windows it opened, then the DTM.
    void ReleaseAll() {
        CloseTheThirdWindow();
        ReleaseControl(*m_online);
        m_online.reset();
        ReleaseAndExpectNothingLeft();
    }

    // The third window writes the damping to the device as the online window
    // does: the value into the online data set, then its write. (The online
    // window's own field takes no entry while the worker is held: the value
    // it shows grows too old to be edited before it can be read again.)
    void WriteDampingOnline(const std::wstring& typed) {
        fixtures::ScriptedUserInterface& third = ThirdWindow();
        const LONG damping = IdOf(L"pressureDampingValue");
        EXPECT_EQ(FromInterface([&] { return third.SetValue(2, damping, typed); }), L"");
        EXPECT_EQ(FromInterface([&] { return third.EditAction(2, 5, std::to_wstring(damping)); }), L"TRUE");
    }
    // The online window shows the damping's view.
    void ShowOnlineDamping() {
        const HWND offline = m_control;
        m_control = m_online->ControlWindow();
        Navigate(L"Process Variables");
        m_control = offline;
        Settle();
    }
    // On the frame's thread: what the online window's damping field shows.
    std::wstring OnlineDampingShown() const {
        const HWND view = fixtures::ShownView(m_online->ControlWindow());
        return ::GetWindowText(fixtures::EditBeside(view, L"Pressure damping value"));
    }
    // The device work the frame saw run after the record `from`, in the
    // order it began: a transfer from its first progress report to its end
    // (what it sends and stores is its own), and outside one an apply's save
    // request, a write of the damping (command 34) and the reset of the
    // configuration-changed flag (command 38).
    enum class Work { Write, Apply, Upload, Download, Method };
    std::vector<Work> WorkRunSince(std::uint64_t from) {
        struct Record {
            std::uint64_t number;
            std::optional<Work> begins; // none: a transfer's end
        };
        std::vector<Record> records;
        const std::wstring upload = GetLanguageText(L"UPLOAD_SERVICE_PROGRESS") + L" 0 ";
        const std::wstring download = GetLanguageText(L"DOWNLOAD_SERVICE_PROGRESS") + L" 0 ";
        for (const fixtures::FrameEvent& event : m_frame->Events()) {
            if (event.number <= from)
                continue;
            if (event.method == L"OnProgress" && event.second.starts_with(upload))
                records.push_back({event.number, Work::Upload});
            else if (event.method == L"OnProgress" && event.second.starts_with(download))
                records.push_back({event.number, Work::Download});
            else if (event.method == L"OnUploadFinished" || event.method == L"OnDownloadFinished")
                records.push_back({event.number, std::nullopt});
        }
        for (const fixtures::ContainerCall& call : m_frame->Container().Calls(L"SaveRequest"))
            if (call.number > from)
                records.push_back({call.number, Work::Apply});
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        const std::vector<std::uint64_t> numbers = m_transmitter.ReceivedNumbers();
        for (std::size_t place = 0; place < std::min(commands.size(), numbers.size()); ++place)
            if (numbers[place] > from && (commands[place] == 34 || commands[place] == 38))
                records.push_back({numbers[place], commands[place] == 34 ? Work::Write : Work::Method});
        std::ranges::sort(records, {}, &Record::number);
        std::vector<Work> ran;
        bool inTransfer = false;
        for (const Record& record : records) {
            if (!record.begins) {
                inTransfer = false;
            } else if (!inTransfer) {
                ran.push_back(*record.begins);
                inTransfer = record.begins == Work::Upload || record.begins == Work::Download;
            }
        }
        return ran;
    }

    // The frame asks for an upload while the worker is held, and a window
    // opened then types the value: the upload waits, the window is returned.
    std::unique_ptr<fixtures::FrameControlSite>
    TypeWhileAnUploadWaits(const wchar_t* entry, const wchar_t* label, const wchar_t* typed) {
        HoldTheWorker();
        EXPECT_EQ(AskForUpload(L"U-1"), L"TRUE");
        Settle();
        std::unique_ptr<fixtures::FrameControlSite> window = OpenSecondWindow();
        if (!window)
            return window;
        Navigate(entry);
        Type(EditOf(label), typed);
        Settle();
        return window;
    }
    // The worker goes on, and the transfers waiting for it end.
    void LetTheTransfersRun(std::ptrdiff_t uploads, std::ptrdiff_t downloads = 0) {
        LetTheWorkerGo();
        ASSERT_TRUE(
            WaitUntil([&] { return UploadsFinished() >= uploads && DownloadsFinished() >= downloads; }));
        Settle();
    }
    // Cancel in the window closes it without asking (nothing is pending);
    // the frame releases it, and the test goes on in `next`.
    void CancelClosesWithoutAQuestion(std::unique_ptr<fixtures::FrameControlSite>& window, HWND next) {
        const std::size_t questions = UserDialogsWith(L"OFFLINEUI_ASK_USER_CLOSE_UI");
        const std::size_t closeRequests = CloseRequests();
        Press(L"Cancel");
        EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
        EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_ASK_USER_CLOSE_UI"), questions) << "nothing to discard";
        ReleaseControl(*window);
        window.reset();
        m_control = next;
    }
    // The uploaded damping 1.25 is stored and shown as stored in the window
    // and, once the frame released that one, in `first`.
    void ExpectTheUploadedDampingIn(std::unique_ptr<fixtures::FrameControlSite>& window, HWND first) {
        EXPECT_EQ(CommittedFloat(IdOf(L"pressureDampingValue")), 1.25f);
        ExpectStoredDampingShown(L"1.250");
        ReleaseControl(*window);
        window.reset();
        m_control = first;
        ExpectStoredDampingShown(L"1.250");
    }
    // An upload the frame asks for runs to its end: the data set holds the
    // device's values, every one of which a download can send.
    void Upload(const std::wstring& invokeId) {
        const auto uploads = UploadsFinished();
        EXPECT_EQ(AskForUpload(invokeId), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return UploadsFinished() > uploads; }));
        Settle();
    }
    // A download the frame asks for runs to its end.
    void Download(const std::wstring& invokeId) {
        const auto downloads = DownloadsFinished();
        EXPECT_EQ(AskForDownload(invokeId), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return DownloadsFinished() > downloads; }));
        Settle();
    }

public:
    // The cases' steps, named in the table of cases.
    void AnApplyStoresWhatWasPendingWhenItWasAskedFor();
    void AnApplyPressedBeforeATransferIsStoredBeforeIt();
    void AnUploadAfterAWaitingApplyReplacesWhatItStored();
    void AnOkHeldWhileAnotherWindowRebuildsIsTakenByThePage();
    void ACancelAfterAnotherWindowsApplyDiscardsNothingOfIt();
    void OkPressedTwiceClosesTheWindowOnlyOnceItsApplyIsStored();
    void AnEntryTypedAfterAnotherWindowsApplyGoesWithItsWindow();
    void AnApplyRecordsInTheAuditTrailWhatItStored();
    void ADiscardIsToldOnlyToTheWindowsWhoseEntriesItDropped();
    void ApplyAfterAWaitingOkKeepsTheWindowOpen();
    void AWindowOpenedWhileAnApplyWaitsShowsItsValueAsStored();
    void AValueTypedBackAndAppliedAgainIsTheOneStored();
    void AnUploadLeavesNoValueNobodyTypedAsAnEdit();
    void AWindowTakesNoEntryWhileAnUploadWaits();
    void AnUploadBetweenTwoAppliesIsNotUndoneByTheLater();
    void AValueTheUploadDoesNotReadIsNotStoredByIt();
    void TransfersRunInTheOrderTheFrameAskedForThem();
    void AnEndedTransferRequestGivesTheEditCopyBack();
    void TheAuditTrailRecordsWhatEachDataSetTook();
    void AnApplyPressedAsATransferTookItsEntriesSaysItStoredNothing();
    void AnOnlineWriteAndADownloadRunInTheOrderAsked();
    void TextTypedAsATransferIsAskedIsAnsweredByTheDtm();
    void AWindowOpenedBetweenTwoTransfersTakesNoEntryUntilTheLastEnds();
    void DeviceWorkRunsInTheOrderAsked();

protected:
    std::unique_ptr<fixtures::FrameControlSite> m_online;
};

// The engineer applies a value while the worker is busy, then types another
// into the same field before the apply has run. The apply stores the value it
// was asked for; the later entry stays pending, and whatever closes its window
// unapplied discards it: the frame's close, Cancel answered Yes (for a number
// and for a text), or a second window's Cancel after its own entry. A window
// that stays shows the later entry as modified while Apply stays enabled.
void OfflineControlBehindABusyWorker::AnApplyStoresWhatWasPendingWhenItWasAskedFor() {
    enum class Ending { FrameCloses, CancelAnsweredYes, WindowStays, SecondWindowCancels };
    const struct {
        const char* name;
        const wchar_t* entry;
        const wchar_t* label;
        const wchar_t* applied;
        const wchar_t* later;
        const wchar_t* shownStored; // in the window that holds the applied value
        const wchar_t* shownLater;
        Ending ending;
    } cases[] = {
        {"the frame closes the window", L"Signal Condition", L"Pressure damping value", L"2.5", L"3.5",
         L"2.500", L"3.500", Ending::FrameCloses},
        {"Cancel answered Yes", L"Signal Condition", L"Pressure damping value", L"4.5", L"5.5", L"4.500",
         L"5.500", Ending::CancelAnsweredYes},
        {"Cancel answered Yes, a text", L"Device Information", L"Tag", L"T-1", L"T-2", L"T-1     ",
         L"T-2     ", Ending::CancelAnsweredYes},
        {"the window stays", L"Signal Condition", L"Pressure damping value", L"6.5", L"7.5", L"6.500",
         L"7.500", Ending::WindowStays},
        {"a second window's entry, then its Cancel", L"Signal Condition", L"Pressure damping value", L"8.5",
         L"9.5", L"8.500", L"9.500", Ending::SecondWindowCancels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoldTheWorker();
        Navigate(c.entry);
        Type(EditOf(c.label), c.applied);
        ASSERT_TRUE(WaitUntilApplyIsEnabled());
        Press(L"Apply");
        std::unique_ptr<fixtures::FrameControlSite> second;
        const HWND first = m_control;
        if (c.ending == Ending::SecondWindowCancels) {
            second = OpenSecondWindow();
            ASSERT_NE(second, nullptr);
            Navigate(c.entry);
        }
        Type(EditOf(c.label), c.later);
        ASSERT_TRUE(WaitUntilApplyIsEnabled());
        const std::size_t closeRequests = CloseRequests();
        switch (c.ending) {
        case Ending::FrameCloses:
            ReleaseControl(*m_site);
            break;
        case Ending::CancelAnsweredYes:
        case Ending::SecondWindowCancels:
            AnswerDiscardQuestion(L"buttonYes");
            Press(L"Cancel");
            EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
            ReleaseControl(second ? *second : *m_site);
            break;
        case Ending::WindowStays:
            break;
        }
        second.reset();
        m_control = first;
        LetTheWorkerGo();
        Settle();
        if (c.ending == Ending::WindowStays) {
            // The later entry is pending, and shown as such.
            const HWND field = EditOf(c.label);
            ASSERT_NE(field, nullptr) << Dump();
            EXPECT_EQ(TextOf(field), c.shownLater);
            EXPECT_NE(IconTipOf(field).find(GetLanguageText(L"UI_TEXT_30")), std::wstring::npos)
                << WideToUtf8(IconTipOf(field));
            EXPECT_TRUE(Enabled(Button(L"Apply")));
            AnswerDiscardQuestion(L"buttonYes");
            Press(L"Cancel");
            EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
            ReleaseControl(*m_site);
        }
        if (c.ending != Ending::SecondWindowCancels)
            Reopen();
        ExpectStoredShown(c.entry, c.label, c.shownStored);
    }
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS"), 0u)
        << "no window had its own edits discarded";
}

// The frame asks for a transfer while an apply waits for the busy worker.
// The apply was asked for first and needs no device: it is stored before the
// transfer runs, after Apply, OK or OK twice, whether its window then stays,
// is cancelled or is closed by the frame, and whatever the transfer does:
// an upload that fails or is cancelled, a download that fails, or one the
// user declines. A download asks only about what no apply took (here a
// second window's entry), and the refusal drops nothing. No window is told
// that its apply stored nothing, and no value stays in the edit copy that no
// window holds: a window opened afterwards shows the stored values.
void OfflineControlBehindABusyWorker::AnApplyPressedBeforeATransferIsStoredBeforeIt() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    enum class Pressed { Apply, Ok, OkTwice };
    enum class Close { Stays, Cancel, Frame };
    enum class Transfer { UploadFails, UploadCancelled, DownloadFails, DownloadDeclined };
    const std::pair<Pressed, const char*> presses[] = {
        {Pressed::Apply, "Apply"}, {Pressed::Ok, "OK"}, {Pressed::OkTwice, "OK twice"}};
    const std::pair<Close, const char*> closes[] = {{Close::Stays, "the window stays"},
                                                    {Close::Cancel, "Cancel"},
                                                    {Close::Frame, "the frame closes the window"}};
    const std::pair<Transfer, const char*> transfers[] = {
        {Transfer::UploadFails, "an upload fails"},
        {Transfer::UploadCancelled, "an upload is cancelled"},
        {Transfer::DownloadFails, "a download fails"},
        {Transfer::DownloadDeclined, "a download is declined"}};
    const auto finished = [&](const wchar_t* method) {
        return std::ranges::count(m_frame->Events(), std::wstring(method), &fixtures::FrameEvent::method);
    };
    const auto ask = [&](bool upload, const std::wstring& invokeId) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> online = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return upload ? online->UploadRequest(Bstr(invokeId).Get(), Bstr(L"").Get(), result)
                          : online->DownloadRequest(Bstr(invokeId).Get(), Bstr(L"").Get(), result);
        });
    };
    m_frame->Container().ScriptAnswerTo(L"UserDialog", GetLanguageText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"),
                                        S_OK,
                                        L"<FDT><UserMessageAnswer resultMessage='buttonCancel'/></FDT>");
    int round = 0;
    for (const auto& [press, pressName] : presses)
        for (const auto& [close, closeName] : closes)
            for (const auto& [transfer, transferName] : transfers) {
                SCOPED_TRACE(std::string(pressName) + ", " + closeName + ", " + transferName);
                ++round;
                const std::wstring value = std::to_wstring(round);
                const std::wstring shown = value + L".000";
                const bool upload =
                    transfer == Transfer::UploadFails || transfer == Transfer::UploadCancelled;
                const bool fails = transfer == Transfer::UploadFails || transfer == Transfer::DownloadFails;
                const std::wstring invokeId = (upload ? L"U-" : L"D-") + value;
                const wchar_t* const finishedEvent = upload ? L"OnUploadFinished" : L"OnDownloadFinished";
                const std::size_t notStored = UserDialogsWith(L"OFFLINEUI_APPLY_NOT_STORED");
                const std::size_t questions = UserDialogsWith(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA");
                const std::size_t saves = m_frame->Container().Calls(L"SaveRequest").size();
                const auto ended = finished(finishedEvent);

                HoldTheWorker();
                ASSERT_NO_FATAL_FAILURE(TypeDamping(value.c_str()));
                const std::size_t closeRequests = CloseRequests();
                const std::size_t dialogs = UserDialogs();
                Press(press == Pressed::Apply ? L"Apply" : L"OK");
                if (press == Pressed::OkTwice)
                    Press(L"OK");
                bool open = true;
                if (close == Close::Cancel) {
                    Press(L"Cancel");
                    EXPECT_TRUE(
                        m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
                }
                if (close != Close::Stays) {
                    ReleaseControl(*m_site);
                    open = false;
                }
                // A second window's entry is the only one no apply took.
                std::unique_ptr<fixtures::FrameControlSite> second;
                const HWND first = m_control;
                const std::wstring tag = L"T-" + value;
                if (transfer == Transfer::DownloadDeclined) {
                    second = OpenSecondWindow();
                    ASSERT_NE(second, nullptr);
                    Navigate(L"Device Information");
                    Type(EditOf(L"Tag"), tag);
                    ASSERT_TRUE(WaitUntilApplyIsEnabled());
                    m_control = first;
                }

                EXPECT_EQ(ask(upload, invokeId), transfer == Transfer::DownloadDeclined ? L"FALSE" : L"TRUE");
                EXPECT_EQ(UserDialogsWith(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"),
                          questions + (transfer == Transfer::DownloadDeclined ? 1 : 0))
                    << "only an entry no apply took is unapplied";
                if (transfer == Transfer::DownloadDeclined)
                    OnFrame([&] {
                        EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue().substr(0, tag.size()), tag)
                            << "the declined download dropped nothing";
                    });
                if (transfer == Transfer::UploadCancelled) {
                    EXPECT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                                  return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->CancelAction(
                                      Bstr(invokeId).Get(), result);
                              }),
                              L"TRUE");
                }
                // The windows have heard of the transfer before the method goes on.
                Settle();
                if (fails) {
                    LetTheWorkerGo([&] { m_transmitter.SetUnreachable(true); });
                    for (int second = 0; second < 60 && finished(finishedEvent) == ended; ++second)
                        Advance(1000);
                    m_transmitter.SetUnreachable(false);
                } else {
                    LetTheWorkerGo();
                }
                // The frame hears of a failed transfer's end; a cancelled or declined one ends unheard.
                ASSERT_EQ(finished(finishedEvent), ended + (fails ? 1 : 0));
                Settle();
                EXPECT_EQ(CommittedFloat(damping), static_cast<float>(round)) << "the apply was stored";
                EXPECT_GT(m_frame->Container().Calls(L"SaveRequest").size(), saves);
                EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_APPLY_NOT_STORED"), notStored);
                EXPECT_EQ(UserDialogs(), dialogs + (transfer == Transfer::DownloadDeclined ? 1 : 0))
                    << "the user heard nothing but the download's question";
                // Cancel closes its window at once, an OK once its apply is stored.
                const bool closesOnOk = open && press != Pressed::Apply;
                if (closesOnOk) {
                    EXPECT_TRUE(
                        m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1))
                        << "an OK closes its window once its apply is stored";
                }
                EXPECT_EQ(CloseRequests(), closeRequests + (close == Close::Cancel || closesOnOk ? 1 : 0));
                if (open)
                    ReleaseControl(*m_site);
                if (second) {
                    ReleaseControl(*second);
                    second.reset();
                }
                Settle();
                OnFrame([&] {
                    EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), static_cast<float>(round))
                        << "the edit copy holds what is stored";
                });
                Reopen();
                ExpectStoredDampingShown(shown.c_str());
                Navigate(L"Device Information");
                EXPECT_NE(TextOf(EditOf(L"Tag")).substr(0, tag.size()), tag)
                    << "the second window's entry went with it";
            }
}

// An upload that succeeds after an apply waiting for the busy worker runs
// after that apply: the data set then holds the device's values, and no
// window is told that its changes were not stored.
void OfflineControlBehindABusyWorker::AnUploadAfterAWaitingApplyReplacesWhatItStored() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    const std::size_t notStored = UserDialogsWith(L"OFFLINEUI_APPLY_NOT_STORED");
    HoldTheWorker();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    const auto uploads = UploadsFinished();
    EXPECT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                  return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U-1").Get(),
                                                                                     Bstr(L"").Get(), result);
              }),
              L"TRUE");
    Settle();
    LetTheWorkerGo();
    ASSERT_TRUE(WaitUntil([&] { return UploadsFinished() > uploads; }));
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 1.25f);
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_APPLY_NOT_STORED"), notStored);
    ExpectStoredDampingShown(L"1.250");
}

// The user holds the online window's OK down on a method page while the
// frame asks for an upload and cancels it in the queue; the offline window
// builds its views again at the upload's end. The press stays the user's:
// once released, the page takes its answer and the method goes on.
void OfflineControlBehindABusyWorker::AnOkHeldWhileAnotherWindowRebuildsIsTakenByThePage() {
    HoldTheWorker();
    const HWND offline = m_control;
    m_control = m_online->ControlWindow();
    HWND ok = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        ok = FindBelow(CurrentView(), L"ZelmarFdtButton", L"OK");
        return Shown(ok) && ::IsWindowEnabled(ok);
    })) << Dump();
    const HWND offlineView = fixtures::ShownView(offline);
    OnFrame([&] { input::PressLeftButton(ok); });
    const auto uploads = UploadsFinished();
    EXPECT_EQ(AskForUpload(L"U-held"), L"TRUE");
    EXPECT_EQ(CancelAction(L"U-held"), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShownView(offline) != offlineView; }))
        << "the offline window builds its views again at the upload's end";
    Settle();
    EXPECT_EQ(UploadsFinished(), uploads) << "a cancelled upload ends unheard";
    OnFrame([&] { input::ReleaseLeftButton(ok); });
    AnswerPage(L"will be reset", L"OK");
    ASSERT_TRUE(WaitUntil([&] {
        return fixtures::ShowsText(CurrentView(), L"Command executed successfully.");
    })) << Dump();
    Click(L"OK");
    Settle();
    m_control = offline;
}

// Three windows share the edits while the worker is busy: C applies them all,
// then A is cancelled with Yes, which finds nothing left to discard, then B
// presses OK. Everything is stored by C's apply; no window is told that its
// changes were discarded, and B closes once its own apply has run.
void OfflineControlBehindABusyWorker::ACancelAfterAnotherWindowsApplyDiscardsNothingOfIt() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    HoldTheWorker();
    const HWND a = m_control;
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    std::unique_ptr<fixtures::FrameControlSite> b = OpenSecondWindow();
    ASSERT_NE(b, nullptr);
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"B-2");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    // C shows both edits as modified: they are pending there too.
    std::unique_ptr<fixtures::FrameControlSite> c = Host(L"2", L"offline-3", m_progId);
    ASSERT_NE(c, nullptr);
    m_control = c->ControlWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    Navigate(L"Signal Condition");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    const std::size_t told = UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS");
    const std::size_t closeRequests = CloseRequests();
    Press(L"Apply");
    m_control = a;
    AnswerDiscardQuestion(L"buttonYes");
    Press(L"Cancel");
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    m_control = b->ControlWindow();
    Press(L"OK");

    LetTheWorkerGo();
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 2))
        << "B's OK closes it";
    Settle();
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS"), told);
    EXPECT_EQ(CommittedFloat(damping), 2.5f);
    OnFrame([&] { EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), L"B-2     "); });
    const std::vector<fixtures::ContainerCall> closes =
        m_frame->Container().Calls(L"CloseActiveXControlRequest");
    ASSERT_EQ(closes.size(), closeRequests + 2);
    EXPECT_EQ(closes[closeRequests].first, L"offline-1");
    EXPECT_EQ(closes[closeRequests + 1].first, L"offline-2");

    ReleaseControl(*b);
    b.reset();
    m_control = c->ControlWindow();
    ExpectStoredDampingShown(L"2.500");
    ReleaseControl(*c);
    c.reset();
    m_control = a;
}

// OK pressed again while the apply of the first waits: the window closes
// once, when that apply is stored, not before.
void OfflineControlBehindABusyWorker::OkPressedTwiceClosesTheWindowOnlyOnceItsApplyIsStored() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    HoldTheWorker();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    const std::size_t closeRequests = CloseRequests();
    Press(L"OK");
    Press(L"OK");
    // A close request goes to the frame by the DTM's decoupled road: none
    // may come while the apply waits.
    EXPECT_FALSE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1,
                                                   std::chrono::seconds(1)))
        << "nothing is stored yet";
    LetTheWorkerGo();
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    EXPECT_EQ(CommittedFloat(damping), 2.5f);
}

// A second window takes an entry after the first window's apply was asked
// for. Once that apply is stored, the entry is still the second window's:
// the frame's close of it discards the entry, and the first window shows
// the applied value as stored.
void OfflineControlBehindABusyWorker::AnEntryTypedAfterAnotherWindowsApplyGoesWithItsWindow() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    HoldTheWorker();
    const HWND a = m_control;
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    std::unique_ptr<fixtures::FrameControlSite> b = OpenSecondWindow();
    ASSERT_NE(b, nullptr);
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"3.5"));
    m_control = a;
    LetTheWorkerGo();
    ASSERT_TRUE(WaitUntil([&] { return CommittedFloat(damping) == 2.5f; }));
    Settle();
    ReleaseControl(*b);
    b.reset();
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 2.5f);
    ExpectStoredDampingShown(L"2.500");
}

// The audit trail records what an apply stored, once it is stored. An entry
// typed after the apply was asked for and then discarded leaves no record;
// an entry typed after another window's discard was asked for is recorded
// by the apply that stores it, from the value stored before.
void OfflineControlBehindABusyWorker::AnApplyRecordsInTheAuditTrailWhatItStored() {
    const auto recordedSince = [&](std::size_t from) {
        const std::vector<std::wstring> all = RecordedChanges();
        return std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    std::size_t recorded = RecordedChanges().size();
    HoldTheWorker();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    Type(EditOf(L"Pressure damping value"), L"3.5");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    const std::size_t closeRequests = CloseRequests();
    AnswerDiscardQuestion(L"buttonYes");
    Press(L"Cancel");
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    ReleaseControl(*m_site);
    LetTheWorkerGo();
    Settle();
    EXPECT_EQ(recordedSince(recorded), (std::vector<std::wstring>{L"pressureDampingValue: 0.000 -> 2.500"}))
        << "the discarded entry leaves no record";

    recorded = RecordedChanges().size();
    Reopen();
    const HWND first = m_control;
    HoldTheWorker();
    std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"B-2");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    AnswerDiscardQuestion(L"buttonYes");
    Press(L"Cancel");
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 2));
    ReleaseControl(*second);
    second.reset();
    m_control = first;
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"4.5"));
    Press(L"Apply");
    LetTheWorkerGo();
    Settle();
    EXPECT_EQ(recordedSince(recorded), (std::vector<std::wstring>{L"pressureDampingValue: 2.500 -> 4.500"}))
        << "the entry typed after the discard was asked for is recorded";
}

// A second window's discard is asked for while the worker is busy; the first
// window then types a value, which an apply stores: another window's or its
// own. The discard dropped nothing of the first window, which is not told
// that its changes were discarded, and shows the value as stored.
void OfflineControlBehindABusyWorker::ADiscardIsToldOnlyToTheWindowsWhoseEntriesItDropped() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const struct {
        const char* name;
        bool appliedByAnotherWindow;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {{"another window's apply", true, L"2.5", L"2.500"},
                 {"its own apply", false, L"3.5", L"3.500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoldTheWorker();
        const HWND first = m_control;
        std::unique_ptr<fixtures::FrameControlSite> discarding = OpenSecondWindow();
        ASSERT_NE(discarding, nullptr);
        Navigate(L"Device Information");
        Type(EditOf(L"Tag"), L"B-2");
        ASSERT_TRUE(WaitUntilApplyIsEnabled());
        const std::size_t closeRequests = CloseRequests();
        AnswerDiscardQuestion(L"buttonYes");
        Press(L"Cancel");
        EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
        ReleaseControl(*discarding);
        discarding.reset();

        m_control = first;
        ASSERT_NO_FATAL_FAILURE(TypeDamping(c.typed));
        const std::size_t told = UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS");
        std::unique_ptr<fixtures::FrameControlSite> applying;
        if (c.appliedByAnotherWindow) {
            applying = Host(L"2", L"offline-3", m_progId);
            ASSERT_NE(applying, nullptr);
            m_control = applying->ControlWindow();
            ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
            Navigate(L"Signal Condition");
            ASSERT_TRUE(WaitUntilApplyIsEnabled()) << "the first window's entry is pending there too";
        }
        Press(L"Apply");
        m_control = first;
        LetTheWorkerGo();
        Settle();
        EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS"), told);
        EXPECT_EQ(CommittedFloat(damping), std::stof(c.typed));
        ExpectStoredDampingShown(c.shown);
        if (applying)
            ReleaseControl(*applying);
    }
}

// OK waits for the busy worker; the engineer then types another value in the
// same window and presses Apply. Apply keeps a window open: once both
// applies are stored it stays, showing the last value as stored.
void OfflineControlBehindABusyWorker::ApplyAfterAWaitingOkKeepsTheWindowOpen() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    HoldTheWorker();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    const std::size_t closeRequests = CloseRequests();
    Press(L"OK");
    Type(EditOf(L"Pressure damping value"), L"3.5");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    Press(L"Apply");
    LetTheWorkerGo();
    ASSERT_TRUE(WaitUntil([&] { return CommittedFloat(damping) == 3.5f; }));
    Settle();
    EXPECT_EQ(CloseRequests(), closeRequests);
    ExpectStoredDampingShown(L"3.500");
}

// A window opened while another's apply waits for the busy worker shows the
// applied value as being stored, not as modified: nothing is pending there,
// and its Cancel asks nothing and discards none of it.
void OfflineControlBehindABusyWorker::AWindowOpenedWhileAnApplyWaitsShowsItsValueAsStored() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    HoldTheWorker();
    const HWND first = m_control;
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    ExpectStoredDampingShown(L"2.500");
    CancelClosesWithoutAQuestion(second, first);
    LetTheWorkerGo();
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 2.5f);
    ExpectStoredDampingShown(L"2.500");
}

// Apply, then the value typed back to the stored one and applied again, all
// while the worker is busy: the data set ends with what the last apply was
// asked to store.
void OfflineControlBehindABusyWorker::AValueTypedBackAndAppliedAgainIsTheOneStored() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const float stored = CommittedFloat(damping);
    HoldTheWorker();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    Type(EditOf(L"Pressure damping value"), L"0");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    Press(L"Apply");
    LetTheWorkerGo();
    Settle();
    EXPECT_EQ(CommittedFloat(damping), stored);
    ExpectStoredDampingShown(L"0.000");
}

// The frame asks for an upload while another window's method page holds the
// worker. A window opened meanwhile takes no entry: its fields are
// read-only, and what the engineer types there changes nothing; Apply stays off. Once the upload has run,
// every window shows the device's values as stored with nothing pending, a window opened afterwards stores
// nothing on OK, a download asks about nothing, and the saved data set
// holds the device's values.
void OfflineControlBehindABusyWorker::AnUploadLeavesNoValueNobodyTypedAsAnEdit() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    const std::size_t recorded = RecordedChanges().size();
    const std::size_t questions = UserDialogsWith(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA");
    const HWND first = m_control;
    const auto uploads = UploadsFinished();
    std::unique_ptr<fixtures::FrameControlSite> second =
        TypeWhileAnUploadWaits(L"Signal Condition", L"Pressure damping value", L"2.5");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(TakesEntries(EditOf(L"Pressure damping value")))
        << "opened while the upload holds the data set";
    EXPECT_EQ(TextOf(EditOf(L"Pressure damping value")), L"0.000");
    EXPECT_FALSE(Enabled(Button(L"Apply")));
    ASSERT_NO_FATAL_FAILURE(LetTheTransfersRun(uploads + 1));
    ExpectTheUploadedDampingIn(second, first);
    std::unique_ptr<fixtures::FrameControlSite> later = OpenSecondWindow();
    ASSERT_NE(later, nullptr);
    ExpectStoredDampingShown(L"1.250");
    const std::size_t closeRequests = CloseRequests();
    Press(L"OK");
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 1.25f) << "an OK with nothing pending stores nothing";
    EXPECT_EQ(RecordedChangesSince(recorded), std::vector<std::wstring>{}) << "no apply changed a value";
    ReleaseControl(*later);
    later.reset();
    m_control = first;
    ASSERT_NO_FATAL_FAILURE(Download(L"D-1"));
    EXPECT_EQ(UserDialogsWith(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"), questions) << "nothing to discard";
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 1.25f);
    EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 1.25f);
}

// A window open when the frame asks for an upload takes no entry from the
// upload's start notification on, while the upload waits for the worker and
// while it runs: its fields and commands are off until the upload's end.
void OfflineControlBehindABusyWorker::AWindowTakesNoEntryWhileAnUploadWaits() {
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    Navigate(L"Signal Condition");
    ASSERT_TRUE(TakesEntries(EditOf(L"Pressure damping value")));
    HoldTheWorker();
    const auto uploads = UploadsFinished();
    EXPECT_EQ(AskForUpload(L"U-1"), L"TRUE");
    Settle();
    EXPECT_FALSE(TakesEntries(EditOf(L"Pressure damping value"))) << "no entry while the upload waits";
    for (const wchar_t* command : {L"OK", L"Cancel", L"Apply"})
        EXPECT_FALSE(Enabled(Button(command))) << WideToUtf8(command);
    ASSERT_NO_FATAL_FAILURE(LetTheTransfersRun(uploads + 1));
    ExpectStoredDampingShown(L"1.250");
    EXPECT_TRUE(TakesEntries(EditOf(L"Pressure damping value")));
    EXPECT_TRUE(Enabled(Button(L"OK")));
}

// An apply waits, the frame asks for an upload, and a second window tries an
// entry of another value and its Apply. The upload replaces what the first
// apply stored, and nothing after it stores that value again: the stored and
// the saved damping are the device's, the audit trail credits the first
// apply alone, and a download sends the device's value back.
void OfflineControlBehindABusyWorker::AnUploadBetweenTwoAppliesIsNotUndoneByTheLater() {
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    const std::size_t recorded = RecordedChanges().size();
    const HWND first = m_control;
    HoldTheWorker();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    const auto uploads = UploadsFinished();
    EXPECT_EQ(AskForUpload(L"U-1"), L"TRUE");
    Settle();
    std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"B7");
    Settle();
    Press(L"Apply");
    ASSERT_NO_FATAL_FAILURE(LetTheTransfersRun(uploads + 1));
    ExpectTheUploadedDampingIn(second, first);
    EXPECT_EQ(RecordedChangesSince(recorded),
              (std::vector<std::wstring>{L"pressureDampingValue: 0.000 -> 2.500"}));
    ASSERT_NO_FATAL_FAILURE(Download(L"D-1"));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 1.25f);
    EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 1.25f);
}

// A value the upload does not read (written only) typed while the upload
// waits is not taken: the upload leaves it as stored, a Cancel asks
// nothing, the saved data set and a later download keep the stored value.
void OfflineControlBehindABusyWorker::AValueTheUploadDoesNotReadIsNotStoredByIt() {
    const HWND first = m_control;
    ExpectStoredShown(L"HART Output", L"Number of response preambles", L"5");
    const auto uploads = UploadsFinished();
    std::unique_ptr<fixtures::FrameControlSite> second =
        TypeWhileAnUploadWaits(L"HART Output", L"Number of response preambles", L"7");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(Enabled(Button(L"Apply")));
    ASSERT_NO_FATAL_FAILURE(LetTheTransfersRun(uploads + 1));
    ExpectStoredShown(L"HART Output", L"Number of response preambles", L"5");
    CancelClosesWithoutAQuestion(second, first);
    EXPECT_EQ(ReloadedText(L"response_preambles"), L"5");
    ASSERT_NO_FATAL_FAILURE(Download(L"D-1"));
    EXPECT_EQ(m_transmitter.Value("response_preambles"), std::vector<std::uint8_t>{5});
}

// The frame asks for two transfers while the worker is held: they run in
// the order asked, each behind the one before. Stored damping 0.75, the
// device's 1.25: an upload and then a download leave 1.25 in both; a
// download and then an upload leave the data set's 0.75 in both.
void OfflineControlBehindABusyWorker::TransfersRunInTheOrderTheFrameAskedForThem() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const struct {
        const char* name;
        bool uploadFirst;
        float both; // what the device and the data set hold afterwards
    } orders[] = {{"an upload, then a download", true, 1.25f}, {"a download, then an upload", false, 0.75f}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
        ASSERT_NO_FATAL_FAILURE(TypeDamping(L"0.75"));
        Press(L"Apply");
        Settle();
        ASSERT_EQ(CommittedFloat(damping), 0.75f);
        HoldTheWorker();
        const auto uploads = UploadsFinished();
        const auto downloads = DownloadsFinished();
        const std::size_t events = m_frame->Events().size();
        const std::wstring round = std::to_wstring(&order - orders);
        if (order.uploadFirst) {
            EXPECT_EQ(AskForUpload(L"U-" + round), L"TRUE");
            EXPECT_EQ(AskForDownload(L"D-" + round), L"TRUE");
        } else {
            EXPECT_EQ(AskForDownload(L"D-" + round), L"TRUE");
            EXPECT_EQ(AskForUpload(L"U-" + round), L"TRUE");
        }
        Settle();
        ASSERT_NO_FATAL_FAILURE(LetTheTransfersRun(uploads + 1, downloads + 1));
        std::vector<std::wstring> ends;
        const std::vector<fixtures::FrameEvent> all = m_frame->Events();
        for (std::size_t place = events; place < all.size(); ++place)
            if (all[place].method == L"OnUploadFinished" || all[place].method == L"OnDownloadFinished")
                ends.push_back(all[place].method);
        EXPECT_EQ(ends, order.uploadFirst
                            ? (std::vector<std::wstring>{L"OnUploadFinished", L"OnDownloadFinished"})
                            : (std::vector<std::wstring>{L"OnDownloadFinished", L"OnUploadFinished"}));
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), order.both);
        EXPECT_EQ(CommittedFloat(damping), order.both);
        EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), order.both);
    }
}

// An upload cancelled while it waits for the worker, or one the user
// declines to download over, gives the edit copy back at once: the window
// takes an entry again while the worker is still held, and its apply is
// stored once the worker goes on.
void OfflineControlBehindABusyWorker::AnEndedTransferRequestGivesTheEditCopyBack() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    HoldTheWorker();
    EXPECT_EQ(AskForUpload(L"U-1"), L"TRUE");
    EXPECT_EQ(CancelAction(L"U-1"), L"TRUE");
    Settle();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    m_frame->Container().ScriptAnswerTo(L"UserDialog", GetLanguageText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"),
                                        S_OK,
                                        L"<FDT><UserMessageAnswer resultMessage='buttonCancel'/></FDT>");
    EXPECT_EQ(AskForDownload(L"D-1"), L"FALSE");
    Settle();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"3.5"));
    Press(L"Apply");
    LetTheWorkerGo();
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 3.5f);
    ExpectStoredDampingShown(L"3.500");
    EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 3.5f);
}

// The audit trail records what happened to each data set. An online entry
// the device refuses records nothing, and an offline apply after it records
// what it stored alone. An online write the device takes is recorded once it
// took it, from the device's value, without an offline apply; an offline
// discard then drops nothing of it, and the next apply adds only its own.
void OfflineControlBehindABusyWorker::TheAuditTrailRecordsWhatEachDataSetTook() {
    const HWND offline = m_control;
    const auto inOnline = [&](const wchar_t* typed) {
        m_control = m_online->ControlWindow();
        Navigate(L"Process Variables");
        Type(EditOf(L"Pressure damping value"), typed);
        Settle();
        m_control = offline;
    };
    std::size_t recorded = RecordedChanges().size();
    m_transmitter.SetWriteProtected(true);
    ASSERT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f) << "as the online window read it";
    inOnline(L"3.3");
    m_transmitter.SetWriteProtected(false);
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
    Press(L"Apply");
    Settle();
    EXPECT_EQ(RecordedChangesSince(recorded),
              (std::vector<std::wstring>{L"pressureDampingValue: 0.000 -> 2.500"}));

    recorded = RecordedChanges().size();
    inOnline(L"4.4");
    const std::wstring written = L"pressureDampingValue: 0.500 -> 4.400";
    EXPECT_EQ(RecordedChangesSince(recorded), std::vector<std::wstring>{written}) << "recorded once taken";
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"3.5"));
    const std::size_t closeRequests = CloseRequests();
    AnswerDiscardQuestion(L"buttonYes");
    Press(L"Cancel");
    EXPECT_TRUE(m_frame->Container().WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    ReleaseControl(*m_site);
    Settle();
    EXPECT_EQ(RecordedChangesSince(recorded), std::vector<std::wstring>{written})
        << "the discard drops nothing";
    Reopen();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"4.5"));
    Press(L"Apply");
    Settle();
    EXPECT_EQ(RecordedChangesSince(recorded),
              (std::vector<std::wstring>{written, L"pressureDampingValue: 2.500 -> 4.500"}));
    EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 4.5f);
}

// The frame asks for a transfer while the engineer presses Apply or OK: the
// press reaches the window before the transfer's start does, after the
// transfer took the window's entry away (the upload at once, the download
// once the user agreed), also when the frame cancelled the transfer before
// the press, while it waited. Its apply stores nothing, and the window says
// so, whatever the transfer does then; an OK leaves it open. The stored,
// shown and saved damping is the stored one, and the device keeps its own.
void OfflineControlBehindABusyWorker::AnApplyPressedAsATransferTookItsEntriesSaysItStoredNothing() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    m_frame->Container().ScriptAnswerTo(L"UserDialog", GetLanguageText(L"DOWNLOAD_SERVICE_UNAPPLIED_DATA"),
                                        S_OK, L"<FDT><UserMessageAnswer resultMessage='buttonOk'/></FDT>");
    enum class Cancel { None, AfterThePress, BeforeThePress };
    const struct {
        const char* name;
        const wchar_t* press;
        bool upload;
        Cancel cancel;
        float stored; // afterwards
    } cases[] = {
        {"Apply, an upload cancelled", L"Apply", true, Cancel::AfterThePress, 0.0f},
        {"OK, an upload cancelled", L"OK", true, Cancel::AfterThePress, 0.0f},
        {"Apply, an upload cancelled before it", L"Apply", true, Cancel::BeforeThePress, 0.0f},
        {"OK, an upload cancelled before it", L"OK", true, Cancel::BeforeThePress, 0.0f},
        {"Apply, an upload", L"Apply", true, Cancel::None, 1.25f},
        {"OK, a download cancelled", L"OK", false, Cancel::AfterThePress, 1.25f},
        {"OK, a download cancelled before it", L"OK", false, Cancel::BeforeThePress, 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring invokeId = std::wstring(c.upload ? L"U-" : L"D-") + std::to_wstring(&c - cases);
        const std::size_t notStored = UserDialogsWith(L"OFFLINEUI_APPLY_NOT_STORED");
        const std::size_t closeRequests = CloseRequests();
        const auto uploads = UploadsFinished();
        const auto downloads = DownloadsFinished();
        HoldTheWorker();
        ASSERT_NO_FATAL_FAILURE(TypeDamping(L"2.5"));
        const HWND button = Button(c.press);
        ASSERT_NE(button, nullptr);
        // The button's own click, handled before the frame's thread takes the transfer's start.
        OnFrame([&] {
            const ComPtr<IDtmOnlineParameter> online = m_dtm.As<IDtmOnlineParameter>();
            VARIANT_BOOL accepted = VARIANT_FALSE;
            EXPECT_EQ(c.upload ? online->UploadRequest(Bstr(invokeId).Get(), Bstr(L"").Get(), &accepted)
                               : online->DownloadRequest(Bstr(invokeId).Get(), Bstr(L"").Get(), &accepted),
                      S_OK);
            EXPECT_EQ(accepted, VARIANT_TRUE);
            if (c.cancel == Cancel::BeforeThePress) {
                EXPECT_EQ(online->CancelAction(Bstr(invokeId).Get(), &accepted), S_OK);
                EXPECT_EQ(accepted, VARIANT_TRUE);
            }
            ::SendMessage(button, BM_CLICK, 0, 0);
        });
        if (c.cancel == Cancel::AfterThePress) {
            EXPECT_EQ(CancelAction(invokeId), L"TRUE");
        }
        Settle();
        ASSERT_NO_FATAL_FAILURE(LetTheTransfersRun(uploads + (c.upload && c.cancel == Cancel::None ? 1 : 0)));
        EXPECT_EQ(DownloadsFinished(), downloads);
        EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_APPLY_NOT_STORED"), notStored + 1)
            << "the window says that its apply stored nothing";
        EXPECT_EQ(CloseRequests(), closeRequests) << "the window stays open";
        EXPECT_EQ(CommittedFloat(damping), c.stored);
        const std::wstring shown = c.stored == 0.0f ? L"0.000" : L"1.250";
        ExpectStoredDampingShown(shown.c_str());
        EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), c.stored);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 1.25f) << "nothing was downloaded";
    }
}

// The worker is busy; the frame asks for a download of the data set (damping
// 0.75) and an online window writes damping 3.3, in either order. Each runs in its turn: the device ends with
// what the later one sent, the online window shows it, the download is told a success, and the saved data set
// keeps the damping the download sent.
void OfflineControlBehindABusyWorker::AnOnlineWriteAndADownloadRunInTheOrderAsked() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    ASSERT_NO_FATAL_FAILURE(Upload(L"U-start"));
    ShowOnlineDamping();
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"0.75"));
    Press(L"Apply");
    Settle();
    ASSERT_EQ(CommittedFloat(damping), 0.75f);
    const struct {
        const char* name;
        bool writeFirst;
        float device; // afterwards
        const wchar_t* shownOnline;
    } cases[] = {
        {"the download asked first", false, 3.3f, L"3.300"},
        {"the write asked first", true, 0.75f, L"0.750"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetFloatValue("pressureDampingValue", 0.5f);
        const auto downloads = DownloadsFinished();
        const std::size_t writes = Received(34);
        ASSERT_NO_FATAL_FAILURE(HoldTheWorkerFromTheThirdWindow());
        if (c.writeFirst)
            WriteDampingOnline(L"3.3");
        EXPECT_EQ(AskForDownload(L"D-" + std::to_wstring(&c - cases)), L"TRUE");
        if (!c.writeFirst)
            WriteDampingOnline(L"3.3");
        AnswerTheThirdWindowsPage();
        ASSERT_TRUE(WaitUntil([&] { return DownloadsFinished() > downloads && Received(34) > writes + 1; }));
        Settle();
        EXPECT_EQ(m_frame->Events(L"OnDownloadFinished").back().second, L"true");
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), c.device);
        std::wstring shown;
        EXPECT_TRUE(WaitUntil([&] { return (shown = OnlineDampingShown()) == c.shownOnline; }))
            << WideToUtf8(shown);
        EXPECT_EQ(CommittedFloat(damping), 0.75f);
        EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 0.75f);
    }
}

// The engineer types a value into the offline window and has not confirmed
// it when the frame asks for an upload (the device holds 1.25) or a download
// (the data set holds 1.25). The window hands the text to the DTM as the
// transfer starts: the DTM takes nothing while the transfer holds the data
// set, and the field keeps the text and says why. Nothing was pending, so
// nothing is asked; the transfer leaves 1.25 in the data set and the device.
void OfflineControlBehindABusyWorker::TextTypedAsATransferIsAskedIsAnsweredByTheDtm() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    ASSERT_NO_FATAL_FAILURE(Upload(L"U-start"));
    ASSERT_NO_FATAL_FAILURE(TypeDamping(L"0.75"));
    Press(L"Apply");
    Settle();
    const struct {
        const char* name;
        bool upload;
        float both; // what the device and the data set hold afterwards
        const wchar_t* shown;
    } cases[] = {{"an upload", true, 1.25f, L"1.250"}, {"a download", false, 1.25f, L"1.250"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetFloatValue("pressureDampingValue", c.upload ? 1.25f : 0.5f);
        if (!c.upload) {
            ASSERT_NO_FATAL_FAILURE(TypeDamping(L"1.25"));
            Press(L"Apply");
            Settle();
        }
        const std::size_t notTaken = UserDialogs();
        const auto uploads = UploadsFinished();
        const auto downloads = DownloadsFinished();
        HoldTheWorker();
        Navigate(L"Signal Condition");
        const HWND field = EditOf(L"Pressure damping value");
        ASSERT_NE(field, nullptr) << Dump();
        Settle();
        OnFrame([&] { fixtures::TypeOver(field, L"2.5"); });
        const std::wstring invokeId = (c.upload ? L"U-" : L"D-") + std::to_wstring(&c - cases);
        EXPECT_EQ(c.upload ? AskForUpload(invokeId) : AskForDownload(invokeId), L"TRUE");
        Settle();
        EXPECT_EQ(TextOf(field), L"2.5");
        EXPECT_NE(IconTipOf(field).find(GetLanguageText(L"OFFLINE_EDITS_HELD_FOR_TRANSFER")),
                  std::wstring::npos)
            << "the field says why the text was not taken: " << WideToUtf8(IconTipOf(field));
        EXPECT_FALSE(TakesEntries(field));
        EXPECT_FALSE(Enabled(Button(L"Apply")));
        EXPECT_EQ(UserDialogs(), notTaken) << "no question: nothing was pending";
        LetTheWorkerGo();
        ASSERT_TRUE(WaitUntil(
            [&] { return c.upload ? UploadsFinished() > uploads : DownloadsFinished() > downloads; }));
        Settle();
        ExpectStoredDampingShown(c.shown);
        EXPECT_EQ(CommittedFloat(damping), c.both);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), c.both);
        EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), c.both);
    }
}

// The frame asks for an upload while the worker is busy; a second window
// opens, then the frame asks for a download, and the worker is held again
// between the two. Both windows take no entry, with their commands off,
// from the upload's request until the download, the last transfer, has
// ended: the window opened between them too, also once the upload ended.
// The data set and the device end with the device's values.
void OfflineControlBehindABusyWorker::AWindowOpenedBetweenTwoTransfersTakesNoEntryUntilTheLastEnds() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    const HWND first = m_control;
    const auto readOnly = [&](const char* when) {
        Navigate(L"Signal Condition");
        EXPECT_FALSE(TakesEntries(EditOf(L"Pressure damping value"))) << when;
        for (const wchar_t* command : {L"OK", L"Cancel", L"Apply"})
            EXPECT_FALSE(Enabled(Button(command))) << when << " " << WideToUtf8(command);
    };
    const auto uploads = UploadsFinished();
    const auto downloads = DownloadsFinished();
    ASSERT_NO_FATAL_FAILURE(HoldTheWorkerFromTheThirdWindow());
    EXPECT_EQ(AskForUpload(L"U-1"), L"TRUE");
    Settle();
    std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    const HWND between = m_control;
    readOnly("opened while the upload waits");
    // The third window's next method waits behind the upload, the download behind it.
    ++m_holds;
    ASSERT_EQ(FromInterface([&] { return ThirdWindow().CallMethod(L"leave_trim_mode"); }), L"TRUE");
    EXPECT_EQ(AskForDownload(L"D-1"), L"TRUE");
    Settle();
    const std::size_t pages = Notifications(kThirdProgId, 5000, 5000).size();
    AnswerTheThirdWindowsPage();
    ASSERT_TRUE(WaitUntil([&] {
        return UploadsFinished() > uploads && Notifications(kThirdProgId, 5000, 5000).size() > pages;
    }));
    Settle();
    EXPECT_EQ(DownloadsFinished(), downloads) << "the download waits";
    for (const HWND window : {between, first}) {
        m_control = window;
        readOnly("the upload ended, the download waits");
    }
    AnswerTheThirdWindowsPage();
    ASSERT_TRUE(WaitUntil([&] { return DownloadsFinished() > downloads; }));
    Settle();
    for (const HWND window : {between, first}) {
        m_control = window;
        ExpectStoredDampingShown(L"1.250");
        EXPECT_TRUE(TakesEntries(EditOf(L"Pressure damping value")));
        EXPECT_TRUE(Enabled(Button(L"OK")));
        EXPECT_TRUE(Enabled(Button(L"Cancel")));
    }
    m_control = between;
    ReleaseControl(*second);
    second.reset();
    m_control = first;
    EXPECT_EQ(CommittedFloat(damping), 1.25f);
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 1.25f);
    EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 1.25f);
}

// Every pair of device work (an online write, an offline apply, an upload, a
// download and a device method) asked in either order while the worker is
// busy runs in the order asked, as the frame's records show. An apply asked
// after a transfer finds the data set held: its entry is refused, and only
// the transfer runs. The device and the data set end as the work left them
// in that order.
void OfflineControlBehindABusyWorker::DeviceWorkRunsInTheOrderAsked() {
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    ASSERT_NO_FATAL_FAILURE(Upload(L"U-start"));
    const std::pair<Work, const char*> kinds[] = {{Work::Write, "an online write"},
                                                  {Work::Apply, "an offline apply"},
                                                  {Work::Upload, "an upload"},
                                                  {Work::Download, "a download"},
                                                  {Work::Method, "a method"}};
    const auto transfer = [](Work work) { return work == Work::Upload || work == Work::Download; };
    int round = 0;
    for (const auto& [asked, askedName] : kinds)
        for (const auto& [next, nextName] : kinds) {
            if (asked == next)
                continue;
            SCOPED_TRACE(std::string(askedName) + ", then " + nextName);
            ++round;
            const float written = static_cast<float>(round) + 0.25f;
            const float applied = static_cast<float>(round) + 0.5f;
            float device = static_cast<float>(round) + 0.125f;
            float stored = CommittedFloat(damping);
            m_transmitter.SetFloatValue("pressureDampingValue", device);
            const auto text = [](float value) {
                wchar_t shown[16];
                std::swprintf(shown, std::size(shown), L"%.3f", static_cast<double>(value));
                return std::wstring(shown);
            };
            const auto uploads = UploadsFinished();
            const auto downloads = DownloadsFinished();
            const std::size_t saves = m_frame->Container().Calls(L"SaveRequest").size();
            const std::size_t writes = Received(34);
            const std::size_t resets = Received(38);
            ASSERT_NO_FATAL_FAILURE(HoldTheWorkerFromTheThirdWindow());
            const std::uint64_t from = fixtures::NextRecordNumber();
            std::vector<Work> expected;
            for (const Work work : {asked, next}) {
                const std::wstring id = std::to_wstring(round);
                switch (work) {
                case Work::Write:
                    WriteDampingOnline(text(written));
                    break;
                case Work::Apply:
                    Navigate(L"Signal Condition");
                    Type(EditOf(L"Pressure damping value"), text(applied));
                    if (transfer(asked)) {
                        EXPECT_FALSE(Enabled(Button(L"Apply"))) << "the data set is held";
                        continue;
                    }
                    ASSERT_TRUE(WaitUntilApplyIsEnabled());
                    Press(L"Apply");
                    break;
                case Work::Upload:
                    EXPECT_EQ(AskForUpload(L"U-" + id), L"TRUE");
                    break;
                case Work::Download:
                    EXPECT_EQ(AskForDownload(L"D-" + id), L"TRUE");
                    break;
                case Work::Method:
                    EXPECT_EQ(FromInterface([&] { return ThirdWindow().CallMethod(L"reset_device_flag"); }),
                              L"TRUE");
                    break;
                }
                expected.push_back(work);
            }
            AnswerTheThirdWindowsPage();
            const auto ran = [&](Work work) {
                switch (work) {
                case Work::Write:
                    return Received(34) > writes;
                case Work::Apply:
                    return m_frame->Container().Calls(L"SaveRequest").size() > saves;
                case Work::Upload:
                    return UploadsFinished() > uploads;
                case Work::Download:
                    return DownloadsFinished() > downloads;
                case Work::Method:
                    return Received(38) > resets;
                }
                return false;
            };
            ASSERT_TRUE(WaitUntil([&] { return std::ranges::all_of(expected, ran); }));
            Settle();
            EXPECT_EQ(WorkRunSince(from), expected);
            for (const Work work : expected) {
                if (work == Work::Write)
                    device = written;
                else if (work == Work::Apply)
                    stored = applied;
                else if (work == Work::Upload)
                    stored = device;
                else if (work == Work::Download)
                    device = stored;
            }
            EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), device);
            EXPECT_EQ(CommittedFloat(damping), stored);
            ExpectStoredDampingShown(text(stored).c_str());
        }
}

// Every case runs one script: the offline window and the online one open,
// the case's steps (most of them while the online window's method page holds
// the worker), and the frame's release of both windows and the DTM.
struct BusyWorkerCase {
    const char* name;
    void (OfflineControlBehindABusyWorker::*steps)();
    bool installedSettings = false; // the settings the DTM is installed with
    bool virtualClock = false;      // time runs on the test's clock
};

const BusyWorkerCase kBusyWorkerCases[] = {
    {"AnApplyStoresWhatWasPendingWhenItWasAskedFor",
     &OfflineControlBehindABusyWorker::AnApplyStoresWhatWasPendingWhenItWasAskedFor},
    {"AnApplyPressedBeforeATransferIsStoredBeforeIt",
     &OfflineControlBehindABusyWorker::AnApplyPressedBeforeATransferIsStoredBeforeIt, true, true},
    {"AnUploadAfterAWaitingApplyReplacesWhatItStored",
     &OfflineControlBehindABusyWorker::AnUploadAfterAWaitingApplyReplacesWhatItStored},
    {"AnOkHeldWhileAnotherWindowRebuildsIsTakenByThePage",
     &OfflineControlBehindABusyWorker::AnOkHeldWhileAnotherWindowRebuildsIsTakenByThePage},
    {"ACancelAfterAnotherWindowsApplyDiscardsNothingOfIt",
     &OfflineControlBehindABusyWorker::ACancelAfterAnotherWindowsApplyDiscardsNothingOfIt},
    {"OkPressedTwiceClosesTheWindowOnlyOnceItsApplyIsStored",
     &OfflineControlBehindABusyWorker::OkPressedTwiceClosesTheWindowOnlyOnceItsApplyIsStored},
    {"AnEntryTypedAfterAnotherWindowsApplyGoesWithItsWindow",
     &OfflineControlBehindABusyWorker::AnEntryTypedAfterAnotherWindowsApplyGoesWithItsWindow},
    {"AnApplyRecordsInTheAuditTrailWhatItStored",
     &OfflineControlBehindABusyWorker::AnApplyRecordsInTheAuditTrailWhatItStored},
    {"ADiscardIsToldOnlyToTheWindowsWhoseEntriesItDropped",
     &OfflineControlBehindABusyWorker::ADiscardIsToldOnlyToTheWindowsWhoseEntriesItDropped},
    {"ApplyAfterAWaitingOkKeepsTheWindowOpen",
     &OfflineControlBehindABusyWorker::ApplyAfterAWaitingOkKeepsTheWindowOpen},
    {"AWindowOpenedWhileAnApplyWaitsShowsItsValueAsStored",
     &OfflineControlBehindABusyWorker::AWindowOpenedWhileAnApplyWaitsShowsItsValueAsStored},
    {"AValueTypedBackAndAppliedAgainIsTheOneStored",
     &OfflineControlBehindABusyWorker::AValueTypedBackAndAppliedAgainIsTheOneStored},
    {"AnUploadLeavesNoValueNobodyTypedAsAnEdit",
     &OfflineControlBehindABusyWorker::AnUploadLeavesNoValueNobodyTypedAsAnEdit},
    {"AWindowTakesNoEntryWhileAnUploadWaits",
     &OfflineControlBehindABusyWorker::AWindowTakesNoEntryWhileAnUploadWaits},
    {"AnUploadBetweenTwoAppliesIsNotUndoneByTheLater",
     &OfflineControlBehindABusyWorker::AnUploadBetweenTwoAppliesIsNotUndoneByTheLater},
    {"AValueTheUploadDoesNotReadIsNotStoredByIt",
     &OfflineControlBehindABusyWorker::AValueTheUploadDoesNotReadIsNotStoredByIt},
    {"TransfersRunInTheOrderTheFrameAskedForThem",
     &OfflineControlBehindABusyWorker::TransfersRunInTheOrderTheFrameAskedForThem},
    {"AnEndedTransferRequestGivesTheEditCopyBack",
     &OfflineControlBehindABusyWorker::AnEndedTransferRequestGivesTheEditCopyBack},
    {"TheAuditTrailRecordsWhatEachDataSetTook",
     &OfflineControlBehindABusyWorker::TheAuditTrailRecordsWhatEachDataSetTook},
    {"AnApplyPressedAsATransferTookItsEntriesSaysItStoredNothing",
     &OfflineControlBehindABusyWorker::AnApplyPressedAsATransferTookItsEntriesSaysItStoredNothing},
    {"AnOnlineWriteAndADownloadRunInTheOrderAsked",
     &OfflineControlBehindABusyWorker::AnOnlineWriteAndADownloadRunInTheOrderAsked},
    {"TextTypedAsATransferIsAskedIsAnsweredByTheDtm",
     &OfflineControlBehindABusyWorker::TextTypedAsATransferIsAskedIsAnsweredByTheDtm},
    {"AWindowOpenedBetweenTwoTransfersTakesNoEntryUntilTheLastEnds",
     &OfflineControlBehindABusyWorker::AWindowOpenedBetweenTwoTransfersTakesNoEntryUntilTheLastEnds},
    {"DeviceWorkRunsInTheOrderAsked", &OfflineControlBehindABusyWorker::DeviceWorkRunsInTheOrderAsked},
};

TEST_P(OfflineControlBehindABusyWorker, RunsTheCase) {
    const BusyWorkerCase& c = GetParam();
    if (c.installedSettings)
        UseInstalledSettings();
    if (c.virtualClock)
        UseVirtualClock();
    OpenBoth();
    if (HasFatalFailure())
        return;
    (this->*c.steps)();
    if (HasFatalFailure())
        return;
    ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineControlBehindABusyWorker, ::testing::ValuesIn(kBusyWorkerCases),
                         [](const ::testing::TestParamInfo<BusyWorkerCase>& info) {
                             return info.param.name;
                         });

} // namespace
