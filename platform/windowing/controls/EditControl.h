#pragma once
// The edit class ("EDIT"), single-line. Typed characters (WM_CHAR) pass the
// window's own procedure first, so a subclass or superclass can filter them;
// the edit then refuses what would exceed its limit, upper-cases with
// ES_UPPERCASE and ignores everything when read-only. The modify flag is set
// only by user edits (typing, cut, paste, clear, undo) and cleared by
// WM_SETTEXT; WM_SETTEXT is not held to the limit. EN_CHANGE follows every
// change of the text, EN_SETFOCUS and EN_KILLFOCUS every focus change.
// Copy, cut, paste, clear and undo work on the process clipboard.
#include "platform/windowing/ControlMessages.h"
#include "platform/windowing/Window.h"

inline constexpr const wchar_t* kEditClass = L"EDIT";

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_MAXTEXT = 0x0501;

class EditControl : public Window {
public:
    using Window::Window;
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void LimitText(UINT limit) { SendMessage(EM_LIMITTEXT, limit); }
    BOOL GetModify() const { return SendMessage(EM_GETMODIFY) ? TRUE : FALSE; }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return SendMessage(EM_SETREADONLY, readOnly) ? TRUE : FALSE; }
    BOOL Undo() { return SendMessage(EM_UNDO) ? TRUE : FALSE; }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};
