#pragma once
// Calendar time as the system's date fields: local time and coordinated
// universal time, to the millisecond, and the locale's short form of a date.
#include "platform/system/Types.h"

#include <string>

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;     // 1 to 12
    WORD wDayOfWeek = 0; // 0 is Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);

// The date (year, month, day) in the short form of the process's LC_TIME
// locale ("%x"); "MM/DD/YY" in the C locale.
std::wstring FormatShortDate(const SYSTEMTIME& time);
