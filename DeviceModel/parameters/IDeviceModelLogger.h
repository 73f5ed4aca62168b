#pragma once
// IDeviceModelLogger: the device model's log. Levels are those of the
// process logger.
// Thread: any; the framework logger serialises writers.
#include "framework/foundation/LogLevel.h"

#include <cstdint>
#include <string>

class IDeviceModelLogger {
public:
    virtual ~IDeviceModelLogger() = default;
    virtual void Log(LogLevel level, const std::wstring& title, const std::wstring& detail) = 0;
    virtual void LogInfo(const std::wstring& title, const std::wstring& detail) = 0;
};
