#include "fixtures/EditModelHost.h"
#include "offline_ui/EditModel.h"
#include "platform/windowing/controls/ToolBarControl.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/FrameTesting.h"
#include "ui/framework/RecordingDoubles.h"
#include "ui/framework/UIEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr const wchar_t* kFunctionCall =
    L"<FDT xmlns:fc='x-schema:DTMFunctionCallSchema.xml'><fc:FunctionCall functionId='2'/></FDT>";
constexpr const wchar_t* kControlName = L"ZelmarOfflineUI.UICtrl";
constexpr const wchar_t* kView1 =
    L"<GenericView viewId='1' layoutManager='SingleColumnLayout'><FdtTextControl tag='3'/></GenericView>";
constexpr const wchar_t* kView2 =
    L"<GenericView viewId='2' layoutManager='SingleColumnLayout'><FdtTextControl tag='9'/></GenericView>";

std::wstring Layout(const std::wstring& views) {
    return L"<UILayoutDescription><NavigationArea>"
           L"<Entry label='Process' assignedApplicationViewId='1' tag='RootItem'/>"
           L"<Entry label='Setup' assignedApplicationViewId='2' tag='RootItem'/>"
           L"</NavigationArea><ApplicationArea>" +
           views + L"</ApplicationArea></UILayoutDescription>";
}

fixtures::FakeDtmScript BaseScript() {
    fixtures::FakeDtmScript script;
    script.layoutDescription = Layout(std::wstring(kView1) + kView2);
    script.menuLayouts = {{1, Layout(kView1)}, {2, Layout(kView2)}};
    return script;
}

// What the DTM tells with a transfer's start when its request dropped
// entries of this window (invoke-1), or of another one.
constexpr const wchar_t* kOwnEntriesDropped =
    L"<EditsDiscarded><EntriesOf view='invoke-1'/></EditsDiscarded>";
constexpr const wchar_t* kOthersEntriesDropped =
    L"<EditsDiscarded><EntriesOf view='invoke-2'/></EditsDiscarded>";

std::wstring Message(const std::wstring& key) {
    return L"ShowMessage 1|##OFFLINEUI_MSGBOX_TITLE|##" + key;
}

using OfflineHost = fixtures::EditModelHost<offline_ui::CEditModel>;

class OfflineEditModel : public ::testing::Test {
protected:
    void Start(fixtures::FakeDtmScript script = BaseScript()) {
        host.reset();
        dtm = fixtures::FakeDtm::Create(std::move(script));
        host = std::make_unique<OfflineHost>(parent.Hwnd(), kControlName, kFunctionCall);
        host->Init(*dtm);
    }
    // The calls the DTM saw since `from` calls, of one method.
    std::vector<std::wstring> CallsSince(size_t from, const std::wstring& method) const {
        const auto calls = dtm->Calls();
        std::vector<std::wstring> result;
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].starts_with(method + L" "))
                result.push_back(calls[i]);
        return result;
    }
    bool ButtonEnabled(UINT id) {
        const HWND button = ::GetDlgItem(host->ActionArea().Hwnd(), static_cast<int>(id));
        return button && ::IsWindowEnabled(button);
    }
    // The navigation-tree button stands for both commands: the print icon lies in the library's own bundle.
    bool TreeButtonEnabled() {
        const ToolBarControl bar(host->ToolbarArea().Hwnd());
        EXPECT_GE(bar.CommandToIndex(offline_ui::CEditModel::kNavigationTreeCommand), 0);
        return bar.IsButtonEnabled(offline_ui::CEditModel::kNavigationTreeCommand);
    }
    void Raise(CUIEventBase& event) { Controller().HandleEvent(&event); }
    void Enter(const wchar_t* tag, const wchar_t* text) {
        CTextDataSetEventImpl event(1, 20001, tag, text, true);
        Raise(event);
    }
    void Press(LONG actionId) {
        CActionEventImpl action(actionId);
        Raise(action);
    }
    void StartMethod() {
        CCommandEventImpl command(eCommand, 1, 20001, L"SelfTest");
        Raise(command);
        ASSERT_EQ(Model().MethodProxy().GetMethodState(), 1);
    }
    offline_ui::CEditModel& Model() { return host->model; }
    CUIController& Controller() { return host->Controller(); }

    SharedIconsScope icons;
    ReflectingParent parent{800, 600};
    std::shared_ptr<fixtures::FakeDtm> dtm;
    std::unique_ptr<OfflineHost> host;
};

TEST_F(OfflineEditModel, StartsAnEditSessionOnTheStoredDataSetWithOkCancelAndApply) {
    Start();
    EXPECT_EQ(dtm->CallsOf(L"ManageEditSession"), (std::vector<std::wstring>{L"ManageEditSession 1|0|"}));
    EXPECT_EQ(dtm->CallsOf(L"GetLayoutDescription"),
              (std::vector<std::wstring>{L"GetLayoutDescription ZelmarOfflineUI.UICtrl|1"}));
    EXPECT_EQ(Model().NavigationViewIds(), (std::vector<ULONG>{1, 2}));
    EXPECT_EQ(Controller().GetCurrentViewId(), 1);
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kOkAction));
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kCancelAction));
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction)) << "nothing to apply yet";
    EXPECT_TRUE(TreeButtonEnabled());
    EXPECT_FALSE(Model().IsPending());

    Model().Stop();
    EXPECT_EQ(dtm->CallsOf(L"ManageEditSession").back(), L"ManageEditSession 1|1|");
}

