/*
 * Maps scroll input to a content offset and keeps bars, child windows and painting in line with
 * it. Process receives the window's messages; bar, wheel and size messages all end in
 * SetScrollOffset, the one place where the offset is clamped and the children are moved.
 * UpdateBars sets range and page from the scroll size and the client area, and has to run before
 * the offset is clamped, because a bar that appears or goes changes that area.
 */
#include "platform/windowing/controls/ScrollView.h"

#include "platform/windowing/WindowApi.h"

#include <algorithm>

namespace {

constexpr int kLinesPerNotch = 3;

} // namespace

// A bar that comes or goes changes the client area and so the other bar's
// page: the second pass sets the pages of the final client area.
void ScrollView::UpdateBars(HWND hwnd) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int bar : {SB_HORZ, SB_VERT}) {
            RECT client;
            GetClientRect(hwnd, &client);
            SCROLLINFO info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMin = 0;
            // nMax is inclusive. Content of 500 gives 0 to 499, and with a page of 200 the bar
            // stops at 499 - 200 + 1 = 300, the same limit as in SetScrollOffset.
            info.nMax = (bar == SB_HORZ ? m_size.cx : m_size.cy) - 1;
            info.nPage =
                static_cast<UINT>(std::max<LONG>(0, bar == SB_HORZ ? Width(client) : Height(client)));
            info.nPos = bar == SB_HORZ ? m_offset.x : m_offset.y;
            SetScrollInfo(hwnd, bar, &info, TRUE);
        }
    }
}

void ScrollView::SetScrollSize(HWND hwnd, int width, int height, bool redraw, bool resetOffset) {
    m_size = {std::max(width, 0), std::max(height, 0)};
    // The reset repaints nothing, as the last call does that. That call also clamps a kept offset
    // to the new size.
    if (resetOffset)
        SetScrollOffset(hwnd, 0, 0, false);
    UpdateBars(hwnd);
    SetScrollOffset(hwnd, m_offset.x, m_offset.y, redraw);
}

void ScrollView::SetScrollOffset(HWND hwnd, int x, int y, bool redraw) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int maxX = std::max(0, static_cast<int>(m_size.cx - Width(client)));
    const int maxY = std::max(0, static_cast<int>(m_size.cy - Height(client)));
    const POINT next{std::clamp(x, 0, maxX), std::clamp(y, 0, maxY)};
    // The children move against the offset: from 0 to 30, dx is -30 and they go 30 pixels left.
    const int dx = m_offset.x - next.x;
    const int dy = m_offset.y - next.y;
    m_offset = next;
    if (dx || dy) {
        // The children move with the content.
        for (const HWND child : ChildWindows(hwnd)) {
            RECT rect;
            GetWindowRect(child, &rect);
            // GetWindowRect answers screen coordinates, while SetWindowPos places a child in its
            // parent's client coordinates.
            MapWindowPoints(nullptr, hwnd, &rect);
            SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    SetScrollPos(hwnd, SB_HORZ, m_offset.x, FALSE);
    SetScrollPos(hwnd, SB_VERT, m_offset.y, FALSE);
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
}

void ScrollView::Scroll(HWND hwnd, int bar, WORD code, int thumb) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool horizontal = bar == SB_HORZ;
    const int line = horizontal ? m_line.cx : m_line.cy;
    const int page =
        horizontal ? (m_page.cx ? m_page.cx : Width(client)) : (m_page.cy ? m_page.cy : Height(client));
    const int current = horizontal ? m_offset.x : m_offset.y;
    int next = current;
    switch (code) {
    case SB_LINEUP:
        next -= line;
        break;
    case SB_LINEDOWN:
        next += line;
        break;
    case SB_PAGEUP:
        next -= page;
        break;
    case SB_PAGEDOWN:
        next += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        next = thumb;
        break;
    case SB_TOP:
        next = 0;
        break;
    case SB_BOTTOM:
        // Deliberately too far: SetScrollOffset cuts it back, so 500 becomes 300 with a client of
        // 200. The line and page steps rely on the same clamp.
        next = horizontal ? m_size.cx : m_size.cy;
        break;
    default:
        return;
    }
    if (horizontal)
        SetScrollOffset(hwnd, next, m_offset.y);
    else
        SetScrollOffset(hwnd, m_offset.x, next);
}

bool ScrollView::Process(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                         const Painter& paint) {
    result = 0;
    switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (lParam)
            return false; // from a scroll bar control, not the window's own bar
        Scroll(hwnd, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam),
               static_cast<SHORT>(HIWORD(wParam)));
        return true;
    case WM_MOUSEWHEEL: {
        // A positive delta means the wheel turned forward, which lowers the offset: 240 is two
        // notches, or 2 * 3 * 10 = 60 pixels up.
        const int notches = static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA;
        SetScrollOffset(hwnd, m_offset.x, m_offset.y - notches * kLinesPerNotch * m_line.cy);
        return true;
    }
    case WM_SIZE:
        UpdateBars(hwnd);
        // A larger client lowers the greatest offset: with content of 500 and a client growing
        // from 200 to 400, an offset of 300 drops to 100 and the children move back with it.
        SetScrollOffset(hwnd, m_offset.x, m_offset.y);
        return false; // the window may have its own size handling
    case WM_PAINT: {
        if (!paint)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        POINT previous;
        // Lets the painter draw in content coordinates: at offset 300, content row 300 lands on
        // the client's top row. The old origin is put back before EndPaint.
        SetViewportOrgEx(dc, -m_offset.x, -m_offset.y, &previous);
        paint(dc);
        SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
        EndPaint(hwnd, &ps);
        return true;
    }
    default:
        return false;
    }
}
