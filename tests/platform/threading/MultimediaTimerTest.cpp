// Periodic timers on the runtime's clock: ticks come when the clock moves a
// period, on the timer's own thread, and end with the kill.
#include "platform/threading/MultimediaTimer.h"
#include "platform/system/Clock.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs periodic timers against a ManualClock, so a tick falls due through Advance and not through
// real waiting. The callback tests pass the address of a TickLog as the timer's user value;
// CountTick casts it back and records each tick, while the test thread polls the count or waits on
// the event. The clock is installed before the timer is set, and the log has to stay alive until
// the timer is killed.
struct TickLog {
    std::atomic<int> ticks{0};
    std::atomic<DWORD> thread{0};
    std::atomic<UINT> killFromTick{0}; // a timer id the tick kills, if set
    HANDLE tickEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ~TickLog() { CloseHandle(tickEvent); }
};

void CountTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto& log = *reinterpret_cast<TickLog*>(user);
    // Stored before the count goes up, so a test that has seen the tick also reads the thread id
    // it left.
    log.thread = GetCurrentThreadId();
    ++log.ticks;
    // The exchange clears the id as it reads it, so only one tick tries the kill.
    if (const UINT id = log.killFromTick.exchange(0)) {
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    }
    // Signalled last: whoever wakes on it finds the count and the kill already done.
    SetEvent(log.tickEvent);
}

// Waits in real time, whatever clock the runtime uses, until the count is reached.
bool ReachesTicks(const TickLog& log, int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.ticks < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(MultimediaTimer, TicksOncePerPeriodOfTheClockOnItsOwnThreadUntilKilled) {
    ManualClock clock(500);
    ScopedClock installed(clock);
    TickLog log;
    const MMRESULT id = timeSetEvent(1000, 500, CountTick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);

    clock.Advance(1000);
    ASSERT_TRUE(ReachesTicks(log, 1));
    EXPECT_NE(log.thread.load(), GetCurrentThreadId());
    // One move from 1500 to 3500 passes two due times, 2500 and 3500, and both must be counted: 1
    // + 2 = 3.
    clock.Advance(2000);
    ASSERT_TRUE(ReachesTicks(log, 3));

    // After the kill no tick comes, however far the clock moves.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    const int ticks = log.ticks;
    clock.Advance(5000);
    EXPECT_EQ(log.ticks.load(), ticks);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimer, SetsAnEventAtEveryTick) {
    ManualClock clock;
    ScopedClock installed(clock);
    HANDLE tick = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const MMRESULT id = timeSetEvent(1000, 500, tick, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 2; ++i) {
        clock.Advance(1000);
        // Waiting before the next move matters, as an auto-reset event would merge two unread
        // ticks into one.
        EXPECT_EQ(WaitForSingleObject(tick, INFINITE), WAIT_OBJECT_0);
    }
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    CloseHandle(tick);
}

TEST(MultimediaTimer, ATickMayKillItsOwnTimer) {
    ManualClock clock;
    ScopedClock installed(clock);
    TickLog log;
    const MMRESULT id = timeSetEvent(1000, 500, CountTick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The id exists only now, and no tick can precede this store because the clock has not moved
    // yet.
    log.killFromTick = id;
    clock.Advance(1000);
    ASSERT_EQ(WaitForSingleObject(log.tickEvent, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    clock.Advance(3000);
    EXPECT_EQ(log.ticks.load(), 1);
}

TEST(MultimediaTimer, RefusesWhatItCannotRun) {
    TickLog log;
    const auto user = reinterpret_cast<DWORD_PTR>(&log);
    EXPECT_EQ(timeSetEvent(1000, 0, CountTick, user, 0), 0u);           // one-shot
    EXPECT_EQ(timeSetEvent(0, 0, CountTick, user, TIME_PERIODIC), 0u);  // no period
    EXPECT_EQ(timeSetEvent(1000, 0, nullptr, user, TIME_PERIODIC), 0u); // no callback
    EXPECT_EQ(timeSetEvent(1000, 0, HANDLE(nullptr), TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
    // Zero is what a refused timeSetEvent returns, so it must never name a timer.
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

} // namespace
