#pragma once
// Device methods run by the DTM object for a user interface: the method's
// pages arrive as notifications, the answered page goes back with
// RespondToMethod. Dual interface.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IMethodInteraction : IDispatch {
    static constexpr IID kIid = MakeGuid("71CBCEDA-2813-4B89-A42A-5C6A45A381AF");
    virtual HRESULT CallMethod(BSTR controlProgId, BSTR methodName, VARIANT_BOOL* result) = 0;
    virtual HRESULT CancelMethod(BSTR text, VARIANT_BOOL* result) = 0;
    virtual HRESULT RespondToMethod(BSTR page, VARIANT_BOOL* result) = 0;

protected:
    ~IMethodInteraction() = default;
};
