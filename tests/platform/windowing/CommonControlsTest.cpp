// Tree view, toolbar, status bar, tooltip, progress bar, date picker, IP
// address, tab control, splitter, scroll view and image lists.
#include "WindowTesting.h"

#include "platform/system/Clock.h"
#include "platform/system/TextConversion.h"
#include "platform/windowing/ImageList.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/WindowObject.h"
#include "platform/windowing/controls/DateTimePickerControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/IpAddressControl.h"
#include "platform/windowing/controls/ProgressBarControl.h"
#include "platform/windowing/controls/ScrollView.h"
#include "platform/windowing/controls/SelectionInput.h"
#include "platform/windowing/controls/SplitterWindow.h"
#include "platform/windowing/controls/StatusBarControl.h"
#include "platform/windowing/controls/TabControl.h"
#include "platform/windowing/controls/ToolBarControl.h"
#include "platform/windowing/controls/ToolTipControl.h"
#include "platform/windowing/controls/TreeViewControl.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

// A parent that records notifications (WM_NOTIFY codes, WM_COMMAND ids and codes)
// and answers tooltip requests.
class Host : public WindowObject {
public:
    Host() {
        RegisterLoggingClass();
        // WS_POPUP without a border style gives a client area of the full 500 by 400 pixels at the
        // screen origin. Tests rely on both: the toolbar must come out 500 wide, and screen
        // coordinates can be compared with the host's client rectangle.
        Create(nullptr, {0, 0, 500, 400}, L"", WS_POPUP | WS_VISIBLE);
    }
    // Destroying a window also destroys its children, so controls made with Add need no cleanup of
    // their own unless something they use has to outlive them.
    ~Host() override { DestroyWindow(); }

    void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override {
        if (message == WM_NOTIFY) {
            // Larger notification structures begin with an NMHDR, so the code can be read first
            // and the pointer cast to the specific type once the code is known.
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            notifications.push_back(header->code);
            if (header->code == TVN_SELCHANGEDW) {
                const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lParam);
                // The control is asked while the notification is still running. The flag becomes
                // true only if the new selection was already in place when the parent was told.
                selectionSeen = TreeViewControl(header->hwndFrom).GetSelectedItem() == change->itemNew.hItem;
            }
            if (header->code == TTN_GETDISPINFOW) {
                auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
                tipRequests.push_back(static_cast<int>(header->idFrom));
                // wcsncpy writes no terminator when the source has 80 or more characters, so the
                // last element is set by hand. A tip of 100 characters arrives as 79 plus the
                // terminator.
                std::wcsncpy(info->szText, tipText.c_str(), 80);
                info->szText[79] = L'\0';
            }
            handled = true;
            // Zero is also the answer that lets a change go ahead for the notifications that ask
            // first, such as TVN_SELCHANGING and TCN_SELCHANGING. Another value would veto the
            // selection the tests expect.
            result = 0;
        } else if (message == WM_COMMAND) {
            // The low word is the control or command id, the high word the notification code. A
            // toolbar click on command 10 is recorded as {10, 0}.
            commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
            // lParam is null when a command does not come from a control, so it is tested before
            // the class name is looked up. The check state is read here, inside the command, to
            // capture what a parent would see at that moment.
            if (reinterpret_cast<HWND>(lParam) &&
                GetClassName(reinterpret_cast<HWND>(lParam)) == kToolBarClass)
                checkedAtCommand =
                    ToolBarControl(reinterpret_cast<HWND>(lParam)).IsButtonChecked(LOWORD(wParam));
            handled = true;
        }
    }

    // Takes the corners of a rectangle and passes on width and height: {10, 10, 160, 38} makes a
    // control of 150 by 28. For a child window the menu argument carries the id, which comes back
    // in WM_COMMAND and WM_NOTIFY.
    HWND Add(const wchar_t* className, DWORD style, RECT rect, UINT_PTR id = 1) {
        return CreateWindowEx(0, className, L"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, Hwnd(), MenuFromId(id), nullptr,
                              nullptr);
    }

    // Kept in order of arrival and cleared only by the tests, so a comparison with a whole vector
    // also fails on an extra or repeated notification.
    std::vector<UINT> notifications;
    std::vector<std::pair<int, int>> commands;
    std::vector<int> tipRequests;
    std::wstring tipText = L"tip";
    bool selectionSeen = false;
    BOOL checkedAtCommand = FALSE;
};

