/*
 * Runs the progress ticker on a manual clock and checks the percentages, titles and visibility
 * flags that a recording sink received from it. A test starts a run, waits until the expected
 * reports have arrived and the ticker's thread is asleep, and then advances the clock by one
 * interval. That order makes the report sequences exact, because time cannot pass while the ticker
 * is still working. Waiting for the other thread is done in real time with a deadline, so a ticker
 * that hangs fails the test instead of blocking it.
 */
#include "framework/foundation/ProgressTicker.h"
#include "framework/foundation/BaseException.h"

#include "framework/FrameworkDoubles.h"
#include "platform/system/Clock.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
// Polls in real time (the ticker runs on a manual clock), at most ten seconds.
template <class Condition> bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using Progress = test::RecordingNotification::Progress;

// A ticker on a manual clock: time moves only when the test says so.
class ProgressTickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback counts completed runs, which lets the tests tell a run that reached its end
        // from one that was stopped.
        ASSERT_TRUE(m_ticker.Initialize(
            &m_sink, [this] { ++m_completions; }, true));
    }

    // Waits until `count` reports arrived and the ticker sleeps in its next wait.
    void AwaitReports(std::size_t count) {
        // A failed ASSERT returns from this helper but not from the calling test, so the test goes
        // on to its later checks.
        ASSERT_TRUE(m_sink.WaitFor([count](const auto& reports) { return reports.size() >= count; }))
            << "expected " << count << " reports";
        // The report alone is not enough: the next Tick must fall into a wait that has already
        // begun, or the following report could be missed.
        ASSERT_TRUE(Eventually([this] { return IsThreadAsleep(m_ticker.GetThreadId()); }));
    }
    void Tick(std::uint64_t milliseconds) { m_clock.Advance(milliseconds); }
    std::vector<SHORT> Percentages() const {
        std::vector<SHORT> values;
        for (const auto& report : m_sink.Reports())
            values.push_back(report.percentage);
        return values;
    }

    // Declaration order matters: the clock exists before the scope that installs it, and the
    // ticker, declared last, is destroyed first, while the sink, counter and clock it uses still
    // exist.
    ManualClock m_clock;
    ScopedClock m_useClock{m_clock};
    test::RecordingNotification m_sink;
    std::atomic<int> m_completions{0};
    CProgressTickerImpl m_ticker;
};

TEST_F(ProgressTickerTest, SteppedRunCyclesUntilStopped) {
    // The type of the second argument selects the overload: SHORT is a step in percent, DWORD a
    // duration in milliseconds.
    ASSERT_TRUE(m_ticker.RunProgress(500, SHORT{30}, L"Closing"));
    EXPECT_EQ(m_ticker.GetState(), CProgressTicker::kSteppedRun);
    AwaitReports(1);
    for (std::size_t n = 2; n <= 6; ++n) {
        Tick(500);
        AwaitReports(n);
    }
    EXPECT_EQ(m_ticker.StopProgress(false), CProgressTicker::kIdle);
    // The fifth report would be 4 * 30 = 120 and is capped at 100. The next cycle goes on with 30,
    // not 0, and the last 100 comes from StopProgress.
    EXPECT_EQ(Percentages(), (std::vector<SHORT>{0, 30, 60, 90, 100, 30, 100}));
    const auto reports = m_sink.Reports();
    // The last report is left out because it is the one that hides the progress. Writing i + 1 <
    // size keeps an empty list from wrapping the unsigned bound.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].title, L"Closing");
        EXPECT_TRUE(reports[i].show);
    }
    EXPECT_EQ(reports.back(), (Progress{L"Closing", 100, false}));
    EXPECT_EQ(m_completions, 0);
}

// A step that divides 100 evenly reports 100 once before the cycle restarts: eleven reports from 0
// to 100, the twelfth is 10, and the stop adds a thirteenth.
TEST_F(ProgressTickerTest, SteppedRunWithStepTenReachesHundredAndStartsOver) {
    ASSERT_TRUE(m_ticker.RunProgress(500, SHORT{10}, L"t"));
    AwaitReports(1);
    for (std::size_t n = 2; n <= 12; ++n) {
        Tick(500);
        AwaitReports(n);
    }
    m_ticker.StopProgress(true);
    EXPECT_EQ(Percentages(), (std::vector<SHORT>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 100}));
}

TEST_F(ProgressTickerTest, TimedRunReportsItsShareThenCompletes) {
    ASSERT_TRUE(m_ticker.RunProgress(500, DWORD{2000}, L"t"));
    EXPECT_EQ(m_ticker.GetState(), CProgressTicker::kTimedRun);
    AwaitReports(1);
    for (std::size_t n = 2; n <= 4; ++n) {
        Tick(500);
        AwaitReports(n);
    }
    Tick(500);
    // AwaitReports is not used for the last tick, because the run ends there and the state is what
    // has to settle. The fifth report may be seen before the state turns idle, hence the separate
    // poll.
    ASSERT_TRUE(m_sink.WaitFor([](const auto& reports) { return reports.size() == 5; }));
    ASSERT_TRUE(Eventually([this] { return m_ticker.GetState() == CProgressTicker::kIdle; }));
    EXPECT_EQ(Percentages(), (std::vector<SHORT>{0, 25, 50, 75, 100}));
    EXPECT_FALSE(m_sink.Reports().back().show);
    // Read without waiting, so the callback has to have run by the time the state reads idle.
    EXPECT_EQ(m_completions, 1);
}

