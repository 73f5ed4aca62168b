/*
 * Runs the edit model in a hosted control window against a scripted fake DTM, and checks which
 * calls reach the DTM and what the window then shows. A test shapes a script, starts the host with
 * it, sends events through the controller as a user's action would, or numbered notifications
 * through UpdateUI as the DTM would, and lets pending messages run before it reads the status bar,
 * a field or its mark. Calls are mostly counted as differences around a step, because starting the
 * host already makes some. A test that starts again for another case drops the old host first.
 */
#include "OnlineTesting.h"
#include "fixtures/ControlInput.h"
#include "fixtures/EditModelHost.h"
#include "online_ui/EditModel.h"
#include "online_ui/GraphViews.h"
#include "platform/com/Bstr.h"
#include "platform/satellite/FailureCauseNames.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Messages.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/controls/StatusBarControl.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/FrameTesting.h"
#include "ui/framework/RecordingDoubles.h"
#include "ui/framework/StatusArea.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr const wchar_t* kFunctionCall =
    L"<FDT xmlns:fc='x-schema:DTMFunctionCallSchema.xml'><fc:FunctionCall functionId='3'/></FDT>";
// Two views with a navigation entry each: view 1 holds the tags 3 and 007, view 2 the tag 9. The
// leading zeros of 007 let the write test tell the tag's text from the number made of it.
constexpr const wchar_t* kLayout =
    L"<UILayoutDescription><NavigationArea><Entry label='Process' assignedApplicationViewId='1' "
    L"tag='RootItem'/>"
    L"<Entry label='Setup' assignedApplicationViewId='2' tag='RootItem'/></NavigationArea><ApplicationArea>"
    L"<GenericView viewId='1' layoutManager='SingleColumnLayout'><FdtTextControl tag='3'/>"
    L"<FdtTextControl tag='007'/></GenericView>"
    L"<GenericView viewId='2' layoutManager='SingleColumnLayout'><FdtTextControl tag='9'/></GenericView>"
    L"</ApplicationArea></UILayoutDescription>";

using OnlineHost = fixtures::EditModelHost<online_ui::CEditModel>;

// The quiet start: both start-up checks answer "0", so the window goes straight to its layout.
// Tests take this script and change the one or two answers they are about.
fixtures::FakeDtmScript BaseScript() {
    fixtures::FakeDtmScript script;
    script.layoutDescription = kLayout;
    script.items = {{L"IsIdentityCheckNeeded", Variant(L"0")}, {L"IsConsistencyUploadNeeded", Variant(L"0")}};
    // No view or parameter of these layouts has a pre- or post-edit action.
    script.editSessionAnswers = {{12, VARIANT_FALSE}, {13, VARIANT_FALSE}};
    return script;
}

