#pragma once
// One view of the right pane: a window of parameter controls for one
// navigation entry. The UI controller owns the registered views.
// Thread: the control's window thread.
#include "platform/windowing/WindowTypes.h"

#include <string>

class IUIController;
class XmlDocument;

class IApplicationView {
public:
    virtual ~IApplicationView() = default;
    virtual ULONG GetViewId() = 0;
    virtual HWND GetWindow() = 0;
    virtual bool IsActive() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void UpdateControlData(const std::wstring& viewData) = 0;
    // The same for view data its caller has parsed already.
    virtual void UpdateControlData(const XmlDocument& viewData) = 0;
    virtual void SetController(IUIController* controller) = 0;
    virtual void SetToolTip(HWND window, const std::wstring& text) = 0;
    virtual void RemoveToolTip(HWND window) = 0;
    virtual void UpdateViewState(LONG ignored) = 0;
    virtual LONG GetViewState() = 0;
    virtual void OnUpdateUI(LONG code, const std::wstring& text) = 0;
    virtual std::wstring GetControlList() = 0;
    virtual void RefreshControlStates() = 0;
};
