/*
 * Keeps a tree control and a map of records, keyed by item handle, in step, and turns a selection
 * into a view: a reflected TVN_SELCHANGED finds the item's record and asks the controller to show
 * its view. States flow the other way: Recompute asks the views through the controller, carries
 * the highest value up from the children and changes the images. Handles, tags and view ids are
 * looked up in m_items, so insertions and removals must touch both it and the tree. The shared
 * icons have to be loaded before Create copies them into the image list.
 */
#include "ui/framework/NavigationArea.h"

#include "platform/windowing/ImageList.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/SharedIcons.h"

#include <algorithm>

CNavigationArea::~CNavigationArea() {
    // The tree uses the image list without owning it, so it is detached before the list is
    // destroyed.
    if (IsWindow())
        TreeViewControl(m_hWnd).SetImageList(nullptr);
    if (m_images)
        ImageList_Destroy(m_images);
}

HWND CNavigationArea::Create(HWND parent) {
    const HWND tree =
        CreateWindowEx(0, kTreeViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                       0, 0, 0, parent, nullptr, nullptr, nullptr);
    if (!tree || !SubclassWindow(tree))
        return nullptr;
    m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 2);
    // The image list keeps its own copies, so a later release of the shared icons does not touch
    // it. m_stateImages maps a state to its image: state 3 takes shared icon 16.
    for (int state = 0; state < kStateCount; ++state)
        m_stateImages[static_cast<std::size_t>(state)] =
            ImageList_AddIcon(m_images, CSharedIcons::GetIcon(kStateIcons[state]));
    // Posted, so the image list is not attached before the caller has got the tree back. The
    // handler looks at m_showStateIcons at that time, which also covers icons switched on before
    // Create.
    PostMessage(WM_USER);
    return tree;
}

void CNavigationArea::SetAll(HTREEITEM first, UINT code) {
    TreeViewControl tree(m_hWnd);
    // Walks the siblings from first on and goes down into the children of each, collapsed or not,
    // so whole branches change. A null first ends at once.
    for (HTREEITEM item = first; item; item = tree.GetNextSiblingItem(item)) {
        tree.Expand(item, code);
        SetAll(tree.GetChildItem(item), code);
    }
}

void CNavigationArea::ExpandAll() {
    if (!IsWindow())
        return;
    TreeViewControl tree(m_hWnd);
    SetAll(tree.GetRootItem(), TVE_EXPAND);
    // Opening the branches can push the selected item out of the visible part.
    if (const HTREEITEM selected = tree.GetSelectedItem())
        tree.EnsureVisible(selected);
}

void CNavigationArea::CollapseAll() {
    if (IsWindow())
        SetAll(TreeViewControl(m_hWnd).GetRootItem(), TVE_COLLAPSE);
}

void CNavigationArea::ShowStateIcons(bool on) {
    if (on == m_showStateIcons)
        return;
    m_showStateIcons = on;
    if (!IsWindow())
        return;
    TreeViewControl tree(m_hWnd);
    if (on) {
        tree.SetImageList(m_images);
        RefreshItemStates();
        return;
    }
    tree.SetImageList(nullptr);
    // With the icons off, states and images go back to 0, so GetHighestState answers 0 until the
    // next refresh.
    for (auto& [item, record] : m_items) {
        record->state = 0;
        tree.SetItemImage(item, m_stateImages[0], m_stateImages[0]);
    }
}

void CNavigationArea::SetItemState(LONG viewId, LONG /*state: always taken from the views*/) {
    if (!m_showStateIcons || !IsWindow())
        return;
    const HTREEITEM item = GetItem(viewId);
    if (!item) {
        RefreshItemStates();
        return;
    }
    TreeViewControl tree(m_hWnd);
    // A parent shows the highest state below it, so a change can reach up to the top item. The
    // whole branch is computed anew from there, since a state that falls needs the siblings'
    // states as well.
    HTREEITEM top = item;
    while (const HTREEITEM parent = tree.GetParentItem(top))
        top = parent;
    Recompute(top, true);
}

void CNavigationArea::RemoveAllItems() {
    // The records go first: a selection change raised while the tree empties then finds no record
    // and shows no view.
    m_items.clear();
    if (IsWindow())
        TreeViewControl(m_hWnd).DeleteAllItems();
}

bool CNavigationArea::RemoveItem(HTREEITEM item) {
    if (!IsWindow() || !m_items.contains(item))
        return false;
    TreeViewControl tree(m_hWnd);
    // Deleting an item in the tree takes its children with it, and their records would stay in
    // m_items under dead handles.
    if (tree.GetChildItem(item))
        return false;
    tree.DeleteItem(item);
    m_items.erase(item);
    return true;
}

NavigationItem* CNavigationArea::InsertItem(LONG viewId, const std::wstring& text, HTREEITEM parent,
                                            HTREEITEM insertAfter) {
    if (!IsWindow())
        return nullptr;
    auto record = std::make_unique<NavigationItem>();
    record->viewId = viewId;
    const int image = m_stateImages[0];
    // The item's parameter points at the record, whose address stays the same when the unique_ptr
    // moves into the map. If the tree refuses the item, the record is freed on return.
    const HTREEITEM item = TreeViewControl(m_hWnd).InsertItem(text.c_str(), image, image, parent, insertAfter,
                                                              reinterpret_cast<LPARAM>(record.get()));
    if (!item)
        return nullptr;
    record->item = item;
    NavigationItem* inserted = record.get();
    m_items[item] = std::move(record);
    return inserted;
}

