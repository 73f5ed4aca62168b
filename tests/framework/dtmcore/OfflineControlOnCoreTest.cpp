// The offline control library as a frame uses it with this DTM: a window
// edits the stored data set, applied on OK.
#include "OfflineControlOnCore.h"
#include "platform/satellite/UserInterfaceCodes.h"

namespace {

using test::FindBelow;
using test::OfflineControlOnCore;
using test::Shown;

TEST_F(OfflineControlOnCore, AValueTypedIntoAParameterIsStoredWhenTheUserPressesOk) {
    Open();
    // This transmitter's parameters hold no evaluation entries; one on the
    // damping value makes its typed write announce itself with 120.
    const std::int32_t id = IdOf(L"pressureDampingValue");
    OnFrame([&] {
        Offline().GetPrimitiveParameter(id)->AddEvaluation(
            std::make_unique<test::CountingEvaluation>(m_evaluated, m_evaluated));
    });
    const HWND apply = Button(L"Apply");
    ASSERT_NE(apply, nullptr) << Dump();
    EXPECT_FALSE(Enabled(apply));
    Navigate(L"Signal Condition");
    const HWND damping = EditOf(L"Pressure damping value");
    ASSERT_NE(damping, nullptr) << Dump();
    const HWND view = CurrentView();
    OnFrame([&] { fixtures::TypeInto(damping, L"2.5"); });
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
    EXPECT_TRUE(WaitUntil([&] { return CurrentView() != view && !::IsWindow(damping); }))
        << "the view is built again";
    const HWND rebuilt = EditOf(L"Pressure damping value");
    EXPECT_EQ(TextOf(rebuilt), L"2.500") << "the rebuilt view shows the value of the edited set";

    const HWND ok = Button(L"OK");
    ASSERT_NE(ok, nullptr);
    OnFrame([&] {
        input::Click(ok);
        RunUntilIdle();
    });
    // OK hands the edits to the DTM's worker and asks the frame to close the control; the worker
    // applies them and asks the frame to save, while the data set stays locked for the control
    // until the frame releases it.
    const fixtures::FrameContainerLog& container = m_frame->Container();
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"CloseActiveXControlRequest").empty(); }));
    EXPECT_EQ(container.Calls(L"CloseActiveXControlRequest").front().first, L"offline-1");
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"SaveRequest").empty(); }));
    EXPECT_EQ(container.Calls(L"LockDataSet").size(), container.Calls(L"UnlockDataSet").size() + 1);
    EXPECT_EQ(CommittedFloat(id), 2.5f);
    // Nothing reached the device.
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);

    ReleaseAndExpectNothingLeft();
}

