#include "platform/com/CalendarDate.h"

#include <gtest/gtest.h>

namespace {
TEST(CalendarDate, DayNumbersCountFromDayZeroAndRefuseWhatTheCalendarLacks) {
    struct Case {
        std::int64_t year, month, day;
        std::optional<std::int64_t> dayNumber;
    };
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

TEST(CalendarDate, TheTimeLeadsAwayFromDayZero) {
    EXPECT_DOUBLE_EQ(DateValueOf(36526, 12 * 3600), 36526.5);
    EXPECT_DOUBLE_EQ(DateValueOf(0, 6 * 3600), 0.25);
    EXPECT_DOUBLE_EQ(DateValueOf(-1, 6 * 3600), -1.25);
}
} // namespace
