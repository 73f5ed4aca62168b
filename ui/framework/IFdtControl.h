#pragma once
// A parameter control as its view and the factories handle it: identity,
// windows, the ControlData it is given and the value state it derives.
// Thread: the control's window thread. Owner: the view that registered it.
#include "platform/windowing/WindowTypes.h"

#include <string>

class XmlNode;

// The value state the state icon shows; the higher wins in a view.
enum EControlState : LONG {
    eNormal = 0,
    eModified = 1,
    eInvalid = 2,
    eRefreshing = 3,
    eNotAvailable = 4,
};

class IFdtControl {
public:
    virtual ~IFdtControl() = default;
    virtual void Create() = 0;
    virtual void Destroy() = 0;
    virtual void SetLabel(const std::wstring& text) = 0;
    // The layout element name of the control's class.
    virtual std::wstring GetTypeName() = 0;
    virtual ULONG GetControlId() = 0;
    virtual std::wstring GetTag() = 0;
    virtual void SetViewId(LONG viewId) = 0;
    // One ControlData element.
    virtual void UpdateFromControlData(const XmlNode& controlData) = 0;
    virtual EControlState GetState() = 0;
    virtual void UpdateEditState() = 0;
};
