#include "platform/threading/Kernel.h"

#include "platform/system/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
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

// A sleeping thread whose deadline the clock reached wakes when the clock
// moves or is replaced; one without a deadline, or with one still ahead,
// sleeps on: a test clock that moves every millisecond would otherwise wake
// every thread of the process each time.
[[maybe_unused]] const bool g_listensToTheClock = (SetClockChangeListener(&WakeDueSleepers), true);

std::shared_ptr<ThreadState> RegisterThread() {
    auto state = std::make_shared<ThreadState>();
    state->id = g_nextThreadId.fetch_add(1);
    const KernelLock lock;
    TheKernel().threads.emplace(state->id, state);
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

} // namespace

KernelMutex& TheKernelLock() {
    // Never destroyed, like the kernel.
    alignas(KernelMutex) static unsigned char storage[sizeof(KernelMutex)];
    static KernelMutex* lock = new (storage) KernelMutex;
    return *lock;
}

void KernelMutex::unlock() {
    if (m_sleepersToWake.empty()) {
        m_mutex.unlock();
        return;
    }
    std::vector<std::shared_ptr<ThreadState>> sleepers;
    sleepers.swap(m_sleepersToWake);
    m_mutex.unlock();
    for (const auto& sleeper : sleepers)
        sleeper->wake.Wake();
}

void KernelMutex::Notify(ThreadState& thread) {
    if (thread.wake.Bump())
        m_sleepersToWake.push_back(thread.shared_from_this());
}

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
        TheKernelLock().Notify(*waiter);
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

void SleepUntil(ThreadState& self, std::uint64_t deadline) {
    std::optional<std::chrono::nanoseconds> timeout;
    if (deadline != kNoDeadline) {
        const std::uint64_t now = ClockTime();
        if (now >= deadline)
            return;
        // A manual clock does not move with real time; its Advance wakes us,
        // and so does a clock replacing this one.
        timeout = std::chrono::milliseconds(deadline - now);
    }
    self.asleep = true;
    self.sleepsUntil = deadline;
    ++self.sleeps;
    // Read under the lock: whoever changes what the caller looked at bumps
    // the count after this, and the sleep below then ends at once.
    const std::uint32_t seen = self.wake.Count();
    TheKernelLock().unlock();
    self.wake.SleepWhile(seen, timeout);
    TheKernelLock().lock();
    self.asleep = false;
}

void WakeDueSleepers() {
    const KernelLock lock;
    const std::uint64_t now = ClockTime();
    for (auto& [id, thread] : TheKernel().threads)
        if (thread->asleep && thread->sleepsUntil <= now)
            TheKernelLock().Notify(*thread);
}

bool Deliver(ThreadState& target, const std::shared_ptr<CrossThreadWork>& work) {
    if (target.ended)
        return false;
    target.incoming.push_back(work);
    TheKernelLock().Notify(target);
    return true;
}

bool ServeIncoming(ThreadState& self, const std::function<bool(const CrossThreadWork&)>& accept) {
    const auto it = std::find_if(self.incoming.begin(), self.incoming.end(),
                                 [&](const auto& work) { return accept(*work); });
    if (it == self.incoming.end())
        return false;
    const std::shared_ptr<CrossThreadWork> work = *it;
    self.incoming.erase(it);
    self.servingCallers.push_back(work->caller ? work->caller->id : 0);
    TheKernelLock().unlock();
    try {
        work->body();
    } catch (...) {
        // Bodies report their own failures; nothing may unwind through a queue read.
    }
    TheKernelLock().lock();
    self.servingCallers.pop_back();
    work->done = true;
    if (work->caller)
        TheKernelLock().Notify(*work->caller);
    return true;
}

std::vector<std::function<void()>> Withdraw(ThreadState& self,
                                            const std::function<bool(const CrossThreadWork&)>& select) {
    std::vector<std::function<void()>> orphans;
    for (auto it = self.incoming.begin(); it != self.incoming.end();) {
        CrossThreadWork& work = **it;
        if (!select(work)) {
            ++it;
            continue;
        }
        if (work.caller) {
            work.cancelled = true;
            TheKernelLock().Notify(*work.caller);
        } else {
            orphans.push_back(std::move(work.body));
        }
        it = self.incoming.erase(it);
    }
    return orphans;
}

namespace {

// Takes one window of the thread out of the kernel; false when none is left.
bool TakeAWindowOf(const ThreadState& self, HWND& hwnd, WindowImpl*& object) {
    const KernelLock lock;
    auto& windows = TheKernel().windows;
    const auto it =
        std::ranges::find_if(windows, [&](const auto& entry) { return entry.second->threadId == self.id; });
    if (it == windows.end())
        return false;
    hwnd = reinterpret_cast<HWND>(it->first);
    object = it->second->object;
    windows.erase(it);
    return true;
}

// One window at a time: a final message may delete another window's object,
// whose destructor then takes its window out first.
void EndWindowsOf(const ThreadState& self) {
    HWND hwnd = nullptr;
    WindowImpl* object = nullptr;
    while (TakeAWindowOf(self, hwnd, object)) {
        if (object)
            EndWindowWithItsThread(*object, hwnd);
    }
}

} // namespace

void EndCurrentThread() {
    ThreadState& self = CurrentThread();
    EndApartmentOfCurrentThread();
    {
        const KernelLock lock;
        if (self.ended)
            return;
    }
    EndWindowsOf(self);
    std::vector<std::function<void()>> orphans;
    {
        const KernelLock lock;
        if (self.ended)
            return;
        self.ended = true;
        // Abandon works on a copy: it does not touch the owner's list.
        const auto owned = std::move(self.ownedMutexes);
        for (const auto& mutex : owned)
            mutex->Abandon();
        // Whatever a final message created goes unmessaged.
        std::erase_if(TheKernel().windows,
                      [&](const auto& entry) { return entry.second->threadId == self.id; });
        orphans = Withdraw(self, [](const CrossThreadWork&) { return true; });
        self.posted.clear();
        self.timers.clear();
        TheKernel().threads.erase(self.id);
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
    const std::uintptr_t value = TheKernel().nextHandle;
    TheKernel().nextHandle += 4;
    TheKernel().handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

} // namespace kernel
