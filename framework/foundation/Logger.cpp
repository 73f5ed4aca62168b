#include "framework/foundation/Logger.h"

#include "framework/foundation/LogLevel.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/SafeFormat.h"
#include "platform/system/TextConversion.h"
#include "platform/threading/Thread.h"
#include "ui/text/Conversions.h"

#include <filesystem>

std::wstring FormatLogTime(const SYSTEMTIME& time) {
    // The hour is padded with a blank: readers of existing logs expect it.
    return SafeFormat(L"[%04d-%02d-%02d %2d:%02d:%02d.%03d] ", time.wYear, time.wMonth, time.wDay, time.wHour,
                      time.wMinute, time.wSecond, time.wMilliseconds);
}

bool CDefaultLogger::Configure(const std::wstring& configuration) {
    if (m_configured)
        return true;
    std::optional<Settings> settings;
    try {
        settings = ReadSettings(configuration);
    } catch (...) {
        // A configuration that cannot be read leaves the logger silent; a
        // later call may try again.
    }
    CriticalSectionGuard guard(m_lock);
    // Another thread may have configured the logger meanwhile: the first one stays.
    if (m_configured || !settings)
        return m_configured;
    if (settings->file.is_open())
        m_file = std::move(settings->file);
    if (settings->level)
        m_level = *settings->level;
    // Published last: Log reads the flag and then the level without the lock.
    m_configured = settings->usable;
    return m_configured;
}

CDefaultLogger::Settings CDefaultLogger::ReadSettings(const std::wstring& configuration) {
    CXMLLoaderImpl loader;
    const XmlDocument document = loader.LoadFromString(configuration, false, GetNullNamespaceManager());
    Settings settings;
    if (const XmlNode outFile = document.SelectSingleNode(L"//Configuration/@outFile")) {
        const std::wstring truncate = CXMLUtilities::GetNodeValue(document.Node(), L"//@truncate", false);
        const auto mode = std::ios::out | (truncate == L"1" ? std::ios::trunc : std::ios::app);
        settings.file.open(std::filesystem::path(WideToUtf8(outFile.Text())), mode);
        settings.usable = settings.file.is_open();
    }
    settings.level = ReadLogLevel(document);
    return settings;
}

std::optional<int> CDefaultLogger::ReadLogLevel(const XmlDocument& document) {
    const XmlNode levelNode = document.SelectSingleNode(L"//Configuration/@logLevel");
    if (!levelNode)
        return std::nullopt;
    const std::wstring text = levelNode.Text();
    int level = LOG_LEVEL_ERROR;
    StringToLogLevel(text, level);
    try {
        const int number = CConversions::to_uchar(text.c_str(), 10);
        if (number >= LOG_LEVEL_ERROR && number <= LOG_LEVEL_LIBRARY_TRACE)
            level = number;
    } catch (...) {
        // Not a number: the level by name stays.
    }
    return level;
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

bool CDefaultLogger::Log(int level, const std::wstring& context, const std::wstring& location,
                         const std::wstring& message, const std::wstring& extra) {
    if (!m_configured || level > m_level)
        return false;
    CriticalSectionGuard guard(m_lock);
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
    return logger;
}
