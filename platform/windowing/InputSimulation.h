#pragma once
// What a user does, as the messages it causes: each call posts the message
// sequence through the calling thread's queue (so hooks see it), one message
// at a time, and runs the messages until idle after each, so that a control
// that takes the focus or the mouse capture receives what follows.
//
// Mouse input goes to the window that captured the mouse, else to the
// deepest visible window under the point (a window that lets the mouse
// through, like a plain static, passes it to its parent; a disabled one to
// its nearest enabled ancestor). A press on a window's scroll bar arrives as
// WM_NCLBUTTONDOWN, which pages towards the press. Keyboard input goes to the
// focus window.
// Typing posts WM_KEYDOWN, WM_CHAR and WM_KEYUP itself, so a loop that calls
// TranslateMessage never doubles a character.
//
// Thread: the windows' thread.
#include "platform/windowing/WindowTypes.h"

#include <string_view>

namespace input {

struct Modifiers {
    bool shift = false;
    bool control = false;
};

// Points are in the client coordinates of `hwnd`.
void Click(HWND hwnd, POINT point);
void DoubleClick(HWND hwnd, POINT point);
void RightClick(HWND hwnd, POINT point);
void MouseMove(HWND hwnd, POINT point);
// Wheel turns go to the focus window; delta in WHEEL_DELTA steps, positive away from the user.
void Wheel(HWND hwnd, POINT point, int delta);
// Presses the left button at one point, moves to the other and releases it there.
void Drag(HWND hwnd, POINT from, POINT to);
// A click in the middle of the window.
void Click(HWND hwnd);
// The two halves of a click in the middle of the window, for what happens
// while the user holds the button down.
void PressLeftButton(HWND hwnd);
void ReleaseLeftButton(HWND hwnd);

void KeyDown(UINT key, Modifiers modifiers = {});
void KeyUp(UINT key, Modifiers modifiers = {});
// Down and up, with the character a printable key, Tab, Enter or Backspace types.
void Press(UINT key, Modifiers modifiers = {});
void Type(std::wstring_view text);
void Tab(bool shift = false);

} // namespace input
