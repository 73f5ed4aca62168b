/*
 * Checks first the arithmetic that places the pages next to the tabs, with plain rectangles and no
 * window, and then a tabbed view in a real frame. That view has two pages with one probe control
 * each, and the probes record what reaches them. Work given to the view is followed to the current
 * page or, for some calls, to both pages.
 */
#include "ui/framework/TabbedViews.h"

#include "RecordingDoubles.h"
#include "platform/windowing/WindowTesting.h"
#include "platform/windowing/controls/TabControl.h"

#include <gtest/gtest.h>

#include <tuple>

using doubles::ProbeControl;

namespace {

// RECT has no comparison operator; a tuple gives one and lets a failed check print the four sides.
std::tuple<LONG, LONG, LONG, LONG> Sides(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

TEST(TabbedViews, ThePagesLieBesideTheStripOfTabs) {
    struct Case {
        const char* what;
        DWORD style;
        int rows;
        RECT expected;
    };
    const RECT client{0, 0, 200, 100};
    const RECT firstTab{2, 2, 62, 22}; // 60 wide, 20 high
    // The page keeps 3 pixels from the client edges and from the tabs. On top it starts at 22 + 3
    // = 25, and a second row adds the tab height of 20 to make 45. At the bottom it ends at 100 -
    // 22 - 3 = 75, on the left it starts at 62 + 3 = 65, and on the right it ends at 200 - 62 - 3
    // = 135.
    const Case cases[] = {
        {"top", 0, 1, {3, 25, 197, 97}},
        {"two rows on top", 0, 2, {3, 45, 197, 97}},
        {"bottom", TCS_BOTTOM, 1, {3, 3, 197, 75}},
        {"left", TCS_VERTICAL, 1, {65, 3, 197, 97}},
        {"right", TCS_VERTICAL | TCS_RIGHT, 1, {3, 3, 135, 97}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sides(TabDisplayRect(client, c.style, c.rows, firstTab)), Sides(c.expected)) << c.what;
    // A rectangle without width comes back unchanged instead of being turned inside out by the
    // margins.
    const RECT empty{10, 10, 10, 40};
    EXPECT_EQ(Sides(TabDisplayRect(empty, 0, 1, firstTab)), Sides(empty));
}

class TabbedView : public ::testing::Test {
protected:
    TabbedView() {
        view.Create(frame.Hwnd());
        view.SetViewId(40);
        view.SetController(&controller);
        MoveWindow(view.Hwnd(), 0, 0, 300, 200, TRUE);
        ShowWindow(view.Hwnd(), SW_SHOW);
        for (ULONG id : {41u, 42u}) {
            auto page = std::make_unique<CGenericTabbedPage>();
            page->Create(view.Hwnd());
            page->SetViewId(id);
            // The page takes ownership of the probe and the view that of the page. The vectors
            // only keep plain pointers for the checks, which is why page.get() is called before
            // the move.
            probes.push_back(new ProbeControl(id, L"tag" + std::to_wstring(id), page->Hwnd()));
            page->AddControl(std::unique_ptr<IFdtControl>(probes.back()));
            pages.push_back(page.get());
            view.AddPage(L"Page " + std::to_wstring(id), std::move(page));
        }
    }
    // Selecting a tab by message sends no TCN_SELCHANGE, so the notification that a user's click
    // would cause is sent to the view by hand.
    void ClickTab(int index) {
        TabControl tabs(view.TabControl().Hwnd());
        tabs.SetCurSel(index);
        NMHDR header{tabs.Hwnd(), 0, TCN_SELCHANGE};
        SendMessage(view.Hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    TestFrame frame{400, 300};
    doubles::RecordingController controller;
    CGenericTabbedApplicationView view;
    std::vector<CGenericTabbedPage*> pages;
    std::vector<ProbeControl*> probes;
};

TEST_F(TabbedView, ShowsOnlyTheCurrentPageAndPassesItsWorkToIt) {
    EXPECT_EQ(view.TabControl().CurrentIndex(), 0);
    EXPECT_TRUE(Window(pages[0]->Hwnd()).IsWindowVisible());
    EXPECT_FALSE(Window(pages[1]->Hwnd()).IsWindowVisible());
    EXPECT_FALSE(Window(pages[1]->Hwnd()).IsWindowEnabled());
    view.Activate();
    EXPECT_TRUE(pages[0]->IsActive());

    ClickTab(1);
    EXPECT_EQ(view.TabControl().CurrentIndex(), 1);
    EXPECT_FALSE(pages[0]->IsActive());
    EXPECT_TRUE(pages[1]->IsActive());
    EXPECT_FALSE(Window(pages[0]->Hwnd()).IsWindowVisible());
    EXPECT_TRUE(Window(pages[1]->Hwnd()).IsWindowVisible());
    // The list carries the id of the current page, 42, and not the view's own id 40.
    EXPECT_EQ(view.GetControlList(), L"<ListOfControls id=\"42\"><Control tag=\"tag42\"/></ListOfControls>");
    view.UpdateControlData(
        L"<ViewData><ControlData tag='tag42' value='9'/><ControlData tag='tag41' value='8'/>"
        L"</ViewData>");
    // Only the current page gets its value; the one for tag41 is dropped and not kept for later.
    EXPECT_EQ(probes[1]->values, std::vector<std::wstring>{L"9"});
    EXPECT_TRUE(probes[0]->values.empty());

    // Unlike the data, a refresh also reaches the hidden page.
    view.RefreshControlStates();
    EXPECT_EQ(probes[0]->editStateUpdates, 1);
    EXPECT_EQ(probes[1]->editStateUpdates, 1);
    EXPECT_EQ(view.GetViewState(), 0);

    view.Deactivate();
    EXPECT_FALSE(pages[1]->IsActive());
    EXPECT_FALSE(view.IsActive());
}

TEST_F(TabbedView, SelectingOutsideThePagesOrTheCurrentOneChangesNothing) {
    // Valid indices are 0 and 1, so 5 and -1 must be ignored.
    view.TabControl().SelectPage(5);
    view.TabControl().SelectPage(-1);
    view.TabControl().SelectPage(0);
    EXPECT_EQ(view.TabControl().CurrentIndex(), 0);
    EXPECT_TRUE(Window(pages[0]->Hwnd()).IsWindowVisible());
}

// Without a current page the view answers for itself, and activation and data must do without one.
TEST(TabbedViewWithoutPages, ListsNoControlsUnderItsOwnId) {
    TestFrame frame;
    CGenericTabbedApplicationView view;
    view.Create(frame.Hwnd());
    view.SetViewId(8);
    EXPECT_EQ(view.GetControlList(), L"<ListOfControls id=\"8\"/>");
    view.Activate();
    view.UpdateControlData(L"<ViewData/>");
    EXPECT_TRUE(view.IsActive());
}

} // namespace
