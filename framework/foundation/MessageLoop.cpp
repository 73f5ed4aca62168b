#include "framework/foundation/MessageLoop.h"

#include "platform/system/Clock.h"
#include "platform/threading/Messages.h"

namespace {
bool IsUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// True when a quit request was met; it is put back for the thread's own loop.
bool DispatchPendingMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return true;
        }
        if (IsUserInput(msg.message))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return false;
}

DWORD Remaining(DWORD start, DWORD milliseconds) {
    if (milliseconds == INFINITE)
        return INFINITE;
    const DWORD elapsed = GetTickCount() - start;
    return elapsed >= milliseconds ? 0 : milliseconds - elapsed;
}
} // namespace

void PumpMessages() {
    DispatchPendingMessages();
}

bool WaitForSingleHandleWithMessageLoop(HANDLE handle, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD result =
            MsgWaitForMultipleObjects(1, &handle, FALSE, Remaining(start, milliseconds), QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_OBJECT_0 + 1)
            return false; // time-out or failure
        if (DispatchPendingMessages()) {
            // After a quit nothing more is dispatched; the pending quit would
            // otherwise end every message-aware wait at once.
            return WaitForSingleObject(handle, Remaining(start, milliseconds)) == WAIT_OBJECT_0;
        }
    }
}
