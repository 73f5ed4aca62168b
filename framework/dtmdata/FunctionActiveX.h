#pragma once
// CFunctionActiveX: a function whose work is a user interface, a control the
// frame opens by its ProgID. It is listed as disabled while a user interface
// of that ProgID is registered, so that the frame does not open it twice.
// Thread: the thread of the FDT call. Owner: the function manager; the UI
// manager is not owned.
#include "framework/dtmdata/FunctionBase.h"

class IUIManagerServices;

class CFunctionActiveX : public CFunctionBase, public IFunctionActiveXInfo, public IFunctionCommand {
public:
    CFunctionActiveX(std::int32_t id, std::wstring progId, IUIManagerServices* uiManager);

    bool IsEnabled(std::int32_t operationPhase) const override;
    std::wstring GetProgId() const override { return m_progId; }
    // Asks the UI manager to have the frame open the control and reports the
    // answer as the function's result.
    void Execute(const std::wstring& invokeId, IDTMNotification* notification) override;

private:
    std::wstring m_progId;
    IUIManagerServices* m_uiManager;
};
