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

void ThreadReaper::Ending(std::shared_ptr<ThreadObject> object, DWORD exitCode) {
    // The lock also waits for Start to have kept the thread.
    std::lock_guard lock(m_mutex);
    m_ending.push_back({std::move(object), exitCode});
    m_wake.notify_one();
}

void ThreadReaper::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_ending.empty(); });
        Ended ended = std::move(m_ending.front());
        m_ending.pop_front();
        auto thread = m_running.extract(ended.object.get());
        m_joining = true;
        lock.unlock();
        thread.mapped().join();
        {
            std::lock_guard kernelLock(TheKernel().lock);
            ended.object->End(ended.exitCode);
        }
        ended.object.reset();
        lock.lock();
        m_joining = false;
        if (m_ending.empty())
            m_idle.notify_all();
    }
}

void ThreadReaper::Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait_for(lock, kLongestDrain, [this] { return m_ending.empty() && !m_joining; });
}

} // namespace kernel
