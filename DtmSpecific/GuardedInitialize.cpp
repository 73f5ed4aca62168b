/*
 * Keeps the failure as a CBaseException value and logs it only after the handler has ended.
 */
#include "DtmSpecific/GuardedInitialize.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/Logger.h"

void RunGuardedInitialize(const std::wstring& location, const std::function<void()>& body) {
    CBaseException error;
    try {
        body();
    } catch (...) {
        // Belongs inside the handler, where the exception is still current.
        error = ConvertCurrentException(location);
    }
    if (error.HasError())
        GetLogger().Log(LogLevel::Error, L"", error.GetLocation(), error.GetText(), error.GetDetails());
}
