/*
 * Looks a level's name up in one table; a numeric text such as "3" matches no row and gets the
 * error code here.
 */
#include "framework/foundation/LogLevel.h"

#include "framework/foundation/EnumerationWords.h"

namespace {
constexpr EnumerationWord kLevelNames[] = {
    {LOG_LEVEL_ERROR, L"LOG_LEVEL_ERROR"},
    {LOG_LEVEL_WARNING, L"LOG_LEVEL_WARNING"},
    {LOG_LEVEL_INFO, L"LOG_LEVEL_INFO"},
    {LOG_LEVEL_TRACE, L"LOG_LEVEL_TRACE"},
    {LOG_LEVEL_LIBRARY_TRACE, L"LOG_LEVEL_LIBRARY_TRACE"},
};
} // namespace

void StringToLogLevel(std::wstring_view text, int& level) {
    level = CodeOfWord(kLevelNames, text, LOG_LEVEL_ERROR);
}
