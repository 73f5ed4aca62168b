/*
 * Checks how Tab and Shift+Tab move the focus between the registered areas of a control and when
 * the keyboard hook exists. Each test builds real windows, registers them in numbered slots, sends
 * a key and, once the message queue is idle, compares the focused window. The hook is shared by
 * all cycles: it stays while a slot of one of them is still registered, so tests that check it
 * must give up their registrations first.
 */
#include "FrameTesting.h"

#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/framework/ActionArea.h"
#include "ui/framework/FocusCycle.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The three areas of one control as the focus cycle sees them: a tree, a
// view with two edit fields and the action area with two buttons.
class ControlAreas {
public:
    // A different top keeps a second set of areas in the same parent clear of the first: the tree
    // and view are 100 high, so 200 leaves a gap.
    explicit ControlAreas(HWND parent, int top = 0) {
        tree = CreateWindowEx(0, kTreeViewClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, top, 100, 100,
                              parent, nullptr, nullptr, nullptr);
        // WS_EX_CONTROLPARENT lets dialog navigation descend into the edit fields. The view has no
        // WS_TABSTOP, so it is not a stop itself.
        view = CreateWindowEx(WS_EX_CONTROLPARENT, kStaticClassName, L"", WS_CHILD | WS_VISIBLE, 100, top,
                              200, 100, parent, nullptr, nullptr, nullptr);
        for (int i = 0; i < 2; ++i)
            fields[i] =
                CreateWindowEx(0, kEditClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10 + 30 * i, 100,
                               20, view, MenuFromId(static_cast<UINT_PTR>(10 + i)), nullptr, nullptr);
        actions.Create(parent);
        actions.AddButton(100, L"OK", IActionArea::Alignment::Right);
        actions.AddButton(200, L"Cancel", IActionArea::Alignment::Right);
        buttons[0] = GetDlgItem(actions.Hwnd(), 100);
        buttons[1] = GetDlgItem(actions.Hwnd(), 200);
    }
    // Registers out of slot order on purpose-neutral terms: the expected path tree, view, action
    // area follows slots 0, 1, 2 and not the order of these calls.
    void Register() {
        cycle.RegisterWindow(2, actions.Hwnd());
        cycle.RegisterWindow(0, tree);
        cycle.RegisterWindow(1, view);
    }
    void Unregister() {
        for (int slot : {2, 0, 1})
            cycle.UnregisterWindow(slot);
    }

    static constexpr const wchar_t* kStaticClassName = L"STATIC";
    HWND tree = nullptr;
    HWND view = nullptr;
    HWND fields[2] = {};
    CActionArea actions;
    HWND buttons[2] = {};
    // Declared last and so destroyed first, while the action area object still exists.
    CFocusCycle cycle;
};

class FocusCycleTest : public ::testing::Test {
protected:
    // The queue is drained before returning, so the caller's GetFocus sees the result of the key.
    void Press(HWND from, bool shift = false, bool control = false) {
        SetFocus(from);
        input::Press(VK_TAB, {shift, control});
        RunUntilIdle();
    }

    ReflectingParent parent;
};

TEST_F(FocusCycleTest, TabLeavesAnAreaAtItsLastStopAndShiftTabAtItsFirst) {
    ControlAreas control(parent.Hwnd());
    control.Register();
    struct Step {
        const char* what;
        HWND from;
        bool shift;
        HWND expected;
    };
    const Step steps[] = {
        {"tree -> view", control.tree, false, control.fields[0]},
        {"inside the view", control.fields[0], false, control.fields[1]},
        {"view -> action area", control.fields[1], false, control.buttons[0]},
        {"inside the action area", control.buttons[0], false, control.buttons[1]},
        {"action area wraps to the tree", control.buttons[1], false, control.tree},
        {"back: view -> tree", control.fields[0], true, control.tree},
        {"back: tree wraps to the action area", control.tree, true, control.buttons[1]},
        {"back: action area -> view", control.buttons[0], true, control.fields[1]},
    };
    for (const auto& step : steps) {
        Press(step.from, step.shift);
        EXPECT_EQ(GetFocus(), step.expected) << step.what;
    }
    // Plain Tab from the tree would go to the first field, so focus staying here shows that Ctrl
    // makes the difference.
    Press(control.tree, false, true);
    EXPECT_EQ(GetFocus(), control.tree) << "Ctrl+Tab moves nothing";
    control.Unregister();
}

