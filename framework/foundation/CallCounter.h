#pragma once
// CCallCounter: counts the callers inside an object, so that its destructor
// can wait for them to leave before the members they use go away.
// Thread: any; Scope is entered and left on the calling thread.
// Owner: the object whose callers it counts, as a member.
#include <condition_variable>
#include <mutex>

class CCallCounter {
public:
    // Counts a caller for its lifetime.
    class Scope {
    public:
        explicit Scope(CCallCounter& counter);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CCallCounter& m_counter;
    };

    // Returns once no caller is inside.
    void WaitUntilNone();

private:
    std::mutex m_lock;
    // Notified with the lock held, so the waiter may destroy the counter as
    // soon as it wakes.
    std::condition_variable m_none;
    int m_callers = 0;
};
