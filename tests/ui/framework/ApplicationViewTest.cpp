/*
 * Tests the view that holds a set of controls: how it lists them, hands them their data, combines
 * their states, and looks after tooltips, help and layout. The fixture connects a view with the id
 * 7 to a recording controller, and probe controls note what the view passes to them. Most checks
 * therefore read the probes or the controller after a call on the view. The tests at the end
 * create views of their own, since they depend on the registry or on the moment a view is
 * destroyed.
 */
#include "ui/framework/ApplicationViewBase.h"

#include "FrameTesting.h"
#include "RecordingDoubles.h"
#include "fixtures/TemporaryRegistry.h"
#include "platform/system/RegistryKey.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/WindowTesting.h"
#include "ui/framework/LayoutManagers.h"
#include "ui/framework/ToolTipManager.h"

#include <gtest/gtest.h>

using doubles::ProbeControl;
using doubles::RecordingController;

namespace {

class ApplicationView : public ::testing::Test {
protected:
    ApplicationView() {
        view.Create(frame.Hwnd());
        view.SetViewId(7);
        view.SetController(&controller);
    }
    // The view takes over the control, so the raw pointer is valid only as long as the view keeps
    // it. A refused control is already destroyed, and the result is null.
    ProbeControl* Add(ULONG id, const std::wstring& tag, EControlState state = eNormal) {
        auto control = std::make_unique<ProbeControl>(id, tag, view.Hwnd(), state);
        ProbeControl* probe = control.get();
        return view.AddControl(std::move(control)) ? probe : nullptr;
    }

