#pragma once
// The tool bar of a control: buttons that raise action events.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/windowing/WindowTypes.h"

#include <string>

struct NMTTDISPINFOW;

class IToolbarArea {
public:
    virtual ~IToolbarArea() = default;
    // `kind`: the button style (push or check button).
    virtual void AddButton(UINT id, HICON icon, BYTE kind, const std::wstring& toolTip) = 0;
    virtual void AddButtonFromResource(UINT id, UINT bitmapId, BYTE kind, const std::wstring& toolTip) = 0;
    virtual void AddButtonFromFile(UINT id, const std::wstring& path, BYTE kind,
                                   const std::wstring& toolTip) = 0;
    virtual void RemoveButton(UINT id) = 0;
    virtual void EnableButton(UINT id, bool enable) = 0;
    virtual void AddSeparator() = 0;
    // Fills the request's text; 1 when answered.
    virtual LRESULT GetToolTipText(UINT id, NMTTDISPINFOW* request) = 0;
};
