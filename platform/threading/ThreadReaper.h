#pragma once
// Joins the runtime's threads and only then drops the lock each held on the
// module that started it and signals their handles. A thread
// still runs after its start routine returns: the destructors of its
// thread-local data, libxml2's per-thread state among them. Whoever waits on
// its handle must not outrun that, nor may the process exit in the middle of
// it, so the handle is signalled once the thread has been joined, and exit
// waits for the threads that have already ended. The reaper's own thread then
// ends too, so that no thread of the runtime outlives exit for nothing (a
// thread sanitizer waits a second at exit for every process that has one).
// Internal to the platform library: include it only from platform sources.
#include "platform/com/ComModule.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Kernel.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>
#include <unordered_map>

namespace kernel {

class ThreadReaper {
public:
    // Lives for the whole process, like the kernel: threads may end during
    // static destruction. Throws std::system_error when it cannot start.
    static ThreadReaper& Instance();

    // Runs `run` on a new thread that `object` stands for. Throws std::system_error.
    template <class Run> void Start(const std::shared_ptr<ThreadObject>& object, Run run) {
        const MutexLock lock(m_mutex);
        const auto slot = m_running.try_emplace(object.get()).first;
        try {
            slot->second = std::thread(std::move(run));
        } catch (...) {
            m_running.erase(slot);
            throw;
        }
    }

    // The thread's last call: it is joined, then its lock on `module` dropped
    // and its handle signalled.
    void Ending(std::shared_ptr<ThreadObject> object, DWORD exitCode, ComModule& module);

private:
    struct Ended {
        std::shared_ptr<ThreadObject> object;
        DWORD exitCode;
        ComModule* module; // not owned: the started thread's module
    };

    ThreadReaper();
    void Run();
    // At exit: waits (bounded) until every thread that has ended is joined,
    // then ends the reaper's thread.
    void Drain();

    Mutex m_mutex;
    std::condition_variable m_wake; // work for the reaper
    std::condition_variable m_idle; // the reaper has nothing left
    std::unordered_map<const ThreadObject*, std::thread> m_running ZELMAR_GUARDED_BY(m_mutex);
    std::deque<Ended> m_ending ZELMAR_GUARDED_BY(m_mutex);
    bool m_joining ZELMAR_GUARDED_BY(m_mutex) = false;
    bool m_stopped ZELMAR_GUARDED_BY(m_mutex) = false; // past exit's drain, threads let go of themselves
    std::thread m_thread;                              // last: starts once the members above exist
};

} // namespace kernel
