#pragma once
// The interface of an outside explorer application, offered on the frame's
// container: four requests, each with two texts whose meaning belongs to
// whoever raises them. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtExplorer : IDispatch {
    static constexpr IID kIid = MakeGuid("2357691C-E69A-4E0A-A8AA-EB7F1D080CEF");
    virtual HRESULT RequestA(BSTR first, BSTR second) = 0;
    // Not raised by the DTM.
    virtual HRESULT Reserved(BSTR first, BSTR second) = 0;
    virtual HRESULT RequestC(BSTR first, BSTR second) = 0;
    virtual HRESULT RequestB(BSTR first, BSTR second) = 0;

protected:
    ~IFdtExplorer() = default;
};
