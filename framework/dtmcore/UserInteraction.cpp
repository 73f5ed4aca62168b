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
        // The release stopped the worker: a method asked once the
        // communication was released is taken all the same, and its end tells
        // that, as the other work's does. Before any communication no worker
        // runs, and the call is refused.
        if (m_core.MissingCommunication() == FailureCause::Released)
            m_core.StartWorkerUnlessRunning();
        const std::wstring name = BstrText(methodName);
        // A name the runner knows nothing by would run nothing and never end:
        // its lookup throws, and the call answers FALSE with nothing queued.
        if (IOperations* operations = Operations())
            operations->GetMethodByName(name);
        // A call naming the address of a window that went names nobody: no
        // window would see its pages, and it is not taken.
        std::optional<std::pair<std::wstring, CommandRequest::Asker>> asker = AskerOf(BstrText(caller));
        if (!asker)
            return S_OK;
        auto request =
            std::make_unique<CommandRequest>(CommandRequest::kDeviceMethod, L"", name, asker->first);
        request->asker = std::move(asker->second);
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
constexpr std::int32_t kMethodFinished = ToCode(UINotificationCode::MethodFinished);
using NamedBy = CommandRequest::Asker::NamedBy;
} // namespace

std::optional<std::pair<std::wstring, CommandRequest::Asker>>
CUserInteraction::AskerOf(const std::wstring& asked) {
    CUIManager& windows = m_core.GetUIManager();
    if (asked.empty())
        return std::nullopt;
    // A kind's name reaches its first window first: a text that is both is a kind.
    if (const std::optional<CUIManager::RegisteredWindow> first = windows.FirstWindowNamed(asked))
        return std::pair<std::wstring, CommandRequest::Asker>{windows.WindowAddressOf(asked),
                                                              {NamedBy::Kind, first->hold, asked}};
    if (const std::optional<CUIManager::RegisteredWindow> window = windows.RegisteredWindowOf(asked))
        return std::pair<std::wstring, CommandRequest::Asker>{
            window->invokeId, {NamedBy::Address, window->hold, window->controlName}};
    // No window holds the text: nobody would see the method's pages, now or
    // later, whatever windows held it before.
    return std::nullopt;
}

void CUserInteraction::TellWhoAsked(const CommandRequest::Asker& asked, const std::wstring& text) {
    CUIManager& windows = m_core.GetUIManager();
    switch (asked.namedBy) {
    case NamedBy::Kind:
        // The window that shows it, and each other window of the kind that
        // may have asked it: not one that waits on a method of its own, whose
        // page that end would close.
        for (const CUIManager::RegisteredWindow& window : windows.WindowsNamed(asked.name))
            if (window.hold == asked.hold || !WaitsOnItsOwnMethod(window.hold))
                windows.NotifyHold(window.hold, kMethodFinished, text);
        break;
    case NamedBy::Address:
        windows.NotifyHold(asked.hold, kMethodFinished, text);
        break;
    case NamedBy::Nobody:
        break;
    }
}

void CUserInteraction::TellRunEnd(const Taken& taken, const std::wstring& text) {
    if (taken.asker == Asker::Gone && taken.asked.namedBy != NamedBy::Kind)
        return;
    TellWhoAsked(taken.asked, text);
}

