#pragma once
// How a DTM asks its frame application to open or close one of its user
// interfaces. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtActiveX : IDispatch {
    static constexpr IID kIid = MakeGuid("5959F485-2C51-4A55-80A7-DD3C45D8BAF2");
    virtual HRESULT OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* accepted) = 0;

protected:
    ~IFdtActiveX() = default;
};
