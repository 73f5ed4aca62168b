/*
 * Starts threads, reports on them by handle or id, and puts the calling thread to sleep. A new
 * thread publishes its id, runs its body and the end hook, leaves the kernel through
 * EndCurrentThread, and hands its exit code to the ThreadReaper. The queries read shared state
 * under the kernel lock, while the end hook has a lock of its own.
 */
#include "platform/threading/Thread.h"

#include "platform/com/HResult.h"
#include "platform/system/Clock.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Kernel.h"
#include "platform/threading/ThreadReaper.h"

#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

using namespace kernel;

namespace {

struct EndHook {
    Mutex lock;
    std::shared_ptr<const std::function<void()>> hook ZELMAR_GUARDED_BY(lock);
};

// Lives for the whole process, like the reaper: threads may end during static destruction.
EndHook& TheEndHook() {
    // Placement new into static storage means that no destructor is run at exit.
    alignas(EndHook) static unsigned char storage[sizeof(EndHook)];
    static EndHook* const endHook = new (storage) EndHook;
    return *endHook;
}

void RunEndHook() {
    EndHook& endHook = TheEndHook();
    std::shared_ptr<const std::function<void()>> hook;
    {
        // Only the pointer is copied under the lock. The hook runs outside it, so it may itself
        // call SetThreadEndHook, and replacing it does not destroy the copy in use.
        const MutexLock lock(endHook.lock);
        hook = endHook.hook;
    }
    if (hook)
        (*hook)();
}

} // namespace

HANDLE StartModuleThread(ComModule& module, std::function<DWORD()> body, DWORD* threadId) {
    if (threadId)
        *threadId = 0;
    if (!body)
        return nullptr;
    auto object = std::make_shared<ThreadObject>();
    std::promise<DWORD> started;
    auto startedId = started.get_future();
    // Taken before the thread can run; the reaper drops it once it has joined the thread.
    module.Lock();
    try {
        ThreadReaper& reaper = ThreadReaper::Instance();
        reaper.Start(object, [&reaper, &module, object, body = std::move(body),
                              started = std::move(started)]() mutable {
            // Registered before the creator learns the id, so it can post to us at once.
            started.set_value(CurrentThread().id);
            DWORD exitCode = 0;
            try {
                exitCode = body();
            } catch (...) {
                // An escaping exception ends this thread only, with a failure code.
                exitCode = static_cast<DWORD>(E_UNEXPECTED);
            }
            // Outside the try block, so the hook must not throw: an exception leaving a thread's
            // function terminates the process.
            RunEndHook();
            // Mutexes are abandoned and the apartment closed before waiters see the end.
            EndCurrentThread();
            reaper.Ending(object, exitCode, module);
        });
    } catch (const std::system_error&) {
        // No thread was started, so nothing else would give this lock back.
        module.Unlock();
        return nullptr;
    } catch (...) {
        module.Unlock();
        throw;
    }
    // Blocks until the new thread has registered itself.
    const DWORD id = startedId.get();
    if (threadId)
        *threadId = id;
    const KernelLock lock;
    // The thread may already have ended here; the shared object still gives the caller a valid
    // handle.
    return AddHandle(std::move(object));
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    if (!exitCode)
        return FALSE;
    const KernelLock lock;
    const auto object = std::dynamic_pointer_cast<ThreadObject>(FindObject(thread));
    if (!object)
        return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

bool IsThreadAsleep(DWORD threadId) {
    const KernelLock lock;
    const auto& threads = TheKernel().threads;
    const auto it = threads.find(threadId);
    return it != threads.end() && it->second->asleep;
}

std::optional<std::uint64_t> ThreadSleepNumber(DWORD threadId) {
    const KernelLock lock;
    const auto& threads = TheKernel().threads;
    const auto it = threads.find(threadId);
    // An unknown id and an awake thread give the same empty result.
    if (it == threads.end() || !it->second->asleep)
        return std::nullopt;
    return it->second->sleeps;
}

DWORD GetCurrentThreadId() {
    return CurrentThread().id;
}

void SetThreadEndHook(std::function<void()> hook) {
    // An empty function is stored as a null pointer, which is what RunEndHook tests for.
    auto kept = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    EndHook& endHook = TheEndHook();
    const MutexLock lock(endHook.lock);
    endHook.hook = std::move(kept);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    ThreadState& self = CurrentThread();
    KernelLock lock;
    const std::uint64_t deadline = DeadlineAfter(milliseconds);
    // SleepUntil may return early: woken after 40 of 100 milliseconds, the thread sleeps on for
    // the other 60.
    while (deadline == kNoDeadline || ClockTime() < deadline)
        SleepUntil(self, deadline);
}
