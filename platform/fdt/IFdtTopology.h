#pragma once
// The frame application's project topology as a DTM sees it: the DTMs below
// its channels, created, deleted and borrowed by system tag. Dual interface;
// the DTM uses the second to fifth and the eighth method.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtTopology : IDispatch {
    static constexpr IID kIid = MakeGuid("036D147A-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetParentNodes(BSTR systemTag, BSTR* parents) = 0;
    virtual HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* children) = 0;
    virtual HRESULT CreateChild(BSTR childDescription, BSTR channelPath, BSTR* answer) = 0;
    virtual HRESULT DeleteChild(BSTR childSystemTag, BSTR channelPath, VARIANT_BOOL* deleted) = 0;
    // The borrowed DTM carries a reference for the caller.
    virtual HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) = 0;
    virtual HRESULT GetDtmInfoList(BSTR* infoList) = 0;
    virtual HRESULT MoveChild(BSTR childSystemTag, BSTR channelPath, VARIANT_BOOL* moved) = 0;
    virtual HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* released) = 0;

protected:
    ~IFdtTopology() = default;
};
