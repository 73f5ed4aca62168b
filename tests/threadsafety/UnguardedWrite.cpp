// Planted on purpose: guarded members written without their lock, one under
// a plain mutex and one under a (re-entrant) critical section. The
// threadsafety test builds this file with the project's flags and expects
// the analysis to report both writes; it is no part of any program.
#include "platform/system/CriticalSection.h"
#include "platform/system/Mutex.h"

class Counter {
public:
    void Increment() { ++m_count; }
    int Read() {
        MutexLock lock(m_lock);
        return m_count;
    }

private:
    Mutex m_lock;
    int m_count ZELMAR_GUARDED_BY(m_lock) = 0;
};

class Journal {
public:
    void Clear() { m_entries = 0; }
    int Read() {
        CriticalSectionGuard guard(m_section);
        return m_entries;
    }

private:
    CriticalSection m_section;
    int m_entries ZELMAR_GUARDED_BY(m_section) = 0;
};

int PlantedUnguardedWrite() {
    Counter counter;
    counter.Increment();
    Journal journal;
    journal.Clear();
    return counter.Read() + journal.Read();
}
