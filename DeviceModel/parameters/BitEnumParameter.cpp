/*
 * Stores a set of flags as one unsigned number through the value wrapper, while the inherited
 * entry list holds the description of each mask. Storing does not consult that list;
 * IsStoredValueValid compares the two separately.
 */
#include "DeviceModel/parameters/BitEnumParameter.h"

#include <stdexcept>

#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/UnsignedValue.h"

CBitEnumParameter::~CBitEnumParameter() {
    // Inside a destructor the virtual call resolves to this class's ClearBits, not to an override
    // in a derived class.
    ClearBits();
}

bool CBitEnumParameter::StoreParsedValue(std::uint32_t value, std::wstring&) {
    UnsignedValue::Store(*GetValueWrapper(), value);
    return true;
}

bool CBitEnumParameter::IsStoredValueValid(std::wstring& reason) {
    std::uint32_t described = 0;
    for (const auto& bit : Entries().GetEntries())
        described |= bit->GetValue();
    // Any stored bit outside the union of the masks makes the value invalid. With masks 0x01 and
    // 0x04 the union is 0x05, so 0x06 fails on bit 0x02. Zero passes even without entries.
    if ((UnsignedValue::Read(*GetValueWrapper()) & ~described) == 0)
        return true;
    reason = ModelText(L"ENUMPARAMETER_VALUE_NOT_DEFINED");
    return false;
}

void CBitEnumParameter::ApplyDefaultValue() {
    UnsignedValue::Store(*GetValueWrapper(), HasDefaultValue() ? GetDefaultValue() : 0);
}

void CBitEnumParameter::ClearBits() {
    Entries().Clear();
}

std::uint32_t CBitEnumParameter::GetBitCount() const {
    return Entries().Count();
}

void CBitEnumParameter::SetControlKind(std::int32_t kind) {
    m_controlKind = kind;
}

void CBitEnumParameter::AddBit(std::uint32_t mask, const std::wstring& labelKey,
                               const std::wstring& helpKey) {
    Entries().Add(mask, labelKey, helpKey);
}

void CBitEnumParameter::SetBitStatus(std::uint32_t mask, std::int32_t statusClass) {
    Entries().SetStatusClass(mask, statusClass);
}

std::uint32_t CBitEnumParameter::GetBitValueAt(std::uint32_t index) const {
    std::uint32_t mask = 0;
    // Here a bad index throws, while GetBitAt reports it by returning false.
    if (!Entries().ValueAt(index, mask)) {
        throw std::runtime_error("Invalid index");
    }
    return mask;
}

bool CBitEnumParameter::GetBitAt(std::uint32_t index, std::uint8_t& mask) const {
    return Entries().ValueAt(index, mask);
}

bool CBitEnumParameter::GetBitAt(std::uint32_t index, std::uint32_t& mask) const {
    return Entries().ValueAt(index, mask);
}

std::wstring CBitEnumParameter::GetBitLabel(std::uint32_t mask) const {
    return Entries().LabelKeyOf(mask);
}

std::wstring CBitEnumParameter::GetBitHelp(std::uint32_t mask) const {
    return Entries().HelpKeyOf(mask);
}

std::int32_t CBitEnumParameter::GetBitStatus(std::uint32_t mask) const {
    // Finds an entry by its whole mask; without one the fixed unknown status is returned.
    const auto* bit = Entries().Find(mask);
    return bit ? bit->GetStatusClass() : kUnknownBitStatus;
}
