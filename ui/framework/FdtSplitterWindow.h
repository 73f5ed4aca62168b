#pragma once
// The vertical splitter of a control: the navigation tree in the left pane,
// the current view in the right one. It keeps the splitter's defaults except
// that the bar is dragged as an outline, a double click leaves the bar where
// it is, and the view is hidden and shown again after a drag so that it
// repaints whole. The panes' notifications are forwarded to the splitter's
// parent.
//
// Thread: the control's window thread. Owner: the control shell (a member).
#include "platform/windowing/controls/SplitterWindow.h"

class CFdtSplitterWindow : public SplitterWindow {
public:
    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    WindowClassInfo GetWindowClassInfo() const override;
};