// What the engineer types into the stored data set is read by the one number
// rule and checked against the limits the device side has (the damping
// takes 0 to 60 s; a number its float would hold as zero is too small for
// it), and a text
// against what the parameter can hold: a refused entry stays in its field
// with the reason at its icon, and nothing is stored or made pending. The
// next entry taken in the field leaves no reason behind.
TEST_F(OfflineControlOnCore, ARefusedEntryStaysShownAndLeavesTheDataSetAsItWas) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const HWND apply = Button(L"Apply");
    ASSERT_NE(apply, nullptr) << Dump();
    const wchar_t* const dampingRange = L"Numeric value must be within 0 and 60";
    const struct {
        const wchar_t* entry;
        const wchar_t* label;
        const wchar_t* typed;
        const wchar_t* reason; // a part of the icon's tooltip
    } refused[] = {
        {L"Signal Condition", L"Pressure damping value", L"2,5", L"use \".\" as the decimal separator"},
        {L"Signal Condition", L"Pressure damping value", L"1,000", L"use \".\" as the decimal separator"},
        {L"Signal Condition", L"Pressure damping value", L"-1", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"75", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"1e2", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"1e-50",
         L"too small for the device's floating-point format"},
        {L"Signal Condition", L"Pressure damping value", L"1e+50", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"-1e+50", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"0x10", L"not a valid floating number"},
        {L"Signal Condition", L"Pressure damping value", L"nan", L"not a valid floating number"},
        {L"Device Information", L"Tag", L"PT-\u00dc1\u00b0", L""},
        {L"Device Information", L"Tag", L"~{}", L""},
        {L"Device Information", L"Tag", L"\uff30\uff34", L""},
    };
    const float storedDamping = CommittedFloat(damping);
    std::wstring storedTag;
    OnFrame([&] { storedTag = Offline().GetParameter(2)->GetEngineeringValue(); });
    std::wstring refusal;
    for (const auto& c : refused) {
        const std::string shown = WideToUtf8(c.typed);
        Navigate(c.entry);
        const HWND field = EditOf(c.label);
        ASSERT_NE(field, nullptr) << shown << Dump();
        Type(field, c.typed);
        OnFrame([] { RunUntilIdle(); });
        const HWND now = EditOf(c.label);
        EXPECT_EQ(TextOf(now), c.typed) << shown << ": the refused text stays shown";
        refusal = IconTipOf(now);
        EXPECT_FALSE(refusal.empty()) << shown;
        EXPECT_NE(refusal.find(c.reason), std::wstring::npos) << shown << ": " << WideToUtf8(refusal);
        EXPECT_FALSE(Enabled(apply)) << shown << ": nothing pending";
        OnFrame([&] {
            EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), storedDamping) << shown;
            EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), storedTag) << shown;
        });
    }
    // Apply waits until no refused entry is left.
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"pt-1");
    OnFrame([] { RunUntilIdle(); });
    EXPECT_EQ(IconTipOf(EditOf(L"Tag")).find(refusal), std::wstring::npos)
        << "the refusal went with the entry taken";
    Navigate(L"Signal Condition");
    Type(EditOf(L"Pressure damping value"), L"60");
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); })) << "the upper limit is taken";
    OnFrame([&] {
        EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), 60.0f);
        EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), L"PT-1    ");
    });

    ReleaseAndExpectNothingLeft();
}

// An edit the engineer left unapplied goes with the control that held it:
// closed by the frame with the edit pending, after Cancel answered No, or
// after Cancel answered Yes. The control opened next shows the data set as
// stored, and its OK stores only what it showed as pending.
TEST_F(OfflineControlOnCore, AnEditLeftUnappliedGoesWithItsControl) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const float stored = CommittedFloat(damping);
    ExpectStoredDampingShown(L"0.000");
    const struct {
        const char* road;
        const wchar_t* answer; // to Cancel's question; none: the frame closes the control
        bool closeRequested;
    } roads[] = {
        {"the frame closes the control with the edit pending", nullptr, false},
        {"Cancel answered No, then the frame closes the control", L"buttonNo", false},
        {"Cancel answered Yes", L"buttonYes", true},
    };
    const fixtures::FrameContainerLog& container = m_frame->Container();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        Navigate(L"Signal Condition");
        Type(EditOf(L"Pressure damping value"), L"2.5");
        const HWND apply = Button(L"Apply");
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
        const std::size_t questions = UserDialogsWith(L"OFFLINEUI_ASK_USER_CLOSE_UI");
        const std::size_t closeRequests = container.Calls(L"CloseActiveXControlRequest").size();
        if (road.answer) {
            AnswerDiscardQuestion(road.answer);
            Press(L"Cancel");
            EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_ASK_USER_CLOSE_UI"), questions + 1) << "Cancel asks";
        }
        Settle();
        // The DTM passes the control's close request on to the frame when its turn comes.
        if (road.closeRequested) {
            EXPECT_TRUE(container.WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
        }
        EXPECT_EQ(container.Calls(L"CloseActiveXControlRequest").size(),
                  closeRequests + (road.closeRequested ? 1 : 0));
        if (road.answer && !road.closeRequested) {
            EXPECT_TRUE(Enabled(Button(L"Apply"))) << "No keeps the edit pending";
        }
        ReleaseControl(*m_site);
        Settle();
        OnFrame([&] { EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), stored); });
        Reopen();
        ExpectStoredDampingShown(L"0.000");
    }
    // An OK for another value stores that one alone.
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"X-1");
    const HWND apply = Button(L"Apply");
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
    const std::size_t closeRequests = container.Calls(L"CloseActiveXControlRequest").size();
    Press(L"OK");
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"SaveRequest").empty(); }));
    // The window asks to be closed once the DTM has told it that its edits are stored.
    EXPECT_TRUE(container.WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    Settle();
    EXPECT_EQ(CommittedFloat(damping), stored);
    OnFrame([&] { EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), L"X-1     "); });

    ReleaseAndExpectNothingLeft();
}

