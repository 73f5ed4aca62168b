#include "ui/controls/FdtIPAddressControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/IpAddressControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/DefaultLabelWidth.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/SharedIcons.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <exception>
#include <vector>
#include <utility>

namespace {


} // namespace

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
        Window(m_address->Hwnd()).SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void CFdtIPAddressControl::Destroy() {
    if (IsAttached())
        return;
    for (HWND* window : {&m_label, &m_icon}) {
        if (::IsWindow(*window))
            ::DestroyWindow(*window);
        *window = nullptr;
    }
    if (CControlWindow* address = std::exchange(m_address, nullptr))
        address->Release();
}

void CFdtIPAddressControl::ShowControl(bool show) {
    for (const HWND window : {AddressWindow(), m_label, m_icon})
        if (::IsWindow(window))
            ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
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
    ::SendMessage(AddressWindow(), IPM_SETADDRESS, 0, static_cast<LPARAM>(ToAddress(text)));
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
    const auto enabled = controlData.GetAttribute(L"enabled");
    SetEnabled(!enabled || CConversions::to_bool(*enabled));
    UpdateEditState();
    const auto visible = controlData.GetAttribute(L"visible");
    ShowControl(!visible || CConversions::to_bool(*visible));
    UpdateStateIcon();
}

void CFdtIPAddressControl::UpdateEditState() {
    if (!IsReadOnly())
        if (const HWND address = AddressWindow())
            ::EnableWindow(address, IsEditable() ? TRUE : FALSE);
}

void CFdtIPAddressControl::UpdateStateIcon() {
    EControlState state = eNormal;
    if (!IsAvailable())
        state = eNotAvailable;
    else if (IsRefreshing())
        state = eRefreshing;
    else if (HasSemanticError())
        state = eInvalid;
    else if (IsModified())
        state = eModified;
    ShowState(m_icon, state, state == eInvalid ? GetSemanticError() : std::wstring());
}

void CFdtIPAddressControl::RaiseSetEvent() {
    if (!Controller() || m_eventsBlocked)
        return;
    m_valueText = GetAddressText();
    CTextDataSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(), m_valueText, true);
    const std::weak_ptr<int> life = m_life;
    Controller()->HandleEvent(&event);
    if (life.expired())
        return;
    if (event.HasError())
        SetSemanticError(event.GetErrorMessage());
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
