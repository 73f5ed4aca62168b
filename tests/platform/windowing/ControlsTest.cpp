// The notification rules of the standard controls. Each group has a case
// that fails on the usual wrong order.
#include "WindowTesting.h"

#include "platform/system/Clock.h"
#include "platform/windowing/Clipboard.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/controls/SelectionInput.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/WindowObject.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/ComboBoxControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StaticControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// A parent that records every WM_COMMAND with what the sender says at that moment.
class RecordingParent : public WindowObject {
public:
    // One notification as the parent saw it. The state shows how far the control had got by then,
    // so a test can catch a notification sent before the change it announces.
    struct Command {
        int id;
        WORD code;
        std::wstring state; // read from the control when the notification arrived
        bool operator==(const Command&) const = default;
    };

    // A popup without caption or border: its client area starts at the window's corner. It is
    // visible because its children take simulated input and are rendered.
    RecordingParent() { Create(nullptr, {0, 0, 400, 300}, L"", WS_POPUP | WS_VISIBLE); }
    ~RecordingParent() override { DestroyWindow(); }

    // Samples the control inside the notification, since after the test's action the state would
    // be final and a wrong order would go unseen. An edit with the text v and its modify flag set
    // gives v*; a class not listed here, such as a static, gives an empty string.
    void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&, bool&) override {
        if (message != WM_COMMAND)
            return;
        const auto control = reinterpret_cast<HWND>(lParam);
        std::wstring state;
        if (GetClassName(control) == kButtonClass)
            state = std::to_wstring(::SendMessage(control, BM_GETCHECK, 0, 0));
        else if (GetClassName(control) == kComboBoxClass)
            state = std::to_wstring(::SendMessage(control, CB_GETCURSEL, 0, 0));
        else if (GetClassName(control) == kEditClass)
            state = ::GetWindowText(control) + (::SendMessage(control, EM_GETMODIFY, 0, 0) ? L"*" : L"");
        commands.push_back({LOWORD(wParam), HIWORD(wParam), state});
    }

    // Takes edges and hands CreateWindowEx a size: the default {10, 10, 160, 34} becomes 150 wide
    // and 24 high. For a child window the menu argument carries the id that WM_COMMAND reports.
    HWND Add(const wchar_t* className, DWORD style, UINT_PTR id, RECT rect = {10, 10, 160, 34}) {
        return CreateWindowEx(0, className, L"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, Hwnd(), MenuFromId(id), nullptr,
                              nullptr);
    }

    std::vector<Command> commands;
};

using Command = RecordingParent::Command;

// The parent reads the new check state when BN_CLICKED arrives.
TEST(Buttons, AnAutomaticCheckBoxTogglesBeforeItsClickIsReported) {
    RecordingParent parent;
    const HWND box = parent.Add(kButtonClass, BS_AUTOCHECKBOX, 1);
    // The click turns the box from 0 to 1 and gives it the focus. The space key names no window
    // and goes to the focused one, turning it back to 0.
    input::Click(box);
    input::Press(VK_SPACE);
    EXPECT_EQ(parent.commands, (std::vector<Command>{{1, BN_CLICKED, L"1"}, {1, BN_CLICKED, L"0"}}));
    SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(parent.commands.size(), 2u) << "a programmatic check reports nothing";
}

// A COLORREF keeps red in its lowest byte and blue in its third, the reverse of an ARGB pixel, so
// the bytes are taken apart and passed on with full alpha. The orange 0x000080FF gives red FF,
// green 80 and blue 00.
std::uint32_t ArgbOfColor(COLORREF color) {
    return ArgbOf(0xFF, static_cast<std::uint8_t>(color & 0xFF),
                  static_cast<std::uint8_t>((color >> 8) & 0xFF),
                  static_cast<std::uint8_t>((color >> 16) & 0xFF));
}

