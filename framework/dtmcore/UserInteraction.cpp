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
        const std::wstring name = BstrText(methodName);
        // A name the runner knows nothing by would run nothing and never end:
        // its lookup throws, and the call answers FALSE with nothing queued.
        if (IOperations* operations = Operations())
            operations->GetMethodByName(name);
        // The method is the window's that the name reaches now, by its address.
        const std::wstring asker = BstrText(caller);
        auto request =
            std::make_unique<CommandRequest>(CommandRequest::kDeviceMethod, L"", name, WindowOf(asker));
        request->callerNamedBy =
            NamesAnAddress(asker) ? CommandRequest::NamedBy::Address : CommandRequest::NamedBy::Kind;
        if (m_core.Push(std::move(request)))
            *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_CallMethod", m_core.Callback_GetLogContext())
    return S_OK;
}

namespace {
std::wstring NotStartedBecause(FailureCause why) {
    return FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", WordsOf(Failure{why, {}}));
}
} // namespace

void CUserInteraction::TellNotStarted(const std::wstring& caller, const std::wstring& reason) {
    // As a method that ends tells it: to its caller only.
    if (!caller.empty())
        m_core.GetUIManager().Notify(caller, ToCode(UINotificationCode::MethodFinished),
                                     FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", reason));
}

void CUserInteraction::EndMethodNotStarted(const CommandRequest& request, FailureCause why) {
    TellNotStarted(request.caller, WordsOf(Failure{why, {}}));
}

IOperations* CUserInteraction::Operations() {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    return model ? model->GetOperations() : nullptr;
}

template <class Act>
HRESULT CUserInteraction::WithOperations(const wchar_t* method, VARIANT_BOOL* result, Act act) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    IOperations* operations = Operations();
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

// Owned since the queue handed it out (MethodTaken), the one place that marks
// it taken: a cancel since has marked it, and the scope only ends it.
CUserInteraction::TakenMethod::TakenMethod(CUserInteraction& owner) : m_owner(owner) {}

CUserInteraction::TakenMethod::~TakenMethod() {
    std::optional<Taken> taken;
    {
        MutexLock guard(m_owner.m_takenLock);
        taken.swap(m_owner.m_taken);
    }
    if (taken && taken->stage == Stage::Running && taken->twinsToTell) {
        try {
            m_owner.TellTwins(taken->twinsToTell, L"");
        }
        ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::RunDeviceMethod", m_owner.m_core.Callback_GetLogContext())
    }
    // A body that ran told its end itself, a cancel before it the end as not started.
    if (!taken || taken->stage != Stage::CheckingDevice || taken->caller.empty())
        return;
    try {
        if (m_notConfirmed)
            m_owner.m_core.GetUIManager().Notify(taken->caller, ToCode(UINotificationCode::MethodFinished),
                                                 *m_notConfirmed);
        else
            // No body to run: the runner knew no method by the name, or failed before asking.
            m_owner.TellNotStarted(taken->caller, L"");
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::RunDeviceMethod", m_owner.m_core.Callback_GetLogContext())
}

bool CUserInteraction::TakenMethod::IsCancelled() {
    MutexLock guard(m_owner.m_takenLock);
    return m_owner.m_taken && m_owner.m_taken->stage == Stage::Cancelled;
}

void CUserInteraction::TakenMethod::DeviceNotConfirmed(std::wstring text) {
    m_notConfirmed = std::move(text);
}

bool CUserInteraction::TakenMethod::Starts() {
    MutexLock guard(m_owner.m_takenLock);
    if (!m_owner.m_taken || m_owner.m_taken->stage != Stage::CheckingDevice)
        return false;
    m_owner.m_taken->stage = Stage::Running;
    return true;
}

void CUserInteraction::TakenMethod::TellEnd(const std::wstring& text) {
    std::wstring caller;
    std::optional<std::wstring> twins;
    {
        MutexLock guard(m_owner.m_takenLock);
        if (!m_owner.m_taken)
            return;
        if (m_owner.m_taken->asker == Asker::Window)
            caller = m_owner.m_taken->caller;
        if (m_owner.m_taken->stage == Stage::Running) {
            m_owner.m_taken->stage = Stage::Ended;
            twins = m_owner.m_taken->twinsToTell;
        }
    }
    // Outside the lock: the window may call back. A window registered again
    // under the address is one of the name: it hears the end once.
    if (twins)
        m_owner.TellTwins(twins, text);
    else if (!caller.empty())
        m_owner.m_core.GetUIManager().Notify(caller, ToCode(UINotificationCode::MethodFinished), text);
}

CUserInteraction::Reached CUserInteraction::CancelTaken(const Whose& whose, FailureCause why,
                                                        Attendance attendance, IOperations& operations) {
    std::optional<std::wstring> endsFor;
    std::optional<std::wstring> twins;
    {
        MutexLock guard(m_takenLock);
        if (!m_taken)
            return Reached::NoneTaken;
        if (whose && !m_taken->OwnedBy(*whose))
            return Reached::AnotherWindows;
        if (whose && m_taken->namedBy == CommandRequest::NamedBy::Kind)
            twins = whose->twins;
        switch (m_taken->stage) {
        case Stage::CheckingDevice:
            // Its body never starts: it ends now, whoever asked waits no more.
            m_taken->stage = Stage::Cancelled;
            endsFor = m_taken->caller;
            break;
        case Stage::Cancelled:
        case Stage::Ended:
            break;
        case Stage::Running:
            // The method is the runner's running one since its gate: the cancel reaches its run.
            if (twins)
                m_taken->twinsToTell = twins;
            if (operations.IsMethodRunning())
                operations.CancelMethodFor(why, attendance);
            break;
        }
    }
    // Outside the lock: the window may call back.
    if (endsFor) {
        TellNotStarted(*endsFor, WordsOf(Failure{why, {}}));
        TellTwins(twins, NotStartedBecause(why));
    }
    return Reached::Taken;
}

bool CUserInteraction::Window::Owns(const std::wstring& caller) const {
    // An empty caller is no window's: its pages go to every window.
    return !caller.empty() && (caller == address || caller == name);
}

namespace {
// The queued methods of one window.
template <class Window> class QueuedMethodsOf final : public Threading::CPredicateBase<CommandRequest> {
public:
    explicit QueuedMethodsOf(const Window& window) : m_window(window) {}
    bool operator()(CommandRequest* request) override {
        const bool matches =
            request && request->kind == CommandRequest::kDeviceMethod && m_window.Owns(request->caller);
        if (matches) {
            ++taken;
            if (request->callerNamedBy == CommandRequest::NamedBy::Kind)
                ++namedByKind;
        }
        return matches;
    }
    std::size_t taken = 0;
    // Of those, the ones whose call named only the window's kind.
    std::size_t namedByKind = 0;

private:
    const Window& m_window;
};
} // namespace

bool CUserInteraction::EndQueuedMethodsOf(const Window& window) {
    QueuedMethodsOf<Window> queued(window);
    m_core.EndQueued(queued, FailureCause::Cancelled);
    for (std::size_t ended = 0; ended < queued.namedByKind; ++ended)
        TellTwins(window.twins, NotStartedBecause(FailureCause::Cancelled));
    return queued.taken > 0;
}

void CUserInteraction::TellTwins(const std::optional<std::wstring>& twins, const std::wstring& text) {
    if (twins)
        m_core.GetUIManager().NotifyAllNamed(*twins, ToCode(UINotificationCode::MethodFinished), text);
}

std::wstring CUserInteraction::WindowOf(const std::wstring& caller) {
    return m_core.GetUIManager().WindowAddressOf(caller);
}

bool CUserInteraction::NamesAnAddress(const std::wstring& caller) {
    // A kind's name reaches its first window first (WindowOf): a text that is both is a kind.
    CUIManager& windows = m_core.GetUIManager();
    const std::optional<CUIManager::RegisteredWindow> window = windows.RegisteredWindowOf(caller);
    return !caller.empty() && window && window->invokeId == caller && !windows.IsControlRegistered(caller);
}

HRESULT CUserInteraction::CancelMethod(BSTR caller, VARIANT_BOOL* result) {
    const std::wstring name = BstrText(caller);
    const Window asker{WindowOf(name), name, std::nullopt};
    return WithOperations(L"CDTMCoreImpl::_CancelMethod", result, [&](IOperations& operations) {
        if (name.empty()) {
            if (CancelTaken(Whose(), FailureCause::Cancelled, Attendance::Attended, operations) ==
                    Reached::NoneTaken &&
                operations.IsMethodRunning())
                operations.CancelMethod();
            return;
        }
        // A window's methods still queued end as cancelled; of what runs, only
        // its own method, or, when it had none, an edit action a window asked for.
        const bool queued = EndQueuedMethodsOf(asker);
        if (CancelTaken(asker, FailureCause::Cancelled, Attendance::Attended, operations) ==
                Reached::NoneTaken &&
            !queued)
            CancelWindowsEditAction(operations);
    });
}

void CUserInteraction::CancelWindowsEditAction(IOperations& operations) {
    // Under the lock: no method is taken meanwhile, so what runs is that action.
    MutexLock guard(m_takenLock);
    if (!m_taken && m_action == Action::WindowsEditAction && operations.IsMethodRunning())
        operations.CancelMethod();
}

CUserInteraction::EditActionRuns::EditActionRuns(CUserInteraction& owner) : m_owner(owner) {
    MutexLock guard(m_owner.m_takenLock);
    m_owner.m_action = Action::WindowsEditAction;
}

CUserInteraction::EditActionRuns::~EditActionRuns() {
    MutexLock guard(m_owner.m_takenLock);
    m_owner.m_action = Action::NoWindows;
}

void CUserInteraction::EndMethodsOfWindowGone(const std::wstring& invokeId, const std::wstring& controlName) {
    // Methods kept by the bare name are its only while no window of the name
    // stays to show them; those that stay hear the ends of its methods.
    const bool twinsStay = m_core.GetUIManager().IsControlRegistered(controlName);
    const Window gone{invokeId, twinsStay ? std::nullopt : std::optional<std::wstring>(controlName),
                      twinsStay ? std::optional<std::wstring>(controlName) : std::nullopt};
    EndQueuedMethodsOf(gone);
    // Nobody is left to answer a page of its abort methods either.
    if (IOperations* operations = Operations())
        CancelTaken(gone, FailureCause::Cancelled, Attendance::Unattended, *operations);
    LetGoOfAskerGone(gone);
}

void CUserInteraction::LetGoOfAskerGone(const Window& gone) {
    // The method it asked may run on (its abort methods): a window registered
    // again under the address is another, which neither hears its end nor
    // reaches it with a cancel. Windows of the name that stay still hear it.
    MutexLock guard(m_takenLock);
    if (m_taken && m_taken->stage == Stage::Running && m_taken->OwnedBy(gone))
        m_taken->asker = Asker::Gone;
}

void CUserInteraction::MethodTaken(const CommandRequest& request) {
    // Asked under the address of a window that went (before its call, or
    // after the window's queued methods ended): nobody would see its pages,
    // and it never starts.
    const bool askerGone = m_core.GetUIManager().IsAddressOfWindowGone(request.caller);
    MutexLock guard(m_takenLock);
    m_taken = Taken{request.caller, request.callerNamedBy,
                    askerGone ? Stage::Cancelled : Stage::CheckingDevice, std::nullopt};
}

void CUserInteraction::CancelTakenOrAction(FailureCause why) {
    IOperations* operations = Operations();
    if (!operations)
        return;
    // An action the worker runs for a read or write ends for the release too;
    // no window is left to answer a page of the abort methods of either.
    if (CancelTaken(Whose(), why, Attendance::Unattended, *operations) == Reached::NoneTaken &&
        operations->IsMethodRunning())
        operations->CancelMethodFor(why, Attendance::Unattended);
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
