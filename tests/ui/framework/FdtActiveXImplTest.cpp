/*
 * Runs the control shell, CUICtrl over a small test library, against a fake DTM, with recording
 * doubles for the edit model and the two areas. The usual course is create, activate in place,
 * Init, notifications, PrepareToRelease, Close. Two records are compared: the log of what reached
 * the model and the areas, and the DTM's list of the calls it received. Much depends on order,
 * since a notification that arrives during an event is held back until that event is over. Other
 * tests cover failures and windows that go without a Close.
 */
#include "fixtures/FakeDtm.h"
#include "platform/satellite/IUserInteraction.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowTesting.h"
#include "ui/framework/RecordingDoubles.h"
#include "ui/framework/ToolTipManager.h"
#include "ui/framework/UICtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using doubles::Log;
using fixtures::FakeDtm;
using fixtures::FakeDtmScript;

namespace {

// The template argument that makes CUICtrl a concrete control: its identity, the type of its edit
// model and two hooks. With RecordingEditModel as the model, the tests can read and steer what the
// shell does to it.
struct TestLibrary {
    static constexpr ControlLibraryIdentity kIdentity{
        L"ZelmarTestUI",
        MakeGuid("5C2B8A11-0D4E-4F6A-9B21-6E0A4C7D1E01"),
        MakeGuid("5C2B8A11-0D4E-4F6A-9B21-6E0A4C7D1E02"),
        MakeGuid("5C2B8A11-0D4E-4F6A-9B21-6E0A4C7D1E03"),
        L"ZelmarTestUI.UICtrl.1",
        L"ZelmarTestUI.UICtrl",
        L"ZelmarTestUI.UICtrl Class",
    };
    static constexpr IID kUICtrlIid = MakeGuid("5C2B8A11-0D4E-4F6A-9B21-6E0A4C7D1E04");
    using EditModel = doubles::RecordingEditModel;
    static void PrepareControl(CFdtActiveXImpl&) {}
    // For other messages it returns with result and handled untouched, which leaves them to the
    // rest of the shell's handling.
    static void ProcessLibraryMessage(EditModel& model, UINT message, LRESULT& result, bool& handled) {
        if (message != UM_PRINT_REQUEST)
            return;
        model.OnPrintRequest();
        result = 1;
        handled = true;
    }
};

using TestControl = CUICtrl<TestLibrary>;

constexpr const wchar_t* kFunctionCall =
    L"<FDT xmlns='x-schema:FDTSchema.xml' "
    L"xmlns:fc='x-schema:DTMFunctionCallSchema.xml'><fc:FunctionCall/></FDT>";

Bstr B(const wchar_t* text) {
    return Bstr(text);
}

// The prefix decides what is found: with a trailing space, "model " matches delivered
// notifications such as "model 120 7" but not method lines such as "model.Start".
std::vector<std::wstring> Matching(const Log& log, const std::wstring& prefix) {
    std::vector<std::wstring> found;
    std::copy_if(log->begin(), log->end(), std::back_inserter(found),
                 [&](const std::wstring& line) { return line.starts_with(prefix); });
    return found;
}

class ControlShell : public ::testing::Test {
protected:
    // Also called by tests that loop over cases, after TearDown, to get a fresh control in the
    // same frame. The log is handed over before activation so that nothing the model does from
    // then on is missed.
    void SetUp() override {
        control = CreateComObject<TestControl>();
        ASSERT_TRUE(control);
        control->GetEditModel().SetLog(log);
        const RECT position{0, 0, 660, 520};
        ASSERT_EQ(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, frame.Hwnd(), &position),
                  S_OK);
    }
    void TearDown() override {
        control->Close(OLECLOSE_NOSAVE);
        // Handles the messages still queued after Close, so that none is left for the next control
        // or test.
        RunUntilIdle();
    }

