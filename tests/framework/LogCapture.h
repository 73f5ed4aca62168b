#pragma once
// Collects what the process logger writes during its lifetime. The logger is
// configured once per process, here to write warnings and errors to the
// debug output, which the capture collects.
#include "framework/foundation/Logger.h"
#include "platform/system/DebugOutput.h"

#include <string>

class LogCapture {
public:
    LogCapture() { GetLogger().Configure(CDefaultLogger::BuildConfiguration(L"", L"0", L"2")); }

    std::wstring Text() const { return m_capture.Text(); }
    bool Contains(const std::wstring& text) const { return Text().find(text) != std::wstring::npos; }

private:
    ScopedDebugOutputCapture m_capture;
};
