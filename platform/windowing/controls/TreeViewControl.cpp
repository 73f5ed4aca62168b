/*
 * Implements a tree view: thin wrappers turn calls into window messages, and the control class
 * answers them from a map of nodes keyed by handle. Each node lists its children in order, and
 * flattening the expanded branches gives the row list that scrolling, hit testing, keys and
 * painting all work from. Changes end in Refresh, which clamps the scroll position, updates the
 * bars and asks for a repaint. Selecting, deleting and user expansion notify the parent, whose
 * handlers may delete items or destroy the window, so the code checks both again before it goes
 * on.
 */
#include "platform/windowing/controls/TreeViewControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/ImageList.h"
#include "platform/windowing/WindowDump.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <map>
#include <vector>

HTREEITEM TreeViewControl::InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM parent,
                                      HTREEITEM after, LPARAM data) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // The item record serves reading and writing alike, hence the non-const pointer; inserting
    // only copies the text out of it.
    insert.item.pszText = const_cast<wchar_t*>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

std::wstring TreeViewControl::GetItemText(HTREEITEM item) const {
    wchar_t buffer[1024] = {};
    TVITEMW query;
    query.mask = TVIF_TEXT | TVIF_HANDLE;
    query.hItem = item;
    query.pszText = buffer;
    // The capacity includes the terminator, so texts longer than 1023 characters come back cut.
    query.cchTextMax = 1024;
    return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)) ? std::wstring(buffer)
                                                                          : std::wstring();
}

LPARAM TreeViewControl::GetItemData(HTREEITEM item) const {
    TVITEMW query;
    query.mask = TVIF_PARAM | TVIF_HANDLE;
    query.hItem = item;
    // Zero can mean an unknown item as well as an item whose data is zero.
    return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)) ? query.lParam : 0;
}

BOOL TreeViewControl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    TVITEMW change;
    change.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    change.hItem = item;
    change.iImage = image;
    change.iSelectedImage = selectedImage;
    return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change)) ? TRUE : FALSE;
}

BOOL TreeViewControl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    TVITEMW query;
    query.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    query.hItem = item;
    // On failure both output parameters keep the values they had.
    if (!SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)))
        return FALSE;
    image = query.iImage;
    selectedImage = query.iSelectedImage;
    return TRUE;
}

BOOL TreeViewControl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
    if (!rect)
        return FALSE;
    // The item travels in the rectangle, as the message expects.
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    // On failure the rectangle is not filled in and still holds the bytes of the handle, so
    // callers must check the result before they use it.
    return SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)) ? TRUE : FALSE;
}

HTREEITEM TreeViewControl::HitTest(POINT point, UINT* flags) const {
    TVHITTESTINFO info;
    info.pt = point;
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags)
        *flags = info.flags;
    return item;
}

