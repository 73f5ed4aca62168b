/*
 * Counts callers under one mutex; the last to leave wakes WaitUntilNone, whose predicate also
 * handles a count already zero and spurious wake-ups.
 */
#include "framework/foundation/CallCounter.h"

CCallCounter::Scope::Scope(CCallCounter& counter) : m_counter(counter) {
    std::lock_guard lock(m_counter.m_lock);
    ++m_counter.m_callers;
}

CCallCounter::Scope::~Scope() {
    std::lock_guard lock(m_counter.m_lock);
    if (--m_counter.m_callers == 0)
        m_counter.m_none.notify_all();
}

void CCallCounter::WaitUntilNone() {
    std::unique_lock lock(m_lock);
    m_none.wait(lock, [this] { return m_callers == 0; });
}
