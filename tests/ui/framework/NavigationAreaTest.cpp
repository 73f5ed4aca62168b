/*
 * Drives the navigation tree inside a live control frame and checks it against the controller and
 * its views. The fixture registers five views with the controller and builds a matching tree of
 * three levels. Tests change the numbers in a shared map, which the views answer as their states,
 * and ask the tree to take them over. They then compare the states stored in the items with the
 * images shown. Other tests select by program and by mouse, and look up and remove items.
 */
#include "FrameTesting.h"
#include "fixtures/ControlFrameHost.h"

#include "platform/windowing/ImageList.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/SelectionInput.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/framework/IApplicationView.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A view with a state of the test's choosing and a window in the right pane.
class StateView : public IApplicationView {
public:
    // Keeps a reference to the state, so a later change by the test is what the view answers next.
    StateView(ULONG id, HWND parent, LONG& state) : m_id(id), m_state(state) {
        // Created without WS_VISIBLE: if it is visible later, somebody showed it.
        m_window =
            CreateWindowEx(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    }
    ULONG GetViewId() override { return m_id; }
    HWND GetWindow() override { return m_window; }
    bool IsActive() override { return m_active; }
    void Activate() override { m_active = true; }
    void Deactivate() override { m_active = false; }
    void UpdateControlData(const std::wstring&) override {}
    void UpdateControlData(const XmlDocument&) override {}
    void SetController(IUIController*) override {}
    void SetToolTip(HWND, const std::wstring&) override {}
    void RemoveToolTip(HWND) override {}
    void UpdateViewState(LONG) override {}
    LONG GetViewState() override { return m_state; }
    void OnUpdateUI(LONG, const std::wstring&) override {}
    std::wstring GetControlList() override { return {}; }
    void RefreshControlStates() override {}

private:
    ULONG m_id;
    LONG& m_state;
    HWND m_window = nullptr;
    bool m_active = false;
};

// Views 1 (root) > 2 > {3, 4}, and 1 > 5: three levels.
class NavigationAreaTest : public ::testing::Test {
protected:
    // Views are added before the items that name them, and parents before children, since each
    // insertion needs its parent's handle. Expanding everything at the end gives each item a place
    // on screen, which the mouse test needs.
    NavigationAreaTest() {
        control.Activate();
        for (ULONG id = 1; id <= 5; ++id)
            control.Controller().AddView(static_cast<LONG>(id),
                                         new StateView(id, control.Splitter().Hwnd(), states[id]));
        root = tree.InsertItem(1, L"Device", TVI_ROOT, TVI_LAST)->item;
        setup = tree.InsertItem(2, L"Setup", root, TVI_LAST)->item;
        range = tree.InsertItem(3, L"Range", setup, TVI_LAST)->item;
        damping = tree.InsertItem(4, L"Damping", setup, TVI_LAST)->item;
        process = tree.InsertItem(5, L"Process", root, TVI_LAST)->item;
        tree.ExpandAll();
    }

    // The image each item shows, as a state (-1: not one of the state images).
    int Shown(HTREEITEM item) {
        int image = 0;
        int selected = 0;
        TreeViewControl(control.NavigationArea().Hwnd()).GetItemImage(item, image, selected);
        for (int state = 0; state < 5; ++state) {
            if (image == state) // the state icons are the first five images, in state order
                return state;
        }
        return -1;
    }
    // Lists the states in the order of the expected values in the tests: root, setup, range,
    // damping, process.
    std::vector<LONG> Stored() {
        std::vector<LONG> stored;
        for (HTREEITEM item : {root, setup, range, damping, process})
            stored.push_back(tree.GetItemData(item)->state);
        return stored;
    }

