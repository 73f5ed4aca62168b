/*
 * Holds both ends of the status bar's message protocol: wrappers that send SB_ messages, and the
 * control that answers them from a list of panes. MultiPaneStatusBar adds a layer that turns the
 * caller's ids into pane indexes, so SetPanes has to come before its other calls. In the control
 * each pane keeps its right edge, text, flags, icon and tip; PaneRect turns the edges into
 * rectangles for both Paint and SB_GETRECT. Texts are copied into the panes, while icons are kept
 * as bare handles that nothing here destroys.
 */
#include "platform/windowing/controls/StatusBarControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <cwchar>

// Asks for the length first, because SB_GETTEXTW is given no buffer size. The low word of the
// answer is the length and the high word the pane's flags. The extra character takes the
// terminator and is cut off again; an unknown pane gives an empty string.
std::wstring StatusBarControl::GetText(int pane) const {
    const auto length =
        LOWORD(static_cast<std::uintptr_t>(SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(pane))));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessage(SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

// The buffer size travels in the high word, so a tip comes back with at most 511 characters. An
// unknown pane leaves the zeroed buffer alone and gives an empty string.
std::wstring StatusBarControl::GetTipText(int pane) const {
    wchar_t buffer[512] = {};
    SendMessage(SB_GETTIPTEXTW, MAKEWPARAM(static_cast<WORD>(pane), 512), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Null or empty input is refused before anything changes, so the earlier ids stay valid. The edges
// are worked out from the client width at the time of the call, so the bar should have its size by
// then.
BOOL MultiPaneStatusBar::SetPanes(const int* ids, int count, bool setText) {
    if (!ids || count <= 0)
        return FALSE;
    m_ids.assign(ids, ids + count);
    HDC dc = GetDC(m_hWnd);
    // The widths must be measured in the bar's own font, not in the default font of a fresh device
    // context.
    const HGDIOBJ previous = SelectObject(dc, ToObject(GetFont()));
    int borders[3] = {};
    GetBorders(borders);
    std::vector<int> widths(static_cast<std::size_t>(count), 0);
    // Starts at 1 because the first pane gets its width from what is left over.
    for (int i = 1; i < count; ++i) {
        const std::wstring text = std::to_wstring(ids[i]);
        SIZE extent;
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        widths[static_cast<std::size_t>(i)] = extent.cx + 2 * borders[0];
    }
    SelectObject(dc, previous);
    ReleaseDC(m_hWnd, dc);
    // The first pane stretches: the others are counted from the right.
    const RECT client = ClientRect();
    // Walks from right to left. With a client width of 300, spacing 2 and widths 0, 40 and 50, the
    // last edge is -1, the next 300 - 52 = 248 and the first 248 - 42 = 206. The panes then span 0
    // to 206, 208 to 248 and 250 to 300.
    std::vector<int> edges(static_cast<std::size_t>(count));
    int right = client.right;
    for (int i = count - 1; i >= 0; --i) {
        edges[static_cast<std::size_t>(i)] = i == count - 1 ? -1 : right;
        right -= widths[static_cast<std::size_t>(i)] + borders[2];
    }
    SetParts(count, edges.data());
    if (setText) {
        for (int i = 0; i < count; ++i)
            SetText(i, std::to_wstring(ids[i]).c_str());
    }
    return TRUE;
}

// The place of an id in m_ids is its pane index, since SetPanes creates the panes in the same
// order. Of duplicate ids the first one is found.
int MultiPaneStatusBar::GetPaneIndexFromID(int id) const {
    const auto at = std::find(m_ids.begin(), m_ids.end(), id);
    return at == m_ids.end() ? -1 : static_cast<int>(at - m_ids.begin());
}

// The flags replace those set before, so leaving them out brings back the plain sunken border.
BOOL MultiPaneStatusBar::SetPaneText(int id, const wchar_t* text, WPARAM flags) {
    const int index = GetPaneIndexFromID(id);
    return index < 0 ? FALSE : SetText(index, text, flags);
}

std::wstring MultiPaneStatusBar::GetPaneText(int id) const {
    const int index = GetPaneIndexFromID(id);
    return index < 0 ? std::wstring() : GetText(index);
}

BOOL MultiPaneStatusBar::SetPaneIcon(int id, HICON icon) {
    const int index = GetPaneIndexFromID(id);
    return index < 0 ? FALSE : SetIcon(index, icon);
}

BOOL MultiPaneStatusBar::SetPaneTipText(int id, const wchar_t* text) {
    const int index = GetPaneIndexFromID(id);
    if (index < 0)
        return FALSE;
    // The tip message has no success value to pass on, so TRUE only tells that the id is known.
    SetTipText(index, text);
    return TRUE;
}

namespace windowing {
namespace {

constexpr int kHorizontalBorder = 0;
constexpr int kVerticalBorder = 2;
// PaneRect leaves this gap and SB_GETBORDERS reports it to SetPanes; the two must agree or the
// computed widths no longer fit.
constexpr int kSpacing = 2;

class StatusBar final : public StandardControl {
public:
    using StandardControl::StandardControl;
    int BackgroundColor() const override { return COLOR_BTNFACE; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_CREATE:
            Align();
            return 0;
        case WM_SETFONT:
            ::DefWindowProc(hwnd, message, wParam, lParam);
            // The height depends on the font, so the bar is aligned again once the new font has
            // been passed on.
            Align();
            return 0;
        case SB_SETPARTS: {
            // Text messages carry the pane index in one byte, which reaches 0 to 255 and so covers
            // 256 panes.
            const int count = std::clamp(static_cast<int>(wParam), 1, 256);
            if (!lParam)
                return FALSE;
            const auto* edges = reinterpret_cast<const int*>(lParam);
            // Panes that remain keep their text, icon and tip; added ones start blank and surplus
            // ones are dropped.
            m_panes.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                m_panes[static_cast<std::size_t>(i)].edge = edges[i];
            Redraw();
            return TRUE;
        }
        case SB_GETPARTS: {
            auto* edges = reinterpret_cast<int*>(lParam);
            for (std::size_t i = 0; edges && i < std::min<std::size_t>(wParam, m_panes.size()); ++i)
                edges[i] = m_panes[i].edge;
            // The full number of panes is returned even for a null array, so a caller can ask for
            // the count first.
            return static_cast<LRESULT>(m_panes.size());
        }
        case SB_GETBORDERS: {
            auto* borders = reinterpret_cast<int*>(lParam);
            if (!borders)
                return FALSE;
            borders[0] = kHorizontalBorder;
            borders[1] = kVerticalBorder;
            borders[2] = kSpacing;
            return TRUE;
        }
        case SB_SETTEXTW: {
            // The low byte is the pane and the next byte holds the drawing flags: 0x0102 is pane 2
            // with SBT_NOBORDERS.
            Pane* pane = At(LOBYTE(wParam));
            if (!pane)
                return FALSE;
            pane->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
            pane->flags = wParam & 0xFF00;
            Redraw();
            return TRUE;
        }
        case SB_GETTEXTLENGTHW: {
            const Pane* pane = At(LOBYTE(wParam));
            return pane ? MAKELPARAM(static_cast<WORD>(pane->text.size()), static_cast<WORD>(pane->flags))
                        : 0;
        }
        case SB_GETTEXTW: {
            const Pane* pane = At(LOBYTE(wParam));
            if (!pane)
                return 0;
            if (auto* buffer = reinterpret_cast<wchar_t*>(lParam)) {
                // The message has no room for a buffer size: the caller must provide the length
                // from SB_GETTEXTLENGTHW plus one.
                std::wmemcpy(buffer, pane->text.data(), pane->text.size());
                buffer[pane->text.size()] = L'\0';
            }
            return MAKELPARAM(static_cast<WORD>(pane->text.size()), static_cast<WORD>(pane->flags));
        }
        case SB_SETICON: {
            // The whole wParam is the index here, so -1 becomes a huge number and is refused.
            Pane* pane = At(wParam);
            if (!pane)
                return FALSE;
            pane->icon = reinterpret_cast<HICON>(lParam);
            Redraw();
            return TRUE;
        }
        case SB_GETICON: {
            const Pane* pane = At(wParam);
            return pane ? reinterpret_cast<LRESULT>(pane->icon) : 0;
        }
        case SB_SETTIPTEXTW:
            if (Pane* pane = At(wParam))
                pane->tip = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
            return 0;
        case SB_GETTIPTEXTW: {
            const Pane* pane = At(LOWORD(wParam));
            auto* buffer = reinterpret_cast<wchar_t*>(lParam);
            const std::size_t size = HIWORD(wParam);
            // Size 0 must be kept out, as size - 1 would wrap around and the copy would no longer
            // be limited.
            if (pane && buffer && size > 0) {
                const std::size_t count = std::min(pane->tip.size(), size - 1);
                std::wmemcpy(buffer, pane->tip.data(), count);
                buffer[count] = L'\0';
            }
            return 0;
        }
        case SB_GETRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect || wParam >= m_panes.size())
                return FALSE;
            *rect = PaneRect(wParam);
            return TRUE;
        }
        case SB_SIMPLE:
            m_simple = wParam != 0;
            Redraw();
            return 0;
        case SB_ISSIMPLE:
            return m_simple ? TRUE : FALSE;
        case SB_SETMINHEIGHT:
            // Takes effect with the next Align, at creation or on a font change.
            m_minimumHeight = static_cast<int>(wParam);
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        for (std::size_t i = 0; i < m_panes.size(); ++i) {
            const Pane& pane = m_panes[i];
            std::wstring line = L"pane " + std::to_wstring(i) + L" edge=" + std::to_wstring(pane.edge) +
                                L" " + Quoted(pane.text);
            if (pane.icon) {
                const std::wstring source = ImageSourceOf(pane.icon);
                line += L" icon=" + (source.empty() ? std::wstring(L"(unnamed)") : source);
            }
            if (!pane.tip.empty())
                line += L" tip=" + Quoted(pane.tip);
            out.Item(0, line);
        }
    }

private:
    struct Pane {
        int edge = -1;
        std::wstring text;
        WPARAM flags = 0;
        HICON icon = nullptr;
        std::wstring tip;
    };

    static std::size_t LOBYTE(WPARAM value) { return static_cast<std::size_t>(value & 0xFF); }
    // Returns null for an index out of range. The pointer goes into m_panes and must not be kept
    // across SB_SETPARTS, which may move the elements.
    Pane* At(std::size_t index) { return index < m_panes.size() ? &m_panes[index] : nullptr; }
    const Pane* At(std::size_t index) const { return index < m_panes.size() ? &m_panes[index] : nullptr; }

    int NaturalHeight() const {
        // A font height of 16 gives 16 + 4 + 5 = 25, unless the minimum height is larger.
        return std::max<int>(FontMetrics().tmHeight + 2 * kVerticalBorder + 5, m_minimumHeight);
    }

    // Created without CCS_NORESIZE, the bar spans the bottom of its parent.
    void Align() {
        if (Style() & 0x0004)
            return;
        RECT parent{0, 0, 0, 0};
        GetClientRect(GetParent(hwnd), &parent);
        const int height = NaturalHeight();
        SetWindowPos(hwnd, nullptr, 0, parent.bottom - height, Width(parent), height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Each pane starts a gap after the previous edge. Edge -1 belongs on the last pane, because a
    // following pane would count its left side from the -1 itself. An edge left of the pane's
    // start gives an empty rectangle, not an inverted one: edges 100 and 80 put the second pane at
    // 102 with no width.
    RECT PaneRect(std::size_t index) const {
        const RECT client = Client();
        const int left = index == 0 ? 0 : m_panes[index - 1].edge + kSpacing;
        const int right = m_panes[index].edge == -1 ? client.right : m_panes[index].edge;
        return {left, kVerticalBorder, std::max(left, right), client.bottom};
    }

    void Paint(HDC dc, const RECT& client) override {
        static_cast<void>(client);
        for (std::size_t i = 0; i < m_panes.size(); ++i) {
            const Pane& pane = m_panes[i];
            RECT rect = PaneRect(i);
            if (!(pane.flags & SBT_NOBORDERS))
                DrawEdge(dc, &rect, (pane.flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
            RECT inside = rect;
            InflateRect(&inside, -2, -1);
            if (pane.icon) {
                DrawIconEx(dc, inside.left, inside.top + (Height(inside) - 16) / 2, pane.icon, 16, 16, 0,
                           nullptr, DI_NORMAL);
                // The 16 pixels of the icon plus 2 of space, so that the text does not run into
                // it.
                inside.left += 18;
            }
            DrawLabel(dc, pane.text, inside, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS,
                      GetSysColor(COLOR_BTNTEXT));
        }
    }

    // One pane with edge -1 fills the bar from the start, so pane 0 can be used before SB_SETPARTS
    // is sent.
    std::vector<Pane> m_panes{Pane{}};
    int m_minimumHeight = 0;
    bool m_simple = false;
};

} // namespace

WNDCLASSEX StatusBarClass() {
    return StandardClass<StatusBar>(kStatusBarClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
