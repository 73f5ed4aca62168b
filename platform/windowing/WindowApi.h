#pragma once
// The calls of the window tree: classes, creation, geometry, visibility,
// text, styles, relations, focus, capture and scroll bars.
//
// Windows exist only as state: nothing is shown on a display. A window
// belongs to the thread that created it; calls that change a window are made
// on that thread (from another thread they fail), while other threads talk to
// it through SendMessage and PostMessage. Destroying a window destroys its
// children: WM_DESTROY reaches the window first and then its descendants, and
// WM_NCDESTROY reaches the descendants before the window itself.
//
// Painting happens only when something asks for pixels (see Painting.h):
// InvalidateRect marks a window, UpdateWindow does not paint.
#include "platform/windowing/WindowProcedure.h"

#include <string>
#include <vector>

struct WNDCLASSEX {
    UINT cbSize = sizeof(WNDCLASSEX);
    UINT style = 0;
    WNDPROC lpfnWndProc;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr; // a brush, or a system colour index + 1
    const wchar_t* lpszMenuName = nullptr;
    const wchar_t* lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};

// Class names compare without regard to case. The standard control classes
// are always registered. 0 when the name is taken.
ATOM RegisterClassEx(const WNDCLASSEX* windowClass);
BOOL GetClassInfoEx(HINSTANCE instance, const wchar_t* className, WNDCLASSEX* windowClass);
int GetClassName(HWND hwnd, wchar_t* buffer, int size);
std::wstring GetClassName(HWND hwnd);

// Creates a window on the calling thread: WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to the parent (unless the
// window has WS_EX_NOPARENTNOTIFY) and, for WS_VISIBLE, WM_SHOWWINDOW.
// A child's rectangle is in its parent's client coordinates, a top-level
// window's in screen coordinates; CW_USEDEFAULT gives 0. Null when the class
// is unknown, the parent belongs to another thread, the window quota is used
// up, or the class answers -1 to WM_CREATE or FALSE to WM_NCCREATE. A child's
// id travels in `menu`.
HWND CreateWindowEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
inline HMENU MenuFromId(UINT_PTR id) {
    return reinterpret_cast<HMENU>(id);
}

// The procedure that the window calls now; SubclassWindow puts a new one in
// front and answers the one it replaces, which the new one calls for what it
// does not handle. Empty when the window is not the caller's.
WNDPROC GetWindowProcedure(HWND hwnd);
WNDPROC SubclassWindow(HWND hwnd, const WNDPROC& procedure);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// GWL_STYLE and GWL_EXSTYLE send WM_STYLECHANGING and WM_STYLECHANGED; the
// frame is recalculated only by SetWindowPos with SWP_FRAMECHANGED.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Maps points from one window's client coordinates to another's (null: the
// screen); answers the offset as low word x, high word y.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
inline int MapWindowPoints(HWND from, HWND to, RECT* rect) {
    return MapWindowPoints(from, to, reinterpret_cast<POINT*>(rect), 2);
}

// Answers whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
// Visible when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
// Answers whether the window was disabled before. Disabling the window that
// has the focus (or an ancestor of it) takes the focus away.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

BOOL SetWindowText(HWND hwnd, const wchar_t* text);
int GetWindowText(HWND hwnd, wchar_t* buffer, int size);
int GetWindowTextLength(HWND hwnd);
std::wstring GetWindowText(HWND hwnd);

HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetDlgItemText(HWND parent, int id, const wchar_t* text);

HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT relation);
// True when `hwnd` is a descendant of `parent` through child windows.
BOOL IsChild(HWND parent, HWND hwnd);
// The child windows in z-order (topmost first); with `deep`, every descendant.
std::vector<HWND> ChildWindows(HWND parent, bool deep = false);
// The calling thread's top-level windows that the window owns (its popups and tooltips).
std::vector<HWND> OwnedWindows(HWND owner);

inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
// The child (or the parent itself) at a point in the parent's client coordinates.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);

BOOL SetWindowContextHelpId(HWND hwnd, DWORD contextId);
DWORD GetWindowContextHelpId(HWND hwnd);

// The keyboard focus of the calling thread. The window losing the focus gets
// WM_KILLFOCUS (wParam: the new window) before the new one gets WM_SETFOCUS
// (wParam: the old window); GetFocus already names the new window while the
// old one handles its WM_KILLFOCUS. Answers the window that had the focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
// Negative while the key is down, as the thread's removed messages tell.
SHORT GetKeyState(int virtualKey);
// The screen position of the last mouse message the thread removed.
BOOL GetCursorPos(POINT* point);
DWORD GetMessagePos();

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

int GetSystemMetrics(int index);
// Grows a client rectangle by the frame that windows of these styles get.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// Rectangle helpers.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* result, const RECT* a, const RECT* b);
inline LONG Width(const RECT& rect) {
    return rect.right - rect.left;
}
inline LONG Height(const RECT& rect) {
    return rect.bottom - rect.top;
}
int MulDiv(int number, int numerator, int denominator);
