/*
 * Plays user input by posting window messages and running the message loop until it is idle after
 * each one. That wait matters: the next step is routed by the capture, focus, held keys and window
 * layout that the previous one left behind. Mouse actions are turned into screen points and then
 * routed to a target window, while keys go to the focus window. Call it on the thread that owns
 * the windows, since the input state it reads is per thread.
 */
#include "platform/windowing/InputSimulation.h"

#include "platform/threading/Thread.h"

#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/WindowApi.h"
#include "platform/windowing/WindowClasses.h"

#include <cwctype>

namespace input {
namespace {

// The window a mouse message at a screen point goes to, and the point in its client coordinates.
HWND MouseTarget(HWND origin, POINT screen, POINT& local) {
    // A captured window gets the message wherever the point lies, with no hit test and no check
    // that it is enabled.
    HWND target = GetCapture();
    if (!target) {
        target = origin;
        // Goes down one level of children at a time, converting the screen point afresh for each
        // parent, until no deeper child contains it. Invisible children are skipped but disabled
        // ones are found, which the climb below relies on.
        for (;;) {
            POINT at = screen;
            ScreenToClient(target, &at);
            const HWND child = ChildWindowFromPointEx(target, at, CWP_SKIPINVISIBLE);
            if (!child || child == target)
                break;
            target = child;
        }
        // Windows that let the mouse through, or that are disabled, hand it up.
        while (target && target != origin &&
               (SendMessage(target, WM_NCHITTEST, 0, PointToLParam(screen.x, screen.y)) == HTTRANSPARENT ||
                !IsWindowEnabled(target))) {
            // The climb ends at origin at the latest. For a disabled button in an enabled dialog
            // the dialog gets the click; if origin itself is disabled, the input is dropped.
            target = GetParent(target);
        }
        if (target && !IsWindowEnabled(target))
            return nullptr;
    }
    local = screen;
    ScreenToClient(target, &local);
    return target;
}

// A press on a scroll bar goes to the frame of the window (non-client), with the screen point.
UINT NonClientMessage(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return WM_NCLBUTTONDOWN;
    case WM_LBUTTONUP:
        return WM_NCLBUTTONUP;
    default:
        return 0;
    }
}

void PostMouse(HWND origin, POINT screen, UINT message, WPARAM keys) {
    POINT local;
    const HWND target = MouseTarget(origin, screen, local);
    if (!target)
        return;
    // With a capture the hit test is skipped and the message stays a client one, so a drag that
    // leaves the window still reaches its holder.
    const LRESULT hit =
        GetCapture() ? HTCLIENT : SendMessage(target, WM_NCHITTEST, 0, PointToLParam(screen.x, screen.y));
    // Only left-button messages have a non-client form here. Moves and right clicks over a scroll
    // bar return 0 from NonClientMessage and go out as client messages.
    if ((hit == HTVSCROLL || hit == HTHSCROLL) && NonClientMessage(message))
        PostMessage(target, NonClientMessage(message), static_cast<WPARAM>(hit),
                    PointToLParam(screen.x, screen.y));
    else
        PostMessage(target, message, keys, PointToLParam(local.x, local.y));
    RunUntilIdle();
}

POINT ToScreen(HWND hwnd, POINT point) {
    ClientToScreen(hwnd, &point);
    return point;
}

POINT Middle(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The client rectangle starts at (0, 0), so right and bottom are its width and height: 101 by
    // 20 gives (50, 10).
    return {client.right / 2, client.bottom / 2};
}

WPARAM HeldKeys() {
    // GetKeyState is negative for a held key, so a KeyDown of Shift that is still in force adds
    // MK_SHIFT to later mouse messages.
    return (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0);
}

bool HasDoubleClicks(HWND hwnd) {
    const auto state = windowing::FindOwn(hwnd);
    return state && (state->windowClass->style & CS_DBLCLKS);
}

void PostKey(UINT message, WPARAM key, LPARAM lParam) {
    const HWND focus = GetFocus();
    // Without a focus window the key is posted to the thread itself, so the message loop still
    // receives it, with a null window.
    if (focus)
        PostMessage(focus, message, key, lParam);
    else
        PostThreadMessage(GetCurrentThreadId(), message, key, lParam);
    RunUntilIdle();
}

constexpr LPARAM kKeyDownFlags = 1;
// In a key message's lParam the low word is the repeat count, 1 here; bit 30 says that the key was
// down before and bit 31 that it is being released.
constexpr LPARAM kKeyUpFlags = static_cast<LPARAM>(0xC0000001u);

// The character a key types, 0 for none.
wchar_t CharacterOf(UINT key, bool shift) {
    // Virtual-key codes of letters equal their upper-case characters, so only the unshifted case
    // needs converting: 'A' (65) becomes 'a' (97). Shift has no effect on digits.
    if (key >= 'A' && key <= 'Z')
        return static_cast<wchar_t>(shift ? key : key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return static_cast<wchar_t>(key);
    switch (key) {
    case VK_SPACE:
        return L' ';
    case VK_TAB:
        return L'\t';
    case VK_RETURN:
        return L'\r';
    case VK_BACK:
        return L'\b';
    case VK_ESCAPE:
        return 0x1B;
    default:
        return 0;
    }
}

// Gives 0 for characters it has no key for, such as punctuation; Type still delivers these through
// WM_CHAR.
UINT KeyOf(wchar_t c) {
    if (std::iswalpha(c))
        return static_cast<UINT>(std::towupper(c)) & 0xFF;
    if (c >= L'0' && c <= L'9')
        return static_cast<UINT>(c);
    if (c == L' ')
        return VK_SPACE;
    return 0;
}

} // namespace

void MouseMove(HWND hwnd, POINT point) {
    PostMouse(hwnd, ToScreen(hwnd, point), WM_MOUSEMOVE, HeldKeys());
}

void Click(HWND hwnd, POINT point) {
    // Converted once, so all three messages aim at the same screen point even if a handler moves
    // the window in between.
    const POINT screen = ToScreen(hwnd, point);
    PostMouse(hwnd, screen, WM_MOUSEMOVE, HeldKeys());
    PostMouse(hwnd, screen, WM_LBUTTONDOWN, MK_LBUTTON | HeldKeys());
    PostMouse(hwnd, screen, WM_LBUTTONUP, HeldKeys());
}

void Click(HWND hwnd) {
    PressLeftButton(hwnd);
    ReleaseLeftButton(hwnd);
}

void PressLeftButton(HWND hwnd) {
    const POINT screen = ToScreen(hwnd, Middle(hwnd));
    PostMouse(hwnd, screen, WM_MOUSEMOVE, HeldKeys());
    PostMouse(hwnd, screen, WM_LBUTTONDOWN, MK_LBUTTON | HeldKeys());
}

void ReleaseLeftButton(HWND hwnd) {
    // The middle is measured again here, so the release follows a window that moved or resized
    // while pressed.
    PostMouse(hwnd, ToScreen(hwnd, Middle(hwnd)), WM_LBUTTONUP, HeldKeys());
}

void DoubleClick(HWND hwnd, POINT point) {
    const POINT screen = ToScreen(hwnd, point);
    PostMouse(hwnd, screen, WM_LBUTTONDOWN, MK_LBUTTON | HeldKeys());
    PostMouse(hwnd, screen, WM_LBUTTONUP, HeldKeys());
    POINT local;
    // The target is looked up again because the first click may have changed the windows. A class
    // without CS_DBLCLKS gets a second plain press instead of a double-click message.
    const HWND target = MouseTarget(hwnd, screen, local);
    PostMouse(hwnd, screen, target && HasDoubleClicks(target) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN,
              MK_LBUTTON | HeldKeys());
    PostMouse(hwnd, screen, WM_LBUTTONUP, HeldKeys());
}

void RightClick(HWND hwnd, POINT point) {
    const POINT screen = ToScreen(hwnd, point);
    PostMouse(hwnd, screen, WM_MOUSEMOVE, HeldKeys());
    PostMouse(hwnd, screen, WM_RBUTTONDOWN, MK_RBUTTON | HeldKeys());
    PostMouse(hwnd, screen, WM_RBUTTONUP, HeldKeys());
}

void Wheel(HWND hwnd, POINT point, int delta) {
    const POINT screen = ToScreen(hwnd, point);
    // The wheel goes to the focus window, not the one under the point; hwnd only stands in when
    // nothing has the focus.
    const HWND focus = GetFocus() ? GetFocus() : hwnd;
    // Wheel messages carry screen coordinates, as the input tracking expects. The cast keeps a
    // negative delta's bits in the high word: -120 is stored as 0xFF88.
    PostMessage(focus, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(HeldKeys()), static_cast<WORD>(delta)),
                PointToLParam(screen.x, screen.y));
    RunUntilIdle();
}

