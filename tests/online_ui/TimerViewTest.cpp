/*
 * Checks a timer window that calls its model back for timer messages, and a stopwatch that reads
 * the installed performance counter. Both work on manual clocks that move when the test advances
 * them, so tick counts and seconds can be compared exactly. The fixture creates the view under a
 * reflecting parent and destroys its window again.
 */
#include "online_ui/TimerView.h"
#include "OnlineTesting.h"
#include "platform/threading/Messages.h"
#include "platform/windowing/MessageLoop.h"
#include "ui/framework/FrameTesting.h"

#include <gtest/gtest.h>

namespace {

struct TickCounter final : ICyclicRefresh {
    void RefreshCyclicParameters() override { ++ticks; }
    int ticks = 0;
};

class TimerViewTest : public ::testing::Test {
protected:
    TimerViewTest() { m_view.Create(m_parent.Hwnd()); }
    ~TimerViewTest() override { m_view.DestroyWindow(); }

    // Members are built in this order and destroyed in reverse: the clock is installed before the
    // windows exist, and the model outlives the view that was given its address.
    ManualClock m_clock{1000};
    ScopedClock m_clockScope{m_clock};
    ReflectingParent m_parent;
    TickCounter m_model;
    CTimerView m_view{&m_model};
};

TEST_F(TimerViewTest, StartingAgainKeepsOneTimerWithTheNewPeriodUntilStopped) {
    m_view.StopTimer();
    EXPECT_FALSE(m_view.IsRunning()) << "stopping before a start does nothing";
    m_view.StartTimer(1000);
    m_view.StartTimer(300);
    EXPECT_TRUE(m_view.IsRunning());
    // With a period of 300, ticks fall at 300, 600 and 900; the replaced period of 1000 would have
    // given none.
    AdvanceClock(m_clock, 900);
    EXPECT_EQ(m_model.ticks, 3);
    m_view.StopTimer();
    AdvanceClock(m_clock, 900);
    EXPECT_EQ(m_model.ticks, 3);
    EXPECT_FALSE(m_view.IsRunning());
    EXPECT_FALSE(::IsWindowVisible(m_view.Hwnd())) << "the view is never shown";
}

TEST_F(TimerViewTest, AnyTimerOfTheWindowRefreshes) {
    ::SendMessage(m_view.Hwnd(), WM_TIMER, 7, 0);
    EXPECT_EQ(m_model.ticks, 1);
}

TEST(Stopwatch, StartsNearZeroAndGrowsWithTheCounter) {
    ManualClock clock{5000};
    const ClockCounter counter(clock);
    const ScopedPerformanceCounter installed(&counter);
    CStopwatch stopwatch;
    double seconds = -1.0;
    ASSERT_TRUE(stopwatch.GetElapsedSeconds(seconds));
    EXPECT_EQ(seconds, 0.0);
    // 250 counts at 1000 per second are 0.25 s. Reading does not restart the stopwatch: 1000 more
    // give 1.25, not 1.0.
    clock.Advance(250);
    ASSERT_TRUE(stopwatch.GetElapsedSeconds(seconds));
    EXPECT_DOUBLE_EQ(seconds, 0.25);
    clock.Advance(1000);
    ASSERT_TRUE(stopwatch.GetElapsedSeconds(seconds));
    EXPECT_DOUBLE_EQ(seconds, 1.25);
}

TEST(Stopwatch, WithoutACounterReportsNothingAndLeavesTheOutput) {
    const ScopedPerformanceCounter none(nullptr);
    CStopwatch stopwatch;
    EXPECT_FALSE(stopwatch.Start());
    double seconds = 7.0;
    EXPECT_FALSE(stopwatch.GetElapsedSeconds(seconds));
    EXPECT_EQ(seconds, 7.0);
}

} // namespace
