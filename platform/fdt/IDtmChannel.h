#pragma once
// A DTM's FDT channels, as one collection object.
#include "platform/com/Unknown.h"

struct IDtmChannel : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1489-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetChannels(IUnknown** channels) = 0;

protected:
    ~IDtmChannel() = default;
};
