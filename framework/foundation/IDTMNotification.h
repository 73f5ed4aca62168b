#pragma once
#include <cstdint>
#include <string>

// IDTMNotification: what one DTM tells its frame application (events,
// progress, save requests, audit trail). A failing frame call is logged and
// not passed on.
// Thread: any COM-initialised thread. Owner: the DTM object; holders keep a
// non-owning pointer.
class IDTMNotification {
public:
    virtual ~IDTMNotification() = default;
    virtual void SignalParameterChanged() = 0;
    // True when the frame accepted the save request.
    virtual bool SignalSaveRequest() = 0;
    virtual void SignalFunctionChanged() = 0;
    virtual void SignalFunctionFinished(std::wstring invokeId, bool success) = 0;
    virtual void SingalApplicationClosed(std::wstring invokeId) = 0;
    virtual void SignalPreparedToRelease() = 0;
    virtual void SignalScanResponse(std::wstring invokeId, std::wstring response) = 0;
    virtual void SignalError(std::wstring message) = 0;
    virtual void SignalOnlineStateChanged(bool online) = 0;
    virtual void SignalPreparedToReleaseCommunication() = 0;
    virtual void SignalProgress(const std::wstring& title, std::int16_t percentage, bool show) = 0;
    virtual void SignalUploadFinished(const std::wstring& invokeId, bool success) = 0;
    virtual void SignalDownloadFinished(const std::wstring& invokeId, bool success) = 0;
    virtual void SignalPrint(std::int32_t functionId, bool check) = 0;
    virtual bool SignalAuditTrailTransaction(bool start) = 0;
    // True when the frame took the event; false when it has no audit trail,
    // refused it or the document is invalid, so that the caller keeps it.
    virtual bool SignalAuditTrailEvent(const std::wstring& document) = 0;
    virtual void SignalExplorerRequestA(const std::wstring& first, const std::wstring& second) = 0;
    virtual void SignalExplorerRequestB(const std::wstring& first, const std::wstring& second) = 0;
    virtual void SignalExplorerRequestC(const std::wstring& first, const std::wstring& second) = 0;
};
