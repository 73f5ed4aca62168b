// The timed pages: a countdown and a page that reads the device again at
// every tick, both on a manual clock; each ends early on a cancel, and at the
// answer that ends it, without waiting for a tick.
#include "DeviceModel/methods/MethodTestBench.h"

#include "DeviceModel/WorkerThread.h"
#include "platform/system/Clock.h"

#include <atomic>

namespace {

using test::ScriptedUserInterface;
using test::TestMethod;

class TimedBuiltIns : public test::MethodTestBench {
protected:
    // Starts the method on a worker; pages then come as the clock moves.
    void Start(TestMethod& method) {
        m_started = &method;
        m_ended = false;
        m_worker = std::make_unique<test::Worker>([this, &method] {
            method.Execute(L"", L"", nullptr);
            m_ended = true;
        });
    }
    // Waits until the count of pages is reached and the worker waits for the next tick.
    bool ShowsPages(std::size_t count) {
        return test::WaitUntil([&] { return Pages().size() == count && m_worker->IsAsleep(); });
    }
    std::wstring Label(std::size_t page) { return At(Pages().at(page), L"//ControlData/@label"); }
    void Tick() { m_clock.Advance(1000); }
    // A second of the manual clock, again while the worker shows no new page:
    // asleep as it hands a page over, it takes its next deadline only after
    // that, and a tick before it is not one it waits for. A page answered at
    // once may end the method before the worker is seen asleep.
    bool TickUntilPages(std::size_t count) {
        for (int tick = 0; tick < 5; ++tick) {
            Tick();
            if (test::WaitUntil([&] { return Pages().size() == count && (m_worker->IsAsleep() || m_ended); },
                                std::chrono::seconds(2)))
                return true;
        }
        return false;
    }

    ManualClock m_clock{1000};
    ScopedClock m_installed{m_clock};
    std::unique_ptr<test::Worker> m_worker;
    std::atomic<bool> m_ended{false}; // the method started last has returned
};

TEST_F(TimedBuiltIns, ADelayCountsDownOncePerSecond) {
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().Delay(3, L"\nLoop at %{0} mA", {test::kLoopCurrent});
        return std::wstring();
    });
    const std::wstring current = m_device.Primitive(test::kLoopCurrent).GetEngineeringValue();
    Start(method);
    ASSERT_TRUE(ShowsPages(1));
    EXPECT_EQ(Label(0), L"Loop at " + current + L" mA\nDelay for 3 s");
    EXPECT_EQ(At(Pages()[0], L"//OverwriteSize/@controlHeight"), L"60");
    EXPECT_EQ(At(Pages()[0], L"//FdtButtonControl/@tag"), L"cancel");
    EXPECT_EQ(At(Pages()[0], L"//Response/@clicked"), L"cancel");
    for (std::size_t page = 1; page < 3; ++page) {
        ASSERT_TRUE(TickUntilPages(page + 1));
    }
    EXPECT_EQ(Label(2), L"Loop at " + current + L" mA\nDelay for 1 s");
    Tick();
    m_worker->Join();
    EXPECT_TRUE(method.IsLastRunCompleted());
    EXPECT_EQ(Pages().size(), 3u);
}

// A second that passes while the countdown's first page is handed over is
// one of its seconds: whoever sees the page sees its time running.
TEST_F(TimedBuiltIns, ACountdownRunsFromTheMomentItsPageIsShown) {
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().Delay(2, L"Wait", {});
        return std::wstring();
    });
    std::atomic<bool> first{true};
    m_ui.posting = [&](const std::wstring&) {
        if (first.exchange(false))
            Tick();
    };
    Start(method);
    EXPECT_TRUE(test::WaitUntil([&] { return Pages().size() == 2; })) << "the second passed was lost";
    // Its last second; a second lost above needs one more.
    for (int tick = 0; tick < 3 && !m_ended; ++tick) {
        Tick();
        test::WaitUntil([&] { return m_ended.load(); }, std::chrono::seconds(2));
    }
    m_worker->Join();
    m_ui.posting = nullptr;
    EXPECT_TRUE(method.IsLastRunCompleted());
    ASSERT_EQ(Pages().size(), 2u);
    EXPECT_EQ(Label(1), L"Wait\nDelay for 1 s");
}

TEST_F(TimedBuiltIns, ADelayOfNoSecondsShowsItsPageOnce) {
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().Delay(0, L"Wait", {});
        return std::wstring();
    });
    Run(method, L"");
    EXPECT_TRUE(method.IsLastRunCompleted());
    EXPECT_EQ(Pages().size(), 1u);
}

