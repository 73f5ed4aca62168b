#include "platform/windowing/WindowObject.h"

#include "platform/windowing/WindowClasses.h"
#include "platform/windowing/WindowState.h"

#include <utility>

namespace {

LRESULT PlainDefault(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers the object's class on first use; an existing class is used as it is.
bool EnsureClass(const WindowClassInfo& info) {
    if (!info.name)
        return false;
    if (windowing::FindClass(info.name))
        return true;
    WNDCLASSEX windowClass;
    if (info.baseName) {
        if (!GetClassInfoEx(nullptr, info.baseName, &windowClass))
            return false;
        windowClass.style |= info.style;
    } else {
        windowClass.style = info.style;
        windowClass.lpfnWndProc = &PlainDefault;
        windowClass.hbrBackground = info.background;
    }
    windowClass.lpszClassName = info.name;
    // Another thread may have registered it meanwhile; either way it exists.
    return RegisterClassEx(&windowClass) != 0 || windowing::FindClass(info.name);
}

} // namespace

WindowObject::WindowObject() : m_thunk(std::make_shared<windowing::ProcedureThunk>()) {
    m_thunk->target = this;
}

WindowObject::~WindowObject() {
    // The window, if it still lives, goes on with the procedure it had before.
    m_thunk->target = nullptr;
}

WindowClassInfo WindowObject::GetWindowClassInfo() const {
    return {L"ZelmarWindow", nullptr, CS_DBLCLKS, SystemColorBackground(COLOR_WINDOW)};
}

HWND WindowObject::Create(HWND parent, const RECT& rect, const wchar_t* text, DWORD style, DWORD exStyle,
                          UINT_PTR id, void* param) {
    if (m_hWnd)
        return nullptr;
    const WindowClassInfo info = GetWindowClassInfo();
    if (!EnsureClass(info))
        return nullptr;
    WNDPROC replaced;
    const HWND hwnd = windowing::CreateWindowWith(
        WNDPROC(m_thunk.get()), &replaced, exStyle, info.name, text, style ? style : DefaultStyle(),
        rect.left, rect.top, Width(rect), Height(rect), parent, MenuFromId(id), nullptr, param);
    // The window learnt its object with its first message (see CallProcedure).
    return hwnd && m_hWnd == hwnd ? hwnd : nullptr;
}

BOOL WindowObject::SubclassWindow(HWND hwnd) {
    if (m_hWnd || !windowing::FindOwn(hwnd))
        return FALSE;
    m_defaultProcedure = ::SubclassWindow(hwnd, WNDPROC(m_thunk.get()));
    Bind(hwnd);
    return TRUE;
}

HWND WindowObject::UnsubclassWindow() {
    if (!m_hWnd || !(GetWindowProcedure(m_hWnd) == WNDPROC(m_thunk.get())))
        return nullptr;
    ::SubclassWindow(m_hWnd, m_defaultProcedure);
    // A fresh thunk: the old one may still be held by the window.
    m_thunk->target = nullptr;
    m_thunk = std::make_shared<windowing::ProcedureThunk>();
    m_thunk->target = this;
    return std::exchange(m_hWnd, nullptr);
}

void WindowObject::Bind(HWND hwnd) {
    m_hWnd = hwnd;
    m_thunk->fallback = m_defaultProcedure;
    windowing::Attach(hwnd, m_thunk);
}

LRESULT WindowObject::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProc(m_defaultProcedure, m_current ? m_current->hwnd : m_hWnd, message, wParam, lParam);
}

LRESULT WindowObject::CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) {
        // The first message of a window created for this object.
        m_defaultProcedure =
            windowing::FindOwn(hwnd) ? windowing::FindOwn(hwnd)->windowClass->procedure : WNDPROC();
        Bind(hwnd);
    }
    MSG current;
    current.hwnd = hwnd;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    const MSG* outer = std::exchange(m_current, &current);
    m_depth.Enter();
    LRESULT result = 0;
    bool handled = false;
    ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    if (!handled)
        result = CallWindowProc(m_defaultProcedure, hwnd, message, wParam, lParam);
    m_current = outer;
    if (message == WM_NCDESTROY)
        m_hWnd = nullptr;
    if (m_depth.Leave(message))
        OnFinalMessage(hwnd); // may delete this
    return result;
}