TEST_F(OfflineEditModel, ADtmWithoutALayoutLeavesTheControlOpenAndClosable) {
    fixtures::FakeDtmScript script = BaseScript();
    script.layoutResult = E_FAIL;
    Start(script);
    EXPECT_EQ(Controller().GetView(1), nullptr);
    EXPECT_TRUE(TreeButtonEnabled());
    Press(offline_ui::CEditModel::kCancelAction);
    EXPECT_EQ(dtm->CallsOf(L"CloseRequest"), (std::vector<std::wstring>{L"CloseRequest invoke-1"}));
}

// OK, Cancel and Apply over what is pending, a running device method, the
// answer to the question and the DTM's answer to the apply or discard.
TEST_F(OfflineEditModel, OkCancelAndApply) {
    constexpr LONG kOk = 100, kCancel = 200, kApply = 300;
    struct Case {
        const char* name;
        LONG action;
        bool pending;
        bool methodRuns;
        LONG dialogAnswer;
        VARIANT_BOOL dtmAnswer; // to the apply (2) or the discard (3)
        std::vector<std::wstring> sessions;
        bool asked;
        bool closes;
        std::vector<std::wstring> messages;
        bool pendingAfter;
        std::optional<bool> applyEnabledAfter; // not looked at while a method locks the frame
    };
    // An apply and a discard name the window that asks for it.
    const std::wstring apply = L"ManageEditSession 1|2|invoke-1";
    const std::wstring discard = L"ManageEditSession 1|3|invoke-1";
    // clang-format off
    const Case cases[] = {
        {"OK, nothing pending", kOk, false, false, 6, VARIANT_TRUE, {}, false, true, {}, false, false},
        // It closes once the DTM says it stored the edits (below).
        {"OK applies", kOk, true, false, 6, VARIANT_TRUE, {apply}, false, false, {}, false, std::nullopt},
        {"OK, apply refused", kOk, true, false, 6, VARIANT_FALSE, {apply}, false, false,
         {Message(L"OFFLINEUI_APPLY_REFUSED")}, true, true},
        {"OK while a method runs", kOk, true, true, 6, VARIANT_TRUE, {}, false, false,
         {Message(L"OFFLINEUI_CANNOT_APPLY_CLOSE_UI")}, true, std::nullopt},
        {"Cancel, nothing pending", kCancel, false, false, 7, VARIANT_TRUE, {discard}, false, true, {}, false,
         false},
        {"Cancel, answered no", kCancel, true, false, 7, VARIANT_TRUE, {}, true, false, {}, true, true},
        {"Cancel, answered yes", kCancel, true, false, 6, VARIANT_TRUE, {discard}, true, true, {}, false,
         std::nullopt},
        {"Cancel, discard refused", kCancel, true, false, 6, VARIANT_FALSE, {discard}, true, false,
         {Message(L"OFFLINEUI_DISCARD_REFUSED")}, true, true},
        {"Cancel, yes while a method runs", kCancel, true, true, 6, VARIANT_TRUE, {}, true, false,
         {Message(L"OFFLINEUI_CANNOT_CLOSE_UI")}, true, std::nullopt},
        {"Apply, nothing pending", kApply, false, false, 6, VARIANT_TRUE, {}, false, false, {}, false, false},
        {"Apply applies", kApply, true, false, 6, VARIANT_TRUE, {apply}, false, false, {}, false, false},
        {"Apply refused", kApply, true, false, 6, VARIANT_FALSE, {apply}, false, false,
         {Message(L"OFFLINEUI_APPLY_REFUSED")}, true, true},
        {"Apply while a method runs", kApply, true, true, 6, VARIANT_TRUE, {}, false, false,
         {Message(L"OFFLINEUI_CANNOT_APPLY_DATA")}, true, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        fixtures::FakeDtmScript script = BaseScript();
        script.pressedButton = c.dialogAnswer;
        script.editSessionAnswers = {{2, c.dtmAnswer}, {3, c.dtmAnswer}};
        Start(script);
        if (c.pending)
            Enter(L"3", L"4.5");
        ASSERT_EQ(Model().IsPending(), c.pending) << c.name;
        if (c.methodRuns)
            StartMethod();
        const size_t before = dtm->Calls().size();
        Press(c.action);
        std::vector<std::wstring> sessions = CallsSince(before, L"ManageEditSession");
        EXPECT_EQ(sessions, c.sessions) << c.name;
        EXPECT_EQ(CallsSince(before, L"ShowDialog").size(), c.asked ? 1u : 0u) << c.name;
        EXPECT_EQ(CallsSince(before, L"CloseRequest").size(), c.closes ? 1u : 0u) << c.name;
        EXPECT_EQ(CallsSince(before, L"ShowMessage"), c.messages) << c.name;
        EXPECT_EQ(Model().IsPending(), c.pendingAfter) << c.name;
        if (c.applyEnabledAfter) {
            EXPECT_EQ(ButtonEnabled(kApply), *c.applyEnabledAfter) << c.name;
        }
        // An apply the DTM took shows the stored values in every view of the navigation.
        if (c.sessions == std::vector<std::wstring>{apply} && !c.pendingAfter) {
            EXPECT_GE(CallsSince(before, L"GetViewData").size(), 1u) << c.name;
        }
    }
}

TEST_F(OfflineEditModel, AnAcceptedValueIsPendingAndNothingGoesToTheDevice) {
    using Make = std::function<std::unique_ptr<CUIEventBase>()>;
    const auto text = [](const wchar_t* tag, bool valid) -> Make {
        return [=] { return std::make_unique<CTextDataSetEventImpl>(1, 20001, tag, L"4.5", valid); };
    };
    struct Case {
        const char* name;
        Make event;
        const wchar_t* dtmAnswer;
        const wchar_t* written; // the SetEngineeringValue call, or none
        const wchar_t* error;
    };
    const Case cases[] = {
        {"text accepted", text(L"007", true), L"", L"SetEngineeringValue 1|7|4.5", L""},
        {"text refused by the DTM", text(L"3", true), L"Too high", L"SetEngineeringValue 1|3|4.5",
         L"Too high"},
        {"text refused by the validator", text(L"3", false), L"", nullptr, L""},
        {"tag no unsigned number", text(L"-3", true), L"", nullptr, L""},
        {"bit enumeration", [] { return std::make_unique<CBitEnumSetEventImpl>(1, 20002, L"12", 5u, true); },
         L"", L"SetEngineeringValue 1|12|5", L""},
        {"combo box",
         [] { return std::make_unique<CComboBoxSetEventImpl>(1, 20003, L"4", CChoice(L"Bar", L"2", 2), 1); },
         L"", L"SetEngineeringValue 1|4|2", L""},
        {"combo box without a choice",
         [] { return std::make_unique<CComboBoxSetEventImpl>(1, 20003, L"4", CChoice(true), -1); }, L"",
         nullptr, L""},
        {"date", [] { return std::make_unique<CGenericSetEventImpl>(1, 20004, L"8", L"02.01.2024", true); },
         L"", L"SetEngineeringValue 1|8|02.01.2024", L""},
    };
    for (const Case& c : cases) {
        fixtures::FakeDtmScript script = BaseScript();
        script.engineeringValueAnswer = c.dtmAnswer;
        Start(script);
        const size_t before = dtm->Calls().size();
        const std::unique_ptr<CUIEventBase> event = c.event();
        EXPECT_TRUE(Controller().HandleEvent(event.get())) << c.name;
        EXPECT_EQ(CallsSince(before, L"SetEngineeringValue"),
                  c.written ? std::vector<std::wstring>{c.written} : std::vector<std::wstring>{})
            << c.name;
        EXPECT_EQ(event->GetErrorMessage(), c.error) << c.name;
        const bool accepted = c.written && std::wstring(c.error).empty();
        EXPECT_EQ(Model().IsPending(), accepted) << c.name;
        EXPECT_EQ(ButtonEnabled(offline_ui::CEditModel::kApplyAction), accepted) << c.name;
        // Nothing goes to a device: the one edit action tells the DTM which window typed the entry.
        const std::wstring written = c.written ? c.written : L"";
        const std::wstring parameterId =
            written.substr(written.find(L'|') + 1, written.rfind(L'|') - written.find(L'|') - 1);
        EXPECT_EQ(CallsSince(before, L"ManageEditSession"),
                  accepted ? std::vector<std::wstring>{L"ManageEditSession 1|5|" + parameterId + L";invoke-1"}
                           : std::vector<std::wstring>{})
            << c.name;
        EXPECT_FALSE(CallsSince(before, L"GetViewData").empty()) << c.name << ": the view shows the data set";
    }
}

TEST_F(OfflineEditModel, TheViewStateDrivesOkAndApply) {
    fixtures::FakeDtmScript observer = BaseScript();
    observer.dtmInfo = L"<DTMInfo userLevel='observer'/>";
    Start(observer);
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kOkAction)) << "an observer starts without OK";
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
    Controller().SetViewState(1, 0);
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kOkAction));
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));

    Start();
    Enter(L"3", L"4.5");
    auto* view = dynamic_cast<CApplicationViewBase*>(Controller().GetView(2));
    ASSERT_NE(view, nullptr);
    auto probe = std::make_unique<doubles::ProbeControl>(30000, L"9", view->Hwnd(), eInvalid);
    doubles::ProbeControl* invalid = probe.get();
    ASSERT_TRUE(view->AddControl(std::move(probe)));
    view->UpdateViewState(0);
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kOkAction)) << "a view holds an invalid value";
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
    invalid->SetState(eModified);
    view->UpdateViewState(0);
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kOkAction));
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kApplyAction)) << "the edit is still pending";
}

