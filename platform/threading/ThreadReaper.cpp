#include "platform/threading/ThreadReaper.h"

#include <chrono>
#include <cstdlib>
#include <new>

namespace kernel {

namespace {
// A thread whose thread-local data never finishes going must not hold up exit for good.
constexpr auto kLongestDrain = std::chrono::seconds(5);
} // namespace

ThreadReaper& ThreadReaper::Instance() {
    alignas(ThreadReaper) static unsigned char storage[sizeof(ThreadReaper)];
    static ThreadReaper* reaper = [] {
        auto* made = new (storage) ThreadReaper;
        std::atexit([] { Instance().Drain(); });
        return made;
    }();
    return *reaper;
}

ThreadReaper::ThreadReaper() : m_thread([this] { Run(); }) {}

void ThreadReaper::Ending(std::shared_ptr<ThreadObject> object, DWORD exitCode, ComModule& module) {
    // The lock also waits for Start to have kept the thread.
    MutexLock lock(m_mutex);
    if (!m_stopped) {
        m_ending.push_back({std::move(object), exitCode, &module});
        m_wake.notify_one();
        return;
    }
    // A thread ending during static destruction: nobody is left to join it,
    // and no library is unloaded any more.
    m_running.extract(object.get()).mapped().detach();
    lock.Unlock();
    module.Unlock();
    const KernelLock kernelLock;
    object->End(exitCode);
}

void ThreadReaper::Run() {
    MutexLock lock(m_mutex);
    for (;;) {
        while (m_ending.empty() && !m_stopped)
            m_wake.wait(lock.Native());
        if (m_stopped)
            return;
        Ended ended = std::move(m_ending.front());
        m_ending.pop_front();
        auto thread = m_running.extract(ended.object.get());
        m_joining = true;
        lock.Unlock();
        thread.mapped().join();
        // Whoever sees the handle signalled sees the module's count without the thread.
        ended.module->Unlock();
        {
            const KernelLock kernelLock;
            ended.object->End(ended.exitCode);
        }
        ended.object.reset();
        lock.Lock();
        m_joining = false;
        if (m_ending.empty())
            m_idle.notify_all();
    }
}

void ThreadReaper::Drain() {
    MutexLock lock(m_mutex);
    // A reaper still joining a thread that never finishes is left alone.
    const auto until = std::chrono::steady_clock::now() + kLongestDrain;
    while (!m_ending.empty() || m_joining) {
        if (m_idle.wait_until(lock.Native(), until) == std::cv_status::timeout &&
            (!m_ending.empty() || m_joining))
            return;
    }
    m_stopped = true;
    m_wake.notify_one();
    lock.Unlock();
    m_thread.join();
}

} // namespace kernel
