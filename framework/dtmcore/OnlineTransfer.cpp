#include "framework/dtmcore/OnlineTransfer.h"

#include "DeviceModel/model/IDeviceModel.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/services/IDownloadService.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "DeviceModel/services/IUnappliedEdits.h"
#include "DeviceModel/services/IUploadService.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/com/BstrText.h"
#include "platform/system/CriticalSection.h"
#include "ui/text/TransferOutcome.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr std::int32_t kDownloadStarted = 500;
constexpr std::int32_t kUploadStarted = 501;
constexpr std::int32_t kDownloadEnded = 502;
constexpr std::int32_t kUploadEnded = 503;
constexpr const wchar_t* kSuccess = CTransferOutcome::kSuccess;
constexpr const wchar_t* kCanceled = CTransferOutcome::kCanceled;
constexpr std::uint32_t kOfflineDataSet = 1;
constexpr std::uint32_t kOnlineDataSet = 2;

bool IsUpload(std::int32_t kind) {
    return kind == CommandRequest::kUpload;
}

IDeviceModel* ModelOf(CDTMCoreImpl& core) {
    IDTMDeviceModel* model = core.GetDeviceModel();
    return model ? model->GetModel() : nullptr;
}

// The service's part of a transfer, the same for both directions.
struct TransferService {
    std::function<bool(IUnappliedEdits&)> prepare;
    std::function<void(const std::wstring&)> setInvokeId;
    std::function<bool(const std::wstring&)> cancel;
    std::function<bool()> stopForRelease;
    std::function<bool(bool*)> perform;
    std::function<std::wstring()> runFailureReason;
};

std::optional<TransferService> ServiceOf(CDTMCoreImpl& core, std::int32_t kind) {
    IDeviceModel* model = ModelOf(core);
    if (IsUpload(kind)) {
        IUploadService* upload = model ? model->GetUploadService() : nullptr;
        if (!upload)
            return std::nullopt;
        return TransferService{
            [upload](IUnappliedEdits& unapplied) { return upload->PrepareUpload(unapplied); },
            [upload](const std::wstring& id) { upload->SetInvokeId(id); },
            [upload](const std::wstring& id) { return upload->Cancel(id); },
            [upload] { return upload->StopForRelease(); },
            [upload](bool* aborted) { return upload->PerformUploadFromDevice(aborted); },
            [upload] { return upload->RunFailureReason(); }};
    }
    IDownloadService* download = model ? model->GetDownloadService() : nullptr;
    if (!download)
        return std::nullopt;
    return TransferService{
        [download](IUnappliedEdits& unapplied) { return download->PrepareDownload(unapplied); },
        [download](const std::wstring& id) { download->SetInvokeId(id); },
        [download](const std::wstring& id) { return download->Cancel(id); },
        [download] { return download->StopForRelease(); },
        [download](bool* aborted) { return download->PerformDownloadToDevice(aborted); },
        [download] { return download->RunFailureReason(); }};
}

// The queued request of one transfer.
class QueuedTransfer final : public Threading::CPredicateBase<CommandRequest> {
public:
    QueuedTransfer(std::int32_t kind, const std::wstring& invokeId) : m_kind(kind), m_invokeId(invokeId) {}
    bool operator()(CommandRequest* request) override {
        return request && request->kind == m_kind && request->text == m_invokeId;
    }

private:
    const std::int32_t m_kind;
    const std::wstring& m_invokeId;
};

