#pragma once
// Places the controls of one view and reports the view's scroll extent.
// Thread: the control's window thread. Owner: the view; items are not owned.
class ILayoutItem;
class IApplicationViewLayout;

class ILayoutManager {
public:
    virtual ~ILayoutManager() = default;
    // A null item is ignored.
    virtual void AddItem(ILayoutItem* item) = 0;
    virtual void Arrange() = 0;
    virtual void SetViewLayout(IApplicationViewLayout* viewLayout) = 0;
};
