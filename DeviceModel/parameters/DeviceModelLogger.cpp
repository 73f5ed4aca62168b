#include "DeviceModel/parameters/DeviceModelLogger.h"

#include "framework/foundation/Logger.h"

namespace {
constexpr wchar_t kContext[] = L">>DeviceModel<<";
constexpr std::int32_t kInformation = 2;
} // namespace

CDeviceModelLogger::CDeviceModelLogger() {
    LogInfo(L"Device Model Logger created.", L"");
}

CDeviceModelLogger::~CDeviceModelLogger() {
    try {
        LogInfo(L"Device Model Logger terminated.", L"");
    } catch (...) {
        // A destructor lets nothing out; the record is only a trace.
    }
}

int CDeviceModelLogger::ToLoggerLevel(std::int32_t level) {
    switch (level) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

void CDeviceModelLogger::Log(std::int32_t level, const std::wstring& title, const std::wstring& detail) {
    GetLogger().Log(ToLoggerLevel(level), kContext, L"", title, detail);
}

void CDeviceModelLogger::LogInfo(const std::wstring& title, const std::wstring& detail) {
    Log(kInformation, title, detail);
}
