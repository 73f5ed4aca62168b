#pragma once
// The FDT interface of a DTM user interface (an ActiveX control): the frame
// hands it an invoke id, a function-call document and the DTM's IDtm, and
// asks it before release whether it may close. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IDtm;

struct IDtmActiveXControl : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1486-387B-11D4-86E1-00E0987270B9");
    virtual HRESULT Init(BSTR invokeId, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) = 0;
    // FALSE: the control refuses to close now.
    virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0;

protected:
    ~IDtmActiveXControl() = default;
};
