/*
 * Offers a user interface as a function: the base class decides on phase and state, the UI manager
 * on double opening and on the request to open.
 */
#include "framework/dtmdata/FunctionActiveX.h"

#include "framework/dtmdata/IUIManagerServices.h"
#include "framework/foundation/IDTMNotification.h"

CFunctionActiveX::CFunctionActiveX(std::int32_t id, std::wstring progId, IUIManagerServices* uiManager)
    : CFunctionBase(id), m_progId(std::move(progId)), m_uiManager(uiManager) {}

bool CFunctionActiveX::IsEnabled(std::int32_t operationPhase) const {
    if (!CFunctionBase::IsEnabled(operationPhase))
        return false;
    // Without a UI manager the base class answer stands.
    return !m_uiManager || !m_uiManager->IsControlRegistered(m_progId);
}

void CFunctionActiveX::Execute(const std::wstring& invokeId, IDTMNotification* notification) {
    // Without a UI manager the result is false, but it is still signalled.
    const bool opened = m_uiManager && m_uiManager->OpenActiveXRequest(*this);
    if (notification)
        notification->SignalFunctionFinished(invokeId, opened);
}
