#pragma once
// Thread message hooks: a WH_GETMESSAGE hook sees every message its thread
// removes from the queue (GetMessage, or PeekMessage with PM_REMOVE) before
// it is dispatched, and may change or clear it. The newest hook runs first;
// each passes the message on with CallNextHookEx.
//
// Thread: a hook belongs to one thread and runs only there. A hook removed
// while a chain runs is skipped from then on, but the chain can still pass
// on past it; the chain is looked up again after every hook call.
#include "platform/windowing/WindowTypes.h"

using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_GETMESSAGE = 3;
inline constexpr int HC_ACTION = 0;

// Only WH_GETMESSAGE hooks on one thread are supported: threadId 0 (all
// threads) and other hook kinds fail with null. The module is not used.
HHOOK SetWindowsHookEx(int kind, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the next live hook after `hook` on the calling thread's chain; 0 when
// there is none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
