#pragma once
// The process-wide diagnostic log. Silent until configured with a
// `Configuration` element (attributes outFile, truncate, logLevel); from then
// on every record whose level passes the threshold goes to the configured
// file (UTF-8), or to the debug-output sink when no file is named. Levels:
// 1 error, 2 warning, 3 information, 4 trace, 5 library trace.
// Configure applies once for the process. A DTM instead holds its own
// configuration for its lifetime (Hold): many DTMs share one process, and each
// must log by its own settings whatever configured the logger before it.
// Thread: any. m_lock serialises writing, so that records never interleave,
// the publishing of a configuration and m_held; m_configured and m_level are
// atomics, read before the lock. A configuration is read and its file opened
// before the lock is taken: the XML layer logs under its own locks, and no
// slow call may hold up the writers. Owner: the process (GetLogger); tests
// make their own.
#include "framework/foundation/LogLevel.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/SystemTime.h"
#include "platform/xml/XmlDocument.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Keeps one owner's log configuration in force while it lives.
class CLoggerHold {
public:
    virtual ~CLoggerHold() = default;
};

class CLogger {
public:
    // Writes a free text whatever the level; true when written.
    virtual bool LogText(const std::wstring& text) = 0;
    // Writes one record; true when written.
    virtual bool Log(LogLevel level, const std::wstring& context, const std::wstring& location,
                     const std::wstring& message, const std::wstring& extra) = 0;
    // Applies the configuration unless one was applied before; answers
    // whether the logger is configured.
    virtual bool Configure(const std::wstring& configuration) = 0;
    // Puts the configuration in force at once, over any applied before; when
    // the hold ends, the newest configuration still held (or the one of
    // Configure) applies again, appending to its file. Null, and nothing
    // changed, when the configuration cannot be read or its file opened.
    virtual std::unique_ptr<CLoggerHold> Hold(const std::wstring& configuration) = 0;
    virtual ~CLogger() = default;
};

class CDefaultLogger : public CLogger {
public:
    static constexpr LogLevel kDefaultLevel = LogLevel::Warning;

    bool LogText(const std::wstring& text) override;
    bool Log(LogLevel level, const std::wstring& context, const std::wstring& location,
             const std::wstring& message, const std::wstring& extra) override;
    bool Configure(const std::wstring& configuration) override;
    std::unique_ptr<CLoggerHold> Hold(const std::wstring& configuration) override;

    // The configuration element for the values, built through the DOM so that
    // any path or text (apostrophes, ampersands) arrives unchanged. An empty
    // outFile leaves the attribute out: records go to the debug output.
    static std::wstring BuildConfiguration(const std::wstring& outFile, const std::wstring& truncate,
                                           const std::wstring& logLevel);

private:
    class Holder;
    // What a configuration asks for; read without the lock.
    struct Request {
        std::optional<std::string> path; // none: the debug output
        bool truncate = false;
        std::optional<LogLevel> level;
    };
    // A request with its file opened, ready to be put in force.
    struct Settings {
        Request request;
        std::ofstream file;
        bool usable = true; // false when the named file could not be opened
    };
    struct HeldRequest {
        std::uint64_t id;
        Request request;
    };
    static constexpr std::uint64_t kConfigureId = 0;

    static Request ReadRequest(const std::wstring& configuration);
    static Settings Open(Request request, bool truncate);
    static std::optional<LogLevel> ReadLogLevel(const XmlDocument& document);
    // Under the lock: the file (when one was opened) and the level go in force.
    void Apply(Settings* opened, const Request& request, LogLevel level) ZELMAR_REQUIRES(m_lock);
    // Under the lock: the id and request that rule once a hold ends (the
    // newest held, else Configure's); none when neither is left.
    std::optional<HeldRequest> Ruling() const ZELMAR_REQUIRES(m_lock);
    void Release(std::uint64_t id);
    bool WriteRecord(const std::wstring& text) ZELMAR_REQUIRES(m_lock);

    std::ofstream m_file ZELMAR_GUARDED_BY(m_lock);
    std::optional<std::string> m_path ZELMAR_GUARDED_BY(m_lock);       // of m_file; none: the debug output
    std::optional<Request> m_processRequest ZELMAR_GUARDED_BY(m_lock); // what Configure applied
    std::vector<HeldRequest> m_held ZELMAR_GUARDED_BY(m_lock);         // oldest first
    std::uint64_t m_nextHold ZELMAR_GUARDED_BY(m_lock) = kConfigureId + 1;
    std::atomic<bool> m_configured{false};
    std::atomic<LogLevel> m_level{kDefaultLevel};
    CriticalSection m_lock;
};

// "[yyyy-mm-dd hh:mm:ss.mmm] " with the hour padded by a blank.
std::wstring FormatLogTime(const SYSTEMTIME& time);

// The process logger; never fails.
CLogger& GetLogger();
