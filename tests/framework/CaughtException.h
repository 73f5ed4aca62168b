#pragma once
// What a call threw, for tests that check failures by code and text.
#include "framework/foundation/BaseException.h"

#include <functional>

namespace test {

// The CBaseException the call threw; one without error (code 0) when it threw none.
inline CBaseException CaughtFrom(const std::function<void()>& call) {
    try {
        call();
    } catch (const CBaseException& error) {
        return error;
    }
    return CBaseException();
}

inline int CodeOf(const std::function<void()>& call) {
    return CaughtFrom(call).GetCode();
}

} // namespace test
