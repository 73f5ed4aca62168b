#pragma once
// The process-wide diagnostic log. Silent until configured once with a
// `Configuration` element (attributes outFile, truncate, logLevel); from then
// on every record whose level passes the threshold goes to the configured
// file (UTF-8), or to the debug-output sink when no file is named. Levels:
// 1 error, 2 warning, 3 information, 4 trace, 5 library trace.
// Thread: any. m_lock serialises configuration and writing so that records
// never interleave; m_configured and m_level are atomics, read before the
// lock. Owner: the process (GetLogger); tests make their own.
#include "platform/system/SystemTime.h"
#include "platform/threading/CriticalSection.h"
#include "platform/xml/XmlDocument.h"

#include <atomic>
#include <fstream>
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
    void ApplyConfiguration(const std::wstring& configuration);
    void ReadLogLevel(const XmlDocument& document);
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
