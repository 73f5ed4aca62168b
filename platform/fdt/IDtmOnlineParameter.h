#pragma once
// Upload and download of a DTM's data set, and their cancel.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmOnlineParameter : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1483-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) = 0;
    virtual HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) = 0;
    virtual HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) = 0;

protected:
    ~IDtmOnlineParameter() = default;
};