// The frame's upload while the control is open brings the device's values
// into the data set. It discards an edit the engineer left unapplied, and the
// control says so; text typed and not confirmed is no entry when the view
// is built anew. Nothing pending is left, and OK stores nothing of either.
// The upload waits behind a third window's method until the control has
// heard that it started: the text it hands over then is refused. (Handed
// over once the upload has ended, it would be an entry like any other.)
TEST_F(OfflineControlOnCore, AnUploadWhileTheControlIsOpenLeavesNothingPending) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const struct {
        const char* name;
        const wchar_t* typed;
        bool confirmed;
    } cases[] = {
        {"an entry not applied", L"2.5", true},
        {"text not confirmed", L"7.2", false},
    };
    const fixtures::FrameContainerLog& container = m_frame->Container();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t index = static_cast<std::size_t>(&c - cases);
        m_transmitter.SetFloatValue("pressureDampingValue", 0.75f + static_cast<float>(index));
        const std::wstring device = index == 0 ? L"0.750" : L"1.750";
        Navigate(L"Signal Condition");
        const HWND field = EditOf(L"Pressure damping value");
        Settle();
        OnFrame([&] {
            if (c.confirmed)
                fixtures::TypeInto(field, c.typed);
            else
                fixtures::TypeOver(field, c.typed);
        });
        Settle();
        EXPECT_EQ(Enabled(Button(L"Apply")), c.confirmed);
        const std::size_t told = UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS");
        const auto uploads = UploadsFinished();
        ASSERT_NO_FATAL_FAILURE(HoldTheWorkerFromTheThirdWindow());
        EXPECT_EQ(AskForUpload(L"U-" + std::to_wstring(index)), L"TRUE");
        Settle();
        EXPECT_FALSE(Enabled(Button(L"OK"))) << "the control heard that the upload holds the data set";
        if (!c.confirmed) {
            EXPECT_EQ(TextOf(field), c.typed);
            EXPECT_NE(IconTipOf(field).find(GetLanguageText(L"OFFLINE_EDITS_HELD_FOR_TRANSFER")),
                      std::wstring::npos)
                << WideToUtf8(IconTipOf(field));
        }
        AnswerTheThirdWindowsPage();
        ASSERT_TRUE(WaitUntil([&] { return UploadsFinished() > uploads; }));
        Settle();
        EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS"), told + (c.confirmed ? 1 : 0))
            << "the engineer learns that the upload discarded the edit";
        ExpectStoredDampingShown(device.c_str());
        EXPECT_TRUE(Enabled(Button(L"OK")));
    }
    Press(L"OK");
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"CloseActiveXControlRequest").empty(); }));
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 1.75f);
    OnFrame([&] { EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), 1.75f); });

    CloseTheThirdWindow();
    ReleaseAndExpectNothingLeft();
}

