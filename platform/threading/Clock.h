#pragma once
// The clock behind tick counts, timers, wait time-outs and Sleep. The default
// is the steady clock; tests install a ManualClock so that time only moves
// when they say so and timers fire deterministically.
#include "platform/com/Types.h"

#include <atomic>
#include <cstdint>

// Milliseconds on a monotonic scale. Implementations are called from any thread.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint64_t Now() const = 0;
};

// A clock that moves only through Advance. Advancing wakes every waiting
// thread so that expired time-outs and due timers are noticed at once.
// Thread: any; the time is atomic.
class ManualClock : public IClock {
public:
    explicit ManualClock(std::uint64_t start = 0) : m_now(start) {}
    std::uint64_t Now() const override { return m_now.load(); }
    void Advance(std::uint64_t milliseconds);

private:
    std::atomic<std::uint64_t> m_now;
};

// The clock in use. Never null.
IClock& CurrentClock();
// Installs a clock (null restores the steady clock) and returns the previous
// one. The caller keeps the clock alive while it is installed.
IClock* SetClock(IClock* clock);

// Installs a clock for one scope and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(IClock& clock) : m_previous(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClock* m_previous;
};

// 32-bit milliseconds of the current clock; wraps after about 49.7 days.
DWORD GetTickCount();
