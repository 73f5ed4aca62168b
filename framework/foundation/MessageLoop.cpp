#include "framework/foundation/MessageLoop.h"

#include "platform/system/Clock.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Messages.h"

#include <optional>

namespace {
bool IsUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Dispatches what is pending; a quit request is kept in `quit` for the
// caller to put back once it stops pumping, since a pending quit would
// otherwise wake every message-aware wait at once.
void DispatchPendingMessages(std::optional<int>& quit) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = static_cast<int>(msg.wParam);
            continue;
        }
        if (IsUserInput(msg.message))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void PutBackQuit(const std::optional<int>& quit) {
    if (quit)
        PostQuitMessage(*quit);
}

DWORD Remaining(DWORD start, DWORD milliseconds) {
    if (milliseconds == INFINITE)
        return INFINITE;
    const DWORD elapsed = GetTickCount() - start;
    return elapsed >= milliseconds ? 0 : milliseconds - elapsed;
}
} // namespace

void PumpMessages() {
    std::optional<int> quit;
    DispatchPendingMessages(quit);
    PutBackQuit(quit);
}

DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    std::optional<int> quit;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        result = MsgWaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE,
                                           Remaining(start, milliseconds), QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + count)
            break;
        // Dispatching goes on after a quit: a worker being waited for may
        // still need calls served on this thread.
        DispatchPendingMessages(quit);
        if (Remaining(start, milliseconds) == 0) {
            // A message just dispatched may have signalled an object: look once
            // more, without pumping, before the time is up.
            result = WaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE, 0);
            break;
        }
    }
    PutBackQuit(quit);
    return result;
}

DWORD WaitWithMessageLoop(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    return WaitWithMessagePump(count, handles, waitAll, milliseconds);
}

bool WaitForSingleHandleWithMessageLoop(HANDLE handle, DWORD milliseconds) {
    return WaitWithMessagePump(1, &handle, false, milliseconds) == WAIT_OBJECT_0;
}

void JoinThread(HANDLE thread) {
    if (CurrentApartment())
        WaitWithMessagePump(1, &thread, false, INFINITE);
    else
        WaitForSingleObject(thread, INFINITE);
}
