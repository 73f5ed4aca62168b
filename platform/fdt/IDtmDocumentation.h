#pragma once
// The documentation document of one of a DTM's functions.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtmDocumentation : IDispatch {
    static constexpr IID kIid = MakeGuid("036D147C-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) = 0;

protected:
    ~IDtmDocumentation() = default;
};
