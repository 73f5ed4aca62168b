#pragma once
// IDeviceModelLogger: the device model's log. Levels: 0 error, 1 warning,
// 2 information, anything else trace.
// Thread: any; the framework logger serialises writers.
#include <cstdint>
#include <string>

class IDeviceModelLogger {
public:
    virtual ~IDeviceModelLogger() = default;
    virtual void Log(std::int32_t level, const std::wstring& title, const std::wstring& detail) = 0;
    virtual void LogInfo(const std::wstring& title, const std::wstring& detail) = 0;
};
