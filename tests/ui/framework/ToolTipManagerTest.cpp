/*
 * Follows mouse messages through the tooltip manager's hook to the tooltips registered with it.
 * Logging windows take the place of the tooltips, and counting the relays in their logs shows
 * which one was chosen. The manager's functions are static, so the hook count and the
 * registrations outlive a single test and have to be undone.
 */
#include "FrameTesting.h"
#include "platform/windowing/WindowTesting.h"

#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/controls/ToolTipControl.h"
#include "ui/framework/ToolTipManager.h"

#include <gtest/gtest.h>

namespace {

// Stand-ins for tooltip controls: windows that log the relays they receive.
class ToolTipManagerTest : public ::testing::Test {
protected:
    ToolTipManagerTest() {
        MessageLog().clear();
        for (int i = 0; i < 2; ++i) {
            // The owners lie side by side, from 10 to 150 and from 160 to 300, and each holds one
            // child. The mouse goes to the children, so an owner must be found through a window
            // inside it.
            owners[i] = frame.Child(kLoggingClass, 0, {10 + 150 * i, 10, 150 + 150 * i, 150}, 1 + i);
            children[i] = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50,
                                         owners[i], nullptr, nullptr, nullptr);
            tips[i] = frame.Child(kLoggingClass, 0, {0, 0, 1, 1}, 10 + i);
        }
    }
    ~ToolTipManagerTest() override {
        // The hook is counted, so one removal may not be enough. Going down to zero also forgets
        // the registered tooltips, and the next test starts from nothing.
        while (CToolTipManager::IsHookInstalled())
            CToolTipManager::RemoveHook();
    }
    int Relays(HWND tip) const { return static_cast<int>(MessagesOf(tip, {TTM_RELAYEVENT}).size()); }

    TestFrame frame{400, 200};
    HWND owners[2] = {};
    HWND children[2] = {};
    HWND tips[2] = {};
};

TEST_F(ToolTipManagerTest, RegisteringATooltipTwiceIsRefused) {
    EXPECT_TRUE(CToolTipManager::RegisterToolTip(owners[0], tips[0]));
    // The tooltip alone identifies an entry: a different owner does not make it a new one.
    EXPECT_FALSE(CToolTipManager::RegisterToolTip(owners[1], tips[0]));
    EXPECT_TRUE(CToolTipManager::UnregisterToolTip(tips[0]));
    EXPECT_FALSE(CToolTipManager::UnregisterToolTip(tips[0]));
}

TEST_F(ToolTipManagerTest, MouseMessagesReachTheTooltipWhoseOwnerHoldsTheWindow) {
    ASSERT_TRUE(CToolTipManager::InstallHook());
    CToolTipManager::RegisterToolTip(owners[0], tips[0]);
    CToolTipManager::RegisterToolTip(owners[1], tips[1]);
    input::MouseMove(children[1], {5, 5});
    EXPECT_EQ(Relays(tips[0]), 0);
    EXPECT_EQ(Relays(tips[1]), 1);
    input::Click(children[0], {5, 5});
    EXPECT_EQ(Relays(tips[0]), 3) << "move, button down and up";
}

TEST_F(ToolTipManagerTest, EntriesWhoseWindowsDiedAreSkipped) {
    ASSERT_TRUE(CToolTipManager::InstallHook());
    // The first entry's owner holds the window too, but dies before the message is taken.
    CToolTipManager::RegisterToolTip(frame.Hwnd(), tips[0]);
    CToolTipManager::RegisterToolTip(owners[1], tips[1]);
    // Posted and not sent, so the message waits in the queue until RunUntilIdle takes it, after
    // the tooltip is gone. The search must then pass over the dead first entry and go on to the
    // second.
    PostMessage(children[1], WM_MOUSEMOVE, 0, PointToLParam(5, 5));
    DestroyWindow(tips[0]);
    RunUntilIdle();
    EXPECT_EQ(Relays(tips[1]), 1);
}

TEST_F(ToolTipManagerTest, TheHookIsCountedAndTheLastRemovalForgetsEveryTooltip) {
    ASSERT_TRUE(CToolTipManager::InstallHook());
    ASSERT_TRUE(CToolTipManager::InstallHook());
    CToolTipManager::RegisterToolTip(owners[0], tips[0]);
    CToolTipManager::RemoveHook();
    EXPECT_TRUE(CToolTipManager::IsHookInstalled());
    // One of two installations is still open, so relaying goes on.
    input::MouseMove(children[0], {5, 5});
    EXPECT_EQ(Relays(tips[0]), 1);
    CToolTipManager::RemoveHook();
    EXPECT_FALSE(CToolTipManager::IsHookInstalled());
    EXPECT_EQ(CToolTipManager::RegisteredToolTipCount(), 0);

    // A removal with the count already at zero clears what a later registration left.
    CToolTipManager::RegisterToolTip(owners[0], tips[0]);
    CToolTipManager::RemoveHook();
    EXPECT_EQ(CToolTipManager::RegisteredToolTipCount(), 0);
}

} // namespace
