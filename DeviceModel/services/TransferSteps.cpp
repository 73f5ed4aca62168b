/*
 * Runs one transfer between device and offline data set around stages supplied by the caller, with
 * progress, audit events and a stop that may come from elsewhere. The stop lives in m_abort:
 * SetInvokeId or ClearAbort opens it, RequestAbort can stop it while open, DecideAbort closes it,
 * and EndRun sets it back to none. Run settles the outcome once, so a run that was told to stop
 * cannot also complete. TransferParameters is a loop for the stages, which looks for a stop before
 * each parameter.
 */
#include "DeviceModel/services/TransferSteps.h"

#include "DeviceModel/commands/CancellableWork.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/services/IAuditService.h"
#include "framework/foundation/AuditTrailEvent.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/SafeFormat.h"
#include "platform/threading/Thread.h"

namespace {
constexpr std::uint32_t kEmptyListProgress = 50;

} // namespace

CTransferSteps::CTransferSteps(const CUpDownLoadEnvironment& environment, const wchar_t* progressKey)
    : m_environment(environment), m_progressKey(progressKey) {}

bool CTransferSteps::RequestAbort(FailureCause why) {
    if (why != FailureCause::Cancelled && why != FailureCause::Released)
        return false;
    const Abort stopped = why == FailureCause::Cancelled ? Abort::Cancelled : Abort::Released;
    Abort open = Abort::Open;
    // A second stop for the same cause is the one under way.
    return m_abort.compare_exchange_strong(open, stopped) || open == stopped;
}

void CTransferSteps::ClearAbort() {
    Abort none = Abort::None;
    // Opens only from None, so a stop that has already been accepted is not wiped out.
    m_abort.compare_exchange_strong(none, Abort::Open);
}

FailureCause CTransferSteps::AbortRequested() const {
    switch (m_abort.load()) {
    case Abort::Cancelled:
        return FailureCause::Cancelled;
    case Abort::Released:
        return FailureCause::Released;
    // Open, None and Decided all mean that no stop is in force.
    default:
        return FailureCause::None;
    }
}

FailureCause CTransferSteps::DecideAbort() {
    Abort open = Abort::Open;
    // One atomic step settles the race with RequestAbort: either the stop came first and is
    // returned below, or Decided is set first and the later request gets false.
    if (m_abort.compare_exchange_strong(open, Abort::Decided))
        return FailureCause::None;
    // Stopped, it stays so until the run ends.
    return AbortRequested();
}

void CTransferSteps::SetInvokeId(const std::wstring& invokeId) {
    // Set whatever the state was, so a stop left from before does not reach the new run. The mutex
    // guards only the string.
    m_abort = Abort::Open;
    std::lock_guard lock(m_invokeIdLock);
    m_invokeId = invokeId;
}

std::wstring CTransferSteps::GetInvokeId() const {
    std::lock_guard lock(m_invokeIdLock);
    return m_invokeId;
}

void CTransferSteps::ReportProgress(std::uint32_t percentage) const {
    if (m_environment.m_notification != nullptr)
        m_environment.m_notification->SignalProgress(GetLanguageText(m_progressKey),
                                                     static_cast<std::int16_t>(percentage),
                                                     percentage != kFullProgress);
}

void CTransferSteps::ReportProgress(std::uint32_t done, std::uint32_t total) const {
    // Guards against division by zero and computes in floating point, as whole numbers would give
    // 0 until the end. With done 1 and total 4 the result is a quarter of kFullProgress, any
    // fraction cut off.
    const double share = total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
    ReportProgress(static_cast<std::uint32_t>(share * kFullProgress));
}

// The result must be kept and passed to EndRun: CloseAudit uses the audit service without a null
// check and may run only if this returned true.
bool CTransferSteps::OpenAudit(const std::wstring& text) const {
    if (m_environment.m_auditService == nullptr || !m_environment.m_auditService->StartTransaction())
        return false;
    SendFunctionEvent(text);
    return true;
}

void CTransferSteps::CloseAudit(const std::wstring& text) const {
    // Sent before the transaction stops, so that the closing event still belongs to it.
    SendFunctionEvent(text);
    m_environment.m_auditService->StopTransaction();
}

