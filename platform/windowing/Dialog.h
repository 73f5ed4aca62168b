#pragma once
// Dialogs from templates held as C++ tables: the size and the items in dialog
// units, converted with the base units of the template's font (taken from the
// text metrics table). Dialogs are modeless: the creator runs the messages,
// passing each through IsDialogMessage so that Tab, Shift+Tab, the arrow
// keys, Enter and Escape navigate.
//
// Thread: the dialog's thread.
#include "platform/windowing/WindowObject.h"

#include <span>
#include <vector>

struct DialogItemTemplate {
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    const wchar_t* title;
    const wchar_t* fontName; // with DS_SETFONT
    WORD pointSize;
    WORD weight;
    std::span<const DialogItemTemplate> items;
};

inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr const wchar_t* kDialogClassName = L"#32770";

// Creates the dialog hidden, its items, sends WM_INITDIALOG (wParam: the first
// tab stop, lParam: initParam) and, when the dialog procedure answers TRUE,
// gives the focus to the first tab stop; then shows the dialog when its
// template has WS_VISIBLE. Null when the dialog or an item cannot be created.
HWND CreateDialogIndirectParam(HINSTANCE module, const DialogTemplate* dialog, HWND parent, DLGPROC procedure,
                               LPARAM initParam);

// Handles a message for the dialog or any window in it: navigation keys are
// acted on, everything else is dispatched. False when the message is for a
// window outside the dialog. Enter clicks the focused push button, else the
// default one (the DM_GETDEFID id, else a BS_DEFPUSHBUTTON); Escape clicks the
// IDCANCEL button; buttons inside control parents count. Without such a
// button the dialog gets the command of the id.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// The next (or previous) visible, enabled WS_TABSTOP control, cycling, in
// z-order; children of a WS_EX_CONTROLPARENT child take part as if they were
// the dialog's own. From no control: the first (or the last). Null when
// there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The control's group: its siblings from the one that starts the group
// (WS_GROUP) up to the next one that starts another, in z-order.
std::vector<HWND> GroupOf(HWND control);
// The next (or previous) control of the same WS_GROUP group, cycling.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Converts dialog units to pixels with the dialog's base units.
BOOL MapDialogRect(HWND dialog, RECT* rect);

BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Base of C++ dialog classes: an object that is the dialog procedure of a
// dialog created from a template, with a message map as in WindowObject. A
// handled message's result becomes the dialog's answer; WM_INITDIALOG
// answers its result directly (TRUE: the dialog manager sets the focus).
// Lifetime and thread as WindowObject.
class DialogObject : public Window, private IDialogProcedure {
public:
    DialogObject();
    DialogObject(const DialogObject&) = delete;
    DialogObject& operator=(const DialogObject&) = delete;
    virtual ~DialogObject();

    HWND Create(HWND parent, const DialogTemplate* dialog, LPARAM initParam = 0, HINSTANCE module = nullptr);

    virtual void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      bool& handled) = 0;

protected:
    virtual void OnFinalMessage(HWND /*hwnd*/) {}

private:
    std::intptr_t CallDialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    class Thunk;
    std::shared_ptr<Thunk> m_thunk;
    windowing::MessageDepth m_depth;
};
