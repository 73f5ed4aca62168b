#pragma once
// CDeviceModelLogger: the device model's log, forwarded to the process logger
// with the context ">>DeviceModel<<" at the record's level.
// Thread: any; the process logger serialises writers. Owner: CCommonServices.
#include "DeviceModel/parameters/IDeviceModelLogger.h"

class CDeviceModelLogger : public IDeviceModelLogger {
public:
    CDeviceModelLogger();
    ~CDeviceModelLogger() override;
    CDeviceModelLogger(const CDeviceModelLogger&) = delete;
    CDeviceModelLogger& operator=(const CDeviceModelLogger&) = delete;

    void Log(LogLevel level, const std::wstring& title, const std::wstring& detail) override;
    void LogInfo(const std::wstring& title, const std::wstring& detail) override;
};
