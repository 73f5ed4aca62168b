#pragma once
// Threads started by the runtime: each has a handle that is signalled when it
// ends and carries its exit code, and a 32-bit id. Each belongs to the module
// that started it and keeps that module in use until it has ended.
#include "platform/com/ComModule.h"
#include "platform/threading/Synchronization.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

inline constexpr DWORD STILL_ACTIVE = 259;

// Starts a thread running `body`; its result becomes the exit code. Returns
// the thread's handle (the caller closes it) and writes the id when asked; a
// null handle means no thread was started. The thread holds a lock on
// `module` from its start until the runtime has joined it, just before its
// handle is signalled, so that its module's library is not unloaded while it
// still runs there (see ComModule).
HANDLE StartModuleThread(ComModule& module, std::function<DWORD()> body, DWORD* threadId = nullptr);

// Starts a thread of the calling module (hidden, as ThisModule is).
__attribute__((visibility("hidden"))) inline HANDLE StartThread(std::function<DWORD()> body,
                                                                DWORD* threadId = nullptr) {
    return StartModuleThread(ThisModule(), std::move(body), threadId);
}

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
// The number of the sleep the thread is in now, counted over its life; none
// while it is awake. Lets a test on a manual clock move the clock once for
// each wait a thread begins, and not again for a wait it moved it for.
std::optional<std::uint64_t> ThreadSleepNumber(DWORD threadId);

// Sleeps on the current clock; 0 gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

// For tests that look at what may happen while a thread ends: runs on every
// thread of the runtime once its body has returned, while the thread still
// lives and holds its module. An empty hook removes it; a thread that has
// taken the hook runs it to its end.
void SetThreadEndHook(std::function<void()> hook);
