#include "platform/threading/Kernel.h"

#include "platform/system/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <utility>

namespace kernel {
namespace {

// Set when the thread's holder below is gone. A thread still runs code after
// that: the main thread runs the static destructors once exit has destroyed
// its thread-local objects. Trivially destructible, so it stays readable.
thread_local bool t_holderGone = false;

// Ends the thread's life in the runtime when the thread ends, unless its
// start routine did so already.
struct ThreadHolder {
    std::shared_ptr<ThreadState> state;
    ~ThreadHolder() {
        if (state)
            EndCurrentThread();
        t_holderGone = true;
    }
};
thread_local ThreadHolder t_holder;

std::atomic<DWORD> g_nextThreadId{1};

// Sleeping threads look at their deadlines again when the clock moves or is replaced.
[[maybe_unused]] const bool g_listensToTheClock = (SetClockChangeListener(&WakeAllThreads), true);

std::shared_ptr<ThreadState> RegisterThread() {
    auto state = std::make_shared<ThreadState>();
    state->id = g_nextThreadId.fetch_add(1);
    auto& k = TheKernel();
    std::lock_guard lock(k.lock);
    k.threads.emplace(state->id, state);
    return state;
}

// A thread that uses the runtime after its holder went gets a new state for
// the rest of its life, kept by the kernel alone.
ThreadState& LateThreadState() {
    thread_local ThreadState* late = nullptr; // not owned: the kernel's thread table keeps it
    if (!late)
        late = RegisterThread().get();
    return *late;
}

// How long a thread watches for a wake-up before it blocks: long enough for a
// call into another apartment and its answer on a machine with idle cores,
// short against any real wait. A thread whose wake-ups come much later than
// that (its waits are long, or the cores are busy) halves its watch down to
// the minimum; one woken soon enough watches fully again. "Soon enough" is
// four watches: threads that hand work to each other slow each other down
// when one of them stops watching, which must not make the others stop too.
constexpr auto kLongestSpin = std::chrono::microseconds(50);
constexpr auto kShortestSpin = std::chrono::microseconds(2);
constexpr auto kSoonEnough = 4 * kLongestSpin;
// A hand-off between idle cores ends within this; a watch that lasts longer
// gives its core away between looks, in case the thread it waits for shares it.
constexpr auto kYieldAfter = std::chrono::microseconds(10);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Watches the thread's wake-up count, `seen` when the wait began, for a moment
// with the kernel lock released; true when a notification came meanwhile.
bool SpinForWakeUp(std::unique_lock<std::mutex>& lock, ThreadState& self, std::uint64_t seen) {
    lock.unlock();
    const auto now = std::chrono::steady_clock::now();
    const auto yieldFrom = now + kYieldAfter;
    const auto until = now + self.spin;
    bool woken = false;
    for (;;) {
        for (int i = 0; i < 64 && !woken; ++i) {
            CpuRelax();
            woken = self.wake.Notifications() != seen;
        }
        const auto time = std::chrono::steady_clock::now();
        if (woken || time >= until)
            break;
        if (time >= yieldFrom)
            std::this_thread::yield();
    }
    lock.lock();
    return woken || self.wake.Notifications() != seen;
}

// `seen` is the notification count when the wait began.
void AdaptSpin(ThreadState& self, std::chrono::steady_clock::time_point start, std::uint64_t seen) {
    const bool notified = self.wake.Notifications() != seen;
    const bool soon = notified && self.wake.LastNotified() - start <= kSoonEnough;
    self.spin = soon ? kLongestSpin : std::max(kShortestSpin, self.spin / 2);
}

} // namespace

Kernel& TheKernel() {
    // Never destroyed: detached threads may still end after static destruction.
    alignas(Kernel) static unsigned char storage[sizeof(Kernel)];
    static Kernel* kernel = new (storage) Kernel;
    return *kernel;
}

ThreadState& CurrentThread() {
    if (t_holderGone)
        return LateThreadState();
    if (!t_holder.state)
        t_holder.state = RegisterThread();
    return *t_holder.state;
}

void KernelObject::NotifyWaiters() const {
    for (ThreadState* waiter : m_waiters)
        waiter->wake.notify_all();
}

bool EventObject::Acquire(ThreadState&) {
    if (!m_manualReset)
        m_signalled = false;
    return false;
}

void EventObject::Set() {
    m_signalled = true;
    NotifyWaiters();
}

bool MutexObject::IsSignalled(const ThreadState& thread) const {
    return m_ownerId == 0 || m_ownerId == thread.id;
}

bool MutexObject::Acquire(ThreadState& thread) {
    if (m_ownerId == thread.id) {
        ++m_recursion;
        return false;
    }
    m_ownerId = thread.id;
    m_recursion = 1;
    thread.ownedMutexes.push_back(std::static_pointer_cast<MutexObject>(shared_from_this()));
    return std::exchange(m_abandoned, false);
}

bool MutexObject::Release(ThreadState& thread) {
    if (m_ownerId != thread.id || m_recursion == 0)
        return false;
    if (--m_recursion > 0)
        return true;
    m_ownerId = 0;
    std::erase_if(thread.ownedMutexes, [this](const auto& owned) { return owned.get() == this; });
    NotifyWaiters();
    return true;
}

void MutexObject::Abandon() {
    m_ownerId = 0;
    m_recursion = 0;
    m_abandoned = true;
    NotifyWaiters();
}

void ThreadObject::End(DWORD exitCode) {
    m_exitCode = exitCode;
    m_ended = true;
    NotifyWaiters();
}

std::uint64_t DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE)
        return kNoDeadline;
    return ClockTime() + milliseconds;
}

