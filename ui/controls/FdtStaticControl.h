#pragma once
// A one-line bar that shows its label in bold on a horizontal colour
// gradient; the gradient painter is reusable for any static window.
// Thread: the control's window thread. Owner: its view once registered.
#include "platform/windowing/WindowObject.h"
#include "ui/controls/FdtControlBase.h"

#include <string>

// Paints a static window itself: 255 bands from the start colour at the left
// towards the end colour, then the window text in bold.
class CGradientStatic final : public WindowObject {
public:
    static constexpr int kBands = 255;

    CGradientStatic();
    ~CGradientStatic() override;
    void SetStartColor(COLORREF color) { m_start = color; }
    void SetEndColor(COLORREF color) { m_end = color; }
    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    void OnPaint(HWND hwnd);
    void DrawGradient(HDC dc, const RECT& rect) const;

    int m_indent = 10;
    COLORREF m_start;
    COLORREF m_end;
    COLORREF m_text;
    int m_alignment = 0; // 0 left, 1 centre, others right
    HFONT m_bold = nullptr; // owned, made at the first paint
};

class CFdtStaticControl : public CFdtControlBase {
public:
    CFdtStaticControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtStaticControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const std::wstring& text) override { SetWindowText(m_window, text); }
    std::wstring GetTypeName() override { return L"FdtStaticControl"; }
    void UpdateEditState() override;

    SIZE GetSize() override { return ItemSize({m_window}); }
    POINT GetPosition() override { return ItemPosition({m_window}); }
    void SetPosition(int x, int y) override { MoveItem({m_window}, GetPosition(), x, y); }

    HWND BarWindow() const { return m_window; }

private:
    HWND m_window = nullptr;
    CGradientStatic m_painter;
};