namespace windowing {
namespace {

// Pixels that each level shifts to the right. With TVS_LINESATROOT the root level is shifted by
// one step too, which makes room for its buttons.
constexpr int kIndent = 19;
constexpr int kButtonSize = 9;
// Rows a wheel notch scrolls, as the system's default.
constexpr int kRowsPerNotch = 3;
// Item data up to this value is an id (as resource ids are), above it an address.
constexpr std::uintptr_t kLargestId = 0xFFFF;
// TVS_NOHSCROLL: no horizontal scrolling.
constexpr DWORD kNoHorizontalScroll = 0x8000;

class TreeView final : public StandardControl {
public:
    using StandardControl::StandardControl;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_GETDLGCODE:
            // In a dialog, arrow keys would otherwise move between the controls and never reach
            // Key.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case TVM_INSERTITEMW:
            return reinterpret_cast<LRESULT>(Insert(reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
        case TVM_DELETEITEM:
            return Delete(reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
        case TVM_EXPAND:
            return Expand(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam), false) ? TRUE
                                                                                                 : FALSE;
        case TVM_GETITEMRECT:
            return ItemRect(reinterpret_cast<RECT*>(lParam), wParam != 0) ? TRUE : FALSE;
        case TVM_GETCOUNT:
            return static_cast<LRESULT>(m_nodes.size());
        case TVM_GETINDENT:
            return kIndent;
        case TVM_GETIMAGELIST:
            return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(m_images) : 0;
        case TVM_SETIMAGELIST:
            if (wParam != TVSIL_NORMAL)
                return 0;
            {
                // The control only stores the handle and hands back the previous one. The layout
                // is redone because the image size affects both the row height and where labels
                // start.
                const auto previous = std::exchange(m_images, reinterpret_cast<HIMAGELIST>(lParam));
                Refresh();
                return reinterpret_cast<LRESULT>(previous);
            }
        case TVM_GETNEXTITEM:
            return reinterpret_cast<LRESULT>(
                Next(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
        case TVM_SELECTITEM:
            return SelectBy(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)) ? TRUE : FALSE;
        case TVM_GETVISIBLECOUNT:
            return FullRows();
        case TVM_HITTEST:
            return reinterpret_cast<LRESULT>(HitTest(reinterpret_cast<TVHITTESTINFO*>(lParam)));
        case TVM_ENSUREVISIBLE:
            return EnsureVisible(reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
        case TVM_SETITEMHEIGHT: {
            const int previous =
                std::exchange(m_itemHeight, static_cast<int>(static_cast<std::intptr_t>(wParam)));
            Refresh();
            return previous;
        }
        case TVM_GETITEMHEIGHT:
            return ItemHeight();
        case TVM_GETITEMSTATE:
            return static_cast<LRESULT>(State(reinterpret_cast<HTREEITEM>(wParam)) &
                                        static_cast<UINT>(lParam));
        case TVM_GETITEMW:
            return GetItem(reinterpret_cast<TVITEMW*>(lParam)) ? TRUE : FALSE;
        case TVM_SETITEMW:
            return SetItem(reinterpret_cast<const TVITEMW*>(lParam)) ? TRUE : FALSE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Mouse(message, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_RBUTTONDOWN: {
            SetFocus(hwnd);
            if (!Alive())
                return 0;
            NMHDR header;
            // A nonzero answer to NM_RCLICK is remembered until the button is released; the
            // release is then swallowed and does not get the base class's handling.
            m_rightClickHandled = Notify(header, NM_RCLICK) != 0;
            return 0;
        }
        case WM_RBUTTONUP:
            if (m_rightClickHandled)
                return 0;
            break;
        case WM_KEYDOWN:
            if (Key(static_cast<UINT>(wParam)))
                return 0;
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            Redraw();
            NMHDR header;
            Notify(header, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
            return 0;
        }
        case WM_SIZE:
            Refresh();
            return 0;
        case WM_SETFONT: {
            // The base class takes the font first, so that Refresh measures rows and labels with
            // the new one.
            const LRESULT result = StandardControl::OnMessage(message, wParam, lParam);
            Refresh();
            return result;
        }
        case WM_VSCROLL:
            // The target may lie outside the range; Refresh clamps it.
            ScrollRows(ScrollTarget(SB_VERT, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))));
            return 0;
        case WM_HSCROLL:
            ScrollPixels(ScrollTarget(SB_HORZ, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))));
            return 0;
        case WM_MOUSEWHEEL:
            Wheel(static_cast<SHORT>(HIWORD(wParam)));
            return 0;
        case WM_DESTROY:
            // Items are deleted (and announced) while the window still exists;
            // its scroll bars no longer matter.
            m_updatingBars = true;
            Delete(TVI_ROOT);
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        if (m_selected)
            out.Text(L"selected", Node(m_selected).text);
        DescribeChildren(m_roots, 0, out);
    }

private:
    // A root item has a null parent, which is what ends the loops that climb the tree. The state
    // never contains TVIS_SELECTED: the selection is kept once, in m_selected, and State adds the
    // flag when asked.
    struct Item {
        HTREEITEM parent = nullptr;
        std::vector<HTREEITEM> children;
        std::wstring text;
        int image = 0;
        int selectedImage = 0;
        LPARAM data = 0;
        UINT state = 0;
    };

    // Throws for an unknown handle, so handles from outside must pass Exists first.
    const Item& Node(HTREEITEM item) const { return m_nodes.at(item); }
    bool Exists(HTREEITEM item) const { return item && m_nodes.contains(item); }
    // Null and TVI_ROOT both mean the root list. The parent must exist, because the map's index
    // operator would otherwise create an empty node for it.
    std::vector<HTREEITEM>& ChildrenOf(HTREEITEM parent) {
        return parent && parent != TVI_ROOT ? m_nodes[parent].children : m_roots;
    }
    const std::vector<HTREEITEM>& ChildrenOf(HTREEITEM parent) const {
        return parent && parent != TVI_ROOT ? m_nodes.at(parent).children : m_roots;
    }
    bool Expanded(HTREEITEM item) const { return (Node(item).state & TVIS_EXPANDED) != 0; }
    UINT State(HTREEITEM item) const {
        if (!Exists(item))
            return 0;
        return Node(item).state | (item == m_selected ? TVIS_SELECTED : 0);
    }
    // A height set by message wins; zero or less means automatic, the larger of font height plus 3
    // and image height plus 2. A font 16 high with images 16 high gives 19. FullRows divides by
    // the result, so it must stay above zero.
    int ItemHeight() const {
        if (m_itemHeight > 0)
            return m_itemHeight;
        int imageWidth = 0;
        int imageHeight = 0;
        ImageList_GetIconSize(m_images, &imageWidth, &imageHeight);
        return std::max<int>(FontMetrics().tmHeight + 3, imageHeight + 2);
    }

    void DescribeChildren(const std::vector<HTREEITEM>& items, int depth, DumpWriter& out) const {
        for (const HTREEITEM item : items) {
            const Item& node = Node(item);
            std::wstring line = Quoted(node.text);
            line += L" image=" + std::to_wstring(node.image) + L"/" + std::to_wstring(node.selectedImage);
            // Item data is the owner's: an id is shown, a larger value (an
            // address) only as present, so that a dump is the same in every run.
            if (node.data && static_cast<std::uintptr_t>(node.data) <= kLargestId)
                line += L" data=" + std::to_wstring(node.data);
            else if (node.data)
                line += L" data";
            if (!node.children.empty())
                line += Expanded(item) ? L" expanded" : L" collapsed";
            if (item == m_selected)
                line += L" selected";
            out.Item(depth, line);
            // Children of a collapsed item are not written; the word on the item's own line is the
            // only trace of them.
            if (Expanded(item))
                DescribeChildren(node.children, depth + 1, out);
        }
    }

