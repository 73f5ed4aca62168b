/*
 * Holds an unsigned integer parameter whose bits are described by a list of entries, each with a
 * mask, label and help keys and a status class. The number itself is reached through the value
 * wrapper, which the four width classes install in their constructors, so the wrapper must be in
 * place before a value is read, parsed or stored. The entries in m_bits only describe the number:
 * storing never consults them, and the lookups by mask share FindBit.
 */
#include "DeviceModel/BitEnumParameter.h"

#include <algorithm>
#include <stdexcept>

#include "DeviceModel/ModelTexts.h"
#include "DeviceModel/NumericValueWrappers.h"
#include "DeviceModel/UnsignedValue.h"

CBitEnumParameter::CBitEnumParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                                     std::int32_t valueType)
    : CPrimitiveParameter(dataSet, id) {
    SetValueType(valueType);
    SetName(name);
}

CBitEnumParameter::~CBitEnumParameter() {
    ClearBits();
}

std::uint32_t CBitEnumParameter::GetValueSize() {
    return GetValueWrapper()->GetSize();
}

std::wstring CBitEnumParameter::GetEngineeringValue() {
    return GetValueWrapper()->GetString();
}

bool CBitEnumParameter::SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) {
    if (text.empty()) {
        errorText = ModelText(L"ENUMPARAMETER_EMPTY_STRING");
        return false;
    }
    try {
        // The result is not compared with m_bits, so the text may name a combination: with masks 1
        // and 2 listed, "3" is passed on to Store although no entry equals 3. Whatever Parse or
        // Store throws ends in the catch and becomes an error key.
        UnsignedValue::Store(*GetValueWrapper(), UnsignedValue::Parse(text, GetValueSize()));
        return true;
    } catch (...) {
        errorText = ModelText(L"ENUMPARAMETER_INVALID_VALUE");
        return false;
    }
}

void CBitEnumParameter::ApplyDefaultValue() {
    // Without a default all bits are cleared, where CEnumParameter would fall back to its first
    // entry.
    UnsignedValue::Store(*GetValueWrapper(), m_defaultSet ? m_defaultValue : 0);
}

void CBitEnumParameter::ClearBits() {
    m_bits.clear();
}

std::uint32_t CBitEnumParameter::GetBitCount() const {
    return static_cast<std::uint32_t>(m_bits.size());
}

// Only records the number; the stored value changes when ApplyDefaultValue runs.
void CBitEnumParameter::SetDefaultValue(std::uint32_t value) {
    m_defaultValue = value;
    m_defaultSet = true;
}

void CBitEnumParameter::SetControlKind(std::int32_t kind) {
    m_controlKind = kind;
}

void CBitEnumParameter::AddBit(std::uint32_t mask, const std::wstring& labelKey,
                               const std::wstring& helpKey) {
    m_bits.push_back(std::make_unique<CPossibleEnumValue>(mask, labelKey, helpKey));
}

// The mask must have been added with AddBit before, else the call changes nothing.
void CBitEnumParameter::SetBitStatus(std::uint32_t mask, std::int32_t statusClass) {
    if (auto* bit = FindBit(mask)) {
        bit->SetStatusClass(statusClass);
    }
}

// Throws on a bad index, where GetBitAt returns false and leaves its output untouched.
std::uint32_t CBitEnumParameter::GetBitValueAt(std::uint32_t index) const {
    if (index >= m_bits.size()) {
        throw std::runtime_error("Invalid index");
    }
    return m_bits[index]->GetValue();
}

bool CBitEnumParameter::GetBitAt(std::uint32_t index, std::uint8_t& mask) const {
    if (index >= m_bits.size()) {
        return false;
    }
    // Keeps the low eight bits only: a mask of 0x101 comes out as 0x01.
    mask = static_cast<std::uint8_t>(m_bits[index]->GetValue());
    return true;
}

bool CBitEnumParameter::GetBitAt(std::uint32_t index, std::uint32_t& mask) const {
    if (index >= m_bits.size()) {
        return false;
    }
    mask = m_bits[index]->GetValue();
    return true;
}

std::wstring CBitEnumParameter::GetBitLabel(std::uint32_t mask) const {
    const auto* bit = FindBit(mask);
    return bit ? bit->GetLabelKey() : CPossibleEnumValue::kUnknownValue;
}

std::wstring CBitEnumParameter::GetBitHelp(std::uint32_t mask) const {
    const auto* bit = FindBit(mask);
    return bit ? bit->GetHelpKey() : CPossibleEnumValue::kUnknownValue;
}

std::int32_t CBitEnumParameter::GetBitStatus(std::uint32_t mask) const {
    const auto* bit = FindBit(mask);
    return bit ? bit->GetStatusClass() : kUnknownBitStatus;
}

// Compares whole masks instead of testing single bits: with 1 and 2 listed, 3 finds nothing. Of
// equal masks the one added first wins. The pointer is valid only until ClearBits destroys the
// entries.
CPossibleEnumValue* CBitEnumParameter::FindBit(std::uint32_t mask) const {
    const auto found = std::find_if(m_bits.begin(), m_bits.end(),
                                    [mask](const auto& bit) { return bit->GetValue() == mask; });
    return found == m_bits.end() ? nullptr : found->get();
}

CBitEnum8Parameter::CBitEnum8Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CBitEnumParameter(dataSet, id, name, EBitEnum8) {
    // Building the wrapper also reserves the value's bytes in the data set, so the order in which
    // parameters are constructed decides the buffer layout.
    SetValueWrapper(std::make_unique<CUInt8ValueWrapper>(dataSet, id));
}

CBitEnum16Parameter::CBitEnum16Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CBitEnumParameter(dataSet, id, name, EBitEnum16) {
    SetValueWrapper(std::make_unique<CUInt16ValueWrapper>(dataSet, id));
}

CBitEnum24Parameter::CBitEnum24Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CBitEnumParameter(dataSet, id, name, EBitEnum24) {
    SetValueWrapper(std::make_unique<CUInt24ValueWrapper>(dataSet, id));
}

CBitEnum32Parameter::CBitEnum32Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
    : CBitEnumParameter(dataSet, id, name, EBitEnum32) {
    SetValueWrapper(std::make_unique<CUInt32ValueWrapper>(dataSet, id));
}
