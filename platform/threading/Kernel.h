#pragma once
// The process-wide state behind handles, threads, message queues and windows.
// Internal to the platform library: include it only from platform sources.
//
// Lock: one kernel lock (TheKernelLock()) guards every member marked as
// guarded by it below; clang's analysis checks that. It is the innermost lock
// of the runtime and is never held while code outside the kernel runs (window
// procedures, apartment calls, releases). It is held only to look at and
// change state, never while a thread sleeps.
//
// Waking: each thread sleeps in the operating system on its own wake signal
// (a futex), not on a lock or a shared condition. Whoever changes something a
// thread may wait for notifies that thread directly: objects keep the list of
// their waiters, queues notify their owner, and a manual clock that moves
// notifies every thread. A sleeping thread's wake-up goes out once the
// notifier releases the kernel lock, so that the woken thread does not at
// once block on the lock its waker still holds. Nothing spins (WakeSignal.cpp
// says why): a thread that waits costs no processor time until it is woken.
#include "platform/system/ThreadAnnotations.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Thread.h"
#include "platform/threading/WakeSignal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class Apartment;
class WindowImpl;

// The window procedure of every window: the window object's message map, then
// the default handling; after WM_NCDESTROY the handle goes and the object's
// final-message hook runs once the outermost message of the window returns.
// Owner thread only.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The end of a window whose thread ends without destroying it: no message
// reaches it any more, and its object gets its final-message hook on that
// thread, as after WM_NCDESTROY, so that an object that deletes itself there
// is not lost with the thread. Owner thread only, the handle already gone.
void EndWindowWithItsThread(WindowImpl& object, HWND hwnd);

namespace kernel {

struct ThreadState;

// The kernel lock: a plain lock that also sends out the wake-ups asked for
// while it was held, once it is released.
class ZELMAR_CAPABILITY("mutex") KernelMutex {
public:
    KernelMutex() = default;
    KernelMutex(const KernelMutex&) = delete;
    KernelMutex& operator=(const KernelMutex&) = delete;

    void lock() ZELMAR_ACQUIRE() { m_mutex.lock(); }
    void unlock() ZELMAR_RELEASE();
    // Notifies the thread now; if it sleeps, wakes it once the lock is released.
    void Notify(ThreadState& thread) ZELMAR_REQUIRES(this);

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<ThreadState>> m_sleepersToWake ZELMAR_GUARDED_BY(this);
};

// Lives for the whole process (threads may outlive static destruction).
KernelMutex& TheKernelLock();

// Holds the kernel lock for one scope; sleeping waits give it back meanwhile.
class ZELMAR_SCOPED_CAPABILITY KernelLock {
public:
    KernelLock() ZELMAR_ACQUIRE(TheKernelLock()) { TheKernelLock().lock(); }
    ~KernelLock() ZELMAR_RELEASE() {
        if (m_held)
            TheKernelLock().unlock();
    }
    KernelLock(const KernelLock&) = delete;
    KernelLock& operator=(const KernelLock&) = delete;

    void Unlock() ZELMAR_RELEASE() {
        m_held = false;
        TheKernelLock().unlock();
    }
    void Lock() ZELMAR_ACQUIRE() {
        TheKernelLock().lock();
        m_held = true;
    }

private:
    bool m_held = true;
};

// An object behind a handle, all of it under the kernel lock.
class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    virtual ~KernelObject() = default;
    virtual bool IsSignalled(const ThreadState& thread) const ZELMAR_REQUIRES(TheKernelLock()) = 0;
    // Takes the signalled object for the thread; true when it was abandoned.
    virtual bool Acquire(ThreadState& thread) ZELMAR_REQUIRES(TheKernelLock()) = 0;
    void NotifyWaiters() const ZELMAR_REQUIRES(TheKernelLock());

    std::vector<ThreadState*>
        m_waiters ZELMAR_GUARDED_BY(TheKernelLock()); // threads inside a wait on this object
};

class EventObject final : public KernelObject {
public:
    EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}
    bool IsSignalled(const ThreadState&) const override ZELMAR_REQUIRES(TheKernelLock()) {
        return m_signalled;
    }
    bool Acquire(ThreadState&) override ZELMAR_REQUIRES(TheKernelLock());
    void Set() ZELMAR_REQUIRES(TheKernelLock());
    void Reset() ZELMAR_REQUIRES(TheKernelLock()) { m_signalled = false; }

