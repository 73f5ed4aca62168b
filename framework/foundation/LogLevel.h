#pragma once
#include "ui/text/FdtEnumerations.h"

#include <string_view>

// The logger's levels.
enum ELogLevel : int {
    LOG_LEVEL_ERROR = 1,
    LOG_LEVEL_WARNING = 2,
    LOG_LEVEL_INFO = 3,
    LOG_LEVEL_TRACE = 4,
    LOG_LEVEL_LIBRARY_TRACE = 5,
};

// StringToLogLevel sets a level from its exact (case-sensitive) name; any
// other text gives LOG_LEVEL_ERROR. Never fails.
static_assert(sizeof(int) == sizeof(std::int32_t), "levels are read as 32-bit codes");
