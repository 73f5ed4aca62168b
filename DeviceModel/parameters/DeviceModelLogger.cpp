/*
 * Passes the device model's records to the process logger under one fixed context and marks the
 * start and end of its own life there.
 */
#include "DeviceModel/parameters/DeviceModelLogger.h"

#include "framework/foundation/Logger.h"

namespace {
constexpr wchar_t kContext[] = L">>DeviceModel<<";
} // namespace

CDeviceModelLogger::CDeviceModelLogger() {
    // During construction and destruction a virtual call reaches this class's own Log, not an
    // override in a derived class.
    LogInfo(L"Device Model Logger created.", L"");
}

CDeviceModelLogger::~CDeviceModelLogger() {
    try {
        LogInfo(L"Device Model Logger terminated.", L"");
    } catch (...) {
        // A destructor lets nothing out; the record is only a trace.
    }
}

void CDeviceModelLogger::Log(LogLevel level, const std::wstring& title, const std::wstring& detail) {
    GetLogger().Log(level, kContext, L"", title, detail);
}

void CDeviceModelLogger::LogInfo(const std::wstring& title, const std::wstring& detail) {
    Log(LogLevel::Information, title, detail);
}
