#pragma once
// The transmitter's seventeen device methods: ids, names, text keys and
// bodies, in the order the method initializer creates them; and the ids of
// the parameters and methods the bodies use.
// Thread: any (constant data).
#include "DtmSpecific/DeviceMethod.h"

#include <cstdint>
#include <vector>

namespace dtm {

enum MethodId : std::int32_t {
    kStatusWordAction = 20002,
    kResetFactoryTrim = 20009,
    kSetPvZero = 20010,
    kToggleWriteProtect = 20011,
    kChangeProtectCode = 20012,
    kMenuSpan = 20013,
    kMenuZero = 20014,
    kLeaveFixedCurrentMode = 20015,
    kUserLoopTest = 20016,
    kLowerSensorTrim = 20017,
    kUpperSensorTrim = 20018,
    kLeaveTrimMode = 20019,
    kResetDeviceFlag = 20020,
    kResetDevice = 20021,
    kReturnToNormal = 20024,
    kDacTrim = 20029,
    kLongTagPreWrite = 20030,
};

enum MethodParameter : std::int32_t {
    kPressureUnits = 14,
    kPressureValue = 15,
    kLoopCurrent = 16,
    kWriteProtect = 36,
    kStatusWord = 44,
    kSensorLowerTrimPoint = 73,
    kSensorUpperTrimPoint = 74,
    kKindOfTrim = 79,
    kLongTag = 96,
    kOldCustomerCode = 98,
    kNewCustomerCode = 99,
    kProtectCodeParameter = 100,
};

struct MethodRow {
    std::int32_t id;
    const wchar_t* name;
    const wchar_t* label;
    const wchar_t* help; // null: none
    CDeviceMethod::Body body;
    // A method that gives the device back: the words its failed command leaves; null: any other.
    const wchar_t* notGivenBack = nullptr;
};

const std::vector<MethodRow>& MethodTable();

// The bodies, by family.
void PushButtonBody(CDeviceMethod& method);
void ResetFactoryTrimBody(CDeviceMethod& method);
void LeaveTrimModeBody(CDeviceMethod& method);
void ReturnToNormalBody(CDeviceMethod& method);
void StatusWordActionBody(CDeviceMethod& method);
void LongTagPreWriteBody(CDeviceMethod& method);
void SensorTrimBody(CDeviceMethod& method);
void LeaveFixedCurrentModeBody(CDeviceMethod& method);
void UserLoopTestBody(CDeviceMethod& method);
void DacTrimBody(CDeviceMethod& method);
void ToggleWriteProtectBody(CDeviceMethod& method);
void ChangeProtectCodeBody(CDeviceMethod& method);

} // namespace dtm
