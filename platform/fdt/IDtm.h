#pragma once
// The FDT interface of a DTM object. The user interfaces only ask it for the
// DTM's other interfaces; its own methods are declared with the object that
// implements them. Dual interface.
#include "platform/com/Unknown.h"

struct IDtm : IDispatch {
    static constexpr IID kIid = MakeGuid("036D1481-387B-11D4-86E1-00E0987270B9");

protected:
    ~IDtm() = default;
};
