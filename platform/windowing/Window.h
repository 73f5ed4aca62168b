/*
 * Holds one window handle and forwards its methods to the global calls of the same purpose. The
 * leading "::" matters, because many members hide a global function of the same name and would
 * otherwise be picked instead. IsWindow, DestroyWindow and PostMessage answer FALSE for a null
 * handle themselves; the other forwarding methods pass it on. There is no destructor, so the
 * window outlives the wrapper.
 */
#pragma once
// A window handle with the calls on it, for classes that work with windows
// they do not own (the role of a plain window wrapper). Copying it copies
// the handle only.
//
// Thread: the window's thread for calls that change it.
#include "platform/windowing/Gdi.h"
#include "platform/windowing/WindowApi.h"

#include <string>
#include <utility>

class Window {
public:
    // Not explicit, so a plain HWND can be given where a Window is expected.
    Window(HWND hwnd = nullptr) : m_hWnd(hwnd) {}

    HWND Hwnd() const { return m_hWnd; }
    // Lets a Window stand in for an HWND in the global calls. Tested as a condition it tells only
    // that a handle is held; IsWindow asks whether the window exists.
    operator HWND() const { return m_hWnd; }
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    // Leaves the wrapper null; the window itself is untouched.
    HWND Detach() { return std::exchange(m_hWnd, nullptr); }

    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    // The handle is kept after the window is gone; Detach or Attach replaces it.
    BOOL DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return m_hWnd ? ::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
    }

    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    // Turns corners into a size: {10, 20, 110, 70} moves to 10, 20 with 100 by 50.
    BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE) {
        return ::MoveWindow(m_hWnd, rect.left, rect.top, Width(rect), Height(rect), repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
    }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }

    std::wstring GetWindowText() const { return ::GetWindowText(m_hWnd); }
    BOOL SetWindowText(const wchar_t* text) { return ::SetWindowText(m_hWnd, text); }
    // The wrapper keeps no record of the font; GetFont asks the window again by message.
    void SetFont(HFONT font, BOOL redraw = TRUE) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }

    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    RECT WindowRect() const {
        RECT rect;
        ::GetWindowRect(m_hWnd, &rect);
        return rect;
    }
    RECT ClientRect() const {
        RECT rect;
        ::GetClientRect(m_hWnd, &rect);
        return rect;
    }

    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    // Answers whether the style changed; with flags, SetWindowPos runs with them.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) {
        return Modify(GWL_STYLE, remove, add, flags);
    }
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) {
        return Modify(GWL_EXSTYLE, remove, add, flags);
    }

protected:
    HWND m_hWnd;

private:
    // Bits are removed before others are added, so a bit named in both ends up set: 5 with 1
    // removed and 3 added gives 7.
    BOOL Modify(int index, DWORD remove, DWORD add, UINT flags) {
        const DWORD before = static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, index));
        const DWORD after = (before & ~remove) | add;
        // An unchanged style returns early, so no style messages are sent and SetWindowPos does
        // not run, even when flags were given.
        if (before == after)
            return FALSE;
        ::SetWindowLongPtr(m_hWnd, index, static_cast<LONG_PTR>(after));
        // The fixed flags hold size, position, z-order and activation, so the zeros are ignored
        // and only the caller's flags take effect. Pass SWP_FRAMECHANGED when the change affects
        // the frame, as setting the style does not recalculate it.
        if (flags)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
        return TRUE;
    }
};
