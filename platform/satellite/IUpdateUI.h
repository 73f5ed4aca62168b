#pragma once
// The satellite interface through which a DTM pushes UI notifications to its
// open user interfaces: a kind and a payload, a VARIANT holding a BSTR. The
// DTM ignores the result. Dual interface.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IUpdateUI : IDispatch {
    static constexpr IID kIid = MakeGuid("B8464836-297A-4AD8-9862-E5A5B78FBB18");
    virtual HRESULT UpdateUI(LONG kind, VARIANT payload) = 0;

protected:
    ~IUpdateUI() = default;
};
