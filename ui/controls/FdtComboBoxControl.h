#pragma once
// A parameter whose value is one of a list of choices, as a drop-down list
// in a row with label, state icon and unit. A user's pick raises the
// combo-box-set event with the index and the choice; what ControlData
// selects raises nothing. An equal list from ControlData leaves the
// drop-down alone, so a list the user opened stays open.
// Thread: the control's window thread. Owner: its view once registered; the
// list window's object belongs to the window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"
#include "ui/framework/Choice.h"

#include <memory>
#include <string>

class CFdtComboBoxControl : public CFdtControlBase, private IControlMessages {
public:
    static constexpr int kDropDownItems = 7;

    CFdtComboBoxControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                        bool iconTooltips);
    ~CFdtComboBoxControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_label, text); }
    std::wstring GetTypeName() override { return L"FdtComboBoxControl"; }
    // Raises the conversion's error for an "enabled" or "visible" text that
    // is no boolean; the steps before it stay applied.
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({m_label, m_icon, ListWindow(), m_unit}); }
    POINT GetPosition() override { return ItemPosition({m_label, m_icon, ListWindow(), m_unit}); }
    void SetPosition(int x, int y) override;

    void SetUnit(const std::wstring& unit) { SetWindowText(m_unit, unit); }
    void SetChoices(const CChoiceCollection& choices);
    void ShowControl(bool show);
    // The layout element's enabled flag.
    void EnableValue(bool enabled);

    HWND ListWindow() const { return m_list ? m_list->Hwnd() : nullptr; }
    HWND LabelWindow() const { return m_label; }
    HWND IconWindow() const { return m_icon; }
    HWND UnitWindow() const { return m_unit; }
    const CChoiceCollection& Choices() const { return m_choices; }

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_list = nullptr; }
    void FillList();
    void ApplyControlData(const XmlNode& controlData);
    void OnSelChange();
    void OnDropDown();
    void UpdateStateIcon();

    HWND m_label = nullptr;
    HWND m_unit = nullptr;
    HWND m_icon = nullptr;
    CControlWindow* m_list = nullptr; // belongs to its window
    bool m_eventsBlocked = false;
    CChoiceCollection m_choices;
};