    ReflectingParent parent;
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    CNavigationArea& tree = control.NavigationArea();
    // Filled before the constructor body runs, where the views take references to its entries.
    // Assigning to an entry keeps those references valid.
    std::map<ULONG, LONG> states{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    HTREEITEM root = nullptr;
    HTREEITEM setup = nullptr;
    HTREEITEM range = nullptr;
    HTREEITEM damping = nullptr;
    HTREEITEM process = nullptr;
};

TEST_F(NavigationAreaTest, EveryItemShowsTheHighestStateBelowIt) {
    struct Case {
        const char* what;
        std::map<ULONG, LONG> views;
        std::vector<LONG> expected; // root, setup, range, damping, process
    };
    // An item takes the highest of its own view's state and those below it. In the fourth case
    // setup has 1 of its own and process 3, so root shows 3 while setup stays at 1. States are
    // limited to 0 to 4, so 9 counts as 4 and -2 as 0. All cases run on one tree, so they also
    // show states falling again: damping goes from 4 back to 0.
    const Case cases[] = {
        {"all normal", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {0, 0, 0, 0, 0}},
        {"an invalid grandchild lifts both parents",
         {{1, 0}, {2, 0}, {3, 2}, {4, 0}, {5, 0}},
         {2, 2, 2, 0, 0}},
        {"not available beside invalid wins", {{1, 0}, {2, 0}, {3, 2}, {4, 4}, {5, 0}}, {4, 4, 2, 4, 0}},
        {"a parent's own state counts", {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 3}}, {3, 1, 0, 0, 3}},
        {"the root's own state stays its own", {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {1, 0, 0, 0, 0}},
        {"a state out of range shows as the nearest",
         {{1, 0}, {2, 0}, {3, 9}, {4, -2}, {5, 0}},
         {4, 4, 4, 0, 0}},
    };
    // Needed first, because SetItemState changes nothing while the icons are off.
    tree.ShowStateIcons(true);
    for (const auto& c : cases) {
        // Writes to the map entries that the views refer to; the tree learns of it only through
        // the next call.
        for (const auto& [id, state] : c.views)
            states[id] = state;
        // One call for view 3 brings all five items up to date.
        tree.SetItemState(3, 0); // the state argument is not used: the views tell
        EXPECT_EQ(Stored(), c.expected) << c.what;
        EXPECT_EQ(Shown(root), c.expected[0]) << c.what;
        EXPECT_EQ(Shown(damping), c.expected[3]) << c.what;
        EXPECT_EQ(tree.GetHighestState(), c.expected[0]) << c.what;
    }
}

TEST_F(NavigationAreaTest, WithoutStateIconsStatesAreStoredButNotShown) {
    states[3] = 2;
    tree.SetItemState(3, 2);
    EXPECT_EQ(Stored(), (std::vector<LONG>{0, 0, 0, 0, 0})) << "SetItemState changes nothing";
    // Unlike SetItemState, this collects the states even with the icons off.
    tree.RefreshItemStates();
    EXPECT_EQ(Stored(), (std::vector<LONG>{2, 2, 2, 0, 0}));
    EXPECT_EQ(Shown(root), 0) << "images untouched";
    // Switching on brings the stored states to the images without another refresh.
    tree.ShowStateIcons(true);
    EXPECT_EQ(Shown(root), 2);
    // Switching off clears the stored states too, although view 3 still answers 2.
    tree.ShowStateIcons(false);
    EXPECT_EQ(Stored(), (std::vector<LONG>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Shown(range), 0);
}

TEST_F(NavigationAreaTest, SelectingAnItemShowsItsView) {
    const HWND treeWindow = tree.Hwnd();
    // Selecting by program has to reach the controller just as a click does.
    EXPECT_TRUE(tree.SelectView(4));
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 4) << "by program";
    EXPECT_FALSE(tree.SelectView(42));
    EXPECT_EQ(TreeViewControl(treeWindow).GetSelectedItem(), damping)
        << "an unknown view keeps the selection";

    input::SelectTreeItem(treeWindow, process);
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 5) << "by click";

    RECT label;
    // TRUE asks for the rectangle of the label alone, so its middle is sure to hit the text.
    TreeViewControl(treeWindow).GetItemRect(range, &label, TRUE);
    input::RightClick(treeWindow, {(label.left + label.right) / 2, (label.top + label.bottom) / 2});
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 3) << "by right click";
    EXPECT_TRUE(IsWindowVisible(control.Controller().GetView(3)->GetWindow()));

    const RECT client = Window(treeWindow).ClientRect();
    // The bottom right corner lies away from the five items, so the click hits none.
    input::RightClick(treeWindow, {client.right - 5, client.bottom - 5});
    EXPECT_EQ(control.Controller().GetCurrentViewId(), 3) << "empty space changes nothing";
}

TEST_F(NavigationAreaTest, ItemsAreFoundByViewAndTagAndRemovedOnlyWithoutChildren) {
    // Written through the returned pointer, so the tree's own record changes and the search below
    // finds it.
    tree.GetItemData(damping)->tag = L"Damping";
    EXPECT_EQ(tree.FindItemByTag(L"Damping")->item, damping);
    // Tags are compared with regard to case.
    EXPECT_EQ(tree.FindItemByTag(L"damping"), nullptr);
    EXPECT_EQ(tree.GetItem(2), setup);
    EXPECT_EQ(tree.GetItem(7), nullptr);
    EXPECT_EQ(tree.GetItemData(nullptr), nullptr);

    // Setup still has range and damping below it, so it is refused and all five items stay.
    EXPECT_FALSE(tree.RemoveItem(setup));
    EXPECT_EQ(TreeViewControl(tree.Hwnd()).GetCount(), 5u);
    EXPECT_TRUE(tree.RemoveItem(range));
    // Takes whole branches: after range, this removes setup with damping, and process, which
    // leaves only the root.
    tree.RemoveChildItems(root);
    EXPECT_EQ(TreeViewControl(tree.Hwnd()).GetCount(), 1u);
    EXPECT_EQ(tree.GetItem(4), nullptr) << "records go with their items";
    tree.RemoveAllItems();
    EXPECT_EQ(tree.GetItem(1), nullptr);
    // A tree without items answers the normal state.
    EXPECT_EQ(tree.GetHighestState(), 0);
}

} // namespace
