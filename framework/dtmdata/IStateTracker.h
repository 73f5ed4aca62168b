#pragma once
// IStateTracker: registration with the state machine's list of observers, as
// the DTM's data objects use it; the framework core's CStateTracker implements it.
// Thread: registrations are made and removed on the frame's thread while no
// state change is under way. Owner: the DTM's state machine.
#include "framework/dtmdata/IStateObserver.h"

#include <cstdint>

class IStateTracker {
public:
    virtual ~IStateTracker() = default;
    // The observer (not owned) is told of every change into `state`; the
    // answer identifies the registration.
    virtual std::uint32_t RegisterObserver(EDTMState state, IStateObserver* observer) = 0;
    // An id that is not registered is ignored.
    virtual void UnregisterObserver(std::uint32_t registration) = 0;
};
