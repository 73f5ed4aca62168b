/*
 * Creates dialogs from templates in memory and drives them with simulated keys, checking where the
 * focus goes, which button reports a click and how the items are placed. The fixture opens a
 * settings dialog for each of its tests, and its procedure leaves it to the dialog manager to
 * focus the name field. Key presses name no window, so the focus at that moment decides who
 * receives them. Later tests nest pages inside a dialog to follow keys across control parents, and
 * the last one checks default values in the registry.
 */
#include "WindowTesting.h"

#include "fixtures/TemporaryRegistry.h"
#include "platform/system/Registry.h"
#include "platform/threading/Thread.h"
#include "platform/windowing/Dialog.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/MessageHooks.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/WindowDump.h"
#include "platform/windowing/WindowObject.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/windowing/controls/ComboBoxControl.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StaticControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Starts at 10 to stay clear of IDOK and IDCANCEL, 1 and 2, which the same dialog uses; GetDlgItem
// could not tell two items with one id apart.
enum : WORD { kName = 10, kNameLabel, kEnabled, kFast, kSlow, kMode, kNoStop };

// The order of the rows is the tab order, and the expected lists in the tests depend on it. Slow
// has no tab stop: Tab passes over it and the arrow keys reach it. The radio group runs from the
// WS_GROUP on Fast up to the one on the combo box.
constexpr DialogItemTemplate kItems[] = {
    {kStaticClass, L"&Name:", WS_VISIBLE | SS_LEFT, 0, 7, 9, 40, 8, kNameLabel},
    {kEditClass, L"", WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP | WS_BORDER, 0, 50, 7, 100, 12,
     kName},
    {kButtonClass, L"Enabled", WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 7, 25, 80, 10, kEnabled},
    {kButtonClass, L"Fast", WS_VISIBLE | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 7, 40, 60, 10, kFast},
    {kButtonClass, L"Slow", WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 70, 40, 60, 10, kSlow},
    {kComboBoxClass, L"", WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0, 7, 55, 100,
     60, kMode},
    {kStaticClass, L"No tab stop", WS_VISIBLE | SS_LEFT, 0, 7, 72, 60, 8, kNoStop},
    {kButtonClass, L"OK", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 100, 85, 50, 14, IDOK},
    {kButtonClass, L"Cancel", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 155, 85, 50, 14, IDCANCEL},
};

constexpr DialogTemplate kDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME | WS_VISIBLE,
                                 0,
                                 0,
                                 0,
                                 212,
                                 106,
                                 L"Settings",
                                 L"MS Shell Dlg",
                                 8,
                                 FW_NORMAL,
                                 kItems};

// A dialog procedure that fills the combo box and lets the manager set the focus.
std::intptr_t SettingsProcedure(HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        ComboBoxControl mode(GetDlgItem(hwnd, kMode));
        mode.AddString(L"Automatic");
        mode.AddString(L"Manual");
        mode.SetCurSel(0);
        return TRUE;
    }
    return FALSE;
}

class DialogFromTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialog = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, &SettingsProcedure, 0);
        ASSERT_NE(m_dialog, nullptr);
    }
    void TearDown() override {
        if (IsWindow(m_dialog))
            DestroyWindow(m_dialog);
    }
    int FocusId() const { return GetDlgCtrlID(GetFocus()); }

    HWND m_dialog = nullptr;
};

TEST_F(DialogFromTemplate, ItemsAreLaidOutInDialogUnitsOfTheTableFont) {
    RECT name;
    GetWindowRect(GetDlgItem(m_dialog, kName), &name);
    // A null source window means the screen, so the corners become relative to the dialog's client
    // area. There 50 * 6 / 4 = 75 and 7 * 13 / 8 = 11.375 gives 11; the height 12 * 13 / 8 = 19.5
    // must round up to 20 for the bottom edge to be 31.
    MapWindowPoints(nullptr, m_dialog, &name);
    // x 50, y 7, 100 x 12 units with base units 6 x 13.
    EXPECT_EQ(name, (RECT{75, 11, 225, 31}));
    RECT client;
    GetClientRect(m_dialog, &client);
    EXPECT_EQ(client, (RECT{0, 0, 318, 172}));
    EXPECT_EQ(FocusId(), kName) << "the first tab stop gets the focus";
}

