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

DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE,
                                                       Remaining(start, milliseconds), QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + count)
            return result;
        if (DispatchPendingMessages()) {
            // After a quit nothing more is dispatched; the pending quit would
            // otherwise end every message-aware wait at once.
            return WaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE,
                                          Remaining(start, milliseconds));
        }
        if (Remaining(start, milliseconds) == 0)
            return WAIT_TIMEOUT;
    }
}

DWORD WaitWithMessageLoop(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    return WaitWithMessagePump(count, handles, waitAll, milliseconds);
}

bool WaitForSingleHandleWithMessageLoop(HANDLE handle, DWORD milliseconds) {
    return WaitWithMessagePump(1, &handle, false, milliseconds) == WAIT_OBJECT_0;
}
