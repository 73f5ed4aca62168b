/*
 * Shows the progress of a running check as a line of text above a bar, both plain child windows of
 * a dialog view. The children are made at WM_INITDIALOG, placed again at WM_SIZE and destroyed at
 * WM_DESTROY. Outside that span their handles are null, and the setters and the resize do nothing.
 */
#include "online_ui/ConsistencyView.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/controls/ProgressBarControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "ui/framework/FrameDialogs.h"

namespace online_ui {

namespace {
constexpr int kMargin = 20;
constexpr int kBarHeight = 20;

HWND CreateChild(const wchar_t* className, HWND parent, const RECT& rect) {
    return CreateWindowEx(0, className, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
}

void Move(HWND window, const RECT& rect) {
    ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}
} // namespace

CConsistencyView::CConsistencyView() : CApplicationViewBase(kApplicationViewDialog) {}

// A text set while the status window does not exist is dropped, not kept: OnInitDialog starts with
// an empty line.
void CConsistencyView::SetText(const std::wstring& text) {
    if (m_status)
        ::SetWindowText(m_status, text.c_str());
}

void CConsistencyView::SetProgress(int position) {
    if (m_progress)
        ProgressBarControl(m_progress).SetPos(position);
}

void CConsistencyView::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result, bool& handled) {
    switch (message) {
    case WM_INITDIALOG:
        // The base class sets the dialog up before the children are added. This case returns at
        // once, so the base does not get the message a second time below.
        CApplicationViewBase::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
        OnInitDialog();
        return;
    case WM_SIZE:
        OnSize();
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    default:
        break;
    }
    CApplicationViewBase::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    if (!handled)
        handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
}

void CConsistencyView::Place(RECT& status, RECT& progress) const {
    RECT client{0, 0, 0, 0};
    ::GetClientRect(Hwnd(), &client);
    const int centre = (client.top + client.bottom - kBarHeight) / 2;
    progress = {client.left + kMargin, centre, client.right - kMargin, centre + kBarHeight};
    status = {client.left + kMargin, centre - kBarHeight, client.right - kMargin, centre};
}

void CConsistencyView::OnInitDialog() {
    RECT status{};
    RECT progress{};
    Place(status, progress);
    m_progress = CreateChild(kProgressBarClass, Hwnd(), progress);
    if (m_progress) {
        ProgressBarControl bar(m_progress);
        bar.ShowWindow(SW_SHOW);
        // The low word is the minimum and the high word the maximum, so positions count as
        // percent.
        bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        bar.SetPos(0);
    }
    m_status = CreateChild(kStaticClass, Hwnd(), status);
    if (m_status) {
        ::SendMessage(m_status, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        ::SetWindowText(m_status, L"");
        ::ShowWindow(m_status, SW_SHOW);
    }
    ::InvalidateRect(Hwnd(), nullptr, TRUE);
    ::UpdateWindow(Hwnd());
}

void CConsistencyView::OnSize() {
    // A WM_SIZE that comes before the children exist has nothing to move; OnInitDialog places them
    // by the client area of that moment.
    if (!m_progress || !m_status)
        return;
    RECT status{};
    RECT progress{};
    Place(status, progress);
    Move(m_progress, progress);
    Move(m_status, status);
}

void CConsistencyView::OnDestroy() {
    // Each handle is set to null so that a later SetText, SetProgress or WM_SIZE does not reach a
    // destroyed window.
    for (HWND* window : {&m_progress, &m_status}) {
        if (*window)
            ::DestroyWindow(*window);
        *window = nullptr;
    }
}

} // namespace online_ui
