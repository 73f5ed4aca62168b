/*
 * Draws a strip of tabs, answers the TCM_ messages that edit or query them, and tells the parent
 * when a click moves the selection. The state is a vector of tabs and one selected index; no
 * geometry is stored. Placement() assigns rows from the current texts, font, style and client
 * size, Layout() turns them into rectangles, and painting, hit testing, the dump and
 * TCM_GETITEMRECT work from that result, so they agree. Adjust() uses the same row count to find
 * the space left for pages. A new message that changes tabs has to keep the selected index in
 * range and then redraw.
 */
#include "platform/windowing/controls/TabControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <cwchar>
#include <vector>

// Names only the fields that carry something: a negative image or a zero data stays out of the
// mask, and the new tab keeps its defaults of -1 and 0. An index of -1 becomes a huge WPARAM,
// which the insertion limits to the tab count, so the tab is appended.
int TabControl::InsertItem(int index, const wchar_t* text, int image, LPARAM data) {
    TCITEMW item;
    item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0) | (data ? TCIF_PARAM : 0);
    // The cast only satisfies the struct's non-const member; Take() reads the text and never
    // writes through it.
    item.pszText = const_cast<wchar_t*>(text);
    item.iImage = image;
    item.lParam = data;
    return static_cast<int>(
        SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

namespace windowing {
namespace {

// Pixels kept free around the strip and, in Adjust(), around the page area. Paint() undoes that
// second use, so both must stay the same constant.
constexpr int kMargin = 2;
constexpr int kPadding = 12;

class Tabs final : public StandardControl {
public:
    using StandardControl::StandardControl;
    int BackgroundColor() const override { return COLOR_3DFACE; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case TCM_INSERTITEMW: {
            const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
            if (!item)
                return -1;
            Tab tab;
            tab.Take(*item);
            // Limits the position to the end: with 3 tabs, index 7 inserts at 3, and 3 is what the
            // caller gets back.
            const auto index = std::min<std::size_t>(wParam, m_tabs.size());
            m_tabs.insert(m_tabs.begin() + static_cast<std::ptrdiff_t>(index), tab);
            // The first tab becomes the selected one without a notification. Later, a tab inserted
            // at or before the selected one pushes it along: with tab 1 selected, inserting at 1
            // moves the selection to 2, still the same tab.
            if (m_selected < 0)
                m_selected = 0;
            else if (static_cast<std::size_t>(m_selected) >= index && m_tabs.size() > 1)
                ++m_selected;
            Redraw();
            return static_cast<LRESULT>(index);
        }
        case TCM_DELETEITEM:
            if (wParam >= m_tabs.size())
                return FALSE;
            m_tabs.erase(m_tabs.begin() + static_cast<std::ptrdiff_t>(wParam));
            // Keeps the index in range when the end of the vector moves below it. With tab 2 of 3
            // selected, deleting tab 2 selects tab 1; deleting the only tab gives 0 - 1 = -1, the
            // value for no selection.
            if (m_selected >= static_cast<int>(m_tabs.size()))
                m_selected = static_cast<int>(m_tabs.size()) - 1;
            Redraw();
            return TRUE;
        case TCM_DELETEALLITEMS:
            m_tabs.clear();
            m_selected = -1;
            Redraw();
            return TRUE;
        case TCM_GETITEMCOUNT:
            return static_cast<LRESULT>(m_tabs.size());
        case TCM_GETCURSEL:
            return m_selected;
        case TCM_SETCURSEL: {
            // An index of -1 arrives as a huge unsigned value and fails here too, so this message
            // cannot clear the selection.
            if (wParam >= m_tabs.size())
                return -1;
            const int previous = m_selected;
            m_selected = static_cast<int>(wParam);
            Redraw();
            return previous;
        }
        case TCM_GETITEMRECT:
            // Layout() yields one rectangle per tab in the same order, so this check also guards
            // the index into its result.
            if (wParam >= m_tabs.size() || !lParam)
                return FALSE;
            *reinterpret_cast<RECT*>(lParam) = Layout()[wParam];
            return TRUE;
        case TCM_GETROWCOUNT:
            return Rows();
        case TCM_ADJUSTRECT:
            Adjust(wParam != 0, reinterpret_cast<RECT*>(lParam));
            return 0;
        case TCM_GETITEMW: {
            auto* item = reinterpret_cast<TCITEMW*>(lParam);
            if (!item || wParam >= m_tabs.size())
                return FALSE;
            const Tab& tab = m_tabs[wParam];
            // Text is copied only into a caller's buffer with room for at least the terminator. It
            // is cut to fit: "General" with cchTextMax 4 gives "Gen" and a null. The check above
            // zero also keeps cchTextMax - 1 from going negative before it is converted to an
            // unsigned size.
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                const std::size_t count = std::min<std::size_t>(tab.text.size(), item->cchTextMax - 1);
                std::wmemcpy(item->pszText, tab.text.data(), count);
                item->pszText[count] = L'\0';
            }
            if (item->mask & TCIF_IMAGE)
                item->iImage = tab.image;
            if (item->mask & TCIF_PARAM)
                item->lParam = tab.data;
            return TRUE;
        }
        case TCM_SETITEMW: {
            const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
            if (!item || wParam >= m_tabs.size())
                return FALSE;
            // Fields outside the mask keep their values, so a caller can change the text without
            // resending the image or data.
            m_tabs[wParam].Take(*item);
            Redraw();
            return TRUE;
        }
        case WM_LBUTTONDOWN:
            Click({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        out.Field(L"sel", m_selected);
        out.Field(L"rows", Rows());
        // One layout serves the whole loop; rects[i] belongs to m_tabs[i].
        const auto rects = Layout();
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            const RECT& r = rects[i];
            out.Item(0, L"tab " + Quoted(m_tabs[i].text) + L" (" + std::to_wstring(r.left) + L"," +
                            std::to_wstring(r.top) + L" " + std::to_wstring(Width(r)) + L"x" +
                            std::to_wstring(Height(r)) + L")" +
                            (static_cast<int>(i) == m_selected ? L" selected" : L""));
        }
    }

private:
    struct Tab {
        std::wstring text;
        int image = -1;
        LPARAM data = 0;

        // The fields the item's mask names; a missing text leaves the text.
        void Take(const TCITEMW& item) {
            if ((item.mask & TCIF_TEXT) && item.pszText)
                text = item.pszText;
            if (item.mask & TCIF_IMAGE)
                image = item.iImage;
            if (item.mask & TCIF_PARAM)
                data = item.lParam;
        }
    };

    // Must be asked before the 0x0002 style bit is read, because TCS_BOTTOM and TCS_RIGHT are that
    // same bit and only TCS_VERTICAL tells them apart.
    bool Vertical() const { return (Style() & TCS_VERTICAL) != 0; }
    bool Wraps() const { return (Style() & (TCS_MULTILINE | TCS_VERTICAL)) != 0; }

    // The tab's thickness (height of a horizontal tab) and each tab's length.
    int Thickness() const { return FontMetrics().tmHeight + 6; }

    // Length is measured along the strip: the text's width plus 12, and 19 more for a tab with an
    // image. A text 40 wide takes 52, or 71 with an image.
    std::vector<int> Lengths() const {
        std::vector<int> lengths;
        for (const Tab& tab : m_tabs)
            lengths.push_back(TextExtent(tab.text).cx + kPadding + (tab.image >= 0 ? 19 : 0));
        return lengths;
    }

    // Tabs in rows: each tab's row and offset along the row.
    std::vector<std::pair<int, int>> Placement(int& rows) const {
        const RECT client = Client();
        const int room =
            std::max(1, static_cast<int>((Vertical() ? Height(client) : Width(client)) - 2 * kMargin));
        std::vector<std::pair<int, int>> places;
        int row = 0;
        int offset = 0;
        for (const int length : Lengths()) {
            // The test for a nonzero offset lets a tab longer than the room stay alone on its row;
            // without it an empty row would come first. Without a wrapping style the tabs simply
            // run on past the edge.
            if (Wraps() && offset > 0 && offset + length > room) {
                ++row;
                offset = 0;
            }
            places.emplace_back(row, offset);
            offset += length;
        }
        // No tabs means 0 rows rather than 1, so Adjust() then reserves only the margin.
        rows = m_tabs.empty() ? 0 : row + 1;
        return places;
    }

    int Rows() const {
        int rows = 0;
        Placement(rows);
        return rows;
    }

    // Row 0 lies nearest the outer edge and later rows grow towards the page. At a thickness of
    // 20, top rows cover y 2 to 22 and 22 to 42. On the right or bottom the offset is row + 1,
    // because the far edge is the starting point and the rectangle needs its near corner.
    std::vector<RECT> Layout() const {
        int rows = 0;
        const auto places = Placement(rows);
        const auto lengths = Lengths();
        const int thickness = Thickness();
        const RECT client = Client();
        const DWORD style = Style();
        std::vector<RECT> rects;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto [row, offset] = places[i];
            const int along = kMargin + offset;
            const int length = lengths[i];
            RECT rect;
            if (Vertical()) {
                const int x = (style & TCS_RIGHT) ? client.right - kMargin - (row + 1) * thickness
                                                  : kMargin + row * thickness;
                rect = {x, along, x + thickness, along + length};
            } else {
                const int y = (style & TCS_BOTTOM) ? client.bottom - kMargin - (row + 1) * thickness
                                                   : kMargin + row * thickness;
                rect = {along, y, along + length, y + thickness};
            }
            rects.push_back(rect);
        }
        return rects;
    }

    // Between the window rectangle and the display area of the pages.
    void Adjust(bool larger, RECT* rect) const {
        if (!rect)
            return;
        const int strip = Rows() * Thickness() + kMargin;
        const DWORD style = Style();
        const int sign = larger ? -1 : 1;
        if (Vertical()) {
            if (style & TCS_RIGHT)
                rect->right -= sign * strip;
            else
                rect->left += sign * strip;
        } else if (style & TCS_BOTTOM) {
            rect->bottom -= sign * strip;
        } else {
            rect->top += sign * strip;
        }
        InflateRect(rect, -sign * kMargin, -sign * kMargin);
    }

    // A click on the selected tab or outside the tabs sends nothing. Otherwise the parent is asked
    // first and a nonzero answer keeps the old selection.
    void Click(POINT point) {
        const auto rects = Layout();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (!PtInRect(&rects[i], point) || static_cast<int>(i) == m_selected)
                continue;
            NMHDR header;
            // The parent's handler may destroy this window, so members may be touched afterwards
            // only if Alive() still holds.
            if (Notify(header, TCN_SELCHANGING) || !Alive())
                return;
            // Set before TCN_SELCHANGE so that a handler asking TCM_GETCURSEL gets the new tab.
            // That notification comes last, and no member is used after it.
            m_selected = static_cast<int>(i);
            Redraw();
            NMHDR changed;
            Notify(changed, TCN_SELCHANGE);
            return;
        }
    }

    void Paint(HDC dc, const RECT& client) override {
        RECT body = client;
        Adjust(false, &body);
        // Adjust() left a margin inside the page frame; growing by the same margin puts the raised
        // edge right against the strip, at y 22 for one top row of thickness 20.
        InflateRect(&body, kMargin, kMargin);
        DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
        const auto rects = Layout();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            RECT rect = rects[i];
            FillRect(dc, &rect, GetSysColorBrush(COLOR_3DFACE));
            DrawEdge(dc, &rect, static_cast<int>(i) == m_selected ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
            DrawLabel(dc, m_tabs[i].text, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                      GetSysColor(COLOR_BTNTEXT));
        }
    }

    std::vector<Tab> m_tabs;
    // Index into m_tabs, or -1 while there are none.
    int m_selected = -1;
};

} // namespace

WNDCLASSEX TabControlClass() {
    return StandardClass<Tabs>(kTabControlClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