// A group box lies over the controls it groups (a template puts it first): it
// draws its frame and label, and what lies inside stays visible.
TEST(Buttons, AGroupBoxOverItsControlsDrawsOnlyItsFrameAndLabel) {
    RecordingParent parent;
    parent.Add(kEditClass, 0, 2, {40, 40, 140, 60});
    const HWND group = parent.Add(kButtonClass, BS_GROUPBOX, 1, {10, 10, 200, 100});
    SetWindowText(group, L"Settings");
    // The edit was created first, so the group box is raised above it explicitly; if it lay below,
    // the test would prove nothing about what shows through.
    SetWindowPos(group, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const Canvas picture = RenderWindow(parent.Hwnd());
    EXPECT_EQ(picture.Pixel(90, 50), ArgbOfColor(GetSysColor(COLOR_WINDOW))) << "the edit shows through";
    EXPECT_NE(picture.Pixel(10, 60), ArgbOfColor(GetSysColor(COLOR_3DFACE))) << "the frame is drawn";
}

// A ticked box shows a tick: a stroke falling to the left and rising to the
// right, not a filled square.
TEST(Buttons, ACheckedBoxShowsATick) {
    RecordingParent parent;
    const HWND box = parent.Add(kButtonClass, BS_AUTOCHECKBOX, 1, {0, 0, 100, 21});
    SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    const Canvas picture = RenderWindow(box);
    const std::uint32_t ink = ArgbOfColor(GetSysColor(COLOR_WINDOWTEXT));
    // The box is 13 pixels square at the left, centred; inside its 2-pixel edge lies the mark.
    const int top = (21 - 13) / 2;
    int count = 0;
    int lowestColumn = -1;
    int lowestRow = -1;
    for (int y = top + 2; y < top + 11; ++y)
        for (int x = 2; x < 11; ++x)
            if (picture.Pixel(x, y) == ink) {
                ++count;
                // Only a strictly lower row replaces the point, so within the lowest row the
                // leftmost ink pixel is kept.
                if (y > lowestRow) {
                    lowestRow = y;
                    lowestColumn = x;
                }
            }
    EXPECT_GT(count, 10);
    EXPECT_LT(count, 35) << "not a filled square";
    EXPECT_NE(picture.Pixel(3, top + 3), ink) << "the top-left corner stays clear";
    // Column 6 is the middle of 2 to 10. A mirrored tick, with its point on the right, would fail
    // here.
    EXPECT_LT(lowestColumn, 6) << "the tick's point lies left of the middle";
}

TEST(Buttons, AutomaticRadioButtonsCheckOneOfTheirGroup) {
    RecordingParent parent;
    // WS_GROUP starts a group that runs to the next control with that style: first and second form
    // one, and other starts the next.
    const HWND first = parent.Add(kButtonClass, BS_AUTORADIOBUTTON | WS_GROUP, 1, {10, 10, 90, 30});
    const HWND second = parent.Add(kButtonClass, BS_AUTORADIOBUTTON, 2, {10, 40, 90, 60});
    const HWND other = parent.Add(kButtonClass, BS_AUTORADIOBUTTON | WS_GROUP, 3, {10, 70, 90, 90});
    SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
    input::Click(first);
    input::Click(second);
    EXPECT_EQ(SendMessage(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(second, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group is left alone";
    EXPECT_EQ(parent.commands.back(), (Command{2, BN_CLICKED, L"1"}));
}

TEST(Buttons, APressReleasedOutsideIsNoClick) {
    RecordingParent parent;
    const HWND button = parent.Add(kButtonClass, BS_PUSHBUTTON, 1);
    // The button is 150 by 24, so the press at (5, 5) is inside it and the release at (300, 200)
    // well outside.
    input::Drag(button, {5, 5}, {300, 200});
    EXPECT_TRUE(parent.commands.empty());
    EXPECT_EQ(GetFocus(), button) << "pressing took the focus";
}

TEST(Statics, OnlyANotifyingStaticReportsClicks) {
    RecordingParent parent;
    const HWND plain = parent.Add(kStaticClass, SS_LEFT, 1, {10, 10, 100, 30});
    const HWND notifying = parent.Add(kStaticClass, SS_LEFT | SS_NOTIFY, 2, {10, 40, 100, 60});
    input::Click(plain);
    input::Click(notifying);
    EXPECT_EQ(parent.commands, (std::vector<Command>{{2, STN_CLICKED, L""}}));
}

TEST(Statics, PicturesSizeTheirStatic) {
    RecordingParent parent;
    const HWND picture = parent.Add(kStaticClass, SS_BITMAP, 1, {5, 5, 5, 5});
    HBITMAP bitmap = CreateBitmapFromCanvas(Canvas(40, 30, 0xFF00FF00));
    StaticControl(picture).SetBitmap(bitmap);
    RECT rect;
    GetClientRect(picture, &rect);
    EXPECT_EQ(rect, (RECT{0, 0, 40, 30}));
    // Takes the bitmap out of the static before the test deletes it below, so the control is not
    // left with a dead handle.
    StaticControl(picture).SetBitmap(nullptr);
    GetClientRect(picture, &rect);
    EXPECT_EQ(rect, (RECT{0, 0, 0, 0})) << "no picture, no size";
    DeleteObject(ToObject(bitmap));
}

// One row of the table below. The name becomes part of the test's name, so it must be unique in
// the table and made of letters, digits or underscores.
struct EditCase {
    const char* name;
    DWORD style;
    int limit; // -1: none
    const wchar_t* typed;
    const wchar_t* shown;
};

class Edits : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edits, TypingFollowsTheStyleAndTheLimit) {
    const EditCase& c = GetParam();
    RecordingParent parent;
    EditControl edit(parent.Add(kEditClass, c.style, 1));
    if (c.limit >= 0)
        edit.LimitText(static_cast<UINT>(c.limit));
    // Typing names no window and goes to the one with the focus, so this must come first.
    edit.SetFocus();
    input::Type(c.typed);
    EXPECT_EQ(edit.GetWindowText(), c.shown);
}

// In the backspace row a and b arrive, the backspace removes b, and c follows: ac. In the limited
// row d, e and f are refused once three characters stand.
INSTANTIATE_TEST_SUITE_P(Styles, Edits,
                         ::testing::Values(EditCase{"plain", 0, -1, L"Pump 7", L"Pump 7"},
                                           EditCase{"limited", 0, 3, L"abcdef", L"abc"},
                                           EditCase{"upperCase", ES_UPPERCASE, -1, L"abc", L"ABC"},
                                           EditCase{"numbersOnly", ES_NUMBER, -1, L"a1b2", L"12"},
                                           EditCase{"readOnly", ES_READONLY, -1, L"abc", L""},
                                           EditCase{"backspace", 0, -1, L"ab\bc", L"ac"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit holds for typing, not for the program's own text.
// The caret stands at the insertion point beside the text's ink, never on a
// character, whatever the alignment.
TEST(EditRules, TheCaretStandsBesideTheTextAtTheInsertionPoint) {
    for (const DWORD align : {DWORD{0}, ES_RIGHT}) {
        SCOPED_TRACE(align);
        RecordingParent parent;
        const HWND edit = parent.Add(kEditClass, align, 1, {10, 10, 160, 34});
        SetWindowText(edit, L"2.500");
        // Taken before the edit has the focus, so it shows the text without a caret and serves as
        // the reference for the later pictures.
        const Canvas plain = RenderWindow(edit);
        const std::uint32_t background = ArgbOfColor(GetSysColor(COLOR_WINDOW));
        // Starts as an empty span, so a picture without ink fails the assertion below. The right
        // edge is exclusive: ink in columns 4 to 30 gives 4 and 31. A border style on the edit
        // would count as ink.
        int inkLeft = plain.Width();
        int inkRight = 0;
        for (int y = 0; y < plain.Height(); ++y)
            for (int x = 0; x < plain.Width(); ++x)
                if (plain.Pixel(x, y) != background) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x + 1);
                }
        ASSERT_LT(inkLeft, inkRight) << "the text is drawn";
        SetFocus(edit);
        // The text has five characters, so 0 is before the first and 5 after the last. Start and
        // end are equal, so no highlighted selection adds to the difference.
        for (const int position : {0, 5}) {
            SendMessage(edit, EM_SETSEL, position, position);
            const Canvas focused = RenderWindow(edit);
            std::vector<int> caret;
            for (int x = 0; x < focused.Width(); ++x)
                for (int y = 0; y < focused.Height(); ++y)
                    if (focused.Pixel(x, y) != plain.Pixel(x, y)) {
                        caret.push_back(x);
                        break;
                    }
            ASSERT_FALSE(caret.empty()) << "a caret is drawn at " << position;
            for (const int x : caret) {
                // Because inkRight is one past the last ink column, a caret at inkRight itself is
                // still beside the text; on the left it must be strictly less.
                if (position == 0)
                    EXPECT_LT(x, inkLeft);
                else
                    EXPECT_GE(x, inkRight);
            }
        }
    }
}

TEST(EditRules, TheLimitRefusesTypingButNotSetText) {
    RecordingParent parent;
    EditControl edit(parent.Add(kEditClass, 0, 1));
    edit.LimitText(4);
    edit.SetWindowText(L"longer than four");
    EXPECT_EQ(edit.GetWindowText(), L"longer than four");
    edit.SetFocus();
    // Drops any selection, so the x would be an insertion. Typed over a selected text it would
    // shorten it and could fit the limit.
    edit.SetSel(-1, -1);
    input::Type(L"x");
    EXPECT_EQ(edit.GetWindowText(), L"longer than four");
}

// Only the user's edits set the modify flag; WM_SETTEXT clears it.
TEST(EditRules, TheModifyFlagFollowsOnlyUserEdits) {
    RecordingParent parent;
    EditControl edit(parent.Add(kEditClass, 0, 1));
    edit.SetWindowText(L"set");
    EXPECT_FALSE(edit.GetModify());
    edit.SetFocus();
    input::Type(L"x");
    EXPECT_TRUE(edit.GetModify());
    edit.SetWindowText(L"again");
    EXPECT_FALSE(edit.GetModify()) << "a value set by the program is no user edit";
    const auto changes = std::count_if(parent.commands.begin(), parent.commands.end(),
                                       [](const Command& command) { return command.code == EN_CHANGE; });
    EXPECT_EQ(changes, 3) << "EN_CHANGE follows every change of the text";
    // The state has no star, so the modify flag is already cleared when the notification arrives.
    EXPECT_EQ(parent.commands.back(), (Command{1, EN_CHANGE, L"again"}));
}

// A subclass sees WM_CHAR before the edit inserts the character.
TEST(EditRules, TheWindowsOwnProcedureFiltersCharactersFirst) {
    class DigitsOnly : public WindowObject {
    public:
        void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                  bool& handled) override {
            if (message == WM_CHAR && !std::iswdigit(static_cast<wchar_t>(wParam))) {
                handled = true; // swallowed
                result = 0;
            }
        }

    protected:
        // Names a window class of its own built on the edit class. The procedure above gets the
        // first look at each message, and what it does not mark as handled goes on to the edit.
        WindowClassInfo GetWindowClassInfo() const override { return {L"TestDigitsEdit", kEditClass}; }
    };
    RecordingParent parent;
    DigitsOnly edit;
    edit.Create(parent.Hwnd(), {10, 10, 100, 30}, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 1);
    edit.SetFocus();
    input::Type(L"1a2b3");
    EXPECT_EQ(edit.GetWindowText(), L"123");
}

TEST(EditRules, FocusChangesAreReportedAndTheKillFocusSeesTheEditedText) {
    RecordingParent parent;
    const HWND first = parent.Add(kEditClass, 0, 1);
    const HWND second = parent.Add(kEditClass, 0, 2, {10, 50, 160, 74});
    SetFocus(first);
    input::Type(L"v");
    SetFocus(second);
    std::vector<Command> focus;
    for (const auto& command : parent.commands) {
        if (command.code == EN_SETFOCUS || command.code == EN_KILLFOCUS)
            focus.push_back(command);
    }
    EXPECT_EQ(focus,
              (std::vector<Command>{{1, EN_SETFOCUS, L""}, {1, EN_KILLFOCUS, L"v*"}, {2, EN_SETFOCUS, L""}}));
}

TEST(EditRules, CopyCutPasteClearAndUndoUseTheProcessClipboard) {
    RecordingParent parent;
    EditControl edit(parent.Add(kEditClass, 0, 1));
    edit.SetWindowText(L"alpha beta");
    edit.SetSel(0, 5);
    edit.Copy();
    EXPECT_EQ(GetClipboardText(), std::wstring(L"alpha"));
    // Characters 6 to the end are beta; -1 stands for the end of the text. The cut leaves the
    // caret after the space, where the pastes insert.
    edit.SetSel(6, -1);
    edit.Cut();
    EXPECT_EQ(edit.GetWindowText(), L"alpha ");
    EXPECT_EQ(GetClipboardText(), std::wstring(L"beta"));
    edit.Paste();
    edit.Paste();
    EXPECT_EQ(edit.GetWindowText(), L"alpha betabeta");
    // Takes back just the second paste, not both.
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(edit.GetWindowText(), L"alpha beta");
    edit.SetSel(0, -1);
    edit.Clear();
    EXPECT_EQ(edit.GetWindowText(), L"");
    EXPECT_TRUE(edit.GetModify());
    edit.SetReadOnly();
    edit.SetWindowText(L"kept");
    edit.SetSel(0, -1);
    edit.Clear();
    EXPECT_EQ(edit.GetWindowText(), L"kept") << "a read-only edit refuses changes by the user";
}

class ComboBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        // The height of 100 in this rectangle belongs to the open list, not to the field.
        m_combo.Attach(m_parent.Add(kComboBoxClass, CBS_DROPDOWNLIST | WS_VSCROLL, 1, {10, 10, 160, 110}));
        for (const wchar_t* text : {L"zero", L"one", L"two"})
            m_combo.AddString(text);
        m_combo.SetItemData(1, 101);
    }
    // Reduces the history to what the selection and the list did. The focus reports are dropped
    // because they depend on how a test reaches the control.
    std::vector<WORD> Codes() const {
        std::vector<WORD> codes;
        for (const auto& command : m_parent.commands) {
            if (command.code != CBN_SETFOCUS && command.code != CBN_KILLFOCUS)
                codes.push_back(command.code);
        }
        return codes;
    }
    RecordingParent m_parent;
    ComboBoxControl m_combo;
};

// Programmatic selection notifies nothing; the user's does.
TEST_F(ComboBoxes, OnlyTheUsersSelectionNotifies) {
    EXPECT_EQ(m_combo.SetCurSel(2), 2);
    m_combo.ShowDropDown(TRUE);
    m_combo.ShowDropDown(FALSE);
    EXPECT_TRUE(Codes().empty());
    // Plays the user's whole choice. The expected codes fix its order: the list opens, the
    // selection changes, the choice is accepted, the list closes.
    input::SelectComboItem(m_combo, 1);
    EXPECT_EQ(m_combo.GetCurSel(), 1);
    EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    const auto change = std::find_if(m_parent.commands.begin(), m_parent.commands.end(),
                                     [](const Command& command) { return command.code == CBN_SELCHANGE; });
    ASSERT_NE(change, m_parent.commands.end());
    EXPECT_EQ(change->state, L"1") << "the selection is set when CBN_SELCHANGE arrives";
    EXPECT_EQ(m_combo.GetItemData(1), 101);
    EXPECT_EQ(m_combo.GetItemText(1), L"one");
    EXPECT_EQ(m_combo.GetWindowText(), L"one");
}

TEST_F(ComboBoxes, ClickingAnItemOfTheOpenListChoosesIt) {
    input::Click(m_combo);
    ASSERT_TRUE(m_combo.GetDroppedState());
    const int field = static_cast<int>(m_combo.WindowRect().bottom - m_combo.WindowRect().top);
    const int item = m_combo.GetItemHeight(0);
    // The list starts right under the field, and the click aims at the middle of row 2. With a
    // field of 19 and rows of 13 that is y = 19 + 26 + 6 = 51, counted from the combo box although
    // the point lies in its list.
    input::Click(m_combo, {20, field + 2 * item + item / 2});
    EXPECT_FALSE(m_combo.GetDroppedState());
    EXPECT_EQ(m_combo.GetCurSel(), 2);
}

TEST_F(ComboBoxes, TheWindowKeepsItsFieldHeightAndTheGivenHeightIsTheList) {
    RECT window = m_combo.WindowRect();
    EXPECT_EQ(window.bottom - window.top, m_combo.GetItemHeight(-1) + 6);
    m_combo.SetItemHeight(-1, 20);
    // Asks for a height of 140. The window stays at 20 + 6 = 26, and the 140 turns up in the
    // dropped rectangle instead.
    m_combo.SetWindowPos(nullptr, 0, 0, 150, 7 * 20, SWP_NOMOVE | SWP_NOZORDER);
    window = m_combo.WindowRect();
    EXPECT_EQ(window.bottom - window.top, 26);
    const RECT dropped = m_combo.GetDroppedControlRect();
    EXPECT_EQ(dropped.bottom - dropped.top, 140);
}

TEST_F(ComboBoxes, ArrowKeysChangeTheSelectionAsTheUser) {
    // Adding the items selected nothing, so the first arrow lands on item 0. The list stays
    // closed, so no CBN_DROPDOWN or CBN_CLOSEUP is expected.
    m_combo.SetFocus();
    input::Press(VK_DOWN);
    input::Press(VK_DOWN);
    input::Press(VK_UP);
    EXPECT_EQ(m_combo.GetCurSel(), 0) << "from none to 0, 1 and back to 0";
    EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
}

} // namespace
