/*
 * Holds an unsigned integer parameter that accepts text only for values present in its entry list.
 * Reads go through ReadValue and writes through StoreValue, and both use the wrapper that the
 * width classes install in their constructors. The list guards text input alone: ApplyDefaultValue
 * stores a set default without looking it up. Entries must therefore be added before text is set,
 * and before a default is taken from the first of them.
 */
#include "DeviceModel/EnumParameter.h"

#include <algorithm>
#include <exception>

#include "DeviceModel/ModelTexts.h"
#include "DeviceModel/NumericValueWrappers.h"
#include "DeviceModel/UnsignedValue.h"

CEnumParameter::CEnumParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                               std::int32_t valueType)
    : CPrimitiveParameter(dataSet, id) {
    SetValueType(valueType);
    SetName(name);
}

CEnumParameter::~CEnumParameter() {
    // ClearPossibleValues is virtual, but inside a destructor the call reaches this class's
    // version and not an override in a derived class.
    ClearPossibleValues();
}

std::uint32_t CEnumParameter::GetValueSize() {
    return GetValueWrapper()->GetSize();
}

std::wstring CEnumParameter::GetEngineeringValue() {
    return GetValueWrapper()->GetString();
}

bool CEnumParameter::SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) {
    if (text.empty()) {
        errorText = ModelText(L"ENUMPARAMETER_EMPTY_STRING");
        return false;
    }
    try {
        // Parse gets the width in bytes, 1 for an 8-bit enumeration. Whatever it throws ends in
        // the catch below as the invalid-value key.
        const std::uint32_t value = UnsignedValue::Parse(text, GetValueSize());
        // The lookup comes before the store, so a refused number leaves the current value as it
        // was. With entries 0, 1 and 5, the text "3" ends here with the not-defined key.
        if (FindEntry(value) == nullptr) {
            errorText = ModelText(L"ENUMPARAMETER_VALUE_NOT_DEFINED");
            return false;
        }
        StoreValue(value);
        // An 8-bit enumeration set from text is not read again as a related parameter.
        if (GetValueType() == EEnum8) {
            SetValueState(kValueStateTextWritten);
        }
        return true;
    } catch (...) {
        errorText = ModelText(L"ENUMPARAMETER_INVALID_VALUE");
        return false;
    }
}

void CEnumParameter::ApplyDefaultValue() {
    // The flag and not the number decides, so a default of 0 is honoured even when the first entry
    // has another value.
    if (m_defaultSet) {
        StoreValue(m_defaultValue);
    } else if (!m_entries.empty()) {
        StoreValue(m_entries.front()->GetValue());
    }
}

void CEnumParameter::ClearPossibleValues() {
    // Destroys the entries, so pointers taken from GetPossibleValues are invalid afterwards. A
    // default set earlier stays in force.
    m_entries.clear();
}

std::wstring CEnumParameter::GetValueLabel() {
    return GetLabelForValue(ReadValue());
}

std::wstring CEnumParameter::GetValueHelp() {
    return GetHelpForValue(ReadValue());
}

bool CEnumParameter::IsValueDefined(std::uint32_t value) const {
    return FindEntry(value) != nullptr;
}

// A result of 0 stands for the first entry as well as for no match; IsValueDefined with the
// current value tells the two apart.
std::uint32_t CEnumParameter::GetCurrentIndex() {
    const std::uint32_t value = ReadValue();
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [value](const auto& entry) { return entry->GetValue() == value; });
    if (found == m_entries.end()) {
        return 0;
    }
    // The index is counted at the class's width.
    const auto index = static_cast<std::uint32_t>(found - m_entries.begin());
    // In a one-byte class index 256 comes back as 0 and 257 as 1. A three-byte class takes the
    // default branch and keeps the full 32-bit index.
    switch (GetValueSize()) {
    case 1:
        return static_cast<std::uint8_t>(index);
    case 2:
        return static_cast<std::uint16_t>(index);
    default:
        return index;
    }
}

std::uint32_t CEnumParameter::GetPossibleValueCount() const {
    return static_cast<std::uint32_t>(m_entries.size());
}

// Takes effect at the next ApplyDefaultValue; the number is not checked against the entries.
void CEnumParameter::SetDefaultValue(std::uint32_t value) {
    m_defaultValue = value;
    m_defaultSet = true;
}

void CEnumParameter::AddPossibleValue(std::uint32_t value, const std::wstring& labelKey,
                                      const std::wstring& helpKey) {
    // The position in the list is the index used by GetValueAt and GetCurrentIndex. A later entry
    // with an equal value is counted and can be reached by index, but lookups by value stop at the
    // earlier one.
    m_entries.push_back(std::make_unique<CPossibleEnumValue>(value, labelKey, helpKey));
}

std::wstring CEnumParameter::GetLabelForValue(std::uint32_t value) const {
    const auto* entry = FindEntry(value);
    return entry ? entry->GetLabelKey() : CPossibleEnumValue::kUnknownValue;
}

std::wstring CEnumParameter::GetHelpForValue(std::uint32_t value) const {
    const auto* entry = FindEntry(value);
    return entry ? entry->GetHelpKey() : CPossibleEnumValue::kUnknownValue;
}

bool CEnumParameter::GetValueAt(std::uint32_t index, std::uint8_t& value) const {
    std::uint32_t wide = 0;
    if (!GetValueAt(index, wide)) {
        return false;
    }
    // Cut to eight bits: an entry value of 300 comes out as 44. When the index is bad, the
    // caller's variable is left untouched.
    value = static_cast<std::uint8_t>(wide);
    return true;
}

bool CEnumParameter::GetValueAt(std::uint32_t index, std::uint16_t& value) const {
    std::uint32_t wide = 0;
    if (!GetValueAt(index, wide)) {
        return false;
    }
    // The same cut at sixteen bits: 65537 comes out as 1.
    value = static_cast<std::uint16_t>(wide);
    return true;
}

bool CEnumParameter::GetValueAt(std::uint32_t index, std::uint32_t& value) const {
    if (index >= m_entries.size()) {
        return false;
    }
    value = m_entries[index]->GetValue();
    return true;
}

const CPossibleEnumValue* CEnumParameter::FindEntry(std::uint32_t value) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [value](const auto& entry) { return entry->GetValue() == value; });
    return found == m_entries.end() ? nullptr : found->get();
}

std::uint32_t CEnumParameter::ReadValue() {
    return UnsignedValue::Read(*GetValueWrapper());
}

void CEnumParameter::StoreValue(std::uint32_t value) {
    UnsignedValue::Store(*GetValueWrapper(), value);
}

CEnum8Parameter::CEnum8Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CEnumParameter(dataSet, id, name, EEnum8) {
    // CEnumParameter's constructor sets no wrapper, so methods that use the value must not run
    // before this line. Value type and wrapper have to agree in width; EEnum8 also selects the
    // extra state change in SetFromEngineeringValue.
    SetValueWrapper(std::make_unique<CUInt8ValueWrapper>(dataSet, id));
}

CEnum16Parameter::CEnum16Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CEnumParameter(dataSet, id, name, EEnum16) {
    SetValueWrapper(std::make_unique<CUInt16ValueWrapper>(dataSet, id));
}

CEnum24Parameter::CEnum24Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CEnumParameter(dataSet, id, name, EEnum24) {
    SetValueWrapper(std::make_unique<CUInt24ValueWrapper>(dataSet, id));
}

CEnum32Parameter::CEnum32Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CEnumParameter(dataSet, id, name, EEnum32) {
    SetValueWrapper(std::make_unique<CUInt32ValueWrapper>(dataSet, id));
}
