/*
 * Supplies the method rows, which tie each id to its name, text keys and the function that does
 * the work. The method initializer reads them in this order, and the menu table refers to twelve
 * of the methods by name.
 */
#include "DtmSpecific/MethodTable.h"

namespace dtm {

// The table is a local static: built on the first call, once even when threads race for it, and
// returned by reference afterwards.
const std::vector<MethodRow>& MethodTable() {
    // A body receives its CDeviceMethod, so several rows can share one: PushButtonBody serves five
    // rows and SensorTrimBody two. Two rows have null for help. Only kLeaveFixedCurrentMode fills
    // the last field; the other rows leave it out and get its null default.
    static const std::vector<MethodRow> table = {
        {kStatusWordAction, L"m_wrd_SSMod_H", L"m_wrd_SSMod_H_Label", L"m_wrd_SSMod_H_Help",
         StatusWordActionBody},
        {kMenuSpan, L"menu_span", L"menu_span_Label", L"menu_span_Help", PushButtonBody},
        {kMenuZero, L"menu_zero", L"menu_zero_Label", L"menu_zero_Help", PushButtonBody},
        {kResetDeviceFlag, L"reset_device_flag", L"reset_device_flag_Label", L"reset_device_flag_Help",
         PushButtonBody},
        {kResetDevice, L"reset_device", L"reset_device_Label", L"reset_device_Help", PushButtonBody},
        {kSetPvZero, L"m_set_pv_zero", L"m_set_pv_zero_Label", L"m_set_pv_zero_Help", PushButtonBody},
        {kLeaveTrimMode, L"leave_trim_mode", L"leave_trim_mode_Label", L"leave_trim_mode_Help",
         LeaveTrimModeBody},
        {kReturnToNormal, L"return_to_normal", L"aborting_return_to_normal", nullptr, ReturnToNormalBody},
        {kLowerSensorTrim, L"sensor_a_lower_sensor_trim", L"sensor_a_lower_sensor_trim_Label",
         L"sensor_a_lower_sensor_trim_Help", SensorTrimBody},
        {kUpperSensorTrim, L"sensor_a_upper_sensor_trim", L"sensor_a_upper_sensor_trim_Label",
         L"sensor_a_upper_sensor_trim_Help", SensorTrimBody},
        {kResetFactoryTrim, L"reset_factory_trim_method", L"reset_factory_trim_method_Label",
         L"reset_factory_trim_method_Help", ResetFactoryTrimBody},
        {kToggleWriteProtect, L"toggle_write_protect", L"toggle_write_protect_Label",
         L"toggle_write_protect_Help", ToggleWriteProtectBody},
        {kChangeProtectCode, L"change_protect_code", L"change_protect_code_Label",
         L"change_protect_code_Help", ChangeProtectCodeBody},
        {kUserLoopTest, L"user_loop_test", L"loop_test", L"loop_test_help", UserLoopTestBody},
        {kDacTrim, L"transmitter_dac_trim", L"DAC_trim", L"digital_to_analog_trim_help", DacTrimBody},
        {kLeaveFixedCurrentMode, L"leave_fixed_current_mode", L"leaving_fixed_current_mode",
         L"leaving_fixed_current_mode_help_2", LeaveFixedCurrentModeBody, L"loop_current_may_still_be_fixed"},
        {kLongTagPreWrite, L"long_tag_pre_write", L"Long Tag Pre-write method", nullptr, LongTagPreWriteBody},
    };
    // The reference and the rows behind it stay valid until the process ends.
    return table;
}

} // namespace dtm