TEST_F(DialogFromTemplate, TabAndShiftTabCycleTheTabStops) {
    std::vector<int> forward;
    // Starts from the name field. There are six tab stops, so the sixth step has to wrap around;
    // the two statics and Slow are passed over.
    for (int i = 0; i < 6; ++i) {
        input::Tab();
        forward.push_back(FocusId());
    }
    EXPECT_EQ(forward, (std::vector<int>{kEnabled, kFast, kMode, IDOK, IDCANCEL, kName}));
    std::vector<int> backward;
    for (int i = 0; i < 3; ++i) {
        input::Tab(true);
        backward.push_back(FocusId());
    }
    EXPECT_EQ(backward, (std::vector<int>{IDCANCEL, IDOK, kMode}));
}

TEST_F(DialogFromTemplate, ArrowKeysMoveWithinARadioGroupAndCheckIt) {
    SetFocus(GetDlgItem(m_dialog, kFast));
    input::Press(VK_RIGHT);
    EXPECT_EQ(FocusId(), kSlow);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kSlow), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kFast), BST_UNCHECKED);
}

// A hook procedure has no argument for the test's own data, so the target and the hook handle
// reach it through globals.
HWND g_redirect = nullptr;
HHOOK g_hook = nullptr;

// Takes a Tab away from the dialog and puts the focus elsewhere, as a frame's
// focus cycle does.
LRESULT RedirectingHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // The hook also runs when a message is only looked at and left in the queue; acting on
    // PM_REMOVE alone moves the focus once per Tab.
    if (code >= 0 && wParam == PM_REMOVE && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        SetFocus(g_redirect);
        // Empties the message to WM_NULL with no window, so the dialog finds no Tab in it and does
        // not move the focus on from Cancel.
        msg->hwnd = nullptr;
        msg->message = 0;
        msg->wParam = 0;
        msg->lParam = 0;
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(DialogFromTemplate, AGetMessageHookTakesTheTabAndMovesTheFocusElsewhere) {
    g_redirect = GetDlgItem(m_dialog, IDCANCEL);
    g_hook = SetWindowsHookEx(WH_GETMESSAGE, &RedirectingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    input::Tab();
    EXPECT_EQ(FocusId(), IDCANCEL) << "the dialog manager never saw the Tab";
    // Removed before the second Tab, so that one reaches the dialog and wraps from Cancel, the
    // last stop, to the name field.
    UnhookWindowsHookEx(g_hook);
    input::Tab();
    EXPECT_EQ(FocusId(), kName);
}

TEST_F(DialogFromTemplate, EnterClicksTheDefaultButtonAndEscapeCancels) {
    // The procedure is a plain function pointer, and a lambda that captures cannot become one, so
    // the record is static. It outlives the test and is cleared for a repeated run.
    static std::vector<int> commands;
    commands.clear();
    // A second dialog beside the fixture's; created last, it has the focus when the keys come. Its
    // procedure closes it on neither button, so Escape still finds it open after Enter.
    const HWND dialog = CreateDialogIndirectParam(
        nullptr, &kDialog, nullptr,
        +[](HWND, UINT message, WPARAM wParam, LPARAM) -> std::intptr_t {
            if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
                commands.push_back(LOWORD(wParam));
            return message == WM_INITDIALOG ? TRUE : FALSE;
        },
        0);
    input::Press(VK_RETURN);
    input::Press(VK_ESCAPE);
    EXPECT_EQ(commands, (std::vector<int>{IDOK, IDCANCEL}));
    DestroyWindow(dialog);
}

// A page of buttons inside a dialog, as a method's page lies in its view: the
// buttons tell the page, which records which of them was clicked.
class ButtonPage : public WindowObject {
public:
    explicit ButtonPage(HWND dialog) {
        Create(dialog, {0, 0, 300, 150}, L"", WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT);
        field = Add(kEditClass, WS_TABSTOP | WS_BORDER, {10, 10, 150, 30});
        ok = Add(kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, {10, 50, 90, 74});
        other = Add(kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, {100, 50, 180, 74});
        cancel = Add(kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, {190, 50, 270, 74});
        // Add gives no ids, so the clicks are told apart by window handle and ok is known as the
        // default by its style. Escape looks for IDCANCEL, so this button needs its id.
        SetWindowLongPtr(cancel, GWLP_ID, IDCANCEL);
    }
    ~ButtonPage() override { DestroyWindow(); }
    void ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&, bool&) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            clicked.push_back(reinterpret_cast<HWND>(lParam));
    }
    HWND Add(const wchar_t* className, DWORD style, RECT rect) {
        return CreateWindowEx(0, className, L"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, Hwnd(), nullptr, nullptr,
                              nullptr);
    }

    HWND field = nullptr;
    HWND ok = nullptr;
    HWND other = nullptr;
    HWND cancel = nullptr;
    std::vector<HWND> clicked;
};

