/*
 * Declares the messages, flags and button record that callers and the toolbar window share, and a
 * thin wrapper that turns method calls into those messages. The wrapper adds no state of its own:
 * the buttons, strings and handles live in the window, so two wrappers on one window see the same
 * toolbar. Calls refer to a button either by position or by command id, and the two are not
 * interchangeable once a separator or another order comes in; CommandToIndex() leads from id to
 * position.
 */
#pragma once
// The toolbar class ("ToolbarWindow32"): a row of push and check buttons
// with images from an image list and a string list. A click toggles a check
// button before WM_COMMAND (the button's id, code 0) goes to the parent.
// With TBSTYLE_TOOLTIPS it keeps a tooltip whose text it asks from its
// parent with TTN_GETDISPINFOW (the button's id as idFrom, an 80-character
// buffer). At creation it takes its parent's width and its own height.
#include "platform/windowing/Window.h"

#include <string>

inline constexpr const wchar_t* kToolBarClass = L"ToolbarWindow32";

// TBSTYLE_TOOLTIPS, TBSTYLE_FLAT and the CCS_ values are styles of the window. TBSTYLE_BUTTON,
// TBSTYLE_SEP and TBSTYLE_CHECK further down are other names for button styles and belong in
// fsStyle.
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD CCS_TOP = 0x0001;
inline constexpr DWORD CCS_NORESIZE = 0x0004;
inline constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
inline constexpr DWORD CCS_NODIVIDER = 0x0040;

// Bits for fsState. They overlap in value with the style bits below: 0x02 is pressed here but a
// check button there, so mixing up the two fields compiles and misbehaves.
inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_PRESSED = 0x02;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08;

inline constexpr BYTE BTNS_BUTTON = 0x00;
inline constexpr BYTE BTNS_SEP = 0x01;
inline constexpr BYTE BTNS_CHECK = 0x02;
inline constexpr BYTE BTNS_GROUP = 0x04;
// 0x04 | 0x02 = 0x06. Test it by comparing the masked value with the whole constant, because a
// nonzero result is also true for a plain check button.
inline constexpr BYTE BTNS_CHECKGROUP = BTNS_GROUP | BTNS_CHECK;
inline constexpr BYTE TBSTYLE_BUTTON = BTNS_BUTTON;
inline constexpr BYTE TBSTYLE_SEP = BTNS_SEP;
inline constexpr BYTE TBSTYLE_CHECK = BTNS_CHECK;

// Numbers from WM_USER up have a meaning only within one window class, so these must be sent to a
// toolbar window.
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
inline constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_SETSTATE = WM_USER + 17;
inline constexpr UINT TB_GETSTATE = WM_USER + 18;
inline constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;
inline constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
inline constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
inline constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
inline constexpr UINT TB_AUTOSIZE = WM_USER + 33;
inline constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
inline constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
inline constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
inline constexpr UINT TB_INSERTBUTTONW = WM_USER + 67;
inline constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;
inline constexpr UINT TB_ADDSTRINGW = WM_USER + 77;
inline constexpr UINT TB_GETSTRINGW = WM_USER + 91;

// One button or separator, copied by value into and out of the toolbar.
struct TBBUTTON {
    int iBitmap = 0;
    int idCommand = 0;
    // The default 0 lacks TBSTATE_ENABLED, so a button added without setting this is drawn as
    // disabled and ignores clicks.
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    BYTE bReserved[6] = {};
    // The caller's own value; the toolbar stores it, returns it with the button and prints it in
    // the dump.
    std::uintptr_t dwData = 0;
    std::intptr_t iString = -1;
};

class ToolBarControl : public Window {
public:
    using Window::Window;
    void SetButtonStructSize(UINT size = sizeof(TBBUTTON)) { SendMessage(TB_BUTTONSTRUCTSIZE, size); }
    // Returns the list used before, or null. The caller keeps ownership of both lists.
    HIMAGELIST SetImageList(HIMAGELIST list) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }
    // A text list of strings, each ended by a null, the list by a second one.
    int AddStrings(const wchar_t* strings) {
        return static_cast<int>(SendMessage(TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(strings)));
    }
    std::wstring GetString(int index) const;
    BOOL AddButtons(int count, const TBBUTTON* buttons) {
        return SendMessage(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons))
                   ? TRUE
                   : FALSE;
    }
    // A position past the end appends, and a negative one inserts at the front.
    BOOL InsertButton(int index, const TBBUTTON* button) {
        return SendMessage(TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button))
                   ? TRUE
                   : FALSE;
    }
    BOOL DeleteButton(int index) {
        return SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index)) ? TRUE : FALSE;
    }
    // Gives -1 for an id that no button has; separators are not found.
    int CommandToIndex(int id) const {
        return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, static_cast<WPARAM>(id)));
    }
    // Fills a copy, so changing it does not affect the toolbar. An index out of range leaves it
    // untouched and returns FALSE.
    BOOL GetButton(int index, TBBUTTON* button) const {
        return SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button))
                   ? TRUE
                   : FALSE;
    }
    int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
    // The flag travels in the low word of the LPARAM, the half the toolbar reads. FALSE means the
    // id is unknown, not that the button is disabled.
    BOOL EnableButton(int id, BOOL enable = TRUE) {
        return SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELPARAM(static_cast<WORD>(enable), 0))
                   ? TRUE
                   : FALSE;
    }
    // FALSE for a disabled button and for an unknown id alike; CommandToIndex() tells them apart.
    BOOL IsButtonEnabled(int id) const {
        return SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(id)) ? TRUE : FALSE;
    }
    BOOL IsButtonChecked(int id) const {
        return SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(id)) ? TRUE : FALSE;
    }
    // Takes a position, not an id, and accepts separators; the rectangle is in the toolbar's
    // client coordinates.
    BOOL GetItemRect(int index, RECT* rect) const {
        return SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect))
                   ? TRUE
                   : FALSE;
    }
    // Null if the toolbar has no tooltip. The window belongs to the toolbar and is destroyed with
    // it, so the caller must not destroy it.
    HWND GetToolTips() const { return reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)); }
};
