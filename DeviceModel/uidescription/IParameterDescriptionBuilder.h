#pragma once
// IParameterDescriptionBuilder: the ControlData of one parameter for the user
// interfaces; ICustomParameterDescriptionBuilder adds the description kind
// that selects the descriptor class on the user-interface side.
// Thread: the caller's; one request at a time per builder.
#include <cstdint>
#include <string>

class IVirtualMemory;

class IParameterDescriptionBuilder {
public:
    virtual ~IParameterDescriptionBuilder() = default;
    virtual std::wstring GetParameterDescription(std::uint32_t parameterId, bool editable) = 0;
    virtual void SetDataSet(IVirtualMemory* dataSet) = 0;
    virtual void SetMaxValueAge(std::int32_t seconds) = 0;
    // Whether the description of the data set's value shows it available:
    // in the online set, the device's value now.
    virtual bool ShowsDevicesValue(std::int32_t parameterId) = 0;
};

class ICustomParameterDescriptionBuilder : public IParameterDescriptionBuilder {
public:
    virtual std::wstring GetParameterDescriptionAndKind(std::uint32_t parameterId, std::int32_t& kind) = 0;
};