// Enter presses the focused push button, else the default one; Escape the
// cancel button; each button tells its own parent, also inside a control parent.
TEST(DialogKeys, EnterAndEscapePressTheButtonsOfAPageInsideTheDialog) {
    static constexpr DialogTemplate kEmpty{
        WS_POPUP | DS_SETFONT | WS_VISIBLE, 0, 0, 0, 212, 106, L"Page", L"MS Shell Dlg", 8, FW_NORMAL, {}};
    const HWND dialog = CreateDialogIndirectParam(
        nullptr, &kEmpty, nullptr,
        +[](HWND, UINT message, WPARAM, LPARAM) -> std::intptr_t {
            return message == WM_INITDIALOG ? TRUE : FALSE;
        },
        0);
    {
        ButtonPage page(dialog);
        // In the first row the focus is on a push button that is not the default: Enter must press
        // that one, not ok. Escape takes cancel even from the focused default button.
        const struct {
            HWND focus;
            UINT key;
            HWND pressed;
        } cases[] = {
            {page.other, VK_RETURN, page.other},
            {page.field, VK_RETURN, page.ok},
            {page.field, VK_ESCAPE, page.cancel},
            {page.ok, VK_ESCAPE, page.cancel},
        };
        for (const auto& c : cases) {
            page.clicked.clear();
            SetFocus(c.focus);
            input::Press(c.key);
            EXPECT_EQ(page.clicked, std::vector<HWND>{c.pressed}) << c.key;
        }
        // A disabled default button is not pressed.
        EnableWindow(page.ok, FALSE);
        page.clicked.clear();
        SetFocus(page.field);
        input::Press(VK_RETURN);
        EXPECT_TRUE(page.clicked.empty());
    }
    DestroyWindow(dialog);
}

// Reads the whole file. If it cannot be opened the result is an empty text, so a missing file
// shows up as a difference in the comparison.
std::wstring ReadGolden(const char* name) {
    std::wifstream file(std::string(ZELMAR_SOURCE_DIR) + "/tests/platform/windowing/golden/" + name);
    std::wstringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(DialogFromTemplate, ItsTextDumpMatchesTheGoldenFile) {
    // Types into the name field, which has the focus, then moves on to the check box and checks
    // it, so the dump covers changed state as well as the template's.
    input::Type(L"Pump 7");
    input::Tab();
    input::Press(VK_SPACE);
    EXPECT_EQ(DumpWindow(m_dialog), ReadGolden("settings-dialog.txt"));
}

} // namespace

