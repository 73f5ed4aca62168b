/*
 * Tests the action area on real windows: where its buttons, caption and picture are placed, and
 * which clicks reach the edit model. The fixture sets up a control frame, lets its layout settle
 * and then fixes the area at a width of 500, so that the tests can state exact pixels. Each test
 * changes the area through its methods and reads the result back from the child windows or the
 * decoration rectangle. Clicks travel through the frame's controller to a recorder that the
 * fixture installs there.
 */
#include "FrameTesting.h"
#include "fixtures/ControlFrameHost.h"
#include "fixtures/TempFolder.h"

#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <gtest/gtest.h>

namespace {

using Action = ActionRecorder::Action;

class ActionAreaTest : public ::testing::Test {
protected:
    ActionAreaTest() {
        control.Activate();
        control.Controller().SetEditModel(&recorder);
        RunUntilIdle(); // the frame's own layout first
        // A 500-pixel wide area keeps its place in the frame.
        RECT place = actions.WindowRect();
        // MoveWindow expects coordinates of the parent window, while WindowRect gives screen
        // coordinates.
        MapWindowPoints(nullptr, control.GetControlWindow(), &place);
        actions.MoveWindow(place.left, place.top, 500, actions.GetHeight());
    }
    // The recorder is declared after the frame and so is destroyed before it. The controller must
    // let go of the pointer first.
    ~ActionAreaTest() override { control.Controller().SetEditModel(nullptr); }

    RECT Place(UINT id) const {
        RECT rect = Window(GetDlgItem(actions.Hwnd(), static_cast<int>(id))).WindowRect();
        MapWindowPoints(nullptr, actions.Hwnd(), &rect);
        return rect;
    }
    // Buttons are 28 pixels high and centred, so the top lies half of that, 14, above the middle.
    LONG Top() const { return Height(actions.ClientRect()) / 2 - 14; }

    ReflectingParent parent;
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    CActionArea& actions = control.ActionArea();
    ActionRecorder recorder;
};

TEST_F(ActionAreaTest, TheGroupsArePlacedFromTheLeftAndToTheRightEdge) {
    using A = IActionArea::Alignment;
    ASSERT_TRUE(actions.AddButton(100, L"OK", A::Right));
    ASSERT_TRUE(actions.AddButton(300, L"Help", A::Left));
    ASSERT_TRUE(actions.AddButton(200, L"Cancel", A::Right));
    EXPECT_EQ(Place(300), (RECT{10, Top(), 110, Top() + 28}));
    // The right group ends 10 pixels before the edge, at 490, and keeps the order of adding. With
    // a width of 100 and a gap of 10, Cancel takes 390 to 490 and OK 280 to 380.
    EXPECT_EQ(Place(100), (RECT{280, Top(), 380, Top() + 28}));
    EXPECT_EQ(Place(200), (RECT{390, Top(), 490, Top() + 28}));

    // The id is taken in the whole area, so the other alignment does not help.
    EXPECT_FALSE(actions.AddButton(100, L"Again", A::Left));
    EXPECT_EQ(GetWindowText(GetDlgItem(actions.Hwnd(), 100)), L"OK") << "the old button stays";
    EXPECT_TRUE(actions.RemoveButton(100));
    EXPECT_FALSE(actions.RemoveButton(100));
    EXPECT_EQ(Place(200), (RECT{390, Top(), 490, Top() + 28}));
    EXPECT_TRUE(actions.SetButtonText(L"Close", 200));
    EXPECT_FALSE(actions.SetButtonText(L"Close", 100));
}

TEST_F(ActionAreaTest, TheCaptionMovesTheLeftGroupByItsWidth) {
    actions.AddButton(300, L"Help", IActionArea::Alignment::Left);
    LOGFONT font;
    font.lfWeight = FW_BOLD;
    ASSERT_TRUE(actions.SetCaption(L"Pressure transmitter", font, RGB(0, 0, 128)));
    const RECT caption = actions.DecorationRect();
    EXPECT_GT(Width(caption), 3);
    EXPECT_EQ(caption.left, 10);
    EXPECT_EQ(Height(caption), actions.GetHeight() - 20);
    // The left margin of 10, then the caption and a gap of 13. An empty caption gives up the gap
    // as well, and the button returns to 10.
    EXPECT_EQ(Place(300).left, Width(caption) + 13 + 10);
    actions.SetCaption(L"", font, 0);
    EXPECT_EQ(Place(300).left, 10);
}

TEST_F(ActionAreaTest, APictureIsScaledToTheCaptionHeight) {
    actions.AddButton(300, L"Help", IActionArea::Alignment::Left);
    const TempFolder folder;
    const LONG limit = actions.GetHeight() - 20;
    // The picture is four times as high as allowed. Scaled by a quarter, its width of 40 becomes
    // 10, hence the rectangle from 10 to 20.
    Canvas tall(40, 4 * limit, 0xFF336699);
    ASSERT_TRUE(WritePng(tall, folder.File("tall.png")));
    ASSERT_TRUE(actions.SetBackgroundImage(folder.File("tall.png")));
    EXPECT_EQ(actions.DecorationRect(), (RECT{10, 10, 20, 10 + limit}));
    // A picture below the limit is not enlarged and keeps its width of 8, which puts the button at
    // 8 + 13 + 10 = 31.
    Canvas small(8, 6);
    ASSERT_TRUE(WritePng(small, folder.File("small.png")));
    ASSERT_TRUE(actions.SetBackgroundImage(folder.File("small.png")));
    EXPECT_EQ(Width(actions.DecorationRect()), 8);
    EXPECT_EQ(Place(300).left, 8 + 13 + 10);
    EXPECT_FALSE(actions.SetBackgroundImage(folder.File("missing.png")));
    EXPECT_EQ(Width(actions.DecorationRect()), 8) << "a missing picture leaves the decoration";
}

TEST_F(ActionAreaTest, ClicksAndEnabling) {
    actions.AddButton(100, L"OK", IActionArea::Alignment::Right);
    actions.AddButton(200, L"Cancel", IActionArea::Alignment::Right);
    input::Click(GetDlgItem(actions.Hwnd(), 200));
    actions.EnableButton(200, false);
    input::Click(GetDlgItem(actions.Hwnd(), 200));
    actions.EnableAllButtons(false);
    input::Click(GetDlgItem(actions.Hwnd(), 100));
    actions.EnableAllButtons(true);
    input::Click(GetDlgItem(actions.Hwnd(), 100));
    // Four clicks give two actions: the second click on Cancel and the first on OK hit disabled
    // buttons and leave no trace.
    EXPECT_EQ(recorder.actions, (std::vector<Action>{{200, 2}, {100, 2}}));
    actions.RemoveAllButtons();
    EXPECT_EQ(GetDlgItem(actions.Hwnd(), 100), nullptr);
}

} // namespace
