#pragma once
// Base of window classes: a window object bound to one window handle, with a
// message map in the ATL style (result and handled flag) and a final-message
// hook.
//
// Thread: the object lives on the thread that created its window; only that
// thread calls its members. Other threads talk to the window through its HWND.
// Owner: whoever created the object; OnFinalMessage may delete it.
//
// Extension points for the user-interface layer: a parent handle is kept
// (children, notifications to the parent and control classes build on it),
// and every message a thread removes from its queue passes one place in the
// queue code where a per-thread message hook can be called.
#include "platform/threading/Messages.h"

#include <cstddef>

class WindowImpl {
public:
    WindowImpl() = default;
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;
    // A window still alive loses its object: it is removed without further
    // messages, so nothing can reach a destroyed object.
    virtual ~WindowImpl();

    // Creates a hidden window on the calling thread; null on failure or when
    // this object already has a window.
    HWND Create(HWND parent = nullptr);
    BOOL DestroyWindow();
    HWND Hwnd() const { return m_hwnd; }
    BOOL IsWindow() const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // The message map: set handled and result for messages the class handles.
    // Unhandled messages go to DefWindowProc.
    virtual void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      bool& handled) = 0;

protected:
    // Runs after WM_NCDESTROY, when the handle is already gone, and only once
    // the outermost message of this window that was being handled (the one
    // whose handler destroyed the window) has returned; may delete this. A
    // window whose thread ends without destroying it gets no WM_DESTROY or
    // WM_NCDESTROY, but this still runs, on that thread.
    virtual void OnFinalMessage(HWND /*hwnd*/) {}

private:
    friend LRESULT CallWindowProcedure(HWND, UINT, WPARAM, LPARAM);
    friend void EndWindowWithItsThread(WindowImpl&, HWND);
    HWND m_hwnd = nullptr;
    int m_messageDepth = 0;             // messages of this window being handled
    bool m_finalMessagePending = false; // WM_NCDESTROY done, OnFinalMessage not yet run
};

// One line of a message map: a message range and a member handler. The handler
// finds `handled` set and clears it to pass the message on.
template <class Window> struct MessageMapEntry {
    using Handler = LRESULT (Window::*)(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    UINT first;
    UINT last;
    Handler handler;
};

// Runs the first entry whose range holds the message and that handles it:
//   static constexpr MessageMapEntry<Decoupler> kMap[] = {{WM_APP + 99, WM_APP + 99, &Decoupler::OnClose}};
//   RouteMessage(*this, kMap, message, wParam, lParam, result, handled);
template <class Window, std::size_t N>
bool RouteMessage(Window& window, const MessageMapEntry<Window> (&map)[N], UINT message, WPARAM wParam,
                  LPARAM lParam, LRESULT& result, bool& handled) {
    for (const auto& entry : map) {
        if (message < entry.first || message > entry.last)
            continue;
        handled = true;
        const LRESULT answer = (window.*entry.handler)(message, wParam, lParam, handled);
        if (handled) {
            result = answer;
            return true;
        }
    }
    return false;
}