// The DTM tells its windows of a transfer's start one after another, and a
// busy window keeps the start from the windows after it. One of those may
// take an entry once the transfer has ended and before it hears of the
// start: the transfer dropped nothing of it. The window says nothing of a
// discard and shows the entry as pending; the frame's close of the window
// takes it away, and the data set keeps what the transfer left.
TEST_F(OfflineControlOnCore, AnEntryTakenBeforeTheWindowHeardOfATransferStaysItsOwn) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    const HWND first = m_control;
    // Registered after the first window and before the second.
    fixtures::ScriptedUserInterface& busy = ThirdWindow();
    const struct {
        const char* name;
        bool upload;
    } cases[] = {{"an upload", true}, {"a download", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
        ASSERT_NE(second, nullptr);
        Navigate(L"Signal Condition");
        const HWND field = EditOf(L"Pressure damping value");
        ASSERT_NE(field, nullptr) << Dump();
        Settle();
        const std::size_t told = UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS");
        const auto ended = [&] { return c.upload ? UploadsFinished() : DownloadsFinished(); };
        const auto before = ended();
        const LONG started =
            ToCode(c.upload ? UINotificationCode::UploadStarted : UINotificationCode::DownloadStarted);
        bool typed = false; // on the frame's thread
        busy.SetNotificationHook([&](LONG kind, const std::wstring&) {
            if (kind != started || typed)
                return;
            for (int round = 0; round < 1000 && ended() == before; ++round) {
                RunUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            fixtures::TypeInto(field, L"3.5");
            RunUntilIdle();
            typed = true;
        });
        const std::wstring invokeId = (c.upload ? L"U-" : L"D-") + std::to_wstring(&c - cases);
        EXPECT_EQ(c.upload ? AskForUpload(invokeId) : AskForDownload(invokeId), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return typed; }));
        busy.SetNotificationHook({});
        EXPECT_GT(ended(), before);
        Settle();
        const HWND shown = EditOf(L"Pressure damping value");
        EXPECT_EQ(TextOf(shown), L"3.500");
        EXPECT_NE(IconTipOf(shown).find(GetLanguageText(L"UI_TEXT_30")), std::wstring::npos)
            << WideToUtf8(IconTipOf(shown));
        EXPECT_TRUE(Enabled(Button(L"Apply"))) << "the entry is pending";
        EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS"), told)
            << "nothing of it was discarded";

        ReleaseControl(*second);
        second.reset();
        m_control = first;
        Settle();
        ExpectStoredDampingShown(L"1.250");
        EXPECT_EQ(CommittedFloat(damping), 1.25f);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 1.25f);
    }
    CloseTheThirdWindow();
    ReleaseAndExpectNothingLeft();
}

// Two offline windows of one DTM edit one data set. When the frame closes one
// with its changes unapplied, their discard takes those of the other window
// too: that one says so and shows the stored values with nothing pending, and
// its OK then stores exactly what it shows.
TEST_F(OfflineControlOnCore, ClosingOneOfTwoWindowsLeavesTheOtherShowingWhatIsStored) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const float stored = CommittedFloat(damping);
    const HWND first = m_control;
    std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"B-2");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    m_control = first;
    Navigate(L"Signal Condition");
    Type(EditOf(L"Pressure damping value"), L"2.5");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    const std::size_t told = UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS");

    ReleaseControl(*second);
    second.reset();
    Settle();
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS"), told + 1)
        << "the window left open tells why its changes are gone";
    ExpectStoredDampingShown(L"0.000");
    Navigate(L"Device Information");
    const std::wstring storedTag = TextOf(EditOf(L"Tag"));
    EXPECT_NE(storedTag, L"B-2");

    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"A-1");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    const fixtures::FrameContainerLog& container = m_frame->Container();
    const std::size_t closeRequests = container.Calls(L"CloseActiveXControlRequest").size();
    Press(L"OK");
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"SaveRequest").empty(); }));
    EXPECT_TRUE(container.WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    Settle();
    EXPECT_EQ(CommittedFloat(damping), stored);
    OnFrame([&] { EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), L"A-1     "); });
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS"), told + 1)
        << "a window's own discard is no news to it";

    ReleaseAndExpectNothingLeft();
}

// The windows share one set of edits: an apply in one stores what the other
// had pending too, and that one then shows it as stored, not as modified.
TEST_F(OfflineControlOnCore, AnApplyInOneOfTwoWindowsLeavesNothingPendingInTheOther) {
    Open();
    const HWND first = m_control;
    std::unique_ptr<fixtures::FrameControlSite> second = OpenSecondWindow();
    ASSERT_NE(second, nullptr);
    Navigate(L"Signal Condition");
    Type(EditOf(L"Pressure damping value"), L"2.5");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    m_control = first;
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"A-1");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    Press(L"Apply");
    Settle();

    m_control = second->ControlWindow();
    const HWND apply = Button(L"Apply");
    ASSERT_NE(apply, nullptr) << Dump();
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(apply); }))
        << "the window whose edit the other stored has nothing left to apply";
    ExpectStoredDampingShown(L"2.500");
    ReleaseControl(*second);
    second.reset();
    m_control = first;
    ReleaseAndExpectNothingLeft();
}