void CTransferSteps::SendFunctionEvent(const std::wstring& text) const {
    // The audit trail never stops a transfer: an event that cannot be built is only logged.
    try {
        CAuditTrailEvent event;
        event.InitFunctionEvent(text);
        m_environment.m_auditService->LogEvent(event.GetXML(), false);
    }
    ZELMAR_CATCH_AND_LOG(L"CTransferSteps::SendFunctionEvent", L"")
}

void CTransferSteps::SignalError(const std::wstring& message) const {
    if (m_environment.m_notification != nullptr)
        m_environment.m_notification->SignalError(message);
}

bool CTransferSteps::CheckIdentity() const {
    IIdentificationService* identification = m_environment.m_identificationService;
    // Without an identification service no device can be confirmed.
    if (identification != nullptr && identification->IsExpectedDeviceTypeConnected())
        return true;
    // Run calls no stage after this refusal, so the progress display is ended here, ahead of the
    // error message.
    ReportProgress(kFullProgress);
    SignalError(ReasonOf(IIdentificationService::LastFailureOf(identification)));
    return false;
}

void CTransferSteps::RequireCheckedDevice(const wchar_t* location) const {
    IIdentificationService* identification = m_environment.m_identificationService;
    try {
        // Thrown inside the try, so that a missing service and a refused confirmation leave by the
        // same handler with the caller's location. Unlike CheckIdentity, this signals nothing to
        // the frame itself.
        if (identification == nullptr)
            throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kDeviceNotChecked,
                                 L"No device can be checked.");
        // The failure the gate gives: the connection lost, or its device not checked.
        identification->RequireStillConfirmed();
    }
    ZELMAR_CATCH_AND_RETHROW(location)
}

IVirtualMemory* CTransferSteps::GetOfflineDataSet() const {
    return m_environment.m_parameters->GetMemory(kOfflineDataSet);
}

IParameterBufferAdministration* CTransferSteps::GetOfflineEdit() const {
    IVirtualMemory* offline = GetOfflineDataSet();
    return offline ? offline->GetBufferAdministration() : nullptr;
}

void CTransferSteps::ReportLoaded() const {
    ReportProgress(kFullProgress);
    if (m_environment.m_dtmStatus != nullptr)
        m_environment.m_dtmStatus->SetDataSetState(kAllDataLoaded);
}

// Stages run in the order transfer, then complete or cancelled, then finish; an exception stored
// on the way leads to failed before finish. If the identity check refuses the device, none of them
// runs. The result is true only for a completed run.
bool CTransferSteps::Run(bool* aborted, const wchar_t* location, const RunTexts& texts,
                         const RunStages& stages) {
    bool stopped = false;
    bool result = true;
    m_failureReason.clear();
    ReportProgress(0);
    const bool audited = OpenAudit(texts.started);
    if (!CheckIdentity()) {
        // Closes the run to stops: a request from now on gets false.
        DecideAbort();
        result = false;
    } else {
        // Stays null until the selection has changed, so that Reselect does nothing when the check
        // before it throws.
        IVirtualMemory* previous = nullptr;
        CBaseException error;
        try {
            Sleep(kSettleDelayMs);
            // Checked again after the wait, so that a connection lost meanwhile ends the run
            // before the selection changes.
            RequireCheckedDevice(location);
            previous = SelectOfflineDataSet();
            {
                // Once a stop is seen, nothing more of the run goes to the
                // device, on whichever of its exchanges it comes.
                const CCancellableWork stoppable(m_environment.m_communication,
                                                 [this] { return AbortRequested(); });
                stages.transfer();
            }
            // Runs after stoppable is gone. A transfer that went through on a device no longer
            // confirmed must not be completed.
            RequireCheckedDevice(location);
        }
        ZELMAR_CATCH_AND_STORE(location, error)
        try {
            // The transfer done, or stopped where it met the stop (an
            // exchange refused for it): the stop decides, once.
            if (!error.HasError() || CauseOf(error) == AbortRequested()) {
                // An error without a stop cause also gets here when no stop is pending, as both
                // sides are then None. DecideAbort returns None, neither branch runs, and the
                // error is handled further down.
                if (DecideAbort() != FailureCause::None) {
                    // A stop is not a failure: the exchange refused for it is forgotten, so that
                    // failed is not called.
                    error = CBaseException();
                    stopped = true;
                    result = false;
                    stages.cancelled();
                } else if (!error.HasError()) {
                    // The state is already Decided, so a stop requested while this stage works is
                    // turned down.
                    stages.complete();
                    ReportLoaded();
                }
            }
        }
        // Also catches what complete or cancelled throws, which is then treated like a failed
        // transfer.
        ZELMAR_CATCH_AND_STORE(location, error)
        if (error.HasError()) {
            // The run failed: a stop from now on stops nothing.
            DecideAbort();
            result = false;
            // Nothing follows that would end the frame's progress display.
            ReportProgress(kFullProgress);
            // Set before the failed stage runs, so the reason is already there for it.
            m_failureReason = WordsOf(FailureOf(error));
            try {
                stages.failed();
            }
            ZELMAR_CATCH_AND_LOG(location, L"")
        }
        Reselect(previous);
        stages.finish(stopped);
    }
    // The stop is tested first because result is false for a stopped run too, and it would
    // otherwise be recorded as failed.
    EndRun(audited, stopped ? texts.cancelled : result ? texts.finished : texts.failed, stopped, aborted);
    return result;
}

