#pragma once
// The IP address class ("SysIPAddress32"): four fields of up to three digits,
// each a child edit. A dot or a third digit moves on to the next field. The
// control passes its fields' EN_SETFOCUS, EN_KILLFOCUS and EN_CHANGE on to
// its parent under its own id; a field's value above 255 becomes 255 when
// the field is left.
#include "platform/windowing/Window.h"

inline constexpr const wchar_t* kIpAddressClass = L"SysIPAddress32";

inline constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
inline constexpr UINT IPM_SETADDRESS = WM_USER + 101;
inline constexpr UINT IPM_GETADDRESS = WM_USER + 102;
inline constexpr UINT IPM_SETFOCUS = WM_USER + 104;
inline constexpr UINT IPM_ISBLANK = WM_USER + 105;

constexpr DWORD MAKEIPADDRESS(BYTE a, BYTE b, BYTE c, BYTE d) {
    return (static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(b) << 16) | (static_cast<DWORD>(c) << 8) | d;
}

class IpAddressControl : public Window {
public:
    using Window::Window;
    void SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
    // Answers the number of fields that are not blank.
    int GetAddress(DWORD* address) const {
        return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(address)));
    }
    void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
    BOOL IsBlank() const { return SendMessage(IPM_ISBLANK) ? TRUE : FALSE; }
};
