/*
 * Drives CUIController with recording doubles: the views, the edit model and the areas write a
 * line to one shared log for the calls they get, and the tests compare that log to see who was
 * told and in which order. The fixture gives the controller a real splitter window, an edit model
 * and a focus cycle before each test. Views come in through AddView, which gives each one a real
 * child window of the splitter. Since earlier steps write to the same log, a test clears it just
 * before the step it wants to look at.
 */
#include "ui/framework/UIController.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowTesting.h"
#include "platform/windowing/controls/SplitterWindow.h"
#include "ui/framework/FocusCycle.h"
#include "ui/framework/RecordingDoubles.h"

#include "platform/com/ComError.h"

#include <gtest/gtest.h>

using doubles::Log;
using doubles::RecordingView;

namespace {

class TestSplitter final : public SplitterWindow {};

class UIController : public ::testing::Test {
protected:
    // The splitter window must exist before any test adds a view, because AddView creates the view
    // windows as its children.
    void SetUp() override {
        splitter.Create(frame.Hwnd(), RECT{0, 0, 600, 400});
        controller.SetSplitter(&splitter);
        controller.SetEditModel(&model);
        controller.SetFocusCycle(&focusCycle);
        model.SetLog(log);
    }
    // The views go first, while their parent window still exists. Destroying the splitter first
    // would destroy the child windows under views that still hold their handles.
    void TearDown() override {
        controller.DestroyAllViews();
        splitter.DestroyWindow();
    }
    // A registered view with a child window of the splitter.
    RecordingView* AddView(LONG id) {
        // Created without WS_VISIBLE, so a view window that is visible later was shown by the
        // controller.
        const HWND window = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD, 0, 0, 10, 10, splitter.Hwnd(),
                                           nullptr, nullptr, nullptr);
        // The controller owns an accepted view: removing it destroys the object and its window.
        // The returned pointer is therefore good only until the view is removed.
        auto* view = new RecordingView(log, id, window);
        EXPECT_TRUE(controller.AddView(id, view));
        return view;
    }

    // Members are destroyed in reverse order, so the controller goes before the model, the focus
    // cycle and the splitter it points to, and the frame outlives them all.
    TestFrame frame{800, 600};
    TestSplitter splitter;
    Log log = doubles::NewLog();
    doubles::RecordingEditModel model;
    CFocusCycle focusCycle;
    CUIController controller;
};

TEST_F(UIController, AddViewKeepsTheFirstViewOfAnId) {
    RecordingView* first = AddView(1);
    // A local object will do here, because a refused view stays with the caller. The controller
    // must not keep a pointer to it.
    RecordingView second(log, 1);
    EXPECT_FALSE(controller.AddView(1, &second));
    EXPECT_EQ(controller.GetView(1), first);
    EXPECT_EQ(controller.GetView(2), nullptr);
}

TEST_F(UIController, UserLevelChangesRefreshEveryViewOnce) {
    AddView(1);
    AddView(2);
    controller.SetUserLevel(L"");
    EXPECT_TRUE(log->empty());
    controller.SetUserLevel(L"maintenance");
    EXPECT_EQ(*log,
              (std::vector<std::wstring>{L"view1.RefreshControlStates", L"view2.RefreshControlStates"}));
    log->clear();
    // Setting the level that is already in force is no change, so the views are not refreshed a
    // second time.
    controller.SetUserLevel(L"maintenance");
    EXPECT_TRUE(log->empty());
}

TEST_F(UIController, NotificationsReachTheAreasTheModelAndTheCurrentView) {
    doubles::RecordingActionArea action(log);
    doubles::RecordingIdentificationArea identification(log);
    doubles::RecordingStatusArea status(log);
    doubles::RecordingToolbarArea toolbar(log);
    doubles::RecordingNavigationArea navigation(log);
    controller.SetActionArea(&action);
    controller.SetIdentificationArea(&identification);
    controller.SetStatusArea(&status);
    controller.SetToolbarArea(&toolbar);
    controller.SetNavigationArea(&navigation);
    AddView(1);
    AddView(2);
    controller.ShowView(2);
    // Showing view 2 has already logged its activation.
    log->clear();

    controller.UpdateUI(120, L"7");
    // The order counts: action area, model, identification, status, toolbar, then the view. View 1
    // is registered but not shown, so it hears nothing, and no line is expected from the
    // navigation area either.
    EXPECT_EQ(*log,
              (std::vector<std::wstring>{L"action 120 7", L"model 120 7", L"identification 120 7",
                                         L"status 120 7", L"toolbar 120 7", L"view2.OnUpdateUI 120 7"}));

    // A status with a user level changes it and refreshes the views; one without leaves it.
    log->clear();
    controller.UpdateUI(1, L"<DTMInfo userLevel='observer'/>");
    EXPECT_EQ(controller.GetUserLevel(), L"observer");
    // Only the first line is compared: the refresh comes before anything else this status logs.
    EXPECT_EQ(log->front(), L"view1.RefreshControlStates");
    controller.UpdateUI(1, L"<DTMInfo state='Online'/>");
    EXPECT_EQ(controller.GetUserLevel(), L"observer");
    controller.UpdateUI(1, L"<DTMInfo isPrivateDialogEnabled='1'/>");
    EXPECT_TRUE(controller.IsPrivateDialogEnabled());
    // With code 1 the text is read as a status document, so other text raises ComError. Code 120
    // took the plain 7 above without trouble.
    EXPECT_THROW(controller.UpdateUI(1, L"not a status"), ComError);

    controller.SetNotifyAllViews(true);
    log->clear();
    controller.UpdateUI(500, L"x");
    // The views are told last, so with both notified the final two lines are view 1 and then view
    // 2.
    EXPECT_EQ(log->back(), L"view2.OnUpdateUI 500 x");
    EXPECT_EQ((*log)[log->size() - 2], L"view1.OnUpdateUI 500 x");

    // The areas are locals of this test, so the controller has to forget them together with the
    // views.
    controller.DestroyAllViews();
    EXPECT_EQ(controller.GetActionArea(), nullptr);
    EXPECT_EQ(controller.GetNavigationArea(), nullptr);
}

