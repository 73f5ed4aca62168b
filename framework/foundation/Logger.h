#pragma once
// The process-wide diagnostic log. Silent until configured once with a
// `Configuration` element (attributes outFile, truncate, logLevel); from then
// on every record whose level passes the threshold goes to the configured
// file (UTF-8), or to the debug-output sink when no file is named. Levels:
// 1 error, 2 warning, 3 information, 4 trace, 5 library trace.
// Thread: any. m_lock serialises writing, so that records never interleave,
// and the publishing of a configuration; m_configured and m_level are
// atomics, read before the lock. Configure reads its document and opens the
// file before it takes the lock: the XML layer logs under its own locks, and
// no slow call may hold up the writers. Owner: the process (GetLogger);
// tests make their own.
#include "platform/system/SystemTime.h"
#include "platform/threading/CriticalSection.h"
#include "platform/xml/XmlDocument.h"

#include <atomic>
#include <fstream>
#include <optional>
#include <string>

class CLogger {
public:
    // Writes a free text whatever the level; true when written.
    virtual bool LogText(const std::wstring& text) = 0;
    // Writes one record; true when written.
    virtual bool Log(int level, const std::wstring& context, const std::wstring& location,
                     const std::wstring& message, const std::wstring& extra) = 0;
    // Applies the configuration unless one was applied before; answers
    // whether the logger is configured.
    virtual bool Configure(const std::wstring& configuration) = 0;
    virtual ~CLogger() = default;
};

class CDefaultLogger : public CLogger {
public:
    static constexpr int kDefaultLevel = 2;

    bool LogText(const std::wstring& text) override;
    bool Log(int level, const std::wstring& context, const std::wstring& location,
             const std::wstring& message, const std::wstring& extra) override;
    bool Configure(const std::wstring& configuration) override;

    // The configuration element for the values, built through the DOM so that
    // any path or text (apostrophes, ampersands) arrives unchanged. An empty
    // outFile leaves the attribute out: records go to the debug output.
    static std::wstring BuildConfiguration(const std::wstring& outFile, const std::wstring& truncate,
                                           const std::wstring& logLevel);

private:
    // What a configuration asks for, read and opened without the lock.
    struct Settings {
        std::ofstream file;
        bool usable = true; // false when the named file could not be opened
        std::optional<int> level;
    };
    static Settings ReadSettings(const std::wstring& configuration);
    static std::optional<int> ReadLogLevel(const XmlDocument& document);
    bool WriteRecord(const std::wstring& text);

    std::ofstream m_file;
    std::atomic<bool> m_configured{false};
    std::atomic<int> m_level{kDefaultLevel};
    CriticalSection m_lock;
};

// "[yyyy-mm-dd hh:mm:ss.mmm] " with the hour padded by a blank.
std::wstring FormatLogTime(const SYSTEMTIME& time);

// The process logger; never fails.
CLogger& GetLogger();
