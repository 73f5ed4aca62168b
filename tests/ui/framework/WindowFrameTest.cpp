/*
 * Checks how a hosted control lays out its areas and what it leaves behind when its window goes.
 * ControlFrameHost creates the control under a real parent window, and Activate brings up the
 * areas that the tests then measure. Area heights are read from a first control instead of being
 * fixed numbers, while the full window dump is compared with a stored golden file. Changes made
 * after Activate take effect through posted messages, so those tests call RunUntilIdle before they
 * measure. The last test follows the hooks, tooltips and icons that controls share.
 */
#include "FrameTesting.h"
#include "fixtures/ControlFrameHost.h"

#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowDump.h"
#include "ui/framework/FocusCycle.h"
#include "ui/framework/ToolTipManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct Rects {
    RECT identification;
    RECT toolbar;
    RECT splitter;
    RECT actions;
    RECT status;
};

// The window rectangle is in screen coordinates. Mapping it from the desktop, given as null, to
// the parent makes the result independent of where the frame stands on the screen.
RECT PlaceOf(HWND window) {
    RECT rect = Window(window).WindowRect();
    MapWindowPoints(nullptr, GetParent(window), &rect);
    return rect;
}

Rects Layout(ControlFrameHost& control) {
    return {PlaceOf(control.IdentificationArea().Hwnd()), PlaceOf(control.ToolbarArea().Hwnd()),
            PlaceOf(control.Splitter().Hwnd()), PlaceOf(control.ActionArea().Hwnd()),
            PlaceOf(control.StatusArea().Hwnd())};
}

// A file that cannot be opened gives an empty text, so the comparison with the dump fails instead
// of the read.
std::wstring ReadGolden(const char* name) {
    std::wifstream file(std::string(ZELMAR_SOURCE_DIR) + "/tests/ui/framework/golden/" + name);
    std::wstringstream text;
    text << file.rdbuf();
    return text.str();
}

class WindowFrameTest : public ::testing::Test {
protected:
    ReflectingParent parent{800, 700};
};

TEST_F(WindowFrameTest, TheAreasShareTheHeightByPriority) {
    // Heights of the areas in this layer: status S, toolbar T, action area A, identification I.
    ControlFrameHost probe(parent.Hwnd(), 660, 520);
    probe.Activate();
    const LONG S = probe.StatusArea().GetHeight();
    const LONG T = probe.ToolbarArea().GetHeight();
    const LONG A = probe.ActionArea().GetHeight();
    const LONG I = probe.IdentificationArea().GetHeight();
    // An area of height 0 would make several expected rectangles collapse, and the cases could no
    // longer tell which area gets room first.
    ASSERT_GT(S, 0);
    ASSERT_GT(T, 0);
    ASSERT_GT(A, 0);
    ASSERT_GT(I, 0);

    struct Case {
        const char* what;
        LONG width;
        LONG height;
        bool hideToolbar;
        bool hideActions;
        Rects expected;
    };
    const LONG W = 660;
    // What the four bars leave of the 520 goes to the splitter.
    const LONG P = 520 - S - T - A - I;
    // The status bar is served first and the toolbar next: with S - 2 to share, the status bar
    // takes everything, and with S + T / 2 the toolbar gets T / 2 while the rest end up with
    // height 0. The height of a hidden area goes to the splitter, which grows from P to T + P or P
    // + A. The hidden area keeps an empty rectangle at its place in the stack.
    const Case cases[] = {
        {"660 x 520",
         W,
         520,
         false,
         false,
         {{0, 0, W, I},
          {0, I, W, I + T},
          {0, I + T, W, I + T + P},
          {0, I + T + P, W, 520 - S},
          {0, 520 - S, W, 520}}},
        {"smaller than the status bar",
         W,
         S - 2,
         false,
         false,
         {{0, 0, W, 0}, {0, 0, W, 0}, {0, 0, W, 0}, {0, 0, W, 0}, {0, 0, W, S - 2}}},
        {"toolbar hidden",
         W,
         520,
         true,
         false,
         {{0, 0, W, I},
          {0, I, W, I},
          {0, I, W, I + T + P},
          {0, I + T + P, W, 520 - S},
          {0, 520 - S, W, 520}}},
        {"action area hidden",
         W,
         520,
         false,
         true,
         {{0, 0, W, I},
          {0, I, W, I + T},
          {0, I + T, W, I + T + P + A},
          {0, 520 - S, W, 520 - S},
          {0, 520 - S, W, 520}}},
        {"room for the status bar and part of the toolbar",
         300,
         S + T / 2,
         false,
         false,
         {{0, 0, 300, 0},
          {0, 0, 300, T / 2},
          {0, T / 2, 300, T / 2},
          {0, T / 2, 300, T / 2},
          {0, T / 2, 300, S + T / 2}}},
    };
    for (const auto& c : cases) {
        // Each case gets its own control, so nothing hidden in one case carries over to the next.
        ControlFrameHost control(parent.Hwnd(), c.width, c.height);
        control.Activate();
        control.Controller().HideToolbar(c.hideToolbar);
        control.Controller().HideActionArea(c.hideActions);
        RunUntilIdle(); // the posted WM_SIZE lays the frame out again
        const Rects got = Layout(control);
        EXPECT_EQ(got.identification, c.expected.identification) << c.what;
        EXPECT_EQ(got.toolbar, c.expected.toolbar) << c.what;
        EXPECT_EQ(got.splitter, c.expected.splitter) << c.what;
        EXPECT_EQ(got.actions, c.expected.actions) << c.what;
        EXPECT_EQ(got.status, c.expected.status) << c.what;
    }
}

