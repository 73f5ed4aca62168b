#pragma once
// COnlineTransfer: the frame's upload and download of the whole data set
// (IDtmOnlineParameter) and their handlers on the DTM core's worker. Each
// request answers the frame under its own invoke id and ends with exactly
// one closing notification to the user interfaces (503 upload, 502
// download) carrying the outcome its run had: "Success", "Canceled" or
// "Error" with the one message the frame was told. The error messages a
// transfer tells on its way are held until it ends: a failed one tells the
// frame one message, what failed and why, a cancelled one none, a
// successful one each in turn. A stop (the frame's cancel, the release of
// the communication) removes a queued request, which ends at once, and
// reaches a running one through its service, which sends nothing more from
// then on and refuses the stop once the run is past its last check (a
// cancel then answers that it stopped nothing). A transfer the frame
// cancelled ends "Canceled" and tells the frame nothing more; one the
// release stopped (or a close) ends failed, told once, in the same words to
// the frame and the user interfaces. After the release a request is refused
// with those words.
// A request runs in its turn behind the work asked for before it (writes,
// applies, methods, other transfers). From the request until its end the
// stored data set's edit copy takes no entry (COfflineEditCopy), so that an
// upload stores and a download sends the stored set alone.
// Thread: the requests and CancelAction on the frame's thread, the handlers
// on the worker; the list of pending requests is guarded by its own lock.
// Owner: the DTM core, which outlives it.
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "framework/dtmcore/OfflineEditCopy.h"
#include "framework/foundation/FailureCause.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDTMCoreImpl;
struct CommandRequest;

class COnlineTransfer {
public:
    explicit COnlineTransfer(CDTMCoreImpl& core) : m_core(core) {}

    HRESULT UploadRequest(BSTR invokeId, VARIANT_BOOL* result);
    HRESULT DownloadRequest(BSTR invokeId, VARIANT_BOOL* result);
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result);

    // The release of the communication stops every transfer asked for: a
    // running one where it meets the stop, any other before it runs. Any
    // thread; it waits for nothing.
    void StopForRelease();

    void HandleUpload(const CommandRequest& request);
    void HandleDownload(const CommandRequest& request);
    // A request the queue removed before it ran ends stopped for `why`
    // (TellStopped).
    void EndFlushed(const CommandRequest& request, FailureCause why);
    // An error message on its way to the frame: true when the running
    // transfer's own thread tells it, which holds it until the transfer ends.
    bool HoldError(const std::wstring& message);

private:
    // Queued until the worker took the data set's lock; then running, or
    // ending at once when the lock was refused.
    enum class Stage { Queued, Running, Ending };
    struct Pending {
        std::int32_t kind;
        std::wstring invokeId;
        // The stored data set's edit copy takes no entry until the transfer ends.
        COfflineEditCopy::TransferHold hold;
        Stage stage = Stage::Queued;
        // The stop that reached it, first one only: None, Cancelled or Released.
        FailureCause stoppedFor = FailureCause::None;
    };
    struct Outcome {
        bool locked = false;
        bool succeeded = false;
        FailureCause stoppedFor = FailureCause::None; // the stop that ended it
        std::wstring reason;                          // the one the run found for its failure itself
    };

    HRESULT Request(std::int32_t kind, BSTR invokeId, VARIANT_BOOL* result);
    // The stop that reached the running request; None for none.
    FailureCause StopOfRun(std::int32_t kind, const std::wstring& invokeId);
    // Ends the request's queued stage: running when it `runs` (the service,
    // told that its run starts, then takes a stop), else ending; the stop
    // that came first, if one did. The one place that keeps a stopped
    // request from running.
    FailureCause StartRunning(std::int32_t kind, const std::wstring& invokeId, bool runs);
    void Forget(std::int32_t kind, const std::wstring& invokeId);
    // The transfer is done with the stored data set: its hold of the edit
    // copy ends (outside the lock), before the frame hears of the end.
    void GiveBackEditCopy(std::int32_t kind, const std::wstring& invokeId);
    // Runs the transfer under the data-set lock taken at the frame; every
    // path gives the lock back and sends the one closing notification.
    void Handle(std::int32_t kind, const CommandRequest& request);
    Outcome Transfer(std::int32_t kind, const std::wstring& invokeId);
    // Tells the frame the outcome and the messages held; returns the end the
    // user interfaces hear.
    std::wstring Report(std::int32_t kind, const CommandRequest& request, const Outcome& outcome,
                        const std::vector<std::wstring>& held);
    // Tells the frame the end of a transfer a stop ended and returns the end
    // the user interfaces hear: for the frame's own cancel nothing, and
    // "Canceled"; for any other stop (the release, a close: nobody
    // cancelled it) the failure in the words of its cause and the end as
    // failed, and "Error" with the same message.
    std::wstring TellStopped(std::int32_t kind, const std::wstring& invokeId, FailureCause why);
    void SignalFinished(std::int32_t kind, const std::wstring& invokeId, bool succeeded);
    // The uploaded values become the online data set's, which is then
    // consistent; an edit waiting for its write stays for that write, and so
    // does one accepted since the upload was asked for (`askedAt`).
    void TakeOverIntoOnlineDataSet(EditStamp askedAt);
    void NotifyEnd(std::int32_t kind, const std::wstring& outcome);
    // Starts and ends holding the error messages of the calling thread; the
    // end gives those held, in the order told.
    void HoldErrors();
    std::vector<std::wstring> ReleaseErrors();

    CDTMCoreImpl& m_core;
    std::mutex m_lock;
    std::vector<Pending> m_pending;   // guarded by m_lock
    std::thread::id m_reporter;       // guarded by m_lock: the worker while a transfer runs
    std::vector<std::wstring> m_held; // guarded by m_lock
};
