/*
 * Filters the splitter's messages before the base class sees them: double clicks stop here, pane
 * notifications go to the parent window, and everything else, the button release included, still
 * reaches SplitterWindow.
 */
#include "ui/framework/FdtSplitterWindow.h"

WindowClassInfo CFdtSplitterWindow::GetWindowClassInfo() const {
    // Windows sends WM_LBUTTONDBLCLK only to classes with CS_DBLCLKS; without it the second press
    // would arrive as another WM_LBUTTONDOWN and go to the base class.
    return {L"WTL_SplitterWindow", nullptr, CS_DBLCLKS, SystemColorBackground(COLOR_WINDOW)};
}

void CFdtSplitterWindow::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              LRESULT& result, bool& handled) {
    if (message == WM_LBUTTONDBLCLK) {
        handled = true;
        result = 0;
        return;
    }
    // The panes' notifications go on to the control, which reflects them back
    // to the pane that sent them.
    if (message == WM_NOTIFY || message == WM_COMMAND) {
        handled = true;
        // Sent rather than posted, so that the parent's answer can be returned to the pane.
        result = ::SendMessage(::GetParent(hwnd), message, wParam, lParam);
        return;
    }
    if (message == WM_LBUTTONUP) {
        const HWND view = GetSplitterPane(SPLIT_PANE_RIGHT);
        if (view && ::IsWindow(view)) {
            ::ShowWindow(view, SW_HIDE);
            ::ShowWindow(view, SW_SHOW);
        }
    }
    SplitterWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
}
