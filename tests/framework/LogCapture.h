#pragma once
// Collects what the process logger writes during one test. The process
// logger is configured once, without a file and at every level, so its
// records go to the debug output, which is captured here.
#include "framework/Logger.h"
#include "platform/system/DebugOutput.h"

#include <string>

class LogCapture {
public:
    LogCapture() { GetLogger().Configure(L"<Configuration logLevel='LOG_LEVEL_LIBRARY_TRACE'/>"); }
    std::wstring Text() const { return m_capture.Text(); }

private:
    ScopedDebugOutputCapture m_capture;
};
