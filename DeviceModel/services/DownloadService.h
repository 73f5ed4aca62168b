#pragma once
// CDownloadService: writes the listed parameters of the offline data set to
// the device. One download checks the device's identity, switches to the
// offline data set, writes parameter after parameter through the
// communication service (related parameters are read back), and ends with
// the data set marked loaded and a save requested. It keeps no before image:
// what was written before a failure or a stop stays written. Once the cancel
// or the release is seen, nothing more of the download goes to the device
// (CTransferSteps::Run): not the next value, a busy retry, a read of the
// more status, nor a read of what a write changed.
// Thread: PerformDownloadToDevice on the DTM core's worker thread, one at a
// time; PrepareDownload (with its dialog), SetInvokeId and Cancel on the
// frame's thread, StopForRelease on the releasing one (the abort state is
// atomic).
// Owner: the device model; the environment's pointers are borrowed.
#include <cstdint>
#include <optional>

#include "DeviceModel/services/IDownloadService.h"
#include "DeviceModel/services/TransferSteps.h"

class ICommandBasedCommunication;
class IVirtualMemory;

class CDownloadService : public IDownloadService {
public:
    explicit CDownloadService(const CUpDownLoadEnvironment& environment);
    CDownloadService(const CDownloadService&) = delete;
    CDownloadService& operator=(const CDownloadService&) = delete;

    bool PerformDownloadToDevice(bool* aborted) override;
    void AddParameterId(std::int32_t id) override { m_steps.AddParameterId(id); }
    bool Cancel(const std::wstring& invokeId) override;
    bool StopForRelease() override { return m_steps.RequestAbort(FailureCause::Released); }
    void SetInvokeId(const std::wstring& invokeId) override { m_steps.SetInvokeId(invokeId); }
    std::wstring RunFailureReason() const override { return m_steps.RunFailureReason(); }
    // Also clears a cancel left from before: it belonged to no download.
    bool PrepareDownload(IUnappliedEdits& unapplied) override;
    // The same where every change of the offline edit buffer is unapplied.
    bool PrepareDownload();

    // Called once per download right before the parameters are written.
    virtual void OnBeforeTransfer() {}

private:
    // Every value the download would send is one the data set takes, or the
    // download fails naming the first it refuses and sends nothing: a device
    // that refuses a later command would be left partly written. A value read
    // from the device passes as read.
    void CheckValuesToSend() const;
    // The first value to send that the data set refuses.
    std::optional<std::int32_t> FindRefusedValue(ICommandBasedCommunication& communication,
                                                 IVirtualMemory& dataSet) const;
    void DownloadParameters();
    // The user's answer to the question whether unapplied edits may go.
    bool UserDiscardsEdits() const;

    CTransferSteps m_steps;
};
