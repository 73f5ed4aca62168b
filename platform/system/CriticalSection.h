#pragma once
// Recursive lock in the style of the original critical section, and its
// scope guard. The section belongs to the object whose data it guards.
#include "platform/system/ThreadAnnotations.h"
#include "platform/system/Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A recursive lock: the owning thread may enter it again and must leave it as
// often as it entered. Thread: any. The analysis sees it as a plain lock: a
// nested enter that it can see in one function is reported, one reached
// through a call is not.
class ZELMAR_CAPABILITY("mutex") CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() ZELMAR_ACQUIRE() {
        m_mutex.lock();
        Entered();
    }
    void Leave() ZELMAR_RELEASE() {
        if (--m_depth == 0)
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    // Enters when no other thread holds the section; never blocks.
    bool TryEnter() ZELMAR_TRY_ACQUIRE(true) {
        if (!m_mutex.try_lock())
            return false;
        Entered();
        return true;
    }
    // Whether the calling thread holds the section.
    bool IsHeldByThisThread() const {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Leaves the section as often as the calling thread entered it: how often
    // that was, 0 when it did not hold it. Enter it again as often to take it back.
    std::uint32_t LeaveAll() ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
        if (!IsHeldByThisThread())
            return 0;
        const std::uint32_t depth = m_depth;
        for (std::uint32_t left = 0; left < depth; ++left)
            Leave();
        return depth;
    }

private:
    void Entered() {
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    std::recursive_mutex m_mutex;
    std::uint32_t m_depth = 0; // guarded by m_mutex
    // The holder; only the holder stores its own id, so a thread reads its own id only while it holds it.
    std::atomic<std::thread::id> m_owner;
};

// Holds a section for one scope; Unlock leaves it early, and only once.
class ZELMAR_SCOPED_CAPABILITY CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) ZELMAR_ACQUIRE(section) : m_section(&section) {
        m_section->Enter();
    }
    ~CriticalSectionGuard() ZELMAR_RELEASE() { Unlock(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

    // The analysis cannot follow the null check that makes a second call harmless.
    void Unlock() ZELMAR_RELEASE() ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
        if (m_section) {
            m_section->Leave();
            m_section = nullptr;
        }
    }

private:
    CriticalSection* m_section; // not owned; null once left
};

// While it lives, the calling thread does not hold the section, however often
// it entered it, and holds it again as often once it ends: work that waits on
// another thread (the user, the device) lets that thread have it meanwhile.
class CriticalSectionReleased {
public:
    // A null section, or one the thread does not hold, is left as it is.
    explicit CriticalSectionReleased(CriticalSection* section)
        : m_section(section), m_depth(section ? section->LeaveAll() : 0) {}
    ~CriticalSectionReleased() ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
        for (std::uint32_t entered = 0; entered < m_depth; ++entered)
            m_section->Enter();
    }
    CriticalSectionReleased(const CriticalSectionReleased&) = delete;
    CriticalSectionReleased& operator=(const CriticalSectionReleased&) = delete;

private:
    CriticalSection* m_section; // not owned
    const std::uint32_t m_depth;
};

// The original entry points, for code written against them; construction and
// destruction of the object initialise and delete it. They serve CAutoLock,
// whose section may be null, so the analysis does not follow them: what a
// section entered this way guards is not checked.
using CRITICAL_SECTION = CriticalSection;
inline void EnterCriticalSection(CRITICAL_SECTION* section) ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
    section->Enter();
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section) ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
    section->Leave();
}
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
    return section->TryEnter() ? TRUE : FALSE;
}
