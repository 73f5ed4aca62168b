// The operations object: one method at a time, answers and cancels for the
// running one, outcomes; and device methods from end to end through the
// simulated frame and transmitter with a user interface answering pages.
#include "DeviceModel/methods/MethodTestBench.h"

#include "DeviceModel/WorkerThread.h"
#include "DeviceModel/methods/MethodVariableVM.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/services/Operations.h"

#include <atomic>
#include <memory>

namespace {

using test::kCaller;
using test::ScriptedUserInterface;
using test::TestMethod;

class OperationsTest : public test::MethodTestBench {
protected:
    OperationsTest() {
        m_methods = &m_operations.GetMethodStore();
        m_ui.respond = [this](const std::wstring& answer) { m_operations.RespondToMethod(answer); };
        m_ui.cancel = [this] { m_operations.CancelMethod(); };
    }
    std::size_t Logged(LogLevel level, const std::wstring& title) const {
        return m_device.m_common.logger.Count(level, title);
    }

    COperations m_operations{&m_environment};
};

TEST_F(OperationsTest, ASecondMethodIsRefusedWhileOneRuns) {
    TestMethod& inner = AddMethod(2, L"inner");
    bool running = false;
    bool freeOfAbortMethods = true;
    AddMethod(1, L"outer", [&](TestMethod& m) {
        m.AddAbortMethod(&inner);
        running = m_operations.IsMethodRunning();
        freeOfAbortMethods = m_operations.IsFreeOfAbortMethods();
        EXPECT_TRUE(m_operations.CallMethod(2, L""));     // an action calling an action
        EXPECT_TRUE(m_operations.CallMethod(2, kCaller)); // a user interface
        m.RemoveAbortMethod(2);
        return std::wstring();
    });
    EXPECT_TRUE(m_operations.CallMethodByName(L"outer", L""));
    EXPECT_TRUE(running);
    EXPECT_FALSE(freeOfAbortMethods);
    EXPECT_EQ(inner.runs, 0);
    EXPECT_EQ(
        Logged(LogLevel::Warning, L"Possible endless recursion in Method Layer. The Method is not executed!"),
        1u);
    EXPECT_EQ(Logged(LogLevel::Error, L"Possible Corruption in Method Layer."), 1u);
    EXPECT_FALSE(m_operations.IsMethodRunning());
}

TEST_F(OperationsTest, OfTwoCallersAtOnceOnlyOneRuns) {
    TestMethod& method = AddMethod(1, L"zero");
    const std::wstring refused = L"Possible Corruption in Method Layer.";
    // The start page is answered only once the other caller was refused.
    m_ui.Script({[&](ScriptedUserInterface& ui, const std::wstring& page) {
        EXPECT_TRUE(test::WaitUntil([&] { return Logged(LogLevel::Error, refused) == 1; }));
        ui.respond(ScriptedUserInterface::Answer(page, L"ok"));
    }});
    std::atomic<int> results{0};
    {
        test::Worker first([&] { results += m_operations.CallMethod(1, kCaller); });
        test::Worker second([&] { results += m_operations.CallMethod(1, kCaller); });
    }
    EXPECT_EQ(results, 2);
    EXPECT_EQ(method.runs, 1);
    EXPECT_EQ(Logged(LogLevel::Error, refused), 1u);
    EXPECT_FALSE(m_operations.IsMethodRunning());
}

// The start gate is asked once the method is the running one: a cancel from
// then on, before its body began, ends the run, and the body never runs. A
// cancel it lost would leave the start page waiting; the user answers it
// only if the run has not ended by itself.
TEST_F(OperationsTest, ACancelAtTheStartGateEndsTheRunBeforeItsBody) {
    TestMethod& method = AddMethod(1, L"zero");
    // Shared with the interface's thread, which may still look at it after the test body returned.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    m_ui.Script({[ended](ScriptedUserInterface& ui, const std::wstring& page) {
        if (!test::WaitUntil([&] { return ended->load(); }))
            ui.respond(ScriptedUserInterface::Answer(page, L"ok"));
    }});
    bool runningAtTheGate = false;
    const auto gate = [&] {
        runningAtTheGate = m_operations.IsMethodRunning();
        return m_operations.CancelMethod();
    };
    const bool completed = m_operations.RunMethodByName(L"zero", kCaller, gate, {});
    *ended = true;
    EXPECT_TRUE(runningAtTheGate);
    EXPECT_FALSE(completed);
    EXPECT_EQ(method.runs, 0);
    EXPECT_FALSE(m_operations.IsMethodRunning());
}

