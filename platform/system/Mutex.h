#pragma once
// A plain (non-recursive) lock that the thread-safety analysis knows, and its
// scope guard. The standard library's mutex carries no annotations here, so
// members guarded by one could not be checked.
#include "platform/system/ThreadAnnotations.h"

#include <mutex>

class ZELMAR_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ZELMAR_ACQUIRE() { m_mutex.lock(); }
    void unlock() ZELMAR_RELEASE() { m_mutex.unlock(); }
    bool try_lock() ZELMAR_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    friend class MutexLock;
    std::mutex m_mutex;
};

// Holds a Mutex for one scope. Condition variables wait on Native(): the wait
// gives the lock back before it returns, so the analysis still holds.
class ZELMAR_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ZELMAR_ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
    ~MutexLock() ZELMAR_RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void Unlock() ZELMAR_RELEASE() { m_lock.unlock(); }
    void Lock() ZELMAR_ACQUIRE() { m_lock.lock(); }
    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};