namespace {

constexpr DialogItemTemplate kPageItems[] = {
    {kEditClass, L"", WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 60, 12, 1},
    {kEditClass, L"", WS_VISIBLE | WS_TABSTOP, 0, 5, 20, 60, 12, 2},
};
// The test expects a DS_CONTROL page to carry WS_EX_CONTROLPARENT. Its y of 30 and height of 40
// put it between the buttons at 5 and 80, so the order on screen differs from the order that Tab
// follows.
constexpr DialogTemplate kPage{WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT,
                               0,
                               0,
                               30,
                               100,
                               40,
                               L"",
                               L"MS Shell Dlg",
                               8,
                               FW_NORMAL,
                               kPageItems};
constexpr DialogItemTemplate kOuterItems[] = {
    {kButtonClass, L"First", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 5, 5, 40, 14, 10},
    {kButtonClass, L"Last", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 5, 80, 40, 14, 11},
};
constexpr DialogTemplate kOuter{
    WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 120, 100, L"", L"MS Shell Dlg", 8, FW_NORMAL, kOuterItems};

// A page that stands for a template of the module, with its own map.
class Page : public DialogObject {
public:
    void ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result, bool& handled) override {
        if (message == WM_INITDIALOG) {
            handled = true;
            result = FALSE; // the focus stays where it is
            ++initialised;
        }
    }
    int initialised = 0;
};

// The children of a control parent take part in the tab order of the dialog around it.
TEST(DialogNavigation, TabDescendsIntoControlParents) {
    const HWND outer = CreateDialogIndirectParam(nullptr, &kOuter, nullptr, DLGPROC(), 0);
    Page page;
    ASSERT_NE(page.Create(outer, &kPage), nullptr);
    EXPECT_EQ(page.initialised, 1);
    EXPECT_TRUE(page.GetExStyle() & WS_EX_CONTROLPARENT);
    SetFocus(GetDlgItem(outer, 10));
    std::vector<int> order;
    // From First, Tab goes to Last, through the page's two fields and out again to First: the
    // fourth step shows that the page does not trap the focus.
    for (int i = 0; i < 4; ++i) {
        input::Tab();
        order.push_back(GetDlgCtrlID(GetFocus()));
    }
    // The page was created after the buttons: its fields come last in z-order.
    EXPECT_EQ(order, (std::vector<int>{11, 1, 2, 10}));
    // Destroying the dialog destroys the page's window with it; the page object lives on and must
    // report that its window is gone.
    DestroyWindow(outer);
    EXPECT_FALSE(page.IsWindow());
}

TEST(SystemRegistry, TheHandleQuotasGetTheirDefaultsAndTheBrowserVersionStaysUnset) {
    TemporaryRegistry registry;
    ASSERT_TRUE(EnsureSystemRegistryDefaults());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                           KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD quota = 0;
    // Holds the buffer's size on the way in and the bytes stored on the way out, so it is set
    // again before the later query.
    DWORD size = sizeof(quota);
    EXPECT_EQ(RegQueryValueEx(key, L"USERProcessHandleQuota", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&quota), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(quota, kDefaultHandleQuota);
    RegCloseKey(key);
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                 KEY_ALL_ACCESS, &key);
    const DWORD chosen = 500;
    EXPECT_EQ(RegSetValueEx(key, L"GDIProcessHandleQuota", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&chosen), sizeof(chosen)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Runs with 500 already stored; a function that wrote its defaults without looking would
    // replace it.
    ASSERT_TRUE(EnsureSystemRegistryDefaults());
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, KEY_READ,
                 &key);
    size = sizeof(quota);
    RegQueryValueEx(key, L"GDIProcessHandleQuota", nullptr, nullptr, reinterpret_cast<BYTE*>(&quota), &size);
    EXPECT_EQ(quota, 500u) << "a configured value stays";
    RegCloseKey(key);
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

} // namespace
