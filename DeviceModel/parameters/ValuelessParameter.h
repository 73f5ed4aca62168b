#pragma once
// CValuelessParameter: base of the parameters without value of their own
// (index arrays and collections). Every value operation throws
// CParameterError with the text of "DATATYPE_UNSUPPORTED_OPERATION".
// Thread: that of its data set's user. Owner: its data set.
#include <cstdint>
#include <span>
#include <string>

#include "DeviceModel/parameters/ParameterBase.h"

class CValuelessParameter : public CParameterBase {
public:
    bool SetRawValue(std::span<const BYTE> bytes) override;
    const BYTE* GetRawValue() override;
    const BYTE* GetValueData() override;
    CValueWrapper* GetValueWrapper() override;
    std::wstring GetEngineeringValue() override;
    bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) override;
    std::wstring GetUnit() override;

protected:
    using CParameterBase::CParameterBase;
    CValuelessParameter(const CValuelessParameter& other, IVirtualMemory* dataSet)
        : CParameterBase(other, dataSet) {}
};
