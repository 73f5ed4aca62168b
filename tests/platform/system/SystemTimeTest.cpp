#include "platform/system/SystemTime.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>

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

TEST(SystemTime, ShortDateFollowsTheProcessLocale) {
    SYSTEMTIME time;
    time.wYear = 2021;
    time.wMonth = 3;
    time.wDay = 4;
    EXPECT_EQ(FormatShortDate(time), L"03/04/21");
}
} // namespace