    HTREEITEM Insert(const TVINSERTSTRUCTW* insert) {
        if (!insert)
            return nullptr;
        // Roots are stored with a null parent in either spelling, so later code need not test for
        // TVI_ROOT.
        HTREEITEM parent = insert->hParent == TVI_ROOT ? nullptr : insert->hParent;
        if (parent && !Exists(parent))
            return nullptr;
        Item node;
        node.parent = parent;
        const TVITEMW& item = insert->item;
        if ((item.mask & TVIF_TEXT) && item.pszText)
            node.text = item.pszText;
        if (item.mask & TVIF_IMAGE)
            node.image = item.iImage;
        if (item.mask & TVIF_SELECTEDIMAGE)
            node.selectedImage = item.iSelectedImage;
        if (item.mask & TVIF_PARAM)
            node.data = item.lParam;
        // An item cannot be inserted as selected; selecting goes through Select, so that the
        // parent hears of it.
        if (item.mask & TVIF_STATE)
            node.state = item.state & item.stateMask & ~TVIS_SELECTED;
        // Handles are made from a counter, 0x1000, 0x1008 and so on, and are not used again after
        // a deletion. A stale handle therefore fails Exists instead of naming a newer item.
        const auto handle = reinterpret_cast<HTREEITEM>(m_nextHandle);
        m_nextHandle += 8;
        // Copied because the node is moved into the map before the sorted insert needs its text.
        const std::wstring text = node.text;
        m_nodes.emplace(handle, std::move(node));
        std::vector<HTREEITEM>& siblings = ChildrenOf(parent);
        auto position = siblings.end();
        if (insert->hInsertAfter == TVI_FIRST) {
            position = siblings.begin();
        } else if (insert->hInsertAfter == TVI_SORT) {
            // Goes before the first sibling with a greater text, so a new item lands behind its
            // equals: "b" put into "a", "b", "c" comes third. The comparison is by character
            // value, so upper case sorts before lower case, and it relies on the siblings being in
            // order already.
            position = std::find_if(siblings.begin(), siblings.end(),
                                    [&](HTREEITEM other) { return Node(other).text > text; });
        } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter) {
            // If the named item is not among the siblings, the position stays at the end, as it
            // does for TVI_LAST and null.
            const auto after = std::find(siblings.begin(), siblings.end(), insert->hInsertAfter);
            if (after != siblings.end())
                position = after + 1;
        }
        siblings.insert(position, handle);
        Refresh();
        return handle;
    }

    bool Delete(HTREEITEM item) {
        if (item == TVI_ROOT || !item) {
            // Remove takes entries out of m_roots, so the loop runs over a copy. The selection is
            // dropped up front, without selection notifications.
            const std::vector<HTREEITEM> roots = m_roots;
            m_selected = nullptr;
            for (const HTREEITEM root : roots)
                Remove(root);
            Refresh();
            return true;
        }
        if (!Exists(item))
            return false;
        if (m_selected == item || IsBelow(m_selected, item)) {
            // The selection moves to a neighbour, as a deleted item cannot stay selected.
            const HTREEITEM parent = Node(item).parent;
            // Tries the next sibling, then the previous one, then the parent: with A, B, C,
            // deleting B selects C and deleting C selects B. For a lone root all three are null,
            // and nothing stays selected.
            HTREEITEM next = Next(item, TVGN_NEXT);
            if (!next)
                next = Next(item, TVGN_PREVIOUS);
            if (!next)
                next = parent;
            Select(next, TVC_UNKNOWN);
            // The selection handlers may have destroyed the window or deleted this very item, in
            // which case the work is done.
            if (!Alive() || !Exists(item))
                return true;
        }
        Remove(item);
        Refresh();
        return true;
    }

    // Announces and drops an item and everything below it.
    void Remove(HTREEITEM item) {
        if (!Exists(item))
            return;
        // Each child erases itself from its parent's list, so the loop needs a copy. Children go
        // first, so the parent of an item being announced is still there to be queried.
        const std::vector<HTREEITEM> children = Node(item).children;
        for (const HTREEITEM child : children)
            Remove(child);
        if (!Exists(item))
            return;
        if (Alive()) {
            NMTREEVIEWW info;
            info.itemOld.hItem = item;
            // The data goes along with the notification, so the owner can release what it attached
            // to the item.
            info.itemOld.lParam = Node(item).data;
            Notify(info.hdr, TVN_DELETEITEMW);
        }
        // The handler may itself have deleted the item, and Node would throw for it.
        if (!Exists(item))
            return;
        // The list is found through the node's parent, so the node has to leave it before it is
        // erased from the map.
        std::erase(ChildrenOf(Node(item).parent), item);
        m_nodes.erase(item);
        // This still matters when the parent refused to let Delete move the selection: no handle
        // to an erased item may stay in m_selected.
        if (m_selected == item)
            m_selected = nullptr;
    }

    // Climbs from the item's parent, so an item does not count as below itself. A null or unknown
    // item gives false.
    bool IsBelow(HTREEITEM item, HTREEITEM ancestor) const {
        for (HTREEITEM at = Exists(item) ? Node(item).parent : nullptr; at; at = Node(at).parent) {
            if (at == ancestor)
                return true;
        }
        return false;
    }

