#pragma once
// IDTMCore: the default interface of DTMCore. It declares nothing of its own;
// the class answers one operation after the IDispatch slots that does nothing.
#include "platform/com/Unknown.h"

struct IDTMCore : IDispatch {
    static constexpr IID kIid = MakeGuid("A3247AED-8FB3-4B91-934E-13C8BCA97BEC");
    virtual HRESULT NoOperation(LONG first, LONG second, LONG third) = 0;

protected:
    ~IDTMCore() = default;
};
