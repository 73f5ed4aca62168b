#pragma once
// A choice parameter as a group of radio buttons, one per choice, under one
// label and state icon; ticking another button raises the option-set event.
// No factory of this system builds it.
// Thread: the control's window thread. Owner: whoever creates it; each
// button window's object belongs to its window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"
#include "ui/framework/Choice.h"

#include <memory>
#include <string>
#include <vector>

class CFdtOptionControl : public CFdtControlBase {
public:
    static constexpr int kButtonSpacing = 10;

    CFdtOptionControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);
    ~CFdtOptionControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_label, text); }
    std::wstring GetTypeName() override { return L"FdtOptionControl"; }
    // Raises the conversion's error for an "enabled" text that is no boolean.
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override;
    POINT GetPosition() override;
    void SetPosition(int x, int y) override;

    void SetChoices(const CChoiceCollection& choices);
    void EnableButtons(bool enabled);
    CChoice GetSelectedChoice() const { return m_choices.GetSelected(); }
    HWND ButtonWindow(std::size_t index) const;

private:
    struct Button;
    void UpdateChecks();
    void OnOptionSelected(const std::wstring& tag);
    void UpdateStateIcon();
    void ApplyControlData(const XmlNode& controlData);
    void SelectFirst();

    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    bool m_eventsBlocked = false;
    CChoiceCollection m_choices;
    std::vector<std::unique_ptr<Button>> m_buttons;
};