void CUserInteraction::EndMethodNotStarted(const CommandRequest& request, FailureCause why) {
    TellWhoAsked(request.asker, NotStartedBecause(why));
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
    if (!taken)
        return;
    try {
        // A body that ran told its end itself, unless the run failed before
        // it could; a cancel before it told the end as not started.
        if (taken->stage == Stage::Running && taken->asker == Asker::Gone)
            m_owner.TellRunEnd(*taken, L"");
        if (taken->stage != Stage::CheckingDevice)
            return;
        // No body ran: its device was not confirmed, the runner knew no
        // method by the name, or it failed before asking.
        m_owner.TellWhoAsked(taken->asked, m_notStarted
                                               ? *m_notStarted
                                               : FormatLanguageText(L"METHOD_NOT_STARTED_BECAUSE", L""));
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::RunDeviceMethod", m_owner.m_core.Callback_GetLogContext())
}

bool CUserInteraction::IsThere(const CommandRequest::Asker& asked) {
    // Nobody's method shows its pages to every window.
    return asked.namedBy == NamedBy::Nobody || m_core.GetUIManager().IsHeld(asked.hold);
}

bool CUserInteraction::TakenMethod::AskerStays() {
    std::optional<Taken> notStarted;
    {
        MutexLock guard(m_owner.m_takenLock);
        if (!m_owner.m_taken || m_owner.m_taken->stage != Stage::CheckingDevice)
            return false;
        if (m_owner.IsThere(m_owner.m_taken->asked))
            return true;
        // Its window went before its loss could reach it: the same end as
        // the loss gives, once.
        m_owner.m_taken->stage = Stage::Cancelled;
        m_owner.m_taken->asker = Asker::Gone;
        notStarted = m_owner.m_taken;
    }
    try {
        m_owner.TellWhoAsked(notStarted->asked, NotStartedBecause(FailureCause::WindowGone));
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::RunDeviceMethod", m_owner.m_core.Callback_GetLogContext())
    return false;
}

void CUserInteraction::TakenMethod::DeviceNotConfirmed(std::wstring text) {
    m_notStarted = std::move(text);
}

void CUserInteraction::TakenMethod::NotStarted(FailureCause why) {
    m_notStarted = NotStartedBecause(why);
}

bool CUserInteraction::TakenMethod::Starts() {
    if (!AskerStays())
        return false;
    MutexLock guard(m_owner.m_takenLock);
    if (!m_owner.m_taken || m_owner.m_taken->stage != Stage::CheckingDevice)
        return false;
    m_owner.m_taken->stage = Stage::Running;
    return true;
}

void CUserInteraction::TakenMethod::TellEnd(const std::wstring& text) {
    std::optional<Taken> ended;
    {
        MutexLock guard(m_owner.m_takenLock);
        if (!m_owner.m_taken || m_owner.m_taken->stage != Stage::Running)
            return;
        m_owner.m_taken->stage = Stage::Ended;
        ended = m_owner.m_taken;
    }
    // Outside the lock: the window may call back.
    m_owner.TellRunEnd(*ended, text);
}

void CUserInteraction::TakenMethod::RunFailed(const Failure& failure) {
    TellEnd(FormatLanguageText(L"METHOD_ENDED_BECAUSE", WordsOf(failure)));
}

CUserInteraction::Reached CUserInteraction::CancelTaken(const Whose& whose, FailureCause why,
                                                        Attendance attendance, IOperations* operations,
                                                        Asker after) {
    std::optional<Taken> notStarted;
    {
        MutexLock guard(m_takenLock);
        if (!m_taken)
            return Reached::NoneTaken;
        if (whose && !m_taken->OwnedBy(*whose))
            return Reached::AnotherWindows;
        if (after == Asker::Gone)
            m_taken->asker = Asker::Gone;
        switch (m_taken->stage) {
        case Stage::CheckingDevice:
            // Its body never starts: it ends now, whoever asked waits no more.
            m_taken->stage = Stage::Cancelled;
            notStarted = m_taken;
            break;
        case Stage::Cancelled:
        case Stage::Ended:
            break;
        case Stage::Running:
            // The method is the runner's running one since its gate: the cancel reaches its run.
            if (operations && operations->IsMethodRunning())
                operations->CancelMethodFor(why, attendance);
            break;
        }
    }
    // Outside the lock: the window may call back.
    if (notStarted)
        TellWhoAsked(notStarted->asked, NotStartedBecause(why));
    return Reached::Taken;
}

bool CUserInteraction::Window::Owns(const CommandRequest::Asker& asked) const {
    return asked.namedBy != NamedBy::Nobody && hold == asked.hold;
}

namespace {
// The queued methods of one window.
template <class Window> class QueuedMethodsOf final : public Threading::CPredicateBase<CommandRequest> {
public:
    explicit QueuedMethodsOf(const Window& window) : m_window(window) {}
    bool operator()(CommandRequest* request) override {
        const bool matches =
            request && request->kind == CommandRequest::kDeviceMethod && m_window.Owns(request->asker);
        if (matches)
            ++taken;
        return matches;
    }
    std::size_t taken = 0;

private:
    const Window& m_window;
};
} // namespace

bool CUserInteraction::WaitsOnItsOwnMethod(CUIManager::Hold hold) {
    const Window window{hold};
    {
        MutexLock guard(m_takenLock);
        if (m_taken && m_taken->OwnedBy(window) &&
            (m_taken->stage == Stage::CheckingDevice || m_taken->stage == Stage::Running))
            return true;
    }
    QueuedMethodsOf<Window> queued(window);
    return m_core.CountQueued(queued) > 0;
}

bool CUserInteraction::EndQueuedMethodsOf(const Window& window, FailureCause why) {
    QueuedMethodsOf<Window> queued(window);
    m_core.EndQueued(queued, why);
    return queued.taken > 0;
}

CUserInteraction::Window CUserInteraction::StopperOf(const std::wstring& named) {
    CUIManager& windows = m_core.GetUIManager();
    if (!named.empty()) {
        if (const std::optional<CUIManager::RegisteredWindow> first = windows.FirstWindowNamed(named))
            return Window{first->hold};
        if (const std::optional<CUIManager::RegisteredWindow> window = windows.RegisteredWindowOf(named))
            return Window{window->hold};
    }
    // A text no window holds names no method: none was asked under it.
    return Window{std::nullopt};
}

HRESULT CUserInteraction::CancelMethod(BSTR caller, VARIANT_BOOL* result) {
    const std::wstring name = BstrText(caller);
    return WithOperations(L"CDTMCoreImpl::_CancelMethod", result, [&](IOperations& operations) {
        // Inside the handlers: the windows are gone once the DTM is ending.
        const Window asker = StopperOf(name);
        if (name.empty()) {
            if (CancelTaken(Whose(), FailureCause::Cancelled, Attendance::Attended, &operations) ==
                    Reached::NoneTaken &&
                operations.IsMethodRunning())
                operations.CancelMethod();
            return;
        }
        // A window's methods still queued end as cancelled; of what runs, only
        // its own method, or, when it had none, an edit action a window asked for.
        const bool queued = EndQueuedMethodsOf(asker, FailureCause::Cancelled);
        if (CancelTaken(asker, FailureCause::Cancelled, Attendance::Attended, &operations) ==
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

void CUserInteraction::EndMethodsOfWindowGone(const CUIManager::RegisteredWindow& gone) {
    const Window window{gone.hold};
    EndQueuedMethodsOf(window, FailureCause::WindowGone);
    // Nobody is left to answer a page of its abort methods either; a window
    // registered again under the address is another, which neither hears its
    // end nor reaches it with a cancel.
    CancelTaken(window, FailureCause::WindowGone, Attendance::Unattended, Operations(), Asker::Gone);
}

void CUserInteraction::MethodTaken(const CommandRequest& request) {
    MutexLock guard(m_takenLock);
    m_taken = Taken{request.asker, Stage::CheckingDevice, Asker::Window};
}

void CUserInteraction::CancelTakenOrAction(FailureCause why) {
    IOperations* operations = Operations();
    if (!operations)
        return;
    // An action the worker runs for a read or write ends for the release too;
    // no window is left to answer a page of the abort methods of either.
    if (CancelTaken(Whose(), why, Attendance::Unattended, operations) == Reached::NoneTaken &&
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
