#pragma once
// A refresh of the text of an edit the engineer may be typing in. The edit's
// set-text puts the caret before the first character, so the next keystrokes
// would land where nobody put them: a refresh that brings the text shown
// already leaves the edit untouched, and one that brings another text to the
// focused edit keeps its caret and selection, cut to the new length. An edit
// without the focus takes the text as the set-text leaves it.
// Thread: the edit's window thread. Owner: the stack frame of the refresh.
#include "platform/windowing/WindowTypes.h"

#include <string>

class CKeptSelection {
public:
    // Keeps nothing unless the edit has the focus.
    explicit CKeptSelection(HWND edit);
    // The kept caret and selection back, within the text the edit holds then.
    ~CKeptSelection();
    CKeptSelection(const CKeptSelection&) = delete;
    CKeptSelection& operator=(const CKeptSelection&) = delete;

    // The text into the edit as a refresh brings it; false when the edit
    // showed it already, and then nothing about the edit changed.
    static bool ShowText(HWND edit, const std::wstring& text);

private:
    HWND m_edit = nullptr; // the focused edit; null when nothing is kept
    DWORD m_from = 0;
    DWORD m_to = 0;
};
