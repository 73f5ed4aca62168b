#pragma once
// How the owning DTM fills and empties its channel dictionary. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IChannelDictionaryAdministration : IDispatch {
    static constexpr IID kIid = MakeGuid("230EF792-64B5-4769-8777-704D4C9E8265");
    // Keeps a reference on the object under the name; an object already
    // stored under that name is replaced in its place. A null object is E_POINTER.
    virtual HRESULT Add(BSTR name, IUnknown* item) = 0;
    virtual HRESULT RemoveAll() = 0;

protected:
    ~IChannelDictionaryAdministration() = default;
};
