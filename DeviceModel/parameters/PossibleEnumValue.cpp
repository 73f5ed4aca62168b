/*
 * Keeps a parameter's enumeration entries in adding order and copies shared ones only when they
 * are about to change. Reads go through m_entries; changes go through Writable, which first makes
 * a private deep copy if m_own is null. While m_own is set, it points into the object m_entries
 * keeps alive.
 */
#include "DeviceModel/parameters/PossibleEnumValue.h"

#include <algorithm>

CPossibleEnumValueList::CPossibleEnumValueList(const CPossibleEnumValueList& other)
    : m_entries(other.m_entries) {
    // The other list may still change its own entries in place, so sharing its pointer would let
    // those changes show up here.
    if (other.m_own != nullptr)
        CopyEntries(*other.m_own);
}

void CPossibleEnumValueList::Add(std::uint32_t value, const std::wstring& labelKey,
                                 const std::wstring& helpKey) {
    Writable().push_back(std::make_unique<CPossibleEnumValue>(value, labelKey, helpKey));
}

const CPossibleEnumValueList::Shared& CPossibleEnumValueList::None() {
    static const Shared none = std::make_shared<const Entries>();
    return none;
}

void CPossibleEnumValueList::Share(Shared entries) {
    // Null becomes the common empty list, so m_entries can be dereferenced without a check.
    m_entries = entries ? std::move(entries) : None();
    m_own = nullptr;
}

void CPossibleEnumValueList::Clear() {
    Share(nullptr);
}

void CPossibleEnumValueList::SetStatusClass(std::uint32_t value, std::int32_t statusClass) {
    // Looked up before Writable, so a value without entry causes no copy; copying keeps the order,
    // so the index stays right.
    const std::uint32_t index = IndexOf(value);
    if (index < Count())
        Writable()[index]->SetStatusClass(statusClass);
}

CPossibleEnumValueList::Entries& CPossibleEnumValueList::Writable() {
    if (m_own == nullptr)
        CopyEntries(*m_entries);
    return *m_own;
}

void CPossibleEnumValueList::CopyEntries(const Entries& entries) {
    auto own = std::make_shared<Entries>();
    own->reserve(entries.size());
    for (const auto& entry : entries)
        own->push_back(std::make_unique<CPossibleEnumValue>(*entry));
    // Taken before the move, which empties own.
    m_own = own.get();
    m_entries = std::move(own);
}

std::uint32_t CPossibleEnumValueList::IndexOf(std::uint32_t value) const {
    const auto found = std::find_if(m_entries->begin(), m_entries->end(),
                                    [value](const auto& entry) { return entry->GetValue() == value; });
    // With the values 1, 2 and 4, looking for 4 gives 2 and looking for 8 gives 3, the count.
    return static_cast<std::uint32_t>(found - m_entries->begin());
}

const CPossibleEnumValue* CPossibleEnumValueList::Find(std::uint32_t value) const {
    const std::uint32_t index = IndexOf(value);
    return index < m_entries->size() ? (*m_entries)[index].get() : nullptr;
}

std::wstring CPossibleEnumValueList::LabelKeyOf(std::uint32_t value) const {
    const auto* entry = Find(value);
    return entry ? entry->GetLabelKey() : CPossibleEnumValue::kUnknownValue;
}

std::wstring CPossibleEnumValueList::HelpKeyOf(std::uint32_t value) const {
    const auto* entry = Find(value);
    return entry ? entry->GetHelpKey() : CPossibleEnumValue::kUnknownValue;
}