TEST_F(ProgressTickerTest, TimedRunRoundsToTheNearestPercent) {
    // The ticks add up to 301 and 601 ms of 900. Cutting off the fraction would give 66 for the
    // second share, so the expected 67 proves the rounding.
    ASSERT_TRUE(m_ticker.RunProgress(300, DWORD{900}, L"t"));
    AwaitReports(1);
    Tick(301); // 33.4 %
    AwaitReports(2);
    Tick(300); // 601 of 900: 66.8 %
    AwaitReports(3);
    m_ticker.StopProgress(false);
    EXPECT_EQ(Percentages(), (std::vector<SHORT>{0, 33, 67, 100}));
    EXPECT_EQ(m_completions, 0); // a stopped run does not complete
}

// A stop requested while idle is remembered: the next run reports 0 and then the hidden 100
// without the clock having moved.
TEST_F(ProgressTickerTest, StopWhileIdleEndsTheNextRunAtOnce) {
    EXPECT_EQ(m_ticker.StopProgress(false), CProgressTicker::kIdle);
    ASSERT_TRUE(m_ticker.RunProgress(500, SHORT{10}, L"t"));
    ASSERT_TRUE(m_sink.WaitFor([](const auto& reports) { return reports.size() == 2; }));
    ASSERT_TRUE(Eventually([this] { return m_ticker.GetState() == CProgressTicker::kIdle; }));
    EXPECT_EQ(m_sink.Reports(), (std::vector<Progress>{{L"t", 0, true}, {L"t", 100, false}}));
}

TEST_F(ProgressTickerTest, RefusesWhileRunningAndChecksTheStep) {
    ASSERT_TRUE(m_ticker.RunProgress(500, SHORT{100}, L"first"));
    EXPECT_FALSE(m_ticker.RunProgress(500, SHORT{10}, L"second"));
    EXPECT_FALSE(m_ticker.RunProgress(500, DWORD{1000}, L"second"));
    try {
        // The step is checked before the running state, since a valid step is refused with false
        // here while 101 throws.
        m_ticker.RunProgress(500, SHORT{101}, L"second");
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetCode(), ErrorCode::kInvalidArgument);
        EXPECT_EQ(e.GetDetails(), L"dwPercentStep=101");
    }
    AwaitReports(1);
    Tick(500);
    AwaitReports(2);
    m_ticker.StopProgress(false);
    EXPECT_EQ(m_sink.Reports().front().title, L"first");
    // The second 100 is the closing report of the stop, sent although the run already stood at
    // 100.
    EXPECT_EQ(Percentages(), (std::vector<SHORT>{0, 100, 100}));
    // The ticker is idle by now, so this refusal is due to the duration itself and not to a run in
    // progress.
    EXPECT_FALSE(m_ticker.RunProgress(500, DWORD{0xFFFFFFFF}, L"endless"));
    EXPECT_EQ(m_ticker.GetState(), CProgressTicker::kIdle);
}

TEST_F(ProgressTickerTest, TerminateEndsTheThreadAndRunsAreRefusedAfterwards) {
    ASSERT_TRUE(m_ticker.RunProgress(500, SHORT{10}, L"t"));
    AwaitReports(1);
    // Ending the thread in the middle of a run still sends the closing hidden report, which is
    // checked below after a second, harmless call.
    m_ticker.Terminate();
    EXPECT_EQ(m_ticker.GetState(), CProgressTicker::kNotInitialized);
    EXPECT_EQ(m_ticker.GetThreadId(), 0u);
    m_ticker.Terminate();
    EXPECT_EQ(m_sink.Reports().back(), (Progress{L"t", 100, false}));
    EXPECT_THROW(m_ticker.RunProgress(500, SHORT{10}, L"t"), CBaseException);
    EXPECT_THROW(m_ticker.RunProgress(500, DWORD{1000}, L"t"), CBaseException);
    // It can be started again.
    ASSERT_TRUE(m_ticker.Initialize(&m_sink, nullptr, false));
    // Initialize also accepts a null completion callback.
    EXPECT_EQ(m_ticker.GetState(), CProgressTicker::kIdle);
}

// Without initialization RunProgress throws, while StopProgress and Terminate return normally.
// Leaving the test deletes the object through the interface pointer, which needs a virtual
// destructor there.
TEST(ProgressTicker, NotInitialisedRefusesRunsAndIsDeletedThroughItsInterface) {
    std::unique_ptr<CProgressTicker> ticker = CreateProgressTicker();
    EXPECT_EQ(ticker->GetState(), CProgressTicker::kNotInitialized);
    try {
        ticker->RunProgress(500, SHORT{10}, L"t");
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetCode(), ErrorCode::kClassNotInitialized);
        EXPECT_EQ(e.GetDetails(), L"");
    }
    EXPECT_EQ(ticker->StopProgress(false), CProgressTicker::kNotInitialized);
    ticker->Terminate();
}
} // namespace
