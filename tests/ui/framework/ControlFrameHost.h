#pragma once
// A control shell without COM around it, for the frame tests: the shell's
// behaviour in a dialog window of the control's template, child of a
// top-level test window, with the shell's message handling first and the
// children's notifications reflected back to them (as the control class does).
#include "platform/windowing/MessageMap.h"
#include "ui/framework/FdtActiveXImpl.h"
#include "ui/framework/UICtrl.h"

class ControlFrameHost : public CFdtActiveXImpl {
public:
    ControlFrameHost(HWND parent, int width, int height) : m_window(*this) {
        m_window.Create(parent, &kControlDialog);
        m_window.MoveWindow(0, 0, width, height);
        m_window.ShowWindow(SW_SHOW);
    }
    ~ControlFrameHost() override { m_window.DestroyWindow(); }

    ComPtr<IUnknown> GetControlUnknown() override { return {}; }
    HWND GetControlWindow() override { return m_window.Hwnd(); }

private:
    class HostWindow final : public DialogObject {
    public:
        explicit HostWindow(ControlFrameHost& host) : m_host(host) {}
        HWND Create(HWND parent, const DialogTemplate* dialog) {
            return DialogObject::Create(parent, dialog);
        }
        void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                  bool& handled) override {
            m_host.ProcessShellMessage(hwnd, message, wParam, lParam, result, handled);
            if (!handled)
                handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
        }

    private:
        ControlFrameHost& m_host;
    };

    HostWindow m_window;
};