    VARIANT_BOOL Init(IDtm* dtm, const wchar_t* functionCall = kFunctionCall) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a method that forgets to write
        // its result fails the comparison.
        VARIANT_BOOL result = 7;
        EXPECT_EQ(control->Init(B(L"invoke-1").Get(), B(functionCall).Get(), dtm, &result), S_OK);
        return result;
    }
    VARIANT_BOOL PrepareToRelease() {
        VARIANT_BOOL result = 7;
        EXPECT_EQ(control->PrepareToRelease(&result), S_OK);
        return result;
    }
    // Raises an action event through the controller, as a button would.
    void RaiseEvent(std::function<void(CActionEvent&)> during) {
        control->GetEditModel().onAction = std::move(during);
        CActionEventImpl event(100);
        control->Controller().HandleEvent(&event);
        // The callback usually captures locals of the test by reference, so it is removed before
        // those go out of scope and cannot run for a later event.
        control->GetEditModel().onAction = nullptr;
    }
    // Takes the queued-update messages off the queue; answers how many.
    std::vector<MSG> TakeQueuedUpdates() {
        std::vector<MSG> taken;
        MSG message;
        // The filter takes one message type for the control's window and leaves the rest queued.
        // The messages are not dispatched here; a test that wants them handled has to do it
        // itself.
        while (
            PeekMessage(&message, control->GetControlWindow(), UM_QUEUED_UPDATE, UM_QUEUED_UPDATE, PM_REMOVE))
            taken.push_back(message);
        return taken;
    }

    TestFrame frame{800, 600};
    Log log = doubles::NewLog();
    ComPtr<TestControl> control;
};

struct InitCase {
    const char* name;
    bool withDtm;
    const wchar_t* functionCall;
    FakeDtmScript script;
    VARIANT_BOOL result;
    std::vector<std::wstring> registrations;
    bool locked;
    // Tells whether the edit model was initialized, which is not the same as success: without a
    // service interface Init answers VARIANT_FALSE although the model was initialized.
    bool activated;
    std::vector<std::wstring> unregistrations;
};

FakeDtmScript WithoutServices() {
    FakeDtmScript script;
    script.offersBaseServices = false;
    return script;
}

// The DTM accepts the registration but denies the data-set lock. Init still succeeds, the
// controller is not locked, and the later unregistration carries 0 in place of -1.
FakeDtmScript LockRefused() {
    FakeDtmScript script;
    script.registrationAnswer = VARIANT_FALSE;
    return script;
}

FakeDtmScript WithRegistrationInterface() {
    FakeDtmScript script;
    script.offersControlRegistration = true;
    script.offersBaseServicesEx = true;
    return script;
}

TEST_F(ControlShell, InitRegistersTheControlAndPrepareToReleaseUnregistersIt) {
    const InitCase cases[] = {
        {"null IDtm", false, kFunctionCall, {}, VARIANT_FALSE, {}, false, false, {}},
        {"another schema",
         true,
         L"<FDT xmlns='x-schema:FDTSchema.xml'/>",
         {},
         VARIANT_FALSE,
         {},
         false,
         false,
         {}},
        {"no service interface", true, kFunctionCall, WithoutServices(), VARIANT_FALSE, {}, false, true, {}},
        {"lock refused",
         true,
         kFunctionCall,
         LockRefused(),
         VARIANT_TRUE,
         {L"RegisterActiveXControl ZelmarTestUI.UICtrl|invoke-1|control|-1"},
         false,
         true,
         {L"UnregisterActiveXControl invoke-1|0"}},
        {"registered",
         true,
         kFunctionCall,
         {},
         VARIANT_TRUE,
         {L"RegisterActiveXControl ZelmarTestUI.UICtrl|invoke-1|control|-1"},
         true,
         true,
         {L"UnregisterActiveXControl invoke-1|-1"}},
        {"registration interface preferred",
         true,
         kFunctionCall,
         WithRegistrationInterface(),
         VARIANT_TRUE,
         {L"Registration.Register ZelmarTestUI.UICtrl|invoke-1|control|-1"},
         true,
         true,
         {L"Registration.Unregister invoke-1|-1"}},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already set up one control, so each round closes the previous one first.
        // The log is cleared in between, because closing can add lines of the old control to the
        // log that the new one shares.
        TearDown();
        log->clear();
        SetUp();
        const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create(c.script);
        EXPECT_EQ(Init(c.withDtm ? dtm->Dtm().Get() : nullptr, c.functionCall), c.result);
        // The DTM offers two ways to register, and both lists are joined before comparing. A case
        // thus fails if the wrong way is used and also if both are.
        auto registrations = dtm->CallsOf(L"RegisterActiveXControl");
        const auto preferred = dtm->CallsOf(L"Registration.Register");
        registrations.insert(registrations.end(), preferred.begin(), preferred.end());
        EXPECT_EQ(registrations, c.registrations);
        EXPECT_EQ(control->Controller().IsDataSetLocked(), c.locked);
        EXPECT_EQ(Matching(log, L"model.Initialize").size(), c.activated ? 1u : 0u);
        // A null DTM or a function call of another schema is turned down before the DTM is asked
        // for anything.
        if (!c.activated) {
            EXPECT_TRUE(dtm->Calls().empty());
        }

        // Release succeeds even after an Init that failed; then there is no registration to give
        // back and the expected list is empty.
        EXPECT_EQ(PrepareToRelease(), VARIANT_TRUE);
        auto unregistrations = dtm->CallsOf(L"UnregisterActiveXControl");
        const auto preferredOut = dtm->CallsOf(L"Registration.Unregister");
        unregistrations.insert(unregistrations.end(), preferredOut.begin(), preferredOut.end());
        EXPECT_EQ(unregistrations, c.unregistrations);
        EXPECT_TRUE(dtm->RegisteredInvokeIds().empty());
    }
}

