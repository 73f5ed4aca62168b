/*
 * Creates three standard parameters in the data set and gives each its texts, visibility and
 * handling. Each step makes its own factory on the data set and services reached through the base
 * class, then configures the parameter through the pointer the factory returns. The steps pass
 * nothing to each other, but an exception in one leaves the later ones unrun, and nothing here
 * removes what was already created.
 */
#include "DeviceModel/commands/StandardHartParameterInitializer.h"

#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/ValueType.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::int32_t kReadOnly = 0;
constexpr std::int32_t kReadWrite = 2;
// Shown as a bit-enumerated control, not as lamps.
constexpr std::int32_t kDeviceStatusControlKind = 2;
constexpr std::uint32_t kPollingAddressCount = 16;

// One bit of the status byte. The mask is the key for both the label and the class, so it must
// have exactly one bit set. A status of 0x82 matches two rows: 0x02, a warning, and 0x80, an
// error.
struct StatusBit {
    std::uint32_t mask;
    const wchar_t* labelKey;
    std::int32_t statusClass; // 0 ok, 1 warning, 2 error
};

// The field-device status byte of every HART reply.
constexpr StatusBit kDeviceStatusBits[] = {
    {0x01, L"PV_out_of_limits", 1},           {0x02, L"Non_PV_out_of_limits", 1},
    {0x04, L"PV_analog_output_saturated", 1}, {0x08, L"PV_analog_output_fixed", 1},
    {0x10, L"more_status_available", 0},      {0x20, L"cold_start", 0},
    {0x40, L"configuration_changed", 0},      {0x80, L"device_malfunction", 2},
};

} // namespace

CStandardHartParameterInitializer::CStandardHartParameterInitializer(IVirtualMemory* dataSet,
                                                                     ICommonServices* commonServices,
                                                                     IOperations* operations)
    : CParameterInitializerBase(dataSet, commonServices, operations) {}

// The ids are fixed constants, so this order does not decide them: the device status gets id 0
// although it is created last.
void CStandardHartParameterInitializer::Initialize() {
    CreatePollingAddress();
    CreateTag();
    CreateDeviceStatus();
}

void CStandardHartParameterInitializer::CreatePollingAddress() {
    CParameterFactory factory(GetDataSet(), GetCommonServices());
    CEnumParameter* address = factory.CreateEnumParameter(kPollingAddressId, L"polling_address", EEnum8);
    address->SetLabel(L"STANDARD_HART_ADDRESS_LABEL");
    address->SetHelp(L"STANDARD_HART_ADDRESS_HELP");
    address->SetVisible(true);
    address->SetHandling(kReadWrite);
    // Adds 0 to 15, labelled DIGIT_0 to DIGIT_15; the count itself is not a value.
    for (std::uint32_t value = 0; value < kPollingAddressCount; ++value)
        address->AddPossibleValue(value, L"DIGIT_" + std::to_wstring(value), L"");
}

void CStandardHartParameterInitializer::CreateTag() {
    CParameterFactory factory(GetDataSet(), GetCommonServices());
    // Packed ASCII puts four characters into three bytes, so the 8 characters of a tag take 6
    // bytes in a command.
    CStringParameter* tag = factory.CreateStringParameter(kTagId, L"tag", EPackedAscii, kTagLength);
    tag->SetLabel(L"STANDARD_HART_TAG_LABEL");
    tag->SetHelp(L"STANDARD_HART_TAG_HELP");
    tag->SetVisible(true);
    tag->SetHandling(kReadWrite);
}

void CStandardHartParameterInitializer::CreateDeviceStatus() {
    CParameterFactory factory(GetDataSet(), GetCommonServices());
    CBitEnumParameter* status = factory.CreateBitEnumParameter(kDeviceStatusId, L"device_status", EBitEnum8);
    status->SetControlKind(kDeviceStatusControlKind);
    for (const StatusBit& bit : kDeviceStatusBits) {
        status->AddBit(bit.mask, bit.labelKey, L"");
        status->SetBitStatus(bit.mask, bit.statusClass);
    }
    status->SetHelp(L"FIELD_DEVICE_STATUS_HELP");
    status->SetVisible(true);
    // Read-only, unlike the address and the tag, because the value comes from the device's replies
    // and is not entered.
    status->SetHandling(kReadOnly);
    status->SetLabel(L"STANDARD_HART_DEVICE_STATUS_LABEL");
    status->SetDynamic(true);
}
