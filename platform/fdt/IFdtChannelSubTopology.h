#pragma once
// The sub-devices behind a communication channel: scanning, checking and
// announcing children, and setting their bus addresses.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtChannelSubTopology : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1484-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT ScanRequest(BSTR scanRequest, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) = 0;
    virtual HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) = 0;
    virtual HRESULT OnAddChild(BSTR childSystemTag) = 0;
    virtual HRESULT OnRemoveChild(BSTR childSystemTag) = 0;

protected:
    ~IFdtChannelSubTopology() = default;
};

struct IFdtChannelSubTopology2 : IDispatch {
    static constexpr IID kIid = MakeGuid("6359FBF1-D373-4202-90E8-E696C37739D4");
    // Takes a device list document and answers it with the addresses set.
    virtual HRESULT SetChildrenAddresses(BSTR deviceList, BSTR* result) = 0;

protected:
    ~IFdtChannelSubTopology2() = default;
};
