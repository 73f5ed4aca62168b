#pragma once
// The tooltip class ("tooltips_class32"): a popup that shows a tool's text
// when the mouse rests on the tool. Mouse messages reach it through
// TTM_RELAYEVENT; after the initial delay (500 ms on the thread's clock) it
// shows the text, asking the tool's window with TTN_GETDISPINFOW when the
// text is a callback, wrapped at the maximum width; a click, leaving the
// tool or the automatic delay (5000 ms) hides it.
#include "platform/windowing/Window.h"

#include <cstddef>
#include <string>

inline constexpr const wchar_t* kToolTipClass = L"tooltips_class32";

inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
inline constexpr DWORD TTS_BALLOON = 0x40;

inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_CENTERTIP = 0x0002;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTF_TRANSPARENT = 0x0100;

inline wchar_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<wchar_t*>(static_cast<std::intptr_t>(-1));

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
inline constexpr UINT TTM_POP = WM_USER + 28;
inline constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
inline constexpr UINT TTM_DELTOOLW = WM_USER + 51;
inline constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
inline constexpr UINT TTM_GETTOOLINFOW = WM_USER + 53;
inline constexpr UINT TTM_GETTEXTW = WM_USER + 56;
inline constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;

inline constexpr WPARAM TTDT_AUTOMATIC = 0;
inline constexpr WPARAM TTDT_RESHOW = 1;
inline constexpr WPARAM TTDT_AUTOPOP = 2;
inline constexpr WPARAM TTDT_INITIAL = 3;

inline constexpr UINT TTN_GETDISPINFOW = static_cast<UINT>(-530);
inline constexpr UINT TTN_SHOW = static_cast<UINT>(-521);
inline constexpr UINT TTN_POP = static_cast<UINT>(-522);

struct TOOLINFOW {
    UINT cbSize = sizeof(TOOLINFOW);
    UINT uFlags = 0;
    HWND hwnd = nullptr; // the window that owns the tool and answers TTN_GETDISPINFOW
    UINT_PTR uId = 0;    // the tool's window with TTF_IDISHWND, else an id
    RECT rect;           // in hwnd's client coordinates, for tools that are not windows
    HINSTANCE hinst = nullptr;
    wchar_t* lpszText = nullptr; // text, LPSTR_TEXTCALLBACKW, or a string resource id with hinst
    LPARAM lParam = 0;
    void* lpReserved = nullptr;
};
// The smallest record size accepted: up to and including the text.
inline constexpr UINT kSmallestToolInfo = offsetof(TOOLINFOW, lParam);

struct NMTTDISPINFOW {
    NMHDR hdr;
    wchar_t* lpszText = nullptr;
    wchar_t szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};

class ToolTipControl : public Window {
public:
    using Window::Window;
    BOOL AddTool(const TOOLINFOW* tool) {
        return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(tool)) ? TRUE : FALSE;
    }
    void DelTool(const TOOLINFOW* tool) { SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(tool)); }
    void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    // The text shown now; empty while hidden.
    std::wstring ShownText() const { return IsWindowVisible() ? GetWindowText() : std::wstring(); }
};