TEST_F(TimedBuiltIns, ACancelOrAnAnswerThatEndsThePageEndsTheTimedWaitWithoutATick) {
    const auto delay = [](TestMethod& m) { m.Library().Delay(60, L"Wait", {}); };
    const auto dynamics = [](TestMethod& m) {
        m.Library().DisplayDynamics(L"Pressure %{0}", {test::kPressureValue});
    };
    struct Case {
        const char* name;
        std::function<void(TestMethod&)> page;
        ScriptedUserInterface::Step answer;
        bool completed;
    };
    const Case cases[] = {
        {"delay, method cancelled", delay, ScriptedUserInterface::CancelMethod(), false},
        {"dynamics, method cancelled", dynamics, ScriptedUserInterface::CancelMethod(), false},
        {"delay, cancel", delay, ScriptedUserInterface::Click(L"cancel"), false},
        {"dynamics, cancel", dynamics, ScriptedUserInterface::Click(L"cancel"), false},
        {"dynamics, ok", dynamics, ScriptedUserInterface::Click(L"ok"), true},
    };
    for (const Case& c : cases) {
        const std::size_t before = Pages().size();
        TestMethod& method = AddMethod(1, L"zero", [&c](TestMethod& m) {
            c.page(m);
            return std::wstring();
        });
        m_ui.Script({c.answer});
        Start(method);
        const bool ended = test::WaitUntil([&] { return m_ended.load(); });
        if (!ended)
            Tick(); // the page missed its answer: the tick ends it, so that the worker can be joined
        m_worker->Join();
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(method.IsLastRunCompleted(), c.completed) << c.name;
        EXPECT_EQ(Pages().size(), before + 1) << c.name;
    }
    EXPECT_TRUE(m_link.m_transmitter.ReceivedCommands().empty());
}

// A method that gives the device back (the way out of a fixed current): a
// cancel, its countdown page's own Cancel or a cancel nobody answers ends
// its countdown early, never its command; a page that would wait for an
// answer after it is not shown. An ordinary method's cancel ends it before
// its command.
TEST_F(TimedBuiltIns, ACancelEndsTheCountdownOfAWayBackButNeverItsCommand) {
    constexpr std::uint8_t kWayBack = 3;
    const ScriptedUserInterface::Step unattended = [this](ScriptedUserInterface&, const std::wstring&) {
        CMethodBase::CancelUnattendedOf(m_started.load(), FailureCause::Released);
    };
    struct Case {
        const char* name;
        bool givesBack;
        ScriptedUserInterface::Step onCountdown;
        bool cancelledBefore; // the cancel came before the countdown began
        std::vector<std::uint8_t> sent;
        std::size_t pages;
    };
    const Case cases[] = {
        {"way back, method cancelled", true, ScriptedUserInterface::CancelMethod(), false, {kWayBack}, 1},
        {"way back, countdown's cancel", true, ScriptedUserInterface::Click(L"cancel"), false, {kWayBack}, 1},
        {"way back, a cancel nobody answers", true, unattended, false, {kWayBack}, 1},
        {"way back, cancelled before its countdown",
         true,
         ScriptedUserInterface::Leave(),
         true,
         {kWayBack},
         0},
        {"ordinary, method cancelled", false, ScriptedUserInterface::CancelMethod(), false, {}, 1},
        {"ordinary, countdown's cancel", false, ScriptedUserInterface::Click(L"cancel"), false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t pages = Pages().size();
        const std::size_t sent = m_link.m_transmitter.ReceivedCommands().size();
        TestMethod& method = AddMethod(1, L"leave_fixed", [&c](TestMethod& m) {
            if (c.cancelledBefore)
                m.Cancel();
            m.Library().Delay(60, L"Returning", {});
            m.Library().SendCommand({kWayBack, 0});
            m.Library().Acknowledge(L"Given back", {});
            return std::wstring();
        });
        if (c.givesBack)
            method.SetGivesTheDeviceBack(L"left_fixed");
        m_ui.Script({c.onCountdown, ScriptedUserInterface::Click(L"ok")});
        Start(method);
        // A countdown that missed its cancel runs out, so that the worker can be joined.
        const bool ended = test::WaitUntil([&] { return m_ended.load(); });
        for (int tick = 0; tick < 61 && !m_ended; ++tick) {
            Tick();
            test::WaitUntil([&] { return m_ended || m_worker->IsAsleep(); });
        }
        m_worker->Join();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(method.IsLastRunCompleted());
        const std::vector<std::uint8_t> all = m_link.m_transmitter.ReceivedCommands();
        EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
                  c.sent);
        EXPECT_EQ(Pages().size(), pages + c.pages);
        EXPECT_EQ(method.GetLastRunCommandFailure().why.cause, FailureCause::None);
    }
}

