#pragma once
// A window procedure: either a plain function or a C++ object. Objects stand
// where other systems generate a machine-code thunk, so that a window bound to
// an object (its class procedure, or a subclass put in front of it) reaches
// the object without a global lookup.
//
// Thread: a procedure runs on the thread that owns the window.
#include "platform/windowing/WindowTypes.h"

// A window procedure implemented by an object. The object must outlive every
// window that calls it: it removes itself from the window before it dies.
class IWindowProcedure {
public:
    virtual LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IWindowProcedure() = default;
};

class WindowProcedure {
public:
    using Function = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    WindowProcedure() = default;
    WindowProcedure(Function function) : m_function(function) {}
    WindowProcedure(IWindowProcedure* object) : m_object(object) {}

    explicit operator bool() const { return m_function || m_object; }
    bool operator==(const WindowProcedure&) const = default;
    // An empty procedure is the default handling.
    LRESULT operator()(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    Function m_function = nullptr;
    IWindowProcedure* m_object = nullptr;
};

using WNDPROC = WindowProcedure;

// The dialog procedure: answers TRUE for a message it handled (its result
// then lies in DWLP_MSGRESULT), FALSE to let the dialog manager handle it.
class IDialogProcedure {
public:
    virtual std::intptr_t CallDialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IDialogProcedure() = default;
};

class DialogProcedure {
public:
    using Function = std::intptr_t (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    DialogProcedure() = default;
    DialogProcedure(Function function) : m_function(function) {}
    DialogProcedure(IDialogProcedure* object) : m_object(object) {}

    explicit operator bool() const { return m_function || m_object; }
    bool operator==(const DialogProcedure&) const = default;
    std::intptr_t operator()(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    Function m_function = nullptr;
    IDialogProcedure* m_object = nullptr;
};

using DLGPROC = DialogProcedure;

LRESULT CallWindowProc(const WNDPROC& procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
