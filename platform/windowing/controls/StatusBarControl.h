#pragma once
// The status bar class ("msctls_statusbar32"): panes given by their right
// edges (-1: to the right end), each with a text, an icon and a tip text.
// At creation it takes its parent's width and its own height at the bottom.
// MultiPaneStatusBar addresses the panes by ids of the caller's choosing.
#include "platform/windowing/Window.h"

#include <string>
#include <vector>

inline constexpr const wchar_t* kStatusBarClass = L"msctls_statusbar32";

inline constexpr DWORD SBARS_SIZEGRIP = 0x0100;
inline constexpr DWORD SBARS_TOOLTIPS = 0x0800;

inline constexpr UINT SB_SETPARTS = WM_USER + 4;
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
inline constexpr UINT SB_GETBORDERS = WM_USER + 7;
inline constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
inline constexpr UINT SB_SIMPLE = WM_USER + 9;
inline constexpr UINT SB_GETRECT = WM_USER + 10;
inline constexpr UINT SB_SETTEXTW = WM_USER + 11;
inline constexpr UINT SB_GETTEXTLENGTHW = WM_USER + 12;
inline constexpr UINT SB_GETTEXTW = WM_USER + 13;
inline constexpr UINT SB_ISSIMPLE = WM_USER + 14;
inline constexpr UINT SB_SETICON = WM_USER + 15;
inline constexpr UINT SB_SETTIPTEXTW = WM_USER + 17;
inline constexpr UINT SB_GETTIPTEXTW = WM_USER + 19;
inline constexpr UINT SB_GETICON = WM_USER + 20;

inline constexpr WPARAM SBT_NOBORDERS = 0x0100;
inline constexpr WPARAM SBT_POPOUT = 0x0200;
inline constexpr WPARAM SBT_OWNERDRAW = 0x1000;

class StatusBarControl : public Window {
public:
    using Window::Window;
    BOOL SetParts(int count, const int* edges) {
        return SendMessage(SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges)) ? TRUE
                                                                                                     : FALSE;
    }
    int GetParts(int count, int* edges) const {
        return static_cast<int>(
            SendMessage(SB_GETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges)));
    }
    // Horizontal border, vertical border, spacing between panes.
    BOOL GetBorders(int* borders) const {
        return SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)) ? TRUE : FALSE;
    }
    BOOL SetText(int pane, const wchar_t* text, WPARAM flags = 0) {
        return SendMessage(SB_SETTEXTW, static_cast<WPARAM>(pane) | flags, reinterpret_cast<LPARAM>(text))
                   ? TRUE
                   : FALSE;
    }
    std::wstring GetText(int pane) const;
    BOOL SetIcon(int pane, HICON icon) {
        return SendMessage(SB_SETICON, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(icon)) ? TRUE
                                                                                                  : FALSE;
    }
    HICON GetIcon(int pane) const {
        return reinterpret_cast<HICON>(SendMessage(SB_GETICON, static_cast<WPARAM>(pane)));
    }
    void SetTipText(int pane, const wchar_t* text) {
        SendMessage(SB_SETTIPTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
    }
    std::wstring GetTipText(int pane) const;
};

// A status bar whose panes are known by ids: the first pane takes the room
// left by the others, which are sized to their texts when set with SetPanes.
// Thread: the window's thread. The ids live in this object.
class MultiPaneStatusBar : public StatusBarControl {
public:
    using StatusBarControl::StatusBarControl;
    // Registers the panes; with `setText` each pane starts with its id as text.
    BOOL SetPanes(const int* ids, int count, bool setText = true);
    int GetPaneIndexFromID(int id) const;
    BOOL SetPaneText(int id, const wchar_t* text, WPARAM flags = 0);
    std::wstring GetPaneText(int id) const;
    BOOL SetPaneIcon(int id, HICON icon);
    BOOL SetPaneTipText(int id, const wchar_t* text);

private:
    std::vector<int> m_ids;
};
