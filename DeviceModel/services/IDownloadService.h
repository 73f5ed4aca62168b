#pragma once
// IDownloadService: writes the listed parameters of the offline data set to
// the device as one unit of work, with progress, audit trail and cancel.
// Thread: PerformDownloadToDevice on the DTM core's worker thread; prepare,
// invoke id and cancel on the frame's thread. Owner: the device model.
#include <cstdint>
#include <string>

class IDownloadService {
public:
    virtual ~IDownloadService() = default;
    // True when every listed parameter was written, without cancel; *aborted
    // tells whether a cancel ended it.
    virtual bool PerformDownloadToDevice(bool* aborted) = 0;
    virtual void AddParameterId(std::int32_t id) = 0;
    // Sets the abort flag, which the running or the next prepared download sees.
    virtual bool Cancel(const std::wstring& invokeId) = 0;
    virtual void SetInvokeId(const std::wstring& invokeId) = 0;
    // Asks the user about offline edits never applied; false refuses the download.
    virtual bool PrepareDownload() = 0;
};