void SleepUntil(std::unique_lock<std::mutex>& lock, ThreadState& self, std::uint64_t deadline) {
    self.asleep = true;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t seen = self.wake.Notifications();
    if (SpinForWakeUp(lock, self, seen)) {
        // Woken while watching; the caller checks what changed.
    } else if (deadline == kNoDeadline) {
        self.wake.wait(lock);
    } else if (const std::uint64_t now = ClockTime(); now < deadline) {
        // A manual clock does not move with real time; its Advance wakes us,
        // and so does a clock replacing this one.
        self.wake.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
    AdaptSpin(self, start, seen);
    self.asleep = false;
}

void WakeAllThreads() {
    auto& k = TheKernel();
    std::lock_guard lock(k.lock);
    for (auto& [id, thread] : k.threads)
        thread->wake.notify_all();
}

bool Deliver(ThreadState& target, const std::shared_ptr<CrossThreadWork>& work) {
    if (target.ended)
        return false;
    target.incoming.push_back(work);
    target.wake.notify_all();
    return true;
}

bool ServeIncoming(std::unique_lock<std::mutex>& lock, ThreadState& self,
                   const std::function<bool(const CrossThreadWork&)>& accept) {
    const auto it = std::find_if(self.incoming.begin(), self.incoming.end(),
                                 [&](const auto& work) { return accept(*work); });
    if (it == self.incoming.end())
        return false;
    const std::shared_ptr<CrossThreadWork> work = *it;
    self.incoming.erase(it);
    lock.unlock();
    try {
        work->body();
    } catch (...) {
        // Bodies report their own failures; nothing may unwind through a queue read.
    }
    lock.lock();
    work->done = true;
    if (work->caller)
        work->caller->wake.notify_all();
    return true;
}

std::vector<std::function<void()>> Withdraw(ThreadState& self,
                                            const std::function<bool(const CrossThreadWork&)>& select) {
    std::vector<std::function<void()>> orphans;
    std::erase_if(self.incoming, [&](const std::shared_ptr<CrossThreadWork>& work) {
        if (!select(*work))
            return false;
        if (work->caller) {
            work->cancelled = true;
            work->caller->wake.notify_all();
        } else {
            orphans.push_back(std::move(work->body));
        }
        return true;
    });
    return orphans;
}

void EndCurrentThread() {
    ThreadState& self = CurrentThread();
    EndApartmentOfCurrentThread();
    std::vector<std::function<void()>> orphans;
    {
        auto& k = TheKernel();
        std::lock_guard lock(k.lock);
        if (self.ended)
            return;
        self.ended = true;
        // Abandon works on a copy: it does not touch the owner's list.
        const auto owned = std::move(self.ownedMutexes);
        for (const auto& mutex : owned)
            mutex->Abandon();
        std::erase_if(k.windows, [&](const auto& entry) { return entry.second->threadId == self.id; });
        orphans = Withdraw(self, [](const CrossThreadWork&) { return true; });
        self.posted.clear();
        self.timers.clear();
        k.threads.erase(self.id);
    }
    for (auto& orphan : orphans)
        orphan();
}

std::shared_ptr<KernelObject> FindObject(HANDLE handle) {
    auto& handles = TheKernel().handles;
    const auto it = handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == handles.end() ? nullptr : it->second;
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    auto& k = TheKernel();
    const std::uintptr_t value = k.nextHandle;
    k.nextHandle += 4;
    k.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

} // namespace kernel
