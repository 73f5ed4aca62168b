#pragma once
// The flag a frame area keeps for the frame layout: whether the area takes
// room. Setting it does not show or hide the window.
// Thread: the control's window thread. Owner: the area's owner.
class IWindowVisibility {
public:
    virtual ~IWindowVisibility() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
};
