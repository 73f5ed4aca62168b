#pragma once
// A date parameter in a date picker with its calendar: label, state icon and
// picker in one row. ControlData brings the date as "YYYY-MM-DD"; once the
// user has changed it, closing the calendar, Enter and leaving the picker
// commit the date in the same form as a generic-set event, but only a date
// the validator accepts; leaving sends nothing when the date already went
// out since the picker took the focus. A text that is no date shows today (UTC).
// Thread: the control's window thread. Owner: its view once registered; the
// picker window's object belongs to the window.
#include "platform/system/SystemTime.h"
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"
#include "ui/controls/Validators.h"

#include <functional>
#include <memory>
#include <string>

class CFdtDatePickerControl : public CFdtControlBase, private IControlMessages {
public:
    using Clock = std::function<SYSTEMTIME()>;

    CFdtDatePickerControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                          bool iconTooltips);
    ~CFdtDatePickerControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_label, text); }
    std::wstring GetTypeName() override { return L"FdtDatePickerControl"; }
    // Raises the conversion's error for an "enabled" text that is no boolean.
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({m_label, m_icon, PickerWindow()}); }
    POINT GetPosition() override { return ItemPosition({m_label, m_icon, PickerWindow()}); }
    void SetPosition(int x, int y) override {
        MoveItem({m_label, m_icon, PickerWindow()}, GetPosition(), x, y);
    }

    void SetValidator(std::unique_ptr<IValidator> validator) { m_validator = std::move(validator); }
    bool IsValid();
    void UpdateStateIcon();
    void RaiseSetEvent();
    // Where "today" comes from; the system's UTC time unless a test sets another.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    SYSTEMTIME ParseDate(const std::wstring& text) const;
    static std::wstring FormatDate(const SYSTEMTIME& date);

    HWND PickerWindow() const { return m_picker ? m_picker->Hwnd() : nullptr; }
    HWND LabelWindow() const { return m_label; }
    HWND IconWindow() const { return m_icon; }
    std::wstring ShownDate() const;

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_picker = nullptr; }
    void Commit();

    std::unique_ptr<IValidator> m_validator;
    std::wstring m_validationMessage;
    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    CControlWindow* m_picker = nullptr; // belongs to its window
    bool m_eventsBlocked = false;
    bool m_changed = false;
    bool m_sentThisVisit = false; // the date went out since the picker last took the focus or changed
    Clock m_clock;
};
