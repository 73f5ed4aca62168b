#include "framework/foundation/LogLevel.h"

#include <array>

namespace {
struct LevelName {
    std::wstring_view name;
    int level;
};

constexpr std::array<LevelName, 5> kLevelNames = {{
    {L"LOG_LEVEL_LIBRARY_TRACE", LOG_LEVEL_LIBRARY_TRACE},
    {L"LOG_LEVEL_TRACE", LOG_LEVEL_TRACE},
    {L"LOG_LEVEL_INFO", LOG_LEVEL_INFO},
    {L"LOG_LEVEL_WARNING", LOG_LEVEL_WARNING},
    {L"LOG_LEVEL_ERROR", LOG_LEVEL_ERROR},
}};
} // namespace

void StringToLogLevel(std::wstring_view text, int& level) {
    level = LOG_LEVEL_ERROR;
    for (const auto& entry : kLevelNames) {
        if (entry.name == text) {
            level = entry.level;
            return;
        }
    }
}
