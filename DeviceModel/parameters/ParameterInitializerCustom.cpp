#include "DeviceModel/parameters/ParameterInitializerCustom.h"

#include "DeviceModel/parameters/IVirtualMemory.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/Logger.h"

void RunParameterInitialization(const std::function<void()>& fill, IVirtualMemory* dataSet) {
    CBaseException error;
    try {
        fill();
        if (dataSet != nullptr) {
            dataSet->EvaluateAll();
        }
    }
    ZELMAR_CATCH_AND_STORE(L"CParameterInitializerCustom::Initialize()", error)
    if (error.HasError()) {
        // The device model starts with what was filled; the log tells what was not.
        GetLogger().Log(LogLevel::Error, L"", error.GetLocation(), error.GetText(), error.GetDetails());
    }
}
