/*
 * Creates and destroys one static text window and fills it from the label attribute of the layout
 * data. Create and Destroy act only while the control is not attached, and Destroy clears the
 * handle so that Create can build the window again.
 */
#include "ui/controls/FdtStaticTextControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/IApplicationView.h"

CFdtStaticTextControl::CFdtStaticTextControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false) {
    SetGeometry({0, 0, 0, 0, 400, 20, 0, 0, 0});
}

CFdtStaticTextControl::~CFdtStaticTextControl() {
    // The window goes first because a static window keeps using the font it was given without
    // owning it.
    Destroy();
    if (m_font)
        ::DeleteObject(ToObject(m_font));
}

void CFdtStaticTextControl::Create() {
    if (IsAttached() || m_window)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    m_window = CreateWindowEx(0, kStaticClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              m_controlWidth, m_controlHeight, parent, nullptr, nullptr, nullptr);
    LOGFONT description{};
    // The font outlives Destroy, so a second Create uses it again instead of making another.
    if (!m_font && ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description))
        m_font = ::CreateFontIndirect(&description);
    if (m_window)
        Window(m_window).SetFont(m_font, FALSE);
}

void CFdtStaticTextControl::Destroy() {
    if (IsAttached())
        return;
    // The window may already have gone with its parent.
    if (::IsWindow(m_window))
        ::DestroyWindow(m_window);
    m_window = nullptr;
}

void CFdtStaticTextControl::UpdateFromControlData(const XmlNode& controlData) {
    // Data without a label leaves the text as it is.
    if (const auto label = controlData.GetAttribute(L"label"))
        SetWindowText(m_window, *label);
}
