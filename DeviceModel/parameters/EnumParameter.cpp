/*
 * Limits an unsigned value to a list of entries and looks up label and help keys by that value.
 * Text parsed by the base class arrives in StoreParsedValue, which asks the entry list before
 * anything is written; the check of an already stored value uses the same test. Reads and writes
 * of the number go through ReadValue and StoreValue, which leave the work on the wrapper to
 * UnsignedValue.
 */
#include "DeviceModel/parameters/EnumParameter.h"

#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/UnsignedValue.h"

CEnumParameter::~CEnumParameter() {
    // In a destructor this virtual call runs the version of this class, even if a derived class
    // overrides it.
    ClearPossibleValues();
}

bool CEnumParameter::StoreParsedValue(std::uint32_t value, std::wstring& errorText) {
    // Tested before the store, so a refused value leaves the old one in place, with errorText
    // already filled.
    if (!IsStoredValueDefined(value, errorText))
        return false;
    StoreValue(value);
    // An 8-bit enumeration set from text is not read again as a related parameter.
    if (GetValueType() == EEnum8) {
        SetValueState(kValueStateTextWritten);
    }
    return true;
}

void CEnumParameter::ApplyDefaultValue() {
    // A default that was set wins and is stored without asking whether an entry has it. With
    // neither a default nor entries the value stays as it is.
    if (HasDefaultValue()) {
        StoreValue(GetDefaultValue());
    } else if (Entries().Count() > 0) {
        StoreValue(Entries().GetEntries().front()->GetValue());
    }
}

void CEnumParameter::ClearPossibleValues() {
    Entries().Clear();
}

std::wstring CEnumParameter::GetValueLabel() {
    return GetLabelForValue(ReadValue());
}

std::wstring CEnumParameter::GetValueHelp() {
    return GetHelpForValue(ReadValue());
}

bool CEnumParameter::IsValueDefined(std::uint32_t value) const {
    return Entries().Find(value) != nullptr;
}

bool CEnumParameter::IsStoredValueDefined(std::uint32_t value, std::wstring& errorText) const {
    // errorText is written only on refusal; on success the caller's text is left alone.
    if (IsValueDefined(value))
        return true;
    errorText = ModelText(L"ENUMPARAMETER_VALUE_NOT_DEFINED");
    return false;
}

bool CEnumParameter::IsStoredValueValid(std::wstring& reason) {
    return IsStoredValueDefined(ReadValue(), reason);
}

std::uint32_t CEnumParameter::GetCurrentIndex() {
    const std::uint32_t index = Entries().IndexOf(ReadValue());
    // IndexOf answers with the number of entries when none matches. That becomes 0 here, so a
    // result of 0 means either the first entry or no entry; IsValueDefined tells them apart.
    if (index == Entries().Count()) {
        return 0;
    }
    // The index is counted at the class's width.
    switch (GetValueSize()) {
    case 1:
        // Indexes 0 to 255 pass unchanged at this width.
        return static_cast<std::uint8_t>(index);
    case 2:
        return static_cast<std::uint16_t>(index);
    default:
        return index;
    }
}

std::uint32_t CEnumParameter::GetPossibleValueCount() const {
    return Entries().Count();
}

void CEnumParameter::AddPossibleValue(std::uint32_t value, const std::wstring& labelKey,
                                      const std::wstring& helpKey) {
    Entries().Add(value, labelKey, helpKey);
}

std::wstring CEnumParameter::GetLabelForValue(std::uint32_t value) const {
    return Entries().LabelKeyOf(value);
}

std::wstring CEnumParameter::GetHelpForValue(std::uint32_t value) const {
    return Entries().HelpKeyOf(value);
}

bool CEnumParameter::GetValueAt(std::uint32_t index, std::uint8_t& value) const {
    return Entries().ValueAt(index, value);
}

bool CEnumParameter::GetValueAt(std::uint32_t index, std::uint16_t& value) const {
    return Entries().ValueAt(index, value);
}

bool CEnumParameter::GetValueAt(std::uint32_t index, std::uint32_t& value) const {
    return Entries().ValueAt(index, value);
}

std::uint32_t CEnumParameter::ReadValue() {
    return UnsignedValue::Read(*GetValueWrapper());
}

void CEnumParameter::StoreValue(std::uint32_t value) {
    UnsignedValue::Store(*GetValueWrapper(), value);
}