// The one message of a failed transfer: what failed, then why.
std::wstring FailureMessage(std::int32_t kind, const std::wstring& reason) {
    const std::wstring what =
        GetLanguageText(IsUpload(kind) ? L"TRANSFER_UPLOAD_FAILED" : L"TRANSFER_DOWNLOAD_FAILED");
    return reason.empty() ? what
                          : FormatLanguageText(L"TRANSFER_FAILED_BECAUSE", what.c_str(), reason.c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// The frame's calls

HRESULT COnlineTransfer::UploadRequest(BSTR invokeId, VARIANT_BOOL* result) {
    return Request(CommandRequest::kUpload, invokeId, result);
}

HRESULT COnlineTransfer::DownloadRequest(BSTR invokeId, VARIANT_BOOL* result) {
    return Request(CommandRequest::kDownload, invokeId, result);
}

HRESULT COnlineTransfer::Request(std::int32_t kind, BSTR invokeId, VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const std::wstring id = BstrText(invokeId);
    try {
        // While the last communication is released the worker is being
        // stopped: nothing may start it again, and a request refused then
        // leaves no trace (no question, no dropped edit, no notification).
        if (m_core.IsStoppingDeviceWork())
            return S_OK;
        // Once it was released, the frame hears so, as of all other work
        // asked then, in the words of a transfer the release ended.
        if (m_core.MissingCommunication() == FailureCause::Released) {
            m_core.SignalError(FailureMessage(kind, WordsOf(Failure{FailureCause::Released, {}})));
            return S_OK;
        }
        m_core.VerifyCondition(EDTMCondition::IDtmOnlineParameter);
        const std::optional<TransferService> service = ServiceOf(m_core, kind);
        // From here until the transfer ends the stored data set's edit copy
        // takes no entry, also while the download asks the user below.
        COfflineEditCopy::TransferHold hold = m_core.HoldOfflineEditsForTransfer();
        // Unapplied offline edits: the upload drops them, the download asks
        // the user first. What an apply still waiting took is none of them:
        // that apply is stored before the transfer runs.
        CEditSessions::UnappliedOffline unapplied = m_core.UnappliedOfflineEdits();
        if (service && !service->prepare(unapplied))
            return S_OK;
        // The question to the user lets the frame call in meanwhile.
        if (m_core.IsStoppingDeviceWork())
            return S_OK;
        m_core.StartWorker();
        {
            std::lock_guard guard(m_lock);
            m_pending.push_back({kind, id, std::move(hold)});
        }
        bool queued = false;
        try {
            m_core.GetUIManager().NotifyAll(IsUpload(kind) ? kUploadStarted : kDownloadStarted,
                                            unapplied.StartNotice());
            queued = m_core.Push(std::make_unique<CommandRequest>(kind, id));
        } catch (...) {
            // Never queued, it would hold the edit copy for ever.
            Forget(kind, id);
            NotifyEnd(kind, kCanceled);
            throw;
        }
        if (!queued) {
            // The worker is being stopped: the request ends before it began.
            Forget(kind, id);
            NotifyEnd(kind, kCanceled);
            return S_OK;
        }
        *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(IsUpload(kind) ? L"CDTMCoreImpl::_UploadRequest" : L"CDTMCoreImpl::_DownloadRequest",
                         m_core.Callback_GetLogContext())
    return S_OK;
}

HRESULT COnlineTransfer::CancelAction(BSTR invokeId, VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const std::wstring id = BstrText(invokeId);
    try {
        std::int32_t kind = 0;
        {
            std::lock_guard guard(m_lock);
            const auto match = std::ranges::find_if(m_pending, [&](const Pending& pending) {
                return pending.invokeId == id && pending.stoppedFor == FailureCause::None;
            });
            if (match == m_pending.end())
                return S_OK;
            if (match->stage != Stage::Queued) {
                // The run tells its end: cancelled, or the outcome it had
                // when the cancel came after its last check, or with no run
                // (the lock refused), which the cancel then does not stop.
                const std::optional<TransferService> service =
                    match->stage == Stage::Running ? ServiceOf(m_core, match->kind) : std::nullopt;
                if (service && service->cancel(id))
                    match->stoppedFor = FailureCause::Cancelled;
                *result = match->stoppedFor == FailureCause::Cancelled ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
            match->stoppedFor = FailureCause::Cancelled;
            kind = match->kind;
        }
        *result = VARIANT_TRUE;
        // A queued request leaves the queue now and ends as cancelled; one
        // the worker took meanwhile reads its mark.
        QueuedTransfer queued(kind, id);
        m_core.EndQueued(queued, FailureCause::Cancelled);
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_CancelAction", m_core.Callback_GetLogContext())
    return S_OK;
}

void COnlineTransfer::StopForRelease() {
    std::lock_guard guard(m_lock);
    for (Pending& pending : m_pending) {
        if (pending.stoppedFor != FailureCause::None)
            continue;
        // A running transfer stops where the release meets it, as at a
        // cancel; one still queued, or taken and not yet running, never
        // runs. One ending without a run (the lock refused) ends as it is.
        if (pending.stage == Stage::Queued) {
            pending.stoppedFor = FailureCause::Released;
        } else if (pending.stage == Stage::Running) {
            const std::optional<TransferService> service = ServiceOf(m_core, pending.kind);
            if (service && service->stopForRelease())
                pending.stoppedFor = FailureCause::Released;
        }
    }
}

// ---------------------------------------------------------------------------
// The worker's handlers

void COnlineTransfer::HandleUpload(const CommandRequest& request) {
    Handle(CommandRequest::kUpload, request);
}

void COnlineTransfer::HandleDownload(const CommandRequest& request) {
    Handle(CommandRequest::kDownload, request);
}

FailureCause COnlineTransfer::StopOfRun(std::int32_t kind, const std::wstring& invokeId) {
    std::lock_guard guard(m_lock);
    const auto match = std::ranges::find_if(m_pending, [&](const Pending& pending) {
        return pending.kind == kind && pending.invokeId == invokeId && pending.stage == Stage::Running;
    });
    return match != m_pending.end() ? match->stoppedFor : FailureCause::None;
}

FailureCause COnlineTransfer::StartRunning(std::int32_t kind, const std::wstring& invokeId, bool runs) {
    std::lock_guard guard(m_lock);
    const auto match = std::ranges::find_if(m_pending, [&](const Pending& pending) {
        return pending.kind == kind && pending.invokeId == invokeId && pending.stage == Stage::Queued;
    });
    if (match == m_pending.end())
        return FailureCause::None;
    if (match->stoppedFor != FailureCause::None)
        return match->stoppedFor;
    match->stage = runs ? Stage::Running : Stage::Ending;
    // Another request may have given the service its id since; from here a
    // stop goes to the service, which this run's id makes ready for it.
    if (runs)
        if (const std::optional<TransferService> service = ServiceOf(m_core, kind))
            service->setInvokeId(invokeId);
    return FailureCause::None;
}

void COnlineTransfer::Forget(std::int32_t kind, const std::wstring& invokeId) {
    // The transfer's hold of the edit copy ends after the lock is given back.
    std::optional<Pending> ended;
    {
        std::lock_guard guard(m_lock);
        const auto match = std::ranges::find_if(m_pending, [&](const Pending& pending) {
            return pending.kind == kind && pending.invokeId == invokeId;
        });
        if (match == m_pending.end())
            return;
        ended.emplace(std::move(*match));
        m_pending.erase(match);
    }
}

void COnlineTransfer::GiveBackEditCopy(std::int32_t kind, const std::wstring& invokeId) {
    COfflineEditCopy::TransferHold hold;
    {
        std::lock_guard guard(m_lock);
        const auto match = std::ranges::find_if(m_pending, [&](const Pending& pending) {
            return pending.kind == kind && pending.invokeId == invokeId;
        });
        if (match != m_pending.end())
            hold = std::move(match->hold);
    }
    hold.End();
}

void COnlineTransfer::Handle(std::int32_t kind, const CommandRequest& request) {
    const std::wstring& id = request.text;
    HoldErrors();
    const Outcome outcome = Transfer(kind, id);
    // Done with the stored data set: it takes entries again before the
    // frame hears of the end.
    GiveBackEditCopy(kind, id);
    const std::vector<std::wstring> held = ReleaseErrors();
    std::wstring ending = outcome.stoppedFor == FailureCause::Cancelled ? kCanceled
                          : outcome.succeeded                           ? kSuccess
                                                                        : CTransferOutcome::Failure({});
    try {
        ending = Report(kind, request, outcome, held);
    }
    ZELMAR_CATCH_AND_LOG(IsUpload(kind) ? L"CDTMCoreImpl::HandleUploadRequest"
                                        : L"CDTMCoreImpl::HandleDownloadRequest",
                         m_core.Callback_GetLogContext())
    if (outcome.locked) {
        try {
            m_core.GetPersistenceManager().UnlockDataSet();
        }
        ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::UnlockDataSet", m_core.Callback_GetLogContext())
    }
    Forget(kind, id);
    try {
        NotifyEnd(kind, ending);
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::NotifyAll", m_core.Callback_GetLogContext())
}

COnlineTransfer::Outcome COnlineTransfer::Transfer(std::int32_t kind, const std::wstring& invokeId) {
    Outcome outcome;
    // Never throws: the messages held meanwhile are given back after it.
    try {
        outcome.locked = m_core.GetPersistenceManager().LockDataSet();
        // Stopped before it ran (queued, or taken while the frame was asked
        // for the lock): the run never begins.
        outcome.stoppedFor = StartRunning(kind, invokeId, outcome.locked);
        if (outcome.stoppedFor != FailureCause::None)
            return outcome;
        if (outcome.locked)
            if (const std::optional<TransferService> service = ServiceOf(m_core, kind)) {
                bool aborted = false;
                outcome.succeeded = service->perform(&aborted);
                outcome.reason = service->runFailureReason();
                // The stop the service took came from this transfer's requester, who said why.
                if (aborted) {
                    const FailureCause why = StopOfRun(kind, invokeId);
                    outcome.stoppedFor = why != FailureCause::None ? why : FailureCause::Cancelled;
                }
            }
    } catch (...) {
        LogCurrentException(ZELMAR_HERE(), m_core.Callback_GetLogContext());
        outcome.succeeded = false;
    }
    return outcome;
}

std::wstring COnlineTransfer::Report(std::int32_t kind, const CommandRequest& request, const Outcome& outcome,
                                     const std::vector<std::wstring>& held) {
    const std::wstring& invokeId = request.text;
    if (outcome.stoppedFor != FailureCause::None) {
        // A stopped transfer tells nothing it told on its way, only why it
        // stopped; a download's progress display goes away.
        if (!IsUpload(kind))
            m_core.SignalProgress(L"", 100, false);
        return TellStopped(kind, invokeId, outcome.stoppedFor);
    }
    // A failed transfer tells one message: what failed and why. The lock
    // refused, else the first message told on its way (the value that
    // failed, with its cause and what became of it, or the identity
    // check's reason), else the words of the cause the run failed for.
    std::wstring failure;
    if (!outcome.succeeded) {
        const std::wstring reason =
            !outcome.locked
                ? GetLanguageText(IsUpload(kind)
                                      ? L"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED"
                                      : L"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED")
            : !held.empty() ? held.front()
                            : outcome.reason;
        failure = FailureMessage(kind, reason);
        m_core.SignalError(failure);
    } else {
        for (const std::wstring& message : held)
            m_core.SignalError(message);
    }
    if (IsUpload(kind) && outcome.succeeded)
        TakeOverIntoOnlineDataSet(request.askedAt);
    SignalFinished(kind, invokeId, outcome.succeeded);
    return outcome.succeeded ? std::wstring(kSuccess) : CTransferOutcome::Failure(failure);
}

void COnlineTransfer::TakeOverIntoOnlineDataSet(EditStamp askedAt) {
    IDeviceModel* model = ModelOf(m_core);
    if (!model)
        return;
    IVirtualMemory* offline = model->GetParameters()->GetMemory(kOfflineDataSet);
    IVirtualMemory* online = model->GetParameters()->GetMemory(kOnlineDataSet);
    if (!offline || !online || !offline->GetBuffer(false) || !online->GetBufferAdministration())
        return;
    IUploadService* upload = model->GetUploadService();
    const std::vector<std::int32_t> read = upload ? upload->ValuesRead() : std::vector<std::int32_t>{};
    {
        std::optional<CriticalSectionGuard> guard;
        if (CRITICAL_SECTION* lock = online->GetLock())
            guard.emplace(*lock);
        // The stored set the upload left, never an edit copy's entry.
        CBinaryBuffer values = *offline->GetBuffer(false);
        // An edit waiting for its write, or typed while the upload ran,
        // stays; what the upload read is kept as the device's value.
        model->GetParameters()->GetOnlineValueLedger().Uploaded(values, read, askedAt);
        IParameterBufferAdministration& target = *online->GetBufferAdministration();
        target.CopyFrom(values);
        // An open edit session keeps the values as its own and commits them.
        target.CommitEdit();
    }
    if (IOnlineConsistencyService* consistency = model->GetOnlineConsistencyService())
        consistency->SetConsistent();
}

void COnlineTransfer::EndFlushed(const CommandRequest& request, FailureCause why) {
    // As a run ends: the edit copy is given back, then the frame hears,
    // then the user interfaces.
    Forget(request.kind, request.text);
    std::wstring ending = why == FailureCause::Cancelled ? kCanceled : CTransferOutcome::Failure({});
    try {
        ending = TellStopped(request.kind, request.text, why);
    }
    ZELMAR_CATCH_AND_LOG(L"COnlineTransfer::EndFlushed", m_core.Callback_GetLogContext())
    NotifyEnd(request.kind, ending);
}

std::wstring COnlineTransfer::TellStopped(std::int32_t kind, const std::wstring& invokeId, FailureCause why) {
    // The frame's own cancel needs no words, and an aborted transfer tells
    // it nothing; any other stop (the release) ends it failed, told once,
    // in the same words to the frame and the user interfaces.
    if (why == FailureCause::Cancelled)
        return kCanceled;
    const std::wstring failure = FailureMessage(kind, WordsOf(Failure{why, {}}));
    m_core.SignalError(failure);
    SignalFinished(kind, invokeId, false);
    return CTransferOutcome::Failure(failure);
}

void COnlineTransfer::SignalFinished(std::int32_t kind, const std::wstring& invokeId, bool succeeded) {
    if (IsUpload(kind))
        m_core.SignalUploadFinished(invokeId, succeeded);
    else
        m_core.SignalDownloadFinished(invokeId, succeeded);
}

void COnlineTransfer::HoldErrors() {
    std::lock_guard guard(m_lock);
    m_reporter = std::this_thread::get_id();
    m_held.clear();
}

std::vector<std::wstring> COnlineTransfer::ReleaseErrors() {
    std::lock_guard guard(m_lock);
    m_reporter = {};
    return std::exchange(m_held, {});
}

bool COnlineTransfer::HoldError(const std::wstring& message) {
    std::lock_guard guard(m_lock);
    if (m_reporter != std::this_thread::get_id())
        return false;
    m_held.push_back(message);
    return true;
}

void COnlineTransfer::NotifyEnd(std::int32_t kind, const std::wstring& outcome) {
    m_core.GetUIManager().NotifyAll(IsUpload(kind) ? kUploadEnded : kDownloadEnded, outcome);
}
