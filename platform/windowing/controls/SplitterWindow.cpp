/*
 * Lays out two child windows on either side of a vertical bar and lets the mouse move that bar.
 * Everything hangs on m_position, the left edge of the bar: the mouse messages and SetSplitterPos
 * change it, UpdateSplitterLayout turns it into pane rectangles, and Paint fills the strip between
 * them. SetSplitterPos also records the position as a share of the room, from which WM_SIZE
 * derives the new position in proportional mode. The pane windows are only referenced here, never
 * destroyed.
 */
#include "platform/windowing/controls/SplitterWindow.h"

#include "platform/windowing/WindowDump.h"
#include "platform/windowing/WindowState.h"

#include <algorithm>

SplitterWindow::~SplitterWindow() {
    // The dump must not reach this object once it is gone.
    if (m_hWnd)
        windowing::SetDescriber(m_hWnd, nullptr);
}

WindowClassInfo SplitterWindow::GetWindowClassInfo() const {
    return {L"SplitterWindow", nullptr, CS_DBLCLKS, SystemColorBackground(COLOR_WINDOW)};
}

// Windows replaced by this call are neither hidden nor destroyed; they keep their last place.
void SplitterWindow::SetSplitterPanes(HWND left, HWND right, bool update) {
    m_panes[0] = left;
    m_panes[1] = right;
    if (update)
        UpdateSplitterLayout();
}

bool SplitterWindow::SetSplitterPane(int pane, HWND window, bool update) {
    if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
        return false;
    m_panes[pane] = window;
    if (update)
        UpdateSplitterLayout();
    return true;
}

HWND SplitterWindow::GetSplitterPane(int pane) const {
    return pane == SPLIT_PANE_LEFT || pane == SPLIT_PANE_RIGHT ? m_panes[pane] : nullptr;
}

// The largest position the bar can take: a client width of 404 with a bar of 4 gives 400. A window
// narrower than the bar gives 0, not a negative number.
int SplitterWindow::Room() const {
    return std::max(0, static_cast<int>(Width(ClientRect())) - m_barWidth);
}

void SplitterWindow::RememberProportion() {
    const int room = Room();
    // Position 100 in a room of 400 gives 2500. The product is taken in 64 bits since ten thousand
    // times a large position would overflow an int. Without room there is no proportion, marked by
    // -1.
    m_proportion = room > 0 ? static_cast<int>(static_cast<long long>(m_position) * 10000 / room) : -1;
}

bool SplitterWindow::SetSplitterPos(int position, bool update) {
    const int room = Room();
    // Only -1 means the middle; other negative positions are clamped to 0.
    if (position == -1)
        position = room / 2;
    const int clamped = std::clamp(position, 0, room);
    const bool changed = clamped != m_position;
    m_position = clamped;
    RememberProportion();
    if (update)
        UpdateSplitterLayout();
    // False means the bar was already at that place, not that the call failed.
    return changed;
}

