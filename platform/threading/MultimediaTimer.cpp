/*
 * Runs each periodic timer as a thread that sleeps until an absolute due time, ticks by calling a
 * function or setting an event, and repeats until its stop event is set. Both timeSetEvent
 * overloads fill a timer and pass it to Start, which launches the thread and records the timer
 * under g_lock. timeKillEvent takes the timer out of that map, signals it and, from another
 * thread, waits for its thread to end.
 */
#include "platform/threading/MultimediaTimer.h"

#include "platform/system/Clock.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Kernel.h"
#include "platform/threading/Thread.h"

#include <map>
#include <memory>

namespace {

// Shared by the map and the timer's thread, so stopEvent stays open for the wait in Run even when
// the timer is killed from its own callback.
struct PeriodicTimer {
    UINT id = 0;
    UINT period = 0;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    HANDLE tickEvent = nullptr; // not owned: the caller's event
    HANDLE stopEvent = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;

    ~PeriodicTimer() {
        if (stopEvent)
            CloseHandle(stopEvent);
    }

    void Tick() const {
        if (tickEvent)
            SetEvent(tickEvent);
        else
            callback(id, 0, user, 0, 0);
    }

    // Waits on the runtime's clock until each due time; a set stop event ends it.
    DWORD Run(std::uint64_t firstDue) const;
};

Mutex g_lock;
std::map<UINT, std::shared_ptr<PeriodicTimer>> g_timers ZELMAR_GUARDED_BY(g_lock);
UINT g_nextId ZELMAR_GUARDED_BY(g_lock) = 1;

DWORD PeriodicTimer::Run(std::uint64_t firstDue) const {
    // The starter holds the lock until thread and id are recorded, which a
    // kill from the first tick reads.
    { const MutexLock gate(g_lock); }
    std::uint64_t due = firstDue;
    for (;;) {
        // An absolute deadline: a clock moved while this thread was getting
        // ready to sleep still ends the wait.
        if (kernel::WaitForObjectsUntil(1, &stopEvent, false, due, std::nullopt) != WAIT_TIMEOUT)
            return 0;
        Tick();
        // Counting from the previous due time, not from now, keeps a slow tick from shifting later
        // ones: with period 10 and first due 110, the next are 120 and 130.
        due += period;
    }
}

MMRESULT Start(std::shared_ptr<PeriodicTimer> timer, UINT delay, UINT flags) {
    if ((flags & TIME_PERIODIC) == 0 || delay == 0)
        return 0;
    timer->period = delay;
    timer->stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!timer->stopEvent)
        return 0;
    const MutexLock lock(g_lock);
    // Ids skip 0 on wrapping, since 0 reports failure.
    timer->id = g_nextId++;
    if (g_nextId == 0)
        g_nextId = 1;
    const std::uint64_t firstDue = ClockTime() + delay;
    timer->thread = StartThread([timer, firstDue] { return timer->Run(firstDue); }, &timer->threadId);
    if (!timer->thread)
        return 0;
    g_timers[timer->id] = timer;
    return timer->id;
}

} // namespace

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
    if (!callback || (flags & TIME_CALLBACK_EVENT_SET) != 0)
        return 0;
    auto timer = std::make_shared<PeriodicTimer>();
    timer->callback = callback;
    timer->user = user;
    return Start(std::move(timer), delay, flags);
}

MMRESULT timeSetEvent(UINT delay, UINT, HANDLE event, UINT flags) {
    if (!event || (flags & TIME_CALLBACK_EVENT_SET) == 0)
        return 0;
    auto timer = std::make_shared<PeriodicTimer>();
    timer->tickEvent = event;
    return Start(std::move(timer), delay, flags);
}

MMRESULT timeKillEvent(UINT timerId) {
    std::shared_ptr<PeriodicTimer> timer;
    {
        const MutexLock lock(g_lock);
        const auto found = g_timers.find(timerId);
        if (found == g_timers.end())
            return MMSYSERR_INVALPARAM;
        // Once the entry is gone, a second kill of the same id gets MMSYSERR_INVALPARAM.
        timer = std::move(found->second);
        g_timers.erase(found);
    }
    SetEvent(timer->stopEvent);
    // The wait runs without g_lock, which a tick that sets or kills timers needs. On the timer's
    // own thread it would never end.
    if (timer->threadId != GetCurrentThreadId())
        WaitForSingleObject(timer->thread, INFINITE);
    CloseHandle(timer->thread);
    return TIMERR_NOERROR;
}
