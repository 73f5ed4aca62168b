#pragma once
// What a call threw, for tests that check failures by code and text.
#include "framework/foundation/BaseException.h"

#include <functional>

namespace test {

// The CBaseException the call threw; one without error (HasError false) when it threw none.
inline CBaseException CaughtFrom(const std::function<void()>& call) {
    try {
        call();
    } catch (const CBaseException& error) {
        return error;
    }
    return CBaseException();
}

// The code of the CBaseException the call threw; 0 when it threw none.
inline int CodeOf(const std::function<void()>& call) {
    const CBaseException error = CaughtFrom(call);
    return error.HasError() ? error.GetCode() : 0;
}

} // namespace test