TEST_F(OfflineEditModel, AViewRequestFetchesOnlyAViewThatIsNotThere) {
    Start();
    for (const LONG viewId : {1, 7}) {
        const size_t before = dtm->Calls().size();
        CViewRequestEventImpl request(viewId);
        Raise(request);
        EXPECT_TRUE(CallsSince(before, L"GetViewData").empty()) << "no refresh follows a view request";
        EXPECT_EQ(CallsSince(before, L"GetMenuLayoutDescription").size(), viewId == 1 ? 0u : 1u)
            << "view 1 is registered, view 7 not";
    }
}

TEST_F(OfflineEditModel, NotificationsOfTheDataSet) {
    Start();
    Enter(L"3", L"4.5");
    const auto menuLoads = [&](size_t from) { return CallsSince(from, L"GetMenuLayoutDescription"); };

    // The values and the consistency of the device are no matter here.
    size_t before = dtm->Calls().size();
    Model().UpdateUI(100, L"3");
    Model().UpdateUI(110, L"3");
    EXPECT_EQ(dtm->Calls().size(), before);

    // A download or upload locks every command until it has finished.
    for (const LONG started : {500, 501}) {
        Model().UpdateUI(started, kOwnEntriesDropped);
        for (const UINT id : {100u, 200u, 300u})
            EXPECT_FALSE(ButtonEnabled(id)) << started << " " << id;
        EXPECT_FALSE(TreeButtonEnabled()) << started;
        before = dtm->Calls().size();
        const LONG finished = started == 500 ? 502 : 503;
        Model().UpdateUI(finished, L"");
        EXPECT_TRUE(ButtonEnabled(100)) << finished;
        EXPECT_TRUE(ButtonEnabled(200)) << finished;
        EXPECT_FALSE(ButtonEnabled(300)) << finished;
        EXPECT_TRUE(TreeButtonEnabled()) << finished;
        EXPECT_EQ(menuLoads(before),
                  (std::vector<std::wstring>{L"GetMenuLayoutDescription ZelmarOfflineUI.UICtrl|1|1"}))
            << finished;
        EXPECT_EQ(CallsSince(before, L"GetLayoutDescription").size(), finished == 503 ? 1u : 0u) << finished;
        EXPECT_EQ(Controller().GetCurrentViewId(), 1) << finished;
    }

    before = dtm->Calls().size();
    Model().UpdateUI(130, L"");
    EXPECT_EQ(CallsSince(before, L"GetLayoutDescription").size(), 1u);
    EXPECT_EQ(Model().NavigationViewIds(), (std::vector<ULONG>{1, 2}));

    // A value written into the data set rebuilds the view, also while a method's page claims it.
    StartMethod();
    before = dtm->Calls().size();
    const LONG shown = Controller().GetCurrentViewId();
    Model().UpdateUI(120, L"3");
    EXPECT_EQ(menuLoads(before),
              (std::vector<std::wstring>{L"GetMenuLayoutDescription ZelmarOfflineUI.UICtrl|1|" +
                                         std::to_wstring(shown)}));

    // A changed language builds the buttons and the layout anew.
    before = dtm->Calls().size();
    Model().UpdateUI(1, L"<DTMInfo languageChanged='1'/>");
    EXPECT_EQ(CallsSince(before, L"GetLayoutDescription").size(), 1u);
    EXPECT_NE(::GetDlgItem(host->ActionArea().Hwnd(), 300), nullptr);
    Model().UpdateUI(1, L"not xml");
}