TEST_F(WindowFrameTest, TheDumpOfAnActivatedControlMatchesTheGoldenFile) {
    ControlFrameHost control(parent.Hwnd(), 660, 520);
    control.Activate();
    control.StatusArea().SetOnlineState(0);
    control.IdentificationArea().SetName(L"Pressure & Co.");
    RunUntilIdle();
    const std::wstring dump = DumpWindow(control.GetControlWindow());
    // With this variable set, the golden file is written anew from the current dump. The temporary
    // stream closes at the end of the statement, so the comparison below already reads the new
    // file.
    if (std::getenv("ZELMAR_WRITE_GOLDEN"))
        std::wofstream(std::string(ZELMAR_SOURCE_DIR) + "/tests/ui/framework/golden/frame-660x520.txt")
            << dump;
    EXPECT_EQ(dump, ReadGolden("frame-660x520.txt"));
}

TEST_F(WindowFrameTest, TheNavigationPaneTakesTheRatioOrTheWidth) {
    struct Case {
        double ratio;
        int width;
        int expected;
    };
    // A ratio above 0 wins over the width: 0.25 of 660 is 165, although 300 is asked for. With
    // ratio 0 the width of 180 counts. The last case shows that the result is cut, not rounded:
    // 0.333 of 660 is 219.78 and gives 219.
    for (const Case& c : {Case{0.25, 300, 165}, Case{0.0, 180, 180}, Case{0.333, -1, 219}}) {
        ControlFrameHost control(parent.Hwnd(), 660, 520);
        control.Controller().SetNavigationPaneRatio(c.ratio);
        control.Controller().SetNavigationPaneWidth(c.width);
        control.Activate();
        EXPECT_EQ(control.Splitter().GetSplitterPos(), c.expected) << c.ratio;
    }
}

TEST_F(WindowFrameTest, DestroyingTheWindowGivesBackItsRegistrationsOnly) {
    {
        ControlFrameHost live(parent.Hwnd(), 660, 520);
        live.Activate();
        const HWND owner = live.Splitter().Hwnd();
        const HWND tip = live.ToolbarArea().Hwnd(); // any window stands in for a view's tooltip
        ASSERT_TRUE(CToolTipManager::RegisterToolTip(owner, tip));
        {
            // A control whose Init was refused never activates: its window's end
            // must not take the live control's hook and tooltips along.
            ControlFrameHost inert(parent.Hwnd(), 660, 520);
        }
        EXPECT_TRUE(CToolTipManager::IsHookInstalled());
        // The one entry is the tooltip registered above, so the frame itself adds none to the
        // count.
        EXPECT_EQ(CToolTipManager::RegisteredToolTipCount(), 1);
        EXPECT_TRUE(CFocusCycle::IsHookInstalled());
        EXPECT_NE(CSharedIcons::GetIcon(5), nullptr);
    }
    // The test never takes its tooltip back: the end of the control that owns the splitter window
    // clears it, along with both hooks and the icons.
    EXPECT_FALSE(CToolTipManager::IsHookInstalled());
    EXPECT_EQ(CToolTipManager::RegisteredToolTipCount(), 0);
    EXPECT_FALSE(CFocusCycle::IsHookInstalled());
    EXPECT_EQ(CSharedIcons::GetIcon(5), nullptr);
}

} // namespace