private:
    const bool m_manualReset;
    bool m_signalled ZELMAR_GUARDED_BY(TheKernelLock());
};

class MutexObject final : public KernelObject {
public:
    bool IsSignalled(const ThreadState& thread) const override ZELMAR_REQUIRES(TheKernelLock());
    bool Acquire(ThreadState& thread) override ZELMAR_REQUIRES(TheKernelLock());
    bool Release(ThreadState& thread) ZELMAR_REQUIRES(TheKernelLock());
    // The owner ended without releasing: the next taker learns it.
    void Abandon() ZELMAR_REQUIRES(TheKernelLock());

private:
    DWORD m_ownerId ZELMAR_GUARDED_BY(TheKernelLock()) = 0; // 0 when free
    ULONG m_recursion ZELMAR_GUARDED_BY(TheKernelLock()) = 0;
    bool m_abandoned ZELMAR_GUARDED_BY(TheKernelLock()) = false;
};

class ThreadObject final : public KernelObject {
public:
    bool IsSignalled(const ThreadState&) const override ZELMAR_REQUIRES(TheKernelLock()) { return m_ended; }
    bool Acquire(ThreadState&) override ZELMAR_REQUIRES(TheKernelLock()) { return false; }
    void End(DWORD exitCode) ZELMAR_REQUIRES(TheKernelLock());
    bool Ended() const ZELMAR_REQUIRES(TheKernelLock()) { return m_ended; }
    DWORD ExitCode() const ZELMAR_REQUIRES(TheKernelLock()) { return m_exitCode; }

private:
    bool m_ended ZELMAR_GUARDED_BY(TheKernelLock()) = false;
    DWORD m_exitCode ZELMAR_GUARDED_BY(TheKernelLock()) = STILL_ACTIVE;
};

// Work one thread hands to another: a message sent to a window, or a call
// into an apartment. The sender of synchronous work waits until it is done or
// cancelled; the body then no longer runs, so it may refer to the sender's stack.
struct CrossThreadWork {
    enum class Kind { kSentMessage, kApartmentCall };
    Kind kind = Kind::kSentMessage;
    const Apartment* apartment = nullptr; // the apartment a call is for
    std::function<void()> body;           // runs on the target thread, without the kernel lock
    std::shared_ptr<ThreadState> caller;  // woken when done; null when nobody waits
    bool done ZELMAR_GUARDED_BY(TheKernelLock()) = false;
    bool cancelled ZELMAR_GUARDED_BY(TheKernelLock()) = false; // the target went away first
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t due = 0;
};

struct WindowRecord {
    DWORD threadId = 0;
    WindowImpl* object = nullptr; // not owned; null once the object is gone
    HWND parent = nullptr;
    bool destroying = false; // WM_DESTROY sent, WM_NCDESTROY not yet done
};

enum class ApartmentKind { kNone, kSingleThreaded, kMultiThreaded };

// The deadline of a wait without a time-out.
inline constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();

// One thread of the process, created on its first use of the runtime.
struct ThreadState : std::enable_shared_from_this<ThreadState> {
    DWORD id = 0;
    WakeSignal wake; // only this thread waits on it

    bool ended ZELMAR_GUARDED_BY(TheKernelLock()) = false;
    bool asleep ZELMAR_GUARDED_BY(TheKernelLock()) = false;                     // inside SleepUntil
    std::uint64_t sleepsUntil ZELMAR_GUARDED_BY(TheKernelLock()) = kNoDeadline; // while asleep
    std::uint64_t sleeps ZELMAR_GUARDED_BY(TheKernelLock()) = 0;                // how often it went to sleep
    std::deque<MSG> posted ZELMAR_GUARDED_BY(TheKernelLock());
    bool quitPending ZELMAR_GUARDED_BY(TheKernelLock()) = false;
    int quitCode ZELMAR_GUARDED_BY(TheKernelLock()) = 0;
    std::deque<std::shared_ptr<CrossThreadWork>> incoming ZELMAR_GUARDED_BY(TheKernelLock());
    std::vector<Timer> timers ZELMAR_GUARDED_BY(TheKernelLock());
    UINT_PTR nextTimerId ZELMAR_GUARDED_BY(TheKernelLock()) = 1;
    std::vector<std::shared_ptr<MutexObject>> ownedMutexes ZELMAR_GUARDED_BY(TheKernelLock());

