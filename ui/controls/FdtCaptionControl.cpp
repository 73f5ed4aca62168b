/*
 * Shows a caption text in bold with an etched line filling the rest of its row. The caption is a
 * static window with a font of its own, and the line is a separate child window inside it that
 * paints itself. SetLabel and SetPosition both end in LayoutSeparator, which discards the line and
 * makes a new one beginning where the text ends. Create must come first, since the layout needs
 * the caption window and its font.
 */
#include "ui/controls/FdtCaptionControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/IApplicationView.h"

// Builds on the system's static class under a name of its own; the painting is replaced in
// ProcessWindowMessage.
WindowClassInfo CSeparator::GetWindowClassInfo() const {
    WindowClassInfo info;
    info.name = L"ZelmarSeparator";
    info.baseName = kStaticClass;
    return info;
}

void CSeparator::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                      bool& handled) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        Draw(dc);
        EndPaint(hwnd, &paint);
    } else if (message == WM_PRINTCLIENT) {
        // Here the caller supplies the device context in wParam, so BeginPaint and EndPaint are
        // not used.
        Draw(reinterpret_cast<HDC>(wParam));
    } else {
        // Leaves `handled` untouched, so the message goes on to the default handling.
        return;
    }
    result = 0;
    handled = true;
}

void CSeparator::Draw(HDC dc) {
    const RECT client = ClientRect();
    const int width = client.right - client.left;
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    // Centres a pair of lines: at a height of 20 the shadow lies at 19 / 2 = 9 and the highlight
    // right below at 10. Both keep two pixels away from either end.
    const int y = client.top + (client.bottom - client.top - 1) / 2;
    const HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    const HPEN highlight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    // Only this first selection returns the original pen. Selecting that one again at the end
    // frees both new pens for deletion.
    const HGDIOBJ previous = ::SelectObject(dc, ToObject(shadow));
    ::MoveToEx(dc, client.left + 2, y, nullptr);
    ::LineTo(dc, client.left + 2 + width - 4, y);
    ::SelectObject(dc, ToObject(highlight));
    ::MoveToEx(dc, client.left + 2, y + 1, nullptr);
    ::LineTo(dc, client.left + 2 + width - 4, y + 1);
    ::SelectObject(dc, previous);
    ::DeleteObject(ToObject(shadow));
    ::DeleteObject(ToObject(highlight));
}

CFdtCaptionControl::CFdtCaptionControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false) {
    SetGeometry({0, 0, 0, 0, 400, 20, 0, 0, 0});
}

CFdtCaptionControl::~CFdtCaptionControl() {
    Destroy();
    // A window does not take over a font it is given, so the control deletes it itself, after
    // Destroy has run.
    if (m_font)
        ::DeleteObject(ToObject(m_font));
}

void CFdtCaptionControl::Create() {
    if (IsAttached() || m_window)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    m_window = CreateWindowEx(0, kStaticClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_ENDELLIPSIS, 0,
                              0, m_controlWidth, m_controlHeight, parent, nullptr, nullptr, nullptr);
    LOGFONT description{};
    // The font is a heavier copy of the default GUI font and is made once; it outlives Destroy and
    // is used again by a later Create.
    if (!m_font && ::GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description)) {
        description.lfWeight = 700;
        m_font = ::CreateFontIndirect(&description);
    }
    if (m_window)
        Window(m_window).SetFont(m_font, FALSE);
}

void CFdtCaptionControl::Destroy() {
    if (IsAttached())
        return;
    // Both windows are tested first because they may already have gone together with their parent.
    if (::IsWindow(m_separator.Hwnd()))
        ::DestroyWindow(m_separator.Hwnd());
    if (::IsWindow(m_window))
        ::DestroyWindow(m_window);
    m_window = nullptr;
}

void CFdtCaptionControl::SetLabel(const std::wstring& text) {
    SetWindowText(m_window, text);
    // The text must be in the window by now, because the layout reads it back from there to
    // measure it.
    LayoutSeparator();
}

void CFdtCaptionControl::UpdateFromControlData(const XmlNode& controlData) {
    ReadLabel(controlData, m_window);
}

void CFdtCaptionControl::SetPosition(int x, int y) {
    MoveItem({m_window}, GetPosition(), x, y);
    LayoutSeparator();
}

void CFdtCaptionControl::LayoutSeparator() {
    if (::IsWindow(m_separator.Hwnd()))
        ::DestroyWindow(m_separator.Hwnd());
    if (!::IsWindow(m_window))
        return;
    // Starts with the whole row, so a caption without text gets a line across its full width.
    RECT rect = Window(m_window).ClientRect();
    const std::wstring text = GetWindowText(m_window);
    if (!text.empty()) {
        // The added space leaves a gap between text and line. If the two measure 90 pixels in a
        // row of 400, the line runs from 90 to 400.
        const std::wstring measured = text + L" ";
        const HDC dc = ::GetDC(m_window);
        // A context from GetDC does not carry the window's font; without this selection the text
        // would be measured in another font and the line would start at the wrong place.
        const HGDIOBJ previous = ::SelectObject(dc, ToObject(m_font));
        SIZE size{0, 0};
        ::GetTextExtentPoint32(dc, measured.c_str(), static_cast<int>(measured.size()), &size);
        ::SelectObject(dc, previous);
        ::ReleaseDC(m_window, dc);
        rect.left += size.cx;
    }
    // A separator that cannot be made leaves the caption showing its text alone.
    m_separator.Create(m_window, rect, nullptr, WS_CHILD | WS_VISIBLE);
}
