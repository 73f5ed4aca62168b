/*
 * Implements a drop-down list box whose window is only as tall as its closed field, while the
 * height asked for by its creator is kept as the height of field and list together. Messages that
 * set the selection from code change it silently; mouse and keyboard input goes through Choose(),
 * Cancel() and SelectByUser(), which notify the parent. While the list is open, m_hot marks a
 * candidate row and m_selection stays as it was until a choice is made. Notifications may destroy
 * the window, so Alive() is tested between them.
 */
#include "platform/windowing/controls/ComboBoxControl.h"

#include "platform/system/CaseFolding.h"
#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

// Asks for the length first, then lets the control write into a buffer with one more place for the
// terminator, which the final resize drops. For "abc" the buffer has 4 characters and the result
// 3. An invalid index gives an empty text.
std::wstring ComboBoxControl::GetItemText(int index) const {
    const LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

namespace windowing {
namespace {

// Space above and below the field inside the closed window. It matches Paint(): a sunken edge of 2
// pixels plus an inset of 1.
constexpr int kBorder = 3;
constexpr int kButtonWidth = 17;

// Whether the first `length` characters of both texts match without regard to case.
bool SameText(const std::wstring& a, const std::wstring& b, std::size_t length) {
    return a.size() >= length && b.size() >= length &&
           EqualsIgnoringCase(std::wstring_view(a).substr(0, length), std::wstring_view(b).substr(0, length));
}

class ComboBox final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_NCCREATE: {
            // The height given at creation means field plus list. It has to be saved now, because
            // WM_CREATE shrinks the window to the field.
            if (const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam))
                m_droppedHeight = create->cy;
            break;
        }
        case WM_CREATE:
            FitWindow();
            return 0;
        case WM_WINDOWPOSCHANGING: {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
            // A resize from outside sets the dropped height, but the window itself keeps its
            // closed height: asking for 200 with the default field stores 200 and yields a window
            // 21 high. Resizes made by FitWindow() must not be stored, which m_fitting tells
            // apart.
            if (position && !(position->flags & SWP_NOSIZE)) {
                if (!m_fitting)
                    m_droppedHeight = position->cy;
                position->cy = ClosedHeight();
            }
            return 0;
        }
        case WM_SETFONT: {
            ::DefWindowProc(hwnd, message, wParam, lParam);
            // Read only after the default handling of the message above. The new font replaces
            // both heights, including those set by CB_SETITEMHEIGHT: a text height of 16 gives
            // items of 16, a field of 18 and a closed window of 24.
            TEXTMETRIC metrics = FontMetrics();
            m_fieldHeight = metrics.tmHeight + 2;
            m_itemHeight = metrics.tmHeight;
            FitWindow();
            return 0;
        }
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
            // The scroll-bar style belongs to the list; the field draws its own frame.
            return 0;
        case WM_GETDLGCODE:
            // While the list is open all keys are claimed, so that Enter and Escape reach Key()
            // instead of pressing the dialog's default or cancel button.
            return DLGC_WANTCHARS | DLGC_WANTARROWS | (m_dropped ? DLGC_WANTALLKEYS : 0);
        case WM_GETTEXT: {
            const std::wstring text = SelectedText();
            auto* target = reinterpret_cast<wchar_t*>(lParam);
            // A size of 0 must be caught here, since wParam is unsigned and wParam - 1 would wrap
            // to a huge count. With a size of 4, "Hello" is cut to "Hel" and the result is 3.
            if (!target || wParam == 0)
                return 0;
            const std::size_t count = std::min<std::size_t>(text.size(), wParam - 1);
            std::wmemcpy(target, text.data(), count);
            target[count] = L'\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(SelectedText().size());
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            MouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONUP:
            // The release that belongs to the press which opened the list must not pick a row at
            // once.
            if (m_dropped && ListIndexAt(GET_Y_LPARAM(lParam)) >= 0 && !m_openedByThisPress)
                Choose(ListIndexAt(GET_Y_LPARAM(lParam)));
            m_openedByThisPress = false;
            return 0;
        case WM_KEYDOWN:
            Key(static_cast<UINT>(wParam));
            return 0;
        case WM_CHAR:
            Typed(static_cast<wchar_t>(wParam));
            return 0;
        case WM_SETFOCUS:
            Redraw();
            Command(CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // Leaving the control discards the open list, so the parent hears of the cancel and
            // the close before CBN_KILLFOCUS.
            if (m_dropped)
                Cancel();
            Redraw();
            if (Alive())
                Command(CBN_KILLFOCUS);
            return 0;
        case WM_CAPTURECHANGED:
            return 0;
        case CB_ADDSTRING:
            // Without CBS_SORT the position is -1, which Insert() takes as the end of the list.
            return Insert(SortedPosition(Text(lParam)), Text(lParam));
        case CB_INSERTSTRING:
            // The caller's index is used even with CBS_SORT, so this message can break the sorted
            // order.
            return Insert(static_cast<int>(static_cast<std::intptr_t>(wParam)), Text(lParam));
        case CB_DELETESTRING:
            return Delete(static_cast<int>(wParam));
        case CB_RESETCONTENT:
            m_items.clear();
            m_selection = -1;
            m_hot = -1;
            Redraw();
            return 0;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(m_items.size());
        case CB_GETCURSEL:
            return m_selection;
        case CB_SETCURSEL:
            // An index of -1 is the usual way to clear the selection; it also returns CB_ERR. No
            // notification is sent in either case.
            if (!Valid(static_cast<int>(wParam))) {
                m_selection = -1;
                Redraw();
                return CB_ERR;
            }
            m_selection = static_cast<int>(wParam);
            m_hot = m_selection;
            Redraw();
            return m_selection;
        case CB_GETLBTEXT:
            return CopyItem(static_cast<int>(wParam), reinterpret_cast<wchar_t*>(lParam));
        case CB_GETLBTEXTLEN:
            return Valid(static_cast<int>(wParam)) ? static_cast<LRESULT>(m_items[wParam].text.size())
                                                   : CB_ERR;
        case CB_GETITEMDATA:
            return Valid(static_cast<int>(wParam)) ? m_items[wParam].data : CB_ERR;
        case CB_SETITEMDATA:
            if (!Valid(static_cast<int>(wParam)))
                return CB_ERR;
            m_items[wParam].data = lParam;
            return TRUE;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return Find(static_cast<int>(static_cast<std::intptr_t>(wParam)), Text(lParam),
                        message == CB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            // Matches by prefix, starting after the item in wParam. If nothing matches, the
            // selection stays.
            const LRESULT found =
                Find(static_cast<int>(static_cast<std::intptr_t>(wParam)), Text(lParam), false);
            if (found != CB_ERR) {
                m_selection = static_cast<int>(found);
                Redraw();
            }
            return found;
        }
        case CB_SHOWDROPDOWN:
            // Opening or closing from code sends neither CBN_DROPDOWN nor CBN_CLOSEUP.
            if (wParam && !m_dropped)
                Open(false);
            else if (!wParam && m_dropped)
                Close();
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return m_dropped ? TRUE : FALSE;
        case CB_GETDROPPEDCONTROLRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (rect) {
                GetWindowRect(hwnd, rect);
                // The window covers only the field, so the bottom is moved down to include the
                // list, and never above the closed height.
                rect->bottom = rect->top + std::max(m_droppedHeight, ClosedHeight());
            }
            return TRUE;
        }
        case CB_SETITEMHEIGHT:
            if (lParam <= 0 || lParam > 255)
                return CB_ERR;
            // Index -1 means the field, whose height also changes the window. Any other index sets
            // the one height shared by all items.
            if (static_cast<int>(wParam) == -1) {
                m_fieldHeight = static_cast<int>(lParam);
                FitWindow();
            } else {
                m_itemHeight = static_cast<int>(lParam);
            }
            return 0;
        case CB_GETITEMHEIGHT:
            return static_cast<int>(wParam) == -1 ? m_fieldHeight : m_itemHeight;
        case CB_SETDROPPEDWIDTH:
            m_droppedWidth = static_cast<int>(wParam);
            return m_droppedWidth;
        case CB_GETDROPPEDWIDTH:
            // The list is at least as wide as the control, so the initial width of 0 means the
            // control's own width.
            return std::max<LRESULT>(m_droppedWidth, Width(Client()));
        case WM_ENABLE:
            Redraw();
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        out.Field(L"sel", m_selection);
        if (m_dropped)
            out.Flag(L"dropped");
        out.Field(L"field-height", m_fieldHeight);
        out.Field(L"item-height", m_itemHeight);
        out.Field(L"dropped-height", m_droppedHeight);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            std::wstring line = L"item " + Quoted(m_items[i].text);
            if (m_items[i].data)
                line += L" data=" + std::to_wstring(m_items[i].data);
            if (static_cast<int>(i) == m_selection)
                line += L" selected";
            out.Item(0, line);
        }
    }

private:
    struct Item {
        std::wstring text;
        LRESULT data = 0;
    };

    // Copies the caller's text; a null pointer becomes an empty text, as a std::wstring cannot be
    // built from null.
    static std::wstring Text(LPARAM lParam) {
        return lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
    }
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(m_items.size()); }
    // With the default field height this is 15 + 2 * 3 = 21.
    int ClosedHeight() const { return m_fieldHeight + 2 * kBorder; }
    std::wstring SelectedText() const {
        return Valid(m_selection) ? m_items[static_cast<std::size_t>(m_selection)].text : L"";
    }

    // Resizes the window to its closed height and keeps its width. SetWindowPos() sends
    // WM_WINDOWPOSCHANGING before it returns, so m_fitting must be set around the call; otherwise
    // the closed height would overwrite m_droppedHeight.
    void FitWindow() {
        m_fitting = true;
        const RECT window = [this] {
            RECT rect;
            GetWindowRect(hwnd, &rect);
            return rect;
        }();
        SetWindowPos(hwnd, nullptr, 0, 0, Width(window), ClosedHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_fitting = false;
    }

    // Finds the first item that sorts after the text, ignoring case, so an equal text goes behind
    // those already there. "Banana" added to "apple" and "cherry" gets position 1.
    int SortedPosition(const std::wstring& text) const {
        if (!(Style() & CBS_SORT))
            return -1;
        const auto at = std::find_if(m_items.begin(), m_items.end(),
                                     [&](const Item& item) { return FoldCase(item.text) > FoldCase(text); });
        return static_cast<int>(at - m_items.begin());
    }

    // An index out of range appends. The selection keeps to its item: if item 2 is selected,
    // inserting at 1 makes it 3, while -1 stays -1 because the index is never negative by then.
    LRESULT Insert(int index, const std::wstring& text) {
        if (index < 0 || index > static_cast<int>(m_items.size()))
            index = static_cast<int>(m_items.size());
        m_items.insert(m_items.begin() + index, Item{text, 0});
        if (m_selection >= index)
            ++m_selection;
        Redraw();
        return index;
    }

    // Returns the number of items left. Deleting the selected item leaves no selection; deleting
    // one before it moves the index down, so 3 becomes 2.
    LRESULT Delete(int index) {
        if (!Valid(index))
            return CB_ERR;
        m_items.erase(m_items.begin() + index);
        if (m_selection == index)
            m_selection = -1;
        else if (m_selection > index)
            --m_selection;
        Redraw();
        return static_cast<LRESULT>(m_items.size());
    }

    // The buffer must hold the text and its terminator, one more than CB_GETLBTEXTLEN reports,
    // since no size is passed.
    LRESULT CopyItem(int index, wchar_t* buffer) const {
        if (!Valid(index) || !buffer)
            return CB_ERR;
        const std::wstring& text = m_items[static_cast<std::size_t>(index)].text;
        std::wmemcpy(buffer, text.data(), text.size());
        buffer[text.size()] = L'\0';
        return static_cast<LRESULT>(text.size());
    }

    LRESULT Find(int after, const std::wstring& text, bool exact) const {
        const int count = static_cast<int>(m_items.size());
        for (int step = 1; step <= count; ++step) {
            // The search begins after the given item, wraps, and tries that item last: with 3
            // items and after = 1 it visits 2, 0, 1, and with -1 it visits 0, 1, 2. An empty list
            // never gets here, so there is no division by zero.
            const int index = ((after < 0 ? -1 : after) + step) % count;
            const std::wstring& item = m_items[static_cast<std::size_t>(index)].text;
            if (exact ? (item.size() == text.size() && SameText(item, text, text.size()))
                      : SameText(item, text, text.size())) {
                return index;
            }
        }
        return CB_ERR;
    }

    int ListTop() const { return ClosedHeight(); }
    // Maps a client y to an item, or -1 outside the list or below its last item. With the default
    // heights and m_listTop at 0, y = 50 gives (50 - 21) / 13 = 2. The lower bound of 1 guards the
    // division against an item height of 0.
    int ListIndexAt(int y) const {
        const int listHeight = std::max(m_droppedHeight - ClosedHeight(), m_itemHeight);
        if (y < ListTop() || y >= ListTop() + listHeight)
            return -1;
        const int index = m_listTop + (y - ListTop()) / std::max(m_itemHeight, 1);
        return Valid(index) ? index : -1;
    }

    void MouseDown(int x, int y) {
        static_cast<void>(x);
        // With the list open, a press on a row chooses it, and a press anywhere else, the field
        // included, cancels.
        if (m_dropped) {
            const int index = ListIndexAt(y);
            if (index >= 0)
                Choose(index);
            else
                Cancel();
            return;
        }
        SetFocus(hwnd);
        if (!Alive() || y >= ClosedHeight())
            return;
        // Set before Open(), which runs the parent's CBN_DROPDOWN handler.
        m_openedByThisPress = true;
        Open(true);
    }

    // The parent is told first, so it can fill the list in its CBN_DROPDOWN handler before the
    // selection is read. The list then starts at the selected item, or at the first if none is
    // selected. The rows lie below the closed window, so only the capture brings mouse messages
    // there to this control.
    void Open(bool byUser) {
        if (byUser)
            Command(CBN_DROPDOWN);
        if (!Alive())
            return;
        m_dropped = true;
        m_hot = m_selection;
        m_listTop = std::max(0, m_selection);
        SetCapture(hwnd);
        Redraw();
    }

    // Sends no notification itself; Choose() and Cancel() add CBN_CLOSEUP. The capture is released
    // only if this window still holds it.
    void Close() {
        m_dropped = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        Redraw();
    }

    // The selection is stored before the notifications, so the parent reads the new one. They go
    // out as CBN_SELCHANGE, only if the item differs, then CBN_SELENDOK, then CBN_CLOSEUP once the
    // list is closed.
    void Choose(int index) {
        const bool changed = index != m_selection;
        m_selection = index;
        m_hot = index;
        if (changed)
            Command(CBN_SELCHANGE);
        if (Alive())
            Command(CBN_SELENDOK);
        if (!Alive())
            return;
        Close();
        Command(CBN_CLOSEUP);
    }

    // Leaves m_selection as it was; the next Open() resets m_hot from it.
    void Cancel() {
        Command(CBN_SELENDCANCEL);
        if (!Alive())
            return;
        Close();
        Command(CBN_CLOSEUP);
    }

    // Changes the selection while the list is closed. Invalid indexes are ignored, so Key() can
    // step past either end without checking.
    void SelectByUser(int index) {
        if (!Valid(index) || index == m_selection)
            return;
        m_selection = index;
        m_hot = index;
        Redraw();
        Command(CBN_SELCHANGE);
    }

    void Key(UINT key) {
        const int count = static_cast<int>(m_items.size());
        // In the open list the arrows move only m_hot, and the parent hears nothing until Enter
        // chooses the row. In an empty list m_hot can become 0, which is why Enter tests Valid()
        // first.
        if (m_dropped) {
            switch (key) {
            case VK_UP:
                m_hot = std::max(0, m_hot - 1);
                break;
            case VK_DOWN:
                m_hot = std::min(count - 1, m_hot + 1);
                break;
            case VK_RETURN:
                if (Valid(m_hot))
                    Choose(m_hot);
                else
                    Cancel();
                return;
            case VK_ESCAPE:
            case VK_F4:
                Cancel();
                return;
            default:
                return;
            }
            Redraw();
            return;
        }
        switch (key) {
        case VK_UP:
        case VK_LEFT:
            // Without a selection both directions pick item 0: here directly, below through -1 +
            // 1.
            SelectByUser(m_selection < 0 ? 0 : m_selection - 1);
            break;
        case VK_DOWN:
        case VK_RIGHT:
            SelectByUser(m_selection + 1);
            break;
        case VK_HOME:
            SelectByUser(0);
            break;
        case VK_END:
            SelectByUser(count - 1);
            break;
        case VK_F4:
            Open(true);
            break;
        // OnMessage() reports each WM_KEYDOWN as handled, so the remaining keys get their default
        // handling from here.
        default:
            ::DefWindowProc(hwnd, WM_KEYDOWN, key, 0);
            break;
        }
    }

    void Typed(wchar_t c) {
        // Enter, Escape and the like also arrive as characters; Key() deals with them.
        if (c < L' ')
            return;
        // Searching from the selection makes a repeated letter step through the matches: in a
        // closed box with "Red" and "Rose", pressing r moves between the two.
        const LRESULT found = Find(m_selection, std::wstring(1, c), false);
        if (found != CB_ERR) {
            if (m_dropped) {
                m_hot = static_cast<int>(found);
                Redraw();
            } else {
                SelectByUser(static_cast<int>(found));
            }
        }
    }

    void Paint(HDC dc, const RECT& client) override {
        const HBRUSH background = ColorsFromParent(dc, WM_CTLCOLOREDIT);
        if (!Alive())
            return;
        RECT frame = client;
        FillRect(dc, &frame, background);
        // BF_ADJUST shrinks the frame to the inside of the edge, so the button and the field
        // placed from it next do not cover the edge.
        DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        RECT button{frame.right - kButtonWidth, frame.top, frame.right, frame.bottom};
        DrawDropButton(dc, button, m_dropped, Enabled());
        RECT field{frame.left, frame.top, button.left, frame.bottom};
        InflateRect(&field, -1, -1);
        COLORREF color = Enabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
        // The highlight shows the focus on the closed field only. Otherwise the text keeps the
        // colour that the parent may have set in the device context.
        if (HasFocus() && !m_dropped) {
            FillRect(dc, &field, GetSysColorBrush(COLOR_HIGHLIGHT));
            color = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        RECT text = field;
        text.left += 2;
        DrawLabel(dc, SelectedText(), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS,
                  color);
    }

    std::vector<Item> m_items;
    // -1 means that nothing is selected.
    int m_selection = -1;
    // The candidate row while the list is open.
    int m_hot = -1;
    // Index of the item in the first row of the open list.
    int m_listTop = 0;
    int m_fieldHeight = 15;
    int m_itemHeight = 13;
    // Height of field and list together, as last requested from outside.
    int m_droppedHeight = 0;
    int m_droppedWidth = 0;
    bool m_dropped = false;
    bool m_fitting = false;
    bool m_openedByThisPress = false;
};

} // namespace

// With CS_DBLCLKS a quick second press arrives as WM_LBUTTONDBLCLK, which OnMessage() treats like
// a first one.
WNDCLASSEX ComboBoxClass() {
    return StandardClass<ComboBox>(kComboBoxClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
