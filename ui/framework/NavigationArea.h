#pragma once
// The navigation tree of a control: one item per navigation entry, each
// standing for one application view; selecting an item (click, right click
// or by program) shows its view. With state icons on, every item shows the
// highest state of its own view and of all views below it.
//
// Thread: the control's window thread. Owner: the control shell (a member);
// the area owns its item records and image list, the controller is not owned.
#include "platform/windowing/WindowObject.h"
#include "ui/framework/IInternalUpdateUI.h"
#include "ui/framework/INavigationArea.h"

#include <array>
#include <map>
#include <memory>

class IUIController;

class CNavigationArea : public WindowObject, public IInternalUpdateUI, public INavigationArea {
public:
    static constexpr int kStateCount = 5;
    // The shared icons of the states 0 (normal) to 4 (not available).
    static constexpr int kStateIcons[kStateCount] = {34, 31, 30, 16, 29};

    CNavigationArea() = default;
    ~CNavigationArea() override;

    // The tree as a child of the parent, with its image list of state icons;
    // the creator adds the tree's styles.
    HWND Create(HWND parent);
    void SetController(IUIController* controller) { m_controller = controller; }

    void UpdateUI(LONG, const std::wstring&) override {}

    void ExpandAll() override;
    void CollapseAll() override;
    void ShowStateIcons(bool on) override;
    void SetItemState(LONG viewId, LONG state) override;
    void RemoveAllItems() override;
    bool RemoveItem(HTREEITEM item) override;
    NavigationItem* InsertItem(LONG viewId, const std::wstring& text, HTREEITEM parent,
                               HTREEITEM insertAfter) override;
    void RemoveChildItems(HTREEITEM item) override;
    NavigationItem* FindItemByTag(const std::wstring& tag) override;
    HTREEITEM GetItem(LONG viewId) override;
    NavigationItem* GetItemData(HTREEITEM item) override;
    bool SelectView(LONG viewId) override;
    void RefreshItemStates() override;
    LONG GetHighestState() override;

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    LONG Recompute(HTREEITEM item, bool updateImages);
    LONG ShownState(HTREEITEM item) const;
    void SetAll(HTREEITEM first, UINT code);
    void OnSelectionChanged(const NMHDR* header);
    void OnRightClick();

    IUIController* m_controller = nullptr; // not owned
    bool m_showStateIcons = false;
    HIMAGELIST m_images = nullptr;
    std::array<int, kStateCount> m_stateImages{};
    std::map<HTREEITEM, std::unique_ptr<NavigationItem>> m_items;
};