// While a method's page is shown the tree is hidden and the action area's
// buttons are disabled: Tab passes over both and stays in the view.
TEST_F(FocusCycleTest, TabPassesOverAHiddenTreeAndAnAreaWithoutUsableStops) {
    ControlAreas control(parent.Hwnd());
    control.Register();
    ShowWindow(control.tree, SW_HIDE);
    for (const HWND button : control.buttons)
        EnableWindow(button, FALSE);
    // Going forward from slot 1, slot 2 has only disabled buttons and slot 0 is hidden, so the
    // search comes back to the first field of slot 1.
    Press(control.fields[1]);
    EXPECT_EQ(GetFocus(), control.fields[0]) << "Tab wraps inside the view";
    Press(control.fields[0], true);
    EXPECT_EQ(GetFocus(), control.fields[1]) << "Shift+Tab wraps inside the view";
    EnableWindow(control.buttons[1], TRUE);
    Press(control.fields[1]);
    EXPECT_EQ(GetFocus(), control.buttons[1]) << "an area with a usable stop takes the focus again";
    control.Unregister();
}

TEST_F(FocusCycleTest, SlotsOutsideTheFiveAreRefusedAndASecondWindowReplacesTheFirst) {
    ControlAreas control(parent.Hwnd());
    // Valid slots are 0 to 4, so 5 and -1 are the nearest values outside. A refused call must not
    // install the hook either.
    EXPECT_FALSE(control.cycle.RegisterWindow(5, control.tree));
    EXPECT_FALSE(control.cycle.RegisterWindow(-1, control.tree));
    EXPECT_FALSE(CFocusCycle::IsHookInstalled());
    EXPECT_TRUE(control.cycle.RegisterWindow(0, control.view));
    EXPECT_TRUE(control.cycle.RegisterWindow(0, control.tree));
    EXPECT_EQ(control.cycle.GetWindow(0), control.tree);
    // One call is enough, as the tree took the place of the view in slot 0.
    control.cycle.UnregisterWindow(0);
}

TEST_F(FocusCycleTest, TwoControlsKeepTheirOwnCyclesAndTheHookGoesWithTheLastRegistration) {
    ControlAreas first(parent.Hwnd());
    ControlAreas second(parent.Hwnd(), 200);
    first.Register();
    second.Register();
    EXPECT_TRUE(CFocusCycle::IsHookInstalled());
    Press(second.tree);
    EXPECT_EQ(GetFocus(), second.fields[0]);
    // Both controls share a parent, yet the wrap leads to the first control's own tree and not to
    // the second's.
    Press(first.buttons[1]);
    EXPECT_EQ(GetFocus(), first.tree);

    first.Unregister();
    EXPECT_TRUE(CFocusCycle::IsHookInstalled());
    Press(second.buttons[1]);
    EXPECT_EQ(GetFocus(), second.tree);
    second.cycle.UnregisterWindow(2);
    second.cycle.UnregisterWindow(0);
    EXPECT_TRUE(CFocusCycle::IsHookInstalled()) << "slot 1 still holds a window";
    second.cycle.UnregisterWindow(1);
    EXPECT_FALSE(CFocusCycle::IsHookInstalled());
}

TEST_F(FocusCycleTest, ASlotWindowThatDiesWhileTheKeyIsInFlightIsSkipped) {
    ControlAreas control(parent.Hwnd());
    control.Register();
    SetFocus(control.tree);
    // Posted, not sent: the key waits in the queue until RunUntilIdle, which leaves room to
    // destroy the view in between.
    PostMessage(control.tree, WM_KEYDOWN, VK_TAB, 1);
    DestroyWindow(control.view); // gone without unregistering, before the key is taken
    RunUntilIdle();
    EXPECT_EQ(GetFocus(), control.buttons[0]) << "the dead view is skipped";
    // Backwards from slot 2 the dead slot 1 is passed over as well, which leads to the tree in
    // slot 0.
    Press(control.buttons[0], true);
    EXPECT_EQ(GetFocus(), control.tree);
    // Slot 1 still has its registration although its window is gone; the hook goes only once that
    // is given up too.
    control.Unregister();
    EXPECT_FALSE(CFocusCycle::IsHookInstalled());
}

TEST_F(FocusCycleTest, ARegistrarThatDiesTakesItsEntryAndTheHookAlong) {
    // Held by pointer so that the areas can be destroyed in mid-test, without Unregister and while
    // the parent window still lives.
    auto control = std::make_unique<ControlAreas>(parent.Hwnd());
    control->Register();
    control.reset();
    EXPECT_FALSE(CFocusCycle::IsHookInstalled());
}

} // namespace
