#pragma once
// The state behind a window of the tree, and the process-wide table that
// maps handles to it. Internal to the platform library.
//
// Thread: the table's map is guarded by its own lock (taken before the kernel
// lock when both are needed, never held while window code runs). Everything
// inside a WindowState belongs to the window's thread: only that thread reads
// or changes it. A lookup answers a shared pointer, so the state outlives a
// destruction that happens while a caller still holds it; callers look the
// window up again after every call out (a message sent, a hook called).
#include "platform/windowing/WindowApi.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DumpWriter;

namespace windowing {

// Data that a standard control keeps for its window, created by the control's
// class procedure when the window is created and dropped with the window.
class ControlState {
public:
    virtual ~ControlState() = default;
    // What the text dump shows of the control beyond the common fields.
    virtual void Describe(DumpWriter& /*out*/) const {}
    // Set once the window has had WM_NCDESTROY: code that called out and
    // returns finds out here that it must not touch the window any more.
    bool destroyed = false;
};

struct WindowClassRecord {
    std::wstring name;
    UINT style = 0;
    WNDPROC procedure;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    bool standard = false; // one of the layer's own classes, never unregistered
};

struct WindowState {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<const WindowClassRecord> windowClass;
    HWND parent = nullptr;      // child windows only
    HWND owner = nullptr;       // top-level windows only
    std::vector<HWND> children; // z-order, topmost first
    std::wstring text;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    RECT windowRect; // in the parent's client coordinates, or the screen's
    RECT clientRect; // relative to the window's top-left corner
    HFONT font = nullptr;
    WNDPROC procedure;
    LONG_PTR userData = 0;
    LONG_PTR dialogResult = 0; // DWLP_MSGRESULT
    DWORD helpContextId = 0;
    bool redraw = true;
    bool destroying = false;
    SCROLLINFO scroll[2];
    std::shared_ptr<ControlState> control;
    void* node = nullptr; // the kernel's window object; deletes itself after the final message
    std::vector<std::shared_ptr<void>> attachments; // kept alive as long as the window
    std::function<void(DumpWriter&)> describe;      // dump details of windows that are not standard controls
};

std::shared_ptr<WindowState> Find(HWND hwnd);
// The state when the window belongs to the calling thread, else null.
std::shared_ptr<WindowState> FindOwn(HWND hwnd);
// The calling thread's top-level windows, in creation order.
std::vector<HWND> TopLevelWindows();

template <class Control> std::shared_ptr<Control> ControlOf(HWND hwnd) {
    const auto state = FindOwn(hwnd);
    return state ? std::dynamic_pointer_cast<Control>(state->control) : nullptr;
}

// The screen position of the window's client origin.
POINT ClientOrigin(const WindowState& state);
// Recomputes the client rectangle through WM_NCCALCSIZE.
void RecalculateFrame(HWND hwnd);
// Sent on creation, destruction and button presses of a child window.
void NotifyParent(HWND child, UINT event, LPARAM lParam);
// Clears per-thread references (focus, capture) to a window being destroyed.
void ForgetWindow(HWND hwnd);
// Installs the kernel's extension points once.
void InstallWindowing();
// Creates a window whose first procedure is `first` instead of its class
// procedure; the class procedure is written to `replaced` before the first
// message, so that an object can pass on what it does not handle.
HWND CreateWindowWith(const WNDPROC& first, WNDPROC* replaced, DWORD exStyle, const wchar_t* className,
                      const wchar_t* windowName, DWORD style, int x, int y, int width, int height,
                      HWND parent, HMENU menu, HINSTANCE instance, void* param);
// What the dump shows of a window that is not a standard control.
void SetDescriber(HWND hwnd, std::function<void(DumpWriter&)> describe);
// Keeps an object alive as long as the window (procedures that outlive their owners).
void Attach(HWND hwnd, std::shared_ptr<void> attachment);
// Runs the thread's WH_GETMESSAGE hooks over a removed message.
void RunGetMessageHooks(MSG& msg);
// Keeps the thread's key and mouse state up to date with a removed message.
void TrackInput(MSG& msg);
// The default handling of the window tree.
LRESULT DefaultWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace windowing
