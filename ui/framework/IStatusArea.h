#pragma once
// The status bar of a control: online, data-set, lock and device states and
// flags, each shown in a pane of its own.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/system/Types.h"

#include <string>

class IStatusArea {
public:
    virtual ~IStatusArea() = default;
    virtual void SetText(const std::wstring& text) = 0;
    // The text of the message pane.
    virtual std::wstring GetText() const = 0;
    // 0 online, 1 offline, 2 going online, 3 going offline, 4 aborted.
    virtual void SetOnlineState(LONG state) = 0;
    // 0 default, 1 valid modified, 2 invalid modified, 3 all data loaded.
    virtual void SetDataSetState(LONG state) = 0;
    virtual void SetLockState(LONG state) = 0;
    virtual void SetDeviceStatus(LONG status) = 0;
    virtual void SetCommunicating(bool communicating) = 0;
    virtual void SetModifiedInDevice(bool modified) = 0;
    virtual void SetDirectMode(bool direct) = 0;
};
