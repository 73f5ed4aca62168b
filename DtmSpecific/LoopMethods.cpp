// The sensor trims and the current-loop methods (loop test, DAC trim and the
// way back from a fixed current). Each keeps an abort method listed that
// brings the loop or the trim back when it ends by an abort.
#include "DeviceModel/methods/MethodBase.h"
#include "DeviceModel/methods/MethodExceptions.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/ValueType.h"
#include "DtmSpecific/MethodTable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace dtm {

namespace {

constexpr std::int32_t kReadPressure = 1;
constexpr std::int32_t kFixCurrent = 40;
constexpr std::uint32_t kAbortDelaySeconds = 2;
constexpr std::uint32_t kReturnDelaySeconds = 3;
constexpr float kLowCurrent = 4.0f;
constexpr float kHighCurrent = 20.0f;

struct SensorTrim {
    std::int32_t method;
    const wchar_t* start;
    const wchar_t* pressureEntry; // null: the value of command 1 is taken as it is
    const wchar_t* notice;
    const wchar_t* confirmation;
    const wchar_t* done;
    std::int32_t trimPoint;
    std::int32_t command;
};

constexpr SensorTrim kSensorTrims[] = {
    {kLowerSensorTrim, L"sensor_a_lower_sensor_trim_2", L"sensor_a_lower_sensor_trim_3",
     L"sensor_a_lower_sensor_trim_4", L"sensor_a_lower_sensor_trim_5", L"sensor_a_lower_sensor_trim_7",
     kSensorLowerTrimPoint, 131},
    {kUpperSensorTrim, L"sensor_a_upper_sensor_trim_2", nullptr, L"sensor_a_upper_sensor_trim_3",
     L"sensor_a_upper_sensor_trim_4", L"sensor_a_upper_sensor_trim_6", kSensorUpperTrimPoint, 130},
};

struct CurrentPoint {
    float level;
    const wchar_t* fixText;
    std::int32_t trimCommand;
};

constexpr CurrentPoint kCurrentPoints[] = {
    {kLowCurrent, L"setting_fld_dev_4_ma", 45},
    {kHighCurrent, L"setting_fld_dev_20_ma", 46},
};

bool IsWarning(std::uint8_t code) {
    return code == 3 || code == 4; // passed value too large or too small
}

// Shows the failed reply and ends the method through its abort methods,
// failed for that reply: noted first, so that a cancel on the pages ends it so too.
[[noreturn]] void AbortAfter(CDeviceMethod& m, std::int32_t command, std::uint8_t code) {
    m.NoteRefused(command, code);
    m.ShowResponseStatus(command, code);
    m.Library().Delay(kAbortDelaySeconds, m.Dictionary(L"abort_last_error"), {});
    CMethodBase::MethodAbort();
}

// Command 40 takes 0 mA as the way out of the fixed current mode: entered in
// the loop test it would end the fixed current it claims to set.
std::wstring RefuseTheWayOut(float current) {
    return current == 0.0f ? CDeviceMethod::Text(L"loop_output_leaves_fixed_current") : std::wstring();
}

// Stores the loop current the next command 40 or trim command sends.
void StoreCurrent(CDeviceMethod& m, float level) ZELMAR_EXCLUDES(m.ValuesLock()) {
    const CriticalSectionGuard values(m.ValuesLock());
    m.Parameter(kLoopCurrent).SetFloat(level);
}

// Swaps the way back to the loop for the way out of the fixed current.
void ListLeaveFixedCurrent(CDeviceMethod& m) {
    m.RemoveAbortMethod(kReturnToNormal);
    m.AddAbortMethodById(kLeaveFixedCurrentMode);
}

// Command 40 with the current of the data set. A send that fails may have
// fixed the current all the same (only its answer lost): the way out is
// listed before the failure ends the method, unless it is listed already.
std::uint8_t SendFix(CDeviceMethod& m, bool wayOutListed) {
    try {
        return m.Send(kFixCurrent);
    } catch (...) {
        if (!wayOutListed)
            ListLeaveFixedCurrent(m);
        throw;
    }
}

void TrimPoint(CDeviceMethod& m, const CurrentPoint& point, bool first) {
    CParameterBase& retry = m.Local(L"retry");
    m.Library().Acknowledge(m.Dictionary(point.fixText), {});
    StoreCurrent(m, point.level);
    if (const std::uint8_t code = SendFix(m, !first); code != 0)
        AbortAfter(m, kFixCurrent, code);
    if (first)
        ListLeaveFixedCurrent(m);
    do {
        m.Library().GetDevVarValue(m.Dictionary(L"enter_meter_value"), {}, kLoopCurrent);
        const std::uint8_t code = m.Send(point.trimCommand);
        StoreCurrent(m, point.level);
        if (IsWarning(code)) {
            m.ShowResponseStatus(point.trimCommand, code);
            retry.SetInt16(1);
        } else if (code != 0) {
            AbortAfter(m, point.trimCommand, code);
        } else {
            retry.SetInt16(std::int16_t(m.Library().SelectFromList(
                m.Dictionary(L"fld_dev_otpt_equal_ref_meter"), {kLoopCurrent}, m.Dictionary(L"yes_no"))));
        }
    } while (retry.GetInt16() != 0);
}

} // namespace

