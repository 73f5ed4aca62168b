#pragma once
// The date-and-time picker class ("SysDateTimePick32"), for dates in the
// short date format (month/day/year). The user changes the date with the up
// and down keys or by opening the calendar (the button at the right, or F4)
// and clicking a day; each change sends DTN_DATETIMECHANGE, opening sends
// DTN_DROPDOWN and closing DTN_CLOSEUP. DTM_SETSYSTEMTIME notifies nothing.
#include "platform/system/SystemTime.h"
#include "platform/windowing/Window.h"

inline constexpr const wchar_t* kDateTimePickerClass = L"SysDateTimePick32";

inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;

inline constexpr UINT DTM_GETSYSTEMTIME = 0x1001;
inline constexpr UINT DTM_SETSYSTEMTIME = 0x1002;
// Ours: the screen rectangle of a day in the open calendar (wParam: RECT*,
// lParam: const SYSTEMTIME*); FALSE when the calendar is closed or shows
// another month. Input simulation clicks there.
inline constexpr UINT DTM_GETDAYRECT_OF_CALENDAR = 0x10F0;
// Ours: the screen rectangles of the calendar's previous- and next-month
// buttons (wParam: RECT[2]); FALSE when the calendar is closed.
inline constexpr UINT DTM_GETMONTHBUTTONS_OF_CALENDAR = 0x10F1;
// Ours: the month the open calendar shows, as year * 100 + month; 0 when closed.
inline constexpr UINT DTM_GETSHOWNMONTH_OF_CALENDAR = 0x10F2;

inline constexpr WPARAM GDT_VALID = 0;
inline constexpr WPARAM GDT_NONE = 1;
inline constexpr LRESULT GDT_ERROR = -1;

inline constexpr UINT DTN_CLOSEUP = static_cast<UINT>(-753);
inline constexpr UINT DTN_DROPDOWN = static_cast<UINT>(-754);
inline constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(-759);

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags = GDT_VALID;
    SYSTEMTIME st;
};

class DateTimePickerControl : public Window {
public:
    using Window::Window;
    BOOL SetSystemTime(WPARAM flags, const SYSTEMTIME* time) {
        return SendMessage(DTM_SETSYSTEMTIME, flags, reinterpret_cast<LPARAM>(time)) ? TRUE : FALSE;
    }
    DWORD GetSystemTime(SYSTEMTIME* time) const {
        return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
    }
};