void CTransferSteps::EndRun(bool audited, const std::wstring& auditText, bool stopped, bool* aborted) {
    if (audited)
        CloseAudit(auditText);
    // From here RequestAbort returns false until SetInvokeId or ClearAbort opens the next run.
    m_abort = Abort::None;
    if (aborted != nullptr)
        *aborted = stopped;
}

IVirtualMemory* CTransferSteps::SelectOfflineDataSet() const {
    // Read before the switch, so that Run can put the caller's selection back; null if nothing was
    // selected.
    IVirtualMemory* previous = m_environment.m_parameters->GetCurrentMemory();
    m_environment.m_parameters->SelectById(kOfflineDataSet);
    return previous;
}

void CTransferSteps::Reselect(IVirtualMemory* dataSet) const {
    if (dataSet != nullptr)
        m_environment.m_parameters->SelectByMemory(dataSet);
}

void CTransferSteps::TransferParameters(
    std::uint32_t count, std::uint32_t total, const wchar_t* location,
    const std::function<void(std::int32_t)>& transfer, const std::wstring& message,
    const std::function<std::wstring(std::int32_t)>& failureDetail) const {
    if (count == 0) {
        ReportProgress(kEmptyListProgress);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Returns without an error: Run sees the same stop through DecideAbort and ends the run as
        // stopped.
        if (IsAbortRequested())
            return;
        TransferParameter(m_parameterIds.at(i), location, transfer, message, failureDetail);
        // Reports the index, not the number done: with count and total both 4 the shares are 0,
        // 1/4, 2/4 and 3/4. Full progress is left to the end of the run.
        ReportProgress(i, total);
    }
}

void CTransferSteps::TransferParameter(std::int32_t id, const wchar_t* location,
                                       const std::function<void(std::int32_t)>& transfer,
                                       const std::wstring& message,
                                       const std::function<std::wstring(std::int32_t)>& failureDetail) const {
    CBaseException error;
    try {
        transfer(id);
    }
    ZELMAR_CATCH_AND_STORE(location, error)
    if (!error.HasError()) {
        try {
            // A transfer that raised no error still counts as failed if the device is no longer
            // confirmed afterwards.
            RequireCheckedDevice(location);
        }
        ZELMAR_CATCH_AND_STORE(location, error)
    }
    if (error.HasError()) {
        // The detail text is built only for a failure. It is logged here because the id is known
        // here, and then the error goes on to the caller.
        LogError(message, failureDetail(id));
        error.Rethrow(ZELMAR_LOCATION(location));
    }
}

std::wstring CTransferSteps::NameOf(std::int32_t id) const {
    INameLookup* lookup =
        m_environment.m_commonServices ? m_environment.m_commonServices->GetLookupService() : nullptr;
    // Without a lookup service the id itself goes into the text, as in "No name for 7", so a log
    // entry still identifies the parameter.
    return lookup ? lookup->GetNameForID(id) : SafeFormat(L"No name for %d", id);
}

void CTransferSteps::LogError(const std::wstring& message, const std::wstring& detail) const {
    IDeviceModelLogger* logger =
        m_environment.m_commonServices ? m_environment.m_commonServices->GetLogger() : nullptr;
    if (logger != nullptr)
        logger->Log(LogLevel::Error, message, detail);
}
