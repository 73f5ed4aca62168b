#pragma once
// A process value as a vertical level bar in the manner of a panel meter:
// black field, dark-green scale lines, bright-green lines up to the level,
// the value and unit in green below. No factory of this system builds it.
// Thread: the control's window thread. Owner: whoever creates it; the bar
// window's object belongs to the window.
#include "ui/controls/ControlWindow.h"
#include "ui/controls/FdtControlBase.h"

#include <string>

class CFdtBarControl : public CFdtControlBase, private IControlMessages {
public:
    CFdtBarControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool unused = false);
    ~CFdtBarControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { m_text = text; }
    std::wstring GetTypeName() override { return L"FdtBarControl"; }
    void UpdateFromControlData(const XmlNode& controlData) override;
    void UpdateEditState() override {}

    SIZE GetSize() override { return ItemSize({BarWindow()}); }
    POINT GetPosition() override { return ItemPosition({BarWindow()}); }
    void SetPosition(int x, int y) override { MoveItem({BarWindow()}, GetPosition(), x, y); }

    void SetUnit(const std::wstring& unit) { m_unit = unit; }
    void SetMaximum(double maximum) { m_maximum = maximum; }
    void SetMinimum(double minimum) { m_minimum = minimum; }
    void SetValue(double value) { m_value = value; }
    double GetValue() const { return m_value; }
    std::wstring GetDisplayText() const { return m_text; }
    HWND BarWindow() const { return m_bar ? m_bar->Hwnd() : nullptr; }

    // Draws the bar into `rect`. An empty scale (lo == hi) draws no level,
    // and the level never leaves the rectangle, whatever the value.
    static void DrawBar(HDC dc, const RECT& rect, int value, int lo, int hi, const std::wstring& text);

private:
    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnControlWindowGone() override { m_bar = nullptr; }
    void ApplyControlData(const XmlNode& controlData);

    std::wstring m_unit;
    std::wstring m_text;
    double m_maximum = 100.0;
    double m_minimum = 0.0;
    double m_value = 0.0;
    CControlWindow* m_bar = nullptr; // belongs to its window
};