TEST_F(ControlShell, InitWithNullTextsAndNoResultPointerFailsQuietly) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    // Without a function call Init does nothing to the DTM, and with no result pointer there is
    // nowhere to report that; the HRESULT is still S_OK.
    EXPECT_EQ(control->Init(nullptr, nullptr, dtm->Dtm().Get(), nullptr), S_OK);
    EXPECT_TRUE(dtm->Calls().empty());
    // A null invoke id is taken as empty text and the control registers all the same, hence the
    // two bars in a row in the expected line.
    EXPECT_EQ(control->Init(nullptr, B(kFunctionCall).Get(), dtm->Dtm().Get(), nullptr), S_OK);
    EXPECT_EQ(dtm->CallsOf(L"RegisterActiveXControl"),
              (std::vector<std::wstring>{L"RegisterActiveXControl ZelmarTestUI.UICtrl||control|-1"}));
    EXPECT_EQ(control->PrepareToRelease(nullptr), S_OK);
    EXPECT_EQ(dtm->CallsOf(L"UnregisterActiveXControl"),
              (std::vector<std::wstring>{L"UnregisterActiveXControl |-1"}));
}

TEST_F(ControlShell, InitStartsTheEditModelAfterApplyingTheStatus) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    Init(dtm->Dtm().Get());
    // The whole log is compared, so this fixes the order as well as the content: the user level
    // reaches the model before Initialize, and Start comes last, once the function call is set.
    EXPECT_EQ(*log, (std::vector<std::wstring>{L"model.SetUserLevel ",
                                               L"model.Initialize invoke-1 ZelmarTestUI.UICtrl",
                                               L"model.SetFunctionCall", L"model.Start"}));
    EXPECT_EQ(control->Controller().GetTextResource(), &control->Texts());
    EXPECT_EQ(control->Controller().GetControlName(), L"ZelmarTestUI.UICtrl");
    PrepareToRelease();
}

struct StatusCase {
    const char* name;
    std::wstring document;
    std::vector<std::wstring> shown;
    std::wstring userLevel;
    bool privateDialog;
};

