/*
 * Gives the standard controls their common fallback message handling, font and background brush
 * lookup, and the drawing of labels and button faces. A control's own handler passes on what it
 * does not use, which goes to reflection first and to DefWindowProc last.
 */
#include "platform/windowing/controls/ControlBase.h"

namespace windowing {

LRESULT StandardControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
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
    // GetParent returns the owner for an owned popup, so IsChild makes sure that only a real
    // parent is asked for colors. A null answer falls back to the default brush below.
    if (parent && IsChild(parent, hwnd))
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(
            ::DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    return brush;
}

// Puts the DC's text color and background mode back afterwards, so callers can go on drawing with
// their own settings.
void DrawLabel(HDC dc, const std::wstring& text, RECT rect, UINT format, COLORREF color) {
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previous = SetTextColor(dc, color);
    DrawText(dc, text.c_str(), -1, &rect, format);
    SetTextColor(dc, previous);
    SetBkMode(dc, mode);
}

void DrawButtonFace(HDC dc, RECT rect, bool pushed, bool focused) {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rect, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (focused) {
        InflateRect(&rect, -3, -3);
        DrawFocusRect(dc, &rect);
    }
}

} // namespace windowing
