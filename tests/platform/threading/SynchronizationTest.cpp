#include "platform/threading/Synchronization.h"
#include "fixtures/ThreadCount.h"
#include "fixtures/ThreadEndGate.h"
#include "platform/com/HResult.h"
#include "platform/system/Clock.h"
#include "platform/system/CriticalSection.h"
#include "platform/threading/Kernel.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Closes the handles of one test.
class Handles {
public:
    ~Handles() {
        for (HANDLE h : m_handles)
            CloseHandle(h);
    }
    HANDLE Add(HANDLE h) {
        EXPECT_NE(h, nullptr);
        m_handles.push_back(h);
        return h;
    }

private:
    std::vector<HANDLE> m_handles;
};

// Starts a thread and returns once it sleeps inside a wait, so that a manual
// clock moved afterwards counts against that wait's time-out.
HANDLE StartAsleep(std::function<DWORD()> body, DWORD* threadId = nullptr) {
    DWORD id = 0;
    HANDLE thread = StartThread(std::move(body), &id);
    while (!IsThreadAsleep(id))
        Sleep(0);
    if (threadId)
        *threadId = id;
    return thread;
}

// Runs a body on a new thread and waits for its end.
DWORD RunThread(std::function<DWORD()> body) {
    HANDLE thread = StartThread(std::move(body));
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    CloseHandle(thread);
    return exitCode;
}

enum Kind { kAuto, kManual };
struct EventSpec {
    Kind kind;
    bool signalled;
};
struct WaitCase {
    const char* name;
    std::vector<EventSpec> events;
    bool waitAll;
    DWORD expected;
    std::vector<bool> signalledAfter;
};

TEST(Wait, PriorityAndResetRules) {
    const WaitCase cases[] = {
        {"lowest signalled index wins",
         {{kAuto, false}, {kAuto, true}, {kAuto, true}},
         false,
         1,
         {false, false, true}},
        {"only the winning auto event resets", {{kAuto, true}, {kAuto, true}}, false, 0, {false, true}},
        {"manual event stays set", {{kManual, true}, {kAuto, true}}, false, 0, {true, true}},
        {"nothing signalled times out",
         {{kAuto, false}, {kManual, false}},
         false,
         WAIT_TIMEOUT,
         {false, false}},
        {"all: every auto event resets",
         {{kAuto, true}, {kManual, true}, {kAuto, true}},
         true,
         0,
         {false, true, false}},
        {"all: one missing takes nothing",
         {{kAuto, true}, {kAuto, false}},
         true,
         WAIT_TIMEOUT,
         {true, false}},
    };
    for (const auto& c : cases) {
        Handles handles;
        std::vector<HANDLE> events;
        for (const auto& e : c.events)
            events.push_back(handles.Add(CreateEvent(nullptr, e.kind == kManual, e.signalled, nullptr)));
        EXPECT_EQ(WaitForMultipleObjects(DWORD(events.size()), events.data(), c.waitAll, 0), c.expected)
            << c.name;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0, c.signalledAfter[i])
                << c.name << " #" << i;
        }
    }
}

TEST(Wait, BadArgumentsFailCleanly) {
    Handles handles;
    HANDLE event = handles.Add(CreateEvent(nullptr, TRUE, TRUE, nullptr));
    HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    EXPECT_TRUE(CloseHandle(closed));
    EXPECT_FALSE(CloseHandle(closed));
    const HANDLE twice[] = {event, event};
    const HANDLE withClosed[] = {event, closed};
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, event);

    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, withClosed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(DWORD(tooMany.size()), tooMany.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(closed));
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(CreateEvent(nullptr, TRUE, TRUE, L"named"), nullptr);
}

TEST(Wait, WakesWhenAnotherThreadSignals) {
    Handles handles;
    HANDLE event = handles.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    HANDLE thread =
        handles.Add(StartThread([event]() -> DWORD { return WaitForSingleObject(event, INFINITE); }));
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the waiter took the auto-reset event";
}

