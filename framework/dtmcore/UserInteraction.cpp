#include "framework/dtmcore/UserInteraction.h"

#include "DeviceModel/parameters/IOperations.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/UserDialog.h"
#include "platform/com/BstrText.h"
#include "platform/satellite/UserInterfaceCodes.h"

#include <memory>

HRESULT CUserInteraction::CallMethod(BSTR caller, BSTR methodName, VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        if (m_core.IsStoppingDeviceWork())
            return S_OK;
        auto request = std::make_unique<CommandRequest>(CommandRequest::kDeviceMethod, L"",
                                                        BstrText(methodName), BstrText(caller));
        if (m_core.Push(std::move(request)))
            *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_CallMethod", m_core.Callback_GetLogContext())
    return S_OK;
}

void CUserInteraction::EndMethodNotStarted(const CommandRequest& request, FailureCause why) {
    // As a method that ends tells it: to its caller only.
    m_core.GetUIManager().Notify(
        request.caller, ToCode(UINotificationCode::MethodFinished),
        FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", WordsOf(Failure{why, {}})));
}
template <class Act>
HRESULT CUserInteraction::WithOperations(const wchar_t* method, VARIANT_BOOL* result, Act act) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IOperations* operations = model ? model->GetOperations() : nullptr;
    if (!operations)
        return E_FAIL;
    try {
        act(*operations);
        *result = VARIANT_TRUE;
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(method, m_core.Callback_GetLogContext())
    return E_FAIL;
}

CUserInteraction::RunningMethod::RunningMethod(CUserInteraction& owner, const std::wstring& caller)
    : m_owner(owner) {
    MutexLock guard(m_owner.m_runningLock);
    m_owner.m_runningFor = caller;
}

CUserInteraction::RunningMethod::~RunningMethod() {
    MutexLock guard(m_owner.m_runningLock);
    m_owner.m_runningFor.reset();
}

namespace {
// The queued methods one window asked for.
class QueuedMethodsOf final : public Threading::CPredicateBase<CommandRequest> {
public:
    explicit QueuedMethodsOf(const std::wstring& caller) : m_caller(caller) {}
    bool operator()(CommandRequest* request) override {
        const bool matches =
            request && request->kind == CommandRequest::kDeviceMethod && request->caller == m_caller;
        if (matches)
            ++taken;
        return matches;
    }
    std::size_t taken = 0;

private:
    const std::wstring& m_caller;
};
} // namespace

bool CUserInteraction::EndQueuedMethodsOf(const std::wstring& caller) {
    QueuedMethodsOf queued(caller);
    m_core.EndQueued(queued, FailureCause::Cancelled);
    return queued.taken > 0;
}

std::optional<std::wstring> CUserInteraction::RunningFor() {
    MutexLock guard(m_runningLock);
    return m_runningFor;
}

HRESULT CUserInteraction::CancelMethod(BSTR caller, VARIANT_BOOL* result) {
    const std::wstring asker = BstrText(caller);
    return WithOperations(L"CDTMCoreImpl::_CancelMethod", result, [&](IOperations& operations) {
        // A window's methods still queued end as cancelled; of what runs, only
        // its own method, or an action of a read or write when the window
        // waited for no method of its own (its write's action).
        bool cancelRunning = true;
        if (!asker.empty()) {
            const bool queued = EndQueuedMethodsOf(asker);
            const std::optional<std::wstring> running = RunningFor();
            cancelRunning = running ? *running == asker : !queued;
        }
        if (cancelRunning && operations.IsMethodRunning())
            operations.CancelMethod();
    });
}

HRESULT CUserInteraction::RespondToMethod(BSTR answer, VARIANT_BOOL* result) {
    return WithOperations(L"CDTMCoreImpl::_RespondToMethod", result,
                          [&](IOperations& operations) { operations.RespondToMethod(BstrText(answer)); });
}

HRESULT CUserInteraction::ShowMessage(LONG messageType, BSTR title, BSTR text) {
    try {
        CUserDialog dialog(&m_core);
        dialog.ShowDialog(messageType, BstrText(title), BstrText(text));
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_ShowMessage", m_core.Callback_GetLogContext())
    return E_FAIL;
}

HRESULT CUserInteraction::ShowDialog(LONG messageType, BSTR title, BSTR text, LONG buttonSet,
                                     LONG defaultButton, LONG* pressed) {
    if (!pressed)
        return E_POINTER;
    *pressed = CUserDialog::kAnswerNone;
    try {
        CUserDialog dialog(&m_core);
        *pressed = dialog.ShowDialog(messageType, BstrText(title), BstrText(text), buttonSet, defaultButton);
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_ShowDialog", m_core.Callback_GetLogContext())
    return E_FAIL;
}
