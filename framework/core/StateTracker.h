#pragma once
// CStateTracker: the observers of the DTM state. Each registration names a
// target state, and optionally the state it must come from; every accepted
// change is handed to the matching observers in the order they registered.
// An observer that throws is logged and the others still run.
// Thread: no lock; dispatch runs on the thread that changed the state, after
// the state machine released its lock; registrations are made and removed on
// the frame's thread while no change is under way. Owner: the state machine.
#include "framework/dtmdata/IStateTracker.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CStateTracker : public IStateTracker {
public:
    explicit CStateTracker(EDTMState initial);
    CStateTracker(const CStateTracker&) = delete;
    CStateTracker& operator=(const CStateTracker&) = delete;
    ~CStateTracker() override;

    std::uint32_t RegisterObserver(EDTMState state, IStateObserver* observer) override;
    // Only the change from `source` into `target`.
    std::uint32_t RegisterTransitionObserver(EDTMState source, EDTMState target, IStateObserver* observer);
    void UnregisterObserver(std::uint32_t registration) override;
    void UnregisterAll();

    // Called by the state machine after it replaced `previous` by `current`.
    void NotifyStateChange(EDTMState previous, EDTMState current, const std::wstring& reason);

    EDTMState GetLastKnownState() const { return m_lastKnown.load(); }

private:
    struct Registration {
        bool transitionOnly; // else every change into the target
        EDTMState source;
        EDTMState target;
        IStateObserver* observer; // not owned
    };

    std::uint32_t Add(const Registration& registration);

    // Changes may be dispatched on two threads at once (the connection's).
    std::atomic<EDTMState> m_lastKnown;
    std::map<std::uint32_t, std::unique_ptr<Registration>>
        m_registrations; // ascending id = registration order
};
