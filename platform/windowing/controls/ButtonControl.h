#pragma once
// The button class ("BUTTON"): push buttons, check boxes, radio buttons and
// group boxes. A click (button pressed and released inside, the space key, or
// BM_CLICK) toggles an automatic check box, or checks an automatic radio
// button and clears the others of its group, before BN_CLICKED goes to the
// parent.
#include "platform/windowing/ControlMessages.h"
#include "platform/windowing/Window.h"

inline constexpr const wchar_t* kButtonClass = L"BUTTON";

inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_NOTIFY = 0x4000;

class ButtonControl : public Window {
public:
    using Window::Window;
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void Click() { SendMessage(BM_CLICK); }
};