void SensorTrimBody(CDeviceMethod& m) {
    const auto* row = std::find_if(std::begin(kSensorTrims), std::end(kSensorTrims),
                                   [&m](const SensorTrim& t) { return t.method == m.GetId(); });
    if (row == std::end(kSensorTrims))
        throw std::logic_error("no sensor trim for the method");
    m.LocalFactory().CreateNumericParameter(1, L"trim_point", EFloat)->SetDisplayFormat(L"%6.3f");
    CParameterBase& trimPoint = m.Local(L"trim_point");
    m.Library().Acknowledge(m.Dictionary(L"remove_loop_from_auto"), {});
    m.AddAbortMethodById(kReturnToNormal);
    m.Library().Acknowledge(m.Dictionary(L"this_will_affect_snsr_cal"), {});
    m.AddAbortMethodById(kLeaveTrimMode);
    for (;;) {
        m.Library().Acknowledge(CDeviceMethod::Text(row->start), {});
        m.SendCommand(kReadPressure);
        if (row->pressureEntry)
            m.Library().GetDevVarValue(CDeviceMethod::Text(row->pressureEntry), {}, kPressureValue);
        m.Library().Acknowledge(CDeviceMethod::Text(row->notice), {});
        {
            const CriticalSectionGuard values(m.ValuesLock());
            trimPoint.SetFloat(m.Parameter(kPressureValue).GetFloat());
        }
        m.Library().GetLocalVarValue(CDeviceMethod::Text(row->confirmation), {}, L"trim_point");
        {
            const CriticalSectionGuard values(m.ValuesLock());
            m.Parameter(row->trimPoint).SetFloat(trimPoint.GetFloat());
        }
        const std::uint8_t code = m.Send(row->command);
        if (code == 0)
            break;
        m.ShowResponseStatus(row->command, code);
    }
    m.Library().Delay(kAbortDelaySeconds, CDeviceMethod::Text(row->done), {});
}

// The method gives the device back (its table row says so): a cancel ends
// its countdown early, never its command, and when the command fails its end
// says that the loop current may still be fixed.
void LeaveFixedCurrentModeBody(CDeviceMethod& m) {
    StoreCurrent(m, 0.0f);
    m.Masks().ClearResponseCodeMasks();
    for (;;) {
        m.Library().Delay(kReturnDelaySeconds, m.Dictionary(L"return_fld_dev_to_orig_otpt"), {});
        const std::uint8_t code = m.Send(kFixCurrent);
        if (code == 0)
            break;
        // Asked again until the device takes it; a cancel ends the asking,
        // and the refusal is then why the method failed.
        try {
            m.ShowResponseStatus(kFixCurrent, code);
        } catch (const cancel_exception&) {
            m.NoteRefused(kFixCurrent, code);
            throw;
        }
    }
    m.Library().Acknowledge(m.Dictionary(L"loop_may_be_returned_to_auto"), {});
}

void UserLoopTestBody(CDeviceMethod& m) {
    m.LocalFactory().CreateNumericParameter(1, L"use_abort_method", EInt16);
    CParameterBase& swapped = m.Local(L"use_abort_method");
    m.ClearAllMasks();
    m.Library().Acknowledge(m.Dictionary(L"remove_loop_from_auto"), {});
    m.AddAbortMethodById(kReturnToNormal);
    swapped.SetInt16(0);
    for (;;) {
        switch (m.Library().SelectFromList(m.Dictionary(L"choose_analog_output_level"), {},
                                           m.Dictionary(L"choices_4_20_other_end"))) {
        case 0:
            StoreCurrent(m, kLowCurrent);
            break;
        case 1:
            StoreCurrent(m, kHighCurrent);
            break;
        case 2:
            m.Library().GetDevVarValue(m.Dictionary(L"loop_output"), {}, kLoopCurrent, RefuseTheWayOut);
            break;
        default:
            CMethodBase::MethodAbort();
        }
        const std::uint8_t code = SendFix(m, swapped.GetInt16() != 0);
        if (code == 0 && swapped.GetInt16() == 0) {
            ListLeaveFixedCurrent(m);
            swapped.SetInt16(1);
        }
        if (code == 0) {
            m.Library().Acknowledge(m.Dictionary(L"fld_dev_otpt_fixed"), {kLoopCurrent});
            continue;
        }
        if (!IsWarning(code))
            AbortAfter(m, kFixCurrent, code);
        m.ShowResponseStatus(kFixCurrent, code);
    }
}

void DacTrimBody(CDeviceMethod& m) {
    m.LocalFactory().CreateNumericParameter(-1, L"retry", EInt16);
    m.ClearAllMasks();
    m.Library().Acknowledge(m.Dictionary(L"remove_loop_from_auto"), {});
    m.AddAbortMethodById(kReturnToNormal);
    m.Library().Acknowledge(m.Dictionary(L"connect_reference_meter"), {});
    bool first = true;
    for (const CurrentPoint& point : kCurrentPoints) {
        TrimPoint(m, point, first);
        first = false;
    }
    // Ending by an abort runs the way out of the fixed current.
    CMethodBase::MethodAbort();
}

} // namespace dtm
