#pragma once
// A bold heading that opens a group of controls, followed on its line by an
// etched separator that fills the rest of its width.
// Thread: the control's window thread. Owner: its view once registered.
#include "platform/windowing/WindowObject.h"
#include "ui/controls/FdtControlBase.h"

#include <string>

// The etched line: a shadow line at the vertical middle and a highlight line
// below it, two pixels inside each end.
class CSeparator final : public WindowObject {
public:
    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    WindowClassInfo GetWindowClassInfo() const override;
    void Draw(HDC dc);
};

class CFdtCaptionControl : public CFdtControlBase {
public:
    CFdtCaptionControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtCaptionControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override;
    std::wstring GetTypeName() override { return L"FdtCaptionControl"; }
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override {}

    SIZE GetSize() override { return ItemSize({m_window}); }
    POINT GetPosition() override { return ItemPosition({m_window}); }
    void SetPosition(int x, int y) override;

    HWND CaptionWindow() const { return m_window; }
    HWND SeparatorWindow() const { return m_separator.Hwnd(); }

private:
    void LayoutSeparator();

    HWND m_window = nullptr;
    HFONT m_font = nullptr; // owned: the GUI font in bold
    CSeparator m_separator;
};
