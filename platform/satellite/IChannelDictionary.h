#pragma once
// The channel objects of one DTM, kept by the satellite library's channel
// dictionary in the order they were added. Dual interface.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

// The satellite library's class behind this interface and IChannelDictionaryAdministration.
inline constexpr CLSID CLSID_ChannelDictionary = MakeGuid("1F876E6A-6836-4A46-A725-71C7CC9E8772");

struct IChannelDictionary : IDispatch {
    static constexpr IID kIid = MakeGuid("E4F31A10-45BF-11D4-BBB3-0060080993FF");
    // The object stored under a name (VT_BSTR, exact comparison) or at a
    // position counted from 1 (VT_I4); S_FALSE and null when there is none,
    // E_INVALIDARG for a key of another type.
    virtual HRESULT GetItem(VARIANT key, IUnknown** item) = 0;
    virtual HRESULT GetCount(LONG* count) = 0;

protected:
    ~IChannelDictionary() = default;
};
