#include "platform/system/SystemTime.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>

namespace {
TEST(SystemTime, UtcMatchesTheClockAndFieldsAreInRange) {
    // std::time reads a coarser clock that can lag the fine one by a tick, so
    // the bounds come from the same clock as the fields.
    const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    const std::time_t before = now();
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const std::time_t after = now();

    std::tm fields{};
    fields.tm_year = utc.wYear - 1900;
    fields.tm_mon = utc.wMonth - 1;
    fields.tm_mday = utc.wDay;
    fields.tm_hour = utc.wHour;
    fields.tm_min = utc.wMinute;
    fields.tm_sec = utc.wSecond;
    const std::time_t seconds = timegm(&fields);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(utc.wDayOfWeek, fields.tm_wday);
    for (const SYSTEMTIME& t : {utc, local}) {
        EXPECT_LT(t.wMilliseconds, 1000);
        EXPECT_GE(t.wMonth, 1);
        EXPECT_LE(t.wMonth, 12);
        EXPECT_LE(t.wSecond, 59);
    }
    GetSystemTime(nullptr); // tolerated
}

TEST(SystemTime, VariantDatesBecomeFieldsRoundedToTheSecond) {
    const struct {
        DATE date;
        SYSTEMTIME expected;
    } cases[] = {
        {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
        {2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
        {44259.75, {2021, 3, 4, 4, 18, 0, 0, 0}},
        // Before day 0 the fraction still counts forward from midnight.
        {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
        {1.0 - 0.4 / 86400, {1899, 12, 0, 31, 0, 0, 0, 0}},
        {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
        {2958465.9999, {9999, 12, 5, 31, 23, 59, 51, 0}},
    };
    for (const auto& c : cases) {
        SYSTEMTIME time;
        time.wMilliseconds = 7;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &time)) << c.date;
        EXPECT_EQ(std::tie(time.wYear, time.wMonth, time.wDayOfWeek, time.wDay, time.wHour, time.wMinute,
                           time.wSecond, time.wMilliseconds),
                  std::tie(c.expected.wYear, c.expected.wMonth, c.expected.wDayOfWeek, c.expected.wDay,
                           c.expected.wHour, c.expected.wMinute, c.expected.wSecond,
                           c.expected.wMilliseconds))
            << c.date;
    }
    SYSTEMTIME untouched;
    untouched.wYear = 1234;
    for (const DATE outside : {-657434.5, 2958466.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(VariantTimeToSystemTime(outside, &untouched)) << outside;
        EXPECT_EQ(untouched.wYear, 1234);
    }
    EXPECT_FALSE(VariantTimeToSystemTime(1.0, nullptr));
}

TEST(SystemTime, ShortDateFollowsTheProcessLocale) {
    SYSTEMTIME time;
    time.wYear = 2021;
    time.wMonth = 3;
    time.wDay = 4;
    EXPECT_EQ(FormatShortDate(time), L"03/04/21");
}
} // namespace
