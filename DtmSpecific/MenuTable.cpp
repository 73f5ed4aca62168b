/*
 * Holds both menu trees as constant arrays. A sub menu entry carries only an id; the row with that
 * id in the same tree supplies label, restriction and entries, and the menu initializer walks down
 * from the root rows. Ids rise by one in the order the menus are begun, depth first and on across
 * both trees: 50001, 50002, its chart 50003, then 50004. A menu inserted in the middle therefore
 * shifts the ids of the menus after it, in rows, entries and the chart constants alike.
 */
#include "DtmSpecific/MenuTable.h"

namespace dtm {
namespace {

// The menu initializer passes on the id and the read-only flag; the name does not reach the
// builder from there.
constexpr MenuEntryRow Parameter(std::int32_t id, const wchar_t* name) {
    return {MenuEntryKind::Parameter, id, name, false};
}
// Read-only is a property of the entry, not of the parameter: one id can be read-only in one menu
// and not in another.
constexpr MenuEntryRow ReadOnly(std::int32_t id, const wchar_t* name) {
    return {MenuEntryKind::Parameter, id, name, true};
}
// The menu initializer hands on this text and no id, so the spelling counts: the names used below
// are those of the method table. The 0 is a filler, though for a parameter entry 0 is a real id
// (device_status).
constexpr MenuEntryRow Method(const wchar_t* name) {
    return {MenuEntryKind::Method, 0, name, false};
}
// An empty text separates groups of entries.
constexpr MenuEntryRow Caption(const wchar_t* text = L"") {
    return {MenuEntryKind::Caption, 0, text, false};
}
// The text stays null because the label comes from the row with this id. Without such a row in the
// same tree, FindMenu throws and the description ends.
constexpr MenuEntryRow SubMenu(std::int32_t id) {
    return {MenuEntryKind::SubMenu, id, nullptr, false};
}

// Online user interface.

constexpr MenuEntryRow kOnlineRoot[] = {SubMenu(50001), SubMenu(50013)};
// 50003 and 50005 are left out because they are the charts nested in 50002 and 50004.
constexpr MenuEntryRow kOnlineMenu[] = {SubMenu(50002), SubMenu(50004), SubMenu(50006),
                                        SubMenu(50007), SubMenu(50008), SubMenu(50009),
                                        SubMenu(50010), SubMenu(50011), SubMenu(50012)};
// The chart has to stay the only sub menu here: begun right after 50002, it takes 50003, and the
// next menu takes 50004.
constexpr MenuEntryRow kProcessVariables[] = {
    Parameter(34, L"upperRange_value"), Parameter(35, L"lowerRange_value"),
    Parameter(14, L"pressureUnits"),    Parameter(21, L"pressureDampingValue"),
    ReadOnly(17, L"percentRange"),      ReadOnly(15, L"pressureValue"),
    Caption(),                          Parameter(0, L"device_status"),
    SubMenu(kPvChartMenuId)};
// The chart nested here is begun after 50004 and before 50006, which gives it 50005.
constexpr MenuEntryRow kCurrentOutput[] = {ReadOnly(16, L"loopCurrent"), Parameter(28, L"current_alarm"),
                                           Parameter(29, L"current_range_mode"), SubMenu(kCurrentChartMenuId)};
// Entries appear in array order, not id order: 27 stands before 26.
constexpr MenuEntryRow kElectronicTemperature[] = {Parameter(25, L"temp_glowicy_value"),
                                                   Parameter(27, L"temp_adc_value"),
                                                   Parameter(26, L"electronic_temp_value")};
// 34 and 35 are read-only here but not in kProcessVariables or kAnalogInput. The caption with text
// heads the group of values below the two methods.
constexpr MenuEntryRow kSpanZeroButtons[] = {
    Method(L"menu_span"),                 Method(L"menu_zero"),
    Caption(L"Actual values"),            ReadOnly(34, L"upperRange_value"),
    ReadOnly(35, L"lowerRange_value"),    ReadOnly(15, L"pressureValue"),
    ReadOnly(16, L"loopCurrent")};
// The trim points 74 and 73 are read-only, as in the offline kLastTrimPoints; change both places
// together if that is to differ.
constexpr MenuEntryRow kSensorTrim[] = {
    Method(L"sensor_a_upper_sensor_trim"),     Method(L"sensor_a_lower_sensor_trim"),
    Method(L"m_set_pv_zero"),                  Caption(),
    ReadOnly(74, L"sensor_upper_trim_point"),  ReadOnly(73, L"sensor_lower_trim_point"),
    ReadOnly(15, L"pressureValue"),            ReadOnly(16, L"loopCurrent")};
// The trim points 76 and 77 carry no read-only flag, here or in the offline kCurrentTrimPoints;
// only the loop current does.
constexpr MenuEntryRow kAnalogOutputTrim[] = {
    Method(L"user_loop_test"),                  Method(L"transmitter_dac_trim"),
    Caption(),                                  Parameter(76, L"current_lower_trim_point"),
    Parameter(77, L"current_upper_trim_point"), ReadOnly(16, L"loopCurrent")};
// Restriction applies to a whole menu, not to an entry. reset_device sits in restricted menu
// 50010, while reset_device_flag has the unrestricted menu 50011 to itself.
constexpr MenuEntryRow kFactorySettings[] = {Method(L"reset_factory_trim_method"), Method(L"reset_device")};
constexpr MenuEntryRow kResetDeviceFlag[] = {Method(L"reset_device_flag")};
// Parameter 36 is the one the method table calls kWriteProtect; it is shown beside the two methods
// and not offered for editing.
constexpr MenuEntryRow kWriteSecurity[] = {ReadOnly(36, L"write_protect"), Method(L"toggle_write_protect"),
                                           Method(L"change_protect_code")};
// These five menus have no sub menus of their own, so their ids follow one another without a gap.
constexpr MenuEntryRow kDiagnostics[] = {SubMenu(50014), SubMenu(50015), SubMenu(50016), SubMenu(50017),
                                         SubMenu(50018)};
// The empty caption keeps the two status words apart as separate groups.
constexpr MenuEntryRow kExtendedStatus[] = {Parameter(44, L"wrd_SSMod_H"), Caption(), Parameter(45, L"wrd_SSMod_L")};
constexpr MenuEntryRow kChannelSaturated[] = {Parameter(48, L"analog_channel_saturated1"),
                                              Parameter(49, L"analog_channel_saturated2"),
                                              Parameter(50, L"analog_channel_saturated3")};
constexpr MenuEntryRow kChannelFixed[] = {Parameter(51, L"analog_channel_fixed1"),
                                          Parameter(52, L"analog_channel_fixed2"),
                                          Parameter(53, L"analog_channel_fixed3")};
// The number in the name is not an offset from the first id: status_4 has id 42, not 44, which is
// wrd_SSMod_H.
constexpr MenuEntryRow kDeviceSpecificStatus[] = {
    Parameter(40, L"device_specific_status_0"), Parameter(41, L"device_specific_status_1"), Caption(),
    Parameter(42, L"device_specific_status_4"), Parameter(43, L"device_specific_status_5")};
constexpr MenuEntryRow kOperationalModes[] = {Parameter(46, L"extended_fld_device_status"),
                                              Parameter(47, L"operatingMode")};

// The order described follows the entries, not these rows; a row no entry names would be left out.
// The two chart rows have no entries, so each becomes a sub menu begun and ended with nothing in
// between.
constexpr MenuRow kOnlineMenus[] = {
    {kRootMenuId, L"", false, kOnlineRoot},
    {50001, L"{online_root_menu_Label}", false, kOnlineMenu},
    {50002, L"{process_variables}", false, kProcessVariables},
    {kPvChartMenuId, L"{PV Chart}", false, {}},
    {50004, L"{online_current_output_Label}", false, kCurrentOutput},
    {kCurrentChartMenuId, L"{Current Chart}", false, {}},
    {50006, L"{electronic_temp_Label}", false, kElectronicTemperature},
    {50007, L"{menu_span_zero_butons_Label}", false, kSpanZeroButtons},
    {50008, L"{menu_sensor_trim_Label}", true, kSensorTrim},
    {50009, L"{analog_output_submenu_Label}", true, kAnalogOutputTrim},
    {50010, L"{return_to_factory_settings_Label}", true, kFactorySettings},
    {50011, L"{reset_device_flag_menu_Label}", false, kResetDeviceFlag},
    {50012, L"{write_security_Label}", false, kWriteSecurity},
    {50013, L"{diagnostics_and_service}", false, kDiagnostics},
    {50014, L"{extended_status_Label}", false, kExtendedStatus},
    {50015, L"{analog_channel_saturated_Label}", false, kChannelSaturated},
    {50016, L"{analog_channel_fixed_Label}", false, kChannelFixed},
    {50017, L"{device_specific_status_Label}", false, kDeviceSpecificStatus},
    {50018, L"{operational_modes_Label}", false, kOperationalModes},
};

// Offline user interface.

constexpr MenuEntryRow kOfflineRoot[] = {SubMenu(50019)};
// Numbering goes on from the online tree, whose last menu is 50018. The gaps are nested menus:
// 50021 lies under 50020, 50023 and 50024 under 50022, and 50026 to 50030 under 50025.
constexpr MenuEntryRow kOfflineMenu[] = {SubMenu(50020), SubMenu(50022), SubMenu(50025), SubMenu(50031)};
constexpr MenuEntryRow kPressureSensor[] = {SubMenu(50021)};
constexpr MenuEntryRow kSignalCondition[] = {
    Parameter(18, L"pressureUSL"),         Parameter(19, L"pressureLSL"), Parameter(20, L"pressureMinimumSpan"),
    Parameter(21, L"pressureDampingValue"), Caption(),                    Parameter(91, L"eep_max_work_press"),
    Parameter(22, L"pressureSerialNumber")};
// The two menus are separate rows with separate flags: 50023 is restricted, 50024 is not.
constexpr MenuEntryRow kTransducerBlock[] = {SubMenu(50023), SubMenu(50024)};
constexpr MenuEntryRow kLastTrimPoints[] = {ReadOnly(73, L"sensor_lower_trim_point"),
                                            ReadOnly(74, L"sensor_upper_trim_point")};
// Its row reuses the label key of online menu 50002, so a label does not identify a menu; the id
// does.
constexpr MenuEntryRow kOfflineProcessVariables[] = {Parameter(14, L"pressureUnits")};
// 50028 is missing because it lies inside 50027, between that menu and 50029.
constexpr MenuEntryRow kAnalogBlock[] = {SubMenu(50026), SubMenu(50027), SubMenu(50029), SubMenu(50030)};
constexpr MenuEntryRow kAnalogInput[] = {Parameter(33, L"transfer_function"), Parameter(97, L"startpoint_rad"),
                                         Parameter(35, L"lowerRange_value"), Parameter(34, L"upperRange_value")};
// The nested menu 50028 is restricted although this one is not. The flag is read row by row, so a
// restricted menu does not pass its levels on to the menus below it either.
constexpr MenuEntryRow kAnalogOutput[] = {Parameter(28, L"current_alarm"), Parameter(29, L"current_range_mode"),
                                          SubMenu(50028)};
constexpr MenuEntryRow kCurrentTrimPoints[] = {Parameter(76, L"current_lower_trim_point"),
                                               Parameter(77, L"current_upper_trim_point")};
// 82 comes last on purpose of display order alone; the ids play no part in the sequence.
constexpr MenuEntryRow kCurrentAlarms[] = {Parameter(83, L"ADC7794_dyn"), Parameter(84, L"ADC7794_state"),
                                           Parameter(85, L"EEPROM_state"), Parameter(82, L"oscillator_state")};
// Point k of the table: x at 123 - k, y at 144 - k.
constexpr MenuEntryRow kLinearization[] = {
    Parameter(123, L"x0"),  Parameter(144, L"y0"),  Parameter(122, L"x1"),  Parameter(143, L"y1"),
    Parameter(121, L"x2"),  Parameter(142, L"y2"),  Parameter(120, L"x3"),  Parameter(141, L"y3"),
    Parameter(119, L"x4"),  Parameter(140, L"y4"),  Parameter(118, L"x5"),  Parameter(139, L"y5"),
    Parameter(117, L"x6"),  Parameter(138, L"y6"),  Parameter(116, L"x7"),  Parameter(137, L"y7"),
    Parameter(115, L"x8"),  Parameter(136, L"y8"),  Parameter(114, L"x9"),  Parameter(135, L"y9"),
    Caption(),
    Parameter(113, L"x10"), Parameter(134, L"y10"), Parameter(112, L"x11"), Parameter(133, L"y11"),
    Parameter(111, L"x12"), Parameter(132, L"y12"), Parameter(110, L"x13"), Parameter(131, L"y13"),
    Parameter(109, L"x14"), Parameter(130, L"y14"), Parameter(108, L"x15"), Parameter(129, L"y15"),
    Parameter(107, L"x16"), Parameter(128, L"y16"), Parameter(106, L"x17"), Parameter(127, L"y17"),
    Parameter(105, L"x18"), Parameter(126, L"y18"), Parameter(104, L"x19"), Parameter(125, L"y19"),
    Parameter(103, L"x20"), Parameter(124, L"y20")};
// Eight menus without children close the numbering, 50032 to 50039; a new menu appended after them
// shifts no other id.
constexpr MenuEntryRow kPhysicalBlock[] = {SubMenu(50032), SubMenu(50033), SubMenu(50034), SubMenu(50035),
                                           SubMenu(50036), SubMenu(50037), SubMenu(50038), SubMenu(50039)};
// Only the last entry carries the read-only flag in this menu.
constexpr MenuEntryRow kDeviceIdentification[] = {
    Parameter(4, L"manufacturer_id"), Parameter(5, L"device_type"), Parameter(13, L"device_id"),
    Parameter(37, L"private_label_distributor"), ReadOnly(38, L"final_assembly_number")};
constexpr MenuEntryRow kDeviceInformation[] = {Parameter(2, L"tag"), Parameter(96, L"long_tag"),
                                               Parameter(31, L"descriptor"), Parameter(30, L"message"),
                                               Parameter(32, L"date")};
constexpr MenuEntryRow kMaterialCodes[] = {Parameter(87, L"product_code"), Parameter(88, L"separator_code"),
                                           Parameter(89, L"manifold_code")};
constexpr MenuEntryRow kTemperatureLimits[] = {Parameter(93, L"eep_min_temp_value"),
                                               Parameter(95, L"eep_max_temp_value")};
constexpr MenuEntryRow kHartOutput[] = {Parameter(1, L"polling_address"), Parameter(6, L"request_preambles"),
                                        Parameter(102, L"response_preambles")};
constexpr MenuEntryRow kDeviceRevisions[] = {Parameter(7, L"universal_revision"),
                                             Parameter(8, L"transmitter_revision"),
                                             Parameter(10, L"hardware_revision"), Parameter(9, L"software_revision")};
constexpr MenuEntryRow kDeviceFlags[] = {Parameter(12, L"device_flags")};
// Flange type 72 is listed in the first group, ahead of 65 to 71, which follow the separator.
constexpr MenuEntryRow kStaticData[] = {
    Parameter(58, L"process_connection_type"),     Parameter(59, L"process_connection_material"),
    Parameter(60, L"o_ring_material"),             Parameter(61, L"sensor_filling_fluid"),
    Parameter(62, L"nominal_measuring_range"),     Parameter(63, L"static_pressure"),
    Parameter(64, L"diaphragm_seal_size"),         Parameter(72, L"flange_type"),
    Caption(),
    Parameter(65, L"seal_diaphragm_material"),     Parameter(66, L"seal_contact_face_material"),
    Parameter(67, L"seal_filling_fluid"),          Parameter(68, L"nominal_pressure"),
    Parameter(69, L"length_capillary_H"),          Parameter(70, L"length_capillary_L"),
    Parameter(71, L"configuration_of_seal")};

// The root id is the same as in the online rows, which works because a lookup never leaves its
// tree. Restricted are 50023, 50028 and 50030; the last holds 21 points, x from 123 down to 103
// and y from 144 down to 124, with a separator after point 9.
constexpr MenuRow kOfflineMenus[] = {
    {kRootMenuId, L"", false, kOfflineRoot},
    {50019, L"{offline_root_menu_Label}", false, kOfflineMenu},
    {50020, L"{pressure_sensor}", false, kPressureSensor},
    {50021, L"{signal_condition}", false, kSignalCondition},
    {50022, L"{menu_transducer_block_Label}", false, kTransducerBlock},
    {50023, L"{last_trim_points_Label}", true, kLastTrimPoints},
    {50024, L"{process_variables}", false, kOfflineProcessVariables},
    {50025, L"{menu_analog_input_output_block_Label}", false, kAnalogBlock},
    {50026, L"{analog_input_Label}", false, kAnalogInput},
    {50027, L"{analog_output}", false, kAnalogOutput},
    {50028, L"{analog_output_last_trim_points_Label}", true, kCurrentTrimPoints},
    {50029, L"{current_alarms_Label}", false, kCurrentAlarms},
    {50030, L"{linearization_tab_Label}", true, kLinearization},
    {50031, L"{menu_physical_block_Label}", false, kPhysicalBlock},
    {50032, L"{device_identification_Label}", false, kDeviceIdentification},
    {50033, L"{device_information}", false, kDeviceInformation},
    {50034, L"{sep_mat_code_Label}", false, kMaterialCodes},
    {50035, L"{temp_operational_limits_Label}", false, kTemperatureLimits},
    {50036, L"{HART_output}", false, kHartOutput},
    {50037, L"{device_revisions_Label}", false, kDeviceRevisions},
    {50038, L"{menu_device_flags_Label}", false, kDeviceFlags},
    {50039, L"{menu_static_data_material_Label}", false, kStaticData},
};

// The order of the trees counts: with offline first, its menus would be begun first and the
// numbering would no longer match the rows.
constexpr MenuTreeRow kMenuTrees[] = {
    {L"ZelmarOnlineUI.UICtrl", kOnlineMenus},
    {L"ZelmarOfflineUI.UICtrl", kOfflineMenus},
};

} // namespace

// The span and those inside it view arrays of static storage, so they stay valid for the life of
// the process and nothing is copied.
std::span<const MenuTreeRow> MenuTrees() {
    return kMenuTrees;
}

} // namespace dtm
