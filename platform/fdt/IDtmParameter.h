#pragma once
// A DTM's FDT parameter document, read and written by parameter path
// ("FDT" for the whole document).
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmParameter : IDispatch {
    static constexpr IID kIid = MakeGuid("036D147D-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetParameters(BSTR parameterPath, BSTR* parameters) = 0;
    virtual HRESULT SetParameters(BSTR parameterPath, BSTR parameters, VARIANT_BOOL* accepted) = 0;

protected:
    ~IDtmParameter() = default;
};
