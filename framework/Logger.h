#pragma once
// The process-wide diagnostic log. Silent until configured once with a
// `Configuration` element; then every record whose level passes the threshold
// goes to the configured file, or to the debug-output sink when no file is
// named. Levels: 1 error, 2 warning, 3 information, 4 trace, 5 library trace.
// Thread: any. m_lock serialises configuration and writing; m_configured and
// m_level are atomics read before the lock. Owner: the process (GetLogger).
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>

class CLogger {
public:
    // Writes a free text whatever the level; true when written.
    virtual bool LogText(const std::wstring& text) = 0;
    // Writes one record; true when written.
    virtual bool Log(int level, const std::wstring& context, const std::wstring& location,
                     const std::wstring& message, const std::wstring& extra) = 0;
    // Applies the configuration once; answers whether the logger is configured.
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

private:
    bool WriteRecord(const std::wstring& text);

    std::ofstream m_file;
    std::atomic<bool> m_configured{false};
    std::atomic<int> m_level{kDefaultLevel};
    std::recursive_mutex m_lock;
};

// The process logger; never fails.
CLogger& GetLogger();