// Whether the window takes entries is the DTM's answer, asked when the
// window opens and at each transfer's start and end: while a transfer holds
// the data set its views are not editable and its commands are off, also
// when the first of two transfers has ended and in a window opened then;
// neither a view-state change nor a language change turns a command on. An
// entry that reaches it meanwhile goes to the DTM, whose refusal the field
// shows, and nothing is pending. A DTM that does not say is taken at the
// notification's word.
TEST_F(OfflineEditModel, WhetherTheWindowTakesEntriesIsTheDtmsAnswer) {
    const auto script = [](std::optional<bool> held) {
        fixtures::FakeDtmScript answers = BaseScript();
        if (held)
            answers.items[kDataSetHeldForTransferItem] = Variant(*held ? L"1" : L"0");
        if (held.value_or(false))
            answers.engineeringValueAnswer = L"held for the transfer";
        return answers;
    };
    const auto commandsOff = [&](const char* when) {
        EXPECT_FALSE(Model().IsEditable()) << when;
        for (const UINT id : {100u, 200u, 300u})
            EXPECT_FALSE(ButtonEnabled(id)) << when << " " << id;
        EXPECT_FALSE(TreeButtonEnabled()) << when;
    };
    const auto takesEntries = [&](const char* when) {
        EXPECT_TRUE(Model().IsEditable()) << when;
        EXPECT_TRUE(ButtonEnabled(100)) << when;
        EXPECT_FALSE(ButtonEnabled(300)) << when << ": nothing pending";
        EXPECT_TRUE(TreeButtonEnabled()) << when;
    };
    Start(script(false));
    Controller().SetDataSetLocked(true); // as the frame gave it to the window
    takesEntries("opened");
    dtm->Script(script(true));
    Model().UpdateUI(501, L"");
    Model().UpdateUI(500, L"");
    commandsOff("both started");
    size_t before = dtm->Calls().size();
    CTextDataSetEventImpl entry(1, 20001, L"3", L"4.5", true);
    Raise(entry);
    EXPECT_EQ(CallsSince(before, L"SetEngineeringValue"),
              std::vector<std::wstring>{L"SetEngineeringValue 1|3|4.5"})
        << "the DTM answers the entry";
    EXPECT_EQ(entry.GetErrorMessage(), L"held for the transfer") << "the field says why";
    EXPECT_TRUE(CallsSince(before, L"ManageEditSession").empty());
    EXPECT_FALSE(Model().IsPending());
    Controller().SetViewState(1, 0);
    commandsOff("a view state changed");
    Model().UpdateUI(1, L"<DTMInfo languageChanged='1'/>");
    commandsOff("the language changed");
    Model().UpdateUI(503, L"");
    commandsOff("one of two ended, the other holds the data set");
    dtm->Script(script(false));
    Model().UpdateUI(502, L"");
    takesEntries("the last ended");
    before = dtm->Calls().size();
    Enter(L"3", L"4.5");
    EXPECT_EQ(CallsSince(before, L"ManageEditSession"),
              std::vector<std::wstring>{L"ManageEditSession 1|5|3;invoke-1"});
    EXPECT_TRUE(Model().IsPending());

    SCOPED_TRACE("a window opened while a transfer holds the data set");
    Start(script(true));
    Controller().SetDataSetLocked(true);
    commandsOff("opened");
    Model().UpdateUI(500, L"");
    Model().UpdateUI(503, L"");
    commandsOff("the transfer before it ended, a later one holds the data set");
    dtm->Script(script(false));
    Model().UpdateUI(502, L"");
    takesEntries("the last ended");

    SCOPED_TRACE("a DTM that does not say");
    Start(script(std::nullopt));
    Controller().SetDataSetLocked(true);
    takesEntries("opened");
    Model().UpdateUI(501, L"");
    commandsOff("started");
    Model().UpdateUI(503, L"");
    takesEntries("ended");
}

