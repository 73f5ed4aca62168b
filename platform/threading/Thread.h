#pragma once
// Threads started by the runtime: each has a handle that is signalled when it
// ends and carries its exit code, and a 32-bit id.
#include "platform/threading/Synchronization.h"

#include <functional>

inline constexpr DWORD STILL_ACTIVE = 259;

// Starts a thread running `body`; its result becomes the exit code. Returns
// the thread's handle (the caller closes it) and writes the id when asked; a
// null handle means no thread was started.
HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId = nullptr);

// Starts a thread running a member function on an object the caller keeps alive.
template <class T> HANDLE StartThread(T* object, DWORD (T::*member)(), DWORD* threadId = nullptr) {
    if (!object || !member) {
        if (threadId)
            *threadId = 0;
        return nullptr;
    }
    return StartThread([object, member] { return (object->*member)(); }, threadId);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Nonzero, unique in the process, stable for the life of the thread.
DWORD GetCurrentThreadId();

// True while the thread sleeps inside a wait of the runtime (a wait, Sleep,
// GetMessage, a call or message sent to another thread). Lets tests on a
// manual clock know that a thread has taken its time-out before moving time.
bool IsThreadAsleep(DWORD threadId);

// Sleeps on the current clock; 0 gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
