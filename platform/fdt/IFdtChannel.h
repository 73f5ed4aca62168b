#pragma once
// An FDT channel of a DTM as the frame application sees it.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtChannel : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1488-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetChannelPath(BSTR* path) = 0;
    virtual HRESULT GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* parameters) = 0;
    virtual HRESULT SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR parameters,
                                         VARIANT_BOOL* accepted) = 0;

protected:
    ~IFdtChannel() = default;
};