// A window opened while another has an edit pending, or one that shows that
// edit on reaching its view, shows it as modified: it is pending there too,
// and that window's OK stores it.
TEST_F(OfflineControlOnCore, AWindowShowingAnotherWindowsEditStoresItOnOK) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const HWND first = m_control;
    const struct {
        const char* name;
        bool openedAfterTheEdit;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {{"opened after the edit", true, L"2.5", L"2.500"},
                 {"open before the edit", false, L"3.5", L"3.500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<fixtures::FrameControlSite> second;
        const auto openSecond = [&] {
            second = OpenSecondWindow();
            ASSERT_NE(second, nullptr);
            Navigate(L"Device Information");
        };
        if (!c.openedAfterTheEdit)
            openSecond();
        m_control = first;
        Navigate(L"Signal Condition");
        Type(EditOf(L"Pressure damping value"), c.typed);
        ASSERT_TRUE(WaitUntilApplyIsEnabled());
        if (c.openedAfterTheEdit)
            openSecond();
        ASSERT_NE(second, nullptr);
        m_control = second->ControlWindow();
        Navigate(L"Signal Condition");
        const HWND field = EditOf(L"Pressure damping value");
        ASSERT_NE(field, nullptr) << Dump();
        Settle();
        EXPECT_EQ(TextOf(field), c.shown);
        EXPECT_NE(IconTipOf(field).find(GetLanguageText(L"UI_TEXT_30")), std::wstring::npos)
            << WideToUtf8(IconTipOf(field));
        EXPECT_TRUE(WaitUntilApplyIsEnabled()) << "a value shown as modified is pending";
        const fixtures::FrameContainerLog& container = m_frame->Container();
        const std::size_t closeRequests = container.Calls(L"CloseActiveXControlRequest").size();
        Press(L"OK");
        EXPECT_TRUE(container.WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
        Settle();
        EXPECT_EQ(CommittedFloat(damping), std::stof(c.typed)) << "the OK stored what its window showed";
        ReleaseControl(*second);
        second.reset();
        m_control = first;
        ExpectStoredDampingShown(c.shown);
    }
    ReleaseAndExpectNothingLeft();
}

// An upload that finds no device replaces nothing. It discarded the edit left
// unapplied when it started all the same; once it has ended, the control says
// that it failed and what was discarded, and shows the data set as stored.
TEST_F(OfflineControlOnCore, AnUploadThatFailsSaysSoAndWhatItDiscarded) {
    UseInstalledSettings();
    Open();
    UseVirtualClock();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    Navigate(L"Signal Condition");
    Type(EditOf(L"Pressure damping value"), L"2.5");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    const std::size_t replaced = UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS");
    const std::size_t failed = UserDialogsWith(L"OFFLINEUI_UPLOAD_FAILED_DISCARDED_EDITS");

    m_transmitter.SetUnreachable(true);
    const auto finished = [&] { return UploadsFinished(); };
    EXPECT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                  return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U-silent").Get(),
                                                                                     Bstr(L"").Get(), result);
              }),
              L"TRUE");
    for (int second = 0; second < 60 && finished() == 0; ++second)
        Advance(1000);
    ASSERT_GT(finished(), 0);
    Settle();
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_UPLOAD_FAILED_DISCARDED_EDITS"), failed + 1);
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS"), replaced) << "nothing was replaced";
    m_transmitter.SetUnreachable(false);
    ExpectStoredDampingShown(L"0.000");
    EXPECT_EQ(CommittedFloat(damping), 0.0f);

    ReleaseAndExpectNothingLeft();
}

