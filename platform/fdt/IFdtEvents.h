#pragma once
// Events of the frame application for a DTM: parameters changed elsewhere and
// the data-set lock taken or given back by another party.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtEvents : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1478-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT OnChildParameterChanged(BSTR systemTag) = 0;
    virtual HRESULT OnParameterChanged(BSTR systemTag, BSTR parameterPath) = 0;
    virtual HRESULT OnLockDataSet(BSTR systemTag, BSTR lockedBy) = 0;
    virtual HRESULT OnUnlockDataSet(BSTR systemTag, BSTR lockedBy, VARIANT_BOOL* result) = 0;

protected:
    ~IFdtEvents() = default;
};
