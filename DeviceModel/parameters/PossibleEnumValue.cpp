#include "DeviceModel/parameters/PossibleEnumValue.h"

#include <algorithm>

void CPossibleEnumValueList::Add(std::uint32_t value, const std::wstring& labelKey,
                                 const std::wstring& helpKey) {
    m_entries.push_back(std::make_unique<CPossibleEnumValue>(value, labelKey, helpKey));
}

std::uint32_t CPossibleEnumValueList::IndexOf(std::uint32_t value) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [value](const auto& entry) { return entry->GetValue() == value; });
    return static_cast<std::uint32_t>(found - m_entries.begin());
}

CPossibleEnumValue* CPossibleEnumValueList::Find(std::uint32_t value) const {
    const std::uint32_t index = IndexOf(value);
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

std::wstring CPossibleEnumValueList::LabelKeyOf(std::uint32_t value) const {
    const auto* entry = Find(value);
    return entry ? entry->GetLabelKey() : CPossibleEnumValue::kUnknownValue;
}

std::wstring CPossibleEnumValueList::HelpKeyOf(std::uint32_t value) const {
    const auto* entry = Find(value);
    return entry ? entry->GetHelpKey() : CPossibleEnumValue::kUnknownValue;
}
