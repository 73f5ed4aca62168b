#pragma once
// IUploadService: reads the device's listed parameters into the offline data
// set as one unit of work, with progress, audit trail, cancel and a before
// image restored when it fails or is cancelled.
// Thread: PerformUploadFromDevice on the DTM core's worker thread; prepare,
// invoke id and cancel on the frame's thread. Owner: the device model.
#include <cstdint>
#include <string>

class IUploadService {
public:
    virtual ~IUploadService() = default;
    // True when every listed item was read, without cancel; *aborted tells
    // whether a cancel ended it.
    virtual bool PerformUploadFromDevice(bool* aborted) = 0;
    virtual void AddParameterId(std::int32_t id) = 0;
    // Sets the abort flag, which the running or the next prepared upload sees.
    virtual bool Cancel(const std::wstring& invokeId) = 0;
    virtual void SetInvokeId(const std::wstring& invokeId) = 0;
    // Throws away offline edits never applied; true when the upload may be queued.
    virtual bool PrepareUpload() = 0;
};
