#include "framework/foundation/Logger.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LogLevel.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/SafeFormat.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Thread.h"
#include "platform/xml/XmlLibraryMessages.h"
#include "ui/text/Conversions.h"

#include <filesystem>

std::wstring FormatLogTime(const SYSTEMTIME& time) {
    // The hour is padded with a blank: readers of existing logs expect it.
    return SafeFormat(L"[%04d-%02d-%02d %2d:%02d:%02d.%03d] ", time.wYear, time.wMonth, time.wDay, time.wHour,
                      time.wMinute, time.wSecond, time.wMilliseconds);
}

class CDefaultLogger::Holder : public CLoggerHold {
public:
    Holder(CDefaultLogger& logger, std::uint64_t id) : m_logger(logger), m_id(id) {}
    ~Holder() override { m_logger.Release(m_id); }

private:
    CDefaultLogger& m_logger;
    const std::uint64_t m_id;
};

bool CDefaultLogger::Configure(const std::wstring& configuration) {
    if (m_configured)
        return true;
    std::optional<Settings> settings;
    try {
        Request request = ReadRequest(configuration);
        const bool truncate = request.truncate;
        settings = Open(std::move(request), truncate);
    } catch (...) {
        // A configuration that cannot be read leaves the logger silent; a
        // later call may try again.
    }
    CriticalSectionGuard guard(m_lock);
    // Another thread may have configured the logger meanwhile: the first one stays.
    if (m_configured || !settings)
        return m_configured;
    // The level is taken even when the file could not be opened.
    const LogLevel level = settings->request.level.value_or(m_level.load());
    if (!settings->usable) {
        m_level = level;
        return false;
    }
    m_processRequest = settings->request;
    Apply(&*settings, settings->request, level);
    return true;
}

std::unique_ptr<CLoggerHold> CDefaultLogger::Hold(const std::wstring& configuration) {
    Request request;
    try {
        request = ReadRequest(configuration);
    } catch (...) {
        return nullptr;
    }
    bool sameFile = false;
    {
        CriticalSectionGuard guard(m_lock);
        // A file already in force is not opened again: its records stay.
        sameFile = m_configured && m_path == request.path;
    }
    std::optional<Settings> settings;
    if (!sameFile) {
        settings = Open(request, request.truncate);
        if (!settings->usable)
            return nullptr;
    }
    CriticalSectionGuard guard(m_lock);
    const std::uint64_t id = m_nextHold++;
    m_held.push_back({id, request});
    // An owner without a level gets the default, not the level of whoever came before.
    Apply(settings ? &*settings : nullptr, request, request.level.value_or(kDefaultLevel));
    return std::make_unique<Holder>(*this, id);
}

void CDefaultLogger::Apply(Settings* opened, const Request& request, LogLevel level) {
    if (opened != nullptr) {
        m_file = std::move(opened->file);
        m_path = request.path;
    }
    m_level = level;
    // Published last: Log reads the flag and then the level without the lock.
    m_configured = true;
}

std::optional<CDefaultLogger::HeldRequest> CDefaultLogger::Ruling() const {
    if (!m_held.empty())
        return m_held.back();
    if (m_processRequest)
        return HeldRequest{kConfigureId, *m_processRequest};
    return std::nullopt;
}

void CDefaultLogger::Release(std::uint64_t id) {
    try {
        std::optional<HeldRequest> ruling;
        {
            CriticalSectionGuard guard(m_lock);
            const bool wasRuling = !m_held.empty() && m_held.back().id == id;
            std::erase_if(m_held, [id](const HeldRequest& held) { return held.id == id; });
            // Without anyone left the configuration in force stays.
            if (!wasRuling || !(ruling = Ruling()))
                return;
            if (ruling->request.path == m_path) {
                Apply(nullptr, ruling->request, ruling->request.level.value_or(kDefaultLevel));
                return;
            }
        }
        Settings settings = Open(ruling->request, false);
        CriticalSectionGuard guard(m_lock);
        const std::optional<HeldRequest> now = Ruling();
        // A hold that came meanwhile rules; a file that cannot be opened again leaves the one in force.
        if (settings.usable && now && now->id == ruling->id)
            Apply(&settings, ruling->request, ruling->request.level.value_or(kDefaultLevel));
    } catch (...) {
        // The configuration in force stays.
    }
}

