#pragma once
// The two layout managers and their factory. The single column stacks items
// 8 pixels apart at x 22, grouped items side by side 22 pixels apart; the
// dummy layout moves nothing and only computes the extent of the items.
// Thread: the control's window thread. Owner: the view that holds the manager.
#include "ui/framework/ILayoutManager.h"

#include <memory>
#include <string_view>
#include <vector>

class CSingleColumnLayout : public ILayoutManager {
public:
    void AddItem(ILayoutItem* item) override;
    void Arrange() override;
    void SetViewLayout(IApplicationViewLayout* viewLayout) override { m_viewLayout = viewLayout; }

private:
    std::vector<ILayoutItem*> m_items; // not owned
    int m_width = 0;
    int m_height = 12;
    IApplicationViewLayout* m_viewLayout = nullptr; // not owned
};

class CDummyLayout : public ILayoutManager {
public:
    void AddItem(ILayoutItem* item) override;
    void Arrange() override;
    void SetViewLayout(IApplicationViewLayout* viewLayout) override { m_viewLayout = viewLayout; }

private:
    void Grow(ILayoutItem* item);

    std::vector<ILayoutItem*> m_items; // not owned
    int m_width = 0;
    int m_height = 0;
    IApplicationViewLayout* m_viewLayout = nullptr; // not owned
};

class CLayoutManagerFactory {
public:
    virtual ~CLayoutManagerFactory() = default;
    static CLayoutManagerFactory& GetInstance();
    // "SingleColumnLayout" or "DummyLayout", exactly; null for any other name.
    std::unique_ptr<ILayoutManager> Create(std::wstring_view name, IApplicationViewLayout* viewLayout) const;
};
