#pragma once
// IStateObserver: told of every change of the DTM state into a state it
// registered for with the state tracker, after the state machine released its
// lock. `reason` is the text passed with the change (empty for ordinary ones).
// Thread: the thread that changed the state, any of the DTM's threads.
// Owner: whoever registered it; it unregisters before it goes.
#include "framework/foundation/DTMStateTypes.h"

#include <string>

class IStateObserver {
public:
    virtual ~IStateObserver() = default;
    virtual void OnStateChanged(EDTMState previous, EDTMState current, const std::wstring& reason) = 0;
};
