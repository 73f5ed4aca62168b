/*
 * Paints a number as a level bar in a child window of the static class, taking over that window's
 * paint message. An update parses limits, value and unit into plain fields; the next paint turns
 * the numbers into whole ones and hands them to DrawBar. The simple setters change fields without
 * asking for a repaint, so a new value set that way shows only when the window is next painted.
 * The window pointer is null before Create and after the window is gone, which is why the code
 * asks BarWindow each time.
 */
#include "ui/controls/FdtBarControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IApplicationView.h"
#include "ui/text/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <exception>
#include <utility>

namespace {

constexpr COLORREF kBright = RGB(0, 255, 0);
constexpr COLORREF kDark = RGB(0, 125, 0);
constexpr int kLineStep = 3;

// LineTo stops short of its end point, so the pixel at `right` itself is not drawn.
void DrawLine(HDC dc, int left, int right, int y) {
    ::MoveToEx(dc, left, y, nullptr);
    ::LineTo(dc, right, y);
}

} // namespace

CFdtBarControl::CFdtBarControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool)
    : CFdtControlBase(controlId, view, controller, false) {
    SetGeometry({0, 0, 0, 0, 150, 150, 0, 0, 0});
}

CFdtBarControl::~CFdtBarControl() {
    Destroy();
}

