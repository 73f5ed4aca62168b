#pragma once
// The runtime's clock for the DTM fuzz targets: a manual clock that a thread
// of its own moves on many times faster than real time, waking at each step
// the threads whose time-out it reached. A DTM's settle delays and busy retries then pass in a
// fraction of their time, and its time-outs, though still far longer than
// any answer the simulated frame takes, end soon when no answer comes.
// Thread: made and destroyed on one thread; the clock is read from any.
#include "platform/system/Clock.h"

#include <atomic>
#include <thread>

class FastClock {
public:
    FastClock();
    ~FastClock();
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

private:
    ManualClock m_clock;
    ScopedClock m_installed{m_clock};
    std::atomic<bool> m_stop{false};
    std::thread m_pacer;
};
