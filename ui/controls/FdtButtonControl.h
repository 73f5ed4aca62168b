#pragma once
// A push button of a view: a click raises the command event with the
// button's tag, which the edit model turns into an action.
// Thread: the control's window thread. Owner: its view once registered; the
// button window's object belongs to the window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"

#include <string>

class CFdtButtonControl : public CFdtControlBase, private IControlMessages {
public:
    CFdtButtonControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtButtonControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(ButtonWindow(), text); }
    std::wstring GetTypeName() override { return L"FdtButtonControl"; }
    // Raises the conversion's error for an "enabled" text that is no boolean.
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({ButtonWindow()}); }
    POINT GetPosition() override { return ItemPosition({ButtonWindow()}); }
    void SetPosition(int x, int y) override { MoveItem({ButtonWindow()}, GetPosition(), x, y); }

    HWND ButtonWindow() const { return m_button ? m_button->Hwnd() : nullptr; }
    // The buttons of a method's page answer the keyboard as a dialog's do:
    // the "ok" one is the default (Enter), the "cancel" one Escape's
    // (IDCANCEL); on a page without "cancel", Escape takes "ok".
    void TakeKeyboardRole();

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_button = nullptr; }

    CControlWindow* m_button = nullptr; // belongs to its window
};
