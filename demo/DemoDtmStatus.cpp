/*
 * Keeps a state that is set and read under one lock, and asks a supplied callback for the
 * communication interface at each request.
 */
#include "demo/DemoDtmStatus.h"

CDemoDtmStatus::CDemoDtmStatus(std::wstring tag, CommunicationSource communication)
    : m_tag(std::move(tag)), m_communication(std::move(communication)) {}

void CDemoDtmStatus::SetState(EDTMState state, bool, const std::wstring&) {
    std::lock_guard lock(m_lock);
    m_state = state;
}

EDTMState CDemoDtmStatus::GetState() {
    std::lock_guard lock(m_lock);
    return m_state;
}

IFdtCommunication* CDemoDtmStatus::GetFdtCommunication() {
    // Detach hands the reference to the caller, who must release it; an empty callback gives null.
    return m_communication ? m_communication().Detach() : nullptr;
}
