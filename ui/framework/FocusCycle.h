#pragma once
// The windows of one control between which Tab moves the keyboard focus:
// slot 0 the navigation tree, 1 the current view, 2 the action area.
// Thread: the control's window thread. Owner: the control shell (a member).
#include "platform/windowing/WindowTypes.h"

#include <array>

class CFocusCycle {
public:
    static constexpr int kSlots = 5;

    // False for a slot outside 0 to 4.
    bool RegisterWindow(int slot, HWND window);
    void UnregisterWindow(int slot);
    HWND GetWindow(int slot) const;

private:
    std::array<HWND, kSlots> m_windows{};
};
