#pragma once
// Relays the mouse messages of a thread to the tooltip controls of the views:
// a view registers its tooltip with the window whose children it serves, and
// one WH_GETMESSAGE hook per thread sends each mouse message to the first
// tooltip whose owner holds the window under the mouse. The hook is counted:
// each control takes one reference when it activates and gives it back when
// its window is destroyed. No instance is ever made.
//
// Thread: the controls' window thread. The hook, the count and the tooltip
// map belong to the thread that uses them (thread-local).
#include "platform/windowing/WindowTypes.h"

class CToolTipManager {
public:
    virtual ~CToolTipManager() = default;

    // Installs the hook when none is installed and counts one user; answers
    // whether a hook exists.
    static bool InstallHook();
    // Counts one user less; at zero (also when the count already was zero)
    // removes the hook and forgets every tooltip.
    static void RemoveHook();
    // False when the tooltip is already registered.
    static bool RegisterToolTip(HWND owner, HWND toolTip);
    // False when the tooltip was not registered.
    static bool UnregisterToolTip(HWND toolTip);

    static LRESULT HookProc(int code, WPARAM wParam, LPARAM lParam);
    static bool IsHookInstalled();
    static int RegisteredToolTipCount();
};
