#pragma once
// The process-wide state behind handles, threads, message queues and windows.
// Internal to the platform library: include it only from platform sources.
//
// Lock: one kernel lock (Kernel::lock) guards everything marked "kernel lock"
// below. It is the innermost lock of the runtime and is never held while code
// outside the kernel runs (window procedures, apartment calls, releases).
//
// Waking: each thread sleeps on its own condition variable. Whoever changes
// something a thread may wait for notifies that thread: objects keep the list
// of their waiters, queues notify their owner, and a manual clock that moves
// notifies every thread.
#include "platform/threading/Messages.h"
#include "platform/threading/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

namespace kernel {

struct ThreadState;

// A thread's wake-up: a condition variable that also counts its
// notifications, so that the thread can watch the count for a moment before
// it blocks (SleepUntil). A hand-off answered within that moment then costs
// neither side the sleep and wake-up of an idle core. The time of the latest
// notification tells the thread how long its watch should be.
// Thread: notified by any thread under the kernel lock; only its thread waits.
class WakeSignal {
public:
    using Clock = std::chrono::steady_clock;

    void notify_all() {
        m_lastNotified.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        m_notifications.fetch_add(1, std::memory_order_release);
        m_condition.notify_all();
    }
    std::uint64_t Notifications() const { return m_notifications.load(std::memory_order_acquire); }
    // When the latest notification came.
    Clock::time_point LastNotified() const {
        return Clock::time_point(Clock::duration(m_lastNotified.load(std::memory_order_relaxed)));
    }
    void wait(std::unique_lock<std::mutex>& lock) { m_condition.wait(lock); }
    template <class Duration> void wait_for(std::unique_lock<std::mutex>& lock, Duration duration) {
        m_condition.wait_for(lock, duration);
    }

private:
    std::condition_variable m_condition;
    std::atomic<std::uint64_t> m_notifications{0};
    std::atomic<Clock::rep> m_lastNotified{0};
};

// An object behind a handle. Every member is guarded by the kernel lock.
class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    virtual ~KernelObject() = default;
    virtual bool IsSignalled(const ThreadState& thread) const = 0;
    // Takes the signalled object for the thread; true when it was abandoned.
    virtual bool Acquire(ThreadState& thread) = 0;
    void NotifyWaiters() const;

    std::vector<ThreadState*> m_waiters; // threads inside a wait on this object
};

class EventObject final : public KernelObject {
public:
    EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}
    bool IsSignalled(const ThreadState&) const override { return m_signalled; }
    bool Acquire(ThreadState&) override;
    void Set();
    void Reset() { m_signalled = false; }

private:
    const bool m_manualReset;
    bool m_signalled;
};

class MutexObject final : public KernelObject {
public:
    bool IsSignalled(const ThreadState& thread) const override;
    bool Acquire(ThreadState& thread) override;
    bool Release(ThreadState& thread);
    // The owner ended without releasing: the next taker learns it.
    void Abandon();

private:
    DWORD m_ownerId = 0; // 0 when free
    ULONG m_recursion = 0;
    bool m_abandoned = false;
};

class ThreadObject final : public KernelObject {
public:
    bool IsSignalled(const ThreadState&) const override { return m_ended; }
    bool Acquire(ThreadState&) override { return false; }
    void End(DWORD exitCode);
    bool Ended() const { return m_ended; }
    DWORD ExitCode() const { return m_exitCode; }

private:
    bool m_ended = false;
    DWORD m_exitCode = STILL_ACTIVE;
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
    bool done = false;                    // kernel lock
    bool cancelled = false;               // kernel lock: the target went away first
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

// One thread of the process, created on its first use of the runtime.
struct ThreadState : std::enable_shared_from_this<ThreadState> {
    DWORD id = 0;
    WakeSignal wake; // only this thread waits on it

    // Kernel lock.
    bool ended = false;
    bool asleep = false; // inside SleepUntil
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
    std::deque<std::shared_ptr<CrossThreadWork>> incoming;
    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 1;
    std::vector<std::shared_ptr<MutexObject>> ownedMutexes;

    // Owner thread only.
    std::chrono::microseconds spin{50}; // how long SleepUntil watches before it blocks
    ApartmentKind apartmentKind = ApartmentKind::kNone;
    ULONG comInitCount = 0;
    std::shared_ptr<Apartment> apartment; // set while a single-threaded apartment
};

struct Kernel {
    std::mutex lock;
    // Kernel lock.
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
    std::uintptr_t nextHandle = 0x100;
    std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
    std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows;
    std::uintptr_t nextWindow = 0x10000;
};

// Lives for the whole process (threads may outlive static destruction).
Kernel& TheKernel();
ThreadState& CurrentThread();

inline constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();
std::uint64_t DeadlineAfter(DWORD milliseconds);
// Sleeps until woken or the deadline passes (kernel lock held by `lock`).
void SleepUntil(std::unique_lock<std::mutex>& lock, ThreadState& self, std::uint64_t deadline);
void WakeAllThreads();

// Hands work to a thread (kernel lock held). False when the thread has ended.
bool Deliver(ThreadState& target, const std::shared_ptr<CrossThreadWork>& work);
// Runs one piece of the thread's incoming work that `accept` admits; false
// when there is none. The kernel lock is released while the body runs.
bool ServeIncoming(std::unique_lock<std::mutex>& lock, ThreadState& self,
                   const std::function<bool(const CrossThreadWork&)>& accept);
// Takes the incoming work that `select` picks away from the thread: waiting
// senders are told it was cancelled; work nobody waits for is returned so
// that the caller runs it after dropping the kernel lock.
std::vector<std::function<void()>> Withdraw(ThreadState& self,
                                            const std::function<bool(const CrossThreadWork&)>& select);

// Ends the calling thread's life in the runtime: its apartment, windows,
// timers and queue go, its mutexes become abandoned, pending senders fail.
void EndCurrentThread();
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
// Queue state for message-aware waits (kernel lock held).
bool HasInput(const ThreadState& self, DWORD wakeMask);
std::uint64_t NextTimerDue(const ThreadState& self);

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

std::shared_ptr<KernelObject> FindObject(HANDLE handle); // kernel lock held
HANDLE AddHandle(std::shared_ptr<KernelObject> object);  // kernel lock held

} // namespace kernel