TEST_F(ControlShell, ApplyDTMInfoShowsTheFiveAttributesWithTheirDefaults) {
    // The expected lines show the numbers behind the texts. Online gives 0, Aborted 4 and a
    // missing state 1; validModified gives 1, allDataLoaded 3 and a missing data-set state 0. A
    // document that cannot be parsed shows nothing at all and leaves the level empty.
    const StatusCase cases[] = {
        {"all five",
         L"<DTMInfo name='DEVICE_NAME' state='Online' dataSetState='validModified' userLevel='observer' "
         L"isPrivateDialogEnabled='1'/>",
         {L"identification.SetName Transmitter", L"status.SetOnlineState 0", L"status.SetDataSetState 1",
          L"model.SetUserLevel observer"},
         L"observer",
         true},
        {"defaults",
         L"<DTMInfo/>",
         {L"identification.SetName ", L"status.SetOnlineState 1", L"status.SetDataSetState 0",
          L"model.SetUserLevel "},
         L"",
         false},
        {"a name without text shows the key",
         L"<DTMInfo name='UNKNOWN_KEY' state='Aborted' dataSetState='allDataLoaded'/>",
         {L"identification.SetName UNKNOWN_KEY", L"status.SetOnlineState 4", L"status.SetDataSetState 3",
          L"model.SetUserLevel "},
         L"",
         false},
        {"no XML", L"<DTMInfo", {}, L"", false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        log->clear();
        SetUp();
        doubles::RecordingIdentificationArea identification(log);
        doubles::RecordingStatusArea status(log);
        control->Controller().SetIdentificationArea(&identification);
        control->Controller().SetStatusArea(&status);
        FakeDtmScript script;
        script.dtmInfo = c.document;
        // The name in the status document is a text key that the DTM translates. DEVICE_NAME has a
        // text here, UNKNOWN_KEY has none and so appears as it is.
        script.texts[L"DEVICE_NAME"] = L"Transmitter";
        const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create(script);
        Init(dtm->Dtm().Get());
        std::vector<std::wstring> shown;
        for (const std::wstring& line : *log) {
            // Keeps the lines of the two areas and the user level, and drops the other model
            // lines, which belong to the start of the model.
            if (!line.starts_with(L"model.") || line.starts_with(L"model.SetUserLevel"))
                shown.push_back(line);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(control->Controller().GetUserLevel(), c.userLevel);
        EXPECT_EQ(control->Controller().IsPrivateDialogEnabled(), c.privateDialog);
        PrepareToRelease();
        // The areas are locals of this round while the control lives on until the next TearDown,
        // so the controller must let go of them here or it would keep dangling pointers.
        control->Controller().SetIdentificationArea(nullptr, nullptr);
        control->Controller().SetStatusArea(nullptr, nullptr);
    }
}

TEST_F(ControlShell, NotificationsAreDeliveredAtOnceOrAfterTheEventInArrivalOrder) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    Init(dtm->Dtm().Get());
    log->clear();

    // No event is being handled, so the model has the notification by the time Notify returns,
    // without any message being pumped.
    EXPECT_EQ(dtm->Notify(120, Variant(L"7")), S_OK);
    EXPECT_EQ(Matching(log, L"model "), (std::vector<std::wstring>{L"model 120 7"}));

    log->clear();
    RaiseEvent([&](CActionEvent&) {
        dtm->Notify(5001, Variant(L"first"));
        dtm->Notify(1601, Variant(L"second"));
    });
    // Both notifications are held back although the event has already ended: with a window,
    // delivery waits for the posted messages, one for each notification.
    EXPECT_TRUE(Matching(log, L"model ").empty());
    const std::vector<MSG> messages = TakeQueuedUpdates();
    EXPECT_EQ(messages.size(), 2u);
    // Dispatched by hand, as a message loop would do. The text goes to the model in the order of
    // arrival, 5001 before 1601.
    for (MSG message : messages)
        DispatchMessage(&message);
    EXPECT_EQ(Matching(log, L"model "),
              (std::vector<std::wstring>{L"model 5001 first", L"model 1601 second"}));
    PrepareToRelease();
}

TEST_F(ControlShell, ANotificationFromInsideShowDialogComesAfterTheHandler) {
    FakeDtmScript script;
    // The DTM notifies from inside its own ShowDialog call, which the handler below is still
    // waiting for. The notification therefore arrives in the middle of an event.
    script.duringShowDialog = [](FakeDtm& dtm) { dtm.Notify(5001, Variant(L"done")); };
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create(script);
    Init(dtm->Dtm().Get());
    log->clear();

    RaiseEvent([&](CActionEvent&) {
        ComPtr<IUserInteraction> user;
        ASSERT_EQ(dtm->Dtm()->QueryInterface(IUserInteraction::kIid, reinterpret_cast<void**>(user.Put())),
                  S_OK);
        LONG pressed = 0;
        user->ShowDialog(2, B(L"title").Get(), B(L"text").Get(), 4, 6, &pressed);
        EXPECT_EQ(pressed, 6);
        log->push_back(L"handler ends");
    });
    // The held notification sits behind a posted message, so the queue has to run before the log
    // can end with it.
    RunUntilIdle();
    EXPECT_EQ(Matching(log, L"handler ends").size(), 1u);
    EXPECT_EQ(log->back(), L"model 5001 done");
    PrepareToRelease();
}

TEST_F(ControlShell, ARecordWhoseMessageComesDuringAnotherEventIsDeliveredAfterIt) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    Init(dtm->Dtm().Get());
    log->clear();

    RaiseEvent([&](CActionEvent&) {
        dtm->Notify(142, Variant(L"success"));
        dtm->Notify(151, Variant(L"1"));
    });
    // The messages are handled while a second event runs: nothing may be lost.
    RaiseEvent([&](CActionEvent&) {
        // Takes the posted messages off the queue while the second event is running. They cannot
        // deliver now, and since they are used up, the shell has to bring the two records to the
        // model by another route later.
        RunUntilIdle();
        EXPECT_TRUE(Matching(log, L"model ").empty());
        log->push_back(L"second handler ends");
    });
    RunUntilIdle();
    EXPECT_EQ(Matching(log, L"model 1"), (std::vector<std::wstring>{L"model 142 success", L"model 151 1"}));
    EXPECT_EQ(log->back(), L"model 151 1");

    // A later notification still goes straight through.
    dtm->Notify(120, Variant(L"3"));
    EXPECT_EQ(log->back(), L"model 120 3");
    PrepareToRelease();
}

