#pragma once
// The user interface of a function call: class id and ProgID of its control.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmActiveXInformation : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1480-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetActiveXGuid(BSTR functionCall, BSTR* guid) = 0;
    virtual HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) = 0;

protected:
    ~IDtmActiveXInformation() = default;
};
