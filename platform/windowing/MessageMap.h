#pragma once
// Message-map helpers beyond the message-range table of WindowImpl.h:
// tables for WM_COMMAND and WM_NOTIFY by code and id, and reflection of a
// child's notifications back to the child (as OCM_ messages), with the
// default handling of reflected messages a control does not handle.
//
// Maps chain by calling the next map when the first did not handle the
// message: the first match wins.
#include "platform/threading/WindowImpl.h"
#include "platform/windowing/WindowTypes.h"

#include <cstddef>

inline constexpr UINT kAnyCode = 0xFFFFFFFF;
inline constexpr UINT kAnyId = 0xFFFFFFFF;

// One line of a command map: the message (WM_COMMAND or OCM_COMMAND), the
// notification code and the control id (kAnyCode, kAnyId for all).
template <class Window> struct CommandMapEntry {
    using Handler = LRESULT (Window::*)(WORD code, WORD id, HWND control, bool& handled);
    UINT message;
    UINT code;
    UINT id;
    Handler handler;
};

// One line of a notification map: the message (WM_NOTIFY or OCM_NOTIFY) and the code.
template <class Window> struct NotifyMapEntry {
    using Handler = LRESULT (Window::*)(int id, NMHDR* header, bool& handled);
    UINT message;
    UINT code;
    Handler handler;
};

template <class Window, std::size_t N>
bool RouteCommand(Window& window, const CommandMapEntry<Window> (&map)[N], UINT message, WPARAM wParam,
                  LPARAM lParam, LRESULT& result, bool& handled) {
    const WORD code = HIWORD(wParam);
    const WORD id = LOWORD(wParam);
    for (const auto& entry : map) {
        if (entry.message != message || (entry.code != kAnyCode && entry.code != code) ||
            (entry.id != kAnyId && entry.id != id)) {
            continue;
        }
        handled = true;
        const LRESULT answer = (window.*entry.handler)(code, id, reinterpret_cast<HWND>(lParam), handled);
        if (handled) {
            result = answer;
            return true;
        }
    }
    return false;
}

template <class Window, std::size_t N>
bool RouteNotify(Window& window, const NotifyMapEntry<Window> (&map)[N], UINT message, WPARAM wParam,
                 LPARAM lParam, LRESULT& result, bool& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return false;
    for (const auto& entry : map) {
        if (entry.message != message || (entry.code != kAnyCode && entry.code != header->code))
            continue;
        handled = true;
        const LRESULT answer = (window.*entry.handler)(static_cast<int>(wParam), header, handled);
        if (handled) {
            result = answer;
            return true;
        }
    }
    return false;
}

// Sends a notification that a child sent to its parent back to that child,
// as the message number plus OCM__BASE: WM_COMMAND, WM_NOTIFY, WM_PARENTNOTIFY,
// WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM, WM_DELETEITEM, WM_VKEYTOITEM,
// WM_CHARTOITEM, WM_HSCROLL, WM_VSCROLL and the WM_CTLCOLOR family. True, with
// the child's answer as result, when the message was one of them and came
// from a child that still exists.
bool ReflectNotifications(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The handling a control gives the reflected messages it does not handle
// itself: the default handling of the original message. True for them.
bool DefaultReflectionHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Sends WM_COMMAND with a notification code to a control's parent.
void NotifyCommand(HWND control, WORD code);
// Sends WM_NOTIFY to a control's parent; the header's sender fields are filled in.
LRESULT NotifyParentOf(HWND control, NMHDR& header, UINT code);
