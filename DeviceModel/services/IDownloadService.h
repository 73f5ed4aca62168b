#pragma once
// IDownloadService: writes the listed parameters of the offline data set to
// the device as one unit of work, with progress, audit trail and cancel.
// Thread: PerformDownloadToDevice on the DTM core's worker thread; prepare,
// invoke id and cancel on the frame's thread. Owner: the device model.
#include <cstdint>
#include <string>

class IUnappliedEdits;

class IDownloadService {
public:
    virtual ~IDownloadService() = default;
    // True when every listed parameter was written, without a stop; *aborted
    // tells whether a stop (Cancel, StopForRelease) ended it.
    virtual bool PerformDownloadToDevice(bool* aborted) = 0;
    virtual void AddParameterId(std::int32_t id) = 0;
    // Stops the running or the next prepared download; false when it stops
    // nothing (none prepared, the run is past its last check, or the release
    // stopped it).
    virtual bool Cancel(const std::wstring& invokeId) = 0;
    // The same for the release of the communication (any thread): the run
    // sends nothing more and ends aborted, for its requester to tell as
    // released; false when it stops nothing (a cancel stopped it first).
    virtual bool StopForRelease() = 0;
    // Names the run that starts now (none runs): a stop before it stops nothing.
    virtual void SetInvokeId(const std::wstring& invokeId) = 0;
    // The reason the last run found for its failure itself (the device it
    // checked is gone), told to the frame as well; empty when the run found
    // none and what failed told its own.
    virtual std::wstring RunFailureReason() const = 0;
    // Asks the user about offline edits never applied, which the answer OK
    // throws away; false refuses the download and drops nothing.
    virtual bool PrepareDownload(IUnappliedEdits& unapplied) = 0;
};
