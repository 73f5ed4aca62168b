#pragma once
// Anything a layout manager places: a rectangle in the client coordinates of
// its view. Group type 0 takes a row of its own; other values join the row
// of a directly preceding grouped item.
// Thread: the control's window thread. Owner: the view, through its control.
#include "platform/windowing/WindowTypes.h"

class ILayoutItem {
public:
    virtual ~ILayoutItem() = default;
    virtual SIZE GetSize() = 0;
    virtual POINT GetPosition() = 0;
    virtual void SetPosition(int x, int y) = 0;
    virtual LONG GetGroupType() { return m_groupType; }
    void SetGroupType(LONG groupType) { m_groupType = groupType; }

private:
    LONG m_groupType = 0;
};
