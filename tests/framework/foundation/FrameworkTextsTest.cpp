/*
 * Pins two small conversions with tables of cases: communication error numbers to their FDT names,
 * and log level names to numbers. Input that matches nothing gives an empty text in the first and
 * level 1 in the second.
 */
#include "framework/foundation/CommunicationError.h"
#include "framework/foundation/LogLevel.h"

#include <gtest/gtest.h>

namespace {
TEST(CommunicationErrorToString, NamesTheFdtErrorsAndNothingElse) {
    // 0, 12 and -1 are the neighbours of the named range 1 to 11.
    const std::pair<std::int32_t, const wchar_t*> cases[] = {
        {0, L""},
        {1, L"abort"},
        {2, L"noConnection"},
        {3, L"invalidCommunicationReference"},
        {4, L"notSupportedFeature"},
        {5, L"busy"},
        {6, L"noParallelServices"},
        {7, L"timeout"},
        {8, L"noPendingRequest"},
        {9, L"dtmSpecific"},
        {10, L"unknownError"},
        {11, L"sequenceTimeExpired"},
        {12, L""},
        {-1, L""},
    };
    for (const auto& [error, name] : cases)
        EXPECT_EQ(CommunicationErrorToString(error), name) << error;
}

TEST(StringToLogLevel, MatchesExactNamesElseError) {
    const std::pair<const wchar_t*, int> cases[] = {
        {L"LOG_LEVEL_LIBRARY_TRACE", 5}, {L"LOG_LEVEL_TRACE", 4},
        {L"LOG_LEVEL_INFO", 3},          {L"LOG_LEVEL_WARNING", 2},
        {L"LOG_LEVEL_ERROR", 1},         {L"log_level_trace", 1},
        {L"LOG_LEVEL_TRACE ", 1},        {L"", 1},
    };
    for (const auto& [text, expected] : cases) {
        // No case expects 99, so a call that leaves the level unwritten fails.
        int level = 99;
        StringToLogLevel(text, level);
        EXPECT_EQ(level, expected) << text;
    }
}
} // namespace