CDefaultLogger::Request CDefaultLogger::ReadRequest(const std::wstring& configuration) {
    CXMLLoaderImpl loader;
    const XmlDocument document = loader.LoadFromString(configuration, false, GetNullNamespaceManager());
    Request request;
    if (const XmlNode outFile = document.SelectSingleNode(L"//Configuration/@outFile")) {
        request.path = WideToUtf8(outFile.Text());
        request.truncate = CXMLUtilities::GetNodeValue(document.Node(), L"//@truncate", false) == L"1";
    }
    request.level = ReadLogLevel(document);
    return request;
}

CDefaultLogger::Settings CDefaultLogger::Open(Request request, bool truncate) {
    Settings settings;
    if (request.path) {
        settings.file.open(std::filesystem::path(*request.path),
                           std::ios::out | (truncate ? std::ios::trunc : std::ios::app));
        settings.usable = settings.file.is_open();
    }
    settings.request = std::move(request);
    return settings;
}

std::optional<LogLevel> CDefaultLogger::ReadLogLevel(const XmlDocument& document) {
    const XmlNode levelNode = document.SelectSingleNode(L"//Configuration/@logLevel");
    if (!levelNode)
        return std::nullopt;
    const std::wstring text = levelNode.Text();
    std::int32_t level = static_cast<std::int32_t>(LogLevel::Error);
    StringToLogLevel(text, level);
    try {
        const int number = CConversions::to_uchar(text.c_str(), 10);
        if (number >= static_cast<int>(LogLevel::Error) && number <= static_cast<int>(LogLevel::LibraryTrace))
            level = number;
    } catch (...) {
        // Not a number: the level by name stays.
    }
    return static_cast<LogLevel>(level);
}

std::wstring CDefaultLogger::BuildConfiguration(const std::wstring& outFile, const std::wstring& truncate,
                                                const std::wstring& logLevel) {
    XmlDocument document;
    const XmlNode element = document.AppendChild(document.CreateElement(L"Configuration"));
    if (!outFile.empty())
        element.SetAttribute(L"outFile", outFile);
    element.SetAttribute(L"truncate", truncate);
    element.SetAttribute(L"logLevel", logLevel);
    return document.Xml();
}

bool CDefaultLogger::Log(LogLevel level, const std::wstring& context, const std::wstring& location,
                         const std::wstring& message, const std::wstring& extra) {
    if (!m_configured || level > m_level.load())
        return false;
    CriticalSectionGuard guard(m_lock);
    try {
        std::wstring record = L"Level: " + std::to_wstring(static_cast<int>(level));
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
    CriticalSectionGuard guard(m_lock);
    try {
        return WriteRecord(text + L"\n");
    } catch (...) {
        return false;
    }
}

bool CDefaultLogger::WriteRecord(const std::wstring& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::wstring prefix = FormatLogTime(now) + L"[TID=" + std::to_wstring(GetCurrentThreadId()) + L"] ";
    if (m_file.is_open()) {
        m_file << WideToUtf8(prefix) << WideToUtf8(text);
        m_file.flush();
    } else {
        OutputDebugString((prefix + text).c_str());
    }
    return true;
}

CLogger& GetLogger() {
    static CDefaultLogger logger;
    // What the XML library says on its own belongs in the log, not on the
    // frame's stderr. Made after the logger, the route ends before it.
    static const XmlMessageRoute route([](std::wstring_view message) {
        GetLogger().Log(LogLevel::Warning, L"", ZELMAR_LOCATION(L"XML library"), std::wstring(message), L"");
    });
    return logger;
}