    bool Expand(HTREEITEM item, UINT code, bool byUser) {
        if (!Exists(item))
            return false;
        const bool wasExpanded = Expanded(item);
        const bool expand = code == TVE_TOGGLE ? !wasExpanded : code == TVE_EXPAND;
        if ((code & 3) != TVE_EXPAND && (code & 3) != TVE_COLLAPSE && (code & 3) != TVE_TOGGLE)
            return false;
        // Already in the wanted state: this counts as success and sends no notification.
        if (expand == wasExpanded)
            return true;
        // Only mouse and keyboard actions are announced; TVM_EXPAND changes the state silently. A
        // nonzero answer to TVN_ITEMEXPANDINGW refuses the change.
        if (byUser) {
            NMTREEVIEWW info;
            info.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
            info.itemNew.hItem = item;
            info.itemNew.lParam = Node(item).data;
            if (Notify(info.hdr, TVN_ITEMEXPANDINGW) || !Alive() || !Exists(item))
                return false;
        }
        m_nodes[item].state =
            expand ? (Node(item).state | TVIS_EXPANDED) : (Node(item).state & ~TVIS_EXPANDED);
        // Collapsing would leave the selection on a hidden row, so it moves up to the collapsed
        // item. The check in front of the next notification is needed because this runs selection
        // handlers.
        if (!expand && IsBelow(m_selected, item))
            Select(item, TVC_UNKNOWN);
        Refresh();
        if (byUser && Alive() && Exists(item)) {
            NMTREEVIEWW info;
            info.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
            info.itemNew.hItem = item;
            info.itemNew.lParam = Node(item).data;
            Notify(info.hdr, TVN_ITEMEXPANDEDW);
        }
        return true;
    }

    bool SelectBy(HTREEITEM item, UINT code) {
        if (code == TVGN_CARET)
            return Select(item, TVC_UNKNOWN);
        if (code == TVGN_FIRSTVISIBLE && Exists(item)) {
            // Expands the parents first, so that the item is certain to be among the rows searched
            // below.
            EnsureVisible(item);
            const auto rows = VisibleRows();
            const auto at = std::find(rows.begin(), rows.end(), item);
            // Refresh clamps this, so an item near the end does not reach the top: with 10 rows of
            // which 4 fit, index 8 becomes 6.
            m_top = static_cast<int>(at - rows.begin());
            Refresh();
            return true;
        }
        return false;
    }

    // Selects the item (null: none), telling the parent before and after.
    bool Select(HTREEITEM item, UINT action) {
        if (item && !Exists(item))
            return false;
        // Selecting the current item again succeeds without notifying anyone.
        if (item == m_selected)
            return true;
        const HTREEITEM old = m_selected;
        NMTREEVIEWW info;
        info.action = action;
        info.itemOld.hItem = old;
        info.itemOld.lParam = Exists(old) ? Node(old).data : 0;
        info.itemNew.hItem = item;
        info.itemNew.lParam = Exists(item) ? Node(item).data : 0;
        // A nonzero answer refuses the change and leaves the old selection in place.
        if (Notify(info.hdr, TVN_SELCHANGINGW) || !Alive())
            return false;
        // The handler may have deleted the item that was about to be selected.
        if (item && !Exists(item))
            return false;
        m_selected = item;
        if (item)
            EnsureVisible(item);
        Refresh();
        NMTREEVIEWW changed = info;
        Notify(changed.hdr, TVN_SELCHANGEDW);
        return true;
    }

    bool EnsureVisible(HTREEITEM item) {
        if (!Exists(item))
            return false;
        // Opens every ancestor, without the expansion notifications, so that the item gets a row.
        for (HTREEITEM at = Node(item).parent; at; at = Node(at).parent)
            m_nodes[at].state |= TVIS_EXPANDED;
        // Newly opened rows can bring up a scroll bar, which shrinks the client area; the bars are
        // settled before the space is measured.
        UpdateScrollBars();
        const auto rows = VisibleRows();
        const int index = static_cast<int>(std::find(rows.begin(), rows.end(), item) - rows.begin());
        // At least one row is assumed even if the window is lower than a row. With 5 rows fitting,
        // m_top 0 and index 7, m_top becomes 3 and rows 3 to 7 show.
        const int shown = std::max(1, FullRows());
        if (index < m_top)
            m_top = index;
        else if (index >= m_top + shown)
            m_top = index - shown + 1;
        // The label comes into view too, its start first when it is wider than the window.
        Row row;
        if (RowOf(item, row) && !(Style() & kNoHorizontalScroll)) {
            // RowOf gives positions after scrolling; adding m_left turns them back into positions
            // in the full content.
            const int start = static_cast<int>(row.icon.left) + m_left;
            const int end = static_cast<int>(row.label.right) + m_left;
            const int width = Width(Client());
            // The end is brought in first and the start second, so the start wins if both do not
            // fit. At width 100, a row from 60 to 180 first moves m_left to 80 and then back to
            // 60.
            if (end - m_left > width)
                m_left = end - width;
            if (start < m_left)
                m_left = start;
        }
        Refresh();
        return true;
    }

