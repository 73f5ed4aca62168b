#pragma once
// Base of C++ window classes: an object bound to one tree window, with a
// message map in the style of the hidden windows (result and handled flag),
// either creating a window of its own class (optionally a superclass of a
// registered class, whose procedure then handles what the map does not) or
// subclassing a window that exists.
//
// Lifetime: the final message (OnFinalMessage) runs after WM_NCDESTROY, once
// the outermost message that the object is handling has returned, so a
// window destroyed inside one of its own handlers never runs on a deleted
// object. An object that dies while its window lives leaves the window to
// the procedure it replaced.
//
// Thread: the window's thread. Owner: whoever created the object;
// OnFinalMessage may delete it.
#include "platform/threading/WindowImpl.h"
#include "platform/windowing/Window.h"

#include <memory>

struct WindowClassInfo {
    const wchar_t* name = nullptr;
    // Superclassing: the class whose procedure handles what the map does not.
    const wchar_t* baseName = nullptr;
    UINT style = 0;
    // A brush or a system colour index + 1; ignored when superclassing.
    HBRUSH background = nullptr;
};

namespace windowing {
// Passes calls to an object while it lives, and to the replaced procedure
// afterwards. Kept alive by the window it is installed in.
class ProcedureThunk final : public IWindowProcedure {
public:
    LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        return target ? target->CallProcedure(hwnd, message, wParam, lParam)
                      : CallWindowProc(fallback, hwnd, message, wParam, lParam);
    }
    IWindowProcedure* target = nullptr;
    WNDPROC fallback;
};
// Counts the messages an object is handling, so that its final message waits
// until the outermost one has returned.
class MessageDepth {
public:
    void Enter() { ++m_depth; }
    // True when the final message is due now (after WM_NCDESTROY, outermost).
    bool Leave(UINT message) {
        if (message == WM_NCDESTROY)
            m_finalPending = true;
        if (--m_depth > 0 || !m_finalPending)
            return false;
        m_finalPending = false;
        return true;
    }

private:
    int m_depth = 0;
    bool m_finalPending = false;
};
} // namespace windowing

class WindowObject : public Window, private IWindowProcedure {
public:
    WindowObject();
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;
    virtual ~WindowObject();

    // Creates the window with the class of GetWindowClassInfo; a style of 0
    // takes DefaultStyle. Null on failure or when the object has a window.
    HWND Create(HWND parent, const RECT& rect = {}, const wchar_t* text = nullptr, DWORD style = 0,
                DWORD exStyle = 0, UINT_PTR id = 0, void* param = nullptr);
    // Puts the object in front of a window's procedure.
    BOOL SubclassWindow(HWND hwnd);
    // Gives the window its previous procedure back; null when another
    // procedure was put in front of the object meanwhile.
    HWND UnsubclassWindow();

    virtual void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      bool& handled) = 0;

protected:
    virtual WindowClassInfo GetWindowClassInfo() const;
    virtual DWORD DefaultStyle() const { return WS_CHILD | WS_VISIBLE; }
    virtual void OnFinalMessage(HWND /*hwnd*/) {}
    // The handling the map passes a message on to.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Bind(HWND hwnd);

    std::shared_ptr<windowing::ProcedureThunk> m_thunk;
    WNDPROC m_defaultProcedure;
    const MSG* m_current = nullptr; // the message being handled now; null outside a handler
    windowing::MessageDepth m_depth;
};
