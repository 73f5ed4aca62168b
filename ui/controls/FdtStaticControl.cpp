/*
 * Shows a caption: a horizontal colour gradient with bold text on it. CFdtStaticControl creates a
 * static window and subclasses it with its painter, which takes over WM_PAINT and leaves other
 * messages alone. The painter reads the text from the window at each paint, so new text needs no
 * call to the painter. The system colours it starts with are defaults; Create replaces both
 * gradient colours.
 */
#include "ui/controls/FdtStaticControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/StaticControl.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"

namespace {

BYTE Blend(BYTE start, BYTE end, int band) {
    // Worked out in double so that the fraction is not cut to 0, and a falling colour works as
    // well as a rising one. From 32 to 140, the middle band gives 32 + 108 * 0.5 = 86.
    return static_cast<BYTE>(start + (end - start) * static_cast<double>(band) / CGradientStatic::kBands);
}

} // namespace

CGradientStatic::CGradientStatic()
    : m_start(::GetSysColor(COLOR_ACTIVECAPTION)), m_end(::GetSysColor(COLOR_BTNFACE)),
      m_text(::GetSysColor(COLOR_CAPTIONTEXT)) {}

CGradientStatic::~CGradientStatic() {
    // The painter owns the bold font, which exists only after a paint has made it.
    if (m_bold)
        ::DeleteObject(ToObject(m_bold));
}

void CGradientStatic::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result,
                                           bool& handled) {
    if (message != WM_PAINT)
        return;
    OnPaint(hwnd);
    result = 0;
    handled = true;
}

void CGradientStatic::DrawGradient(HDC dc, const RECT& rect) const {
    const float step = static_cast<float>(rect.right - rect.left) / kBands;
    for (int band = 0; band < kBands; ++band) {
        // Both edges come from the same multiplication, so a band ends exactly where the next
        // begins and rounding does not add up: a step of 1.5 gives edges at 0, 1, 3 and 4.
        const RECT part{rect.left + static_cast<int>(band * step), rect.top,
                        rect.left + static_cast<int>((band + 1) * step), rect.bottom};
        // Each band has its own brush, deleted within the loop; otherwise every paint would leak
        // GDI handles.
        const HBRUSH brush = ::CreateSolidBrush(RGB(Blend(GetRValue(m_start), GetRValue(m_end), band),
                                                    Blend(GetGValue(m_start), GetGValue(m_end), band),
                                                    Blend(GetBValue(m_start), GetBValue(m_end), band)));
        ::FillRect(dc, &part, brush);
        ::DeleteObject(ToObject(brush));
    }
}

void CGradientStatic::OnPaint(HWND hwnd) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    const HDC dc = ::BeginPaint(hwnd, &paint);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    DrawGradient(dc, client);
    ::SetTextColor(dc, m_text);
    LOGFONT description{};
    // Derived once from the window's own font and then kept, so that font has to be set before the
    // first paint, as Create does.
    if (!m_bold && ::GetObject(ToObject(Window(hwnd).GetFont()), sizeof description, &description)) {
        description.lfWeight = 700;
        m_bold = ::CreateFontIndirect(&description);
    }
    // Text beyond 1023 characters is cut off.
    wchar_t text[1024] = {};
    ::GetWindowText(hwnd, text, 1024);
    // The old font is put back before EndPaint, so the device context does not keep hold of
    // m_bold.
    const HGDIOBJ previous = ::SelectObject(dc, ToObject(m_bold));
    ::SetBkMode(dc, TRANSPARENT);
    // DT_VCENTER works only together with DT_SINGLELINE.
    UINT format = DT_SINGLELINE | DT_VCENTER;
    // 0 is left, 1 is centred and any other value is right. The indent moves just the edge the
    // text leans on, and the gradient already fills the full width.
    if (m_alignment == 0) {
        client.left += m_indent;
        format |= DT_LEFT;
    } else if (m_alignment == 1) {
        format |= DT_CENTER;
    } else {
        client.right -= m_indent;
        format |= DT_RIGHT;
    }
    ::DrawText(dc, text, -1, &client, format);
    ::SelectObject(dc, previous);
    ::EndPaint(hwnd, &paint);
}

CFdtStaticControl::CFdtStaticControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false) {
    SetGeometry({0, 0, 0, 0, 400, 20, 0, 0, 0});
}

CFdtStaticControl::~CFdtStaticControl() {
    Destroy();
}

void CFdtStaticControl::Create() {
    if (IsAttached() || m_window)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    m_window = CreateWindowEx(0, kStaticClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              m_controlWidth, m_controlHeight, parent, nullptr, nullptr, nullptr);
    // Without a window there is nothing to subclass, and a later Create can try again.
    if (!m_window)
        return;
    Window(m_window).SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    m_painter.SubclassWindow(m_window);
    m_painter.SetStartColor(RGB(32, 151, 64));
    m_painter.SetEndColor(RGB(140, 200, 90));
}

void CFdtStaticControl::Destroy() {
    if (IsAttached())
        return;
    if (::IsWindow(m_window))
        ::DestroyWindow(m_window);
    m_window = nullptr;
}

void CFdtStaticControl::UpdateEditState() {
    // Without a controller the window is disabled.
    if (::IsWindow(m_window))
        ::EnableWindow(m_window, Controller() && Controller()->AcceptsInput(GetViewId()) ? TRUE : FALSE);
}
