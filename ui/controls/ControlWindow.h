#pragma once
// The window of a parameter control: a superclass of a standard window class
// whose messages go first to the control. The object belongs to its window
// and goes with it, so a control that is destroyed inside one of its own
// handlers (an event whose handler rebuilds the view) never leaves the
// window running on freed memory.
// Thread: the control's window thread. Owner: the window (after Make).
#include "platform/windowing/WindowObject.h"

class IControlMessages {
public:
    virtual ~IControlMessages() = default;
    // True when the control handled the message and `result` is its answer.
    virtual bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
    // The window is gone (destroyed by its parent or by Release).
    virtual void OnControlWindowGone() = 0;
};

class CControlWindow final : public WindowObject {
public:
    // Null when the window cannot be made.
    static CControlWindow* Make(const wchar_t* className, const wchar_t* baseClass, IControlMessages* handler,
                                HWND parent, const RECT& rect, DWORD style, DWORD exStyle = 0);
    // The control goes: its messages go to the base class from now on and
    // the window is destroyed (the object with it).
    void Release();

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    CControlWindow(const wchar_t* className, const wchar_t* baseClass, IControlMessages* handler)
        : m_className(className), m_baseClass(baseClass), m_handler(handler) {}
    ~CControlWindow() override = default;
    WindowClassInfo GetWindowClassInfo() const override;
    void OnFinalMessage(HWND hwnd) override;

    const wchar_t* m_className;
    const wchar_t* m_baseClass;
    IControlMessages* m_handler; // not owned; null once the control went
    bool* m_finished = nullptr;
};

// One check box or radio button of a control that has several: its window
// goes with it, and a click tells whether it is ticked now.
// Thread: the control's window thread. Owner: its control.
class CControlBox : public IControlMessages {
public:
    CControlBox() = default;
    CControlBox(const CControlBox&) = delete;
    CControlBox& operator=(const CControlBox&) = delete;
    ~CControlBox() override { Release(); }

    bool OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) final;
    void OnControlWindowGone() final { window = nullptr; }
    void Release();
    HWND Hwnd() const;

    CControlWindow* window = nullptr; // belongs to its window

protected:
    // May destroy the control that owns the box, and the box with it.
    virtual void OnClicked(bool ticked) = 0;
};
