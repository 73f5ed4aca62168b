#pragma once
// CDeviceModelLogger: the device model's log, forwarded to the process logger
// with the context ">>DeviceModel<<". Levels 0 error, 1 warning,
// 2 information map to 1, 2, 3; anything else is trace (4).
// Thread: any; the process logger serialises writers. Owner: CCommonServices.
#include "DeviceModel/parameters/IDeviceModelLogger.h"

class CDeviceModelLogger : public IDeviceModelLogger {
public:
    CDeviceModelLogger();
    ~CDeviceModelLogger() override;
    CDeviceModelLogger(const CDeviceModelLogger&) = delete;
    CDeviceModelLogger& operator=(const CDeviceModelLogger&) = delete;

    void Log(std::int32_t level, const std::wstring& title, const std::wstring& detail) override;
    void LogInfo(const std::wstring& title, const std::wstring& detail) override;

    // The process logger's level for a device-model level.
    static int ToLoggerLevel(std::int32_t level);
};