class TreeViews : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree.Attach(
            m_host.Add(kTreeViewClass, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, {0, 0, 200, 200}));
        // The root goes in first because its handle is the parent of the other two. It stays
        // collapsed here, and each item gets its own data value, 100 to 102, to be recognised by.
        m_root = m_tree.InsertItem(L"Device", 0, 1, TVI_ROOT, TVI_LAST, 100);
        m_first = m_tree.InsertItem(L"Process", 2, 3, m_root, TVI_LAST, 101);
        m_second = m_tree.InsertItem(L"Diagnosis", 2, 3, m_root, TVI_LAST, 102);
    }
    // The host is declared before the tree wrapper, so the parent window exists before the control
    // and is destroyed after the wrapper.
    Host m_host;
    TreeViewControl m_tree;
    HTREEITEM m_root = nullptr;
    HTREEITEM m_first = nullptr;
    HTREEITEM m_second = nullptr;
};

// TVM_SELECTITEM tells the parent before it returns, with the new selection in place.
TEST_F(TreeViews, SelectingAnItemNotifiesSynchronously) {
    EXPECT_TRUE(m_tree.SelectItem(m_first));
    // The comparison is exact, so opening the collapsed root to show its child must not add a
    // notification of its own.
    EXPECT_EQ(m_host.notifications, (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    EXPECT_TRUE(m_host.selectionSeen);
    EXPECT_EQ(m_tree.GetSelectedItem(), m_first);
    EXPECT_TRUE(m_tree.GetItemState(m_root, TVIS_EXPANDED)) << "selecting makes the item visible";
}

TEST_F(TreeViews, NavigationDataAndImages) {
    EXPECT_EQ(m_tree.GetRootItem(), m_root);
    EXPECT_EQ(m_tree.GetChildItem(m_root), m_first);
    EXPECT_EQ(m_tree.GetNextSiblingItem(m_first), m_second);
    EXPECT_EQ(m_tree.GetParentItem(m_second), m_root);
    EXPECT_EQ(m_tree.GetItemData(m_second), 102);
    EXPECT_EQ(m_tree.GetItemText(m_first), L"Process");
    m_tree.SetItemImage(m_first, 4, 5);
    int image = 0;
    int selected = 0;
    m_tree.GetItemImage(m_first, image, selected);
    EXPECT_EQ(image, 4);
    EXPECT_EQ(selected, 5);
    EXPECT_EQ(m_tree.GetCount(), 3u);
}

TEST_F(TreeViews, AClickSelectsARightClickOnlyTellsTheParent) {
    // The children need visible rows before they can be clicked or asked for their rectangles, so
    // the root is opened first.
    m_tree.Expand(m_root);
    EXPECT_TRUE(m_host.notifications.empty()) << "TVM_EXPAND notifies nothing";
    input::SelectTreeItem(m_tree, m_second);
    EXPECT_EQ(m_tree.GetSelectedItem(), m_second);
    // The left click has left its own notifications behind. Without clearing them, the search
    // below would not be limited to the right click.
    m_host.notifications.clear();
    RECT label;
    // TRUE asks for the rectangle of the label text alone, not the whole row, so the point two
    // pixels inside it must hit the label.
    m_tree.GetItemRect(m_first, &label, TRUE);
    input::RightClick(m_tree, {label.left + 2, label.top + 2});
    EXPECT_EQ(m_tree.GetSelectedItem(), m_second);
    EXPECT_NE(std::find(m_host.notifications.begin(), m_host.notifications.end(), NM_RCLICK),
              m_host.notifications.end());
    UINT flags = 0;
    EXPECT_EQ(m_tree.HitTest({label.left + 2, label.top + 2}, &flags), m_first);
    EXPECT_TRUE(flags & TVHT_ONITEMLABEL);
    // Three rows end well above y = 190 in a tree 200 pixels high, so this point lies on no item.
    EXPECT_EQ(m_tree.HitTest({5, 190}, &flags), nullptr);
}

TEST_F(TreeViews, CollapsingMovesTheSelectionUpAndTheDumpShowsTheTree) {
    m_tree.SelectItem(m_second);
    // Collapsing hides the selected child. A selection may not stay on a hidden item, so it passes
    // to the parent being closed.
    m_tree.Expand(m_root, TVE_COLLAPSE);
    EXPECT_EQ(m_tree.GetSelectedItem(), m_root);
    // The dump is expected to list the children and mark the root as expanded, so the root is
    // opened again after the collapse.
    m_tree.Expand(m_root);
    const std::wstring dump = DumpWindow(m_tree);
    EXPECT_NE(dump.find(L"- \"Device\" image=0/1 data=100 expanded selected"), std::wstring::npos) << dump;
    EXPECT_NE(dump.find(L"  - \"Diagnosis\" image=2/3 data=102"), std::wstring::npos) << dump;
}

// Item data is the owner's; an address in it never reaches the dump.
TEST_F(TreeViews, TheDumpShowsAnAddressAsDataOnlyByItsPresence) {
    const auto owned = std::make_unique<int>(7);
    const auto address = reinterpret_cast<LPARAM>(owned.get());
    m_tree.InsertItem(L"Owned", 0, 0, TVI_ROOT, TVI_LAST, address);
    const std::wstring dump = DumpWindow(m_tree);
    // The line break directly after the word data shows that no value follows it, whereas the
    // small number 102 is written out as data=102.
    EXPECT_NE(dump.find(L"- \"Owned\" image=0/0 data\n"), std::wstring::npos) << dump;
    EXPECT_EQ(dump.find(std::to_wstring(address)), std::wstring::npos) << dump;
}

// A tree with more rows than fit and one label wider than the window.
class ScrollingTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree.Attach(
            m_host.Add(kTreeViewClass, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, {0, 0, 140, 120}));
        // Element 0 of m_rows is the parent and element i + 1 is entry i, so the vector has the 21
        // rows in display order. The wide label of entry 7 is m_rows[8], and m_rows.back() is
        // entry 19.
        m_rows.push_back(m_tree.InsertItem(L"Online Parameterization", 0, 0, TVI_ROOT, TVI_LAST));
        for (int i = 0; i < 20; ++i) {
            const std::wstring text =
                L"Entry " + std::to_wstring(i) + (i == 7 ? L" with a label far wider than the tree" : L"");
            m_rows.push_back(m_tree.InsertItem(text.c_str(), 0, 0, m_rows.front(), TVI_LAST));
        }
        // Opened only after the entries are in. Until then the tree shows a single row and has
        // nothing to scroll vertically.
        m_tree.Expand(m_rows.front());
    }
    HTREEITEM FirstShown() const { return m_tree.GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    RECT Client() const {
        RECT client;
        GetClientRect(m_tree, &client);
        return client;
    }
    RECT Label(HTREEITEM item) const {
        // Starts as an empty rectangle, so a caller gets zeros instead of stray values if the
        // control fills nothing in.
        RECT label{};
        m_tree.GetItemRect(item, &label, TRUE);
        return label;
    }

    Host m_host;
    TreeViewControl m_tree;
    std::vector<HTREEITEM> m_rows;
};

TEST_F(ScrollingTree, ScrollBarsComeWithRowsAndLabelsThatDoNotFit) {
    const auto style = static_cast<DWORD>(GetWindowLongPtr(m_tree, GWL_STYLE));
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_TRUE(style & WS_HSCROLL);
    SCROLLINFO rows;
    rows.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    ASSERT_TRUE(GetScrollInfo(m_tree, SB_VERT, &rows));
    // The vertical range counts rows, not pixels: 21 rows are numbered 0 to 20. The page size is
    // likewise the number of rows that fit.
    EXPECT_EQ(rows.nMax, 20);
    EXPECT_EQ(static_cast<LRESULT>(rows.nPage), ::SendMessage(m_tree, TVM_GETVISIBLECOUNT, 0, 0));
    // Collapsed, the one row fits: the vertical bar goes.
    m_tree.Expand(m_rows.front(), TVE_COLLAPSE);
    EXPECT_FALSE(GetWindowLongPtr(m_tree, GWL_STYLE) & WS_VSCROLL);
}

// Every row, and the end of every label, can be brought into the window with the scroll bars.
TEST_F(ScrollingTree, EveryRowAndTheEndOfEveryLabelCanBeScrolledTo) {
    for (const HTREEITEM item : m_rows) {
        // Names the current row in a failure message, since the same checks run for all 21 rows.
        SCOPED_TRACE(WideToUtf8(m_tree.GetItemText(item)));
        ::SendMessage(m_tree, WM_VSCROLL, SB_TOP, 0);
        ::SendMessage(m_tree, WM_HSCROLL, SB_LEFT, 0);
        // Each row starts from the top left corner, and scrolling stops as soon as it fits. The
        // limit of 40 exceeds the 21 rows, so a bar that does not move ends in a failed check
        // rather than an endless loop.
        for (int step = 0; step < 40 && Label(item).bottom > Client().bottom; ++step)
            ::SendMessage(m_tree, WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_LE(Label(item).bottom, Client().bottom);
        EXPECT_GE(Label(item).top, 0);
        // The horizontal search follows the vertical one because only a row already in view has a
        // meaningful label position. The step limit again keeps a stuck bar from hanging the test.
        for (int step = 0; step < 100 && Label(item).right > Client().right; ++step)
            ::SendMessage(m_tree, WM_HSCROLL, SB_LINERIGHT, 0);
        EXPECT_LE(Label(item).right, Client().right);
    }
    ::SendMessage(m_tree, WM_VSCROLL, SB_BOTTOM, 0);
    // Remembers the top row at the lowest position. One more line down must leave it unchanged.
    const HTREEITEM bottom = FirstShown();
    ::SendMessage(m_tree, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(FirstShown(), bottom) << "no scrolling past the last row";
    EXPECT_LE(Label(m_rows.back()).bottom, Client().bottom) << "the last row ends inside, not below";
}

TEST_F(ScrollingTree, TheWheelScrollsThreeRowsAndTheKeysMoveByPages) {
    SetFocus(m_tree);
    // A negative delta turns the wheel towards the user and scrolls down. One notch moves the top
    // from row 0 to row 3.
    input::Wheel(m_tree, {10, 10}, -WHEEL_DELTA);
    EXPECT_EQ(FirstShown(), m_rows[3]);
    EXPECT_EQ(m_tree.GetSelectedItem(), nullptr) << "the wheel leaves the selection";
    // Partial turns add up: the first 60 of 120 units move nothing, and the second 60 complete a
    // notch that scrolls back three rows.
    input::Wheel(m_tree, {10, 10}, WHEEL_DELTA / 2);
    EXPECT_EQ(FirstShown(), m_rows[3]) << "half a notch waits for the other half";
    input::Wheel(m_tree, {10, 10}, WHEEL_DELTA / 2);
    EXPECT_EQ(FirstShown(), m_rows[0]);

    m_tree.SelectItem(m_rows[0]);
    const auto page = static_cast<std::size_t>(::SendMessage(m_tree, TVM_GETVISIBLECOUNT, 0, 0));
    input::Press(VK_NEXT);
    // Page down from row 0 selects the last row of the page, not the first of the next: with six
    // rows visible it would be row 5.
    EXPECT_EQ(m_tree.GetSelectedItem(), m_rows[page - 1]);
    input::Press(VK_END);
    EXPECT_EQ(m_tree.GetSelectedItem(), m_rows.back());
    EXPECT_LE(Label(m_rows.back()).bottom, Client().bottom);
    const HTREEITEM shown = FirstShown();
    input::Press(VK_UP, {false, true});
    EXPECT_EQ(m_tree.GetSelectedItem(), m_rows.back()) << "Ctrl+Up scrolls, the selection stays";
    // Scrolling up by one line puts a new row on top, so the row after it must be the one that was
    // on top before.
    EXPECT_EQ(m_tree.GetNextItem(FirstShown(), TVGN_NEXTVISIBLE), shown);
    input::Press(VK_HOME);
    EXPECT_EQ(FirstShown(), m_rows[0]);

    // A press on the scroll bar below its thumb pages down, above it pages up.
    input::Click(m_tree, {Client().right + 8, Client().bottom - 4});
    // A point right of the client area falls on the vertical scroll bar. A page there moves the
    // top by the full visible count, so the new top row is m_rows[page].
    EXPECT_EQ(FirstShown(), m_rows[page]);
    input::Click(m_tree, {Client().right + 8, 2});
    EXPECT_EQ(FirstShown(), m_rows[0]);
}

class ToolBars : public ::testing::Test {
protected:
    void SetUp() override {
        m_bar.Attach(m_host.Add(kToolBarClass, TBSTYLE_TOOLTIPS, {0, 0, 10, 10}));
        // The toolbar must know the size of TBBUTTON before buttons are added, because it reads
        // them as an array with that stride.
        m_bar.SetButtonStructSize();
        // The strings form a list ended by an empty one: each is closed by a written \0, and the
        // literal's own terminator closes the list. The result is the index of the first string
        // added.
        const int first = m_bar.AddStrings(L"Show tree\0Print\0");
        // Index 0 is a check button with command 10 that starts checked, index 1 a separator,
        // index 2 a push button with command 11. The last member is -1, so no button shows a
        // label, and the string index travels in dwData instead.
        TBBUTTON buttons[3];
        buttons[0] = {
            0, 10, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, static_cast<std::uintptr_t>(first), -1};
        buttons[1] = {0, 0, 0, BTNS_SEP, {}, 0, -1};
        buttons[2] = {1, 11, TBSTATE_ENABLED, BTNS_BUTTON, {}, static_cast<std::uintptr_t>(first + 1), -1};
        m_bar.AddButtons(3, buttons);
    }
    // The order of these members matters: the scoped clock refers to the manual one, and the host
    // and toolbar are built after both and destroyed before them.
    ManualClock m_clock{0};
    ScopedClock m_scoped{m_clock};
    Host m_host;
    ToolBarControl m_bar;
};

// The parent reads the new check state when the click arrives.
TEST_F(ToolBars, ACheckButtonTogglesBeforeTheCommand) {
    RECT rect;
    m_bar.GetItemRect(0, &rect);
    input::Click(m_bar, {rect.left + 3, rect.top + 3});
    EXPECT_EQ(m_host.commands, (std::vector<std::pair<int, int>>{{10, 0}}));
    // The button starts checked, so the first click clears it and the second sets it again. The
    // parent must see each new state, not the one before the click.
    EXPECT_FALSE(m_host.checkedAtCommand);
    input::Click(m_bar, {rect.left + 3, rect.top + 3});
    EXPECT_TRUE(m_host.checkedAtCommand);
    m_bar.EnableButton(11, FALSE);
    m_bar.GetItemRect(2, &rect);
    input::Click(m_bar, {rect.left + 3, rect.top + 3});
    EXPECT_EQ(m_host.commands.size(), 2u) << "a disabled button does nothing";
}

TEST_F(ToolBars, StringsButtonsAndDeletionByCommand) {
    EXPECT_EQ(m_bar.GetString(1), L"Print");
    // An index past the last string gives an empty text.
    EXPECT_EQ(m_bar.GetString(2), L"");
    TBBUTTON button;
    ASSERT_TRUE(m_bar.GetButton(m_bar.CommandToIndex(11), &button));
    // The separator counts as a button, so command 11 is at index 2. Its dwData is the first
    // string index plus one, here 0 + 1.
    EXPECT_EQ(button.dwData, 1u);
    EXPECT_TRUE(m_bar.DeleteButton(m_bar.CommandToIndex(11)));
    EXPECT_EQ(m_bar.CommandToIndex(11), -1);
    EXPECT_EQ(m_bar.GetButtonCount(), 2);
    RECT window = m_bar.WindowRect();
    // The toolbar was created only 10 pixels wide and takes its width from the parent by itself.
    EXPECT_EQ(window.right - window.left, 500) << "as wide as its parent";
}

// Tooltips come on the virtual clock: nothing before the delay, the parent's
// text after it, asked with the button's command id.
TEST_F(ToolBars, HoveringAButtonAsksTheParentForItsTip) {
    RECT rect;
    m_bar.GetItemRect(2, &rect);
    m_host.tipText = std::wstring(100, L'x');
    input::MouseMove(m_bar, {rect.left + 4, rect.top + 4});
    const ToolTipControl tip(m_bar.GetToolTips());
    EXPECT_TRUE(m_host.tipRequests.empty());
    // The delay is 500 ms, checked from both sides: at 499 nothing has been asked, and one more
    // millisecond brings exactly one request.
    AdvanceClock(m_clock, 499);
    EXPECT_TRUE(m_host.tipRequests.empty());
    AdvanceClock(m_clock, 1);
    EXPECT_EQ(m_host.tipRequests, (std::vector<int>{11}));
    EXPECT_EQ(tip.ShownText(), std::wstring(79, L'x')) << "the buffer holds 80 characters";
    // Leaving the buttons hides the tip at once, with no further step of the clock.
    input::MouseMove(m_bar, {300, 5});
    EXPECT_EQ(tip.ShownText(), L"");
}

TEST(ToolTips, ATipRegisteredForAWindowShowsItsTextWrappedAtTheMaximumWidth) {
    ManualClock clock{0};
    ScopedClock scoped{clock};
    Host host;
    const HWND field = host.Add(kEditClass, 0, {10, 10, 100, 30});
    ToolTipControl tip(CreateWindowEx(0, kToolTipClass, L"", WS_POPUP | TTS_BALLOON, 0, 0, 0, 0, host.Hwnd(),
                                      nullptr, nullptr, nullptr));
    TOOLINFOW tool;
    // With this flag uId holds the handle of a window, and the tool area is that whole window
    // rather than a rectangle.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = host.Hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(field);
    tool.lpszText = const_cast<wchar_t*>(L"A long explanation that needs more than one line");
    EXPECT_TRUE(tip.AddTool(&tool));
    EXPECT_FALSE(tip.AddTool(&tool)) << "a tool is registered once";
    tip.SetMaxTipWidth(100);
    MSG move;
    move.hwnd = field;
    move.message = WM_MOUSEMOVE;
    move.lParam = PointToLParam(5, 5);
    // The tooltip learns of the mouse only through messages handed to it, so the move is relayed
    // by hand. It starts the delay that the clock then runs out.
    tip.RelayEvent(&move);
    AdvanceClock(clock, 500);
    EXPECT_EQ(tip.ShownText(), L"A long explanation that needs more than one line");
    RECT window = tip.WindowRect();
    EXPECT_GT(window.bottom - window.top, 30) << "wrapped onto several lines";
    // The limit of 100 applies to the text, so the window is allowed 20 pixels more for what
    // surrounds it.
    EXPECT_LE(window.right - window.left, 100 + 20);
    AdvanceClock(clock, 5000);
    EXPECT_EQ(tip.ShownText(), L"") << "hidden after the automatic delay";
    tip.Activate(FALSE);
    tip.RelayEvent(&move);
    AdvanceClock(clock, 1000);
    EXPECT_EQ(tip.ShownText(), L"") << "an inactive tooltip shows nothing";
    tip.DestroyWindow();
}

TEST(StatusBars, PanesKeepTextIconAndTipText) {
    Host host;
    MultiPaneStatusBar bar(host.Add(kStatusBarClass, SBARS_TOOLTIPS, {0, 0, 10, 10}, 0xE801));
    const int ids[] = {500, 501, 502};
    // Ties each id to a pane by position, so id 500 is pane 0 and 501 is pane 1. Later calls use
    // either the id or the index.
    bar.SetPanes(ids, 3, false);
    int borders[3];
    bar.GetBorders(borders);
    // Edges are right-hand positions, not widths, and borders[2] is the gap between panes. With
    // the 146 expected in the dump, the gap is 2: 120 + 2 + 24. An edge of -1 runs to the end of
    // the bar.
    const int edges[] = {120, 120 + borders[2] + 24, -1};
    bar.SetParts(3, edges);
    HICON icon = CreateIconFromCanvas(Canvas(16, 16, 0xFF00FF00));
    // Gives the icon a name that the dump can print, since a handle value would differ from run to
    // run.
    SetImageSource(icon, L"icons:5");
    bar.SetPaneText(500, L"Connected");
    bar.SetPaneIcon(500, icon);
    bar.SetPaneTipText(501, L"Communicating");
    EXPECT_EQ(bar.GetPaneText(500), L"Connected");
    EXPECT_EQ(bar.GetIcon(0), icon);
    EXPECT_EQ(bar.GetTipText(1), L"Communicating");
    RECT window = bar.WindowRect();
    RECT host_client = host.ClientRect();
    EXPECT_EQ(window.bottom - 0, host_client.bottom) << "at the bottom of its parent";
    const std::wstring dump = DumpWindow(bar);
    EXPECT_NE(dump.find(L"- pane 0 edge=120 \"Connected\" icon=icons:5"), std::wstring::npos) << dump;
    EXPECT_NE(dump.find(L"- pane 1 edge=146 \"\" tip=\"Communicating\""), std::wstring::npos) << dump;
    // The bar goes before the icon, so it never holds a handle that has been destroyed.
    bar.DestroyWindow();
    DestroyIcon(icon);
}

TEST(ProgressBars, RangeAndPosition) {
    Host host;
    ProgressBarControl bar(host.Add(kProgressBarClass, 0, {0, 0, 100, 20}));
    SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 10));
    EXPECT_EQ(bar.SetPos(4), 0);
    // SetPos returns the previous position: 0 for the first call, then 4. The 40 is cut to the
    // upper limit of 10, which GetPos shows.
    EXPECT_EQ(bar.SetPos(40), 4);
    EXPECT_EQ(bar.GetPos(), 10) << "kept in the range";
}

TEST(DatePickers, SettingTheDateIsSilentPickingItNotifies) {
    Host host;
    DateTimePickerControl picker(
        host.Add(kDateTimePickerClass, DTS_SHORTDATEFORMAT | WS_TABSTOP, {10, 10, 160, 38}));
    SYSTEMTIME date{};
    date.wYear = 2024;
    date.wMonth = 3;
    date.wDay = 5;
    EXPECT_TRUE(picker.SetSystemTime(GDT_VALID, &date));
    EXPECT_TRUE(host.notifications.empty());
    SYSTEMTIME wanted = date;
    wanted.wMonth = 4;
    wanted.wDay = 6;
    input::PickDate(picker, wanted);
    SYSTEMTIME shown{};
    EXPECT_EQ(picker.GetSystemTime(&shown), GDT_VALID);
    EXPECT_EQ(shown.wMonth, 4);
    EXPECT_EQ(shown.wDay, 6);
    std::vector<UINT> codes;
    for (const UINT code : host.notifications) {
        // Focus changes are not what this test is about, so they are dropped. What remains must be
        // the list opening, one change and the list closing, in that order.
        if (code != NM_SETFOCUS && code != NM_KILLFOCUS)
            codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<UINT>{DTN_DROPDOWN, DTN_DATETIMECHANGE, DTN_CLOSEUP}));
    input::Press(VK_UP);
    picker.GetSystemTime(&shown);
    // After the pick, the up key raises the day from 6 to 7.
    EXPECT_EQ(shown.wDay, 7);
    SYSTEMTIME invalid = date;
    invalid.wMonth = 13;
    EXPECT_FALSE(picker.SetSystemTime(GDT_VALID, &invalid));
}