TEST(ControlShellWithoutWindow, HeldBackNotificationsAreDeliveredAfterTheEvent) {
    const ComPtr<TestControl> control = CreateComObject<TestControl>();
    const Log log = doubles::NewLog();
    control->GetEditModel().SetLog(log);
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    VARIANT_BOOL result = VARIANT_FALSE;
    control->Init(B(L"invoke-1").Get(), B(kFunctionCall).Get(), dtm->Dtm().Get(), &result);
    EXPECT_EQ(result, VARIANT_TRUE);
    log->clear();

    control->GetEditModel().onAction = [&](CActionEvent&) {
        dtm->Notify(142, Variant(L"error"));
        dtm->Notify(151, Variant(L"2"));
        EXPECT_TRUE(Matching(log, L"model ").empty());
    };
    // This control was never activated, so it has no window to post to. Both notifications must
    // have reached the model when HandleEvent returns, with no message loop involved.
    CActionEventImpl event(100);
    control->Controller().HandleEvent(&event);
    EXPECT_EQ(Matching(log, L"model "), (std::vector<std::wstring>{L"model 142 error", L"model 151 2"}));
    control->PrepareToRelease(&result);
}

// The thread's tooltip hook outlives no control, shown or not.
TEST(ControlShellWithoutWindow, ItsEndGivesBackItsShareOfTheTooltipHook) {
    // The hook is shared by the thread, so the test needs it absent at the start; otherwise the
    // last check would prove nothing about this control.
    ASSERT_FALSE(CToolTipManager::IsHookInstalled());
    {
        const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
        // Declared after the DTM and thus destroyed before it. The closing brace releases the
        // control, and the hook must be gone right after that.
        const ComPtr<TestControl> control = CreateComObject<TestControl>();
        VARIANT_BOOL result = VARIANT_FALSE;
        control->Init(B(L"invoke-1").Get(), B(kFunctionCall).Get(), dtm->Dtm().Get(), &result);
        EXPECT_TRUE(CToolTipManager::IsHookInstalled());
        control->PrepareToRelease(&result);
    }
    EXPECT_FALSE(CToolTipManager::IsHookInstalled());
}

TEST_F(ControlShell, PayloadsAreConvertedToTextAndFailuresAnswerEFail) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    Init(dtm->Dtm().Get());
    log->clear();

    // The payload is a number and reaches the model as the text 42.
    EXPECT_EQ(control->UpdateUI(140, Variant(LONG{42})), S_OK);
    // Update 1 carries a status document. It goes to the model as text and is also applied to the
    // controller, whose user level changes.
    EXPECT_EQ(control->UpdateUI(1, Variant(L"<DTMInfo userLevel='observer'/>")), S_OK);
    EXPECT_EQ(Matching(log, L"model "),
              (std::vector<std::wstring>{L"model 140 42", L"model 1 <DTMInfo userLevel='observer'/>"}));
    EXPECT_EQ(control->Controller().GetUserLevel(), L"observer");

    // A status text that is no XML fails below the shell.
    EXPECT_EQ(control->UpdateUI(1, Variant(L"<DTMInfo")), E_FAIL);
    // A payload that cannot become text.
    EXPECT_EQ(control->UpdateUI(120, Variant(static_cast<IUnknown*>(dtm->Dtm().Get()))), E_FAIL);
    PrepareToRelease();
}