// What is pending goes when nothing will apply it any more: a control
// stopped without OK or Apply discards it, a transfer takes the data set as
// committed, and another window's discard takes it too. The upload, which
// discards without asking, says so once its outcome is known, and another
// window's discard is told as well.
TEST_F(OfflineEditModel, WhatIsPendingGoesWhenNothingWillApplyIt) {
    const std::wstring discard = L"ManageEditSession 1|3|invoke-1", stop = L"ManageEditSession 1|1|";
    using Notification = std::pair<LONG, std::wstring>;
    const Notification uploadStarted{501, kOwnEntriesDropped};
    struct Case {
        const char* name;
        bool pending;
        std::vector<Notification> notifications; // none: Cancel (answered No) and the frame's stop
        std::vector<std::wstring> sessions;
        std::vector<std::wstring> messages;
    };
    const Case cases[] = {
        {"stopped, nothing pending", false, {}, {stop}, {}},
        {"stopped with an edit pending", true, {}, {discard, stop}, {}},
        {"upload with an edit pending",
         true,
         {uploadStarted, {503, L"Success"}},
         {},
         {Message(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS")}},
        {"failed upload with an edit pending",
         true,
         {uploadStarted, {503, L"Error: no answer"}},
         {},
         {Message(L"OFFLINEUI_UPLOAD_FAILED_DISCARDED_EDITS")}},
        {"cancelled upload with an edit pending",
         true,
         {uploadStarted, {503, L"Canceled"}},
         {},
         {Message(L"OFFLINEUI_UPLOAD_CANCELED_DISCARDED_EDITS")}},
        {"upload, nothing pending", false, {uploadStarted, {503, L"Success"}}, {}, {}},
        {"download with an edit pending", true, {{500, kOwnEntriesDropped}, {502, L"Success"}}, {}, {}},
        {"another window's discard with an edit pending",
         true,
         {{504, L"<EditsDiscarded discardedBy='invoke-2'><EntriesOf view='invoke-1'/></EditsDiscarded>"}},
         {},
         {Message(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS")}},
        {"another window's discard, nothing pending",
         false,
         {{504, L"<EditsDiscarded discardedBy='invoke-2'/>"}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        fixtures::FakeDtmScript script = BaseScript();
        script.pressedButton = 7;
        Start(script);
        if (c.pending)
            Enter(L"3", L"4.5");
        const size_t before = dtm->Calls().size();
        if (c.notifications.empty()) {
            if (c.pending)
                Press(offline_ui::CEditModel::kCancelAction);
            Model().Stop();
        }
        for (const auto& [code, text] : c.notifications)
            Model().UpdateUI(code, text);
        std::vector<std::wstring> sessions = CallsSince(before, L"ManageEditSession");
        EXPECT_EQ(sessions, c.sessions) << c.name;
        EXPECT_EQ(CallsSince(before, L"ShowMessage"), c.messages) << c.name;
        EXPECT_FALSE(Model().IsPending()) << c.name;
        if (!c.notifications.empty()) {
            EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction)) << c.name;
        }
    }
    // A layout built anew keeps what is pending, and Apply with it.
    Start();
    Enter(L"3", L"4.5");
    for (const LONG code : {130, 1}) {
        Model().UpdateUI(code, L"<DTMInfo languageChanged='1'/>");
        EXPECT_TRUE(Model().IsPending()) << code;
        EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kApplyAction)) << code;
    }
}

// A window may hear of a transfer's start only once the transfer has ended
// (the DTM tells its windows one after another), and take an entry before.
// The DTM names the windows whose entries the transfer's request dropped: an
// entry it does not name stays pending, this window's own, which its close
// discards, and the upload tells no discard of it. What the window showed of
// another window's entries is pending as long as the DTM shows it modified,
// and an upload that dropped entries tells it. While the transfer holds the
// data set, Apply is off whatever is pending.
TEST_F(OfflineEditModel, ATransferDropsOnlyTheEntriesTheDtmNames) {
    const std::wstring discard = L"ManageEditSession 1|3|invoke-1";
    const struct {
        const char* name;
        bool entered; // this window's entry; else another window's, shown modified here
        LONG started;
        const wchar_t* notice;
        bool stays; // the DTM shows the entry modified after the transfer
        bool told;
    } cases[] = {
        {"own entry dropped by an upload", true, 501, kOwnEntriesDropped, false, true},
        {"own entry dropped by a download", true, 500, kOwnEntriesDropped, false, false},
        {"own entry taken after the upload ended", true, 501, L"", true, false},
        {"own entry taken after the upload ended, another's dropped", true, 501, kOthersEntriesDropped, true,
         false},
        {"own entry taken after the download ended", true, 500, L"", true, false},
        {"another's entry dropped by an upload", false, 501, kOthersEntriesDropped, false, true},
        {"another's entry taken after the upload ended", false, 501, L"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool modified = false;
        fixtures::FakeDtmScript script = BaseScript();
        script.viewData = [&](const std::wstring&) {
            return std::wstring(L"<ViewData><ControlData tag='3' value='4.5' modified='") +
                   (modified ? L"1" : L"0") + L"'/></ViewData>";
        };
        Start(script);
        modified = true;
        if (c.entered)
            Enter(L"3", L"4.5");
        else
            Model().UpdateUI(1, L"<DTMInfo languageChanged='1'/>");
        ASSERT_TRUE(Model().IsPending());
        const size_t before = dtm->Calls().size();
        Model().UpdateUI(c.started, c.notice);
        EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction)) << "held for the transfer";
        modified = c.stays;
        Model().UpdateUI(c.started + 2, L"Success");
        EXPECT_EQ(Model().IsPending(), c.stays);
        EXPECT_EQ(ButtonEnabled(offline_ui::CEditModel::kApplyAction), c.stays);
        EXPECT_EQ(CallsSince(before, L"ShowMessage"),
                  c.told ? std::vector<std::wstring>{Message(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS")}
                         : std::vector<std::wstring>{});
        const size_t stopped = dtm->Calls().size();
        Model().Stop();
        EXPECT_EQ(std::ranges::count(CallsSince(stopped, L"ManageEditSession"), discard),
                  c.stays && c.entered ? 1 : 0)
            << "the close discards the window's own entry";
    }
}

// Apply refreshes the views at once, maybe before the DTM has stored the
// edits; once the DTM says they are stored, the views are read again, so no
// value keeps a mark of a modification.
TEST_F(OfflineEditModel, TheViewsAreReadAgainOnceTheDtmStoredTheEdits) {
    Start();
    Enter(L"3", L"4.5");
    Press(offline_ui::CEditModel::kApplyAction);
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
    const size_t before = dtm->Calls().size();
    Model().UpdateUI(505, L"invoke-1");
    EXPECT_FALSE(CallsSince(before, L"GetViewData").empty());
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
    EXPECT_FALSE(Model().IsPending());

    // Another window's apply stored the edits this one shares: nothing stays pending here.
    Enter(L"3", L"5.5");
    ASSERT_TRUE(Model().IsPending());
    Model().UpdateUI(505, L"invoke-1");
    EXPECT_TRUE(Model().IsPending()) << "an entry after its own apply is in no apply yet";
    Model().UpdateUI(505, L"invoke-other");
    EXPECT_FALSE(Model().IsPending());
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
}

// The windows share one set of edits. A view that shows a value another
// window entered as modified has it pending here too: Apply is enabled and
// OK stores it. Closing this window leaves that edit to the window that
// entered it, which still shows it.
TEST_F(OfflineEditModel, AValueShownAsModifiedIsPendingInEveryWindow) {
    bool modified = false;
    fixtures::FakeDtmScript script = BaseScript();
    script.viewData = [&](const std::wstring&) {
        return std::wstring(L"<ViewData><ControlData tag='3' value='2.5' modified='") +
               (modified ? L"1" : L"0") + L"'/></ViewData>";
    };
    Start(script);
    EXPECT_FALSE(Model().IsPending());
    modified = true;
    Model().UpdateUI(1, L"<DTMInfo languageChanged='1'/>");
    EXPECT_TRUE(Model().IsPending());
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));

    size_t before = dtm->Calls().size();
    Model().Stop();
    EXPECT_EQ(CallsSince(before, L"ManageEditSession"), std::vector<std::wstring>{L"ManageEditSession 1|1|"})
        << "an edit only shown here is not discarded by this window";

    // Its own apply: the views read before the DTM stored it take nothing up again.
    Start(script);
    ASSERT_TRUE(Model().IsPending());
    before = dtm->Calls().size();
    Press(offline_ui::CEditModel::kApplyAction);
    EXPECT_EQ(CallsSince(before, L"ManageEditSession"),
              std::vector<std::wstring>{L"ManageEditSession 1|2|invoke-1"});
    EXPECT_FALSE(Model().IsPending());
    modified = false;
    Model().UpdateUI(505, L"invoke-1");
    EXPECT_FALSE(Model().IsPending());
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
}

// Another window's discard that the DTM ran before this window's apply took
// the applied edits too: the window says so, though nothing was pending any
// more, and after OK it stays open. An apply the DTM stored closes it.
TEST_F(OfflineEditModel, AnApplyOvertakenByAnotherWindowsDiscardIsTold) {
    for (const LONG action : {offline_ui::CEditModel::kApplyAction, offline_ui::CEditModel::kOkAction}) {
        Start();
        Enter(L"3", L"4.5");
        Press(action);
        ASSERT_FALSE(Model().IsPending());
        const size_t before = dtm->Calls().size();
        Model().UpdateUI(
            504, L"<EditsDiscarded discardedBy='invoke-2'><EntriesOf view='invoke-1'/></EditsDiscarded>");
        Model().UpdateUI(505, L"invoke-1");
        EXPECT_EQ(CallsSince(before, L"ShowMessage"),
                  std::vector<std::wstring>{Message(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS")})
            << action;
        EXPECT_TRUE(dtm->CallsOf(L"CloseRequest").empty()) << action;
    }
    Start();
    Enter(L"3", L"4.5");
    Press(offline_ui::CEditModel::kOkAction);
    EXPECT_TRUE(dtm->CallsOf(L"CloseRequest").empty()) << "not before the DTM stored the edits";
    Model().UpdateUI(505, L"invoke-1");
    EXPECT_EQ(dtm->CallsOf(L"CloseRequest"), (std::vector<std::wstring>{L"CloseRequest invoke-1"}));

    // Once the apply is told stored, a later discard has nothing of it.
    Start();
    Enter(L"3", L"5.5");
    Press(offline_ui::CEditModel::kApplyAction);
    Model().UpdateUI(505, L"invoke-1");
    const size_t before = dtm->Calls().size();
    Model().UpdateUI(504, L"<EditsDiscarded discardedBy='invoke-2'/>");
    EXPECT_TRUE(CallsSince(before, L"ShowMessage").empty());
}

// An apply of this window that stored nothing leaves it open after OK and
// says so; another window's such apply is no news here.
TEST_F(OfflineEditModel, AnApplyThatStoredNothingIsTold) {
    for (const LONG action : {offline_ui::CEditModel::kApplyAction, offline_ui::CEditModel::kOkAction}) {
        Start();
        Enter(L"3", L"4.5");
        Press(action);
        const size_t before = dtm->Calls().size();
        Model().UpdateUI(506, L"invoke-2");
        EXPECT_TRUE(CallsSince(before, L"ShowMessage").empty()) << action;
        Model().UpdateUI(506, L"invoke-1");
        EXPECT_EQ(CallsSince(before, L"ShowMessage"),
                  std::vector<std::wstring>{Message(L"OFFLINEUI_APPLY_NOT_STORED")})
            << action;
        EXPECT_FALSE(CallsSince(before, L"GetViewData").empty()) << action << ": the views are read again";
        Model().UpdateUI(505, L"invoke-2");
        EXPECT_TRUE(dtm->CallsOf(L"CloseRequest").empty()) << action;
    }
}

TEST_F(OfflineEditModel, PrintNavigationTreeAndCloseWhileAMethodRuns) {
    Start();
    CActionEventImpl print(11);
    Raise(print);
    EXPECT_EQ(dtm->CallsOf(L"SetItem"), (std::vector<std::wstring>{L"SetItem PrintRequest|22|2"}));
    EXPECT_EQ(print.GetCheckState(), 2);

    CActionEventImpl tree(10);
    tree.SetCheckState(1);
    Raise(tree);
    EXPECT_TRUE(Controller().IsNavigationAreaHidden());

    EXPECT_TRUE(Model().CanClose());
    StartMethod();
    EXPECT_FALSE(Model().CanClose());
    EXPECT_EQ(dtm->CallsOf(L"ShowMessage"),
              (std::vector<std::wstring>{Message(L"OFFLINEUI_CANNOT_CLOSE_UI")}));
    Model().Stop();
    EXPECT_EQ(dtm->CallsOf(L"CancelMethod").size(), 1u);
}

// The frame sets another language while a method waits on its page: the
// window loads its layout anew, yet the page stays shown and the frame
// locked until the method ends.
TEST_F(OfflineEditModel, ALayoutLoadedAnewWhileAMethodWaitsOnItsPageLeavesThePageShown) {
    Start();
    StartMethod();
    Model().UpdateUI(5000, kOkMethodPage);
    ASSERT_EQ(Controller().GetCurrentViewId(), CMethodProxy::kMethodViewId);
    Model().UpdateUI(1, L"<DTMInfo languageChanged='1'/>");
    EXPECT_EQ(Controller().GetCurrentViewId(), CMethodProxy::kMethodViewId);
    EXPECT_TRUE(Controller().IsNavigationAreaHidden());
    EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kCancelAction)) << "the window waits for its method";
    Model().UpdateUI(5001, L"");
    EXPECT_FALSE(Controller().IsNavigationAreaHidden());
    EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kCancelAction));
}

// While a method holds the frame no road of the window's own turns a
// command on (a transfer's news that the data set is open, a view's state);
// at the method's end the buttons come back as the window's rules say: OK
// and Cancel, and Apply only with something pending.
TEST_F(OfflineEditModel, AMethodHoldsEveryCommandAndItsEndGivesThemBackAsTheWindowsRulesSay) {
    fixtures::FakeDtmScript open = BaseScript();
    open.items[kDataSetHeldForTransferItem] = Variant(L"0");
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "something pending" : "nothing pending");
        Start(open);
        Controller().SetDataSetLocked(true);
        if (pending)
            Enter(L"3", L"4.5");
        StartMethod();
        Controller().UpdateUI(501, L"");
        Controller().SetViewState(1, 0);
        for (const UINT id : {100u, 200u, 300u})
            EXPECT_FALSE(ButtonEnabled(id)) << id;
        Controller().UpdateUI(5001, L"");
        EXPECT_EQ(Model().MethodProxy().GetMethodState(), 0);
        EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kOkAction));
        EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kCancelAction));
        EXPECT_EQ(ButtonEnabled(offline_ui::CEditModel::kApplyAction), pending);
    }
}