TEST_F(TimedBuiltIns, DynamicValuesAreReadAtEveryTickUntilTheUserPressesOk) {
    struct Case {
        const char* name;
        const wchar_t* clicked;
        bool completed;
    };
    for (const Case& c : {Case{"ok", L"ok", true}, Case{"cancel", L"cancel", false}}) {
        const std::size_t pages = Pages().size();
        const std::size_t served = m_ui.Served();
        m_link.m_transmitter.SetFloatValue("pressureValue", 2.0f);
        m_device.Primitive(test::kPressureValue).GetValueWrapper()->SetFloat(1.0f);
        const std::size_t sent = m_link.m_transmitter.ReceivedCommands().size();
        TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
            m.Library().DisplayDynamics(L"Pressure %{0}", {test::kPressureValue});
            return std::wstring();
        });
        m_ui.Script({ScriptedUserInterface::Leave(), ScriptedUserInterface::Click(c.clicked)});
        Start(method);
        ASSERT_TRUE(ShowsPages(pages + 1));
        EXPECT_EQ(Label(pages), L"Pressure 1.00"); // the data set's value, not read
        EXPECT_EQ(At(Pages()[pages], L"//FdtButtonControl/@tag"), L"ok");
        ASSERT_TRUE(TickUntilPages(pages + 2));
        EXPECT_EQ(Label(pages + 1), L"Pressure 2.00");
        ASSERT_TRUE(test::WaitUntil([&] { return m_ui.Served() == served + 2; }));
        m_link.m_transmitter.SetFloatValue("pressureValue", 3.0f);
        Tick();
        m_worker->Join();
        EXPECT_EQ(method.IsLastRunCompleted(), c.completed) << c.name;
        // One read, by the one refresh: the tick after the answer reads nothing.
        EXPECT_EQ(m_link.m_transmitter.ReceivedCommands().size(), sent + 1) << c.name;
        EXPECT_EQ(Pages().size(), pages + 2) << c.name;
    }
}

// Nobody is left to answer the run's pages: a timed page, which waits for
// no answer, still runs (counts down, reads the device at every tick), but
// neither it nor its updates are posted. The dynamic page ends by a cancel.
// Nobody is left to answer: a countdown still runs to its end, unposted; a
// dynamic page, which only the user's OK ends, ends the run as cancelled
// without a read, also one already showing when nobody is left.
TEST_F(TimedBuiltIns, LeftUnattendedOnlyAPageThatEndsByItselfRunsAndNothingIsPosted) {
    const std::size_t pages = Pages().size();
    const std::size_t sent = m_link.m_transmitter.ReceivedCommands().size();
    const auto read = [&] { return m_link.m_transmitter.ReceivedCommands().size() - sent; };
    TestMethod& countdown = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().LeaveUnattended();
        m.Library().Delay(3, L"Wait", {});
        return std::wstring();
    });
    Start(countdown);
    // Nothing to see between the ticks: they go on while the worker waits,
    // until the countdown has ended.
    EXPECT_TRUE(test::WaitUntil([&] {
        if (!m_ended && m_worker->IsAsleep())
            Tick();
        return m_ended.load();
    }));
    m_worker->Join();
    EXPECT_TRUE(countdown.IsLastRunCompleted());
    EXPECT_EQ(Pages().size(), pages);

    TestMethod& dynamics = AddMethod(2, L"span", [](TestMethod& m) {
        m.Library().LeaveUnattended();
        m.Library().DisplayDynamics(L"Pressure %{0}", {test::kPressureValue});
        return std::wstring();
    });
    Start(dynamics);
    EXPECT_TRUE(test::WaitUntil([&] { return m_ended.load(); })) << "nobody could end the page";
    if (!m_ended)
        m_started.load()->Cancel();
    m_worker->Join();
    EXPECT_FALSE(dynamics.IsLastRunCompleted());
    EXPECT_EQ(read(), 0u);
    EXPECT_EQ(Pages().size(), pages);
}

TEST_F(TimedBuiltIns, ADynamicPageShowingWhenNobodyIsLeftEndsTheRun) {
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().DisplayDynamics(L"Pressure %{0}", {test::kPressureValue});
        return std::wstring();
    });
    Start(method);
    ASSERT_TRUE(ShowsPages(1));
    method.Library().LeaveUnattended();
    EXPECT_TRUE(test::WaitUntil([&] { return m_ended.load(); })) << "nobody could end the page";
    if (!m_ended)
        m_started.load()->Cancel();
    m_worker->Join();
    EXPECT_FALSE(method.IsLastRunCompleted());
}

TEST_F(TimedBuiltIns, ADeviceThatFailsAReadEndsTheDynamicPageAsFailed) {
    TestMethod& method = AddMethod(1, L"zero", [](TestMethod& m) {
        m.Library().DisplayDynamics(L"Pressure %{0}", {test::kPressureValue});
        return std::wstring();
    });
    Start(method);
    ASSERT_TRUE(ShowsPages(1));
    m_link.m_transmitter.SetCommunicationError(0x40);
    Tick();
    m_worker->Join();
    EXPECT_FALSE(method.IsLastRunCompleted());
    EXPECT_EQ(Pages().size(), 1u);
}

} // namespace
