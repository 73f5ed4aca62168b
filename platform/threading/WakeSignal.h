#pragma once
// A thread's wake-up: a counter that other threads bump and the owner thread
// sleeps on in the operating system (a futex on Linux). The owner reads the
// count while it still sees the state it waits for, then sleeps only if the
// count has not moved; so no wake-up is lost between its look and its sleep,
// and no lock is held while it sleeps. Notifying a thread that is awake costs
// one atomic increment, no system call.
// Thread: Bump and Wake from any thread; Count and SleepWhile from the owner only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kernel {

class WakeSignal {
public:
    // Counts a notification; true when the owner sleeps and needs a Wake.
    bool Bump();
    void Wake();
    std::uint32_t Count() const { return m_count.load(std::memory_order_acquire); }
    // Sleeps while the count is still `seen`, at most `timeout` (none: no limit).
    // May return early; the caller looks again.
    void SleepWhile(std::uint32_t seen, std::optional<std::chrono::nanoseconds> timeout);

private:
    std::atomic<std::uint32_t> m_count{0};
    std::atomic<bool> m_sleeping{false};
};

} // namespace kernel
