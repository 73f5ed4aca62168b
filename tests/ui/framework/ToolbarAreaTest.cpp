/*
 * Clicks real toolbar buttons inside a hosted control and watches the actions that arrive at the
 * edit model, here a recorder. Tooltip texts are asked for as the tooltip window would do it, by a
 * notification to the control's window. The remaining tests cover buttons that cannot be added,
 * the disabled state and the visibility flag.
 */
#include "FrameTesting.h"
#include "fixtures/ControlFrameHost.h"

#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/controls/ToolBarControl.h"
#include "platform/windowing/controls/ToolTipControl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Action = ActionRecorder::Action;

class ToolbarAreaTest : public ::testing::Test {
protected:
    ToolbarAreaTest() {
        control.Activate();
        control.Controller().SetEditModel(&recorder);
    }
    // The recorder is declared last and so destroyed first, while the control is still alive.
    // Without this the controller would be left with a pointer to a dead model.
    ~ToolbarAreaTest() override { control.Controller().SetEditModel(nullptr); }

    void ClickButton(UINT id) {
        ToolBarControl bar(toolbar.Hwnd());
        RECT rect;
        // The rectangle is asked for by index, so the command id is translated first.
        bar.GetItemRect(bar.CommandToIndex(static_cast<int>(id)), &rect);
        input::Click(bar, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }
    // What the shell answers when the toolbar's tooltip asks for the button's text.
    std::wstring ToolTipOf(UINT id) {
        NMTTDISPINFOW request;
        request.hdr.hwndFrom = ToolBarControl(toolbar.Hwnd()).GetToolTips();
        request.hdr.idFrom = id;
        request.hdr.code = TTN_GETDISPINFOW;
        SendMessage(control.GetControlWindow(), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&request));
        return request.szText;
    }

    ReflectingParent parent;
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    // Refers to the toolbar owned by the control, so it must be declared after it.
    CToolbarArea& toolbar = control.ToolbarArea();
    ActionRecorder recorder;
};

TEST_F(ToolbarAreaTest, ClicksBecomeActionEventsWithTheNewCheckState) {
    toolbar.AddButton(10, CSharedIcons::GetIcon(20), CToolbarArea::kCheckedButton, L"Tree");
    toolbar.AddSeparator();
    toolbar.AddButton(11, CSharedIcons::GetIcon(5), CToolbarArea::kPushButton, L"Print");
    toolbar.AddButton(12, CSharedIcons::GetIcon(6), CToolbarArea::kCheckButton, L"Lock");
    EXPECT_TRUE(ToolBarControl(toolbar.Hwnd()).IsButtonChecked(10));
    ClickButton(10);
    ClickButton(10);
    ClickButton(11);
    ClickButton(12);
    // The value is 0 for a button that is now checked, 1 for one now unchecked and 2 for a push
    // button. Button 10 starts checked, so its two clicks give 1 and then 0; button 12 starts
    // unchecked and gives 0.
    EXPECT_EQ(recorder.actions, (std::vector<Action>{{10, 1}, {10, 0}, {11, 2}, {12, 0}}));

    control.Controller().SetEditModel(nullptr);
    toolbar.SetEventReceiver(nullptr);
    ClickButton(11);
    EXPECT_EQ(recorder.actions.size(), 4u) << "no receiver, no event";
}

TEST_F(ToolbarAreaTest, ButtonsNeedAWindowAndAPicture) {
    // A null icon, a file that does not exist and an unknown resource each add no button and raise
    // nothing.
    toolbar.AddButton(10, nullptr, CToolbarArea::kPushButton, L"none");
    toolbar.AddButtonFromFile(11, L"/no/such/file.bmp", CToolbarArea::kPushButton, L"none");
    toolbar.AddButtonFromResource(12, 999, CToolbarArea::kPushButton, L"none");
    EXPECT_EQ(ToolBarControl(toolbar.Hwnd()).GetButtonCount(), 0);
    // This toolbar was never created: adding to it is ignored and does not create the window.
    CToolbarArea unborn;
    unborn.AddButton(10, CSharedIcons::GetIcon(20), CToolbarArea::kPushButton, L"x");
    unborn.AddSeparator();
    EXPECT_FALSE(unborn.IsWindow());
}

TEST_F(ToolbarAreaTest, ToolTipsShowAtMost79CharactersAndSayWhenAButtonIsDisabled) {
    const std::wstring longTip(300, L'x');
    toolbar.AddButton(10, CSharedIcons::GetIcon(20), CToolbarArea::kCheckedButton, L"Show the tree");
    toolbar.AddButton(11, CSharedIcons::GetIcon(5), CToolbarArea::kPushButton, longTip);
    toolbar.AddButton(13, CSharedIcons::GetIcon(5), 7, L"Disabled from the start");
    EXPECT_EQ(ToolTipOf(10), L"Show the tree");
    // The text buffer of the request holds 80 characters, one of them for the terminating null.
    EXPECT_EQ(ToolTipOf(11), std::wstring(79, L'x'));
    EXPECT_EQ(ToolTipOf(13), L"This button is currently disabled!");
    // The answer is chosen at the time of the request, so the button's own text returns once it is
    // enabled again.
    toolbar.EnableButton(10, false);
    EXPECT_EQ(ToolTipOf(10), L"This button is currently disabled!");
    toolbar.EnableButton(10, true);
    NMTTDISPINFOW unknown;
    EXPECT_EQ(toolbar.GetToolTipText(99, &unknown), 0) << "no button, no text";
    EXPECT_EQ(toolbar.GetToolTipText(10, nullptr), 0);
    toolbar.RemoveButton(10);
    EXPECT_EQ(ToolBarControl(toolbar.Hwnd()).CommandToIndex(10), -1);
}

TEST_F(ToolbarAreaTest, VisibilityIsOnlyAFlag) {
    toolbar.SetVisible(false);
    EXPECT_FALSE(toolbar.IsVisible());
    // The window itself stays shown; hiding it is left to whoever reads the flag.
    EXPECT_TRUE(IsWindowVisible(toolbar.Hwnd()));
}

} // namespace
