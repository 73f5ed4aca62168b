#pragma once
// The frame application's container of a DTM: the place where the DTM saves
// and locks its data set and learns where the frame keeps its XML schemas.
// The frame answers QueryInterface on it for its other interfaces (events,
// user interfaces, dialogs, topology, audit trail). Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtContainer : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1487-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT GetXMLSchemaPath(BSTR* path) = 0;
    virtual HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* locked) = 0;
    virtual HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* unlocked) = 0;

protected:
    ~IFdtContainer() = default;
};
