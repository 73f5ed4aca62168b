#pragma once
// Message boxes of the user interfaces, shown by the DTM object through its
// frame application. Message types: 0 exclamation, 1 information, 2 question,
// 3 stop. Button sets: 0 abort-retry-ignore, 1 OK, 2 OK-cancel, 3
// retry-cancel, 4 yes-no, 5 yes-no-cancel. Default button: 0 abort, 1 retry,
// 2 ignore, 3 OK, 4 cancel, 5 yes, 6 no. Pressed button: 0 none, 1 abort,
// 2 retry, 3 ignore, 4 OK, 5 cancel, 6 yes, 7 no. Dual interface.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IUserInteraction : IDispatch {
    static constexpr IID kIid = MakeGuid("784AD341-6D8D-40BE-8D35-60954412B711");
    virtual HRESULT ShowMessage(LONG messageType, BSTR title, BSTR text) = 0;
    virtual HRESULT ShowDialog(LONG messageType, BSTR title, BSTR text, LONG buttonSet, LONG defaultButton,
                               LONG* pressed) = 0;

protected:
    ~IUserInteraction() = default;
};
