#pragma once
// CUploadService: reads the listed parameters from the device into the
// offline data set. One upload checks the device's identity, switches to the
// offline data set, keeps a before image of it, reads parameter after
// parameter through the communication service, and ends with the data set
// marked loaded and modified and a save requested. A failure or a cancel
// writes the before image back; the previous data set is current again
// afterwards in every case.
// Thread: PerformUploadFromDevice on the DTM core's worker thread, one at a
// time; PrepareUpload, SetInvokeId and Cancel on the frame's thread (the
// abort flag is atomic). The before image is taken and applied under the
// data sets' lock.
// Owner: the device model; the environment's pointers are borrowed.
#include <functional>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/services/IUploadService.h"
#include "DeviceModel/services/TransferSteps.h"

class CUploadService : public IUploadService {
public:
    explicit CUploadService(const CUpDownLoadEnvironment& environment);
    CUploadService(const CUploadService&) = delete;
    CUploadService& operator=(const CUploadService&) = delete;

    bool PerformUploadFromDevice(bool* aborted) override;
    void AddParameterId(std::int32_t id) override { m_steps.AddParameterId(id); }
    bool Cancel(const std::wstring& invokeId) override;
    void SetInvokeId(const std::wstring& invokeId) override { m_steps.SetInvokeId(invokeId); }
    // Also clears a cancel left from before: it belonged to no upload.
    bool PrepareUpload() override;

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
    void UploadParameters();
    // Only the offline data set is imaged, and an image is applied only in
    // the upload that took it.
    void SaveBeforeImage();
    void ApplyBeforeImage();
    void MarkDataSetModified() const;

    CBinaryBuffer m_beforeImage;
    bool m_beforeImageTaken = false;
};
