#pragma once
// CStateTracker: the state machine's list of observers, as the DTM's data
// objects use it; the framework core implements it.
// Thread: registrations are made and removed on the frame's thread while no
// state change is under way. Owner: the DTM's state machine.
#include "framework/dtmdata/IStateObserver.h"

#include <cstdint>

class CStateTracker {
public:
    virtual ~CStateTracker() = default;
    // The observer (not owned) is told of every change into `state`; the
    // answer identifies the registration.
    virtual std::int32_t RegisterObserver(EDTMState state, IStateObserver* observer) = 0;
    virtual void UnregisterObserver(std::int32_t registration) = 0;
};
