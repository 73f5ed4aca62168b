/*
 * Implements a date picker: a field with a drop button, and a month calendar whose cells lie below
 * the client area. Mouse and key input end in Change, which stores a new date and notifies the
 * parent, while Open and Close switch the calendar and the mouse capture. DTM_SETSYSTEMTIME writes
 * the same state directly and sends nothing. The day and month-button queries use the same
 * rectangles as the hit test, so a reported position is also where a click works. Notifications
 * run parent code that may destroy the window, so Alive is checked before work goes on after
 * several of them.
 */
#include "platform/windowing/controls/DateTimePickerControl.h"

#include "platform/windowing/ControlBase.h"
#include "platform/windowing/WindowDump.h"

#include <cstdio>

namespace windowing {
namespace {

constexpr int kButtonWidth = 17;
constexpr int kHeaderHeight = 20;
constexpr int kDayNamesHeight = 16;
constexpr int kCellWidth = 22;
constexpr int kCellHeight = 16;

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// February of a leap year is the one special case: 2000 and 2024 give 29 days, 1900 gives 28. The
// modulo keeps the table index in range for month 0 as well, which reads December.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[(month - 1 + 12) % 12];
}

// 0 for Sunday.
int WeekdayOf(int year, int month, int day) {
    // January and February count as part of the previous year, so that a leap day falls at the end
    // of the counted year. For 2024-02-29 the year becomes 2023, and 2023 + 505 - 20 + 5 + 3 + 29
    // = 2545, which leaves 4 modulo 7: a Thursday.
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

bool IsValidDate(const SYSTEMTIME& time) {
    // The month is checked before DaysIn is called, so the day limit is looked up only for a real
    // month.
    return time.wYear >= 1601 && time.wYear <= 9999 && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= DaysIn(time.wYear, time.wMonth);
}

class DateTimePicker final : public StandardControl {
public:
    explicit DateTimePicker(HWND window) : StandardControl(window) { GetLocalTime(&m_date); }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case DTM_SETSYSTEMTIME: {
            // "No date" is accepted only with DTS_SHOWNONE. It sets just the flag; m_date keeps
            // the last date, from which the arrow keys and the calendar start again.
            if (wParam == GDT_NONE) {
                if (!(Style() & DTS_SHOWNONE))
                    return FALSE;
                m_none = true;
                Redraw();
                return TRUE;
            }
            const auto* time = reinterpret_cast<const SYSTEMTIME*>(lParam);
            if (wParam != GDT_VALID || !time || !IsValidDate(*time))
                return FALSE;
            m_date = *time;
            // The weekday is computed from the date, so whatever the caller left in wDayOfWeek
            // does not matter. The time-of-day fields are taken over as given.
            m_date.wDayOfWeek = static_cast<WORD>(WeekdayOf(m_date.wYear, m_date.wMonth, m_date.wDay));
            m_none = false;
            Redraw();
            return TRUE;
        }
        case DTM_GETSYSTEMTIME:
            // The stored date is written even when the result is GDT_NONE, so callers must look at
            // the result before they use the date.
            if (auto* time = reinterpret_cast<SYSTEMTIME*>(lParam)) {
                *time = m_date;
                return m_none ? GDT_NONE : GDT_VALID;
            }
            return GDT_ERROR;
        case DTM_GETDAYRECT_OF_CALENDAR:
            return DayRect(reinterpret_cast<RECT*>(wParam), reinterpret_cast<const SYSTEMTIME*>(lParam))
                       ? TRUE
                       : FALSE;
        case DTM_GETMONTHBUTTONS_OF_CALENDAR:
            return MonthButtons(reinterpret_cast<RECT*>(wParam)) ? TRUE : FALSE;
        case DTM_GETSHOWNMONTH_OF_CALENDAR:
            // For example 202402 for February 2024.
            return m_dropped ? m_shownYear * 100 + m_shownMonth : 0;
        case WM_LBUTTONDOWN:
        // With CS_DBLCLKS the second of two quick presses arrives as a double click. Handling it
        // like a press keeps fast clicking on a month button from losing every second step.
        case WM_LBUTTONDBLCLK:
            Mouse({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_KEYDOWN:
            if (Key(static_cast<UINT>(wParam)))
                return 0;
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // An open calendar closes before the focus notification goes out, so the parent gets
            // DTN_CLOSEUP before NM_KILLFOCUS.
            if (message == WM_KILLFOCUS && m_dropped)
                Close();
            Redraw();
            if (Alive()) {
                NMHDR header;
                Notify(header, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
            }
            return 0;
        case WM_ENABLE:
            Redraw();
            return 0;
        default:
            break;
        }
        return StandardControl::OnMessage(message, wParam, lParam);
    }

    void Describe(DumpWriter& out) const override {
        if (m_none) {
            out.Field(L"date", L"none");
        } else {
            wchar_t date[16];
            std::swprintf(date, 16, L"%04u-%02u-%02u", m_date.wYear, m_date.wMonth, m_date.wDay);
            out.Field(L"date", date);
        }
        if (m_dropped) {
            wchar_t month[16];
            std::swprintf(month, 16, L"%04d-%02d", m_shownYear, m_shownMonth);
            out.Field(L"calendar", month);
        }
    }

private:
    int CalendarTop() const { return Height(Client()); }

    // Client coordinates, though the cells lie below the client area. Row 4, column 4 spans x 88
    // to 110 and starts 20 + 16 + 64 = 100 below the field.
    RECT CellRect(int row, int column) const {
        const int top = CalendarTop() + kHeaderHeight + kDayNamesHeight + row * kCellHeight;
        return {column * kCellWidth, top, (column + 1) * kCellWidth, top + kCellHeight};
    }

    // The cell of a day of the shown month: row and column of the grid.
    std::pair<int, int> CellOf(int day) const {
        // The weekday of the 1st is the number of empty cells before it. February 2024 starts on a
        // Thursday (4), so day 29 has index 32, which is row 4, column 4.
        const int first = WeekdayOf(m_shownYear, m_shownMonth, 1);
        const int index = first + day - 1;
        return {index / 7, index % 7};
    }

    RECT PreviousButton() const { return {0, CalendarTop(), kCellWidth, CalendarTop() + kHeaderHeight}; }
    RECT NextButton() const {
        return {6 * kCellWidth, CalendarTop(), 7 * kCellWidth, CalendarTop() + kHeaderHeight};
    }

    RECT ToScreen(RECT rect) const {
        MapWindowPoints(hwnd, nullptr, &rect);
        return rect;
    }

    bool DayRect(RECT* rect, const SYSTEMTIME* day) const {
        // A day is found only in the month being shown; the year and month must match before the
        // day range is checked against that month.
        if (!m_dropped || !rect || !day || day->wYear != m_shownYear || day->wMonth != m_shownMonth ||
            day->wDay < 1 || day->wDay > DaysIn(m_shownYear, m_shownMonth)) {
            return false;
        }
        const auto [row, column] = CellOf(day->wDay);
        *rect = ToScreen(CellRect(row, column));
        return true;
    }

    bool MonthButtons(RECT* rects) const {
        if (!m_dropped || !rects)
            return false;
        rects[0] = ToScreen(PreviousButton());
        rects[1] = ToScreen(NextButton());
        return true;
    }

    void Mouse(POINT point) {
        // While the calendar is closed, a press takes the focus first, and only one on the button
        // strip at the right also opens the calendar. SetFocus runs focus handlers that may
        // destroy the window, hence the check after it.
        if (!m_dropped) {
            SetFocus(hwnd);
            if (!Alive())
                return;
            const RECT client = Client();
            if (point.x >= client.right - kButtonWidth && Enabled())
                Open();
            return;
        }
        const RECT previous = PreviousButton();
        const RECT next = NextButton();
        if (PtInRect(&previous, point)) {
            ShowMonth(-1);
            return;
        }
        if (PtInRect(&next, point)) {
            ShowMonth(1);
            return;
        }
        for (int day = 1; day <= DaysIn(m_shownYear, m_shownMonth); ++day) {
            const auto [row, column] = CellOf(day);
            const RECT cell = CellRect(row, column);
            if (PtInRect(&cell, point)) {
                // Starting from m_date keeps the time-of-day fields; only year, month and day come
                // from the calendar.
                SYSTEMTIME picked = m_date;
                picked.wYear = static_cast<WORD>(m_shownYear);
                picked.wMonth = static_cast<WORD>(m_shownMonth);
                picked.wDay = static_cast<WORD>(day);
                // The parent hears of the new date before DTN_CLOSEUP. Picking the date already
                // set sends no change but still closes the calendar.
                Change(picked);
                if (Alive())
                    Close();
                return;
            }
        }
        // A press on neither a day nor a month button, such as on an empty cell, the field or a
        // point outside the window, closes the calendar and leaves the date alone.
        Close();
    }

    void ShowMonth(int delta) {
        int month = m_shownMonth + delta;
        // The year must be adjusted from the unwrapped month. Going back from January gives month
        // 0, so the year drops by one and (0 + 11) % 12 + 1 is 12; going on from December gives
        // 13, which wraps to 1.
        m_shownYear += month < 1 ? -1 : month > 12 ? 1 : 0;
        m_shownMonth = (month + 11) % 12 + 1;
        Redraw();
    }

    void Open() {
        NMHDR header;
        // Sent before the shown month is read, so a date that the parent sets while handling
        // DTN_DROPDOWN is the one the calendar opens on.
        Notify(header, DTN_DROPDOWN);
        if (!Alive())
            return;
        m_dropped = true;
        m_shownYear = m_date.wYear;
        m_shownMonth = m_date.wMonth;
        // The capture brings in presses outside the client area, where the whole calendar lies.
        SetCapture(hwnd);
        Redraw();
    }

    void Close() {
        // Cleared before the capture is released and the parent notified, so handlers that run
        // meanwhile see a closed calendar.
        m_dropped = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        Redraw();
        NMHDR header;
        Notify(header, DTN_CLOSEUP);
    }

    void Change(SYSTEMTIME date) {
        date.wDayOfWeek = static_cast<WORD>(WeekdayOf(date.wYear, date.wMonth, date.wDay));
        // The same day counts as a change if no date was set before, since the field then goes
        // from blank to a date.
        if (!m_none && date.wYear == m_date.wYear && date.wMonth == m_date.wMonth && date.wDay == m_date.wDay)
            return;
        m_date = date;
        m_none = false;
        Redraw();
        NMDATETIMECHANGE change;
        change.dwFlags = GDT_VALID;
        change.st = m_date;
        Notify(change.nmhdr, DTN_DATETIMECHANGE);
    }

    bool Key(UINT key) {
        // While the calendar is open, only the closing keys are used here; up and down do not move
        // the date.
        if (m_dropped) {
            if (key == VK_ESCAPE || key == VK_F4 || key == VK_RETURN) {
                Close();
                return true;
            }
            return false;
        }
        if (key == VK_F4) {
            Open();
            return true;
        }
        if (key != VK_UP && key != VK_DOWN)
            return false;
        SYSTEMTIME date = m_date;
        if (key == VK_UP) {
            if (++date.wDay > DaysIn(date.wYear, date.wMonth)) {
                date.wDay = 1;
                if (++date.wMonth > 12) {
                    date.wMonth = 1;
                    ++date.wYear;
                }
            }
        } else if (--date.wDay < 1) {
            // Month and year are settled before DaysIn is asked, so the day before 2024-03-01 is
            // 2024-02-29, and the day before January 1 is December 31 of the previous year.
            if (--date.wMonth < 1) {
                date.wMonth = 12;
                --date.wYear;
            }
            date.wDay = static_cast<WORD>(DaysIn(date.wYear, date.wMonth));
        }
        Change(date);
        return true;
    }

    void Paint(HDC dc, const RECT& client) override {
        // Asking for the brush sends a message to the parent, whose handler may destroy this
        // window, so nothing is drawn until Alive has confirmed it.
        const HBRUSH background = ColorsFromParent(dc, WM_CTLCOLOREDIT);
        if (!Alive())
            return;
        FillRect(dc, &client, Enabled() ? background : GetSysColorBrush(COLOR_3DFACE));
        RECT button{client.right - kButtonWidth, client.top, client.right, client.bottom};
        DrawDropButton(dc, button, m_dropped, Enabled());
        wchar_t text[16] = L"";
        if (!m_none)
            std::swprintf(text, 16, L"%u/%u/%04u", m_date.wMonth, m_date.wDay, m_date.wYear);
        RECT field{client.left + 2, client.top, button.left - 2, client.bottom};
        DrawLabel(dc, text, field, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                  Enabled() ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    }

    SYSTEMTIME m_date;
    bool m_none = false;
    bool m_dropped = false;
    // The month shown has a meaning only while m_dropped is true; Open sets it anew from m_date
    // each time.
    int m_shownYear = 0;
    int m_shownMonth = 0;
};

} // namespace

WNDCLASSEX DateTimePickerClass() {
    return StandardClass<DateTimePicker>(kDateTimePickerClass, CS_DBLCLKS, nullptr);
}

} // namespace windowing
