/*
 * Declares a bus scan that is started and cancelled by invoke id, each call reporting through
 * accepted whether it was taken on.
 */
#pragma once
// Scanning the bus behind a communication channel.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtChannelScan : IDispatch {
    static constexpr IID kIid = MakeGuid("64A4310D-F9EE-411D-B4F9-51D3360DF359");
    virtual HRESULT ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* accepted) = 0;

protected:
    ~IFdtChannelScan() = default;
};
