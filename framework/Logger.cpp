/*
 * Filters and formats log records, then hands them to WriteRecord under m_lock; an exception
 * raised on the way becomes false, so a logging problem does not reach the caller.
 */
#include "framework/Logger.h"

bool CDefaultLogger::Configure(const std::wstring&) {
    return m_configured;
}

bool CDefaultLogger::Log(int level, const std::wstring& context, const std::wstring& location,
                         const std::wstring& message, const std::wstring& extra) {
    // A higher level is less important: with the threshold 2, level 2 passes this comparison and 3
    // does not. Testing before the lock keeps rejected records from waiting.
    if (!m_configured || level > m_level)
        return false;
    std::lock_guard guard(m_lock);
    try {
        std::wstring record = L"Level: " + std::to_wstring(level);
        if (!context.empty())
            record += L", " + context;
        record += L"\n" + location + L"\n" + message + L"\n" + extra + L"\n";
        return WriteRecord(record);
    } catch (...) {
        return false;
    }
}

bool CDefaultLogger::LogText(const std::wstring& text) {
    if (!m_configured)
        return false;
    std::lock_guard guard(m_lock);
    try {
        return WriteRecord(text + L"\n");
    } catch (...) {
        return false;
    }
}

bool CDefaultLogger::WriteRecord(const std::wstring&) {
    return false;
}

CLogger& GetLogger() {
    static CDefaultLogger logger;
    return logger;
}