TEST_F(ControlShell, PrepareToReleaseVetoedThenUnregistersOnce) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    Init(dtm->Dtm().Get());
    control->GetEditModel().m_canClose = false;
    // A veto leaves everything in place: the DTM still lists the control, and release can be asked
    // for again later.
    EXPECT_EQ(PrepareToRelease(), VARIANT_FALSE);
    EXPECT_TRUE(dtm->CallsOf(L"UnregisterActiveXControl").empty());
    EXPECT_EQ(dtm->RegisteredInvokeIds(), (std::vector<std::wstring>{L"invoke-1"}));

    control->GetEditModel().m_canClose = true;
    EXPECT_EQ(PrepareToRelease(), VARIANT_TRUE);
    // Asking again after a successful release answers VARIANT_TRUE but neither unregisters nor
    // stops the model a second time.
    EXPECT_EQ(PrepareToRelease(), VARIANT_TRUE);
    EXPECT_EQ(dtm->CallsOf(L"UnregisterActiveXControl"),
              (std::vector<std::wstring>{L"UnregisterActiveXControl invoke-1|-1"}));
    EXPECT_EQ(Matching(log, L"model.Stop").size(), 1u);
}

// A control in place in a host window of its own, started for a DTM of its
// own, and the ways its window goes.
enum class WindowGoes { Closed, HostDestroyed, InPlaceDeactivated };
struct ShellInAHost {
    // Members are destroyed in reverse order, so the host window goes last, after this struct has
    // let go of the DTM and the control.
    TestFrame host{800, 600};
    const ComPtr<TestControl> shell = CreateComObject<TestControl>();
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();

    ::testing::AssertionResult Start() {
        const RECT position{0, 0, 660, 520};
        if (!shell ||
            shell->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.Hwnd(), &position) != S_OK)
            return ::testing::AssertionFailure() << "the control is not in place";
        VARIANT_BOOL result = 7;
        if (shell->Init(B(L"invoke-1").Get(), B(kFunctionCall).Get(), dtm->Dtm().Get(), &result) != S_OK ||
            result != VARIANT_TRUE)
            return ::testing::AssertionFailure() << "the control did not start";
        return ::testing::AssertionSuccess();
    }
    // The frame's answer where the way has one.
    HRESULT Go(WindowGoes way) {
        switch (way) {
        case WindowGoes::Closed:
            return shell->Close(OLECLOSE_NOSAVE);
        case WindowGoes::HostDestroyed:
            // Windows destroys child windows along with their parent, so the control loses its
            // window without being told through any COM call.
            DestroyWindow(host.Hwnd());
            return S_OK;
        case WindowGoes::InPlaceDeactivated:
            return shell->InPlaceDeactivate();
        }
        // Reached by none of the three ways; it gives the function a return value on the path
        // after the switch.
        return E_UNEXPECTED;
    }
};

// The control's window goes without Close or PrepareToRelease, however it
// goes: the control lets go of the DTM as Close does, once (its model
// stopped, its registration and its data-set lock given back), and a Close
// after it has nothing left to do.
TEST_F(ControlShell, AWindowGoneWithoutCloseLetsGoOfTheDtmOnce) {
    for (const WindowGoes way : {WindowGoes::HostDestroyed, WindowGoes::InPlaceDeactivated}) {
        SCOPED_TRACE(way == WindowGoes::HostDestroyed ? "host destroyed" : "in-place deactivated");
        // Hides the fixture's control, which stays in its own frame and is closed by TearDown.
        // This one has its own host, DTM and log, so destroying the host cannot disturb the other.
        ShellInAHost control;
        const auto& [host, shell, dtm] = control;
        const Log shellLog = doubles::NewLog();
        ASSERT_TRUE(shell);
        shell->GetEditModel().SetLog(shellLog);
        ASSERT_TRUE(control.Start());

        control.Go(way);
        EXPECT_EQ(shell->GetControlWindow(), nullptr);
        EXPECT_EQ(dtm->CallsOf(L"UnregisterActiveXControl"),
                  (std::vector<std::wstring>{L"UnregisterActiveXControl invoke-1|-1"}));
        EXPECT_TRUE(dtm->RegisteredInvokeIds().empty());
        EXPECT_EQ(Matching(shellLog, L"model.Stop").size(), 1u);

        // A frame may still call Close after the window has gone. It has to succeed, and the
        // counts below must stay at one.
        EXPECT_EQ(shell->Close(OLECLOSE_NOSAVE), S_OK);
        EXPECT_EQ(dtm->CallsOf(L"UnregisterActiveXControl").size(), 1u);
        EXPECT_EQ(Matching(shellLog, L"model.Stop").size(), 1u);
    }
}

