#pragma once
// CDTMStateMachine: the DTM's life-cycle state, the one place that moves it,
// and the two fixed tables that say which moves and which incoming calls are
// allowed in each state. Accepted changes go to the owned state tracker.
// Thread: any. m_lock guards every change of m_state; readers that need no
// consistent pair read the atomic without it. Observers run outside the lock.
// Owner: the DTM's framework object.
#include "framework/core/StateTracker.h"
#include "framework/foundation/DTMStateTypes.h"
#include "platform/system/CriticalSection.h"

#include <atomic>
#include <string>

class CDTMStateMachine {
public:
    static constexpr std::int32_t kStateCount = 12;
    static constexpr std::int32_t kConditionCount = 58;

    CDTMStateMachine();
    CDTMStateMachine(const CDTMStateMachine&) = delete;
    CDTMStateMachine& operator=(const CDTMStateMachine&) = delete;
    virtual ~CDTMStateMachine();

    EDTMState GetState();
    // Moves to `state` when the transition table allows it (or `skipCheck`),
    // then tells the tracker the replaced state, the new one and `reason`.
    // A forbidden move throws CBaseException 518 and changes nothing; a move
    // to the current state with `skipCheck` does nothing.
    void SetState(EDTMState state, bool skipCheck, const std::wstring& reason);

    // Table look-ups; numbers outside the tables are not allowed.
    bool IsTransitionAllowed(EDTMState state) const;
    bool IsConditionAllowed(EDTMCondition condition) const;
    bool IsCommunicating() const;

    static std::wstring GetStateName(EDTMState state);
    static std::wstring GetConditionName(EDTMCondition condition);

    // The owned tracker, for registering observers.
    CStateTracker& GetStateTracker();

    static bool IsTransitionAllowed(EDTMState from, EDTMState to);
    static bool IsConditionAllowed(EDTMCondition condition, EDTMState state);

private:
    CriticalSection m_lock;
    std::atomic<EDTMState> m_state{EDTMState::Up}; // written under m_lock
    CStateTracker m_tracker{EDTMState::Up};
};
