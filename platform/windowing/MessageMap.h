#pragma once
// Message-map helpers beyond the message-range table of WindowImpl.h:
// reflection of a child's notifications back to the child (as OCM_ messages),
// with the default handling of reflected messages a control does not handle.
#include "platform/threading/WindowImpl.h"
#include "platform/windowing/WindowTypes.h"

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
