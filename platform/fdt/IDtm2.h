#pragma once
// The FDT 1.2.1 additions to IDtm: the environment with the frame's FDT
// version and the label of the frame's user interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtContainer;

struct IDtm2 : IDispatch {
    static constexpr IID kIid = MakeGuid("51E1F44B-D6A1-423D-B11F-AD38EDE78047");
    virtual HRESULT Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion,
                                 VARIANT_BOOL* result) = 0;
    virtual HRESULT SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) = 0;

protected:
    ~IDtm2() = default;
};
