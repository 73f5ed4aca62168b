/*
 * Shows one date parameter in a native date picker and sends the user's change back as an event.
 * Data comes in through UpdateFromControlData, which parses the text, sets the picker and
 * refreshes label and icon while events are blocked. User input comes in through OnControlMessage,
 * where m_changed and m_sentThisVisit decide whether a date goes out; Commit then asks the
 * validator, and RaiseSetEvent sends the text read back from the picker. Create has to make the
 * picker before a date can be shown or read.
 */
#include "ui/controls/FdtDatePickerControl.h"

#include "platform/windowing/Gdi.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/DateTimePickerControl.h"
#include "platform/windowing/controls/StaticControl.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/BlockEvents.h"
#include "ui/controls/ValidatorFactory.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

#include <cstdio>
#include <cwchar>
#include <utility>

namespace {

constexpr WPARAM kEnter = 13;

SYSTEMTIME SystemNow() {
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    return now;
}

} // namespace

CFdtDatePickerControl::CFdtDatePickerControl(ULONG controlId, IApplicationView* view,
                                             IUIController* controller, bool iconTooltips)
    : CFdtControlBase(controlId, view, controller, iconTooltips), m_clock(&SystemNow) {
    SetGeometry({160, 32, 0, 10, 150, 28, 0, 0, 0});
}

// Inside a destructor the call binds to this class's own Destroy, which does nothing while the
// control is attached.
CFdtDatePickerControl::~CFdtDatePickerControl() {
    Destroy();
}

void CFdtDatePickerControl::Create() {
    if (IsAttached() || m_picker)
        return;
    const HWND parent = View() ? View()->GetWindow() : nullptr;
    const int pickerX = CreateLabelAndIcon(parent, m_label, m_icon);
    m_picker = CControlWindow::Make(L"ZelmarFdtDatePicker", kDateTimePickerClass, this, parent,
                                    {pickerX, 0, pickerX + m_controlWidth, m_controlHeight},
                                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP |
                                        DTS_SHORTDATEFORMAT,
                                    WS_EX_CLIENTEDGE);
    if (m_picker) {
        UseGuiFont(m_picker->Hwnd());
        ::ShowWindow(m_picker->Hwnd(), SW_SHOW);
    }
}

void CFdtDatePickerControl::Destroy() {
    if (IsAttached())
        return;
    DestroyIfWindow(m_label);
    DestroyIfWindow(m_icon);
    // The member is cleared before Release, so code reached from Release, or a second Destroy,
    // finds no picker to release again.
    if (CControlWindow* picker = std::exchange(m_picker, nullptr))
        picker->Release();
}

// Starts from the clock's value and replaces the date only when all three numbers were read:
// "2024-03-07" gives 2024, 3 and 7, while "2024-03" yields two numbers and keeps the clock's date.
// The time of day stays the clock's in both cases.
SYSTEMTIME CFdtDatePickerControl::ParseDate(const std::wstring& text) const {
    SYSTEMTIME date = m_clock();
    int year = 0;
    int month = 0;
    int day = 0;
    if (std::swscanf(text.c_str(), L"%04d-%02d-%02d", &year, &month, &day) == 3) {
        date.wYear = static_cast<WORD>(year);
        date.wMonth = static_cast<WORD>(month);
        date.wDay = static_cast<WORD>(day);
    }
    return date;
}

std::wstring CFdtDatePickerControl::FormatDate(const SYSTEMTIME& date) {
    // Each field is a WORD of at most five digits, so the longest text is 17 characters and the
    // terminator.
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
    return text;
}

// The picker is created without DTS_SHOWNONE, so it has no empty state that would need handling
// here.
std::wstring CFdtDatePickerControl::ShownDate() const {
    SYSTEMTIME date;
    ::SendMessage(PickerWindow(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    return FormatDate(date);
}

void CFdtDatePickerControl::UpdateFromControlData(const XmlNode& controlData) {
    CBlockEvents block(m_eventsBlocked);
    // Replaced first, because UpdateStateIcon at the end judges the shown date with this
    // validator. Without a "value" attribute the picker keeps its date, which is then judged by
    // the new rules.
    m_validator = CValidatorFactory::GetInstance().CreateValidator(controlData);
    ReadAvailable(controlData);
    if (const auto value = controlData.GetAttribute(L"value")) {
        const SYSTEMTIME date = ParseDate(*value);
        ::SendMessage(PickerWindow(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
    }
    ReadSemanticError(controlData);
    ReadEnabled(controlData);
    UpdateEditState();
    ReadTooltip(controlData, PickerWindow());
    ReadLabel(controlData, m_label);
    ReadModified(controlData);
    UpdateStateIcon();
}

void CFdtDatePickerControl::UpdateEditState() {
    if (const HWND picker = PickerWindow())
        ::EnableWindow(picker, !IsReadOnly() && IsEditable() ? TRUE : FALSE);
}

bool CFdtDatePickerControl::IsValid() {
    return Accepts(m_validator.get(), ShownDate(), m_validationMessage);
}

void CFdtDatePickerControl::UpdateStateIcon() {
    // A date picker has no refreshing state.
    ShowValueState(
        m_icon, false, [this] { return IsValid(); }, m_validationMessage);
}

void CFdtDatePickerControl::RaiseSetEvent() {
    if (!Controller() || m_eventsBlocked)
        return;
    CGenericSetEventImpl event(GetViewId(), static_cast<LONG>(GetControlId()), GetTag(), ShownDate(),
                               IsValid());
    if (SendEvent(event) && event.HasError())
        UpdateStateIcon();
}

void CFdtDatePickerControl::Commit() {
    // Once changed, every later commit sends the date again (what the edit model expects).
    if (m_eventsBlocked || !m_changed)
        return;
    UpdateStateIcon();
    if (!IsValid())
        return;
    // Handling the event may destroy this control, so the token is taken beforehand and checked
    // before a member is written.
    const std::weak_ptr<const int> life = LifeToken();
    RaiseSetEvent();
    if (!life.expired())
        m_sentThisVisit = true;
}

// Picking a date sets m_changed and clears m_sentThisVisit; closing the calendar commits and sets
// m_sentThisVisit, so the following WM_KILLFOCUS sends nothing. Enter commits without looking at
// that flag. Coming back clears it, and as m_changed stays set, leaving again sends the date even
// if it was not touched.
bool CFdtDatePickerControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
    switch (message) {
    case OCM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return false;
        if (header->code == DTN_DATETIMECHANGE) {
            m_changed = true;
            m_sentThisVisit = false;
        } else if (header->code == DTN_CLOSEUP)
            Commit();
        return false;
    }
    case WM_KEYUP:
        if (wParam == kEnter)
            Commit();
        return false;
    case WM_SETFOCUS:
        m_sentThisVisit = false;
        return false;
    case WM_KILLFOCUS:
        // Leaving right after the calendar or Enter sent this date sends it no second time.
        if (!m_sentThisVisit)
            Commit();
        return false;
    default:
        return false;
    }
}
