/*
 * Reads time through one atomic pointer, where null selects the built-in steady clock. SetClock
 * and Advance store the new state first and wake the threads afterwards, so a woken waiter reads
 * the new time.
 */
#include "platform/threading/Clock.h"

#include "platform/threading/Kernel.h"

#include <chrono>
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

IClock& TheSteadyClock() {
    // Never destroyed: threads may read the clock during static destruction.
    alignas(SteadyClock) static unsigned char storage[sizeof(SteadyClock)];
    static IClock* clock = new (storage) SteadyClock;
    return *clock;
}

std::atomic<IClock*> g_clock{nullptr};

} // namespace

void ManualClock::Advance(std::uint64_t milliseconds) {
    m_now.fetch_add(milliseconds);
    kernel::WakeAllThreads();
}

IClock& CurrentClock() {
    // Loaded once, so a concurrent SetClock cannot put a null between the test and the use.
    IClock* clock = g_clock.load();
    return clock ? *clock : TheSteadyClock();
}

IClock* SetClock(IClock* clock) {
    IClock* previous = g_clock.exchange(clock);
    // Waiters recompute their deadlines on the new clock.
    kernel::WakeAllThreads();
    return previous;
}

DWORD GetTickCount() {
    // Keeps the low 32 bits: 4294967300 ms reads as 4.
    return static_cast<DWORD>(CurrentClock().Now());
}
