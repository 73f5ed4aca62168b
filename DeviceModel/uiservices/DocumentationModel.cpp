/*
 * Keeps two containers in step: the map finds a section by id, the list holds the order of adding.
 */
#include "DeviceModel/uiservices/DocumentationModel.h"

#include <algorithm>

bool CDMDocumentation::AddSection(std::int32_t id, const std::wstring& title) {
    // A used id changes nothing: the earlier title, parameters and place in the order stay.
    if (!m_sections.emplace(id, CDocumentSection{id, title, {}}).second)
        return false;
    m_order.push_back(id);
    return true;
}

bool CDMDocumentation::RemoveSection(std::int32_t id) {
    if (m_sections.erase(id) == 0)
        return false;
    const auto found = std::find(m_order.begin(), m_order.end(), id);
    if (found != m_order.end())
        m_order.erase(found);
    return true;
}

CDocumentSection* CDMDocumentation::FindSection(std::int32_t id) {
    const auto found = m_sections.find(id);
    return found == m_sections.end() ? nullptr : &found->second;
}
