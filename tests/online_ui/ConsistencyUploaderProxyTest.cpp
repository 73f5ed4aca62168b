// The progress layout of the identity check and the consistency upload in a
// control shell with the real layout parser, against the fake DTM.
#include "online_ui/ConsistencyUploaderProxy.h"
#include "fixtures/ControlFrameHost.h"
#include "fixtures/FakeDtm.h"
#include "online_ui/ConsistencyView.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowApi.h"
#include "platform/windowing/controls/ProgressBarControl.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/FrameTesting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using online_ui::CConsistencyUploaderProxy;
using online_ui::CConsistencyView;

// Drives the consistency uploader proxy with numbered notifications and checks what reaches the
// screen. The fixture joins a real controller, the real layout parser and a progress view to a
// fake DTM that hands out the layout below and records the calls made to it. One test walks the
// proxy through a long chain of notifications, one covers failure, bad numbers and a dropped view,
// and one measures where the bar and status line sit. The proxy keeps its state between
// notifications, so the order of calls matters in the first two.
constexpr wchar_t kNormalLayout[] =
    L"<UILayoutDescription><NavigationArea><Entry label='Setup' assignedApplicationViewId='1' "
    L"tag='RootItem'/>"
    L"</NavigationArea><ApplicationArea><GenericView viewId='1' layoutManager='SingleColumnLayout'>"
    L"<FdtTextControl controlId='1' label='Tag' "
    L"tag='1001'/></GenericView></ApplicationArea></UILayoutDescription>";

class ConsistencyUploader : public ::testing::Test {
protected:
    // The layout goes into the script before Create receives it, and the view is registered with
    // the controller before the proxy is initialized with that same controller.
    ConsistencyUploader() {
        fixtures::FakeDtmScript script;
        script.layoutDescription = kNormalLayout;
        dtm = fixtures::FakeDtm::Create(script);
        control.Activate();
        CLayoutDescriptionParser::ServeController(control);
        auto owned = std::make_unique<CConsistencyView>();
        owned->Create(control.Controller().GetApplicationAreaWindow());
        owned->SetViewId(CConsistencyView::kViewId);
        owned->SetController(&control.Controller());
        owned->SetTextResource(&texts);
        view = owned.get();
        // release() hands ownership to the controller; the fixture keeps only the raw pointer, so
        // it must not be deleted here.
        control.Controller().AddView(CConsistencyView::kViewId, owned.release());
        proxy.Initialize(&control.Controller(), dtm->Dtm().Get(), &texts, L"ZelmarOnlineUI.UICtrl");
    }

    // Reads the text from the real status window, so view must not be null. The same holds for
    // Progress.
    std::wstring Status() { return ::GetWindowText(view->StatusWindow()); }
    int Progress() { return ProgressBarControl(view->ProgressWindow()).GetPos(); }

    SharedIconsScope icons;
    ReflectingParent parent{800, 600};
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    NumberedTexts texts;
    std::shared_ptr<fixtures::FakeDtm> dtm;
    CConsistencyView* view = nullptr; // the controller's
    // Declared last and so destroyed first, while the controller, texts and DTM it was given still
    // exist.
    CConsistencyUploaderProxy proxy;
};

TEST_F(ConsistencyUploader, TheNotificationsMoveTheStateAndSwapTheLayouts) {
    struct Step {
        LONG code;
        const wchar_t* payload;
        bool consumed;
        LONG state;
        LONG shownView;        // the current view afterwards
        const wchar_t* status; // the status line afterwards
        int progress;          // -1: not looked at
    };
    // The rows form one continuous run, each starting from the state, text and bar left by the row
    // before, so they can't be reordered alone. For example, 120 is refused in state 0 but
    // consumed once 999 has moved the state to 1. A second 999 in state 2 leaves the state at 2.
    const Step steps[] = {
        {120, L"5", false, 0, 0, L"", 0},
        {999, L"", true, 1, 99999, L"##ONLINE_CONSISTENCY_LOADING", 0},
        {120, L"5", true, 1, 99999, L"##ONLINE_CONSISTENCY_LOADING", 0},
        {150, L"", true, 2, 99999, L"##ONLINE_CHECKING_IDENTITY_START", 0},
        {999, L"", true, 2, 99999, L"##ONLINE_CHECKING_IDENTITY_START", 0},
        {120, L"5", true, 2, 99999, L"##ONLINE_CHECKING_IDENTITY_START", 0},
        {151, L"1", true, 0, 1, L"##ONLINE_CHECKING_IDENTITY_END", 100},
        {120, L"5", false, 0, 1, L"##ONLINE_CHECKING_IDENTITY_END", 100},
        {141, L"", true, 1, 99999, L"##ONLINE_CONSISTENCY_START", 0},
        {140, L"0", true, 2, 99999, L"##ONLINE_CONSISTENCY_INPROGRESS", 0},
        {141, L"", true, 2, 99999, L"##ONLINE_CONSISTENCY_START", 0},
        {140, L"40", true, 2, 99999, L"##ONLINE_CONSISTENCY_INPROGRESS", 40},
        {142, L"success", true, 0, 1, L"##ONLINE_CONSISTENCY_SUCCESS", 40},
        // Progress without a start: the state moves, the layout and the view stay.
        {140, L"70", true, 2, 1, L"##ONLINE_CONSISTENCY_SUCCESS", 40},
        {142, L"Success", true, 0, 1, L"##ONLINE_CONSISTENCY_SUCCESS", 40},
        {141, L"", true, 1, 99999, L"##ONLINE_CONSISTENCY_START", 0},
        {142, L"canceled", true, 0, 1, L"##ONLINE_CONSISTENCY_START", 0},
        {142, L"", true, 0, 1, L"##ONLINE_CONSISTENCY_START", 0},
        {3, L"", false, 0, 1, L"##ONLINE_CONSISTENCY_START", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_wstring(s.code) + L" " + s.payload);
        EXPECT_EQ(proxy.HandleNotification(s.code, s.payload), s.consumed);
        // Lets pending window messages be handled before the state and windows are read.
        RunUntilIdle();
        EXPECT_EQ(proxy.GetState(), s.state);
        // A shownView of 0 skips only this check; the next two still expect the navigation area
        // and toolbar to be visible.
        if (s.shownView) {
            EXPECT_EQ(control.Controller().GetCurrentViewId(), s.shownView);
        }
        EXPECT_EQ(control.Controller().IsNavigationAreaHidden(), s.shownView == CConsistencyView::kViewId);
        EXPECT_EQ(control.ToolbarArea().IsVisible(), s.shownView != CConsistencyView::kViewId);
        EXPECT_EQ(Status(), s.status);
        if (s.progress >= 0) {
            EXPECT_EQ(Progress(), s.progress);
        }
    }
    // Each end fetched the normal layout for the online data set.
    EXPECT_EQ(dtm->CallsOf(L"GetLayoutDescription").size(), 5u);
    // The name is the one passed to Initialize in the fixture.
    EXPECT_EQ(dtm->CallsOf(L"GetLayoutDescription").front(), L"GetLayoutDescription ZelmarOnlineUI.UICtrl|2");
    // Cancelled and empty results end the run silently; only the error result in the next test
    // brings up a message.
    EXPECT_TRUE(dtm->CallsOf(L"ShowMessage").empty());
}

