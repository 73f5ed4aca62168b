#include "platform/com/CalendarDate.h"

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
