/*
 * Drives a real splitter window with simulated mouse input and checks where its bar ends up. The
 * fixture puts two message-logging panes into the splitter, so a test reads the bar position from
 * the splitter and the effect on a pane from the shared message log.
 */
#include "FrameTesting.h"
#include "platform/windowing/WindowTesting.h"

#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowDump.h"
#include "ui/framework/FdtSplitterWindow.h"

#include <gtest/gtest.h>

namespace {

class SplitterTest : public ::testing::Test {
protected:
    SplitterTest() {
        MessageLog().clear();
        // The class must exist before the two CreateWindowEx calls below name it.
        RegisterLoggingClass();
        splitter.Create(parent.Hwnd(), {0, 0, 600, 300}, nullptr,
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        splitter.SetFullDrag(false);
        left = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, splitter.Hwnd(),
                              nullptr, nullptr, nullptr);
        right = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, splitter.Hwnd(),
                               nullptr, nullptr, nullptr);
        splitter.SetSplitterPanes(left, right);
        splitter.SetSplitterPos(200);
    }
    // Centre of the bar in splitter coordinates; 150 is half the height of 300.
    POINT Bar() const { return {splitter.GetSplitterPos() + splitter.GetBarWidth() / 2, 150}; }

    ReflectingParent parent;
    CFdtSplitterWindow splitter;
    HWND left = nullptr;
    HWND right = nullptr;
};

TEST_F(SplitterTest, ADoubleClickLeavesTheBarWhereItIs) {
    EXPECT_EQ(GetClassName(splitter.Hwnd()), L"WTL_SplitterWindow");
    input::DoubleClick(splitter.Hwnd(), Bar());
    EXPECT_EQ(splitter.GetSplitterPos(), 200);
}

TEST_F(SplitterTest, ADragMovesAnOutlineAndShowsTheViewAfresh) {
    EXPECT_NE(DumpWindow(splitter.Hwnd()).find(L"outline-drag"), std::wstring::npos);
    MessageLog().clear();
    input::Drag(splitter.Hwnd(), Bar(), {320, 150});
    // The drag grabs the bar at its centre, so the left edge lands half a bar width before 320.
    EXPECT_EQ(splitter.GetSplitterPos(), 320 - splitter.GetBarWidth() / 2);
    EXPECT_EQ(MessagesOf(right, {WM_SHOWWINDOW}).size(), 2u) << "hidden and shown again";
    EXPECT_TRUE(IsWindowVisible(right));
}

} // namespace
