/*
 * Enters a critical section on construction and leaves it on destruction. Clearing the pointer in
 * Unlock turns the destructor's second call into a no-op, and a null section locks nothing.
 */
#include "framework/foundation/AutoLock.h"

CAutoLock::CAutoLock(CRITICAL_SECTION* section) : m_section(section) {
    Lock();
}

CAutoLock::~CAutoLock() {
    Unlock();
}

void CAutoLock::Lock() {
    if (m_section)
        EnterCriticalSection(m_section);
}

void CAutoLock::Unlock() {
    if (!m_section)
        return;
    LeaveCriticalSection(m_section);
    m_section = nullptr;
}
