#include "demo/LogReport.h"

#include "platform/system/Paths.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/GlobalUtilities.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// The settings' level names, most severe first: the first is level 1.
constexpr std::wstring_view kLevelNames[] = {L"LOG_LEVEL_ERROR", L"LOG_LEVEL_WARNING", L"LOG_LEVEL_INFO",
                                             L"LOG_LEVEL_TRACE", L"LOG_LEVEL_LIBRARY_TRACE"};

struct LogSettings {
    std::wstring path;
    std::size_t level = 1;
};

// The level as the logger takes the setting: a number from 1 to 5 or a level's name; anything else is 1.
std::size_t Level(const std::wstring& text) {
    for (std::size_t level = 1; level <= std::size(kLevelNames); ++level)
        if (text == std::to_wstring(level) || text == kLevelNames[level - 1])
            return level;
    return 1;
}

// The DTM logs only when its settings name a log; the file lies in the user's
// data folder under the name after the setting's first folder.
std::optional<LogSettings> ReadLogSettings(const std::wstring& installFolder) {
    const std::optional<XmlDocument> settings =
        CGlobalUtilities::LoadXMLDocumentFromFile(JoinPath(installFolder, L"XML/DTMSettings.xml"));
    if (!settings)
        return std::nullopt;
    const XmlNode logger = settings->SelectSingleNode(L"//add[@key='Logger']");
    if (!logger)
        return std::nullopt;
    std::wstring fileName = logger.GetAttribute(L"LogFilename").value_or(L"");
    fileName.erase(0, fileName.find_first_of(L"\\/") + 1);
    if (fileName.empty())
        return std::nullopt;
    return LogSettings{JoinPath(ApplicationDataFolder(), L"Varnex/DTMlogging/" + fileName),
                       Level(logger.GetAttribute(L"LogLevel").value_or(L""))};
}

// Each record starts with its level; none when there is no file.
std::optional<std::size_t> CountRecords(const std::wstring& path) {
    std::ifstream log(WideToUtf8(path));
    if (!log)
        return std::nullopt;
    std::size_t records = 0;
    for (std::string line; std::getline(log, line);)
        records += line.starts_with("Level: ") ? 1 : 0;
    return records;
}

} // namespace

void PrintLogReport(const std::wstring& installFolder) {
    const std::optional<LogSettings> settings = ReadLogSettings(installFolder);
    if (!settings) {
        std::printf("DTM log: none, the installation's settings name no log\n");
        return;
    }
    const std::string path = WideToUtf8(settings->path);
    const std::optional<std::size_t> records = CountRecords(settings->path);
    std::printf("DTM log, records up to level %zu (%s): ", settings->level,
                WideToUtf8(kLevelNames[settings->level - 1]).c_str());
    if (!records)
        std::printf("no file at %s\n", path.c_str());
    else if (*records == 0)
        std::printf("none in %s\n", path.c_str());
    else
        std::printf("%zu in %s\n", *records, path.c_str());
}
