#pragma once
// An IPv4 address parameter in the row form of the text control, with the
// four-field address window as value. The address is committed as a
// text-set event when the focus leaves the whole window, not when it moves
// between its fields. No factory of this system builds it.
// Thread: the control's window thread. Owner: whoever creates it; the
// address window's object belongs to the window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"

#include <memory>
#include <string>

class CFdtIPAddressControl : public CFdtControlBase, private IControlMessages {
public:
    CFdtIPAddressControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                         bool iconTooltips);
    ~CFdtIPAddressControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_label, text); }
    std::wstring GetTypeName() override { return L"FdtIPAddressControl"; }
    // Raises the conversion's error for an "enabled" or "visible" text that is no boolean.
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({m_label, m_icon, AddressWindow()}); }
    POINT GetPosition() override { return ItemPosition({m_label, m_icon, AddressWindow()}); }
    void SetPosition(int x, int y) override {
        MoveItem({m_label, m_icon, AddressWindow()}, GetPosition(), x, y);
    }

    void ShowControl(bool show);
    std::wstring GetAddressText() const;
    // Four numbers 0 to 255 joined by "."; anything else sets 0.0.0.0.
    void SetAddressText(const std::wstring& text);
    // The 32-bit value of an address text, first number highest; 0 for no address.
    static DWORD ToAddress(const std::wstring& text);
    static std::wstring ToText(DWORD address);
    HWND AddressWindow() const { return m_address ? m_address->Hwnd() : nullptr; }

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_address = nullptr; }
    void RaiseSetEvent();
    void UpdateStateIcon();

    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    CControlWindow* m_address = nullptr; // belongs to its window
    bool m_eventsBlocked = false;
    std::wstring m_valueText = L"0.0.0.0";
};
