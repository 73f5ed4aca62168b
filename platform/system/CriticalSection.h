#pragma once
// Recursive lock in the style of the original critical section, and its
// scope guard. The section belongs to the object whose data it guards.
#include "platform/system/ThreadAnnotations.h"
#include "platform/system/Types.h"

#include <mutex>

// A recursive lock: the owning thread may enter it again and must leave it as
// often as it entered. Thread: any. The analysis sees it as a plain lock: a
// nested enter that it can see in one function is reported, one reached
// through a call is not.
class ZELMAR_CAPABILITY("mutex") CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() ZELMAR_ACQUIRE() { m_mutex.lock(); }
    void Leave() ZELMAR_RELEASE() { m_mutex.unlock(); }
    // Enters when no other thread holds the section; never blocks.
    bool TryEnter() ZELMAR_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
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
