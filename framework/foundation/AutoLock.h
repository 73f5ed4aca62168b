#pragma once
#include "platform/system/CriticalSection.h"

// CAutoLock: holds a critical section for one scope; Unlock leaves it early,
// and only once.
// Thread: the thread that created it. Owner: the scope; the section belongs
// to the object whose data it guards.
class CAutoLock {
public:
    explicit CAutoLock(CRITICAL_SECTION* section);
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;
    virtual ~CAutoLock();

    void Unlock();

private:
    void Lock();

    CRITICAL_SECTION* m_section; // not owned; null once released
};