bool SplitterWindow::SetSinglePaneMode(int pane) {
    if (pane != SPLIT_PANE_NONE && pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
        return false;
    m_singlePane = pane;
    UpdateSplitterLayout();
    return true;
}

void SplitterWindow::UpdateSplitterLayout() {
    if (!m_hWnd)
        return;
    // The first layout centres the bar. Passing false keeps SetSplitterPos from calling back into
    // this method for a layout that follows anyway.
    if (m_position < 0)
        SetSplitterPos(-1, false);
    const RECT client = ClientRect();
    for (int pane = 0; pane < 2; ++pane) {
        const HWND window = m_panes[pane];
        // The handle may outlive its window, as the panes belong to others.
        if (!window || !::IsWindow(window))
            continue;
        if (m_singlePane != SPLIT_PANE_NONE) {
            if (pane == m_singlePane) {
                ::SetWindowPos(window, nullptr, 0, 0, Width(client), Height(client),
                               SWP_NOZORDER | SWP_SHOWWINDOW);
            } else {
                ::ShowWindow(window, SW_HIDE);
            }
            continue;
        }
        const RECT rect = pane == 0 ? RECT{0, 0, m_position, client.bottom}
                                    : RECT{m_position + m_barWidth, 0, client.right, client.bottom};
        ::SetWindowPos(window, nullptr, rect.left, rect.top, Width(rect), Height(rect),
                       SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    Invalidate();
}

bool SplitterWindow::OnBar(POINT point) const {
    return m_singlePane == SPLIT_PANE_NONE && !(m_extendedStyle & SPLIT_NONINTERACTIVE) &&
           point.x >= m_position && point.x < m_position + m_barWidth;
}

void SplitterWindow::Paint() {
    PAINTSTRUCT paint;
    // This pair runs in single-pane mode too: without it the window would stay invalid and
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (m_singlePane == SPLIT_PANE_NONE) {
        RECT bar{m_position, 0, m_position + m_barWidth, Height(ClientRect())};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_3DFACE));
    }
    EndPaint(m_hWnd, &paint);
}

void SplitterWindow::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result,
                                          bool& handled) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    handled = true;
    result = 0;
    switch (message) {
    case WM_CREATE:
        windowing::SetDescriber(hwnd, [this](DumpWriter& out) {
            out.Field(L"bar", m_position);
            if (m_singlePane != SPLIT_PANE_NONE)
                out.Field(L"single-pane", m_singlePane);
            if (!m_fullDrag)
                out.Flag(L"outline-drag");
            if (m_dragging && !m_fullDrag)
                out.Field(L"tracking", m_tracked);
        });
        break;
    case WM_SIZE:
        // The stored proportion is left as it is, so rounding does not add up over many resizes:
        // 2500 in a room of 333 gives 83, and back in a room of 400 it gives 100 again.
        if ((m_extendedStyle & SPLIT_PROPORTIONAL) && m_proportion >= 0) {
            m_position = static_cast<int>(static_cast<long long>(Room()) * m_proportion / 10000);
        } else if ((m_extendedStyle & SPLIT_RIGHTALIGNED) && m_position >= 0) {
            SetSplitterPos(m_position, false);
        }
        UpdateSplitterLayout();
        break;
    case WM_PAINT:
        Paint();
        break;
    case WM_ERASEBKGND:
        handled = false;
        break;
    case WM_LBUTTONDOWN:
        if (OnBar(point)) {
            m_dragging = true;
            // Keeps the grabbed spot under the cursor: a press at 202 with the bar at 200 stores
            // 2, so a move to 252 puts the bar at 250.
            m_dragOffset = point.x - m_position;
            m_tracked = m_position;
            SetCapture(hwnd);
        }
        break;
    case WM_MOUSEMOVE:
        if (m_dragging) {
            const int position = std::clamp(static_cast<int>(point.x) - m_dragOffset, 0, Room());
            if (m_fullDrag)
                SetSplitterPos(position);
            else
                m_tracked = position;
        }
        break;
    case WM_LBUTTONUP:
        if (m_dragging) {
            // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at
            // once, and its handler would otherwise reset m_tracked to -1, which SetSplitterPos
            // takes as the middle.
            m_dragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (!m_fullDrag)
                SetSplitterPos(m_tracked);
            m_tracked = -1;
        }
        break;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the drag ends without a button release and a tracked
        // position not yet applied is dropped.
        if (m_dragging && reinterpret_cast<HWND>(lParam) != hwnd) {
            m_dragging = false;
            m_tracked = -1;
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (OnBar(point))
            SetSplitterPos();
        break;
    case WM_SETFOCUS:
        if (m_singlePane != SPLIT_PANE_NONE && m_panes[m_singlePane])
            ::SetFocus(m_panes[m_singlePane]);
        else if (m_panes[0])
            ::SetFocus(m_panes[0]);
        break;
    default:
        handled = false;
        break;
    }
}
