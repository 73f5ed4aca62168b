/*
 * Reads the system clock into calendar fields, local or UTC, through one shared helper, and turns
 * such fields into a short date text. The two directions mirror each other: 2024 is stored as
 * tm_year 124 and January as tm_mon 0, so the offsets added in Fill are taken off again in
 * FormatShortDate.
 */
#include "platform/system/SystemTime.h"

#include <clocale>
#include <ctime>
#include <cwchar>
#include <locale.h>
#include <memory>

namespace {
void Fill(SYSTEMTIME* time, bool local) {
    if (!time)
        return;
    timespec now{};
    // Seconds and milliseconds come from this one reading, so they belong to the same instant.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm fields{};
    if (local) {
        localtime_r(&now.tv_sec, &fields);
    } else {
        gmtime_r(&now.tv_sec, &fields);
    }
    time->wYear = static_cast<WORD>(fields.tm_year + 1900);
    time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    time->wDay = static_cast<WORD>(fields.tm_mday);
    time->wHour = static_cast<WORD>(fields.tm_hour);
    time->wMinute = static_cast<WORD>(fields.tm_min);
    // A leap second is reported as the last ordinary one.
    time->wSecond = static_cast<WORD>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

struct LocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter>;
} // namespace

void GetLocalTime(SYSTEMTIME* time) {
    Fill(time, true);
}
void GetSystemTime(SYSTEMTIME* time) {
    Fill(time, false);
}

std::wstring FormatShortDate(const SYSTEMTIME& time) {
    std::tm fields{};
    fields.tm_year = time.wYear - 1900;
    fields.tm_mon = time.wMonth - 1;
    fields.tm_mday = time.wDay;
    fields.tm_wday = time.wDayOfWeek;
    // The process's setting, whatever locale this thread may have chosen.
    const char* name = std::setlocale(LC_TIME, nullptr);
    // If no locale object can be made, the handle is null and the date is formatted in the calling
    // thread's current locale instead.
    const LocaleHandle locale(newlocale(LC_TIME_MASK, name ? name : "C", static_cast<locale_t>(nullptr)));
    wchar_t buffer[255];
    const std::size_t length = locale ? wcsftime_l(buffer, std::size(buffer), L"%x", &fields, locale.get())
                                      : std::wcsftime(buffer, std::size(buffer), L"%x", &fields);
    // A length of 0, as when the date does not fit the buffer, gives an empty string.
    return std::wstring(buffer, length);
}
