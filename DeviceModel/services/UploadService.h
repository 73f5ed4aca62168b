#pragma once
// CUploadService: reads the listed parameters from the device into the
// offline data set. One upload checks the device's identity, switches to the
// offline data set, reads parameter after parameter through the
// communication service into a stage of it (the before image stays the data
// set's meanwhile), reads again what a reply told in a unit that a later
// reply showed the device has left (the ledger of the online values says
// which; a unit that keeps changing fails the upload), and ends with the
// data set marked loaded and modified and a save requested. Only a complete
// upload makes the staged values the data set's, at once; a failure or a
// cancel drops them. The previous data set is current again afterwards in
// every case. Once the cancel or the release is seen, nothing more of the
// upload goes to the device (CTransferSteps::Run): not the next value, a busy
// retry, a read of the more status, nor a read again.
// Thread: PerformUploadFromDevice on the DTM core's worker thread, one at a
// time; PrepareUpload, SetInvokeId and Cancel on the frame's thread,
// StopForRelease on the releasing one (the abort state is atomic). The before image is taken and applied
// under the data sets' lock. Owner: the device model; the environment's pointers are borrowed.
#include <functional>

#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/services/IUploadService.h"
#include "DeviceModel/services/TransferSteps.h"

class CUploadService : public IUploadService {
public:
    explicit CUploadService(const CUpDownLoadEnvironment& environment);
    CUploadService(const CUploadService&) = delete;
    CUploadService& operator=(const CUploadService&) = delete;

    bool PerformUploadFromDevice(bool* aborted) override;
    void AddParameterId(std::int32_t id) override { m_steps.AddParameterId(id); }
    std::vector<std::int32_t> ValuesRead() override;
    bool Cancel(const std::wstring& invokeId) override;
    bool StopForRelease() override { return m_steps.RequestAbort(FailureCause::Released); }
    void SetInvokeId(const std::wstring& invokeId) override { m_steps.SetInvokeId(invokeId); }
    std::wstring RunFailureReason() const override { return m_steps.RunFailureReason(); }
    // Also clears a cancel left from before: it belonged to no upload.
    bool PrepareUpload(IUnappliedEdits& unapplied) override;
    // The same where every change of the offline edit buffer is unapplied.
    bool PrepareUpload();

    // Called once per upload right before the parameters are read.
    virtual void OnBeforeTransfer() {}

protected:
    // The whole upload around transfer (the reads); location names the
    // upload's class in its errors.
    bool RunUpload(bool* aborted, const wchar_t* location, const std::function<void()>& transfer);
    // Reads the first count listed parameters; progress counts them against total.
    void ReadParameters(std::uint32_t count, std::uint32_t total, const wchar_t* location);

    CTransferSteps m_steps;

private:
    static constexpr const wchar_t* kReadFailure = L"Error during upload";
    // Rounds of reading again what a unit change left before the upload fails naming it.
    static constexpr std::uint32_t kReadAgainRounds = 3;

    void UploadParameters();
    void Read(std::int32_t id);
    std::wstring ReadFailureDetail(std::int32_t id) const;
    // Reads again, a round at a time, each value a reply of the upload told
    // in a unit a later reply showed the device has left; fails with
    // FailureCause::UnitKeptChanging where one is still left after the last
    // round, unless the upload was cancelled meanwhile.
    void ReadAgainWhatAUnitChangeLeft(const COnlineValueLedger::UploadInHand& upload,
                                      const wchar_t* location);
    // Only the offline data set is staged, and a stage is ended only by the
    // upload that began it: kept after a complete upload, else dropped (the
    // before image applies).
    void SaveBeforeImage();
    void KeepUploadedValues();
    void ApplyBeforeImage();
    void MarkDataSetModified() const;

    bool m_beforeImageTaken = false;
};
