#pragma once
// The handler chain that methods wrap around their bodies so that no foreign
// failure leaves them. It tells six kinds of failure apart, in this order: a
// CBaseException, a ComError, a thrown text (Bstr, std::wstring or wide
// literal), a standard exception, an IBaseExceptionAdapter, anything else.
// It comes in three forms:
//
//   try { ... } ZELMAR_CATCH_AND_LOG(L"CClass::Method", context)
//       each kind is logged at level 1; the method goes on after the chain.
//   try { ... } ZELMAR_CATCH_AND_RETHROW(L"CClass::Method")
//       each kind leaves as a CBaseException that names the method.
//   CBaseException error;
//   try { ... } ZELMAR_CATCH_AND_STORE(L"CClass::Method", error)
//       the converted exception is stored; error.HasError() tells.
//
// The helpers below must be called from inside a catch block.
#include "framework/foundation/BaseException.h"

#include <string>

// The exception being handled as the rethrowing form converts it.
CBaseException ConvertCurrentException(const std::wstring& ownLocation);
// Throws ConvertCurrentException(ownLocation).
[[noreturn]] void RethrowCurrentException(const std::wstring& ownLocation);
// Logs the exception being handled at level 1; never throws.
void LogCurrentException(const std::wstring& ownLocation, const std::wstring& context = {});

#define ZELMAR_CATCH_AND_LOG(function, context)                                                              \
    catch (...) {                                                                                            \
        LogCurrentException(ZELMAR_LOCATION(function), context);                                             \
    }

#define ZELMAR_CATCH_AND_RETHROW(function)                                                                   \
    catch (...) {                                                                                            \
        RethrowCurrentException(ZELMAR_LOCATION(function));                                                  \
    }

#define ZELMAR_CATCH_AND_STORE(function, target)                                                             \
    catch (...) {                                                                                            \
        target = ConvertCurrentException(ZELMAR_LOCATION(function));                                         \
    }