    // The order matters for destruction: the view goes first, while the controller it points to
    // and its parent window still exist.
    TestFrame frame{400, 300};
    RecordingController controller;
    CGenericApplicationView view;
};

TEST_F(ApplicationView, ListsItsControlsInAscendingIdWithTheirTags) {
    EXPECT_EQ(view.GetControlList(), L"<ListOfControls id=\"7\"/>");
    Add(9, L"nine");
    ProbeControl* two = Add(2, L"two");
    Add(5, L"five");
    // The controls were added as 9, 2, 5 and are listed as 2, 5, 9.
    EXPECT_EQ(view.GetControlList(), L"<ListOfControls id=\"7\"><Control tag=\"two\"/><Control tag=\"five\"/>"
                                     L"<Control tag=\"nine\"/></ListOfControls>");
    // The control learns the id of its view when it is added, which is why the fixture sets the id
    // beforehand.
    EXPECT_EQ(two->viewId, 7);
    view.RefreshControlStates();
    EXPECT_EQ(two->editStateUpdates, 1);
}

TEST_F(ApplicationView, HandsEachControlTheControlDataWithItsTagWhateverTheTagHolds) {
    ProbeControl* apostrophe = Add(1, L"it's");
    ProbeControl* quote = Add(2, L"say \"hi\"");
    ProbeControl* plain = Add(3, L"plain");
    ProbeControl* missing = Add(4, L"absent");
    // One tag holds an apostrophe and another double quotes. A lookup that puts the tag into a
    // quoted expression would break on one of them, whichever quote it uses.
    view.UpdateControlData(
        L"<ViewData><ControlData tag=\"plain\" value=\"3\"/>"
        L"<ControlData tag=\"it's\" value=\"1\"/><ControlData tag='say \"hi\"' value=\"2\"/>"
        L"<ControlData tag=\"plain\" value=\"second\"/></ViewData>");
    EXPECT_EQ(apostrophe->values, std::vector<std::wstring>{L"1"});
    EXPECT_EQ(quote->values, std::vector<std::wstring>{L"2"});
    EXPECT_EQ(plain->values, std::vector<std::wstring>{L"3"}); // the first match only
    EXPECT_TRUE(missing->values.empty());

    // Text that is not well-formed raises nothing and hands out nothing, so the number of values
    // stays at one.
    view.UpdateControlData(L"<ViewData><ControlData tag='plain'");
    EXPECT_EQ(plain->values.size(), 1u);
}

TEST_F(ApplicationView, ReportsItsHighestControlStateOnlyWhenItChanges) {
    ProbeControl* first = Add(1, L"a", eModified);
    ProbeControl* second = Add(2, L"b", eNormal);
    view.UpdateViewState(1);
    view.UpdateViewState(2);
    second->SetState(eNotAvailable);
    view.UpdateViewState(2);
    first->SetState(eInvalid);
    view.UpdateViewState(1);
    second->SetState(eNormal);
    view.UpdateViewState(2);
    // The calls report 1, for the modified control, and 4, once the second is not available.
    // Making the first one invalid changes nothing, as 4 is still the highest. Only when the
    // second is normal again does 2 appear. The repeated call at the start is not reported either.
    const std::vector<RecordingController::ViewState> expected{{7, 1}, {7, 4}, {7, 2}};
    EXPECT_EQ(controller.viewStates, expected);
    EXPECT_EQ(view.GetViewState(), 2);
}

TEST_F(ApplicationView, ActivationRegistersItsTooltipOnceAndDeactivationClearsTheStatusText) {
    doubles::Log log = doubles::NewLog();
    doubles::RecordingStatusArea status(log);
    controller.SetStatusArea(&status);
    // The count is shared by all views, so only the difference to this starting value says
    // something about the view under test.
    const int before = CToolTipManager::RegisteredToolTipCount();
    view.Deactivate();
    // Deactivating a view that is not active does nothing, so the status text is left alone.
    EXPECT_TRUE(log->empty());
    view.Activate();
    view.Activate();
    EXPECT_TRUE(view.IsActive());
    EXPECT_EQ(CToolTipManager::RegisteredToolTipCount(), before + 1);
    view.Deactivate();
    EXPECT_FALSE(view.IsActive());
    EXPECT_EQ(CToolTipManager::RegisteredToolTipCount(), before);
    // A single entry with an empty text: neither activation writes to the status area, and only
    // the effective deactivation clears it.
    EXPECT_EQ(*log, std::vector<std::wstring>{L"status.SetText "});
}

TEST_F(ApplicationView, AControlWithATakenIdIsRefusedAndLeavesNoWindow) {
    ASSERT_NE(Add(1, L"kept"), nullptr);
    auto refused = std::make_unique<ProbeControl>(1, L"refused", view.Hwnd());
    // The handle must be read now, because the pointer is empty once it has been moved into the
    // call.
    const HWND refusedWindow = refused->Hwnd();
    EXPECT_FALSE(view.AddControl(std::move(refused)));
    EXPECT_FALSE(IsWindow(refusedWindow));
    EXPECT_EQ(view.GetControlList(), L"<ListOfControls id=\"7\"><Control tag=\"kept\"/></ListOfControls>");
    const std::wstring dump = DumpWindow(view.Hwnd());
    EXPECT_NE(dump.find(L"\"kept\""), std::wstring::npos) << dump;
    EXPECT_EQ(dump.find(L"refused"), std::wstring::npos) << dump;
}

TEST_F(ApplicationView, TooltipsAreSetReplacedAndRemovedPerWindow) {
    ProbeControl* control = Add(1, L"a");
    ToolTipControl tip(view.GetToolTipWindow());
    view.SetToolTip(control->Hwnd(), L"first");
    view.SetToolTip(control->Hwnd(), L"second");
    // The second text for the same window replaces the first. Otherwise the window would be
    // registered twice and the count would be 2.
    EXPECT_EQ(tip.GetToolCount(), 1);
    EXPECT_EQ(tip.SendMessage(TTM_GETMAXTIPWIDTH), 300);
    view.RemoveToolTip(control->Hwnd());
    EXPECT_EQ(tip.GetToolCount(), 0);
    // A null window is ignored and registers no tool.
    view.SetToolTip(nullptr, L"nowhere");
    EXPECT_EQ(tip.GetToolCount(), 0);
}

TEST_F(ApplicationView, HelpGoesToTheControllerWithTheContextOfTheRequest) {
    HELPINFO help;
    help.dwContextId = 4711;
    EXPECT_EQ(SendMessage(view.Hwnd(), WM_HELP, 0, reinterpret_cast<LPARAM>(&help)), TRUE);
    // The pair is the id of the view followed by the context id from the request.
    EXPECT_EQ(controller.helps, (std::vector<RecordingController::ViewState>{{7, 4711}}));
}

TEST_F(ApplicationView, TheLayoutManagerPlacesTheControlsAndSetsTheScrollSize) {
    // release() gives up the ownership of the new manager, and from here on the view holds it as a
    // plain pointer.
    view.SetLayoutManager(
        CLayoutManagerFactory::GetInstance().Create(L"SingleColumnLayout", &view).release());
    ProbeControl* first = Add(1, L"a");
    ProbeControl* second = Add(2, L"b");
    view.GetLayoutManager()->Arrange();
    EXPECT_EQ(first->GetPosition().y, 20);
    // The second control starts 28 below the first, and the scroll height of 68 reaches 20 beyond
    // its top.
    EXPECT_EQ(second->GetPosition().y, 48);
    EXPECT_EQ(view.GetScrollSize().cx, 122);
    EXPECT_EQ(view.GetScrollSize().cy, 68);
}

TEST(ApplicationViewTooltips, AreBalloonsFromBrowserVersionFiveOn) {
    struct Case {
        const wchar_t* version; // null: no value
        bool balloon;
    };
    // The number before the first dot decides, and it must be at least 5. "11.0" shows that it is
    // compared as a number, since as text "11" would sort before "5". Texts that do not start with
    // a digit, such as "abc.7" and ".5", an empty text and a missing value give no balloon.
    const Case cases[] = {{L"6.0.2900", true}, {L"5", true},     {L"4.72", false}, {L"abc.7", false},
                          {L"", false},        {nullptr, false}, {L"11.0", true},  {L".5", false}};
    TestFrame frame;
    for (const Case& c : cases) {
        // Made anew for each row, because the null row counts on finding no version left by the
        // row before. The value must be written before the view is created.
        TemporaryRegistry registry;
        if (c.version) {
            RegistryKey key;
            ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer"),
                      ERROR_SUCCESS);
            key.SetString(L"Version", c.version);
        }
        CGenericApplicationView view;
        view.Create(frame.Hwnd());
        const DWORD style = Window(view.GetToolTipWindow()).GetStyle();
        EXPECT_EQ((style & TTS_BALLOON) != 0, c.balloon) << (c.version ? c.version : L"(none)");
    }
}

TEST(ApplicationViewLifetime, DestroyingTheViewDestroysItsControlsTooltipAndWindow) {
    TestFrame frame;
    HWND controlWindow = nullptr;
    HWND tip = nullptr;
    HWND window = nullptr;
    {
        // The view ends with this block while the frame lives on. The windows must therefore be
        // destroyed by the view and not along with their parent.
        CGenericApplicationView view;
        window = view.Create(frame.Hwnd());
        EXPECT_FALSE(Window(window).IsWindowVisible());
        auto control = std::make_unique<ProbeControl>(1, L"a", window);
        controlWindow = control->Hwnd();
        view.AddControl(std::move(control));
        tip = view.GetToolTipWindow();
        // The view is destroyed while still active, so its tooltip has to go without a call to
        // Deactivate.
        view.Activate();
    }
    EXPECT_FALSE(IsWindow(controlWindow));
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
