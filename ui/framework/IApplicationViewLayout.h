#pragma once
// The side of a view that its layout manager talks to.
// Thread: the control's window thread.
class ILayoutManager;

class IApplicationViewLayout {
public:
    virtual ~IApplicationViewLayout() = default;
    virtual ILayoutManager* GetLayoutManager() = 0;
    // The view takes ownership (null drops the old one).
    virtual void SetLayoutManager(ILayoutManager* manager) = 0;
    virtual void SetScrollSize(int width, int height) = 0;
};
