#pragma once
// The navigation tree of a control: one item per navigation entry, each
// opening an application view, with state icons summarising the views below.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/windowing/WindowTypes.h"

#include <string>

// One entry of the tree; owned by the area, also stored as the item's parameter.
struct NavigationItem {
    LONG viewId = 0;
    HTREEITEM item = nullptr;
    LONG state = 0; // 0 normal .. 4 not available; the higher wins
    std::wstring tag;
};

class INavigationArea {
public:
    virtual ~INavigationArea() = default;
    virtual void ExpandAll() = 0;
    virtual void CollapseAll() = 0;
    virtual void ShowStateIcons(bool on) = 0;
    virtual void SetItemState(LONG viewId, LONG state) = 0;
    virtual void RemoveAllItems() = 0;
    // False, and nothing removed, for an item with children.
    virtual bool RemoveItem(HTREEITEM item) = 0;
    virtual NavigationItem* InsertItem(LONG viewId, const std::wstring& text, HTREEITEM parent,
                                       HTREEITEM insertAfter) = 0;
    virtual void RemoveChildItems(HTREEITEM item) = 0;
    virtual NavigationItem* FindItemByTag(const std::wstring& tag) = 0;
    virtual HTREEITEM GetItem(LONG viewId) = 0;
    virtual NavigationItem* GetItemData(HTREEITEM item) = 0;
    virtual bool SelectView(LONG viewId) = 0;
    virtual void RefreshItemStates() = 0;
    virtual LONG GetHighestState() = 0;
};