TEST(IpAddresses, FieldsReportTheirFocusLossAndMoveOnByThemselves) {
    Host host;
    IpAddressControl address(host.Add(kIpAddressClass, WS_TABSTOP, {10, 10, 160, 34}, 7));
    address.SetAddress(MAKEIPADDRESS(192, 168, 1, 20));
    DWORD value = 0;
    // The result is the number of fields that are filled in, not a success flag. The address
    // itself comes back through the pointer.
    EXPECT_EQ(address.GetAddress(&value), 4);
    EXPECT_EQ(value, MAKEIPADDRESS(192, 168, 1, 20));
    address.ClearAddress();
    EXPECT_TRUE(address.IsBlank());
    // Forgets the commands sent while the address was set and cleared, so that only those caused
    // by typing are counted.
    host.commands.clear();
    address.SetFocus();
    // The first dot leaves field one, the second leaves field two, and the third digit of 300
    // fills field three and moves on without a dot. That makes three focus losses.
    input::Type(L"10.0.300");
    int killFocus = 0;
    for (const auto& [id, code] : host.commands) {
        if (id == 7 && code == EN_KILLFOCUS)
            ++killFocus;
    }
    EXPECT_EQ(killFocus, 3) << "each field that was left: after the dots and after the third digit";
    EXPECT_EQ(address.GetAddress(&value), 3);
    // Only three fields are filled, and the blank fourth counts as 0 in the packed value.
    EXPECT_EQ(value, MAKEIPADDRESS(10, 0, 255, 0)) << "a field above 255 counts as 255";
}

