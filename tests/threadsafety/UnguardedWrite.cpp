// Planted on purpose: a guarded member written without its lock. The
// threadsafety test builds this file with the project's flags and expects
// the analysis to report the write; it is no part of any program.
#include "platform/threading/Mutex.h"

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

int PlantedUnguardedWrite() {
    Counter counter;
    counter.Increment();
    return counter.Read();
}
