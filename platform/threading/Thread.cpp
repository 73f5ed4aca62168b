#include "platform/threading/Thread.h"

#include "platform/com/HResult.h"
#include "platform/system/Clock.h"
#include "platform/threading/Kernel.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

using namespace kernel;

namespace {

// A thread still runs after its start routine returns: the destructors of its
// thread-local data, libxml2's per-thread state among them. Whoever waits on
// its handle (a process about to exit included) must not outrun that, so the
// handle is signalled only once the thread has been joined.
class ThreadReaper {
public:
    // Lives for the whole process, like the kernel: threads may end during
    // static destruction. Throws std::system_error when it cannot start.
    static ThreadReaper& Instance() {
        alignas(ThreadReaper) static unsigned char storage[sizeof(ThreadReaper)];
        static ThreadReaper* reaper = new (storage) ThreadReaper;
        return *reaper;
    }

    // Runs `run` on a new thread that `object` stands for. Throws std::system_error.
    template <class Run> void Start(const std::shared_ptr<ThreadObject>& object, Run run) {
        std::lock_guard lock(m_mutex);
        const auto slot = m_running.try_emplace(object.get()).first;
        try {
            slot->second = std::thread(std::move(run));
        } catch (...) {
            m_running.erase(slot);
            throw;
        }
    }

    // The thread's last call: it is joined, then its handle signalled.
    void Ending(std::shared_ptr<ThreadObject> object, DWORD exitCode) {
        // The lock also waits for Start to have kept the thread.
        std::lock_guard lock(m_mutex);
        m_ending.push_back({std::move(object), exitCode});
        m_wake.notify_one();
    }

private:
    struct Ended {
        std::shared_ptr<ThreadObject> object;
        DWORD exitCode;
    };

    ThreadReaper() : m_thread([this] { Run(); }) {}

    [[noreturn]] void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_ending.empty(); });
            Ended ended = std::move(m_ending.front());
            m_ending.pop_front();
            auto thread = m_running.extract(ended.object.get());
            lock.unlock();
            thread.mapped().join();
            {
                std::lock_guard kernelLock(TheKernel().lock);
                ended.object->End(ended.exitCode);
            }
            ended.object.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unordered_map<const ThreadObject*, std::thread> m_running; // m_mutex
    std::deque<Ended> m_ending;                                     // m_mutex
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace

HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId) {
    if (threadId)
        *threadId = 0;
    if (!body)
        return nullptr;
    auto object = std::make_shared<ThreadObject>();
    std::promise<DWORD> started;
    auto startedId = started.get_future();
    try {
        ThreadReaper& reaper = ThreadReaper::Instance();
        reaper.Start(object, [&reaper, object, body = std::move(body), started = std::move(started)]() mutable {
            // Registered before the creator learns the id, so it can post to us at once.
            started.set_value(CurrentThread().id);
            DWORD exitCode = 0;
            try {
                exitCode = body();
            } catch (...) {
                // An escaping exception ends this thread only, with a failure code.
                exitCode = static_cast<DWORD>(E_UNEXPECTED);
            }
            // Mutexes are abandoned and the apartment closed before waiters see the end.
            EndCurrentThread();
            reaper.Ending(object, exitCode);
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    const DWORD id = startedId.get();
    if (threadId)
        *threadId = id;
    std::lock_guard lock(TheKernel().lock);
    return AddHandle(std::move(object));
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    if (!exitCode)
        return FALSE;
    std::lock_guard lock(TheKernel().lock);
    const auto object = std::dynamic_pointer_cast<ThreadObject>(FindObject(thread));
    if (!object)
        return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

bool IsThreadAsleep(DWORD threadId) {
    std::lock_guard lock(TheKernel().lock);
    const auto& threads = TheKernel().threads;
    const auto it = threads.find(threadId);
    return it != threads.end() && it->second->asleep;
}

DWORD GetCurrentThreadId() {
    return CurrentThread().id;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    ThreadState& self = CurrentThread();
    std::unique_lock lock(TheKernel().lock);
    const std::uint64_t deadline = DeadlineAfter(milliseconds);
    while (deadline == kNoDeadline || ClockTime() < deadline)
        SleepUntil(lock, self, deadline);
}