// A token passed round a ring of threads, by turns as an event and as a
// thread message. Each thread wakes the next and at once waits again, so a
// wake-up lost between a thread's look at its queue and its sleep stops the
// ring; the bounded waits then report it instead of hanging.
TEST(Wait, ARingOfHandOffsLosesNoWakeUp) {
    constexpr DWORD kThreads = 4;
    constexpr int kRounds = 3000;
    Handles handles;
    std::vector<HANDLE> events;
    for (DWORD i = 0; i < kThreads; ++i)
        events.push_back(handles.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr)));
    // Read by the threads only once the token, sent after every start, reached them.
    std::vector<DWORD> ids(kThreads);
    std::vector<HANDLE> threads;
    for (DWORD i = 0; i < kThreads; ++i) {
        threads.push_back(handles.Add(StartThread(
            [&, i]() -> DWORD {
                const DWORD next = (i + 1) % kThreads;
                for (int round = 0; round < kRounds; ++round) {
                    const DWORD woken =
                        MsgWaitForMultipleObjects(1, &events[i], FALSE, 10000, QS_POSTMESSAGE);
                    MSG msg;
                    if (woken == WAIT_OBJECT_0 + 1 && !PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                        return 2;
                    if (woken != WAIT_OBJECT_0 && woken != WAIT_OBJECT_0 + 1)
                        return 1;
                    // The last hand-off may find the next thread gone.
                    if (round % 2)
                        PostThreadMessage(ids[next], WM_USER, 0, 0);
                    else
                        SetEvent(events[next]);
                }
                return 0;
            },
            &ids[i])));
    }
    SetEvent(events[0]);
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        DWORD exitCode = 1;
        EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
}

TEST(Mutex, RecursiveAndOnlyOwnerReleases) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(RunThread([mutex]() -> DWORD { return ReleaseMutex(mutex); }), DWORD(FALSE));
    EXPECT_EQ(RunThread([mutex] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(RunThread([mutex] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT)
        << "still held once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
}

TEST(Mutex, TimedWaitTimesOut) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, TRUE, nullptr));
    EXPECT_EQ(RunThread([mutex] { return WaitForSingleObject(mutex, 30); }), WAIT_TIMEOUT);

    // On a manual clock the time-out comes exactly when time is advanced.
    ManualClock clock;
    ScopedClock scoped(clock);
    HANDLE waiter = handles.Add(StartAsleep([mutex] { return WaitForSingleObject(mutex, 500); }));
    clock.Advance(499);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
    clock.Advance(1);
    ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(waiter, &exitCode);
    EXPECT_EQ(exitCode, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutex, AbandonedByEndedThreadGoesToNextWaiter) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, FALSE, nullptr));
    HANDLE event = handles.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(RunThread([mutex] { return WaitForSingleObject(mutex, 0); }), WAIT_OBJECT_0);

    const HANDLE both[] = {event, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    // The new owner holds it normally: no second abandonment, recursion works.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(RunThread([mutex] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));

    // A waiter blocked while the owner ends is woken with the abandonment.
    HANDLE owned = handles.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE finish = handles.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE owner = handles.Add(StartThread([=] {
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(owned);
        return WaitForSingleObject(finish, INFINITE);
    }));
    ASSERT_EQ(WaitForSingleObject(owned, 10000), WAIT_OBJECT_0);
    HANDLE waiter = handles.Add(StartThread([mutex] { return WaitForSingleObject(mutex, INFINITE); }));
    SetEvent(finish);
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(waiter, &exitCode);
    EXPECT_EQ(exitCode, WAIT_ABANDONED_0);
    EXPECT_EQ(WaitForSingleObject(owner, 10000), WAIT_OBJECT_0);
}

