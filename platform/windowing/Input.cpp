// The input state of each thread: keyboard focus, mouse capture, the keys and
// buttons held down and the last mouse position, as the messages the thread
// removes from its queue tell them.
#include "platform/windowing/WindowState.h"

#include <array>

namespace {

struct ThreadInput {
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::array<BYTE, 256> keys{}; // bit 0x80: down
    POINT cursor;
};

// One instance per thread, so focus, capture and key state set on one thread are invisible to the
// others.
thread_local ThreadInput t_input;

constexpr BYTE kDown = 0x80;

void SetKey(UINT key, bool down) {
    // Codes beyond the 256-entry table are ignored. Only the down bit is changed; the other bits
    // of the entry stay as they were.
    if (key >= t_input.keys.size())
        return;
    if (down)
        t_input.keys[key] |= kDown;
    else
        t_input.keys[key] &= static_cast<BYTE>(~kDown);
}

void TrackMouse(const MSG& msg) {
    POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // Other mouse messages carry client coordinates, so they need the window to become the screen
    // position that cursor holds.
    if (msg.message != WM_MOUSEWHEEL) // wheel positions are already on the screen
        ClientToScreen(msg.hwnd, &point);
    t_input.cursor = point;
    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetKey(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        SetKey(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        SetKey(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        SetKey(VK_RBUTTON, false);
        break;
    default:
        break;
    }
}

} // namespace

namespace windowing {

void TrackInput(MSG& msg) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        SetKey(static_cast<UINT>(msg.wParam), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        SetKey(static_cast<UINT>(msg.wParam), false);
        break;
    default:
        // Mouse messages without a window are skipped because their point could not be converted.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd)
            TrackMouse(msg);
        break;
    }
    // Key and other messages get the last known mouse position too, after a mouse message has
    // updated it.
    msg.pt = t_input.cursor;
}

// Clears the state silently: no focus or capture message is sent to the window.
void ForgetWindow(HWND hwnd) {
    if (t_input.focus == hwnd)
        t_input.focus = nullptr;
    if (t_input.capture == hwnd)
        t_input.capture = nullptr;
}

} // namespace windowing

HWND SetFocus(HWND hwnd) {
    const HWND previous = t_input.focus;
    if (hwnd && !windowing::FindOwn(hwnd))
        return nullptr;
    if (hwnd == previous)
        return previous;
    // The new focus is stored before any message goes out, so a WM_KILLFOCUS handler that calls
    // GetFocus sees the new window. If that handler moves the focus elsewhere, the check below
    // suppresses the outdated WM_SETFOCUS. A null window just removes the focus.
    t_input.focus = hwnd;
    if (previous && windowing::FindOwn(previous))
        ::SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The old window may have moved the focus on while it lost it.
    if (hwnd && t_input.focus == hwnd && windowing::FindOwn(hwnd))
        ::SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    return t_input.focus;
}

HWND SetCapture(HWND hwnd) {
    const HWND previous = t_input.capture;
    if (!windowing::FindOwn(hwnd))
        return nullptr;
    t_input.capture = hwnd;
    // Capturing the same window again sends nothing. The old holder is looked up first because it
    // may no longer exist.
    if (previous && previous != hwnd && windowing::FindOwn(previous))
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

HWND GetCapture() {
    return t_input.capture;
}

BOOL ReleaseCapture() {
    const HWND previous = t_input.capture;
    // Cleared before the notification, so the handler finds no capture and may set a new one
    // without it being overwritten here.
    t_input.capture = nullptr;
    if (previous && windowing::FindOwn(previous))
        ::SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= static_cast<int>(t_input.keys.size()))
        return 0;
    // A held key gives -128, which has the sign bit set, so callers can test for a value below 0.
    // No toggle state is reported.
    return (t_input.keys[static_cast<std::size_t>(virtualKey)] & kDown) ? static_cast<SHORT>(-128) : 0;
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    *point = t_input.cursor;
    return TRUE;
}

DWORD GetMessagePos() {
    return static_cast<DWORD>(PointToLParam(t_input.cursor.x, t_input.cursor.y));
}
