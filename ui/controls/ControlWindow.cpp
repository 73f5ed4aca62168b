/*
 * Ties a control to its window without either outliving the other unnoticed. Messages go to the
 * handler while there is one; whichever side goes first cuts the link, and the window's final
 * message deletes the object.
 */
#include "ui/controls/ControlWindow.h"

#include "platform/windowing/controls/ButtonControl.h"

#include <utility>

CControlWindow* CControlWindow::Make(const wchar_t* className, const wchar_t* baseClass,
                                     IControlMessages* handler, HWND parent, const RECT& rect, DWORD style,
                                     DWORD exStyle) {
    auto* window = new CControlWindow(className, baseClass, handler);
    bool finished = false; // a window destroyed while it was made took its object along
    // Points into this stack frame, so it must be cleared before Make returns.
    window->m_finished = &finished;
    const bool made = window->Create(parent, rect, L"", style, exStyle) != nullptr;
    if (finished)
        return nullptr;
    window->m_finished = nullptr;
    if (made)
        return window; // owned by its window from here on
    delete window;
    return nullptr;
}

void CControlWindow::Release() {
    // Comes first so that messages sent during destruction no longer reach the control.
    m_handler = nullptr;
    if (::IsWindow(Hwnd()))
        ::DestroyWindow(Hwnd());
}

WindowClassInfo CControlWindow::GetWindowClassInfo() const {
    WindowClassInfo info;
    info.name = m_className;
    info.baseName = m_baseClass;
    return info;
}

void CControlWindow::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                          bool& handled) {
    if (m_handler)
        handled = m_handler->OnControlMessage(message, wParam, lParam, result);
}

void CControlWindow::OnFinalMessage(HWND) {
    // Detached before the call, so the handler is told only once.
    if (IControlMessages* handler = std::exchange(m_handler, nullptr))
        handler->OnControlWindowGone();
    if (m_finished)
        *m_finished = true;
    delete this;
}

bool CControlBox::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED && window)
        OnClicked(::SendMessage(window->Hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED);
    return false; // the box may be gone now: nothing after it
}

void CControlBox::Release() {
    // Cleared here because a released window no longer calls OnControlWindowGone; a second Release
    // then does nothing.
    if (CControlWindow* box = std::exchange(window, nullptr))
        box->Release();
}

HWND CControlBox::Hwnd() const {
    return window ? window->Hwnd() : nullptr;
}