    // Owner thread only.
    ApartmentKind apartmentKind = ApartmentKind::kNone;
    ULONG comInitCount = 0;
    std::shared_ptr<Apartment> apartment; // set while a single-threaded apartment
    // The threads whose work this thread now runs and that wait for it,
    // innermost last (0 for work nobody waits for). Changed by the owner
    // under the kernel lock, so that other threads may read it under the lock.
    std::vector<DWORD> servingCallers;
};

struct Kernel {
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>>
        handles ZELMAR_GUARDED_BY(TheKernelLock());
    std::uintptr_t nextHandle ZELMAR_GUARDED_BY(TheKernelLock()) = 0x100;
    std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads ZELMAR_GUARDED_BY(TheKernelLock());
    std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>>
        windows ZELMAR_GUARDED_BY(TheKernelLock());
    std::uintptr_t nextWindow ZELMAR_GUARDED_BY(TheKernelLock()) = 0x10000;
};

// Lives for the whole process (threads may outlive static destruction).
Kernel& TheKernel();
ThreadState& CurrentThread();

std::uint64_t DeadlineAfter(DWORD milliseconds);
// Sleeps until woken or the deadline passes, the kernel lock released meanwhile.
void SleepUntil(ThreadState& self, std::uint64_t deadline) ZELMAR_REQUIRES(TheKernelLock());
// Wakes the sleeping threads whose deadline the clock time has reached.
void WakeDueSleepers() ZELMAR_EXCLUDES(TheKernelLock());

// Hands work to a thread. False when the thread has ended.
bool Deliver(ThreadState& target, const std::shared_ptr<CrossThreadWork>& work)
    ZELMAR_REQUIRES(TheKernelLock());
// Runs one piece of the thread's incoming work that `accept` admits; false
// when there is none. The kernel lock is released while the body runs.
bool ServeIncoming(ThreadState& self, const std::function<bool(const CrossThreadWork&)>& accept)
    ZELMAR_REQUIRES(TheKernelLock());
// Takes the incoming work that `select` picks away from the thread: waiting
// senders are told it was cancelled; work nobody waits for is returned so
// that the caller runs it after dropping the kernel lock.
std::vector<std::function<void()>> Withdraw(ThreadState& self,
                                            const std::function<bool(const CrossThreadWork&)>& select)
    ZELMAR_REQUIRES(TheKernelLock());

// Ends the calling thread's life in the runtime: its apartment, windows
// (each object given its final message), timers and queue go, its mutexes
// become abandoned, pending senders fail.
void EndCurrentThread() ZELMAR_EXCLUDES(TheKernelLock());
// Implemented by the apartment code: leaves the thread's apartment for good.
void EndApartmentOfCurrentThread();

// The wait behind every Wait* call. With a wake mask, input of that kind in the
// caller's queue ends the wait with WAIT_OBJECT_0 + count.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                     std::optional<DWORD> wakeMask);
// The same until a deadline on the clock time (kNoDeadline: none), for waits
// that must not lose time between reading the clock and sleeping.
DWORD WaitForObjectsUntil(DWORD count, const HANDLE* handles, bool waitAll, std::uint64_t deadline,
                          std::optional<DWORD> wakeMask);
// Queue state for message-aware waits.
bool HasInput(const ThreadState& self, DWORD wakeMask) ZELMAR_REQUIRES(TheKernelLock());
std::uint64_t NextTimerDue(const ThreadState& self) ZELMAR_REQUIRES(TheKernelLock());

// Extension points through which the window tree of the user-interface
// layer joins the queues; empty until that layer installs them. Each is
// called without the kernel lock.
struct WindowingExtension {
    // Every message a thread removes from its queue, before it is dispatched.
    void (*messageRemoved)(MSG& msg) = nullptr;
    // Between a window's WM_DESTROY and its WM_NCDESTROY.
    void (*destroyChildren)(HWND hwnd) = nullptr;
    // The default handling of every message (WM_CLOSE included).
    LRESULT (*defaultProcedure)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = nullptr;
};
// The extension stays installed for the rest of the process.
void InstallWindowingExtension(const WindowingExtension* extension);

std::shared_ptr<KernelObject> FindObject(HANDLE handle) ZELMAR_REQUIRES(TheKernelLock());
HANDLE AddHandle(std::shared_ptr<KernelObject> object) ZELMAR_REQUIRES(TheKernelLock());

} // namespace kernel
