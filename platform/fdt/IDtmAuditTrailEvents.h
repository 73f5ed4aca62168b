#pragma once
// The frame application's audit trail: a DTM reports changes as event
// documents, optionally grouped into transactions. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmAuditTrailEvents : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1479-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT OnAuditTrailEvent(BSTR systemTag, BSTR event) = 0;
    virtual HRESULT OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) = 0;

protected:
    ~IDtmAuditTrailEvents() = default;
};
