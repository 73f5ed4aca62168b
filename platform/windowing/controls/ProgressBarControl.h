/*
 * Defines the progress bar's messages and a thin wrapper that sends them, so range and position
 * live in the window and not in the wrapper.
 */
#pragma once
// The progress bar class ("msctls_progress32"): a range and a position.
#include "platform/windowing/Window.h"

inline constexpr const wchar_t* kProgressBarClass = L"msctls_progress32";

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

class ProgressBarControl : public Window {
public:
    using Window::Window;
    // Uses the 32-bit message, since PBM_SETRANGE carries only 16 bits per limit and could not
    // pass a negative one.
    void SetRange(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
    // Answers the position before the change.
    int SetPos(int position) {
        return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
    }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};