    // Rows that fit whole in the client area.
    int FullRows() const { return std::max(0, static_cast<int>(Height(Client())) / ItemHeight()); }

    // The right end of the widest row's label, before any horizontal scrolling.
    int ContentWidth() const {
        // m_left is added back to each label, so the result does not depend on how far the view is
        // scrolled.
        int width = 0;
        for (const HTREEITEM item : VisibleRows()) {
            Row row;
            if (RowOf(item, row))
                width = std::max(width, static_cast<int>(row.label.right) + m_left);
        }
        return width;
    }

    // The scroll bars follow the rows and the widest label; a bar that comes
    // or goes changes the client area, so the other one is looked at again.
    void UpdateScrollBars() {
        // Showing or hiding a bar can resize the client area, and the resulting WM_SIZE leads back
        // here through Refresh. The flag stops that nested call; WM_DESTROY sets it for good.
        if (m_updatingBars || !Alive())
            return;
        m_updatingBars = true;
        for (int pass = 0; pass < 2; ++pass) {
            const int rows = static_cast<int>(VisibleRows().size());
            const int page = FullRows();
            // Keeps the last page full: 10 rows with 4 fitting allow m_top up to 6. The inner
            // maximum keeps the upper bound from falling below zero, which clamp does not permit.
            m_top = std::clamp(m_top, 0, std::max(0, rows - page));
            SCROLLINFO vertical;
            vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            vertical.nMin = 0;
            // The maximum is the last row's index, not the count. With 9 and a page of 4 the bar
            // itself stops at 6, the same limit as the clamp above.
            vertical.nMax = std::max(0, rows - 1);
            vertical.nPage = static_cast<UINT>(page);
            vertical.nPos = m_top;
            SetScrollInfo(hwnd, SB_VERT, &vertical, FALSE);
            // A content width of zero turns horizontal scrolling off: m_left is clamped to zero
            // and the bar gets an empty range.
            const int content = (Style() & kNoHorizontalScroll) ? 0 : ContentWidth();
            const int width = Width(Client());
            m_left = std::clamp(m_left, 0, std::max(0, content - width));
            SCROLLINFO horizontal;
            horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            horizontal.nMin = 0;
            horizontal.nMax = std::max(0, content - 1);
            horizontal.nPage = static_cast<UINT>(std::max(0, width));
            horizontal.nPos = m_left;
            SetScrollInfo(hwnd, SB_HORZ, &horizontal, FALSE);
        }
        m_updatingBars = false;
    }

    // The bars come first, as that is where out-of-range scroll positions are corrected before the
    // repaint uses them.
    void Refresh() {
        UpdateScrollBars();
        Redraw();
    }

    // Where a scroll bar request moves its bar's position (rows or pixels).
    int ScrollTarget(int bar, WORD code, int thumb) const {
        const bool vertical = bar == SB_VERT;
        const int current = vertical ? m_top : m_left;
        // A horizontal step is one average character, but at least a pixel, so that the arrows
        // always move.
        const int line = vertical ? 1 : std::max(1, static_cast<int>(FontMetrics().tmAveCharWidth));
        const int page = std::max(1, vertical ? FullRows() : static_cast<int>(Width(Client())));
        switch (code) {
        case SB_LINEUP:
            return current - line;
        case SB_LINEDOWN:
            return current + line;
        case SB_PAGEUP:
            return current - page;
        case SB_PAGEDOWN:
            return current + page;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            return thumb;
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            // Stands for "as far as possible"; the clamp in UpdateScrollBars reduces it to the
            // real end.
            return std::numeric_limits<int>::max();
        default:
            return current;
        }
    }

    void ScrollRows(int top) {
        m_top = top;
        Refresh();
    }
    void ScrollPixels(int left) {
        m_left = left;
        Refresh();
    }

    // Partial turns add up until they make a notch, as a fine wheel sends them.
    void Wheel(int delta) {
        m_wheelRest += delta;
        // The division drops the fraction towards zero and the remainder stays in m_wheelRest.
        // Three deltas of 40 make one notch; -100 followed by -40 makes one notch back and leaves
        // -20. A positive notch scrolls up.
        const int notches = m_wheelRest / WHEEL_DELTA;
        m_wheelRest -= notches * WHEEL_DELTA;
        if (notches)
            ScrollRows(m_top - notches * kRowsPerNotch);
    }

    // Lists every item whose ancestors are all expanded, top to bottom, whether or not it is
    // scrolled into view. m_top is an index into this list.
    std::vector<HTREEITEM> VisibleRows() const {
        std::vector<HTREEITEM> rows;
        // The lambda receives itself as an argument, since it cannot call itself by name.
        const auto walk = [&](const auto& self, const std::vector<HTREEITEM>& items) -> void {
            for (const HTREEITEM item : items) {
                rows.push_back(item);
                if (Expanded(item))
                    self(self, Node(item).children);
            }
        };
        walk(walk, m_roots);
        return rows;
    }

    int Depth(HTREEITEM item) const {
        int depth = 0;
        for (HTREEITEM at = Node(item).parent; at; at = Node(at).parent)
            ++depth;
        return depth;
    }

    int ImageWidth() const {
        int width = 0;
        int height = 0;
        // The 3 pixels are the gap between image and label. Without an image size the label starts
        // where the icon would.
        return ImageList_GetIconSize(m_images, &width, &height) ? width + 3 : 0;
    }

