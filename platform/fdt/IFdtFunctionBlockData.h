#pragma once
// Fail-safe data of the function blocks behind a communication channel.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtFunctionBlockData : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1475-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT SetFailSafeData(BSTR failSafeData, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT GetFailSafeData(BSTR request, BSTR* failSafeData) = 0;

protected:
    ~IFdtFunctionBlockData() = default;
};
