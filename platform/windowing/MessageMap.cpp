/*
 * Passes a message about a child on to that child, and sends controls' notifications to their
 * parents. ReflectNotifications finds the sender through SenderOf and forwards the message raised
 * by OCM__BASE; DefaultReflectionHandler takes the same offset off again, so the two must agree on
 * it. NotifyCommand and NotifyParentOf use SendMessage, so the parent's handling, and a reflection
 * it starts, finish before they return.
 */
#include "platform/windowing/MessageMap.h"

#include "platform/windowing/ControlRecords.h"
#include "platform/windowing/WindowApi.h"

namespace {

// The child a notification came from, or null when it is not a notification.
HWND SenderOf(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsControlColorMessage(message))
        return reinterpret_cast<HWND>(lParam);
    switch (message) {
    case WM_COMMAND:
        // Null for commands from a menu or an accelerator, which therefore stay with the parent.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_PARENTNOTIFY:
        // Creation and destruction carry the child's handle in lParam; a mouse press carries a
        // point there, so the high word is looked up as a control id instead.
        if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
            return reinterpret_cast<HWND>(lParam);
        return GetDlgItem(parent, HIWORD(wParam));
    case WM_DRAWITEM:
        return lParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_MEASUREITEM:
        // This structure holds no window handle, only the control's id.
        return lParam
                   ? GetDlgItem(parent,
                                static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID))
                   : nullptr;
    case WM_COMPAREITEM:
        return lParam ? reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
        return lParam ? reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Null when the window's own scroll bar sent the scroll, so that one is not reflected.
        return reinterpret_cast<HWND>(lParam);
    default:
        return nullptr;
    }
}

} // namespace

bool ReflectNotifications(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const HWND child = SenderOf(parent, message, wParam, lParam);
    if (!child || !IsWindow(child))
        return false;
    result = SendMessage(child, OCM__BASE + message, wParam, lParam);
    return true;
}

bool DefaultReflectionHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case OCM_COMMAND:
    case OCM_NOTIFY:
    case OCM_PARENTNOTIFY:
    case OCM_DRAWITEM:
    case OCM_MEASUREITEM:
    case OCM_COMPAREITEM:
    case OCM_DELETEITEM:
    case OCM_VKEYTOITEM:
    case OCM_CHARTOITEM:
    case OCM_HSCROLL:
    case OCM_VSCROLL:
    case OCM_CTLCOLORBTN:
    case OCM_CTLCOLORDLG:
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORLISTBOX:
    case OCM_CTLCOLORMSGBOX:
    case OCM_CTLCOLORSCROLLBAR:
    case OCM_CTLCOLORSTATIC:
        result = DefWindowProc(hwnd, message - OCM__BASE, wParam, lParam);
        return true;
    default:
        return false;
    }
}

void NotifyCommand(HWND control, WORD code) {
    const HWND parent = GetParent(control);
    // GetParent answers the owner for an owned popup; IsChild keeps the notification from going
    // there.
    if (parent && IsChild(parent, control))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                    reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParentOf(HWND control, NMHDR& header, UINT code) {
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    const HWND parent = GetParent(control);
    if (!parent || !IsChild(parent, control))
        return 0;
    // The receiver gets the caller's own header, so it can write answers into a larger structure
    // that begins with it.
    return SendMessage(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}