// The roads by which the window builds its layout anew while a method waits
// on its page, each through the control's notification, also one whose
// layout then fails (its buttons made anew): the page stays shown and the
// frame locked until the method ends.
TEST_F(OfflineEditModel, EveryLayoutLoadWhileAMethodWaitsLeavesItsPageShownAndTheFrameLocked) {
    const struct {
        const char* name;
        LONG code;
        const wchar_t* text;
        bool layoutFails;
    } loads[] = {
        {"an upload's end", 503, L"Success", false},
        {"a download's end", 502, L"Success", false},
        {"the DTM's reload", 130, L"", false},
        {"a language change", 1, L"<DTMInfo languageChanged='1'/>", false},
        {"a language change whose layout fails", 1, L"<DTMInfo languageChanged='1'/>", true},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        Start();
        StartMethod();
        Controller().UpdateUI(5000, kOkMethodPage);
        ASSERT_EQ(Controller().GetCurrentViewId(), CMethodProxy::kMethodViewId);
        if (load.layoutFails) {
            fixtures::FakeDtmScript failing = BaseScript();
            failing.layoutResult = E_FAIL;
            dtm->Script(failing);
        }
        Controller().UpdateUI(load.code, load.text);
        EXPECT_EQ(Controller().GetCurrentViewId(), CMethodProxy::kMethodViewId);
        EXPECT_NE(Controller().GetView(CMethodProxy::kMethodViewId), nullptr);
        EXPECT_TRUE(Controller().IsNavigationAreaHidden());
        for (const UINT id : {100u, 200u, 300u})
            EXPECT_FALSE(ButtonEnabled(id)) << id;
        Controller().UpdateUI(5001, L"");
        EXPECT_FALSE(Controller().IsNavigationAreaHidden());
        EXPECT_TRUE(ButtonEnabled(offline_ui::CEditModel::kCancelAction));
        EXPECT_FALSE(ButtonEnabled(offline_ui::CEditModel::kApplyAction));
    }
}

} // namespace