TEST(TabControls, VerticalTabsOnTheRightTakeRowsAndRectangles) {
    Host host;
    TabControl tabs(host.Add(kTabControlClass, TCS_VERTICAL | TCS_RIGHT, {0, 0, 200, 60}));
    for (const wchar_t* title : {L"General", L"Limits", L"Diagnosis"})
        tabs.InsertItem(tabs.GetItemCount(), title);
    // The first tab inserted becomes the current one without a call to SetCurSel.
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_GT(tabs.GetRowCount(), 1) << "three tabs do not fit 60 pixels";
    RECT first;
    tabs.GetItemRect(0, &first);
    // The control is 200 wide and the tab ends two pixels before its edge. With vertical tabs the
    // width of the rectangle takes the role of the usual tab height.
    EXPECT_EQ(first.right, 198) << "on the right edge";
    EXPECT_EQ(first.right - first.left, 19) << "as wide as a tab is high";
    RECT second;
    tabs.GetItemRect(1, &second);
    input::Click(tabs, {second.left + 2, second.top + 2});
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // The exact list also shows that inserting the tabs and the initial selection sent nothing.
    EXPECT_EQ(host.notifications, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    tabs.SetCurSel(2);
    EXPECT_EQ(host.notifications.size(), 2u) << "TCM_SETCURSEL notifies nothing";
}

class Splitters : public ::testing::Test {
protected:
    void SetUp() override {
        // The splitter window has to exist first, as the panes are created as its children. Their
        // size of 1 by 1 does not matter, because SetSplitterPanes lays them out.
        m_splitter.Create(m_host.Hwnd(), {0, 0, 404, 200});
        m_left = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_splitter.Hwnd(),
                                nullptr, nullptr, nullptr);
        m_right = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_splitter.Hwnd(),
                                 nullptr, nullptr, nullptr);
        m_splitter.SetSplitterPanes(m_left, m_right);
    }
    static LONG WidthOf(HWND hwnd) {
        RECT rect;
        GetWindowRect(hwnd, &rect);
        return rect.right - rect.left;
    }
    Host m_host;
    SplitterWindow m_splitter;
    HWND m_left = nullptr;
    HWND m_right = nullptr;
};