// What the control's code throws inside a COM method (its edit model's
// start at Init, its question whether it may close at PrepareToRelease)
// never leaves the method: the call fails instead, its flag as far as it got.
TEST_F(ControlShell, AFailureInsideAComMethodFailsTheCallAndLeavesItNot) {
    const std::shared_ptr<FakeDtm> dtm = FakeDtm::Create();
    // Start is the last step of Init, so the exception comes up when the model is already
    // initialized. It has to be turned into E_FAIL at the method's edge.
    control->GetEditModel().onStart = [] { throw std::runtime_error("the model cannot start"); };
    VARIANT_BOOL result = 7;
    HRESULT answer = S_OK;
    EXPECT_NO_THROW(
        answer = control->Init(B(L"invoke-1").Get(), B(kFunctionCall).Get(), dtm->Dtm().Get(), &result));
    EXPECT_EQ(answer, E_FAIL);
    control->GetEditModel().onStart = nullptr;
    control->GetEditModel().onCanClose = [] { throw std::runtime_error("the model cannot answer"); };
    result = 7;
    EXPECT_NO_THROW(answer = control->PrepareToRelease(&result));
    EXPECT_EQ(answer, E_FAIL);
    // The 7 set above has become VARIANT_FALSE, so the flag was written before the exception cut
    // the method short.
    EXPECT_EQ(result, VARIANT_FALSE);
    control->GetEditModel().onCanClose = nullptr;
    // With the callback gone the same control can be released normally, so neither failure has
    // left it stuck.
    EXPECT_EQ(PrepareToRelease(), VARIANT_TRUE);
}

// A model that fails as it stops, each time it is asked, however the window
// goes: nothing leaves the frame's call (Close fails, the others end as
// usual), the window goes and the DTM is let go of all the same.
TEST_F(ControlShell, AModelThatFailsAsItStopsLetsNothingOutAndTheWindowAndTheDtmGoAllTheSame) {
    struct Row {
        const char* name;
        WindowGoes way;
        HRESULT answer;
    };
    // Close reports the model's failure to its caller. The other two ways still answer S_OK: Go
    // returns that itself when the host is destroyed, and InPlaceDeactivate does not pass the
    // failure on.
    const Row rows[] = {{"closed", WindowGoes::Closed, E_FAIL},
                        {"host destroyed", WindowGoes::HostDestroyed, S_OK},
                        {"in-place deactivated", WindowGoes::InPlaceDeactivated, S_OK}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShellInAHost control;
        const auto& [host, shell, dtm] = control;
        ASSERT_TRUE(control.Start());
        shell->GetEditModel().onStop = [] { throw std::runtime_error("the model cannot stop"); };

        HRESULT answer = S_OK;
        EXPECT_NO_THROW(answer = control.Go(row.way));
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(shell->GetControlWindow(), nullptr);
        EXPECT_TRUE(dtm->RegisteredInvokeIds().empty()) << "the DTM still holds the control";
        // Ends the failing before the round's control is destroyed, so that its cleanup runs with
        // a model that stops normally.
        shell->GetEditModel().onStop = nullptr;
    }
}

TEST_F(ControlShell, TheLibraryHandlesItsOwnWindowMessages) {
    // The message goes from the window through the shell to TestLibrary::ProcessLibraryMessage,
    // which calls the model and sets the result to 1. SendMessage returns that value, so the shell
    // passes a handled result back unchanged. No Init is needed for this.
    EXPECT_EQ(SendMessage(control->GetControlWindow(), UM_PRINT_REQUEST, 0, 0), 1);
    EXPECT_EQ(Matching(log, L"model.OnPrintRequest").size(), 1u);
}

} // namespace