// The host is declared last and so destroyed first, while the DTM, the parent window and the clock
// it works with still exist. Tests that loop call host.reset() at the end of a pass for the same
// reason.
class OnlineEditModel : public ::testing::Test {
protected:
    // Replaces the DTM before the host, and the new host is built before the assignment destroys
    // an old one. A second Start in one test therefore needs host.reset() first, or two hosts
    // overlap and the old one outlives its fixture's hold on its DTM.
    void Start(fixtures::FakeDtmScript script = BaseScript()) {
        dtm = fixtures::FakeDtm::Create(std::move(script));
        host = std::make_unique<OnlineHost>(parent.Hwnd(), L"ZelmarOnlineUI.UICtrl", kFunctionCall);
        host->Init(*dtm);
    }
    // The DTM describes parameter 3, holding 0.5, as the one field of view 1,
    // which is shown; its field, or null.
    HWND StartWithOneField(fixtures::FakeDtmScript script = BaseScript()) {
        // Overwrites the parameter descriptions and view data of the script passed in, so a caller
        // can set texts and answers but not these two. Ids other than 3 get an empty description.
        script.parameterDescription = [](LONG, LONG id) {
            using Description = fixtures::FakeDtmScript::Description;
            return id == 3
                       ? Description{0, L"<ControlData timestamp='  10  20  30   0' tag='3' parameterID='3' "
                                        L"value='0.5'/>"}
                       : Description{};
        };
        script.viewData = [](const std::wstring&) {
            return std::wstring(L"<ViewData><ControlData tag='3' parameterID='3' value='0.5'/></ViewData>");
        };
        Start(script);
        // The view has to be shown before the search, which looks for the edit field beneath the
        // view on display. Callers assert that the handle is not null before they use it.
        Controller().ShowView(1);
        return fixtures::FindBelow(fixtures::ShownView(host->GetControlWindow()), L"ZelmarFdtEdit");
    }
    std::vector<std::wstring> Sessions() const { return dtm->CallsOf(L"ManageEditSession"); }
    // Compares whole call texts, so "ManageEditSession 2|4|3" does not also count a read of
    // parameter 30. CallsOf, by contrast, is asked by the call's name.
    size_t Count(const std::wstring& call) const {
        const auto calls = dtm->Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Valid after Start and until host.reset(), as both accessors go through the host pointer.
    online_ui::CEditModel& Model() { return host->model; }
    CUIController& Controller() { return host->Controller(); }

    // The same arrangement as for the graph views: timers and the performance counter follow one
    // manual clock, so cyclic reads happen when a test advances it.
    ManualClock clock{1000};
    ScopedClock clockScope{clock};
    ClockCounter counter{clock};
    ScopedPerformanceCounter counterScope{&counter};
    SharedIconsScope icons;
    ReflectingParent parent{800, 600};
    std::shared_ptr<fixtures::FakeDtm> dtm;
    std::unique_ptr<OnlineHost> host;
};

// A check counts as needed unless the DTM says otherwise: a failing GetItem and an item without a
// value both start the session, while "0" and "false" do not. One session is started at most, and
// the progress layout stays while it runs; if the DTM refuses it, the normal layout returns.
TEST_F(OnlineEditModel, StartUpChecks) {
    struct Case {
        const char* name;
        std::map<std::wstring, Variant> items;
        HRESULT itemResult;
        std::map<LONG, VARIANT_BOOL> sessionAnswers;
        bool offersParameterAccess;
        bool sessionStarted;
        // Expected to show in three places at once: the navigation area hidden, the toolbar hidden
        // and the consistency view current.
        bool progressLayoutStays;
    };
    const Case cases[] = {
        {"both 0",
         {{L"IsIdentityCheckNeeded", Variant(L"0")}, {L"IsConsistencyUploadNeeded", Variant(L"false")}},
         S_OK,
         {},
         true,
         false,
         false},
        {"identity needed",
         {{L"IsIdentityCheckNeeded", Variant(L"1")}, {L"IsConsistencyUploadNeeded", Variant(L"0")}},
         S_OK,
         {},
         true,
         true,
         true},
        {"GetItem fails", {}, E_FAIL, {}, true, true, true},
        {"session refused", {}, S_OK, {{0, VARIANT_FALSE}}, true, true, false},
        {"no parameter access", {}, S_OK, {}, false, false, false},
    };
    for (const Case& c : cases) {
        fixtures::FakeDtmScript script = BaseScript();
        // Replaces the items of the base script as a whole, so rows with an empty map leave both
        // checks unanswered. The session answers below are merged in instead, which keeps the two
        // refusals the base script sets.
        script.items = c.items;
        script.itemResult = c.itemResult;
        for (const auto& [action, answer] : c.sessionAnswers)
            script.editSessionAnswers[action] = answer;
        script.offersParameterAccess = c.offersParameterAccess;
        Start(script);
        // Action 0 is the session the start-up checks ask for; the row "session refused" counts
        // one as well, because the call is made and then answered with false.
        EXPECT_EQ(Count(L"ManageEditSession 2|0|"), c.sessionStarted ? 1u : 0u) << c.name;
        EXPECT_EQ(Controller().IsNavigationAreaHidden(), c.progressLayoutStays) << c.name;
        EXPECT_EQ(host->ToolbarArea().IsVisible(), !c.progressLayoutStays) << c.name;
        // Without parameter access there is no layout to go back to.
        if (c.offersParameterAccess) {
            EXPECT_EQ(Controller().GetCurrentViewId() == online_ui::CEditModel::kConsistencyViewId,
                      c.progressLayoutStays)
                << c.name;
        }
        host.reset();
    }
}

// The state comes from the DTM's info text, the view shown from the layout's first entry. The four
// identification items are asked for once each, although the layout is loaded twice.
TEST_F(OnlineEditModel, LoadsTheFrameAndTheLayoutOfTheOnlineDataSet) {
    fixtures::FakeDtmScript script = BaseScript();
    script.dtmInfo = L"<DTMInfo state='Online'/>";
    Start(script);
    // Loaded with the frame, and again as the start-up check finds nothing to do.
    EXPECT_EQ(dtm->CallsOf(L"GetLayoutDescription"),
              (std::vector<std::wstring>(2, L"GetLayoutDescription ZelmarOnlineUI.UICtrl|2")));
    EXPECT_TRUE(Model().IsOnline());
    EXPECT_NE(Controller().GetView(1), nullptr);
    EXPECT_EQ(Controller().GetCurrentViewId(), 1);
    EXPECT_NE(::GetDlgItem(host->ActionArea().Hwnd(), 100), nullptr) << "the close button";
    EXPECT_EQ(Controller().GetNavigationPaneRatio(), 0.25);
    for (const wchar_t* key : {L"CompanyLogoPath", L"DeviceImagePath", L"DeviceCategory", L"Manufacturer"})
        EXPECT_EQ(Count(std::wstring(L"GetItem ") + key), 1u) << key;
}

// A write takes up to three calls in a fixed order: the value, the device write (5), the post-edit
// action (13). The first refusal ends the chain, so a DTM error text leaves one call and a refused
// device write leaves two.
TEST_F(OnlineEditModel, ValueWritePath) {
    struct Case {
        const char* name;
        const wchar_t* tag;
        bool valid;
        const wchar_t* valueAnswer;
        std::map<LONG, VARIANT_BOOL> sessionAnswers;
        // For the tag 007 the value call carries the number 7 while the session calls carry the
        // text 007. A tag such as "12a" gives no number, and nothing is sent for it.
        std::vector<std::wstring> writes; // the value, device-write and post-edit calls in order
        const wchar_t* error;
    };
    // clang-format off
    const Case cases[] = {
        {"refused by the validator", L"3", false, L"", {}, {}, L""},
        {"tag no number", L"12a", true, L"", {}, {}, L""},
        {"accepted", L"007", true, L"", {},
         {L"SetEngineeringValue 2|7|4.5", L"ManageEditSession 2|5|007", L"ManageEditSession 2|13|007"}, L""},
        {"device write refused", L"3", true, L"", {{5, VARIANT_FALSE}},
         {L"SetEngineeringValue 2|3|4.5", L"ManageEditSession 2|5|3"}, L"##ONLINEUI_WRITE_NOT_QUEUED"},
        {"DTM error text", L"3", true, L"Too high", {}, {L"SetEngineeringValue 2|3|4.5"}, L"Too high"},
    };
    // clang-format on
    for (const Case& c : cases) {
        fixtures::FakeDtmScript script = BaseScript();
        script.engineeringValueAnswer = c.valueAnswer;
        for (const auto& [action, answer] : c.sessionAnswers)
            script.editSessionAnswers[action] = answer;
        Start(script);
        const size_t viewReads = dtm->CallsOf(L"GetViewData").size();
        // Start has already made calls, so the loop below looks at the recorded ones from this
        // index on and keeps their order.
        const size_t before = dtm->Calls().size();
        // The last argument is the validator's verdict. With false the model must send nothing,
        // although tag and value are good.
        CTextDataSetEventImpl event(1, 20001, c.tag, L"4.5", c.valid);
        // True is expected for refused entries as well: the event counts as handled, and the
        // outcome travels back in its error message.
        EXPECT_TRUE(Controller().HandleEvent(&event)) << c.name;
        std::vector<std::wstring> writes;
        const auto calls = dtm->Calls();
        for (size_t i = before; i < calls.size(); ++i)
            if (calls[i].starts_with(L"SetEngineeringValue") ||
                calls[i].starts_with(L"ManageEditSession 2|5|") ||
                calls[i].starts_with(L"ManageEditSession 2|13|"))
                writes.push_back(calls[i]);
        EXPECT_EQ(writes, c.writes) << c.name;
        // Where the script has no text for a key, the key itself comes back after "##"; the DTM's
        // own error text is passed on unchanged.
        EXPECT_EQ(event.GetErrorMessage(), c.error) << c.name;
        // A shown error is the control's answer; every other outcome re-reads the view.
        EXPECT_EQ(dtm->CallsOf(L"GetViewData").size() > viewReads, std::wstring(c.error).empty()) << c.name;
        host.reset();
    }
}

// A refusal is told by the reason the DTM gave with it: a code the command
// lists by its description in the status bar, one it does not list at the
// field only, never by the response code an earlier read was answered with.
TEST_F(OnlineEditModel, ARefusalIsToldByTheReasonTheDtmGaveNeverByAnEarlierResponseCode) {
    // The first row's code is not in the command's list, so the status bar points to the field;
    // the second row's reason takes the place of {reason} in the status text.
    const struct {
        const char* name;
        const wchar_t* outcome;
        const wchar_t* status;
    } cases[] = {
        {"a code the command does not list",
         L"cause='refused' connectionLost='0' "
         L"reason='The device answered response code 64, which command 34 does not list.'",
         L"Not taken: see the field"},
        {"a code the command lists",
         L"cause='refusedByListedCode' connectionLost='0' reason='Write protected'",
         L"Not taken: Write protected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::FakeDtmScript script = BaseScript();
        script.texts[L"ONLINEUI_STATUS_REFUSED"] = L"Not taken: {reason}";
        script.texts[L"ONLINEUI_STATUS_REASON_AT_FIELD"] = L"Not taken: see the field";
        Start(script);
        // The entry comes first because a window shows the outcome of a write it made itself;
        // without it the failure below would leave the status bar empty.
        CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
        EXPECT_TRUE(Controller().HandleEvent(&entered));
        // The earlier read's answer arrives just before the failure, with a description that
        // differs from either reason. Were the model to use the latest response code, "Access
        // restricted" would turn up in the status bar.
        Model().UpdateUI(551,
                         L"<ResponseCodeInfo commandNumber='15' commandTransaction='0' responseCode='16' "
                         L"responseCodeType='4' responseCodeDescription='Access restricted'/>");
        Model().UpdateUI(552, std::wstring(L"<WriteFailed parameterId='3' ") + c.outcome + L"/>");
        RunUntilIdle();
        const StatusBarControl bar(fixtures::FindBelow(host->GetControlWindow(), kStatusBarClass));
        std::wstring shown;
        // Joins the texts of the panes, so the test does not depend on which one holds the
        // message. The separator keeps two neighbouring texts from forming a match together.
        for (int pane = 0; pane < 16; ++pane)
            shown += bar.GetText(pane) + L"|";
        EXPECT_NE(shown.find(c.status), std::wstring::npos) << WideToUtf8(shown);
        EXPECT_EQ(shown.find(L"Access restricted"), std::wstring::npos) << WideToUtf8(shown);
        host.reset();
    }
}

// The answer to a write was lost and the value not read back: the status bar
// asks for a read until one of that value succeeds.
TEST_F(OnlineEditModel, AnAnswerLostTextGoesOnceTheValueIsRead) {
    fixtures::FakeDtmScript script = BaseScript();
    // Shared with the script's function, so the test can change what the DTM describes after the
    // script has been handed over.
    auto available = std::make_shared<bool>(false);
    script.parameterDescription = [available](LONG, LONG id) {
        return fixtures::FakeDtmScript::Description{0, L"<ControlData tag='" + std::to_wstring(id) +
                                                           L"' value='0.5' available='" +
                                                           (*available ? L"1" : L"0") + L"'/>"};
    };
    // One distinct text for this state lets the search below recognise it in whichever pane it
    // stands.
    script.texts[L"ONLINEUI_STATUS_OUTCOME_UNKNOWN_NOT_READ"] = L"Answer lost: read it again";
    Start(script);
    CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
    EXPECT_TRUE(Controller().HandleEvent(&entered));
    const auto shows = [&] {
        const StatusBarControl bar(fixtures::FindBelow(host->GetControlWindow(), kStatusBarClass));
        for (int pane = 0; pane < 16; ++pane)
            if (bar.GetText(pane) == L"Answer lost: read it again")
                return true;
        return false;
    };
    // Both marks are needed for this state: the answer was lost and the value has not been read
    // back since.
    Model().UpdateUI(552,
                     L"<WriteFailed parameterId='3' cause='answerLost' connectionLost='0' answerLost='1' "
                     L"readBack='0'/>");
    RunUntilIdle();
    EXPECT_TRUE(shows());
    // The rows build on one another in the same window, with the clearing read last. A read of
    // parameter 4 has the wrong value, a read of 3 described as not available has none, and the
    // third has both the right parameter and a value.
    const struct {
        const char* name;
        const wchar_t* read;
        bool available;
        bool stays;
    } reads[] = {
        {"another value read", L"4", true, true},
        {"the value's read failed", L"3", false, true},
        {"the value read", L"3", true, false},
    };
    for (const auto& read : reads) {
        *available = read.available;
        Model().UpdateUI(100, read.read);
        RunUntilIdle();
        EXPECT_EQ(shows(), read.stays) << read.name;
    }
}

// A transfer's end gives the device's values and the transfer's own words:
// what the status bar said of a refused write is over once an upload or a
// download finished; what it says of a write never sent stays.
TEST_F(OnlineEditModel, ATransfersEndClearsWhatTheStatusBarSaidOfAWriteThatReachedTheDevice) {
    // Notification 503 ends an upload and 502 a download. The cancelled write did not reach the
    // device, so what the device now holds says nothing about it and its text stays.
    const struct {
        const char* name;
        const wchar_t* outcome;
        LONG finished;
        bool stays;
    } cases[] = {
        {"refused, then an upload", L"cause='refusedByListedCode' reason='Write protected'", 503, false},
        {"refused, then a download", L"cause='refusedByListedCode' reason='Write protected'", 502, false},
        {"never sent, then an upload", L"cause='cancelled'", 503, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::FakeDtmScript script = BaseScript();
        script.texts[L"ONLINEUI_STATUS_REFUSED"] = L"Not taken: {reason}";
        script.texts[L"ONLINEUI_STATUS_WRITE_CANCELLED"] = L"Not sent: cancelled";
        Start(script);
        const auto status = [&] {
            const StatusBarControl bar(fixtures::FindBelow(host->GetControlWindow(), kStatusBarClass));
            std::wstring shown;
            for (int pane = 0; pane < 16; ++pane)
                shown += bar.GetText(pane);
            return shown;
        };
        // The bar's text before the entry is what must be back once the message is cleared.
        const std::wstring before = status();
        CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
        EXPECT_TRUE(Controller().HandleEvent(&entered));
        Model().UpdateUI(552, std::wstring(L"<WriteFailed parameterId='3' connectionLost='0' ") + c.outcome +
                                  L"/>");
        RunUntilIdle();
        const std::wstring told = status();
        // Without this, a message that was not shown in the first place would pass as one that was
        // cleared.
        ASSERT_NE(told, before);
        Model().UpdateUI(c.finished, L"Success");
        RunUntilIdle();
        // For example, the refused write ends with the text from before the entry, the cancelled
        // one with "Not sent: cancelled" still in place.
        EXPECT_EQ(status(), c.stays ? told : before) << WideToUtf8(status());
        host.reset();
    }
}

// Every cause a write can fail for, as the DTM's 552 names it, is shown in
// the words of the one table of causes: the field's mark says the cause's
// words with the reason the DTM gave, then what became of the value, then
// what the field shows, each once; the status bar the cause's short text.
// The online state shown changes only for a lost connection. A window that
// did not write the value shows no outcome of its own.
TEST_F(OnlineEditModel, EveryCauseOfAFailedWriteIsShownInTheWordsOfTheTableOfCauses) {
    // A word that is in none of the keys searched for below, so finding it in a text means the
    // DTM's reason was put there.
    constexpr const wchar_t* kReason = L"REASON";
    for (const FailureCauseRow& row : kFailureCauses) {
        // Stands for no failure, so there is no outcome to show.
        if (row.cause == FailureCause::None)
            continue;
        // Each cause runs twice, each time with a fresh host: once with an entry made in this
        // window and once without, when the same notification must leave the message pane and the
        // field's mark empty.
        for (const bool wrote : {true, false}) {
            SCOPED_TRACE(WideToUtf8(row.name) + (wrote ? " written here" : " written by another window"));
            fixtures::FakeDtmScript script = BaseScript();
            // Each text is its key, "%s" and "{reason}" kept where the table puts a reason.
            if (row.wordsKey)
                script.texts[row.wordsKey] =
                    std::wstring(row.wordsKey) + (row.reason == ReasonPlace::InWords ? L"(%s)" : L"");
            // The placeholder is added whether or not the cause carries a reason; without one it
            // has to vanish from the shown text, which the comparison of the status text below
            // checks.
            if (row.statusKey)
                script.texts[row.statusKey] = std::wstring(row.statusKey) + L"{reason}";
            const HWND field = StartWithOneField(script);
            ASSERT_NE(field, nullptr);
            if (wrote) {
                CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
                EXPECT_TRUE(Controller().HandleEvent(&entered));
            }
            RunUntilIdle();
            const StatusBarControl bar(fixtures::FindBelow(host->GetControlWindow(), kStatusBarClass));
            // The status bar's own panes count from the online pane, so a pane constant has to be
            // reduced by that one before it is used as an index; index 0 is then the online state.
            constexpr int kMessagePlace = CStatusArea::kMessagePane - CStatusArea::kOnlinePane;
            // Gives the online pane a known text to compare with. After the failure it must differ
            // when the cause is a lost connection and be the same otherwise.
            Controller().GetStatusArea()->SetOnlineState(0);
            const std::wstring online = bar.GetText(0);
            // The payload as the DTM writes it for the cause.
            std::wstring outcome = std::wstring(L"<WriteFailed parameterId='3' cause='") + row.name +
                                   L"' connectionLost='" + (row.connectionLost ? L"1" : L"0") + L"'";
            // A write that was not sent names its cause a second time, in notSent; one with an
            // unknown outcome says instead that the answer was lost and not read back.
            if (row.fate == RequestFate::NotSent)
                outcome += std::wstring(L" notSent='") + row.name + L"'";
            if (row.fate == RequestFate::OutcomeUnknown)
                outcome += L" answerLost='1' readBack='0'";
            if (row.reason != ReasonPlace::None)
                outcome += std::wstring(L" reason='") + kReason + L"'";
            Model().UpdateUI(552, outcome + L"/>");
            RunUntilIdle();
            // Checked for both runs, before they part: a lost connection concerns this window too
            // when another one wrote the value.
            EXPECT_EQ(bar.GetText(0) != online, row.connectionLost);
            if (!wrote) {
                EXPECT_EQ(bar.GetText(kMessagePlace), L"");
                EXPECT_EQ(fixtures::IconTip(field), L"");
                host.reset();
                continue;
            }
            const std::wstring status = bar.GetText(kMessagePlace);
            // A cause without a short text of its own must fall back to the general one for a
            // value not read, which comes back as its key because the script gives it no text.
            if (row.statusKey) {
                EXPECT_EQ(status,
                          std::wstring(row.statusKey) + (row.reason != ReasonPlace::None ? kReason : L""));
            } else {
                EXPECT_EQ(status, L"##ONLINEUI_STATUS_OUTCOME_UNKNOWN_NOT_READ");
            }
            const std::wstring mark = fixtures::IconTip(field);
            // True for exactly one occurrence: the second search starts one character after the
            // first hit, so a part that is missing or said twice gives false.
            const auto once = [&](const std::wstring& part) {
                const std::size_t at = mark.find(part);
                return at != std::wstring::npos && mark.find(part, at + 1) == std::wstring::npos;
            };
            // A reason that replaces the words is given: they are not said.
            if (row.wordsKey) {
                EXPECT_EQ(once(row.wordsKey), row.reason != ReasonPlace::ReplacesWords) << WideToUtf8(mark);
            }
            if (row.reason != ReasonPlace::None) {
                EXPECT_TRUE(once(kReason)) << WideToUtf8(mark);
            }
            // What became of the value is said for the two fates in which it matters to the user;
            // for the others the pointer stays null and this part is not checked. The search finds
            // the bare key although the unscripted text has "##" before it.
            const wchar_t* fate = row.fate == RequestFate::NotSent          ? L"FAILURE_WRITE_NOT_SENT"
                                  : row.fate == RequestFate::OutcomeUnknown ? L"FAILURE_WRITE_OUTCOME_UNKNOWN"
                                                                            : nullptr;
            if (fate) {
                EXPECT_TRUE(once(fate)) << WideToUtf8(mark);
            }
            // The order of the choices matters: values not read after the write are told as kept,
            // whatever the fate of the request, so that cause is tested before the fates.
            const wchar_t* shown = row.cause == FailureCause::ValuesNotRead  ? L"ONLINEUI_SHOWN_KEPT"
                                   : row.fate == RequestFate::NotSent        ? L"ONLINEUI_SHOWN_HELD"
                                   : row.fate == RequestFate::OutcomeUnknown ? L"ONLINEUI_SHOWN_NOT_READ"
                                   : row.fate == RequestFate::Unsaid         ? L"ONLINEUI_SHOWN_NOT_READ"
                                                                             : nullptr;
            if (shown) {
                EXPECT_TRUE(once(shown)) << WideToUtf8(mark);
            }
            // A field whose write never reached the device shows what the device holds.
            EXPECT_EQ(::GetWindowText(field), row.fate == RequestFate::NotSent ? L"0.5" : L"4.5");
            // Ends this run before the next pass starts a new DTM and host.
            host.reset();
        }
    }
}

// A cause this control has no words of is told by the reason the DTM gave
// with it and by what became of the write, never as a refusal, and the
// reason is kept.
TEST_F(OnlineEditModel, AWriteFailedForACauseTheControlDoesNotKnowKeepsItsReason) {
    // The cause name is one the control has no words for. The two rows differ in notSent against
    // answerLost, and that alone must decide between "not sent" and "write failed".
    const struct {
        const char* name;
        const wchar_t* outcome;
        const wchar_t* status;
        const wchar_t* fate;
    } cases[] = {
        {"not sent", L"cause='aCauseNamedLater' connectionLost='0' notSent='aCauseNamedLater' reason='Why.'",
         L"##ONLINEUI_STATUS_NOT_SENT", L"##FAILURE_WRITE_NOT_SENT"},
        {"sent, outcome unknown",
         L"cause='aCauseNamedLater' connectionLost='0' answerLost='1' readBack='0' reason='Why.'",
         L"##ONLINEUI_STATUS_WRITE_FAILED", L"##FAILURE_WRITE_OUTCOME_UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The base script has no texts, so the expected ones are the keys with "##" before them.
        const HWND field = StartWithOneField();
        ASSERT_NE(field, nullptr);
        CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
        EXPECT_TRUE(Controller().HandleEvent(&entered));
        RunUntilIdle();
        Model().UpdateUI(552, std::wstring(L"<WriteFailed parameterId='3' ") + c.outcome + L"/>");
        RunUntilIdle();
        const StatusBarControl bar(fixtures::FindBelow(host->GetControlWindow(), kStatusBarClass));
        constexpr int kMessagePlace = CStatusArea::kMessagePane - CStatusArea::kOnlinePane;
        EXPECT_EQ(bar.GetText(kMessagePlace), c.status);
        const std::wstring mark = fixtures::IconTip(field);
        // Position 0 means that the mark opens with the DTM's reason; the sentence on the write's
        // fate may follow at a later place.
        EXPECT_EQ(mark.find(L"Why."), 0u) << WideToUtf8(mark);
        EXPECT_NE(mark.find(c.fate), std::wstring::npos) << WideToUtf8(mark);
        // A refusal's text would bring its key into the mark, and the keys of refusals can be
        // recognised by this word.
        EXPECT_EQ(mark.find(L"REFUSED"), std::wstring::npos) << WideToUtf8(mark);
        host.reset();
    }
}

// A value the device refused stays in its field over the reads asked before
// the refusal came; a read asked since brings what the device holds.
TEST_F(OnlineEditModel, ARefusedValueGivesWayToAReadAskedAfterTheRefusal) {
    // The DTM holds 0.5 throughout and the entry is 4.5, so the field's text tells at each step
    // which of the two won.
    const HWND field = StartWithOneField();
    ASSERT_NE(field, nullptr);
    CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
    EXPECT_TRUE(Controller().HandleEvent(&entered));
    // After the refusal the field keeps 4.5, so the user can see and correct what was entered.
    Model().UpdateUI(552, L"<WriteFailed parameterId='3' cause='refusedByListedCode' connectionLost='0' "
                          L"reason='write protected'/>");
    RunUntilIdle();
    EXPECT_EQ(::GetWindowText(field), L"4.5");
    Model().UpdateUI(100, L"3"); // asked with the write
    RunUntilIdle();
    EXPECT_EQ(::GetWindowText(field), L"4.5");
    // Asks for a new read, which is what the refused entry waits for: the same notification that
    // changed nothing a moment ago now brings 0.5.
    Model().RefreshCurrentView(true);
    Model().UpdateUI(100, L"3");
    RunUntilIdle();
    EXPECT_EQ(::GetWindowText(field), L"0.5");
}

// Notification 100 names a value the device told, and also one the DTM no
// longer knows (a reply that failed, a command that may have changed it),
// which it marks not available. Only a value received is the device's
// answer: it ends a lost connection shown, releases a refused entry kept
// until its value was read again, and is a point of the value's graph; a
// value no longer known does none of it.
TEST_F(OnlineEditModel, OnlyAValueReceivedIsTakenAsTheDevicesAnswer) {
    // Lets one running window see the same parameter first as not available and then as received,
    // with nothing else changed between the two notifications.
    auto available = std::make_shared<bool>(true);
    fixtures::FakeDtmScript script = BaseScript();
    script.parameterDescription = [available](LONG, LONG id) {
        const std::wstring mark = *available ? L"1" : L"0";
        const std::wstring tag = std::to_wstring(id);
        return fixtures::FakeDtmScript::Description{
            0, L"<ControlData tag='" + tag + L"' parameterID='" + tag +
                   L"' value='0.5' unit='mA' "
                   L"valueType='EFloat' timestamp='  10  20  30   0' available='" +
                   mark + L"'/>"};
    };
    script.viewData = [](const std::wstring&) {
        return std::wstring(L"<ViewData><ControlData tag='3' parameterID='3' value='0.5'/></ViewData>");
    };
    const auto statusText = [&] {
        const StatusBarControl bar(fixtures::FindBelow(host->GetControlWindow(), kStatusBarClass));
        return bar.GetText(CStatusArea::kMessagePane - CStatusArea::kOnlinePane);
    };
    // Makes the entry and then its failure, so that this window counts as the writer and shows the
    // outcome.
    const auto enterRefused = [&](const wchar_t* outcome) {
        CTextDataSetEventImpl entered(1, 20001, L"3", L"4.5", true);
        EXPECT_TRUE(Controller().HandleEvent(&entered));
        Model().UpdateUI(552, std::wstring(L"<WriteFailed parameterId='3' ") + outcome + L"/>");
        RunUntilIdle();
    };
    // A request event is what makes the model create a graph view; the two plotting rows need it
    // before their value arrives.
    const auto request = [&](LONG viewId) {
        CViewRequestEventImpl requested(viewId);
        Controller().HandleEvent(&requested);
    };
    // Captured by reference in the rows below and filled again in each pass, because a new host
    // has a new field.
    HWND field = nullptr;
    // Each row brings the window into a state that a received value changes: arrange sets it up,
    // acted tells whether the change has come.
    const struct {
        const char* name;
        LONG notified;
        std::function<void()> arrange;
        std::function<bool()> acted;
    } reactions[] = {
        {"the lost connection shown ends", 3,
         [&] {
             enterRefused(L"cause='connectionLost' connectionLost='1' notSent='connectionLost'");
             ASSERT_NE(statusText(), L"");
         },
         [&] { return statusText().empty(); }},
        {"a refused entry kept until its value was read gives way", 3,
         [&] {
             enterRefused(L"cause='refusedByListedCode' connectionLost='0' reason='write protected'");
             // The read must be asked after the refusal, or even a received value would leave the
             // entry in place. The field still shows 4.5 here, as the answer has not come yet.
             Model().RefreshCurrentView(true);
             ASSERT_EQ(::GetWindowText(field), L"4.5");
         },
         [&] { return ::GetWindowText(field) == L"0.5"; }},
        {"the primary value is plotted", 15, [&] { request(CPVGraphView::kViewId); },
         [&] { return Model().GetPVGraphView()->Graph().Points().size() == 1; }},
        {"the loop current is plotted", 16, [&] { request(CCurrentGraphView::kViewId); },
         [&] { return Model().GetCurrentGraphView()->Graph().Points().size() == 1; }},
    };
    for (const auto& reaction : reactions) {
        SCOPED_TRACE(reaction.name);
        *available = true;
        // The flag is set back before the start, so the window opens with the value available. The
        // script is passed as a copy and serves all passes.
        Start(script);
        Controller().ShowView(1);
        field = fixtures::FindBelow(fixtures::ShownView(host->GetControlWindow()), L"ZelmarFdtEdit");
        ASSERT_NE(field, nullptr);
        reaction.arrange();
        // An ASSERT inside a lambda leaves the lambda and not the test, so a failed arrangement
        // has to be caught here.
        if (HasFatalFailure())
            return;
        *available = false;
        // The value is announced while described as not available, which must change nothing. Only
        // the second notification, with the flag set again, may act.
        Model().UpdateUI(100, std::to_wstring(reaction.notified));
        RunUntilIdle();
        EXPECT_FALSE(reaction.acted()) << "a value no longer known";
        *available = true;
        Model().UpdateUI(100, std::to_wstring(reaction.notified));
        RunUntilIdle();
        EXPECT_TRUE(reaction.acted()) << "a value received";
        host.reset();
    }
}

// Checks the view data as the model changes it on its way from the DTM to the view, so a recording
// view takes the place of a real one and logs what it is given.
TEST_F(OnlineEditModel, HandlingRulesLeaveOnlyWriteOnlyParametersEditable) {
    fixtures::FakeDtmScript script = BaseScript();
    script.viewData = [](const std::wstring&) {
        return std::wstring(L"<ViewData><ControlData tag='1' handling='ParameterHandlingBoth' enabled='1'/>"
                            L"<ControlData tag='2' handling='ParameterHandlingWrite'/>"
                            L"<ControlData tag='3' value='x'/><ControlData tag='4' enabled='1'/></ViewData>");
    };
    Start(script);
    const doubles::Log log = doubles::NewLog();
    ReflectingParent holder;
    const HWND window = CreateWindowEx(0, kDialogClassName, L"", WS_CHILD, 0, 0, 10, 10, holder.Hwnd(),
                                       nullptr, nullptr, nullptr);
    Controller().AddView(77, new doubles::RecordingView(log, 77, window));
    Controller().ShowView(77);
    ASSERT_EQ(Controller().GetCurrentViewId(), 77);
    // Showing the view has already logged entries; after clearing, the first entry is the one the
    // refresh causes.
    log->clear();
    Model().RefreshCurrentView(true);
    ASSERT_FALSE(log->empty());
    // Tag 1 can be read and written and goes from enabled 1 to 0, as does tag 4, which has no
    // handling. The write-only tag 2 is not disabled but gains available 0, since no read brings
    // its value. Tag 3 had no enabled attribute and gets none.
    EXPECT_EQ(log->front(),
              L"view77.UpdateControlData parsed <ViewData><ControlData tag=\"1\" "
              L"handling=\"ParameterHandlingBoth\" "
              L"enabled=\"0\"/><ControlData tag=\"2\" handling=\"ParameterHandlingWrite\" available=\"0\"/>"
              L"<ControlData tag=\"3\" value=\"x\"/><ControlData tag=\"4\" enabled=\"0\"/></ViewData>");
}

TEST_F(OnlineEditModel, Notifications) {
    Start();
    // Counted before the notification, as the start has already asked for a menu layout.
    const size_t menuLoads = dtm->CallsOf(L"GetMenuLayoutDescription").size();
    Model().UpdateUI(120, L"anything");
    // The view goes, its menu layout is asked for, and showing it again asks once more.
    EXPECT_GT(dtm->CallsOf(L"GetMenuLayoutDescription").size(), menuLoads) << "120 rebuilds the view";
    EXPECT_EQ(dtm->CallsOf(L"GetMenuLayoutDescription").front(),
              L"GetMenuLayoutDescription ZelmarOnlineUI.UICtrl|2|1");

    Model().UpdateUI(1, L"<DTMInfo state='Online'/>");
    EXPECT_TRUE(Model().IsOnline());
    // A state other than the online one ends it, even one that is still on its way to offline.
    Model().UpdateUI(1, L"<DTMInfo state='GoingOffline'/>");
    EXPECT_FALSE(Model().IsOnline());
    // Neither text can be understood, one as XML and one as a parameter number. The model has to
    // go on working, and the counts for the next step are taken after both.
    Model().UpdateUI(1, L"not xml");
    Model().UpdateUI(100, L"x7");

    // The language change loads the frame once more: one more layout and the four identification
    // items again, with the close button still there at the end.
    const size_t layouts = dtm->CallsOf(L"GetLayoutDescription").size();
    const size_t identification = dtm->CallsOf(L"GetItem").size();
    Model().UpdateUI(1, L"<DTMInfo languageChanged='1'/>");
    EXPECT_EQ(dtm->CallsOf(L"GetLayoutDescription").size(), layouts + 1);
    EXPECT_EQ(dtm->CallsOf(L"GetItem").size(), identification + 4);
    EXPECT_NE(::GetDlgItem(host->ActionArea().Hwnd(), 100), nullptr);
}

TEST_F(OnlineEditModel, ActionsCloseToggleTheTreeAndPrintThroughTheControlWindow) {
    Start();
    // Action 10 is the tree's switch; check state 1 hides the navigation area.
    CActionEventImpl tree(10);
    tree.SetCheckState(1);
    Controller().HandleEvent(&tree);
    EXPECT_TRUE(Controller().IsNavigationAreaHidden());

    // Stands in front of the control window's procedure and counts the print requests that arrive
    // there.
    struct PrintCatcher final : WindowObject {
        void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&, bool&) override {
            requests += message == UM_PRINT_REQUEST;
        }
        int requests = 0;
    } catcher;
    // Has to be in place before the print action, or the request would pass uncounted.
    catcher.SubclassWindow(host->GetControlWindow());
    CActionEventImpl print(11);
    Controller().HandleEvent(&print);
    // Lets the request arrive while the catcher is still attached; it is detached again before its
    // object goes out of scope.
    RunUntilIdle();
    catcher.UnsubclassWindow();
    EXPECT_EQ(catcher.requests, 1);
    EXPECT_EQ(print.GetCheckState(), 2);
    // The action itself asks the window and not the DTM: the one SetItem recorded at the end comes
    // from this direct call.
    Model().RequestPrint();
    EXPECT_EQ(dtm->CallsOf(L"SetItem"), (std::vector<std::wstring>{L"SetItem PrintRequest|22|3"}));

    // With no method running, Close goes to the DTM without a question, under the window's own
    // address.
    CActionEventImpl close(100);
    Controller().HandleEvent(&close);
    EXPECT_EQ(dtm->CallsOf(L"CloseRequest"), (std::vector<std::wstring>{L"CloseRequest invoke-1"}));
    EXPECT_TRUE(Model().CanClose());
}

// The period is read from the DTM and the cyclic list from the view data. Of the three controls
// one qualifies: x7 is no parameter number, and tag 5 is marked as not refreshing.
TEST_F(OnlineEditModel, CyclicRefreshOnTheManualClock) {
    fixtures::FakeDtmScript script = BaseScript();
    script.items[L"CyclicTimeInterval"] = Variant(L"2500");
    script.viewData = [](const std::wstring&) {
        return std::wstring(L"<ViewData><ControlData tag='3' parameterID='3' refreshing='1'/>"
                            L"<ControlData tag='4' parameterID='x7' refreshing='1'/>"
                            L"<ControlData tag='5' parameterID='5' refreshing='0'/></ViewData>");
    };
    Start(script);
    EXPECT_EQ(Model().GetCyclicPeriod(), 2500);
    // The cyclic parameters are collected and the timer is running once the view has been
    // refreshed.
    Model().RefreshCurrentView(true);
    EXPECT_EQ(Model().GetCyclicParameters(), (std::vector<ULONG>{3}));
    ASSERT_TRUE(Model().GetTimerView()->IsRunning());
    const size_t reads = Count(L"ManageEditSession 2|4|3");
    const size_t viewReads = Count(L"ManageEditSession 2|4|5");
    // 5000 ms at a period of 2500 ms are two cycles, hence two more reads of parameter 3.
    AdvanceClock(clock, 5000);
    EXPECT_EQ(Count(L"ManageEditSession 2|4|3"), reads + 2);
    EXPECT_EQ(Count(L"ManageEditSession 2|4|5"), viewReads) << "read with the view, never cyclically";

    // An activation stops the timer; the refresh after it starts it again.
    CViewActivatedEventImpl activated(1);
    Model().OnViewActivated(&activated);
    EXPECT_FALSE(Model().GetTimerView()->IsRunning());
    // The timer is stopped already at this point, so this checks that Stop leaves it so.
    Model().Stop();
    EXPECT_FALSE(Model().GetTimerView()->IsRunning());
}

// Beside the refreshing values, the cyclic refresh reads each value of the
// shown view the DTM describes not available when the period ends (its read
// failed, the device's unit changed, it is too old), each once: never one
// described available, nor a write-only one, which no read reaches.
TEST_F(OnlineEditModel, TheCyclicRefreshReadsTheValuesOfTheViewDescribedNotAvailable) {
    auto unavailable = std::make_shared<bool>(false);
    fixtures::FakeDtmScript script = BaseScript();
    script.items[L"CyclicTimeInterval"] = Variant(L"2500");
    // Four kinds of value: 3 refreshes in any case, 5 depends on the flag, 6 is not available but
    // write-only, and 7 says nothing of its availability, which must not count as not available.
    script.viewData = [unavailable](const std::wstring&) {
        const std::wstring mark = *unavailable ? L"0" : L"1";
        return L"<ViewData><ControlData tag='3' parameterID='3' refreshing='1' available='" + mark +
               L"'/><ControlData tag='5' parameterID='5' available='" + mark +
               L"'/><ControlData tag='6' parameterID='6' available='0' handling='ParameterHandlingWrite'/>"
               L"<ControlData tag='7' parameterID='7'/></ViewData>";
    };
    Start(script);
    Model().RefreshCurrentView(true);
    // Gives the read counts of the parameters 3, 5, 6 and 7 in this order; the comparisons below
    // use the same places.
    const auto reads = [&] {
        return std::vector<size_t>{Count(L"ManageEditSession 2|4|3"), Count(L"ManageEditSession 2|4|5"),
                                   Count(L"ManageEditSession 2|4|6"), Count(L"ManageEditSession 2|4|7")};
    };
    std::vector<size_t> before = reads();
    AdvanceClock(clock, 2500);
    EXPECT_EQ(reads(), (std::vector<size_t>{before[0] + 1, before[1], before[2], before[3]}))
        << "every value described available";
    *unavailable = true;
    // Parameter 3 is now both refreshing and not available, yet it goes up by one and not by two.
    // Parameter 5 joins in, while 6 and 7 stay as they were.
    before = reads();
    AdvanceClock(clock, 2500);
    EXPECT_EQ(reads(), (std::vector<size_t>{before[0] + 1, before[1] + 1, before[2], before[3]}));
}

TEST_F(OnlineEditModel, TheCyclicPeriodIsAnUnsignedNumberOrItsTextElseFiveSeconds) {
    struct Case {
        Variant value;
        HRESULT result;
        LONG period;
    };
    // Taken are a positive whole number as text or as VT_UINT. Zero, negative or other text, a
    // floating-point value, an empty one and a failing call all end at 5000.
    const Case cases[] = {
        {Variant(L"2500"), S_OK, 2500},
        {[] {
             Variant v;
             v.vt = VT_UINT;
             v.uintVal = 750;
             return v;
         }(),
         S_OK, 750},
        {Variant(L"0"), S_OK, 5000},
        {[] {
             Variant v;
             v.vt = VT_UINT;
             // One more than the largest value a LONG holds: converted without a check it would
             // become a negative period.
             v.uintVal = 0x80000000u;
             return v;
         }(),
         S_OK, 5000},
        {Variant(L"-20"), S_OK, 5000},
        {Variant(L"fast"), S_OK, 5000},
        {Variant(2.5), S_OK, 5000},
        {Variant(), S_OK, 5000},
        {Variant(L"2500"), E_FAIL, 5000},
    };
    for (const Case& c : cases) {
        fixtures::FakeDtmScript script = BaseScript();
        script.items[L"CyclicTimeInterval"] = c.value;
        // A failing call leaves the period as constructed.
        script.itemResult = c.result;
        Start(script);
        EXPECT_EQ(Model().GetCyclicPeriod(), c.period) << c.value.vt;
        host.reset();
    }
}

} // namespace

namespace {

// Adds a DTM that knows the two plotted parameters: 15 with 42.5 bar for the PV graph and 16 with
// 12.25 mA for the current graph.
class OnlineGraphs : public OnlineEditModel {
protected:
    void StartWithValues() {
        fixtures::FakeDtmScript script = BaseScript();
        script.parameterDescription = [](LONG, LONG id) {
            using Description = fixtures::FakeDtmScript::Description;
            if (id == 15)
                return Description{0, L"<ControlData tag='15' value='42.5' unit='bar' valueType='EFloat' "
                                      L"timestamp='  10  20  30   0'/>"};
            if (id == 16)
                return Description{0, L"<ControlData tag='16' value='12.25' unit='mA' valueType='EFloat' "
                                      L"timestamp='  10  20  30   0'/>"};
            // Other parameters get an empty description, so a value in a graph can come from no
            // other source than the two above.
            return Description{};
        };
        Start(script);
    }
    // Asks for a view by event, as the window itself does; the model creates the graph view if it
    // has none.
    void Request(LONG viewId) {
        CViewRequestEventImpl request(viewId);
        Controller().HandleEvent(&request);
    }
};

TEST_F(OnlineGraphs, ValueNotificationsFeedTheGraphsAndTheCurrentView) {
    StartWithValues();
    // No graph view exists yet, so the one description asked for is the current view's.
    Model().UpdateUI(100, L"16");
    EXPECT_EQ(dtm->CallsOf(L"GetParameterDescription").size(), 1u) << "without the graph the view is updated";
    Request(CCurrentGraphView::kViewId);
    Request(CPVGraphView::kViewId);
    ASSERT_NE(Model().GetCurrentGraphView(), nullptr);
    ASSERT_NE(Model().GetPVGraphView(), nullptr);
    EXPECT_EQ(Model().GetPVGraphView()->GetUpperLimit(), 100.0);

    const size_t described = dtm->CallsOf(L"GetParameterDescription").size();
    // The current graph takes the value for itself: one description is asked for and the view on
    // display is not updated.
    Model().UpdateUI(100, L"16");
    EXPECT_EQ(dtm->CallsOf(L"GetParameterDescription").size(), described + 1) << "the graph only";
    ASSERT_EQ(Model().GetCurrentGraphView()->Graph().Points().size(), 1u);
    EXPECT_EQ(Model().GetCurrentGraphView()->Graph().Points()[0].y, 12.25);

    Model().UpdateUI(100, L"15");
    // The total is counted from before the notification for 16: one description for that, then two
    // for 15, one for the PV graph and one for the view.
    EXPECT_EQ(dtm->CallsOf(L"GetParameterDescription").size(), described + 3) << "the graph and the view";
    EXPECT_EQ(Model().GetPVGraphView()->Graph().Points().size(), 1u);
    EXPECT_EQ(Model().GetPVGraphView()->GetUnit(), L"bar");
}

// The PV graph is shown once and then left for view 1; its reads go on, three in six seconds.
TEST_F(OnlineGraphs, PollingRunsOnVirtualTimeOnceShown) {
    StartWithValues();
    Controller().ShowView(CPVGraphView::kViewId);
    ASSERT_NE(Model().GetPVGraphView(), nullptr);
    Controller().ShowView(1);
    const size_t reads = Count(L"ManageEditSession 2|4|15");
    AdvanceClock(clock, 6000);
    EXPECT_EQ(Count(L"ManageEditSession 2|4|15"), reads + 3);
}

TEST_F(OnlineGraphs, ReleasedViewsSpareTheViewsTheModelStillUses) {
    StartWithValues();
    // Fixes the reported usage at 0, so the release of old views follows from the number of views
    // shown and not from the load of the machine running the test.
    Model().Services().SetUsageSource([](DWORD) { return DWORD{0}; });
    Request(CCurrentGraphView::kViewId);
    Request(CPVGraphView::kViewId);
    // The model registered the consistency view at its start; a method page stands in for the method view.
    Controller().AddView(online_ui::CEditModel::kMethodViewId, new CGenericApplicationView());
    const doubles::Log log = doubles::NewLog();
    for (LONG id = 100; id < 120; ++id)
        Controller().AddView(id, new doubles::RecordingView(log, id));
    // Shown first and so the oldest in the list of recent views, these four would be the first to
    // go if the model did not spare them.
    const LONG order[] = {CCurrentGraphView::kViewId, CPVGraphView::kViewId,
                          online_ui::CEditModel::kConsistencyViewId, online_ui::CEditModel::kMethodViewId};
    // The start showed the first view already; the twentieth entry releases.
    const LONG shownAtStart = static_cast<LONG>(Model().Services().RecentViews().size());
    // With one view shown at the start, the four above and the ids 100 to 114 make twenty entries:
    // 100 + 20 - 1 - 4 - 1 = 114.
    const LONG last = 100 + 20 - shownAtStart - 4 - 1;
    for (LONG id : order) {
        CViewActivatedEventImpl activated(id);
        Model().OnViewActivated(&activated);
    }
    for (LONG id = 100; id <= last; ++id) {
        CViewActivatedEventImpl activated(id);
        Model().OnViewActivated(&activated);
    }
    // In the same example the release drops the ids 100 to 108. The ids 109 to 114 remain, and so
    // do 115 to 119, which have not been shown and are not in the list.
    EXPECT_EQ(Model().Services().RecentViews().size(), 5u);
    for (LONG id = 100; id < 120; ++id)
        EXPECT_EQ(Controller().GetView(id) != nullptr, id > last - 6) << id;
    for (LONG id : order)
        EXPECT_NE(Controller().GetView(id), nullptr) << id;
    // The graph views must not just exist but still be the ones the model feeds, which one new
    // point in each shows.
    Model().UpdateUI(100, L"16");
    Model().UpdateUI(100, L"15");
    EXPECT_EQ(Model().GetCurrentGraphView()->Graph().Points().size(), 1u);
    EXPECT_EQ(Model().GetPVGraphView()->Graph().Points().size(), 1u);

    // A graph view the controller removes is no longer fed, and a request makes a fresh one.
    Controller().RemoveView(CPVGraphView::kViewId);
    // The model must have let go of the removed view by now, or it would feed an object that is
    // gone. The value is lost, so the view made next starts without points.
    Model().UpdateUI(100, L"15");
    Request(CPVGraphView::kViewId);
    EXPECT_TRUE(Model().GetPVGraphView()->Graph().Points().empty());
}

} // namespace

namespace {

TEST_F(OnlineEditModel, WhileAMethodRunsCloseAsksAndTheMethodProxyTakesItsNotifications) {
    fixtures::FakeDtmScript script = BaseScript();
    // The answer the DTM's dialog will give; 7 is IDNO in the Win32 API.
    script.pressedButton = 7;
    Start(script);
    CCommandEventImpl command(eCommand, 1, 20001, L"SelfTest");
    Controller().HandleEvent(&command);
    EXPECT_EQ(dtm->CallsOf(L"CallMethod"), (std::vector<std::wstring>{L"CallMethod invoke-1|SelfTest"}))
        << "asked under the window's own address, which reaches no other window of its kind";
    // Asserted because the rest of the test depends on a running method.
    ASSERT_EQ(Model().MethodProxy().GetMethodState(), 1);

    // The same notification rebuilds the view when no method runs; here it must not, as that would
    // take the page from under the method.
    const size_t menuLoads = dtm->CallsOf(L"GetMenuLayoutDescription").size();
    Model().UpdateUI(120, L"3");
    EXPECT_EQ(dtm->CallsOf(L"GetMenuLayoutDescription").size(), menuLoads) << "nothing is rebuilt";

    // The question is asked once and answered with No, so no close request reaches the DTM.
    CActionEventImpl close(100);
    Controller().HandleEvent(&close);
    EXPECT_EQ(dtm->CallsOf(L"ShowDialog").size(), 1u);
    EXPECT_TRUE(dtm->CallsOf(L"CloseRequest").empty()) << "only Yes closes";
    // CanClose also refuses while the method runs, and a single message has been shown by then.
    EXPECT_FALSE(Model().CanClose());
    EXPECT_EQ(dtm->CallsOf(L"ShowMessage").size(), 1u);

    // Stopping the model cancels the running method, under the same address it was called with.
    Model().Stop();
    EXPECT_EQ(dtm->CallsOf(L"CancelMethod"), std::vector<std::wstring>{L"CancelMethod invoke-1"});
}

// The DTM's reload of the layout, or a language change, fails while a
// method waits on its page: the frame built anew before the failure (its
// Close made again) keeps the page shown and the frame locked until the
// method ends.
TEST_F(OnlineEditModel, ALayoutThatFailsWhileAMethodWaitsKeepsItsPageShownAndTheFrameLocked) {
    const struct {
        const char* name;
        LONG code;
        const wchar_t* text;
    } reloads[] = {
        {"the DTM's reload", 130, L""},
        {"a language change", 1, L"<DTMInfo languageChanged='1'/>"},
    };
    // Looks the button up anew on each call, because a reload makes it again and an older handle
    // would be stale. A missing button counts as disabled.
    const auto closeEnabled = [&] {
        const HWND close = ::GetDlgItem(host->ActionArea().Hwnd(), online_ui::CEditModel::kCloseAction);
        return close && ::IsWindowEnabled(close);
    };
    for (const auto& reload : reloads) {
        SCOPED_TRACE(reload.name);
        Start();
        CCommandEventImpl command(eCommand, 1, 20001, L"SelfTest");
        Controller().HandleEvent(&command);
        // Brings up the method's page with a button to wait on; from here the frame is locked.
        Controller().UpdateUI(5000, kOkMethodPage);
        ASSERT_EQ(Controller().GetCurrentViewId(), online_ui::CEditModel::kMethodViewId);
        // The failure is scripted after the start, so the window opens with a good layout and the
        // reload alone fails.
        fixtures::FakeDtmScript failing = BaseScript();
        failing.layoutResult = E_FAIL;
        dtm->Script(failing);
        // The rebuilt Close button is the risk here: a new button would be enabled unless the lock
        // is applied to it again.
        Controller().UpdateUI(reload.code, reload.text);
        EXPECT_EQ(Controller().GetCurrentViewId(), online_ui::CEditModel::kMethodViewId);
        EXPECT_TRUE(Controller().IsNavigationAreaHidden());
        EXPECT_FALSE(host->ToolbarArea().IsVisible());
        EXPECT_FALSE(closeEnabled()) << "the window waits for its method";
        // Ends the wait. The button must be usable afterwards, or the window could no longer be
        // closed from its action area.
        Controller().UpdateUI(5001, L"");
        EXPECT_TRUE(closeEnabled());
        host.reset();
    }
}

// While the DTM's device work finds no communication to reach the device
// through (from the prepared release on) the window is as without a
// connection: it takes no entry and asks for no read, neither for the view
// shown nor for a value of it not available; once the communication stands
// it does both.
TEST_F(OnlineEditModel, AsWithoutAConnectionTheWindowTakesNoEntryAndAsksForNoRead) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "communication missing" : "communication standing");
        fixtures::FakeDtmScript script = BaseScript();
        script.dtmInfo = L"<DTMInfo state='Online'/>";
        // The one answer in which the two passes differ; the DTM reports the online state in both,
        // so that state cannot explain the difference.
        script.items[kCommunicationMissingItem] = Variant(missing ? L"1" : L"0");
        // The value is described as not available, which makes the cyclic refresh want to read it
        // whenever reads are possible.
        script.viewData = [](const std::wstring&) {
            return std::wstring(L"<ViewData><ControlData tag='3' parameterID='3' value='0.5' available='0'/>"
                                L"</ViewData>");
        };
        Start(script);
        // Done in both passes, so the lock alone does not settle whether the window is editable.
        Controller().SetDataSetLocked(true);
        Controller().ShowView(1);
        EXPECT_EQ(Model().IsEditable(), !missing);
        const size_t reads = Count(L"ManageEditSession 2|4|3");
        // Compares two truths: some reads when the communication stands, none when it is missing.
        EXPECT_EQ(reads > 0, !missing) << "the view shown asked for its values";
        // Called directly instead of waiting for the timer, so the cyclic reads are checked
        // without advancing the clock.
        Model().RefreshCyclicParameters();
        EXPECT_EQ(Count(L"ManageEditSession 2|4|3") > reads, !missing)
            << "the value not available was asked for";
        host.reset();
    }
}

} // namespace