TEST(Mutex, WaitAllTakesEverythingAtOnceOrNothing) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, FALSE, nullptr));
    HANDLE event = handles.Add(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    HANDLE holding = handles.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE release = handles.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    HANDLE holder = handles.Add(StartThread([=] {
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(holding);
        WaitForSingleObject(release, INFINITE);
        return DWORD(ReleaseMutex(mutex));
    }));
    ASSERT_EQ(WaitForSingleObject(holding, 10000), WAIT_OBJECT_0);
    const HANDLE both[] = {event, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the event was not taken alone";
    SetEvent(event);
    SetEvent(release);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
}

// Per-thread data a library frees when its thread ends, after the start
// routine has returned; slow, so a handle signalled too early shows.
std::atomic<bool> g_perThreadDataFreed{false};
struct SlowPerThreadData {
    bool used = false;
    bool announce = false; // to stderr, for a process that exits meanwhile
    ~SlowPerThreadData() {
        if (!used)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_perThreadDataFreed = true;
        if (announce)
            std::fprintf(stderr, "per-thread data freed\n");
    }
};
thread_local SlowPerThreadData t_perThreadData;

TEST(Thread, HandleIsSignalledOnlyOnceThePerThreadDataIsGone) {
    EXPECT_EQ(RunThread([] {
                  t_perThreadData.used = true;
                  return DWORD(7);
              }),
              7u);
    EXPECT_TRUE(g_perThreadDataFreed);
}

// Set by the first thread-local destructor of a thread: its start routine has returned.
std::atomic<bool> g_routineReturned{false};
struct ReturnMarker {
    ~ReturnMarker() { g_routineReturned = true; }
};

[[noreturn]] void ExitWhileAThreadEnds() {
    CloseHandle(StartThread([] {
        t_perThreadData.used = true;
        t_perThreadData.announce = true;
        thread_local ReturnMarker marker; // made after the data, so destroyed before it
        static_cast<void>(marker);
        return DWORD(0);
    }));
    while (!g_routineReturned)
        std::this_thread::yield();
    std::exit(0);
}

// Nobody waits for the thread, yet exit does not cut its end short.
TEST(Thread, ExitWaitsForAThreadThatHasEnded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAThreadEnds(), ::testing::ExitedWithCode(0), "per-thread data freed");
}

// Threads the process runs once the runtime's first thread was joined: the
// runtime's own among them.
std::size_t g_threadsAfterTheFirst = 0;

[[noreturn]] void ExitAfterAThreadEnded() {
    // Registered before the runtime starts, so it runs after the runtime's exit work.
    std::atexit([] {
        if (fixtures::ThreadCount() < g_threadsAfterTheFirst)
            std::fprintf(stderr, "the runtime's threads have ended\n");
    });
    EXPECT_EQ(RunThread([] { return DWORD(0); }), 0u);
    g_threadsAfterTheFirst = fixtures::ThreadCount();
    std::exit(0);
}

// A process exits with no thread of the runtime left running; a thread
// sanitizer waits a second at exit while one is.
TEST(Thread, NoThreadOfTheRuntimeOutlivesExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitAfterAThreadEnded(), ::testing::ExitedWithCode(0), "the runtime's threads have ended");
}

// A thread started and ended during static destruction, once the runtime's
// exit work is done: its handle is still signalled with its exit code, and
// its module's lock goes with it.
[[noreturn]] void StartAThreadAfterTheRuntimesExitWork() {
    // Registered before the runtime starts, so it runs after the runtime's exit work.
    std::atexit([] {
        const HANDLE thread = StartThread([] { return DWORD(5); });
        DWORD code = 0;
        const DWORD waited = WaitForSingleObject(thread, 5000);
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        std::fprintf(stderr, "waited %u, code %u, locks %ld\n", static_cast<unsigned>(waited),
                     static_cast<unsigned>(code), static_cast<long>(ThisModule().LockCount()));
    });
    EXPECT_EQ(RunThread([] { return DWORD(0); }), 0u);
    std::exit(0);
}

TEST(Thread, AThreadStartedDuringStaticDestructionEndsAndLetsGoOfItsModule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAThreadAfterTheRuntimesExitWork(), ::testing::ExitedWithCode(0),
                "waited 0, code 5, locks 0");
}

class Counter {
public:
    DWORD Run() { return ++m_runs + 41; }
    int m_runs = 0;
};