void CFdtBarControl::Create() {
    // A second window would overwrite the pointer to the first, which could then no longer be
    // released from here.
    if (IsAttached() || m_bar)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    m_bar = CControlWindow::Make(L"ZelmarFdtBar", kStaticClass, this, parent, {0, 0, m_controlWidth, m_controlHeight},
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP,
                                 WS_EX_CLIENTEDGE);
    if (m_bar)
        Window(m_bar->Hwnd()).SetFont(reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

void CFdtBarControl::Destroy() {
    // The pointer is cleared before the release, so code reached during it already finds no bar,
    // and a second Destroy does nothing.
    if (CControlWindow* bar = std::exchange(m_bar, nullptr))
        bar->Release();
}

void CFdtBarControl::UpdateFromControlData(const XmlNode& controlData) {
    try {
        ApplyControlData(controlData);
    } catch (const std::exception&) {
        // A number that is no number ends the update; what came before stays.
    }
}

void CFdtBarControl::ApplyControlData(const XmlNode& controlData) {
    // The order of reading decides what survives a bad number. With a good "max" and an unreadable
    // "min", the new maximum stays, but value, unit and enabled state are not read and no repaint
    // is requested.
    if (const auto maximum = controlData.GetAttribute(L"max"))
        m_maximum = CConversions::to_double(maximum->c_str());
    if (const auto minimum = controlData.GetAttribute(L"min"))
        m_minimum = CConversions::to_long(minimum->c_str(), 10);
    bool converted = false;
    if (const auto value = controlData.GetAttribute(L"value")) {
        // The raw text is stored before the conversion is tried. If that fails, the bar shows the
        // text as received, the level falls to the minimum and the update goes on, unlike for a
        // bad limit.
        m_text = *value;
        try {
            m_value = CGlobalUtilities::Round(CConversions::to_double(m_text.c_str()), 2);
            m_text = CConversions::to_string(m_value);
            converted = true;
        } catch (const std::exception&) {
            m_value = m_minimum;
        }
    }
    // The test is written as a negated "in range" so that NaN, which fails every comparison, also
    // counts as out of range. Both limits belong to the range. A value that did not convert raises
    // no range error.
    if (converted && !(m_minimum <= m_value && m_value <= m_maximum))
        SetSemanticError(L"Process value is out of range.");
    else
        ClearSemanticError();
    // This only marks the window for painting. The paint message is handled later, so the unit set
    // below still gets into the new picture.
    if (const HWND bar = BarWindow())
        ::InvalidateRect(bar, nullptr, TRUE);
    SetUnit(controlData.GetAttribute(L"unit").value_or(L""));
    // Only the exact text "0" disables the window; a missing attribute enables it.
    if (const HWND bar = BarWindow())
        ::EnableWindow(bar, controlData.GetAttribute(L"enabled") == L"0" ? FALSE : TRUE);
}

void CFdtBarControl::DrawBar(HDC dc, const RECT& rect, int value, int lo, int hi, const std::wstring& text) {
    const int width = rect.right - rect.left;
    // A quarter of the width gives both the font size and the side margins of the lines: a field
    // from 0 to 148 gets a size of 37 and lines from 37 to 111.
    const int quarter = width / 4;
    const HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
    // The previous brush is kept so it can be selected again before the new one is deleted; a GDI
    // object must not be deleted while a device context holds it. Font and pens follow the same
    // pattern.
    const HGDIOBJ oldBrush = ::SelectObject(dc, ToObject(black));
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(ToObject(black));

    LOGFONT description{};
    description.lfHeight = quarter;
    description.lfWidth = quarter;
    description.lfWeight = 100;
    description.lfCharSet = 1;
    description.lfOutPrecision = 4;
    description.lfQuality = 2;
    description.lfPitchAndFamily = 2;
    // At most 31 characters are copied, so the last element of the zeroed name array remains the
    // terminator.
    std::wcsncpy(description.lfFaceName, L"courier", 31);
    const HFONT font = ::CreateFontIndirect(&description);
    const HGDIOBJ oldFont = ::SelectObject(dc, ToObject(font));
    ::SetBkColor(dc, RGB(0, 0, 0));
    ::SetTextColor(dc, kBright);
    TEXTMETRIC metrics{};
    ::GetTextMetrics(dc, &metrics);
    const int textHeight = metrics.tmHeight;
    // Centres by average character width: three characters of 37 in a width of 148 start at (148 -
    // 111) / 2 = 18.
    const int textX = (width - static_cast<int>(text.size()) * metrics.tmAveCharWidth) / 2;
    ::TextOut(dc, textX, rect.bottom - 10 - textHeight, text.c_str(), static_cast<int>(text.size()));
    ::SelectObject(dc, oldFont);
    ::DeleteObject(ToObject(font));

    const int top = rect.top + 6;
    // Room for the text is kept below the scale. In a field from 0 to 148 with a text height of 37
    // the scale runs from 6 to 91, and its last line falls on 90.
    const int bottom = rect.bottom - 20 - textHeight;
    const HPEN dark = ::CreatePen(PS_SOLID, 0, kDark);
    const HGDIOBJ oldPen = ::SelectObject(dc, ToObject(dark));
    int lastLine = 0;
    for (int y = top; y <= bottom; y += kLineStep) {
        DrawLine(dc, rect.left + quarter, rect.right - quarter, y);
        lastLine = y;
    }
    const HPEN bright = ::CreatePen(PS_SOLID, 0, kBright);
    ::SelectObject(dc, ToObject(bright));
    if (hi != lo) {
        // The y axis points down, so a higher value gives a smaller level. On a scale of 0 to 100
        // between y 6 and 91, the value 50 gives 91 - 50 * 85 / 100 = 48.5.
        float level = static_cast<float>(bottom) - static_cast<float>(value - static_cast<double>(lo)) *
                                                      static_cast<float>(bottom - top) / static_cast<float>(hi - lo);
        // Beyond the scale the level stops at its end: the loop below stays short.
        level = std::clamp(level, static_cast<float>(top), static_cast<float>(std::max(top, bottom)));
        // Starting at the last dark line makes the bright ones cover the dark ones exactly. For a
        // level of 48.5 they run from 90 up to 51; for the lowest value the level is 91 and none
        // is lit.
        for (int y = lastLine; std::isfinite(level) && level <= static_cast<float>(y); y -= kLineStep)
            DrawLine(dc, rect.left + quarter, rect.right - quarter, y);
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(ToObject(dark));
    ::DeleteObject(ToObject(bright));
}

bool CFdtBarControl::OnControlMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_PAINT)
        return false;
    const HWND bar = BarWindow();
    PAINTSTRUCT paint;
    // BeginPaint also clears the update region; without it the system would keep sending the paint
    // message.
    const HDC dc = ::BeginPaint(bar, &paint);
    RECT client{};
    ::GetClientRect(bar, &client);
    // Whole numbers as the scale draws them; out of range or no number never makes an undefined cast.
    const auto whole = [](double number) {
        // The cast cuts off fractions, so 99.99 is drawn at level 99 while the text keeps its
        // decimals. NaN is drawn as 0.
        return std::isnan(number) ? 0 : static_cast<int>(std::clamp(number, -2147483648.0, 2147483647.0));
    };
    DrawBar(dc, client, whole(m_value), whole(m_minimum), whole(m_maximum), m_text + L" " + m_unit);
    ::EndPaint(bar, &paint);
    result = 0;
    return true;
}