void CNavigationArea::RemoveChildItems(HTREEITEM item) {
    if (!IsWindow())
        return;
    TreeViewControl tree(m_hWnd);
    // The first child is asked for anew in each round, as the previous one is gone. Grandchildren
    // go before their parent, so every deleted handle also loses its record; the item itself
    // stays.
    while (const HTREEITEM child = tree.GetChildItem(item)) {
        RemoveChildItems(child);
        tree.DeleteItem(child);
        m_items.erase(child);
    }
}

NavigationItem* CNavigationArea::FindItemByTag(const std::wstring& tag) {
    // The map is ordered by handle, not by place in the tree; of two records with the same tag,
    // the one with the lower handle is found.
    for (const auto& [item, record] : m_items) {
        if (record->tag == tag)
            return record.get();
    }
    return nullptr;
}

HTREEITEM CNavigationArea::GetItem(LONG viewId) {
    for (const auto& [item, record] : m_items) {
        if (record->viewId == viewId)
            return item;
    }
    return nullptr;
}

NavigationItem* CNavigationArea::GetItemData(HTREEITEM item) {
    // Only records the area owns are answered, never whatever the item's parameter holds.
    const auto it = m_items.find(item);
    return it == m_items.end() ? nullptr : it->second.get();
}

bool CNavigationArea::SelectView(LONG viewId) {
    const HTREEITEM item = GetItem(viewId);
    if (!item)
        return false;
    // The change of selection comes back as TVN_SELCHANGED, and that shows the view.
    TreeViewControl(m_hWnd).SelectItem(item);
    return true;
}

void CNavigationArea::RefreshItemStates() {
    if (!IsWindow())
        return;
    TreeViewControl tree(m_hWnd);
    for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
        Recompute(item, m_showStateIcons);
}

LONG CNavigationArea::GetHighestState() {
    LONG highest = 0;
    if (!IsWindow())
        return highest;
    TreeViewControl tree(m_hWnd);
    // The top items suffice, because Recompute stores the highest state of a branch in its top
    // record. The answer is as old as the last recomputation.
    for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item)) {
        if (const NavigationItem* record = GetItemData(item))
            highest = std::max(highest, record->state);
    }
    return highest;
}

LONG CNavigationArea::ShownState(HTREEITEM item) const {
    int image = 0;
    int selected = 0;
    if (!TreeViewControl(m_hWnd).GetItemImage(item, image, selected))
        return 0;
    const auto it = std::find(m_stateImages.begin(), m_stateImages.end(), image);
    return it == m_stateImages.end() ? 0 : static_cast<LONG>(it - m_stateImages.begin());
}

LONG CNavigationArea::Recompute(HTREEITEM item, bool updateImages) {
    NavigationItem* record = GetItemData(item);
    if (!record)
        return 0;
    // The shown image is compared, not record->state: a refresh with the icons off stores states
    // without touching images. A record may hold 3 while its item still shows 0, and switching the
    // icons on must then set the image.
    const LONG shown = ShownState(item);
    IApplicationView* view = m_controller ? m_controller->GetView(record->viewId) : nullptr;
    LONG state = view ? view->GetViewState() : 0;
    TreeViewControl tree(m_hWnd);
    // A view at 1 with children at 3 and 0 gives 3, which the caller one level up takes into its
    // own maximum.
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
        state = std::max(state, Recompute(child, updateImages));
    // A view may answer a state outside 0-4; it shows as the nearest one.
    state = std::clamp<LONG>(state, 0, kStateCount - 1);
    if (updateImages && shown != state) {
        const int image = m_stateImages[static_cast<std::size_t>(state)];
        tree.SetItemImage(item, image, image);
    }
    record->state = state;
    return state;
}

void CNavigationArea::OnSelectionChanged(const NMHDR* header) {
    const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
    const NavigationItem* record = GetItemData(change->itemNew.hItem);
    if (record && m_controller)
        m_controller->ShowView(record->viewId);
}

void CNavigationArea::OnRightClick() {
    // The position of the last message is in screen coordinates; the signed macros keep points
    // left of or above the primary monitor negative.
    const DWORD position = GetMessagePos();
    POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ScreenToClient(m_hWnd, &point);
    UINT flags = 0;
    TreeViewControl tree(m_hWnd);
    if (const HTREEITEM item = tree.HitTest(point, &flags))
        tree.SelectItem(item);
}

void CNavigationArea::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result, bool& handled) {
    handled = true;
    result = 0;
    if (message == WM_USER) {
        if (m_showStateIcons)
            TreeViewControl(m_hWnd).SetImageList(m_images);
        return;
    }
    if (message == OCM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == TVN_SELCHANGEDW) {
            OnSelectionChanged(header);
            return;
        }
        if (header->code == NM_RCLICK) {
            OnRightClick();
            return;
        }
    }
    handled = DefaultReflectionHandler(hwnd, message, wParam, lParam, result);
}
