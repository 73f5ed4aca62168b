#pragma once
#include "ui/text/FdtEnumerations.h"

#include <string_view>

// The one scale of log levels, framework and device model alike. A smaller
// level is more severe; the numbers are those of the configuration and of the
// written record ("Level: 1").
enum class LogLevel : int {
    Error = 1,
    Warning = 2,
    Information = 3,
    Trace = 4,
    LibraryTrace = 5,
};

// StringToLogLevel sets a level from its exact (case-sensitive) name; any
// other text gives LogLevel::Error. Never fails.
static_assert(sizeof(int) == sizeof(std::int32_t), "levels are read as 32-bit codes");