void Drag(HWND hwnd, POINT from, POINT to) {
    const POINT start = ToScreen(hwnd, from);
    const POINT end = ToScreen(hwnd, to);
    PostMouse(hwnd, start, WM_MOUSEMOVE, HeldKeys());
    PostMouse(hwnd, start, WM_LBUTTONDOWN, MK_LBUTTON | HeldKeys());
    // The halfway move gives the target a move with the button down before the final position.
    // From (10, 10) to (30, 50) it lies at (20, 30).
    PostMouse(hwnd, {(start.x + end.x) / 2, (start.y + end.y) / 2}, WM_MOUSEMOVE, MK_LBUTTON | HeldKeys());
    PostMouse(hwnd, end, WM_MOUSEMOVE, MK_LBUTTON | HeldKeys());
    PostMouse(hwnd, end, WM_LBUTTONUP, HeldKeys());
}

void KeyDown(UINT key, Modifiers modifiers) {
    // Modifiers go down before the key and, in KeyUp, come up after it, so handlers see them held
    // for both key messages.
    if (modifiers.control)
        PostKey(WM_KEYDOWN, VK_CONTROL, kKeyDownFlags);
    if (modifiers.shift)
        PostKey(WM_KEYDOWN, VK_SHIFT, kKeyDownFlags);
    PostKey(WM_KEYDOWN, key, kKeyDownFlags);
}