    // The parts of an item's row in client coordinates.
    struct Row {
        // Spans the client width whatever the horizontal scrolling; the other three parts move
        // with m_left.
        RECT whole;
        RECT button;
        RECT icon;
        RECT label;
    };

    // Fails for an item under a collapsed parent. A row scrolled off the top still succeeds, with
    // negative coordinates.
    bool RowOf(HTREEITEM item, Row& row) const {
        const auto rows = VisibleRows();
        const auto at = std::find(rows.begin(), rows.end(), item);
        if (at == rows.end())
            return false;
        const int index = static_cast<int>(at - rows.begin()) - m_top;
        const int height = ItemHeight();
        const int top = index * height;
        const int rootIndent = (Style() & TVS_LINESATROOT) ? kIndent : 0;
        const int left = Depth(item) * kIndent + rootIndent - m_left;
        row.whole = {0, top, Width(Client()), top + height};
        // The button is centred in the indent step left of the icon. An item at depth 1 with
        // TVS_LINESATROOT, unscrolled, has its left edge at 38 and its button from 24 to 33.
        row.button = {left - kIndent + (kIndent - kButtonSize) / 2, top + (height - kButtonSize) / 2,
                      left - kIndent + (kIndent - kButtonSize) / 2 + kButtonSize,
                      top + (height - kButtonSize) / 2 + kButtonSize};
        const int iconWidth = ImageWidth();
        row.icon = {left, top, left + iconWidth, top + height};
        const SIZE extent = TextExtent(Node(item).text);
        // The 4 extra pixels leave 2 on each side of the text, matching the shift that Paint
        // applies to the label.
        row.label = {left + iconWidth, top, left + iconWidth + extent.cx + 4, top + height};
        return true;
    }

    bool ItemRect(RECT* rect, bool textOnly) const {
        if (!rect)
            return false;
        // The same memory carries the handle in and the rectangle out, so the handle is read
        // before anything is written.
        const auto item = *reinterpret_cast<const HTREEITEM*>(rect);
        Row row;
        if (!Exists(item) || !RowOf(item, row))
            return false;
        *rect = textOnly ? row.label : row.whole;
        return true;
    }

    HTREEITEM HitTest(TVHITTESTINFO* info) const {
        if (!info)
            return nullptr;
        info->flags = TVHT_NOWHERE;
        info->hItem = nullptr;
        for (const HTREEITEM item : VisibleRows()) {
            Row row;
            if (!RowOf(item, row) || !PtInRect(&row.whole, info->pt))
                continue;
            info->hItem = item;
            // The button is tested before the indent because it lies inside it. For an item
            // without children the button area counts as plain indent.
            if (PtInRect(&row.label, info->pt))
                info->flags = TVHT_ONITEMLABEL;
            else if (PtInRect(&row.icon, info->pt))
                info->flags = TVHT_ONITEMICON;
            else if (PtInRect(&row.button, info->pt) && !Node(item).children.empty())
                info->flags = TVHT_ONITEMBUTTON;
            else if (info->pt.x < row.icon.left)
                info->flags = TVHT_ONITEMINDENT;
            else
                info->flags = TVHT_ONITEMRIGHT;
            return item;
        }
        return nullptr;
    }

    void Mouse(UINT message, POINT point) {
        SetFocus(hwnd);
        // Taking the focus runs the parent's focus handlers, which may destroy the window.
        if (!Alive())
            return;
        TVHITTESTINFO info;
        info.pt = point;
        const HTREEITEM item = HitTest(&info);
        if (!item)
            return;
        // The second press of a quick pair arrives as a double click and also ends here, so rapid
        // clicks on the button toggle each time.
        if (info.flags == TVHT_ONITEMBUTTON) {
            Expand(item, TVE_TOGGLE, true);
            return;
        }
        // Clicks on the indent or to the right of the label neither select nor notify.
        if (!(info.flags & TVHT_ONITEM))
            return;
        Select(item, TVC_BYMOUSE);
        if (!Alive())
            return;
        NMHDR header;
        if (message == WM_LBUTTONDBLCLK) {
            // A nonzero answer to NM_DBLCLK keeps the item from being toggled. The item is checked
            // again because the selection and double click handlers may have deleted it.
            if (!Notify(header, NM_DBLCLK) && Alive() && Exists(item))
                Expand(item, TVE_TOGGLE, true);
        } else {
            Notify(header, NM_CLICK);
        }
    }

    // Control with an arrow, page or home/end key scrolls and leaves the selection.
    bool ScrollKey(UINT key) {
        switch (key) {
        case VK_UP:
            ScrollRows(m_top - 1);
            return true;
        case VK_DOWN:
            ScrollRows(m_top + 1);
            return true;
        case VK_PRIOR:
            ScrollRows(ScrollTarget(SB_VERT, SB_PAGEUP, 0));
            return true;
        case VK_NEXT:
            ScrollRows(ScrollTarget(SB_VERT, SB_PAGEDOWN, 0));
            return true;
        case VK_HOME:
            ScrollRows(0);
            return true;
        case VK_END:
            ScrollRows(std::numeric_limits<int>::max());
            return true;
        case VK_LEFT:
            ScrollPixels(ScrollTarget(SB_HORZ, SB_LINEUP, 0));
            return true;
        case VK_RIGHT:
            ScrollPixels(ScrollTarget(SB_HORZ, SB_LINEDOWN, 0));
            return true;
        default:
            return false;
        }
    }

