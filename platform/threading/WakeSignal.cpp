#include "platform/threading/WakeSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace kernel {
namespace {

// How long a thread watches its count before it sleeps. One HART transaction
// is about five hand-offs; on a quiet machine (Release, median of 3 runs) no
// watch gave 75 us wall and 97 us of process CPU per transaction, 20 us 55 us
// and 133 us, 50 us 40 us and 118 us (before the futex: 44 us and 125 us).
constexpr std::chrono::microseconds kWatch{50};

// Tells the core that this thread only watches a word.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the futex word is the counter itself");

std::uint32_t* Word(std::atomic<std::uint32_t>& count) {
    return reinterpret_cast<std::uint32_t*>(&count);
}

} // namespace

bool WakeSignal::Bump() {
    // Sequentially consistent on both sides: either the sleeper sees the new
    // count before it sleeps, or this sees it sleeping and wakes it.
    m_count.fetch_add(1, std::memory_order_seq_cst);
    return m_sleeping.load(std::memory_order_seq_cst);
}

void WakeSignal::Wake() {
    syscall(SYS_futex, Word(m_count), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WakeSignal::SleepWhile(std::uint32_t seen, std::optional<std::chrono::nanoseconds> timeout) {
    timespec relative{};
    if (timeout) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*timeout);
        relative.tv_sec = static_cast<time_t>(seconds.count());
        relative.tv_nsec = static_cast<long>((*timeout - seconds).count());
    }
    // A hand-off answered within the watch costs neither side a sleep and a
    // wake-up; longer waits block. Not marked as sleeping while it watches, so
    // a notifier makes no system call.
    const auto watchEnd = std::chrono::steady_clock::now() + kWatch;
    while (std::chrono::steady_clock::now() < watchEnd) {
        if (m_count.load(std::memory_order_acquire) != seen)
            return;
        CpuRelax();
    }
    m_sleeping.store(true, std::memory_order_seq_cst);
    // The kernel compares the word with `seen` before it sleeps: a Notify in
    // between makes the call return at once.
    if (m_count.load(std::memory_order_seq_cst) == seen)
        syscall(SYS_futex, Word(m_count), FUTEX_WAIT_PRIVATE, seen, timeout ? &relative : nullptr, nullptr,
                0);
    m_sleeping.store(false, std::memory_order_relaxed);
}

} // namespace kernel
