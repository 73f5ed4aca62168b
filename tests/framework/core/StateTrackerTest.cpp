/*
 * Checks how state changes made through CDTMStateMachine reach the observers registered with its
 * CStateTracker. Observers append a line to one shared list, so a single comparison proves who was
 * told, with which states and in what order. The tests cover both kinds of registration, throwing
 * observers, removal, and the last known state the tracker keeps.
 */
#include "framework/core/StateTracker.h"
#include "framework/core/DTMStateMachine.h"
#include "framework/foundation/BaseException.h"

#include "framework/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Change = std::pair<EDTMState, EDTMState>;

// Appends "<name> <previous>-><current>" to a shared list; may throw instead.
class NamedObserver : public IStateObserver {
public:
    // Keeps a reference to the list, so the list must outlive the observer.
    NamedObserver(std::vector<std::wstring>& heard, std::wstring name)
        : m_heard(heard), m_name(std::move(name)) {}
    void OnStateChanged(EDTMState previous, EDTMState current, const std::wstring&) override {
        // Written before the throw below, so a throwing observer still leaves its line in the
        // list.
        m_heard.push_back(m_name + L" " + std::to_wstring(static_cast<int>(previous)) + L"->" +
                          std::to_wstring(static_cast<int>(current)));
        if (m_throw)
            m_throw();
    }
    // Empty by default, which means the observer does not throw.
    std::function<void()> m_throw;

private:
    std::vector<std::wstring>& m_heard;
    std::wstring m_name;
};

class StateTrackerTest : public testing::Test {
protected:
    // Running -> Configured -> CommunicationSet -> Configured.
    void RunConfiguredCycle() {
        // Forced, since Running cannot follow Up directly; the three moves after it pass the
        // normal check.
        m_machine.SetState(EDTMState::Running, true, L"");
        m_machine.SetState(EDTMState::Configured, false, L"");
        m_machine.SetState(EDTMState::CommunicationSet, false, L"");
        m_machine.SetState(EDTMState::Configured, false, L"");
    }

    CDTMStateMachine m_machine;
    // Bound to a part of m_machine, so it must be declared after it.
    CStateTracker& m_tracker = m_machine.GetStateTracker();
    std::vector<std::wstring> m_heard;
};

// Configured is entered twice, from 4 and from 10. The plain registration hears both, the
// transition registration just the one from 10, and on that shared change the earlier registration
// comes first.
TEST_F(StateTrackerTest, EveryChangeIntoAStateAgainstOneTransition) {
    NamedObserver into(m_heard, L"into"), transition(m_heard, L"transition");
    m_tracker.RegisterObserver(EDTMState::Configured, &into);
    m_tracker.RegisterTransitionObserver(EDTMState::CommunicationSet, EDTMState::Configured, &transition);
    RunConfiguredCycle();
    EXPECT_EQ(m_heard, (std::vector<std::wstring>{L"into 4->5", L"into 10->5", L"transition 10->5"}));
}

// Both kinds of registration share one order: the transition observer runs between the two plain
// ones. A null observer is accepted and passed over.
TEST_F(StateTrackerTest, ObserversRunInRegistrationOrder) {
    NamedObserver first(m_heard, L"first"), second(m_heard, L"second"), third(m_heard, L"third");
    m_tracker.RegisterObserver(EDTMState::NewCreated, &first);
    m_tracker.RegisterTransitionObserver(EDTMState::Up, EDTMState::NewCreated, &second);
    m_tracker.RegisterObserver(EDTMState::NewCreated, &third);
    m_tracker.RegisterObserver(EDTMState::NewCreated, nullptr);
    m_machine.SetState(EDTMState::NewCreated, false, L"");
    EXPECT_EQ(m_heard, (std::vector<std::wstring>{L"first 0->1", L"second 0->1", L"third 0->1"}));
}

// Throws the framework's exception, a standard one and a bare int, so handling only known
// exception types would not be enough. The state change stands in all three cases.
TEST_F(StateTrackerTest, AThrowingObserverIsLoggedAndTheOthersStillRun) {
    LogCapture log;
    const std::function<void()> kThrows[] = {
        [] { throw CBaseException(L"Observer::OnStateChanged", ErrorCode::kDtmBusy, L"busy"); },
        [] { throw std::runtime_error("broken observer"); },
        [] { throw 7; },
    };
    for (const auto& raise : kThrows) {
        // The list is cleared and a new machine built per case, so each starts from Up with
        // exactly two observers.
        m_heard.clear();
        CDTMStateMachine machine;
        NamedObserver thrower(m_heard, L"thrower"), next(m_heard, L"next");
        thrower.m_throw = raise;
        machine.GetStateTracker().RegisterObserver(EDTMState::NewCreated, &thrower);
        machine.GetStateTracker().RegisterObserver(EDTMState::NewCreated, &next);
        EXPECT_NO_THROW(machine.SetState(EDTMState::NewCreated, false, L""));
        EXPECT_EQ(m_heard, (std::vector<std::wstring>{L"thrower 0->1", L"next 0->1"}));
        EXPECT_EQ(machine.GetState(), EDTMState::NewCreated);
        EXPECT_EQ(machine.GetStateTracker().GetLastKnownState(), EDTMState::NewCreated);
    }
    EXPECT_TRUE(log.Contains(L"busy"));
    EXPECT_TRUE(log.Contains(L"broken observer"));
    EXPECT_TRUE(log.Contains(L"StateTracker"));
}

// Ids grow with each registration, and removing an id a second time or removing 0 does nothing to
// the others.
TEST_F(StateTrackerTest, UnregisteredObserversHearNothingAndTwiceIsHarmless) {
    NamedObserver kept(m_heard, L"kept"), dropped(m_heard, L"dropped");
    const std::uint32_t droppedId = m_tracker.RegisterObserver(EDTMState::Configured, &dropped);
    const std::uint32_t keptId = m_tracker.RegisterObserver(EDTMState::Configured, &kept);
    EXPECT_LT(droppedId, keptId);
    m_tracker.UnregisterObserver(droppedId);
    m_tracker.UnregisterObserver(droppedId);
    m_tracker.UnregisterObserver(0);
    RunConfiguredCycle();
    EXPECT_EQ(m_heard, (std::vector<std::wstring>{L"kept 4->5", L"kept 10->5"}));
    // With no observers left the list stays at two lines, but the tracker still follows the
    // machine to Zombie.
    m_tracker.UnregisterAll();
    m_machine.SetState(EDTMState::Zombie, false, L"");
    EXPECT_EQ(m_heard.size(), 2u);
    EXPECT_EQ(m_tracker.GetLastKnownState(), EDTMState::Zombie);
}

// One observer holds two registrations. The move from Up to Running matches neither, so the list
// starts with 4->5, and 5->11 shows that the previous state moved on with the machine.
TEST_F(StateTrackerTest, ThePreviousStateIsTheOneTheMachineReplaced) {
    NamedObserver observer(m_heard, L"o");
    m_tracker.RegisterTransitionObserver(EDTMState::Running, EDTMState::Configured, &observer);
    m_tracker.RegisterObserver(EDTMState::Zombie, &observer);
    m_machine.SetState(EDTMState::Running, true, L"");
    m_machine.SetState(EDTMState::Configured, false, L"");
    m_machine.SetState(EDTMState::Zombie, false, L"");
    EXPECT_EQ(m_heard, (std::vector<std::wstring>{L"o 4->5", L"o 5->11"}));
}

} // namespace