// The frame prepares the communication's release while an upload runs (its
// first command on its way), with a value applied before and another
// pending. The upload's request dropped the pending value; the release
// stops the upload, which stores nothing it read, and the window says that
// it failed and what was discarded. The window then shows the values as
// stored with nothing pending, takes entries again, its OK stores nothing,
// and the saved data set holds the values stored before.
TEST_F(OfflineControlOnCore, AReleaseWhileASlowUploadRunsLeavesNoValueAsAnEdit) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    m_transmitter.SetFloatValue("pressureDampingValue", 1.25f);
    Navigate(L"Signal Condition");
    Type(EditOf(L"Pressure damping value"), L"2.5");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    Press(L"Apply");
    Settle();
    ASSERT_EQ(CommittedFloat(damping), 2.5f);
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"B7");
    ASSERT_TRUE(WaitUntilApplyIsEnabled());
    const std::size_t replaced = UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS");
    const std::size_t failed = UserDialogsWith(L"OFFLINEUI_UPLOAD_FAILED_DISCARDED_EDITS");
    const auto uploads = UploadsFinished();
    m_frame->HoldNextAnswerTo(0);
    EXPECT_EQ(AskForUpload(L"U-slow"), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer());
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    m_frame->DeliverHeldAnswer();
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    ASSERT_TRUE(WaitUntil([&] { return UploadsFinished() > uploads; }));
    // The frame ends the release and connects again.
    m_frame->ReleaseEventsSink();
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(SetCommunication(), L"TRUE");
    Settle();
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_UPLOAD_FAILED_DISCARDED_EDITS"), failed + 1);
    EXPECT_EQ(UserDialogsWith(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS"), replaced) << "nothing was replaced";
    EXPECT_EQ(CommittedFloat(damping), 2.5f);
    ExpectStoredDampingShown(L"2.500");
    EXPECT_TRUE(TakesEntries(EditOf(L"Pressure damping value")));
    std::wstring storedTag, tagName;
    OnFrame([&] {
        storedTag = Offline().GetParameter(2)->GetEngineeringValue();
        tagName = Offline().GetParameter(2)->GetName();
    });
    EXPECT_NE(storedTag.substr(0, 2), L"B7");
    ExpectStoredShown(L"Device Information", L"Tag", storedTag);
    const fixtures::FrameContainerLog& container = m_frame->Container();
    const std::size_t closeRequests = container.Calls(L"CloseActiveXControlRequest").size();
    Press(L"OK");
    EXPECT_TRUE(container.WaitForCalls(L"CloseActiveXControlRequest", closeRequests + 1));
    Settle();
    EXPECT_EQ(CommittedFloat(damping), 2.5f);
    OnFrame([&] { EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), storedTag); });
    EXPECT_EQ(ReloadedFloat(L"pressureDampingValue"), 2.5f);
    EXPECT_EQ(ReloadedText(tagName.c_str()), storedTag);

    ReleaseAndExpectNothingLeft();
}

// A language change builds the control's frame and layout anew. An edit
// pending across it is applied by Apply like any other: the field then shows
// the stored value with no mark of a modification.
TEST_F(OfflineControlOnCore, ApplyAfterALanguageChangeLeavesNoValueMarkedModified) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const struct {
        const char* name;
        bool typedBeforeTheChange;
    } orders[] = {{"typed before the change", true}, {"typed after the change", false}};
    const wchar_t* typed[] = {L"2.5", L"3.5"};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        const wchar_t* value = typed[&order - orders];
        const auto changeLanguage = [&] {
            EXPECT_EQ(Ask([](IDtm& dtm, VARIANT_BOOL* result) { return dtm.SetLanguage(1031, result); }),
                      L"TRUE");
            Settle();
        };
        if (!order.typedBeforeTheChange)
            changeLanguage();
        Navigate(L"Signal Condition");
        Type(EditOf(L"Pressure damping value"), value);
        ASSERT_TRUE(WaitUntilApplyIsEnabled());
        if (order.typedBeforeTheChange)
            changeLanguage();
        ASSERT_TRUE(WaitUntilApplyIsEnabled()) << "the edit is still pending";
        Press(L"Apply");
        Settle();
        const HWND field = EditOf(L"Pressure damping value");
        ASSERT_NE(field, nullptr) << Dump();
        EXPECT_EQ(IconTipOf(field).find(GetLanguageText(L"UI_TEXT_30")), std::wstring::npos)
            << WideToUtf8(IconTipOf(field));
        EXPECT_FALSE(Enabled(Button(L"Apply")));
        EXPECT_EQ(CommittedFloat(damping), std::stof(value));
        ExpectStoredDampingShown(value == typed[0] ? L"2.500" : L"3.500");
    }

    ReleaseAndExpectNothingLeft();
}

