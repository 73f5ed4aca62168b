#pragma once
// The focus cycle between the areas of a control: Tab on the last tab stop of
// one area enters the first tab stop of the next, Shift+Tab on the first
// enters the last of the previous one. Each control has one registrar (an
// empty member whose address identifies the control) with five slots: 0 the
// navigation tree, 1 the current view, 2 the action area, 3 and 4 unused. One
// WH_GETMESSAGE hook per thread serves every control of that thread; it lives
// while any window is registered.
//
// Thread: a control's window thread. The table and the hook belong to the
// thread that registers (thread-local), so controls on different threads
// never share them.
#include "platform/windowing/WindowTypes.h"

class CFocusCycle {
public:
    static constexpr int kSlots = 5;

    CFocusCycle() = default;
    CFocusCycle(const CFocusCycle&) = delete;
    CFocusCycle& operator=(const CFocusCycle&) = delete;
    ~CFocusCycle();

    // False for a slot outside 0-4 or when the hook cannot be installed; a
    // window already in the slot is replaced.
    bool RegisterWindow(int slot, HWND window);
    // Empties the slot; the registrar leaves the table when none of its
    // slots holds a live window, and the hook goes with the last registrar.
    void UnregisterWindow(int slot);
    // The window of the slot, or null.
    HWND GetWindow(int slot) const;

    static LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam);
    // Whether the calling thread has the hook installed (for tests and dumps).
    static bool IsHookInstalled();
};
