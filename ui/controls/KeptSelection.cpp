/*
 * Replaces an edit's text without losing the user's selection: the constructor records it if the
 * edit has the focus, and the destructor restores it.
 */
#include "ui/controls/KeptSelection.h"

#include "platform/windowing/WindowApi.h"
#include "platform/windowing/controls/EditControl.h"

#include <algorithm>

CKeptSelection::CKeptSelection(HWND edit) {
    // Without the focus m_edit stays unset and nothing is restored.
    if (!edit || ::GetFocus() != edit)
        return;
    m_edit = edit;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&m_from), reinterpret_cast<LPARAM>(&m_to));
}

CKeptSelection::~CKeptSelection() {
    if (!m_edit || !::IsWindow(m_edit))
        return;
    const auto length = static_cast<DWORD>(std::max(::GetWindowTextLength(m_edit), 0));
    // A selection from 3 to 8 becomes 3 to 5 in a text of 5.
    const DWORD from = std::min(m_from, length);
    const DWORD to = std::min(m_to, length);
    ::SendMessage(m_edit, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
    ::SendMessage(m_edit, EM_SCROLLCARET, 0, 0);
}

bool CKeptSelection::ShowText(HWND edit, const std::wstring& text) {
    // Equal text is not written again, which spares a change notification.
    if (!::IsWindow(edit) || ::GetWindowText(edit) == text)
        return false;
    const CKeptSelection kept(edit);
    ::SetWindowText(edit, text.c_str());
    return true;
}