TEST(Thread, StartsMemberFunctionsWithIdsAndExitCodes) {
    Counter counter;
    DWORD id = 0;
    HANDLE thread = StartThread(&counter, &Counter::Run, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(counter.m_runs, 1);
    CloseHandle(thread);

    EXPECT_EQ(StartThread(static_cast<Counter*>(nullptr), &Counter::Run, &id), nullptr);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    EXPECT_EQ(RunThread([] {
                  throw 1;
                  return DWORD(0);
              }),
              DWORD(E_UNEXPECTED));
}

// A library may be unloaded at the first S_OK of its CanUnloadNow: a thread
// it started keeps its module in use until the runtime has joined it, not
// only until its body has returned.
TEST(Thread, KeepsItsModuleInUseUntilItHasBeenJoined) {
    ComModule own;
    const struct {
        const char* starter;
        ComModule& module;
        std::function<HANDLE()> start;
    } cases[] = {
        {"StartModuleThread", own, [&] { return StartModuleThread(own, [] { return DWORD(0); }); }},
        {"StartThread", ThisModule(), [] { return StartThread([] { return DWORD(0); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starter);
        const LONG locks = c.module.LockCount();
        fixtures::ThreadEndGate gate;
        const HANDLE thread = c.start();
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(gate.WaitUntilHeld());
        EXPECT_EQ(c.module.LockCount(), locks + 1) << "held at its end, the thread still runs";
        gate.Open();
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(c.module.LockCount(), locks);
        CloseHandle(thread);
    }
}

TEST(Clock, ManualClockDrivesTickCountAndSleep) {
    ManualClock clock(0xFFFFFFF0u);
    ScopedClock scoped(clock);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    clock.Advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u) << "the tick count wraps";

    HANDLE sleeper = StartAsleep([] {
        Sleep(100);
        return DWORD(0);
    });
    clock.Advance(99);
    EXPECT_EQ(WaitForSingleObject(sleeper, 0), WAIT_TIMEOUT);
    clock.Advance(1);
    EXPECT_EQ(WaitForSingleObject(sleeper, INFINITE), WAIT_OBJECT_0);
    CloseHandle(sleeper);
}

// How often the thread was notified so far: each notification counts once on its wake-up.
std::uint32_t Notifications(DWORD threadId) {
    const kernel::KernelLock lock;
    return kernel::TheKernel().threads.at(threadId)->wake.Count();
}

TEST(Clock, MovingTheClockWakesOnlyTheSleepersWhoseTimeCame) {
    Handles handles;
    HANDLE never = handles.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    ManualClock clock;
    ScopedClock scoped(clock);
    DWORD waiterId = 0;
    DWORD sleeperId = 0;
    HANDLE waiter =
        handles.Add(StartAsleep([never] { return WaitForSingleObject(never, INFINITE); }, &waiterId));
    HANDLE sleeper = handles.Add(StartAsleep(
        [] {
            Sleep(100);
            return DWORD(0);
        },
        &sleeperId));
    const std::uint32_t waiterBefore = Notifications(waiterId);
    const std::uint32_t sleeperBefore = Notifications(sleeperId);
    for (int i = 0; i < 99; ++i)
        clock.Advance(1);
    EXPECT_EQ(Notifications(waiterId), waiterBefore) << "a wait without a time-out was woken";
    EXPECT_EQ(Notifications(sleeperId), sleeperBefore) << "a sleep was woken before its time";
    clock.Advance(1);
    EXPECT_EQ(WaitForSingleObject(sleeper, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Notifications(waiterId), waiterBefore) << "a wait without a time-out was woken";
    SetEvent(never);
    EXPECT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
}

// Whether the thread ends within some seconds of real time, whatever clock
// the runtime uses.
bool EndsWithinRealSeconds(HANDLE thread, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sleepers on many threads, several with one deadline and some starting
// while two threads move the clock, each wake once the clock reached their
// deadline and never before. A sleeper the last move failed to wake would
// sleep on for its whole time-out in real time.
TEST(Clock, ManySleepersWakeWhenTheClockReachesThemWhileOthersMoveIt) {
    constexpr DWORD kDurations[] = {20000, 20000, 20000, 40000, 40000, 60000, 60000, 60000, 100, 1};
    constexpr std::size_t kCount = std::size(kDurations);
    ManualClock clock;
    ScopedClock scoped(clock);
    Handles handles;
    std::vector<std::uint64_t> slept(2 * kCount); // each written by its sleeper before it ends
    std::vector<std::pair<HANDLE, DWORD>> sleepers;
    const auto start = [&](std::size_t i) {
        DWORD id = 0;
        HANDLE thread = StartThread(
            [&slept, i, duration = kDurations[i % kCount]] {
                const std::uint64_t from = ClockTime();
                Sleep(duration);
                slept[i] = ClockTime() - from;
                return DWORD(0);
            },
            &id);
        sleepers.emplace_back(handles.Add(thread), id);
    };
    for (std::size_t i = 0; i < kCount; ++i)
        start(i);
    std::vector<std::thread> movers;
    for (int m = 0; m < 2; ++m) {
        movers.emplace_back([&clock] {
            for (int step = 0; step < 400; ++step)
                clock.Advance(100);
        });
    }
    for (std::size_t i = kCount; i < 2 * kCount; ++i)
        start(i);
    for (std::thread& mover : movers)
        mover.join();
    // One move past every deadline, once each sleeper has ended or sleeps.
    for (const auto& [thread, id] : sleepers) {
        while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT && !IsThreadAsleep(id))
            std::this_thread::yield();
    }
    clock.Advance(60000);
    for (std::size_t i = 0; i < sleepers.size(); ++i) {
        ASSERT_TRUE(EndsWithinRealSeconds(sleepers[i].first, 10)) << i;
        EXPECT_GE(slept[i], kDurations[i % kCount]) << i;
    }
}

TEST(Clock, WaitsAndTimersKeepTheirRemainingTimeWhenTheClockIsReplaced) {
    Handles handles;
    HANDLE never = handles.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    // Started on the steady clock, far ahead of the manual clock that follows.
    HANDLE waiter = handles.Add(StartAsleep([never] { return WaitForSingleObject(never, 5000); }));
    const UINT_PTR timer = SetTimer(nullptr, 0, 5000, nullptr);
    {
        ManualClock clock(7);
        ScopedClock scoped(clock);
        clock.Advance(1000);
        EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT) << "the wait ended early";
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "the timer fired early";
        clock.Advance(4000);
        ASSERT_TRUE(EndsWithinRealSeconds(waiter, 10)) << "the wait still counts on the replaced clock";
        DWORD exitCode = 0;
        GetExitCodeThread(waiter, &exitCode);
        EXPECT_EQ(exitCode, WAIT_TIMEOUT);
        EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
            << "the timer still counts on the replaced clock";

        // The other way round: from a manual clock far ahead back to the steady clock.
        clock.Advance(std::uint64_t{1} << 40);
        waiter = handles.Add(StartAsleep([never] { return WaitForSingleObject(never, 30); }));
    }
    EXPECT_TRUE(EndsWithinRealSeconds(waiter, 10)) << "the wait counts on the replaced clock";
    KillTimer(nullptr, timer);
}

// Enters the section twice and leaves it early, twice: re-entry is what the
// thread-safety analysis cannot model, so this is checked at run time only.
template <class TryFromOtherThread>
void NestAndUnlockEarly(CriticalSection& section,
                        TryFromOtherThread tryFromOtherThread) ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
    CriticalSectionGuard outer(section);
    {
        CriticalSectionGuard inner(section);
        EXPECT_FALSE(tryFromOtherThread());
    }
    EXPECT_FALSE(tryFromOtherThread());
    outer.Unlock();
    EXPECT_TRUE(tryFromOtherThread());
    outer.Unlock();
}

TEST(CriticalSection, RecursiveWithEarlyUnlock) {
    CriticalSection section;
    std::atomic<bool> free{false};
    const auto tryFromOtherThread = [&] {
        RunThread([&] {
            free = false;
            if (section.TryEnter()) {
                free = true;
                section.Leave();
            }
            return DWORD(0);
        });
        return free.load();
    };
    NestAndUnlockEarly(section, tryFromOtherThread);
    EXPECT_TRUE(tryFromOtherThread());
}

// Waits on an event when destroyed, as the destructors of static objects
// that hold threads and waits (a DTM's communication) do at exit.
struct WaitsWhenDestroyed {
    ~WaitsWhenDestroyed() {
        const HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        std::fprintf(stderr, "waited %u\n", static_cast<unsigned>(WaitForSingleObject(event, 1)));
        CloseHandle(event);
    }
};

[[noreturn]] void ExitWithAStaticThatWaits() {
    GetCurrentThreadId();
    static WaitsWhenDestroyed object;
    std::exit(0);
}

// Exit destroys the main thread's thread-local objects before the static ones.
TEST(Thread, StaticDestructorsUseTheRuntimeAfterTheThreadLocalOnesWent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithAStaticThatWaits(), ::testing::ExitedWithCode(0), "waited 258");
}

} // namespace