void KeyUp(UINT key, Modifiers modifiers) {
    PostKey(WM_KEYUP, key, kKeyUpFlags);
    if (modifiers.shift)
        PostKey(WM_KEYUP, VK_SHIFT, kKeyUpFlags);
    if (modifiers.control)
        PostKey(WM_KEYUP, VK_CONTROL, kKeyUpFlags);
}

void Press(UINT key, Modifiers modifiers) {
    KeyDown(key, modifiers);
    wchar_t character = CharacterOf(key, modifiers.shift);
    // Control with a letter types a control character whether or not Shift is held: 'C' gives 67 -
    // 65 + 1 = 3.
    if (modifiers.control && key >= 'A' && key <= 'Z')
        character = static_cast<wchar_t>(key - 'A' + 1);
    if (character)
        PostKey(WM_CHAR, character, kKeyDownFlags);
    KeyUp(key, modifiers);
}

void Type(std::wstring_view text) {
    for (const wchar_t c : text) {
        const UINT key = KeyOf(c);
        // Shift is pressed only around upper-case letters, one at a time; the exact character
        // travels in WM_CHAR.
        const bool shift = std::iswupper(c) != 0;
        if (shift)
            PostKey(WM_KEYDOWN, VK_SHIFT, kKeyDownFlags);
        PostKey(WM_KEYDOWN, key, kKeyDownFlags);
        PostKey(WM_CHAR, c, kKeyDownFlags);
        PostKey(WM_KEYUP, key, kKeyUpFlags);
        if (shift)
            PostKey(WM_KEYUP, VK_SHIFT, kKeyUpFlags);
    }
}

void Tab(bool shift) {
    Press(VK_TAB, {shift, false});
}

} // namespace input
