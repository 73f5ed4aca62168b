// The single-command, reset and data methods: push buttons, the trim reset,
// the two pages other methods keep on their abort-method lists, and the two
// parameter actions.
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/ValueType.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DtmSpecific/MethodTable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace dtm {

namespace {

struct PushButton {
    std::int32_t method;
    const wchar_t* confirmation;
    std::int32_t command;
};

constexpr PushButton kPushButtons[] = {
    {kSetPvZero, L"m_set_pv_zero_1", 43},   {kMenuSpan, L"menu_span_1", 36},
    {kMenuZero, L"menu_zero_1", 37},        {kResetDevice, L"reset_device_1", 42},
    {kResetDeviceFlag, L"reset_device_flag_1", 38},
};

constexpr std::uint8_t kInvertedStatusBits = 0xF8;
constexpr std::size_t kLongTagLength = 24;

// Shows the command's response status, or the success page.
void Report(CDeviceMethod& m, std::int32_t command, std::uint8_t code) {
    if (code != 0)
        m.ShowResponseStatus(command, code);
    else
        m.Library().DisplayDynamics(CDeviceMethod::Text(L"successful"), {});
}

} // namespace

void PushButtonBody(CDeviceMethod& m) {
    const auto* row = std::find_if(std::begin(kPushButtons), std::end(kPushButtons),
                                   [&m](const PushButton& p) { return p.method == m.GetId(); });
    if (row == std::end(kPushButtons))
        throw std::logic_error("no push button for the method");
    m.Library().Acknowledge(CDeviceMethod::Text(row->confirmation), {});
    Report(m, row->command, m.Send(row->command));
}

void ResetFactoryTrimBody(CDeviceMethod& m) {
    constexpr std::int32_t kResetTrim = 138;
    m.Library().GetDevVarValue(CDeviceMethod::Text(L"reset_factory_trim_method_2"), {}, kKindOfTrim);
    m.Library().Acknowledge(CDeviceMethod::Text(L"reset_factory_trim_method_1"), {});
    Report(m, kResetTrim, m.Send(kResetTrim));
}

void LeaveTrimModeBody(CDeviceMethod& m) {
    m.Library().Acknowledge(CDeviceMethod::Text(L"leave_trim_mode_1"), {});
}

void ReturnToNormalBody(CDeviceMethod& m) {
    m.Library().Acknowledge(m.Dictionary(L"loop_may_be_returned_to_auto"), {});
}

// The data set holds bits 3 to 7 of the device's status word inverted.
void StatusWordActionBody(CDeviceMethod& m) {
    m.LocalFactory().CreateNumericParameter(1, L"val", EInt8);
    CParameterBase& value = m.Local(L"val");
    const CriticalSectionGuard values(m.ValuesLock());
    CParameterBase& word = m.Parameter(kStatusWord);
    value.SetInt8(std::int8_t(word.GetUInt8()));
    value.SetInt8(std::int8_t(value.GetInt8() ^ std::int8_t(kInvertedStatusBits)));
    word.SetUInt8(std::uint8_t(value.GetInt8()));
}

// The long tag travels padded with blanks to its full length. The padding
// works on the bytes the write carries: the text leaves bytes 0xFF out, and
// a byte the engineer did not change goes to the device as it is held.
void LongTagPreWriteBody(CDeviceMethod& m) {
    const CriticalSectionGuard values(m.ValuesLock());
    CValueWrapper* wrapper = m.Parameter(kLongTag).GetValueWrapper();
    if (wrapper == nullptr)
        throw std::runtime_error("The long tag holds no value");
    const BYTE* held = wrapper->GetRawData();
    std::vector<BYTE> bytes(held, held + wrapper->GetSize());
    // The stored text ends at its first NUL, which fills the unused bytes.
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    if (end - bytes.begin() >= static_cast<std::ptrdiff_t>(kLongTagLength))
        return;
    std::fill(end, bytes.begin() + static_cast<std::ptrdiff_t>(std::min(kLongTagLength, bytes.size())),
              BYTE{' '});
    wrapper->SetRawData(bytes.data());
    m.GetTargetDataSet()->CommitEdit();
}

} // namespace dtm
