/*
 * Places the items of a view and reports the extent to the view layout as its scroll size. Items
 * are collected through AddItem first, then Arrange runs over them in the order they were added.
 * The managers keep bare pointers, so the items must outlive them. The factory picks a manager by
 * name and connects it to its view layout.
 */
#include "ui/framework/LayoutManagers.h"

#include "ui/framework/IApplicationViewLayout.h"
#include "ui/framework/ILayoutItem.h"

#include <algorithm>

namespace {
constexpr int kMargin = 22;
constexpr int kRowGap = 8;
constexpr int kTopMargin = 12;
} // namespace

void CSingleColumnLayout::AddItem(ILayoutItem* item) {
    if (!item)
        return;
    m_items.push_back(item);
    const SIZE size = item->GetSize();
    // Starting from 12, items 30 and 20 high give 12 + 38 + 28 = 78.
    m_height += kRowGap + size.cy;
    m_width = std::max(m_width, static_cast<int>(size.cx));
}

void CSingleColumnLayout::Arrange() {
    POINT previous{0, 0};
    // Stands in for an item above the first one, which so lands at y 0 + 12 + 8 = 20.
    SIZE previousSize{0, kTopMargin};
    bool grouped = false;
    for (ILayoutItem* item : m_items) {
        int x = kMargin;
        int y = previous.y + previousSize.cy + kRowGap;
        // Neighbours with a nonzero group type share a row, whatever the values; the first of them
        // starts it. After an item 100 wide at x 22, the next goes to 22 + 100 + 22 = 144.
        if (item->GetGroupType() != 0) {
            if (grouped) {
                x = previous.x + previousSize.cx + kMargin;
                y = previous.y;
            }
            grouped = true;
        } else {
            grouped = false;
        }
        item->SetPosition(x, y);
        // Read back from the item, so the next one follows its actual position.
        previous = item->GetPosition();
        previousSize = item->GetSize();
    }
    if (m_viewLayout)
        m_viewLayout->SetScrollSize(m_width + kMargin, m_height);
}

void CDummyLayout::AddItem(ILayoutItem* item) {
    if (!item)
        return;
    m_items.push_back(item);
    Grow(item);
}

void CDummyLayout::Arrange() {
    // Measured again because items may have moved or grown since they were added; the extent never
    // shrinks.
    for (ILayoutItem* item : m_items)
        Grow(item);
    if (m_viewLayout)
        m_viewLayout->SetScrollSize(m_width, m_height);
}

void CDummyLayout::Grow(ILayoutItem* item) {
    const POINT position = item->GetPosition();
    const SIZE size = item->GetSize();
    m_width = std::max(m_width, static_cast<int>(position.x + size.cx));
    m_height = std::max(m_height, static_cast<int>(position.y + size.cy));
}

CLayoutManagerFactory& CLayoutManagerFactory::GetInstance() {
    static CLayoutManagerFactory factory;
    return factory;
}

std::unique_ptr<ILayoutManager> CLayoutManagerFactory::Create(std::wstring_view name,
                                                              IApplicationViewLayout* viewLayout) const {
    std::unique_ptr<ILayoutManager> manager;
    if (name == L"SingleColumnLayout")
        manager = std::make_unique<CSingleColumnLayout>();
    else if (name == L"DummyLayout")
        manager = std::make_unique<CDummyLayout>();
    if (manager)
        manager->SetViewLayout(viewLayout);
    return manager;
}
