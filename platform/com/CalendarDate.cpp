/*
 * Converts between calendar dates, whole day numbers and DATE values, with std::chrono doing the
 * calendar arithmetic. DayNumberOf and DateValueOf lead from a date to a DATE;
 * VariantTimeToSystemTime goes the other way, splitting the value and getting the date from
 * CalendarDateOf. Both directions count from kDayZero, so they agree only while they share it.
 */
#include "platform/com/CalendarDate.h"

#include <cmath>

namespace {
constexpr std::chrono::sys_days kDayZero{std::chrono::year(1899) / std::chrono::December / 30};
// The years the calendar types hold.
constexpr std::int64_t kFirstYear = -32767;
constexpr std::int64_t kLastYear = 32767;
constexpr double kSecondsPerDay = 86400.0;
} // namespace

std::optional<std::int64_t> DayNumberOf(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The calendar types keep narrow fields; out-of-range values must not wrap into valid ones.
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return std::nullopt;
    // Days before day zero come out negative: 1900-01-01 gives 2 and 1899-12-29 gives -1.
    return (std::chrono::sys_days(date) - kDayZero).count();
}

std::chrono::year_month_day CalendarDateOf(std::int64_t dayNumber) {
    return std::chrono::year_month_day(kDayZero + std::chrono::days(dayNumber));
}

double DateValueOf(std::int64_t dayNumber, double secondsOfDay) {
    const auto day = static_cast<double>(dayNumber);
    const double time = secondsOfDay / kSecondsPerDay;
    return dayNumber < 0 ? day - time : day + time;
}

// Because the range test is negated as a whole, NaN, which fails both comparisons, is refused too
// and never reaches the integer cast.
BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* time) {
    // The day is the integer part, the time of day the fraction's magnitude.
    if (!time || !(date >= kFirstDate && date < kEndOfDates))
        return FALSE;
    // The cast truncates toward zero, so -1.25 gives day -1 and a fraction of 0.25, which is 21600
    // seconds or 06:00.
    auto day = static_cast<std::int64_t>(date);
    auto seconds =
        static_cast<std::int64_t>(std::llround(std::fabs(date - static_cast<double>(day)) * kSecondsPerDay));
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes midnight of day 2
    // instead of hour 24.
    if (seconds >= static_cast<std::int64_t>(kSecondsPerDay)) {
        seconds -= static_cast<std::int64_t>(kSecondsPerDay);
        ++day;
    }
    const std::chrono::year_month_day calendar = CalendarDateOf(day);
    *time = SYSTEMTIME{};
    time->wYear = static_cast<WORD>(static_cast<int>(calendar.year()));
    time->wMonth = static_cast<WORD>(static_cast<unsigned>(calendar.month()));
    time->wDay = static_cast<WORD>(static_cast<unsigned>(calendar.day()));
    time->wDayOfWeek = static_cast<WORD>(std::chrono::weekday(std::chrono::sys_days(calendar)).c_encoding());
    time->wHour = static_cast<WORD>(seconds / 3600);
    time->wMinute = static_cast<WORD>(seconds / 60 % 60);
    time->wSecond = static_cast<WORD>(seconds % 60);
    return TRUE;
}
