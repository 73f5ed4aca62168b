/*
 * Edits an IPv4 address in the native four-field control and reports it once the user has left all
 * four fields. The text form and the 32-bit value the window works with are converted by ToAddress
 * and ToText. m_valueText holds the last address received or sent, and OnControlMessage compares
 * the shown address with it to decide whether RaiseSetEvent has anything to report. Updates from
 * control data run with events blocked, so they are not sent back as user input.
 */
#include "ui/controls/FdtIPAddressControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/IpAddressControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/controls/KeptSelection.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <exception>
#include <utility>
#include <vector>

CFdtIPAddressControl::CFdtIPAddressControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                           bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips) {
    SetGeometry({CDefaultLabelWidth::Get(), 32, 0, 10, 150, 24, 10, 70, 24});
}

CFdtIPAddressControl::~CFdtIPAddressControl() {
    Destroy();
}

void CFdtIPAddressControl::Create() {
    if (IsAttached() || m_address)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const int x = CreateLabelAndIcon(parent, m_label, m_icon);
    m_address = CControlWindow::Make(L"ZelmarFdtIPAddress", kIpAddressClass, this, parent,
                                     {x, 0, x + m_controlWidth, m_controlHeight},
                                     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, WS_EX_CLIENTEDGE);
    if (m_address)
        UseGuiFont(m_address->Hwnd());
}

void CFdtIPAddressControl::Destroy() {
    if (IsAttached())
        return;
    DestroyIfWindow(m_label);
    DestroyIfWindow(m_icon);
    // Cleared before Release, so that anything reached from there no longer sees an address
    // window.
    if (CControlWindow* address = std::exchange(m_address, nullptr))
        address->Release();
}

void CFdtIPAddressControl::ShowControl(bool show) {
    ShowWindows({AddressWindow(), m_label, m_icon}, show);
}

DWORD CFdtIPAddressControl::ToAddress(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    CStringUtilities::Split(text, pieces, L".");
    if (pieces.size() != 4)
        return 0;
    DWORD address = 0;
    try {
        for (const std::wstring& piece : pieces)
            address = (address << 8) | CConversions::to_uchar(piece.c_str(), 10);
    } catch (const std::exception&) {
        return 0;
    }
    return address;
}

std::wstring CFdtIPAddressControl::ToText(DWORD address) {
    std::wstring text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty())
            text += L".";
        text += CConversions::to_string(static_cast<unsigned long>((address >> shift) & 0xFF));
    }
    return text;
}

std::wstring CFdtIPAddressControl::GetAddressText() const {
    DWORD address = 0;
    ::SendMessage(AddressWindow(), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    return ToText(address);
}

void CFdtIPAddressControl::SetAddressText(const std::wstring& text) {
    const HWND address = AddressWindow();
    const DWORD wanted = ToAddress(text);
    DWORD shown = 0;
    // Shown already in all four fields: the field being worked in stays as it is.
    if (::SendMessage(address, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown)) == 4 && shown == wanted)
        return;
    const HWND focus = ::GetFocus();
    // Setting the address rewrites the fields' texts, so the selection is kept for the field that
    // has the focus; with the focus elsewhere there is none to keep.
    const CKeptSelection kept(focus && ::IsChild(address, focus) ? focus : nullptr);
    ::SendMessage(address, IPM_SETADDRESS, 0, static_cast<LPARAM>(wanted));
}

void CFdtIPAddressControl::UpdateFromControlData(const XmlNode& controlData) {
    CBlockEvents block(m_eventsBlocked);
    m_valueText = L"0.0.0.0";
    ReadAvailable(controlData);
    ReadSemanticError(controlData);
    ReadLabel(controlData, m_label);
    ReadTooltip(controlData, AddressWindow());
    ReadRefreshing(controlData);
    ReadModified(controlData);
    if (const auto value = controlData.GetAttribute(L"value"))
        m_valueText = *value;
    SetAddressText(m_valueText);
    ReadEnabled(controlData);
    UpdateEditState();
    ShowControl(ReadVisible(controlData));
    UpdateStateIcon();
}

void CFdtIPAddressControl::UpdateEditState() {
    if (!IsReadOnly())
        if (const HWND address = AddressWindow())
            ::EnableWindow(address, IsEditable() ? TRUE : FALSE);
}

void CFdtIPAddressControl::UpdateStateIcon() {
    ShowValueState(m_icon, true);
}

void CFdtIPAddressControl::RaiseSetEvent() {
    if (!Controller() || m_eventsBlocked)
        return;
    // Stored before the event goes out, so a focus change during its handling finds no difference
    // and does not send the same address twice.
    m_valueText = GetAddressText();
    CTextDataSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(), m_valueText, true);
    if (!SendEvent(event))
        return;
    UpdateStateIcon();
}

bool CFdtIPAddressControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message != OCM_COMMAND || HIWORD(wParam) != EN_KILLFOCUS)
        return false;
    const HWND address = AddressWindow();
    const HWND focus = ::GetFocus();
    // Moving between the four fields commits nothing.
    if (GetAddressText() != m_valueText && focus != address && !::IsChild(address, focus))
        RaiseSetEvent();
    return false;
}
