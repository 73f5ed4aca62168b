/*
 * Wraps a push button window and reports each click to the controller as a command event. The
 * click notification arrives as a message reflected back to the button, and OnControlMessage turns
 * it into the event. The tag identifies the action in the event and also decides the keyboard
 * role, so both the tag and the window must be in place before TakeKeyboardRole is called.
 */
#include "ui/controls/FdtButtonControl.h"

#include "platform/windowing/Dialog.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/ButtonControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

#include <utility>

namespace {

// The tags a method's page gives its two buttons.
constexpr const wchar_t* kOkTag = L"ok";
constexpr const wchar_t* kCancelTag = L"cancel";

} // namespace

CFdtButtonControl::CFdtButtonControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false) {
    SetGeometry({0, 0, 0, 0, 180, 28, 0, 0, 0});
}

CFdtButtonControl::~CFdtButtonControl() {
    Destroy();
}

void CFdtButtonControl::Create() {
    if (m_button)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    m_button = CControlWindow::Make(L"ZelmarFdtButton", kButtonClass, this, parent,
                                    {0, 0, m_controlWidth, m_controlHeight},
                                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_PUSHBUTTON);
    if (m_button)
        UseGuiFont(m_button->Hwnd());
}

void CFdtButtonControl::Destroy() {
    if (CControlWindow* button = std::exchange(m_button, nullptr))
        button->Release();
}

void CFdtButtonControl::TakeKeyboardRole() {
    const HWND button = ButtonWindow();
    if (!button)
        return;
    // Finds the button that holds Escape now. The result is the same in either order: an OK
    // handled first takes IDCANCEL and gives it back when Cancel comes; an OK handled second finds
    // Cancel holding it and leaves it there.
    const HWND escape = ::GetDlgItem(::GetParent(button), IDCANCEL);
    if (GetTag() == kOkTag) {
        ::SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // A page with OK alone closes on Escape as a message box does: with OK.
        if (!escape)
            ::SetWindowLongPtr(button, GWLP_ID, IDCANCEL);
    } else if (GetTag() == kCancelTag) {
        // A Cancel takes Escape back from an OK that held it.
        if (escape)
            ::SetWindowLongPtr(escape, GWLP_ID, IDOK);
        ::SetWindowLongPtr(button, GWLP_ID, IDCANCEL);
    }
}

void CFdtButtonControl::UpdateFromControlData(const XmlNode& controlData) {
    ReadTooltip(controlData, ButtonWindow());
    ReadEnabled(controlData);
    // A missing label attribute keeps the present text, while an empty one clears it.
    if (const auto label = controlData.GetAttribute(L"label"))
        SetLabel(*label);
    // Has to follow ReadEnabled, so that the window takes on the state just read.
    UpdateEditState();
}

void CFdtButtonControl::UpdateEditState() {
    if (const HWND button = ButtonWindow())
        ::EnableWindow(button, IsEditable() ? TRUE : FALSE);
}

bool CFdtButtonControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    // The high word of wParam carries the notification code; other notifications, such as focus
    // changes, are left to the default handling.
    if (message != OCM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return false;
    // The handler's answer is not looked at: a button only asks for an action.
    CCommandEventImpl event(eCommand, GetViewId(), static_cast<LONG>(GetControlId()), GetTag());
    // Without a controller the click is still reported as handled.
    if (Controller())
        Controller()->HandleEvent(&event);
    result = 0;
    return true;
}
