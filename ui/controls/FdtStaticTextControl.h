#pragma once
// A text of the layout in one static window: no value, no state, no events.
// Thread: the control's window thread. Owner: its view once registered.
#include "ui/controls/FdtControlBase.h"

#include <string>

class CFdtStaticTextControl : public CFdtControlBase {
public:
    CFdtStaticTextControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtStaticTextControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_window, text); }
    std::wstring GetTypeName() override { return L"FdtStaticTextControl"; }
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override {}

    SIZE GetSize() override { return ItemSize({m_window}); }
    POINT GetPosition() override { return ItemPosition({m_window}); }
    void SetPosition(int x, int y) override { MoveItem({m_window}, GetPosition(), x, y); }

    HWND TextWindow() const { return m_window; }

private:
    HWND m_window = nullptr;
    HFONT m_font = nullptr; // owned, made from the stock GUI font's description
};