TEST_F(UIController, ShowViewOfAnUnregisteredIdAsksTheEditModelOnce) {
    // The request is the model's chance to register the view late. ShowView looks the id up again
    // afterwards and goes on with the view it then finds. The handling flag stays down meanwhile,
    // unlike inside HandleEvent.
    model.onViewRequest = [&](CViewRequestEvent& request) {
        EXPECT_FALSE(controller.IsHandlingEvent());
        AddView(request.GetViewId());
    };
    controller.ShowView(7);
    EXPECT_EQ(*log, (std::vector<std::wstring>{L"model.OnViewRequest 7", L"view7.Activate",
                                               L"model.OnViewActivated 7"}));
    EXPECT_EQ(controller.GetCurrentViewId(), 7);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), controller.GetView(7)->GetWindow());
    EXPECT_EQ(focusCycle.GetWindow(1), controller.GetView(7)->GetWindow());

    // Nobody registers 8: the current view stays.
    model.onViewRequest = nullptr;
    log->clear();
    // One request and no further line: view 7 is not deactivated before a replacement is found.
    controller.ShowView(8);
    EXPECT_EQ(*log, (std::vector<std::wstring>{L"model.OnViewRequest 8"}));
    EXPECT_EQ(controller.GetCurrentViewId(), 7);
}

TEST_F(UIController, ShowingAnotherViewDeactivatesAndHidesTheShownOne) {
    RecordingView* first = AddView(1);
    AddView(2);
    controller.ShowView(1);
    log->clear();
    controller.ShowView(2);
    // The old view is deactivated before the new one is activated, and the model hears of it last.
    EXPECT_EQ(*log, (std::vector<std::wstring>{L"view1.Deactivate", L"view2.Activate",
                                               L"model.OnViewActivated 2"}));
    EXPECT_FALSE(IsWindowVisible(first->GetWindow()));
    EXPECT_TRUE(IsWindowVisible(controller.GetView(2)->GetWindow()));
}

TEST_F(UIController, NestedEventsKeepTheFlagUpInTheOuterHandler) {
    std::vector<bool> seen;
    // Action 1 sends action 2 from inside its own handler. The flag is noted before the inner
    // event, during it and after it, which gives three values. A flag simply cleared at the end of
    // the inner event would make the third one false.
    model.onAction = [&](CActionEvent& event) {
        seen.push_back(controller.IsHandlingEvent());
        if (event.GetActionId() == 1) {
            CActionEventImpl inner(2);
            controller.HandleEvent(&inner);
            seen.push_back(controller.IsHandlingEvent());
        }
    };
    CActionEventImpl outer(1);
    EXPECT_TRUE(controller.HandleEvent(&outer));
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(controller.IsHandlingEvent());

    // Also after a failing handler.
    model.onAction = [](CActionEvent&) { throw ComError(E_FAIL); };
    CActionEventImpl failing(3);
    // The exception passes through to the caller, and the flag must still come down on the way
    // out.
    EXPECT_THROW(controller.HandleEvent(&failing), ComError);
    EXPECT_FALSE(controller.IsHandlingEvent());
}

TEST_F(UIController, WithoutAnEditModelEventsAreNotHandledAndEverythingIsEditable) {
    controller.SetEditModel(nullptr);
    CActionEventImpl event(1);
    EXPECT_FALSE(controller.HandleEvent(&event));
    EXPECT_TRUE(controller.IsEditable());
}

TEST_F(UIController, RemovingViewsDestroysThemAndTheirWindows) {
    RecordingView* first = AddView(1);
    const HWND window = first->GetWindow();
    AddView(2);
    controller.RemoveView(1);
    EXPECT_EQ(controller.GetView(1), nullptr);
    EXPECT_FALSE(IsWindow(window));
    controller.RemoveAllViews();
    // Neither view was ever shown, so no Deactivate line precedes the destruction.
    EXPECT_EQ(*log, (std::vector<std::wstring>{L"view1.destroyed", L"view2.destroyed"}));
}

TEST_F(UIController, HidingAreasChangesTheirVisibilityAndTheSplitter) {
    doubles::RecordingActionArea action(log);
    doubles::RecordingToolbarArea toolbar(log);
    controller.SetActionArea(&action);
    controller.SetToolbarArea(&toolbar);
    controller.HideActionArea(true);
    controller.HideToolbar(true);
    EXPECT_FALSE(action.IsVisible());
    EXPECT_FALSE(toolbar.IsVisible());
    controller.HideNavigationArea(true);
    EXPECT_TRUE(controller.IsNavigationAreaHidden());
    controller.HideNavigationArea(false);
    EXPECT_FALSE(controller.IsNavigationAreaHidden());
    // Lets posted messages run while the two areas, which are locals, still exist.
    RunUntilIdle();
}

} // namespace