    // Returns whether the key was used; any other key goes on to the base class.
    bool Key(UINT key) {
        // A negative key state means that the key is held down.
        if (GetKeyState(VK_CONTROL) < 0)
            return ScrollKey(key);
        const auto rows = VisibleRows();
        if (rows.empty())
            return false;
        const auto at = std::find(rows.begin(), rows.end(), m_selected);
        // Without a selected row the index is -1: Down then selects the first row, and Up does
        // nothing.
        const int index = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
        switch (key) {
        case VK_UP:
            if (index > 0)
                Select(rows[static_cast<std::size_t>(index - 1)], TVC_BYKEYBOARD);
            return true;
        case VK_DOWN:
            if (index + 1 < static_cast<int>(rows.size()))
                Select(rows[static_cast<std::size_t>(index + 1)], TVC_BYKEYBOARD);
            return true;
        case VK_PRIOR:
        case VK_NEXT: {
            // A page less one row, so that the row left keeps its place.
            const int step = std::max(1, FullRows() - 1) * (key == VK_NEXT ? 1 : -1);
            const int last = static_cast<int>(rows.size()) - 1;
            Select(rows[static_cast<std::size_t>(std::clamp(index + step, 0, last))], TVC_BYKEYBOARD);
            return true;
        }
        case VK_HOME:
            Select(rows.front(), TVC_BYKEYBOARD);
            return true;
        case VK_END:
            Select(rows.back(), TVC_BYKEYBOARD);
            return true;
        case VK_RIGHT:
            // The first press opens a collapsed item, the next one moves to its first child.
            if (Exists(m_selected) && !Node(m_selected).children.empty()) {
                if (!Expanded(m_selected))
                    Expand(m_selected, TVE_EXPAND, true);
                else
                    Select(Node(m_selected).children.front(), TVC_BYKEYBOARD);
            }
            return true;
        case VK_LEFT:
            if (Exists(m_selected)) {
                // The mirror of Right: an open item is closed first, and only a closed one passes
                // the selection to its parent.
                if (Expanded(m_selected))
                    Expand(m_selected, TVE_COLLAPSE, true);
                else if (Node(m_selected).parent)
                    Select(Node(m_selected).parent, TVC_BYKEYBOARD);
            }
            return true;
        default:
            return false;
        }
    }

