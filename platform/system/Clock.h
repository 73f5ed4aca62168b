#pragma once
// The clock behind tick counts, timers, wait time-outs and Sleep. The default
// is the steady clock; tests install a ManualClock so that time only moves
// when they say so and timers fire deterministically.
//
// Deadlines are kept on the clock time (ClockTime), which follows the current
// clock but continues from where it stood when a clock replaces another: a
// wait or timer started before the replacement keeps its remaining time and
// counts it down on the new clock.
#include "platform/system/Types.h"

#include <atomic>
#include <cstdint>

// A time-out that never ends.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Milliseconds on a monotonic scale. Implementations are called from any thread.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint64_t Now() const = 0;
};

// A clock that moves only through Advance. Advancing wakes the threads whose
// time-out expired or timer is due, so that they notice it at once.
// Thread: any; the time is atomic.
class ManualClock : public IClock {
public:
    explicit ManualClock(std::uint64_t start = 0) : m_now(start) {}
    std::uint64_t Now() const override { return m_now.load(); }
    void Advance(std::uint64_t milliseconds);

private:
    std::atomic<std::uint64_t> m_now;
};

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

// Milliseconds of the current clock on one unbroken scale: it moves exactly
// as the current clock does and never jumps when a clock is replaced. Every
// deadline of the runtime is taken on this scale.
std::uint64_t ClockTime();

// Called (on the thread that moved or replaced the clock) after a manual
// clock moved or the clock was replaced, so that sleeping threads look at
// their deadlines again. The runtime's thread layer installs it once.
using ClockChangeListener = void (*)();
void SetClockChangeListener(ClockChangeListener listener);

// 32-bit milliseconds of the current clock; wraps after about 49.7 days.
DWORD GetTickCount();
