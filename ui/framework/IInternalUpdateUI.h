#pragma once
// Receiver of the DTM's UI notifications inside a control: the frame areas
// and the edit model each get every notification from the UI controller.
// Thread: the control's window thread. Owner: the implementer's owner.
#include "platform/system/Types.h"

#include <string>

class IInternalUpdateUI {
public:
    virtual ~IInternalUpdateUI() = default;
    virtual void UpdateUI(LONG code, const std::wstring& text) = 0;
};
