#pragma once
// The shared plumbing of the standard controls: the class procedure that
// creates a control's state with its window and hands it every message, and
// helpers for painting and notifying the parent. Internal to the platform
// library.
//
// A control calls out (notifications, WM_CTLCOLOR*) and may be destroyed
// meanwhile: after a call out it checks Alive() before it touches its window.
// Its own members stay valid, as the class procedure holds the state.
#include "platform/windowing/Gdi.h"
#include "platform/windowing/MessageMap.h"
#include "platform/windowing/WindowState.h"

#include <memory>
#include <string>

namespace windowing {

class StandardControl : public ControlState {
public:
    explicit StandardControl(HWND window) : hwnd(window) {}
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool Alive() const { return !destroyed; }
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
    RECT Client() const {
        RECT rect;
        GetClientRect(hwnd, &rect);
        return rect;
    }
    bool Enabled() const { return IsWindowEnabled(hwnd) != FALSE; }
    bool HasFocus() const { return GetFocus() == hwnd; }
    std::wstring Text() const { return GetWindowText(hwnd); }
    // The font set with WM_SETFONT, else the default GUI font.
    HFONT Font() const;
    void Redraw() const { InvalidateRect(hwnd, nullptr, TRUE); }

    // Runs the painting between BeginPaint and EndPaint, with the control's font selected.
    template <class Paint> LRESULT PaintWith(Paint paint) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const HGDIOBJ previous = SelectObject(dc, ToObject(Font()));
        const RECT client = Client();
        paint(dc, client);
        SelectObject(dc, previous);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Asks the parent for the colours of the control (WM_CTLCOLOR*); the
    // default answer when the parent gives no brush.
    HBRUSH ColorsFromParent(HDC dc, UINT message) const;
    // The metrics and text extents of the control's font.
    TEXTMETRIC FontMetrics() const;
    SIZE TextExtent(const std::wstring& text) const;
    void Command(WORD code) const { NotifyCommand(hwnd, code); }
    LRESULT Notify(NMHDR& header, UINT code) const { return NotifyParentOf(hwnd, header, code); }

    const HWND hwnd;

protected:
    // WM_PAINT: the control's painting, between BeginPaint and EndPaint with its font selected.
    virtual void Paint(HDC /*dc*/, const RECT& /*client*/) {}
    // WM_ERASEBKGND: the system colour of the background; -1 when the painting covers it.
    virtual int BackgroundColor() const { return -1; }
};

template <class Control> LRESULT ControlProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto state = FindOwn(hwnd);
    if (!state)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    if (!state->control && message == WM_NCCREATE)
        state->control = std::make_shared<Control>(hwnd);
    const auto control = std::dynamic_pointer_cast<Control>(state->control);
    if (!control)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    return control->OnMessage(message, wParam, lParam);
}

template <class Control> WNDCLASSEX StandardClass(const wchar_t* name, UINT style, HBRUSH background) {
    WNDCLASSEX windowClass;
    windowClass.style = style | CS_GLOBALCLASS;
    windowClass.lpfnWndProc = &ControlProcedure<Control>;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return windowClass;
}

// Draws text in a control's colours: transparent, clipped to the rectangle.
void DrawLabel(HDC dc, const std::wstring& text, RECT rect, UINT format, COLORREF color);
// A pushed or raised button face with its text.
void DrawButtonFace(HDC dc, RECT rect, bool pushed, bool focused);
// The button of a drop-down: a face with a small triangle pointing down.
void DrawDropButton(HDC dc, const RECT& rect, bool pushed, bool enabled);

} // namespace windowing
