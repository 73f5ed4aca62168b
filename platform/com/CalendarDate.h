#pragma once
// Calendar dates and the day numbers of the DATE type (whole days counted
// from 1899-12-30, in the Gregorian calendar extended backwards), for the
// VARIANT conversions and the XML typed values.
// Thread: any. Stateless.
#include "platform/system/SystemTime.h"
#include "platform/system/Types.h"

#include <chrono>
#include <cstdint>
#include <optional>

// The DATE values of 0100-01-01 and of the day after 9999-12-31: the dates
// that VARIANTs hold are at least the first and below the second.
inline constexpr double kFirstDate = -657434.0;
inline constexpr double kEndOfDates = 2958466.0;

// The day number of a date; nothing when the calendar has no such date
// (31 April, 29 February of a common year, month 13, day 0).
std::optional<std::int64_t> DayNumberOf(std::int64_t year, std::int64_t month, std::int64_t day);
// The date of a day number.
std::chrono::year_month_day CalendarDateOf(std::int64_t dayNumber);
// The DATE value of a day and a time of day: the time is the fraction, taken
// away from zero for the days before day zero (1899-12-29 06:00 is -1.25).
double DateValueOf(std::int64_t dayNumber, double secondsOfDay);
// The fields of a DATE value rounded to the second (the time of day counts
// forward from midnight also before day zero); FALSE for a value outside the
// range above or a null target, which then stays as it was.
BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);
