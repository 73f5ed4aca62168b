/*
 * Carries typed text to the stored number for both kinds of enumeration: the text is parsed at the
 * class's width, and the derived class then decides whether the number is accepted.
 */
#include "DeviceModel/parameters/EnumeratedParameter.h"

#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/UnsignedValue.h"

CEnumeratedParameter::CEnumeratedParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                                           std::int32_t valueType)
    : CPrimitiveParameter(dataSet, id) {
    SetValueType(valueType);
    SetName(name);
}

std::uint32_t CEnumeratedParameter::GetValueSize() {
    return GetValueWrapper()->GetSize();
}

std::wstring CEnumeratedParameter::GetEngineeringValue() {
    return GetValueWrapper()->GetString();
}

bool CEnumeratedParameter::SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) {
    if (text.empty()) {
        errorText = ModelText(L"ENUMPARAMETER_EMPTY_STRING");
        return false;
    }
    try {
        // A value refused by StoreParsedValue keeps the error text set there; an exception from
        // parsing or storing is replaced by the general text below.
        return StoreParsedValue(UnsignedValue::Parse(text, GetValueSize()), errorText);
    } catch (...) {
        errorText = ModelText(L"ENUMPARAMETER_INVALID_VALUE");
        return false;
    }
}

void CEnumeratedParameter::SetDefaultValue(std::uint32_t value) {
    m_defaultValue = value;
    // A separate flag, because 0 is itself a possible default.
    m_defaultSet = true;
}
