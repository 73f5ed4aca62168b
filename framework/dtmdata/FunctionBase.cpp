/*
 * Works out whether a function is enabled, first by operation phase and then by availability and
 * DTM state, and resolves its label when asked.
 */
#include "framework/dtmdata/FunctionBase.h"

#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>

CFunctionBase::CFunctionBase(std::int32_t id) : m_id(id) {}

bool CFunctionBase::MatchesPhase(std::int32_t operationPhase) const {
    // Phase 0 matches every function, whatever its phase list holds.
    return operationPhase == 0 || m_phases.empty() ||
           std::find(m_phases.begin(), m_phases.end(), operationPhase) != m_phases.end();
}

bool CFunctionBase::IsEnabled(std::int32_t operationPhase) const {
    if (!MatchesPhase(operationPhase))
        return false;
    // Other availabilities do not depend on the state, so they need no status object.
    if (m_availability != FunctionAvailableOnline && m_availability != FunctionAvailableOffline)
        return true;
    // Without the status that registration gives, the state is unknown: the
    // function is not offered rather than offered wrongly.
    if (!m_status)
        return false;
    const bool communicating = IsCommunicatingState(m_status->GetState());
    return m_availability == FunctionAvailableOnline ? communicating : !communicating;
}

std::wstring CFunctionBase::GetLabel() const {
    const CLanguageSupport& language = GetLanguageSupport();
    return language.HasText(m_labelKey) ? language.GetText(m_labelKey) : m_labelKey;
}

void CFunctionBase::SetLabel(const std::wstring& labelKey) {
    m_labelKey = labelKey;
    // Kept apart from the key, so HasLabel reports that a key was set, whatever its text.
    m_labelSet = true;
}
