#pragma once
// IUploadService: reads the device's listed parameters into the offline data
// set as one unit of work, with progress, audit trail, cancel and a before
// image restored when it fails or is cancelled.
// Thread: PerformUploadFromDevice on the DTM core's worker thread; prepare,
// invoke id and cancel on the frame's thread. Owner: the device model.
#include <cstdint>
#include <string>
#include <vector>

class IUnappliedEdits;

class IUploadService {
public:
    virtual ~IUploadService() = default;
    // True when every listed item was read, without a stop; *aborted tells
    // whether a stop (Cancel, StopForRelease) ended it.
    virtual bool PerformUploadFromDevice(bool* aborted) = 0;
    virtual void AddParameterId(std::int32_t id) = 0;
    // The values a complete run reads from the device, each once; the rest
    // of what it leaves in the data set it did not read.
    virtual std::vector<std::int32_t> ValuesRead() = 0;
    // Stops the running or the next prepared upload; false when it stops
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
    // Throws away offline edits never applied; true when the upload may be queued.
    virtual bool PrepareUpload(IUnappliedEdits& unapplied) = 0;
};