// The frame asks a device method under the offline window's invoke id: the
// method is that window's and waits on its start page there. Each way the
// window builds its layout anew meanwhile (the end of an upload or of a
// download, queued behind the method and cancelled; the DTM's reload of the
// layout) keeps that page shown and the window's own buttons and tree away;
// the page is answered to the method's end, and the window comes back with
// its buttons as its own rules say: nothing pending, so Apply stays off.
TEST_F(OfflineControlOnCore, AnAdoptedMethodPageSurvivesEveryLayoutLoadOfTheWindow) {
    Open();
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    const struct {
        const char* name;
        std::function<void()> reload;
    } loads[] = {
        {"an upload cancelled",
         [&] {
             EXPECT_EQ(AskForUpload(L"U-1"), L"TRUE");
             EXPECT_EQ(CancelAction(L"U-1"), L"TRUE");
         }},
        {"a download cancelled",
         [&] {
             EXPECT_EQ(AskForDownload(L"D-1"), L"TRUE");
             EXPECT_EQ(CancelAction(L"D-1"), L"TRUE");
         }},
        {"the DTM's reload of the layout",
         [&] {
             OnFrame(
                 [&] { m_core->GetUIManager().NotifyAll(ToCode(UINotificationCode::ReloadLayout), L""); });
         }},
    };
    std::size_t resets = 0;
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        ASSERT_EQ(FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", L"offline-1"); }),
                  L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Press OK to start."); }))
            << Dump();
        load.reload();
        Settle();
        EXPECT_TRUE(fixtures::ShowsText(CurrentView(), L"Press OK to start.")) << Dump();
        EXPECT_FALSE(Shown(FindBelow(m_control, L"SysTreeView32")));
        for (const wchar_t* button : {L"OK", L"Cancel", L"Apply"})
            EXPECT_FALSE(Enabled(Button(button))) << WideToUtf8(button);
        AnswerPage(L"Press OK to start.", L"OK");
        AnswerPage(L"will be reset", L"OK");
        EXPECT_TRUE(WaitUntil([&] { return Received(38) == resets + 1; }));
        ++resets;
        AnswerPage(L"Command executed successfully.", L"OK");
        EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
        Settle();
        EXPECT_TRUE(Enabled(Button(L"OK")));
        EXPECT_TRUE(Enabled(Button(L"Cancel")));
        EXPECT_FALSE(Enabled(Button(L"Apply"))) << "nothing is pending";
        EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    }
    OnFrame([&] { m_interfaces.clear(); });

    ReleaseAndExpectNothingLeft();
}

// The frame's method brings its page over the view the user types in: what
// was typed and not confirmed is taken as when the user navigates away, and
// is pending once the method has ended.
TEST_F(OfflineControlOnCore, ATypedValueNotConfirmedIsTakenWhenTheFramesMethodPageCoversIt) {
    Open();
    Navigate(L"Signal Condition");
    const HWND field = EditOf(L"Pressure damping value");
    ASSERT_NE(field, nullptr) << Dump();
    Settle();
    OnFrame([&] { fixtures::TypeOver(field, L"2.5"); });
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    ASSERT_EQ(FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", L"offline-1"); }), L"TRUE");
    AnswerPage(L"Press OK to start.", L"Cancel");
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    ASSERT_TRUE(WaitUntilApplyIsEnabled()) << "the typed value is pending";
    Navigate(L"Signal Condition");
    const HWND shown = EditOf(L"Pressure damping value");
    ASSERT_NE(shown, nullptr) << Dump();
    Settle();
    EXPECT_EQ(TextOf(shown), L"2.500");
    EXPECT_NE(IconTipOf(shown).find(GetLanguageText(L"UI_TEXT_30")), std::wstring::npos)
        << WideToUtf8(IconTipOf(shown));
    OnFrame([&] { m_interfaces.clear(); });

    ReleaseAndExpectNothingLeft();
}

} // namespace
