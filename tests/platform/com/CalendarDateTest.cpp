/*
 * Checks the conversions between calendar dates, day numbers and DATE values. A date becomes a day
 * number counted from 1899-12-30, the day number with the seconds of the day becomes a DATE, and a
 * DATE becomes SYSTEMTIME fields. Tables drive the first and last step and include both ends of
 * the range.
 */
#include "platform/com/CalendarDate.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace {
TEST(CalendarDate, DayNumbersCountFromDayZeroAndRefuseWhatTheCalendarLacks) {
    struct Case {
        std::int64_t year, month, day;
        std::optional<std::int64_t> dayNumber;
    };
    // 36585 is 36526 plus 59, the 31 days of January and 28 of February. Near the end, 257 would
    // become 1 in eight bits and 65536 + 2000 would become 2000 in sixteen, so the range check
    // must come before narrowing.
    const Case cases[] = {
        {1899, 12, 30, 0},
        {1899, 12, 29, -1},
        {2000, 1, 1, 36526},
        {2000, 2, 29, 36585},
        {100, 1, 1, -657434},
        {9999, 12, 31, 2958465},
        {1900, 2, 29, std::nullopt}, // no leap year
        {2023, 4, 31, std::nullopt},
        {2023, 13, 1, std::nullopt},
        {2023, 0, 1, std::nullopt},
        {2023, 1, 0, std::nullopt},
        // Values that would wrap into a valid date in the narrow calendar fields.
        {2023, 257, 1, std::nullopt},
        {2023, 1, 257, std::nullopt},
        {65536 + 2000, 1, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumberOf(c.year, c.month, c.day), c.dayNumber)
            << c.year << '-' << c.month << '-' << c.day;
        if (!c.dayNumber)
            continue;
        const std::chrono::year_month_day back = CalendarDateOf(*c.dayNumber);
        EXPECT_EQ(static_cast<int>(back.year()), c.year);
        EXPECT_EQ(static_cast<unsigned>(back.month()), c.month);
        EXPECT_EQ(static_cast<unsigned>(back.day()), c.day);
    }
}

// The fraction is added by size, not by sign: day -1 at 06:00 is -1 - 0.25 = -1.25.
TEST(CalendarDate, TheTimeLeadsAwayFromDayZero) {
    EXPECT_DOUBLE_EQ(DateValueOf(36526, 12 * 3600), 36526.5);
    EXPECT_DOUBLE_EQ(DateValueOf(0, 6 * 3600), 0.25);
    EXPECT_DOUBLE_EQ(DateValueOf(-1, 6 * 3600), -1.25);
}

TEST(CalendarDate, DateValuesBecomeFieldsRoundedToTheSecond) {
    // The third field is the day of the week, with Sunday as 0. The value 0.4 seconds before day 1
    // rounds up to 86400 seconds and carries into 31 December; 0.9999 of a day is 86391.36
    // seconds, hence 23:59:51.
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
        // A nonzero start shows that the call itself writes the zero.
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
    // 2958466 is the day after 9999-12-31. A refused value must leave the output as it was.
    for (const DATE outside : {-657434.5, 2958466.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(VariantTimeToSystemTime(outside, &untouched)) << outside;
        EXPECT_EQ(untouched.wYear, 1234);
    }
    EXPECT_FALSE(VariantTimeToSystemTime(1.0, nullptr));
}
} // namespace
