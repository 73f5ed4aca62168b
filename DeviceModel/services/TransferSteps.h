#pragma once
// CTransferSteps: what the upload and the download have in common: the list
// of parameter ids, the abort flag and invoke id, the progress reports to
// the frame, the audit transaction around a transfer, the identity check,
// the switch to the offline data set, and the loop that moves one listed
// parameter after the other.
// Thread: the list is filled during start-up. The abort state is atomic (a
// cancel on the frame's thread, the release's on the thread that releases,
// read by the worker before each exchange and decided once at the run's
// last check); m_invokeIdLock guards the invoke id.
// Everything else runs on the DTM core's worker thread.
// Owner: the upload or download service; the environment's pointers are
// borrowed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceModel/services/UpDownLoadEnvironment.h"
#include "framework/foundation/FailureCause.h"
#include "platform/system/Types.h"

class IParameterBufferAdministration;
class IVirtualMemory;

class CTransferSteps {
public:
    static constexpr std::uint32_t kOfflineDataSet = 1;
    static constexpr std::uint32_t kFullProgress = 100;
    // Before the data set is switched, so that the device settles.
    static constexpr DWORD kSettleDelayMs = 20;
    static constexpr std::int32_t kAllDataLoaded = 3;

    CTransferSteps(const CUpDownLoadEnvironment& environment, const wchar_t* progressKey);

    const CUpDownLoadEnvironment& Environment() const { return m_environment; }

    void AddParameterId(std::int32_t id) { m_parameterIds.push_back(id); }
    const std::vector<std::int32_t>& GetParameterIds() const { return m_parameterIds; }

    // A cancel (FailureCause::Cancelled) or the release of the
    // communication (FailureCause::Released) stops the run prepared or
    // running until the run has passed its last check; true when it will.
    // With no run prepared, once the run is past that check, or once the
    // other stopped it, it stops nothing and answers false.
    bool RequestAbort(FailureCause why);
    // Prepares the next run, which a stop can abort from now on; a run
    // already prepared or running keeps its state.
    void ClearAbort();
    // What the run was stopped for; None while it goes on.
    FailureCause AbortRequested() const;
    bool IsAbortRequested() const { return AbortRequested() != FailureCause::None; }
    // The DTM core names the run right before it starts, when no run is
    // running: the run is prepared anew, and a stop that came before it
    // (meant for a run that had ended) stops nothing.
    void SetInvokeId(const std::wstring& invokeId);
    std::wstring GetInvokeId() const;

    // The language text of the progress key, the percentage, shown unless 100.
    void ReportProgress(std::uint32_t percentage) const;
    // trunc(done / total * 100).
    void ReportProgress(std::uint32_t done, std::uint32_t total) const;

    // The offline data set and its edit face; either may be null.
    IVirtualMemory* GetOfflineDataSet() const;
    IParameterBufferAdministration* GetOfflineEdit() const;
    // The texts a run writes to the audit trail.
    struct RunTexts {
        const wchar_t* started;
        const wchar_t* cancelled;
        const wchar_t* finished;
        const wchar_t* failed;
    };
    // What a run does beyond the common steps: transfer with the offline data
    // set current, every exchange of it refused once a stop is requested;
    // then cancelled (a stop was requested, and transfer completed or
    // stopped where an exchange was refused for it), complete (before the
    // data set is marked loaded) or, after a failure, failed (its own
    // failure is logged); last finish, with the previous data set current
    // again, told whether a stop ended the run. None is called when the
    // device is not the expected one.
    struct RunStages {
        std::function<void()> transfer;
        std::function<void()> cancelled = [] {};
        std::function<void()> complete = [] {};
        std::function<void()> failed = [] {};
        std::function<void(bool stopped)> finish;
    };
    // One upload or download: progress 0, the audit transaction, the
    // identity check, the stages around the switch to the offline data set,
    // progress 100 when the run fails, and a stop that ended it (the cancel
    // or the release, which its requester tells) reported through aborted.
    // location names the run in its errors. True when complete.
    // A run that failed keeps the words of the cause its failure carries
    // (RunFailureReason), which the transfer tells where no value's own
    // message told why.
    bool Run(bool* aborted, const wchar_t* location, const RunTexts& texts, const RunStages& stages);

    // The reason the last run found for its failure itself; see Run.
    std::wstring RunFailureReason() const { return m_failureReason; }

    // Fails once the device checked at the start of the run is no longer
    // confirmed on the connection open now, as the identification service's
    // gate decides: 578 when the connection ended (whatever answers on
    // another one is not asked or heard), 584 when the device on the open
    // one is no longer confirmed.
    void RequireCheckedDevice(const wchar_t* location) const;

    // Moves the first count listed ids one by one with transfer, reporting
    // trunc(i / total * 100) after id i; an empty list reports 50. Stops
    // before the next id once a stop is requested. A failing id is logged
    // (level 0, message, failureDetail of the id) and thrown on with the
    // location added; so is an id after which the checked device is gone,
    // even when its transfer let a lost exchange pass (a related read).
    void TransferParameters(std::uint32_t count, std::uint32_t total, const wchar_t* location,
                            const std::function<void(std::int32_t)>& transfer, const std::wstring& message,
                            const std::function<std::wstring(std::int32_t)>& failureDetail) const;
    // Moves one id as TransferParameters does, without progress.
    void TransferParameter(std::int32_t id, const wchar_t* location,
                           const std::function<void(std::int32_t)>& transfer, const std::wstring& message,
                           const std::function<std::wstring(std::int32_t)>& failureDetail) const;

    // An error message to the frame.
    void SignalError(const std::wstring& message) const;

    // The name registered for the id, else "No name for <id>".
    std::wstring NameOf(std::int32_t id) const;
    void LogError(const std::wstring& message, const std::wstring& detail) const;

private:
    // Opens an audit transaction and sends the function event; false when
    // the frame opened none (nothing is sent then).
    bool OpenAudit(const std::wstring& text) const;
    // Sends the closing function event and closes the transaction.
    void CloseAudit(const std::wstring& text) const;
    // True when the expected device is connected; else reports 100 and
    // signals the text of the check's reason to the frame.
    bool CheckIdentity() const;
    // Makes the offline data set current; returns the one that was.
    IVirtualMemory* SelectOfflineDataSet() const;
    // Makes the data set current again; nothing for null.
    void Reselect(IVirtualMemory* dataSet) const;
    // After a complete transfer: progress 100 and the data set marked loaded.
    void ReportLoaded() const;
    // What stopped the run (None: nothing), decided once: a stop after it stops nothing.
    FailureCause DecideAbort();
    // Closes the audit transaction when one was opened, ends the run's
    // stop (a stop belongs to its own run) and reports whether one ended it.
    void EndRun(bool audited, const std::wstring& auditText, bool stopped, bool* aborted);
    void SendFunctionEvent(const std::wstring& text) const;

    const CUpDownLoadEnvironment m_environment;
    const std::wstring m_progressKey;
    std::vector<std::int32_t> m_parameterIds;
    // None: no run prepared; Open: prepared or running, not stopped;
    // Cancelled, Released: stopped for that; Decided: past its last check.
    enum class Abort { None, Open, Cancelled, Released, Decided };
    std::atomic<Abort> m_abort{Abort::None};
    mutable std::mutex m_invokeIdLock;
    std::wstring m_invokeId; // guarded by m_invokeIdLock
    std::wstring m_failureReason;
};
