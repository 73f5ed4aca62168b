#pragma once
// The frame application's receiver of scan responses that are no topology
// scan document. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmScanEvents : IDispatch {
    static constexpr IID kIid = MakeGuid("515590B9-5177-474A-9310-708A3E785B2B");
    virtual HRESULT OnScanResponse(BSTR invokeId, BSTR response) = 0;

protected:
    ~IDtmScanEvents() = default;
};
