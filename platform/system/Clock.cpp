#include "platform/system/Clock.h"

#include <chrono>
#include <mutex>
#include <new>

namespace {

class SteadyClock final : public IClock {
public:
    std::uint64_t Now() const override {
        const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
    }
};

// The installed clock and the offset that turns its time into clock time.
// Thread: any; m_mutex guards both and is held while the clock is read, so
// that a clock is never read after SetClock has handed it back.
class ClockState {
public:
    std::uint64_t Now() {
        std::lock_guard lock(m_mutex);
        return Current().Now();
    }
    std::uint64_t Time() {
        std::lock_guard lock(m_mutex);
        return Current().Now() + m_offset; // modulo 2^64, like the offset
    }
    IClock* Replace(IClock* clock) {
        std::lock_guard lock(m_mutex);
        const std::uint64_t time = Current().Now() + m_offset;
        IClock* previous = m_clock;
        m_clock = clock;
        m_offset = time - Current().Now();
        return previous;
    }

private:
    IClock& Current() { return m_clock ? *m_clock : m_steady; }

    std::mutex m_mutex;
    SteadyClock m_steady;
    IClock* m_clock = nullptr;  // null: the steady clock
    std::uint64_t m_offset = 0; // clock time minus the installed clock's time
};

ClockState& State() {
    // Never destroyed: threads may read the clock during static destruction.
    alignas(ClockState) static unsigned char storage[sizeof(ClockState)];
    static ClockState* state = new (storage) ClockState;
    return *state;
}

constinit std::atomic<ClockChangeListener> g_listener{nullptr};

void NotifyChange() {
    if (const ClockChangeListener listener = g_listener.load())
        listener();
}

} // namespace

void ManualClock::Advance(std::uint64_t milliseconds) {
    m_now.fetch_add(milliseconds);
    NotifyChange();
}

IClock* SetClock(IClock* clock) {
    IClock* previous = State().Replace(clock);
    NotifyChange();
    return previous;
}

std::uint64_t ClockTime() {
    return State().Time();
}

void SetClockChangeListener(ClockChangeListener listener) {
    g_listener.store(listener);
}

DWORD GetTickCount() {
    return static_cast<DWORD>(State().Now());
}
