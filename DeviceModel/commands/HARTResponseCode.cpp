/*
 * Keeps response codes in an owning map and looks them up.
 */
#include "DeviceModel/commands/HARTResponseCode.h"

void CHARTResponseCodeTable::Add(std::unique_ptr<CHARTResponseCode> entry) {
    if (entry) {
        const std::int32_t code = entry->GetCode();
        // Replacing an entry destroys the old one, so pointers Find returned for it dangle.
        m_entries[code] = std::move(entry);
    }
}

const CHARTResponseCode* CHARTResponseCodeTable::Find(std::int32_t code) const {
    const auto found = m_entries.find(code);
    return found == m_entries.end() ? nullptr : found->second.get();
}