TEST_F(Splitters, TheBarStartsInTheMiddleAndKeepsItsProportion) {
    // The bar takes 4 pixels, so (404 - 4) / 2 leaves 200 for each pane. At a width of 204 the
    // same proportion gives (204 - 4) / 2 = 100.
    EXPECT_EQ(m_splitter.GetSplitterPos(), 200);
    EXPECT_EQ(WidthOf(m_left), 200);
    EXPECT_EQ(WidthOf(m_right), 200);
    m_splitter.MoveWindow(0, 0, 204, 200);
    EXPECT_EQ(m_splitter.GetSplitterPos(), 100);
    m_splitter.SetSinglePaneMode(SPLIT_PANE_LEFT);
    // A single pane takes the whole 204 pixels, including the room of the bar, and the other pane
    // is hidden.
    EXPECT_EQ(WidthOf(m_left), 204);
    EXPECT_FALSE(IsWindowVisible(m_right));
}

// Without full drag the panes stay until the button is released.
TEST_F(Splitters, WithoutFullDragThePanesFollowOnRelease) {
    m_splitter.SetFullDrag(false);
    // The press lands one pixel inside the bar, which starts at 200. That offset is kept while
    // dragging, so a release at 101 puts the bar at 100, and later 301 puts it at 300.
    input::Drag(m_splitter, {201, 50}, {101, 50});
    EXPECT_EQ(m_splitter.GetSplitterPos(), 100);
    EXPECT_EQ(WidthOf(m_left), 100);
    m_splitter.SetFullDrag(true);
    input::Drag(m_splitter, {101, 50}, {301, 50});
    EXPECT_EQ(WidthOf(m_left), 300);
}

