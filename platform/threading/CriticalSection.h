#pragma once
// Recursive lock in the style of the original critical section, and its
// scope guard. The section belongs to the object whose data it guards.
#include "platform/system/Types.h"

#include <mutex>

// A recursive lock: the owning thread may enter it again and must leave it as
// often as it entered. Thread: any.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    // Enters when no other thread holds the section; never blocks.
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a section for one scope; Unlock leaves it early, and only once.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(&section) { m_section->Enter(); }
    ~CriticalSectionGuard() { Unlock(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

    void Unlock() {
        if (m_section) {
            m_section->Leave();
            m_section = nullptr;
        }
    }

private:
    CriticalSection* m_section; // not owned; null once left
};

// The original entry points, for code written against them. Construction and
// destruction of the object do the work of initialising and deleting it.
using CRITICAL_SECTION = CriticalSection;
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* section) {
    section->Enter();
}
inline void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->Leave();
}
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return section->TryEnter() ? TRUE : FALSE;
}
