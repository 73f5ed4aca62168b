#pragma once
// The list of a DTM's FDT channel objects, kept by the satellite library's
// channel dictionary. Dual interface; positions count from 1.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IChannelDictionary : IDispatch {
    static constexpr IID kIid = MakeGuid("0B3BF7BD-513D-4424-AE82-397A3DEBF725");
    // The channel at a position given as VT_I4; S_FALSE and null when there
    // is none, E_INVALIDARG for a position of another type.
    virtual HRESULT GetItem(VARIANT position, IUnknown** channel) = 0;
    virtual HRESULT GetCount(LONG* count) = 0;
    // Appends the channel (a reference is kept); null is E_POINTER.
    virtual HRESULT Add(IUnknown* channel) = 0;
    virtual HRESULT RemoveAll() = 0;

protected:
    ~IChannelDictionary() = default;
};