TEST(ScrollViews, ScrollingMovesTheChildrenAndFollowsTheWheel) {
    class Scrolled : public WindowObject {
    public:
        void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            // The view decides which messages it has dealt with, and the rest go on to the default
            // handling.
            handled = view.Process(hwnd, message, wParam, lParam, result, {});
        }
        ScrollView view;
    } scrolled;
    Host host;
    scrolled.Create(host.Hwnd(), {0, 0, 200, 100});
    const HWND child = CreateWindowEx(0, kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 10, 150, 50, 20,
                                      scrolled.Hwnd(), nullptr, nullptr, nullptr);
    // A content height of 400 exceeds the 100 visible, so a vertical bar appears and narrows the
    // client area. The content width of 150 still fits in what is left of 200.
    scrolled.view.SetScrollSize(scrolled.Hwnd(), 150, 400);
    EXPECT_TRUE(scrolled.GetStyle() & WS_VSCROLL);
    EXPECT_FALSE(scrolled.GetStyle() & WS_HSCROLL) << "the content fits the width beside the bar";
    scrolled.SetFocus();
    input::Wheel(scrolled, {10, 10}, -WHEEL_DELTA);
    EXPECT_EQ(scrolled.view.GetScrollOffset().y, 30);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, scrolled.Hwnd(), &rect);
    // The child moves with the content: it was placed at 150 and is shifted up by the offset of
    // 30. Mapping from the screen to the parent makes the two values comparable.
    EXPECT_EQ(rect.top, 120);
    scrolled.SendMessage(WM_VSCROLL, SB_BOTTOM);
    // The furthest offset is the content height less the visible height, 400 - 100.
    EXPECT_EQ(scrolled.view.GetScrollOffset().y, 300);
}

