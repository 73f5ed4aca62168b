/*
 * Gives the standard controls their common answers to messages and their shared drawing. OnMessage
 * routes painting to the virtual Paint, erases with the virtual background colour, then tries the
 * reflection handler and last DefWindowProc. The measuring and drawing helpers put back what they
 * select or set in a device context.
 */
#include "platform/windowing/ControlBase.h"

namespace windowing {

LRESULT StandardControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT)
        return PaintWith([this](HDC dc, const RECT& client) { Paint(dc, client); });
    if (message == WM_ERASEBKGND) {
        if (BackgroundColor() >= 0) {
            const RECT client = Client();
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(BackgroundColor()));
        }
        // Reports the background as erased even when BackgroundColor is -1, since Paint then
        // covers the whole area; otherwise the area could be filled twice and flicker.
        return 1;
    }
    LRESULT result = 0;
    // Answers messages that the parent reflected back to the control, before the default procedure
    // sees them.
    if (DefaultReflectionHandler(hwnd, message, wParam, lParam, result))
        return result;
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

HFONT StandardControl::Font() const {
    const auto font = reinterpret_cast<HFONT>(::SendMessage(hwnd, WM_GETFONT, 0, 0));
    return font ? font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH StandardControl::ColorsFromParent(HDC dc, UINT message) const {
    const HWND parent = GetParent(hwnd);
    HBRUSH brush = nullptr;
    // GetParent may return the owner of a popup window. IsChild rules that out, so only a real
    // parent is asked for colours.
    if (parent && IsChild(parent, hwnd))
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(
            ::DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    return brush;
}

TEXTMETRIC StandardControl::FontMetrics() const {
    HDC dc = GetDC(hwnd);
    const HGDIOBJ previous = SelectObject(dc, ToObject(Font()));
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    // The old font goes back before the context is released, so the control's font does not stay
    // selected in it.
    SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    return metrics;
}

SIZE StandardControl::TextExtent(const std::wstring& text) const {
    HDC dc = GetDC(hwnd);
    const HGDIOBJ previous = SelectObject(dc, ToObject(Font()));
    SIZE extent{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    return extent;
}

void DrawDropButton(HDC dc, const RECT& rect, bool pushed, bool enabled) {
    DrawButtonFace(dc, rect, pushed, false);
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    for (int row = 0; row < 4; ++row) {
        // Each row loses one pixel on both sides: the widths are 7, 5, 3 and 1, which makes a
        // triangle pointing down, 4 pixels high around the centre.
        const RECT line{cx - 3 + row, cy - 2 + row, cx + 4 - row, cy - 1 + row};
        FillRect(dc, &line, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
}

void DrawLabel(HDC dc, const std::wstring& text, RECT rect, UINT format, COLORREF color) {
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previous = SetTextColor(dc, color);
    // A length of -1 makes DrawText stop at the first null character. The rectangle is a copy, so
    // a format that changes it does not reach the caller.
    DrawText(dc, text.c_str(), -1, &rect, format);
    SetTextColor(dc, previous);
    SetBkMode(dc, mode);
}

void DrawButtonFace(HDC dc, RECT rect, bool pushed, bool focused) {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rect, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (focused) {
        // Moves the focus frame 3 pixels inwards, clear of the edge; only the local copy of the
        // rectangle shrinks.
        InflateRect(&rect, -3, -3);
        DrawFocusRect(dc, &rect);
    }
}

} // namespace windowing
