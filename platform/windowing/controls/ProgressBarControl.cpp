/*
 * Keeps a range and a position inside it, and paints the position's share of the range as a filled
 * bar. The range messages go through SetRange and the position messages through Move; both clamp
 * the position and repaint, so Paint can rely on low <= position <= high.
 */
#include "platform/windowing/controls/ProgressBarControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>

namespace windowing {
namespace {

class ProgressBar final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case PBM_SETRANGE: {
            // The old range is packed into two 16-bit halves, so limits set through PBM_SETRANGE32
            // may come back cut: 70000 reads as 4464. PBM_GETRANGE with a PBRANGE gives the full
            // values.
            const LRESULT previous = MAKELPARAM(static_cast<WORD>(m_low), static_cast<WORD>(m_high));
            SetRange(LOWORD(static_cast<std::uintptr_t>(lParam)),
                     HIWORD(static_cast<std::uintptr_t>(lParam)));
            return previous;
        }
        case PBM_SETRANGE32: {
            const LRESULT previous = MAKELPARAM(static_cast<WORD>(m_low), static_cast<WORD>(m_high));
            SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
            return previous;
        }
        case PBM_GETRANGE:
            if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
                range->iLow = m_low;
                range->iHigh = m_high;
            }
            return wParam ? m_low : m_high;
        case PBM_SETPOS:
            return Move(static_cast<int>(wParam));
        case PBM_DELTAPOS:
            return Move(m_position + static_cast<int>(wParam));
        case PBM_GETPOS:
            return m_position;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        out.Field(L"range", std::to_wstring(m_low) + L"-" + std::to_wstring(m_high));
        out.Field(L"pos", m_position);
    }

private:
    void SetRange(int low, int high) {
        m_low = low;
        // std::clamp needs low <= high, so a reversed range such as 50 to 10 becomes 50 to 50.
        m_high = std::max(low, high);
        m_position = std::clamp(m_position, m_low, m_high);
        Redraw();
    }

    LRESULT Move(int position) {
        const int previous = m_position;
        // A target outside the range stops at its end: from 90 in 0 to 100, a delta of 20 gives
        // 100 and answers 90.
        m_position = std::clamp(position, m_low, m_high);
        Redraw();
        return previous;
    }

    void Paint(HDC dc, const RECT& client) override {
        FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
        RECT frame = client;
        DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        // An empty range would divide by zero; with a span of 1 and the position at low, the bar
        // is simply empty. For 0 to 200 at 50, a frame 100 wide fills 25 pixels.
        const long long span = std::max(1LL, static_cast<long long>(m_high) - m_low);
        RECT bar = frame;
        if (Style() & PBS_VERTICAL)
            bar.top = bar.bottom - static_cast<LONG>(Height(frame) * (m_position - m_low) / span);
        else
            bar.right = bar.left + static_cast<LONG>(Width(frame) * (m_position - m_low) / span);
        FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    }

    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
};

} // namespace

WNDCLASSEX ProgressBarClass() {
    return StandardClass<ProgressBar>(kProgressBarClass, 0, nullptr);
}

} // namespace windowing
