#include "platform/windowing/MessageLoop.h"

#include "platform/threading/Kernel.h"
#include "platform/windowing/Dialog.h"
#include "platform/windowing/WindowApi.h"

namespace {

constexpr int kMostMessages = 100000;

// The outermost dialog above the window, or null.
HWND OutermostDialog(HWND hwnd) {
    HWND dialog = nullptr;
    for (HWND at = hwnd; at; at = (GetWindowLongPtr(at, GWL_STYLE) & WS_CHILD) ? GetParent(at) : nullptr) {
        if (GetClassName(at) == kDialogClassName)
            dialog = at;
    }
    return dialog;
}

std::uint64_t NextTimerOfThisThread() {
    kernel::ThreadState& self = kernel::CurrentThread();
    const kernel::KernelLock lock;
    return kernel::NextTimerDue(self);
}

} // namespace

int RunUntilIdle() {
    int handled = 0;
    MSG msg;
    while (handled < kMostMessages && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++handled;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // left for the real loop
            break;
        }
        const HWND dialog = msg.hwnd ? OutermostDialog(msg.hwnd) : nullptr;
        if (dialog && IsDialogMessage(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return handled;
}

void AdvanceClock(ManualClock& clock, DWORD milliseconds) {
    // Timers are due on the runtime's clock time, which moves as the clock does.
    const std::uint64_t end = ClockTime() + milliseconds;
    RunUntilIdle();
    for (;;) {
        const std::uint64_t next = NextTimerOfThisThread();
        if (next > end)
            break;
        if (next > ClockTime())
            clock.Advance(next - ClockTime());
        if (RunUntilIdle() == 0 && next <= ClockTime() && NextTimerOfThisThread() == next)
            break; // a due timer that no message read takes: nothing more will happen
    }
    if (end > ClockTime())
        clock.Advance(end - ClockTime());
    RunUntilIdle();
}
