#pragma once
// A message box that the frame application shows for a DTM: the user-message
// document goes in, the answer document names the pressed button. Dual interface.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IFdtDialog : IDispatch {
    static constexpr IID kIid = MakeGuid("15C19931-6161-11D4-A0A9-005004011A04");
    virtual HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) = 0;

protected:
    ~IFdtDialog() = default;
};