// A gate that says no runs nothing, and leaves the runner idle.
TEST_F(OperationsTest, AStartGateThatRefusesRunsNothing) {
    TestMethod& method = AddMethod(1, L"zero");
    EXPECT_TRUE(m_operations.RunMethodByName(L"zero", kCaller, [] { return false; }, {}));
    EXPECT_EQ(method.runs, 0);
    EXPECT_EQ(Pages().size(), 0u);
    EXPECT_FALSE(m_operations.IsMethodRunning());
}

TEST_F(OperationsTest, WhileIdleNothingIsCancelledOrAnswered) {
    EXPECT_FALSE(m_operations.CancelMethod());
    EXPECT_FALSE(m_operations.RespondToMethod(L"<MethodPage/>"));
    EXPECT_FALSE(m_operations.IsMethodRunning());
    EXPECT_TRUE(m_operations.IsFreeOfAbortMethods());
    EXPECT_EQ(Logged(LogLevel::Warning, L"Corruption in Method Layer"), 1u);
    EXPECT_EQ(Logged(LogLevel::Error, L"There was a response for a method which is not running"), 1u);

    EXPECT_TRUE(m_operations.CallMethod(99, kCaller)); // nothing to run
    EXPECT_EQ(m_operations.GetMethod(99), nullptr);
    EXPECT_THROW(m_operations.CallMethodByName(L"unknown", kCaller), CBaseException);
    TestMethod& zero = AddMethod(1, L"zero");
    EXPECT_EQ(m_operations.GetMethodByName(L"zero"), &zero);
    EXPECT_EQ(Pages().size(), 0u);
}

TEST_F(OperationsTest, TheResultTellsHowTheRunEndedAndAFailedPreparationLeavesItIdle) {
    AddMethod(1, L"aborts", [](TestMethod&) -> std::wstring { CMethodBase::MethodAbort(); });
    AddMethod(2, L"completes");
    EXPECT_FALSE(m_operations.CallMethod(1, L""));
    EXPECT_TRUE(m_operations.CallMethod(2, L""));

    test::LockOnlyParameters noDataSet;
    CHARTMethodEnvironment environment(&m_bundle, &noDataSet, &m_device.m_service, &m_device.m_common,
                                       nullptr);
    m_operations.GetMethodStore().AddMethod(3,
                                            std::make_unique<TestMethod>(&environment, 3, L"lost", nullptr));
    EXPECT_THROW(m_operations.CallMethod(3, L""), CBaseException);
    EXPECT_FALSE(m_operations.IsMethodRunning());
    EXPECT_TRUE(m_operations.CallMethod(2, L""));
}

// A loop check written for the tests: acknowledge, read the dynamic variables
// with command 3, keep the loop current in a local variable, show it.
class LoopCheck : public OperationsTest {
protected:
    void SetUp() override {
        OperationsTest::SetUp();
        // 106.25 kPa of 0 to 200, undamped: 12.5 mA.
        m_link.m_transmitter.SetFloatValue("pressureDampingValue", 0.0f);
        m_link.m_transmitter.SetFloatValue("pressureValue", 106.25f);
        m_restore = &AddMethod(2, L"restore_loop", [](TestMethod& m) {
            m.Library().SendCommand({1, 0});
            m.Library().Acknowledge(L"Loop returned to automatic control", {});
            return std::wstring();
        });
        AddMethod(1, L"loop_check", [this](TestMethod& m) {
            CParameterFactory(m.GetLocalVariables(), nullptr).CreateNumericParameter(1, L"loop_ma", EFloat);
            m.AddAbortMethod(m_restore);
            m.Library().Acknowledge(L"Set the loop to manual", {});
            BYTE status[3] = {};
            m.Library().Send({3, 0}, status);
            const float current = m.GetTargetDataSet()->GetParameter(test::kLoopCurrent)->GetFloat();
            m.GetLocalVariables()->GetVariable(L"loop_ma")->SetFloat(current);
            m.Library().PutMessage(L"Loop current %{loop_ma} mA", {});
            m.RemoveAbortMethod(2);
            return std::wstring();
        });
    }
    std::vector<std::uint8_t> Sent() const { return m_link.m_transmitter.ReceivedCommands(); }

