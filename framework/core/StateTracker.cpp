/*
 * Keeps the registrations in a map by id and, for a reported change, calls the observers whose
 * target, and source where it counts, match.
 */
#include "framework/core/StateTracker.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IdGenerator.h"

CStateTracker::CStateTracker(EDTMState initial) : m_lastKnown(initial) {}

CStateTracker::~CStateTracker() {
    UnregisterAll();
}

std::uint32_t CStateTracker::RegisterObserver(EDTMState state, IStateObserver* observer) {
    // `source` is only a filler here: NotifyStateChange ignores it when transitionOnly is false.
    return Add({false, state, state, observer});
}

std::uint32_t CStateTracker::RegisterTransitionObserver(EDTMState source, EDTMState target,
                                                        IStateObserver* observer) {
    return Add({true, source, target, observer});
}

std::uint32_t CStateTracker::Add(const Registration& registration) {
    const std::uint32_t id = CIdGenerator::GetId();
    m_registrations[id] = std::make_unique<Registration>(registration);
    return id;
}

void CStateTracker::UnregisterObserver(std::uint32_t registration) {
    m_registrations.erase(registration);
}

void CStateTracker::UnregisterAll() {
    m_registrations.clear();
}

void CStateTracker::NotifyStateChange(EDTMState previous, EDTMState current, const std::wstring& reason) {
    // An observer must not unregister itself from its callback: erasing its entry would invalidate
    // the iterator this loop stands on.
    for (const auto& [id, registration] : m_registrations) {
        // A registration for Online to CommunicationSet is passed over when the change is
        // Configured to CommunicationSet, although the target matches.
        if (registration->transitionOnly && registration->source != previous)
            continue;
        if (registration->target != current || !registration->observer)
            continue;
        try {
            registration->observer->OnStateChanged(previous, current, reason);
        }
        ZELMAR_CATCH_AND_LOG(L"", L"")
    }
    m_lastKnown = current;
}