TEST(ImageLists, SplitStripsAndDrawMaskedPictures) {
    HIMAGELIST list = ImageList_Create(16, 15, ILC_COLOR32 | ILC_MASK, 4, 4);
    // Twice the image width of the list, so it is cut into two pictures. Only the corner pixel has
    // the mask colour.
    Canvas strip(32, 15, 0xFFFF0000);
    strip.SetPixel(0, 0, 0xFF000000);
    HBITMAP bitmap = CreateBitmapFromCanvas(strip);
    EXPECT_EQ(ImageList_AddMasked(list, bitmap, RGB(0, 0, 0)), 0);
    HICON green = CreateIconFromCanvas(Canvas(16, 16, 0xFF00FF00));
    // The result is the index of the new image. The list keeps its own copy, which is why the icon
    // can be destroyed right away and still be drawn later.
    EXPECT_EQ(ImageList_AddIcon(list, green), 2) << "after a strip of two images";
    DestroyIcon(green);

    HBITMAP target = CreateBitmapFromCanvas(Canvas(48, 15, 0xFFFFFFFF));
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, ToObject(target));
    // Places the three images side by side at x = 0, 16 and 32, which fills the target of 48
    // pixels. Index 3 is past the end and must be refused.
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(ImageList_Draw(list, index, dc, 16 * index, 0, ILD_TRANSPARENT));
    EXPECT_FALSE(ImageList_Draw(list, 3, dc, 0, 0, ILD_TRANSPARENT));
    // The bitmap must be out of the device context before the context is deleted and the bitmap is
    // read and destroyed.
    SelectObject(dc, previous);
    DeleteDC(dc);
    const Canvas picture = CanvasOfBitmap(target);
    // The target was filled with white, so white here means that the masked pixel was left
    // untouched.
    EXPECT_EQ(picture.Pixel(0, 0), 0xFFFFFFFFu) << "the mask colour is transparent";
    EXPECT_EQ(picture.Pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(picture.Pixel(16, 0), 0xFFFF0000u);
    EXPECT_EQ(picture.Pixel(32, 14), 0xFF00FF00u) << "the icon scaled to the list's size";
    DeleteObject(ToObject(target));
    DeleteObject(ToObject(bitmap));
    EXPECT_TRUE(ImageList_Destroy(list));
}

} // namespace