// The error result still returns to state 0 and view 1, as success does, but also sends one text
// to both the message box and the edit session.
TEST_F(ConsistencyUploader, AFailureShowsItsMessageAndAsksForTheChecksAgain) {
    proxy.HandleNotification(141, L"");
    proxy.HandleNotification(142, L"error");
    EXPECT_EQ(proxy.GetState(), 0);
    EXPECT_EQ(Status(), L"##ONLINE_CONSISTENCY_FAILURE");
    EXPECT_EQ(dtm->CallsOf(L"ShowMessage"),
              std::vector<std::wstring>{
                  L"ShowMessage 0|##ONLINEUI_MSGBOX_TITLE|##ERROR_CREATING_ONLINE_CONSISTENCY"});
    EXPECT_EQ(dtm->CallsOf(L"ManageEditSession"),
              std::vector<std::wstring>{L"ManageEditSession 2|11|##ERROR_CREATING_ONLINE_CONSISTENCY"});
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 1);

    // A progress text that is no number raises, with the state already moved.
    proxy.HandleNotification(141, L"");
    // The run starts in state 1 after 141; 140 moves it to 2 before the text is converted, so the
    // exception leaves state 2 and the old status line.
    EXPECT_THROW(proxy.HandleNotification(140, L"half"), std::exception);
    EXPECT_EQ(proxy.GetState(), 2);
    EXPECT_EQ(Status(), L"##ONLINE_CONSISTENCY_START");
    // A percentage beyond the bar fills it.
    proxy.HandleNotification(140, L"4294967295");
    EXPECT_EQ(Progress(), 100);
    // A view the controller has dropped is not drawn into.
    control.Controller().RemoveView(CConsistencyView::kViewId);
    // Status and Progress dereference this pointer, so neither may be called from here on.
    view = nullptr;
    // Without a view the notifications are still consumed and the state still moves, to 2 and then
    // back to 0.
    EXPECT_TRUE(proxy.HandleNotification(140, L"10"));
    EXPECT_TRUE(proxy.HandleNotification(142, L"success"));
    EXPECT_EQ(proxy.GetState(), 0);
}

TEST_F(ConsistencyUploader, TheBarAndStatusLineSitInTheMiddleOfTheView) {
    proxy.HandleNotification(CConsistencyUploaderProxy::kShowProgress, L"");
    RunUntilIdle();
    for (const SIZE size : {SIZE{400, 300}, SIZE{301, 101}}) {
        ::MoveWindow(view->Hwnd(), 0, 0, size.cx, size.cy, TRUE);
        RECT client{};
        ::GetClientRect(view->Hwnd(), &client);
        // Converts a child's screen rectangle to the view's client coordinates by subtracting the
        // screen position of the client origin.
        const auto placed = [this](HWND child) {
            RECT rect{};
            ::GetWindowRect(child, &rect);
            POINT origin{0, 0};
            ::ClientToScreen(view->Hwnd(), &origin);
            return RECT{rect.left - origin.x, rect.top - origin.y, rect.right - origin.x,
                        rect.bottom - origin.y};
        };
        const LONG centre = (client.top + client.bottom - 20) / 2;
        const RECT bar = placed(view->ProgressWindow());
        const RECT status = placed(view->StatusWindow());
        EXPECT_EQ((std::vector<LONG>{bar.left, bar.top, bar.right, bar.bottom}),
                  (std::vector<LONG>{20, centre, client.right - 20, centre + 20}));
        EXPECT_EQ((std::vector<LONG>{status.left, status.top, status.right, status.bottom}),
                  (std::vector<LONG>{20, centre - 20, client.right - 20, centre}));
    }
}

} // namespace