    HTREEITEM Next(HTREEITEM item, UINT code) const {
        // These requests do not depend on the item, so they are answered before it is checked and
        // work with a null handle.
        switch (code) {
        case TVGN_ROOT:
            return m_roots.empty() ? nullptr : m_roots.front();
        case TVGN_CARET:
            return m_selected;
        case TVGN_FIRSTVISIBLE: {
            const auto rows = VisibleRows();
            return m_top < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(m_top)] : nullptr;
        }
        case TVGN_LASTVISIBLE: {
            const auto rows = VisibleRows();
            // This is the last row of the whole expanded tree, not the last one that fits in the
            // window.
            return rows.empty() ? nullptr : rows.back();
        }
        default:
            break;
        }
        if (!Exists(item))
            return nullptr;
        const Item& node = Node(item);
        switch (code) {
        case TVGN_CHILD:
            return node.children.empty() ? nullptr : node.children.front();
        case TVGN_PARENT:
            return node.parent;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
            // A null parent leads to the root list, so roots have siblings like any other item.
            const auto& siblings = ChildrenOf(node.parent);
            const auto at = std::find(siblings.begin(), siblings.end(), item);
            if (code == TVGN_NEXT)
                return at + 1 == siblings.end() ? nullptr : *(at + 1);
            return at == siblings.begin() ? nullptr : *(at - 1);
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            const auto rows = VisibleRows();
            const auto at = std::find(rows.begin(), rows.end(), item);
            // An item under a collapsed parent has no row, and so no visible neighbours.
            if (at == rows.end())
                return nullptr;
            if (code == TVGN_NEXTVISIBLE)
                return at + 1 == rows.end() ? nullptr : *(at + 1);
            return at == rows.begin() ? nullptr : *(at - 1);
        }
        default:
            return nullptr;
        }
    }

    bool GetItem(TVITEMW* item) const {
        if (!item || !Exists(item->hItem))
            return false;
        const Item& node = Node(item->hItem);
        if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            // One place is kept for the terminator: "Folder" read with a capacity of 4 gives
            // "Fol". The test for a capacity above zero keeps the subtraction from going negative.
            const std::size_t count = std::min<std::size_t>(node.text.size(), item->cchTextMax - 1);
            std::wmemcpy(item->pszText, node.text.data(), count);
            item->pszText[count] = L'\0';
        }
        if (item->mask & TVIF_IMAGE)
            item->iImage = node.image;
        if (item->mask & TVIF_SELECTEDIMAGE)
            item->iSelectedImage = node.selectedImage;
        if (item->mask & TVIF_PARAM)
            item->lParam = node.data;
        if (item->mask & TVIF_STATE)
            item->state = State(item->hItem) & item->stateMask;
        if (item->mask & TVIF_CHILDREN)
            item->cChildren = node.children.empty() ? 0 : 1;
        return true;
    }

    bool SetItem(const TVITEMW* item) {
        if (!item || !Exists(item->hItem))
            return false;
        Item& node = m_nodes[item->hItem];
        if ((item->mask & TVIF_TEXT) && item->pszText)
            node.text = item->pszText;
        if (item->mask & TVIF_IMAGE)
            node.image = item->iImage;
        if (item->mask & TVIF_SELECTEDIMAGE)
            node.selectedImage = item->iSelectedImage;
        if (item->mask & TVIF_PARAM)
            node.data = item->lParam;
        if (item->mask & TVIF_STATE) {
            // Only bits named in the mask change, the others keep their value. TVIS_SELECTED is
            // taken out of the mask, since the selection may change only through Select.
            const UINT mask = item->stateMask & ~TVIS_SELECTED;
            node.state = (node.state & ~mask) | (item->state & mask);
        }
        // A new text, image or expanded flag can change the content width or the number of rows.
        Refresh();
        return true;
    }

    void Paint(HDC dc, const RECT& client) override {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        const DWORD style = Style();
        for (const HTREEITEM item : VisibleRows()) {
            Row row;
            // Skips items without a row and rows wholly above or below the client area.
            if (!RowOf(item, row) || row.whole.bottom <= 0 || row.whole.top >= client.bottom)
                continue;
            const Item& node = Node(item);
            if ((style & TVS_HASLINES) && (node.parent || (style & TVS_LINESATROOT))) {
                const int x = (row.button.left + row.button.right) / 2;
                const int y = (row.whole.top + row.whole.bottom) / 2;
                // Steps of two pixels make the line dotted. It runs from the middle of the button
                // column to the icon.
                for (int dx = x; dx < row.icon.left; dx += 2)
                    SetPixel(dc, dx, y, GetSysColor(COLOR_3DSHADOW));
                // The vertical line goes on to the bottom of the row if a sibling follows, and
                // otherwise stops at the middle, which forms the corner.
                for (int dy = row.whole.top; dy < (Next(item, TVGN_NEXT) ? row.whole.bottom : y); dy += 2)
                    SetPixel(dc, x, dy, GetSysColor(COLOR_3DSHADOW));
            }
            if ((style & TVS_HASBUTTONS) && !node.children.empty() &&
                (node.parent || (style & TVS_LINESATROOT))) {
                // Drawn after the lines and filled, so that they do not show through the button.
                FillRect(dc, &row.button, GetSysColorBrush(COLOR_WINDOW));
                FrameRect(dc, &row.button, GetSysColorBrush(COLOR_3DSHADOW));
                const int cy = (row.button.top + row.button.bottom) / 2;
                const int cx = (row.button.left + row.button.right) / 2;
                RECT minus{row.button.left + 2, cy, row.button.right - 2, cy + 1};
                FillRect(dc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
                // The horizontal bar alone is a minus; a collapsed item gets the vertical bar as
                // well, which makes it a plus.
                if (!Expanded(item)) {
                    RECT plus{cx, row.button.top + 2, cx + 1, row.button.bottom - 2};
                    FillRect(dc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
                }
            }
            // The offset centres an image 16 pixels high: in a row of 18 it starts one pixel down.
            if (m_images)
                ImageList_Draw(m_images, item == m_selected ? node.selectedImage : node.image, dc,
                               row.icon.left, row.icon.top + (Height(row.icon) - 16) / 2, ILD_TRANSPARENT);
            COLORREF color = GetSysColor(COLOR_WINDOWTEXT);
            // Without the focus the selection is drawn only under TVS_SHOWSELALWAYS, on the grey
            // face colour with the normal text colour.
            if (item == m_selected && (HasFocus() || (style & TVS_SHOWSELALWAYS))) {
                FillRect(dc, &row.label, GetSysColorBrush(HasFocus() ? COLOR_HIGHLIGHT : COLOR_3DFACE));
                if (HasFocus())
                    color = GetSysColor(COLOR_HIGHLIGHTTEXT);
            }
            RECT label = row.label;
            label.left += 2;
            DrawLabel(dc, node.text, label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, color);
        }
    }

    // The map keeps references to nodes and their child lists valid while other nodes are added;
    // erasing a node ends only the references to that one.
    std::map<HTREEITEM, Item> m_nodes;
    std::vector<HTREEITEM> m_roots;
    HTREEITEM m_selected = nullptr;
    HIMAGELIST m_images = nullptr;
    std::uintptr_t m_nextHandle = 0x1000;
    int m_top = 0;  // the first row shown
    int m_left = 0; // the pixels scrolled off to the left
    // The part of a wheel turn not yet scrolled, less than a full notch in either direction.
    int m_wheelRest = 0;
    // Zero or less means that ItemHeight derives the height from the font and the images.
    int m_itemHeight = 0;
    bool m_updatingBars = false;
    bool m_rightClickHandled = false;
};

} // namespace

WNDCLASSEX TreeViewClass() {
    // CS_DBLCLKS is needed for Mouse to get WM_LBUTTONDBLCLK; without it the second press would
    // arrive as another plain click.
    return StandardClass<TreeView>(kTreeViewClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