    TestMethod* m_restore = nullptr;
};

TEST_F(LoopCheck, RunsFromTheStartPageToTheLastMessage) {
    m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"ok"),
                 ScriptedUserInterface::Click(L"ok")});
    EXPECT_TRUE(m_operations.CallMethodByName(L"loop_check", kCaller));
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(At(pages[1], L"//ControlData/@label"), L"Set the loop to manual");
    EXPECT_EQ(At(pages[2], L"//ControlData/@label"), L"Loop current 12.50 mA");
    EXPECT_EQ(Sent(), std::vector<std::uint8_t>{3});
    EXPECT_EQ(m_restore->runs, 0);
    for (const test::Notification& n : m_ui.Snapshot())
        EXPECT_EQ(n.control, kCaller);
    EXPECT_EQ(m_ui.Snapshot().back().code, 5001);
}

TEST_F(LoopCheck, ACancelInTheMiddleRunsTheAbortMethods) {
    m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::CancelMethod(),
                 ScriptedUserInterface::Click(L"ok")});
    EXPECT_FALSE(m_operations.CallMethod(1, kCaller));
    EXPECT_EQ(m_restore->runs, 1);
    EXPECT_TRUE(m_restore->IsLastRunCompleted());
    EXPECT_EQ(Sent(), std::vector<std::uint8_t>{1}); // the abort method's command only
    EXPECT_EQ(Pages().size(), 3u);
    EXPECT_EQ(Finished(), 1u);
    EXPECT_FALSE(m_operations.IsMethodRunning());
}

TEST_F(LoopCheck, ACancelDuringTheAbortMethodsPageEndsIt) {
    m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::Click(L"cancel"),
                 ScriptedUserInterface::CancelMethod()});
    EXPECT_FALSE(m_operations.CallMethod(1, kCaller));
    EXPECT_EQ(m_restore->runs, 1);
    EXPECT_FALSE(m_restore->IsLastRunCompleted());
    EXPECT_EQ(Finished(), 1u);
    EXPECT_FALSE(m_operations.IsMethodRunning());
}

// A cancel nobody will answer (the release, the window's loss) reaches the
// running method so: its abort method sends the way back, its page is not
// shown, and the run ends. The user's cancel of the next run shows it again.
TEST_F(LoopCheck, ACancelNobodyAnswersRunsTheAbortMethodWithoutItsPage) {
    struct Case {
        const char* name;
        Attendance attendance;
        std::size_t pages; // the start page, the body's, and the abort method's when attended
    };
    for (const Case& c :
         {Case{"unattended", Attendance::Unattended, 2}, Case{"by the user", Attendance::Attended, 3}}) {
        const std::size_t pages = Pages().size();
        const std::size_t sent = Sent().size();
        const int runs = m_restore->runs;
        m_ui.cancel = [this, attendance = c.attendance] {
            m_operations.CancelMethodFor(FailureCause::Cancelled, attendance);
        };
        // The last answer answers a page that should not be shown.
        m_ui.Script({ScriptedUserInterface::Click(L"ok"), ScriptedUserInterface::CancelMethod(),
                     ScriptedUserInterface::Click(L"ok")});
        std::atomic<bool> ended{false};
        {
            test::Worker worker([&] {
                EXPECT_FALSE(m_operations.CallMethod(1, kCaller)) << c.name;
                ended = true;
            });
            EXPECT_TRUE(test::WaitUntil([&] { return ended.load(); })) << c.name;
            // A page that waits unposted would hold the run: the user's cancels end it.
            while (!test::WaitUntil([&] { return ended.load(); }, std::chrono::milliseconds(100)))
                m_operations.CancelMethod();
        }
        EXPECT_EQ(m_restore->runs, runs + 1) << c.name;
        EXPECT_EQ(m_restore->IsLastRunCompleted(), c.attendance == Attendance::Attended) << c.name;
        const std::vector<std::uint8_t> all = Sent();
        EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
                  std::vector<std::uint8_t>{1})
            << c.name;
        EXPECT_EQ(Pages().size(), pages + c.pages) << c.name;
        EXPECT_FALSE(m_operations.IsMethodRunning()) << c.name;
    }
    EXPECT_EQ(Finished(), 2u);
}

} // namespace
