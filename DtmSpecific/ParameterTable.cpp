/*
 * Holds the transmitter's parameter dictionary as constant data: value parameters with their
 * entries, limits and units, then related ids, collections, index arrays and read/write actions.
 * Small builders make entries, entry lists and rows, and BuildValueParameters joins them into one
 * vector. Each table function builds its table on the first call and returns a reference to it, so
 * callers share one read-only copy. The tables refer to one another by numeric id, so an id
 * changed in one has to be changed in the others. Entries that follow the rule store no text;
 * EntryLabelKey and EntryHelpKey compose it from the row's name on request.
 */
#include "DtmSpecific/ParameterTable.h"

#include "DeviceModel/parameters/ValueType.h"
#include "ui/text/Conversions.h"

#include <initializer_list>
#include <iterator>
#include <limits>

namespace dtm {
namespace {

using Entries = std::vector<EntryRow>;

// The largest finite single-precision value, written as a double. Its negative is the lowest one,
// so kFloat needs no second constant.
constexpr double kFloatLimit = 3.4028234663852886E+38;
// A double holds each 32-bit integer exactly, so these limits lose nothing in the conversion.
constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();
// kDynamic and kInput are separate bits, so a row can carry both: kDynamic | kInput is 3, and Row
// tests each bit by itself. A further flag needs the next free bit, 4.
constexpr int kDynamic = 1;
constexpr int kInput = 2;
constexpr std::int32_t kRead = kHandlingRead;
constexpr std::int32_t kWrite = kHandlingWrite;
constexpr std::int32_t kBoth = kHandlingBoth;
// An absent text, which is not the same as an empty one: physical_signaling_codes has no label at
// all but an empty help key. Numeric rows also pass it for a format they do not set.
const std::optional<std::wstring> kNotSet;

// The table keeps its entries for good: each list is made at its size, never
// grown by doubling.
Entries operator+(Entries first, const Entries& second) {
    // The left list is taken by value, so in a chain such as Materials() + Rule({10}) +
    // Closing(L"reserved") each intermediate result moves on into the next call. Only the entries
    // of the right-hand list are copied.
    first.reserve(first.size() + second.size());
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Makes an entry whose keys are spelled out and leaves the two rule flags at their defaults.
// Without a help argument the help key is empty.
EntryRow Entry(std::uint32_t value, std::wstring label, std::wstring help = L"") {
    EntryRow entry;
    entry.value = value;
    entry.label = std::move(label);
    entry.help = std::move(help);
    return entry;
}

// An entry keyed by the rule; withHelp: its help key too.
EntryRow RuleEntry(std::uint32_t value, bool withHelp = false) {
    // The entry knows only its value, not the row it will belong to, so no label can be stored
    // here. That lets one list serve several rows: value 171 becomes pressureUnits_171_EnumDescr
    // in one row and eep_max_work_press_uc_171_EnumDescr in another.
    EntryRow entry;
    entry.value = value;
    entry.ruleLabel = true;
    entry.ruleHelp = withHelp;
    return entry;
}

// For codes with gaps between them. The entries keep the order of the arguments, and their help
// keys do not follow the rule, since RuleEntry is called without withHelp.
Entries Rule(std::initializer_list<std::uint32_t> values) {
    Entries entries;
    entries.reserve(values.size());
    for (std::uint32_t value : values)
        entries.push_back(RuleEntry(value));
    return entries;
}

// Both ends belong to the range: RuleRange(1, 37) gives 37 entries. The arithmetic is unsigned, so
// first must not be larger than last; 5 and 3 would make the size wrap to 4294967295 and the
// reserve fail.
Entries RuleRange(std::uint32_t first, std::uint32_t last) {
    Entries entries;
    entries.reserve(last - first + 1);
    // The loop ends only once value has passed last, so last has to stay below the largest 32-bit
    // value.
    for (std::uint32_t value = first; value <= last; ++value)
        entries.push_back(RuleEntry(value));
    return entries;
}

// The four entries that close the sensor and seal descriptions.
Entries Closing(const wchar_t* key251) {
    // Only the text of 251 differs between callers, "none" or "reserved". The codes ahead of these
    // four reach 56 at most in the lists that use them, so no value occurs twice in a row.
    return {Entry(250, L"not_used"), Entry(251, key251), Entry(252, L"unknown"), Entry(253, L"special")};
}

// Shared by pressureUnits and eep_max_work_press_uc. Both default to 12, the kPA entry, so that
// entry has to stay. The values have gaps (1 to 14, 171, 237 to 239), so a value is not a position
// in the list.
Entries PressureUnits() {
    return {
        Entry(1, L"InH2O", L"inches_of_water_68_degrees_F_help"),
        Entry(2, L"InHg", L"inches_of_mercury_0_degrees_C_help"),
        Entry(3, L"FtH2O", L"feet_of_water_68_degrees_F_help"),
        Entry(4, L"mmH2O", L"millimeters_of_water_68_degrees_F_help"),
        Entry(5, L"mmHg", L"millimeters_of_mercury_0_degrees_C_help"),
        Entry(6, L"psi", L"pounds_per_square_inch_help"),
        Entry(7, L"bar", L"bars_help"),
        Entry(8, L"mbar", L"millibars_help"),
        Entry(9, L"g_SqCm", L"grams_per_square_centimeter_help"),
        Entry(10, L"kg_SqCm", L"kilograms_per_square_centimeter_help"),
        Entry(11, L"PA", L"pascals_help"),
        Entry(12, L"kPA", L"kilopascals_help"),
        Entry(13, L"torr", L"torr_help"),
        Entry(14, L"ATM", L"atmospheres_help"),
        RuleEntry(171, true),
        Entry(237, L"mega_pascals", L"megapascals_help"),
        Entry(238, L"in_H2O_4_degrees_C", L"inches_of_water_4_degrees_C_help"),
        Entry(239, L"mm_H2O_4_degrees_C", L"millimeters_of_water_4_degrees_C_help"),
    };
}

// Used by three rows. The two eep temperature unit rows default to 32, the degC entry, while
// electronic_temp_units has no default.
Entries TemperatureUnits() {
    return {Entry(32, L"degC", L"degrees_celsius_help"), Entry(33, L"degF", L"degrees_fahrenheit_help"),
            Entry(34, L"degR", L"degrees_rankine_help"), Entry(35, L"Kelvin", L"degrees_kelvin_help")};
}

// The common start of three material lists. Callers append their additional codes in rising order:
// the seal contact face, for example, gets 2 to 6, then 10, 19, 26 and the closing four.
Entries Materials() {
    return {Entry(2, L"stainless_steel_316", L"stainless_steel_316_help"),
            Entry(3, L"hastelloy_c", L"hastelloy_c_help"), Entry(4, L"monel", L"monel_help"),
            Entry(5, L"tantalum", L"tantalum_help"), Entry(6, L"titanium", L"titanium_help")};
}
// Kept apart from Materials because two of the lists put code 10 in front of it. Callers wrap it
// in Entries{...}, since operator+ joins lists and not single entries.
EntryRow Stainless316L() {
    return Entry(19, L"stainless_steel_316l_sup", L"stainless_steel_316l_help");
}
EntryRow Nickel() {
    return Entry(26, L"nickel", L"nickel_help");
}

// Two rows use these codes and differ in one text: physical_signaling_codes passes a help key for
// code 3, physical_signaling_code an empty one. Codes 4 and 5 have no entry, so the list goes from
// 3 to 6.
Entries SignalingCodes(const wchar_t* rs232Help) {
    return {Entry(0, L"bell_202_current"), Entry(1, L"bell_202_voltage"), Entry(2, L"rs_485"),
            Entry(3, L"rs_232", rs232Help), Entry(6, L"special")};
}

// Codes 0 to 213, then 249. Codes without a key of their own follow the rule.
Entries Manufacturers() {
    // Pairs a code with its own key. Several codes may share one key, but each code should appear
    // once, as a later match would replace an earlier one.
    struct Named {
        std::uint32_t code;
        const wchar_t* key;
    };
    static constexpr Named kNamed[] = {
        {0, L"Standard"},
        {5, L"ABB"},
        {18, L"ABB"},
        {22, L"ABB"},
        {26, L"ABB"},
        {47, L"Metso_Automation"},
        {84, L"Siemens_Milltronics_PI"},
        {87, L"Metso_Automation"},
        {88, L"Siemens_Milltronics_PI"},
        {118, L"blank"},
        {177, L"Andean_Instruments"},
        {186, L"Andean_Instruments"},
        {188, L"Brevant"},
        {249, L"HART_Communication_Foundation"},
    };
    // Gives 215 entries, 214 from the range and one for 249. A code named above but absent from
    // this list would have no effect, because the loop below replaces entries and adds none.
    Entries entries = RuleRange(0, 213) + Rule({249});
    // Replacing the whole entry also drops its rule flag; setting the label alone would leave
    // EntryLabelKey composing a key. Code 47 thus ends with its named key, while code 1, which has
    // none, yields private_label_distributor_1_EnumDescr. The inner loop needs no break, since the
    // value stays the same and matches no second name.
    for (EntryRow& entry : entries)
        for (const Named& named : kNamed)
            if (named.code == entry.value)
                entry = Entry(entry.value, named.key);
    return entries;
}

// Each value is a bit mask and not a bit number, so the masks of one row must not overlap. Bits
// without a meaning are simply left out: device_flags has no entries for 0x08, 0x10 and 0x20.
Entries Bits(std::initializer_list<std::pair<std::uint32_t, const wchar_t*>> bits) {
    Entries entries;
    entries.reserve(bits.size());
    for (const auto& [mask, key] : bits)
        entries.push_back(Entry(mask, key));
    return entries;
}

// Eight bits, mask 2^(k-1) keyed prefix, k + offset and suffix.
Entries CountedBits(const std::wstring& prefix, std::uint32_t offset, const std::wstring& suffix) {
    // With "ac", 16 and "_fixed", k = 1 gives mask 0x01 and key ac17_fixed, and k = 8 gives 0x80
    // and ac24_fixed. The offsets 0, 8 and 16 let three rows of eight bits number the channels 1
    // to 24 without a gap.
    Entries entries;
    entries.reserve(8);
    for (std::uint32_t k = 1; k <= 8; ++k)
        entries.push_back(Entry(1u << (k - 1), prefix + std::to_wstring(k + offset) + suffix));
    return entries;
}
// The keys count bits from 1, not from 0: StatusBits(18) runs from fld_dev_stat18_1 for mask 0x01
// to fld_dev_stat18_8 for mask 0x80.
Entries StatusBits(int number) {
    return CountedBits(L"fld_dev_stat" + std::to_wstring(number) + L"_", 0, L"");
}

// The common part of each row kind. Enum, BitEnum, Numeric and Text call it first and then set the
// fields of their kind; fields that do not apply keep the defaults of ParameterRow. The date row
// needs nothing more and calls it directly.
ParameterRow Row(std::int32_t id, std::wstring name, RowKind kind, std::int32_t valueType,
                 std::optional<std::wstring> label, std::optional<std::wstring> help, std::int32_t handling,
                 int flags = 0) {
    ParameterRow row;
    row.id = id;
    row.name = std::move(name);
    row.kind = kind;
    row.valueType = valueType;
    row.label = std::move(label);
    row.help = std::move(help);
    row.handling = handling;
    // Each flag becomes a bool of its own, so the combined number is not kept in the row.
    row.dynamic = (flags & kDynamic) != 0;
    row.input = (flags & kInput) != 0;
    return row;
}

// A default, where there is one, has to be the value of one of the entries, as 12 is for
// pressureUnits and 32 for eep_min_temp_unit_code. The label may be absent, but the help is a
// plain string and so is always set, if only to an empty key.
ParameterRow Enum(std::int32_t id, std::wstring name, std::optional<std::wstring> label, std::wstring help,
                  Entries entries, std::optional<double> defaultValue, std::int32_t handling, int flags = 0) {
    ParameterRow row = Row(id, std::move(name), RowKind::Enumeration, EEnum8, std::move(label),
                           std::move(help), handling, flags);
    row.entries = std::move(entries);
    row.defaultValue = defaultValue;
    return row;
}

// These rows are read-only and have no default, so neither can be passed in. They are dynamic
// unless the caller says otherwise; device_flags and extended_fld_device_status pass 0 to turn
// that off.
ParameterRow BitEnum(std::int32_t id, std::wstring name, std::wstring label, std::wstring help, Entries bits,
                     int flags = kDynamic) {
    ParameterRow row = Row(id, std::move(name), RowKind::BitEnumeration, EBitEnum8, std::move(label),
                           std::move(help), kRead, flags);
    row.entries = std::move(bits);
    return row;
}

// The limits are doubles for each value type, so one pair of fields in the row serves bytes,
// 24-bit and 32-bit integers and floats alike.
struct Range {
    double minimum;
    double maximum;
};
// No finite single-precision value lies outside this range, so it stands for a float without a
// limit of its own.
constexpr Range kFloat{-kFloatLimit, kFloatLimit};
// The full span of an unsigned byte. Rows with narrower limits write them out instead, such as 5
// to 20 for response_preambles.
constexpr Range kByte{0, 255};
// 16777215 is 2^24 - 1, the largest number that fits into three bytes. The EUInt24 rows use it for
// serial, assembly and device numbers.
constexpr Range kThreeBytes{0, 16777215};
constexpr Range kInt32{kInt32Min, kInt32Max};
// The damping the device takes (command 34 refuses more with 3, less with 4),
// so that the stored data set never holds one it would refuse.
constexpr Range kDampingSeconds{0, 60};

// A unit is either a fixed text or the id of the parameter that holds the unit code, and at most
// one of the two is set. Key and Relation each fill one side and leave the other empty; kNoUnit
// leaves both empty.
struct Unit {
    std::optional<std::wstring> key;
    std::int32_t relation = kNoUnitRelation;
};
const Unit kNoUnit{};
Unit Key(const wchar_t* key) {
    return {key, kNoUnitRelation};
}
// The id must be that of a unit enumeration in the same table. Relation(14) ties a pressure to
// pressureUnits, Relation(24) a temperature to electronic_temp_units and Relation(90) the maximum
// working pressure to its own unit row.
Unit Relation(std::int32_t id) {
    return {std::nullopt, id};
}

// Limits are required while the default is optional, and a default has to lie within the limits,
// as 5 does in 5 to 20 for response_preambles. The scale factor is not a parameter here;
// CurvePoint sets it afterwards.
ParameterRow Numeric(std::int32_t id, std::wstring name, std::int32_t valueType, std::wstring label,
                     std::optional<std::wstring> help, std::optional<std::wstring> format,
                     std::optional<double> defaultValue, Range range, Unit unit, std::int32_t handling,
                     int flags = 0) {
    ParameterRow row = Row(id, std::move(name), RowKind::Numeric, valueType, std::move(label),
                           std::move(help), handling, flags);
    row.format = std::move(format);
    row.defaultValue = defaultValue;
    row.minimum = range.minimum;
    row.maximum = range.maximum;
    // The unit was passed by value, so moving its key out leaves shared constants such as kNoUnit
    // untouched.
    row.unit = std::move(unit.key);
    row.unitRelation = unit.relation;
    return row;
}

// Takes no flags, so text rows are neither dynamic nor input. The length has no default and must
// be given for each row, since it differs between rows of the same type: 32 for message, 16 for
// descriptor.
ParameterRow Text(std::int32_t id, std::wstring name, std::int32_t valueType, std::int32_t length,
                  std::wstring label, std::wstring help, std::int32_t handling) {
    ParameterRow row =
        Row(id, std::move(name), RowKind::Text, valueType, std::move(label), std::move(help), handling);
    row.length = length;
    return row;
}

// Curve point n of the linearisation table: x n has id 123 - n, y n 144 - n.
ParameterRow CurvePoint(std::int32_t id, const std::wstring& name) {
    // The label and help keys come from the name, so x20 looks for x20_Label and x20_Help. The
    // limits 0 to 1 and the default 1 are fractions, although the unit is Percent.
    ParameterRow row = Numeric(id, name, EFloat, name + L"_Label", name + L"_Help", L"%3.1f", 1, {0, 1},
                               Key(L"Percent"), kBoth, kInput);
    // Relates the stored fraction to the percent unit: 0.25 times 100 is 25. Limits or defaults
    // changed above must stay on the 0 to 1 scale.
    row.factor = 100;
    return row;
}

// Lists the rows by hand and then appends the curve points in two loops. The order is not that of
// the ids (26 stands before 25, and 101 before 11), so a row has to be found by its id and not by
// its position.
std::vector<ParameterRow> BuildValueParameters() {
    // Marks a parameter without a default. That is not the same as 0, which rows such as
    // current_alarm and old_customer_code pass as a real default.
    const std::optional<double> none;
    // An array, whose rows are moved out below: a list initialiser would copy every row and entry.
    ParameterRow listed[] = {
        Enum(4, L"manufacturer_id", L"manufacturer_id", L"manufacturer_id_code_help", Rule({188}), none,
             kRead),
        Enum(5, L"device_type", L"device_type", L"manufacturers_device_type_help", Rule({122, 123, 125, 127}),
             none, kRead),
        Numeric(6, L"request_preambles", EUInt8, L"number_of_request_preambles",
                L"number_of_request_preambles_help", kNotSet, none, kByte, kNoUnit, kRead),
        Numeric(7, L"universal_revision", EUInt8, L"universal_revision", L"universal_revision_help", kNotSet,
                5, {5, 255}, kNoUnit, kRead),
        Numeric(8, L"transmitter_revision", EUInt8, L"transmitter_revision", L"field_device_revision_help",
                kNotSet, none, kByte, kNoUnit, kRead),
        Numeric(9, L"software_revision", EUInt8, L"software_revision", L"field_device_software_revision_help",
                kNotSet, none, kByte, kNoUnit, kRead),
        Numeric(10, L"hardware_revision", EUInt8, L"hardware_revision", L"hardware_revision_help", kNotSet,
                none, kByte, kNoUnit, kRead),
        Enum(101, L"physical_signaling_codes", kNotSet, L"", SignalingCodes(L"rs_232_help"), none, kBoth),
        Enum(11, L"physical_signaling_code", L"physical_signalling_code", L"physical_signalling_code_help",
             SignalingCodes(L""), none, kRead),
        BitEnum(12, L"device_flags", L"device_flags", L"field_device_flags_help",
                Bits({{0x01, L"Multisens_Dev"},
                      {0x02, L"EEPROM_Ctrl"},
                      {0x04, L"protocol_bridge_device"},
                      {0x40, L"psk_capable_device"},
                      {0x80, L"psk_loop_current_disabled"}}),
                0),
        Numeric(13, L"device_id", EUInt24, L"device_identification", L"field_device_identification_help",
                kNotSet, none, kThreeBytes, kNoUnit, kRead),
        Enum(14, L"pressureUnits", L"pressure_value_unit", L"digital_units_pressure_help", PressureUnits(),
             12, kWrite),
        Numeric(15, L"pressureValue", EFloat, L"pressure_value", L"digital_value_pressure_help", L"%6.3f",
                none, kFloat, Relation(14), kRead, kDynamic),
        Numeric(16, L"loopCurrent", EFloat, L"loop_current", L"loop_current_help", L"%.3f", none, kFloat,
                Key(L"mA"), kBoth, kDynamic),
        Enum(
            23, L"loop_alarm_code", L"alarm_select", L"alarm_code_help",
            {Entry(0, L"high"), Entry(1, L"low"), Entry(239, L"hold_last_output_value"), Entry(251, L"none")},
            none, kBoth),
        Numeric(17, L"percentRange", EFloat, L"pv_percent_range", L"percent_of_range_help", L"%.3f", none,
                kFloat, Key(L"Percent"), kRead, kDynamic | kInput),
        Numeric(18, L"pressureUSL", EFloat, L"pressure_upper_sensor_limit",
                L"upper_sensor_limit_pressure_help", L"%6.3f", none, kFloat, Relation(14), kRead),
        Numeric(19, L"pressureLSL", EFloat, L"pressure_lower_sensor_limit",
                L"lower_sensor_limit_pressure_help", L"%6.3f", none, kFloat, Relation(14), kRead),
        Numeric(20, L"pressureMinimumSpan", EFloat, L"pressure_minimum_span", L"minimum_span_pressure_help",
                L"%6.3f", none, kFloat, Relation(14), kRead),
        Numeric(21, L"pressureDampingValue", EFloat, L"pressure_damping_value",
                L"seconds_damping_value_pressure_help", L"%.3f", none, kDampingSeconds, Key(L"sec"), kBoth),
        Numeric(22, L"pressureSerialNumber", EUInt24, L"pressure_sensor_serial_number",
                L"sensor_serial_number_help", L"%7d", none, kThreeBytes, kNoUnit, kRead),
        Enum(24, L"electronic_temp_units", L"electronic_temp_units_Label", L"electronic_temp_units_Help",
             TemperatureUnits(), none, kRead, kInput),
        Numeric(26, L"electronic_temp_value", EFloat, L"electronic_temp_value_Label",
                L"electronics_temperature_help", L"%.1f", none, kFloat, Relation(24), kRead,
                kDynamic | kInput),
        Numeric(25, L"temp_glowicy_value", EFloat, L"temp_glowicy_value_Label",
                L"electronics_temperature_help", L"%.1f", none, kFloat, Relation(24), kRead,
                kDynamic | kInput),
        Numeric(27, L"temp_adc_value", EFloat, L"temp_adc_value_Label", L"electronics_temperature_help",
                L"%.1f", none, kFloat, Relation(24), kRead, kDynamic | kInput),
        Enum(149, L"141_bit5", L"empty_bit_Label", L"empty_bit_Help", {Entry(0, L"empty_bit_0_EnumDescr")}, 0,
             kBoth),
        Enum(150, L"141_bit4", L"empty_bit_Label", L"empty_bit_Help", {Entry(0, L"empty_bit_0_EnumDescr")}, 0,
             kBoth),
        Enum(28, L"current_alarm", L"current_alarm_Label", L"current_alarm_Help", Rule({0, 1}), 0, kBoth),
        Enum(29, L"current_range_mode", L"current_range_mode_Label", L"current_range_mode_Help", Rule({0, 1}),
             0, kBoth),
        Enum(82, L"oscillator_state", L"oscillator_state_Label", L"oscillator_state_Help", Rule({0, 1}), 0,
             kBoth),
        Enum(84, L"ADC7794_state", L"ADC7794_state_Label", L"ADC7794_state_Help", Rule({0, 1}), 0, kBoth),
        Enum(83, L"ADC7794_dyn", L"ADC7794_dyn_Label", L"ADC7794_dyn_Help", Rule({0, 1}), 0, kBoth),
        Enum(85, L"EEPROM_state", L"EEPROM_state_Label", L"EEPROM_state_Help", Rule({0, 1}), 0, kBoth),
        Text(30, L"message", EPackedAscii, 32, L"message", L"message_help", kBoth),
        Text(31, L"descriptor", EPackedAscii, 16, L"descriptor", L"discriptor_help", kBoth),
        Row(32, L"date", RowKind::Date, EDate, L"date", L"date_help", kBoth),
        Enum(33, L"transfer_function", L"transfer_function", L"transfer_function_help",
             {Entry(0, L"linear"), Entry(1, L"square_root"), Entry(4, L"special_curve"), Entry(5, L"square")},
             none, kBoth, kInput),
        Numeric(34, L"upperRange_value", EFloat, L"pv_urv", L"upper_range_value_help", L"%.3f", none, kFloat,
                Relation(14), kBoth, kInput),
        Numeric(35, L"lowerRange_value", EFloat, L"pv_lrv", L"lower_range_value_help", L"%.3f", none, kFloat,
                Relation(14), kBoth, kInput),
        Enum(36, L"write_protect", L"write_protect", L"write_protect_mode_help",
             {Entry(0, L"no"), Entry(1, L"yes")}, none, kBoth),
        Enum(37, L"private_label_distributor", L"private_label_distributor",
             L"private_label_distributor_help", Manufacturers(), none, kRead),
        Numeric(38, L"final_assembly_number", EUInt24, L"final_assembly_number",
                L"final_assembly_number_help", kNotSet, none, kThreeBytes, kNoUnit, kBoth),
        Enum(90, L"eep_max_work_press_uc", L"eep_max_work_press_uc_Label", L"eep_max_work_press_uc_Help",
             PressureUnits(), 12, kRead),
        Numeric(91, L"eep_max_work_press", EFloat, L"eep_max_work_press_Label", L"eep_max_work_press_Help",
                L"%6.2f", none, kFloat, Relation(90), kRead),
        Enum(92, L"eep_min_temp_unit_code", L"eep_min_temp_unit_code_Label", L"eep_min_temp_unit_code_Help",
             TemperatureUnits(), 32, kRead),
        Numeric(93, L"eep_min_temp_value", EFloat, L"eep_min_temp_value_Label", L"eep_min_temp_value_Help",
                L"%6.2f", none, kFloat, kNoUnit, kRead),
        Enum(94, L"eep_max_temp_unit_code", L"eep_max_temp_unit_code_Label", L"eep_max_temp_unit_code_Help",
             TemperatureUnits(), 32, kRead),
        Numeric(95, L"eep_max_temp_value", EFloat, L"eep_max_temp_value_Label", L"eep_max_temp_value_Help",
                L"%6.2f", none, kFloat, kNoUnit, kRead),
        Enum(39, L"empty_byte", L"empty_byte_Label", L"empty_byte_Help", Rule({0}), 0, kBoth),
        Enum(146, L"128_empty_byte", L"empty_byte_Label", L"empty_byte_Help",
             {Entry(0, L"empty_byte_0_EnumDescr")}, 0, kBoth),
        Enum(147, L"141_byte0", L"empty_byte_Label", L"empty_byte_Help",
             {Entry(0, L"empty_byte_0_EnumDescr")}, 0, kBoth),
        Enum(148, L"141_byte1", L"empty_byte_Label", L"empty_byte_Help",
             {Entry(0, L"empty_byte_0_EnumDescr")}, 0, kBoth),
        BitEnum(40, L"device_specific_status_0", L"device_specific_status_0", L"field_device_status_0_help",
                StatusBits(0)),
        BitEnum(41, L"device_specific_status_1", L"device_specific_status_1", L"field_device_status_1_help",
                StatusBits(1)),
        BitEnum(42, L"device_specific_status_4", L"device_specific_status_4", L"field_device_status_4_help",
                StatusBits(4)),
        BitEnum(43, L"device_specific_status_5", L"device_specific_status_5", L"field_device_status_5_help",
                StatusBits(5)),
        BitEnum(53, L"analog_channel_fixed3", L"analog_output_fixed", L"analog_output_fixed_help",
                CountedBits(L"ac", 16, L"_fixed")),
        BitEnum(52, L"analog_channel_fixed2", L"analog_output_fixed", L"analog_output_fixed_help",
                CountedBits(L"ac", 8, L"_fixed")),
        BitEnum(51, L"analog_channel_fixed1", L"analog_output_fixed", L"analog_output_fixed_help",
                CountedBits(L"ac", 0, L"_fixed")),
        BitEnum(48, L"analog_channel_saturated1", L"analog_output_saturated", L"analog_output_saturated_help",
                CountedBits(L"ac", 0, L"_saturated")),
        BitEnum(49, L"analog_channel_saturated2", L"analog_output_saturated", L"analog_output_saturated_help",
                CountedBits(L"ac", 8, L"_saturated")),
        BitEnum(50, L"analog_channel_saturated3", L"analog_output_saturated", L"analog_output_saturated_help",
                CountedBits(L"ac", 16, L"_saturated")),
        BitEnum(54, L"device_specific_status_18", L"device_specific_status_18",
                L"field_device_status_18_help", StatusBits(18)),
        BitEnum(55, L"device_specific_status_22", L"device_specific_status_22",
                L"field_device_status_22_help", StatusBits(22)),
        BitEnum(56, L"device_specific_status_23", L"device_specific_status_23",
                L"field_device_status_23_help", StatusBits(23)),
        BitEnum(57, L"device_specific_status_24", L"device_specific_status_24",
                L"field_device_status_24_help", StatusBits(24)),
        BitEnum(44, L"wrd_SSMod_H", L"wrd_SSMod_H_Label", L"wrd_SSMod_H_Help",
                Bits({{0x01, L"AD7719_Ref_Error"},
                      {0x02, L"ADC0_Error"},
                      {0x04, L"ADC1_Error"},
                      {0x08, L"Primary_Variable_Out_Of_Limits"},
                      {0x10, L"Secondary_Variable_Out_Of_Limits"},
                      {0x20, L"Analog_Output_Saturated"},
                      {0x40, L"Output_Current_Fixed"},
                      {0x80, L"Hot_Start_Occure"}})),
        BitEnum(45, L"wrd_SSMod_L", L"wrd_SSMod_L_Label", L"wrd_SSMod_L_Help",
                Bits({{0x01, L"RAM_Test_Error"},
                      {0x02, L"Flash_CRC_Error"},
                      {0x04, L"EEPROM_CRC_Error"},
                      {0x08, L"Oscillator_Fault"},
                      {0x10, L"AD7719_Error"},
                      {0x20, L"AD7719_Oscillator_Error"},
                      {0x40, L"HT430_Error"}})),
        BitEnum(46, L"extended_fld_device_status", L"extended_field_device_status",
                L"extended_field_device_status_help",
                Bits({{0x01, L"maintenance_required"}, {0x02, L"device_variable_alert"}}), 0),
        Enum(47, L"operatingMode", L"operating_mode_1", L"operating_mode_1_help", {Entry(0, L"normal")}, none,
             kRead),
        Numeric(102, L"response_preambles", EUInt8, L"number_of_response_preambles",
                L"number_of_response_preambles_help", kNotSet, 5, {5, 20}, kNoUnit, kWrite),
        Numeric(73, L"sensor_lower_trim_point", EFloat, L"sensor_lower_trim_point_Label",
                L"sensor_lower_trim_point_Help", kNotSet, none, kFloat, Relation(14), kBoth),
        Numeric(74, L"sensor_upper_trim_point", EFloat, L"sensor_upper_trim_point_Label",
                L"sensor_upper_trim_point_Help", kNotSet, none, kFloat, Relation(14), kBoth),
        Enum(75, L"current_units", L"current_units_Label", L"current_units_Help", {Entry(39, L"mA")}, none,
             kRead),
        Numeric(76, L"current_lower_trim_point", EFloat, L"current_lower_trim_point_Label",
                L"current_lower_trim_point_Help", kNotSet, none, kFloat,
                Key(L"current_lower_trim_point_ConstantUnit"), kRead),
        Numeric(77, L"current_upper_trim_point", EFloat, L"current_upper_trim_point_Label",
                L"current_upper_trim_point_Help", kNotSet, none, kFloat,
                Key(L"current_upper_trim_point_ConstantUnit"), kRead),
        Enum(62, L"nominal_measuring_range", L"nominal_measuring_range_Label",
             L"nominal_measuring_range_Help", RuleRange(1, 37) + Closing(L"none"), none, kRead),
        Enum(58, L"process_connection_type", L"process_connection_type_Label",
             L"process_connection_type_Help", RuleRange(1, 16) + Closing(L"reserved"), none, kRead),
        Enum(59, L"process_connection_material", L"process_connection_material_Label",
             L"process_connection_material_Help",
             Materials() + Entries{Stainless316L()} + Rule({40, 41}) + Closing(L"reserved"), none, kRead),
        Enum(61, L"sensor_filling_fluid", L"sensor_filling_fluid_Label", L"sensor_filling_fluid_Help",
             Rule({3, 4, 5, 6, 56}) + Closing(L"reserved"), none, kRead),
        Enum(63, L"static_pressure", L"static_pressure_Label", L"static_pressure_Help",
             RuleRange(1, 10) + Closing(L"reserved"), none, kRead),
        Enum(64, L"diaphragm_seal_size", L"diaphragm_seal_size_Label", L"diaphragm_seal_size_Help",
             RuleRange(1, 14) + Closing(L"reserved"), none, kRead),
        Enum(65, L"seal_diaphragm_material", L"seal_diaphragm_material_Label",
             L"seal_diaphragm_material_Help",
             Materials() + Rule({10}) + Entries{Stainless316L()} + Closing(L"reserved"), none, kRead),
        Enum(66, L"seal_contact_face_material", L"seal_contact_face_material_Label",
             L"seal_contact_face_material_Help",
             Materials() + Rule({10}) + Entries{Stainless316L(), Nickel()} + Closing(L"reserved"), none,
             kRead),
        Enum(67, L"seal_filling_fluid", L"seal_filling_fluid_Label", L"seal_filling_fluid_Help",
             Rule({3, 4, 5, 6, 56}) + Closing(L"reserved"), none, kRead),
        Enum(68, L"nominal_pressure", L"nominal_pressure_Label", L"nominal_pressure_Help",
             RuleRange(1, 19) + Closing(L"reserved"), none, kRead),
        Enum(69, L"length_capillary_H", L"length_capillary_H_Label", L"length_capillary_H_Help",
             RuleRange(1, 27) + Closing(L"reserved"), none, kRead),
        Enum(70, L"length_capillary_L", L"length_capillary_L_Label", L"length_capillary_L_Help",
             RuleRange(1, 27) + Closing(L"reserved"), none, kRead),
        Enum(71, L"configuration_of_seal", L"configuration_of_seal_Label", L"configuration_of_seal_Help",
             RuleRange(1, 5) + Closing(L"reserved"), none, kRead),
        Enum(72, L"flange_type", L"flange_type", L"flange_type_help", RuleRange(15, 55) + Closing(L"none"),
             none, kRead),
        Enum(60, L"o_ring_material", L"oring_material", L"o_ring_material_help",
             Rule({10, 12, 13, 14, 15}) + Closing(L"none"), none, kRead),
        Enum(78, L"channel_number", L"channel_number_Label", L"channel_number_Help", Rule({0, 1}), 0, kWrite),
        Enum(79, L"kind_of_trim", L"kind_of_trim_Label", L"kind_of_trim_Help", Rule({0, 1, 2}), none, kWrite,
             kInput),
        Numeric(86, L"filtracja", EUInt8, L"cpu_hardware_major_revision_Label",
                L"cpu_hardware_major_revision_Help", L"%2d", none, {68, 255}, kNoUnit, kRead),
        Text(87, L"product_code", EAscii, 16, L"product_code_Label", L"product_code_Help", kRead),
        Text(88, L"separator_code", EAscii, 16, L"separator_code_Label", L"separator_code_Help", kRead),
        Text(89, L"manifold_code", EAscii, 16, L"manifold_code_Label", L"manifold_code_Help", kRead),
        Text(96, L"long_tag", EAscii, 24, L"long_tag_Label", L"long_tag_Help", kBoth),
        Numeric(97, L"startpoint_rad", EFloat, L"startpoint_rad_Label", L"startpoint_rad_Help", L"%5.2f",
                none, kFloat, Key(L"Percent"), kBoth, kInput),
        Numeric(98, L"old_customer_code", EInt32, L"old_customer_code_Label", L"old_customer_code_Help",
                kNotSet, 0, kInt32, kNoUnit, kWrite),
        Numeric(99, L"new_customer_code", EInt32, L"new_customer_code_Label", L"new_customer_code_Help",
                kNotSet, 0, kInt32, kNoUnit, kWrite),
        Numeric(100, L"protect_code", EInt32, L"protect_code_Label", L"protect_code_Help", kNotSet, 0, kInt32,
                kNoUnit, kWrite),
        Numeric(145, L"dummy_integer", EInt32, L"dummy_integer_Label", kNotSet, kNotSet, 0, kInt32, kNoUnit,
                kRead),
    };
    // The move iterators make the vector take over the strings and entry lists of each row. The
    // array holds emptied rows afterwards and must not be read again.
    std::vector<ParameterRow> rows(std::make_move_iterator(std::begin(listed)),
                                   std::make_move_iterator(std::end(listed)));
    // Counting down makes the ids rise: x20 gets 103 and x0 gets 123, then y20 gets 124 and y0
    // gets 144. These 42 ids fill the gap between 102 and 145 exactly, so a curve with more points
    // would run into ids already in use. The counter has to be signed, or n >= 0 would hold for
    // good.
    for (int n = 20; n >= 0; --n)
        rows.push_back(CurvePoint(123 - n, L"x" + std::to_wstring(n)));
    for (int n = 20; n >= 0; --n)
        rows.push_back(CurvePoint(144 - n, L"y" + std::to_wstring(n)));
    return rows;
}

// Joins name, underscore, value and suffix. For manufacturer_id and the value 188, a label key
// reads manufacturer_id_188_EnumDescr. The suffix brings its own underscore.
std::wstring RuleKey(const std::wstring& parameter, const EntryRow& entry, std::wstring_view suffix) {
    const std::wstring value = CConversions::to_string(entry.value);
    std::wstring key;
    // The size is the sum of the four parts, with 1 for the underscore, so the appends below need
    // no second allocation.
    key.reserve(parameter.size() + 1 + value.size() + suffix.size());
    key.append(parameter).append(1, L'_').append(value).append(suffix);
    return key;
}

} // namespace

// The local static is built by the first call, and the language makes other threads wait until it
// is complete. Later calls return the same vector, so references to its rows stay valid while the
// program runs.
const std::vector<ParameterRow>& ValueParameterTable() {
    static const std::vector<ParameterRow> rows = BuildValueParameters();
    return rows;
}

// The entry has to be passed with the row it belongs to: the key contains the row's name, and a
// different row would give a well-formed key for the wrong parameter.
std::wstring EntryLabelKey(const ParameterRow& row, const EntryRow& entry) {
    return entry.ruleLabel ? RuleKey(row.name, entry, L"_EnumDescr") : entry.label;
}

// Label and help are decided separately. An entry made by Rule or RuleRange has a composed label
// but returns its stored help, whereas 171 in the pressure units composes both.
std::wstring EntryHelpKey(const ParameterRow& row, const EntryRow& entry) {
    return entry.ruleHelp ? RuleKey(row.name, entry, L"_EnumHelp") : entry.help;
}

// Each row holds a unit parameter and the values that depend on it. The lists repeat the ids tied
// by Relation(14) and Relation(90) in the value table, so a row added or removed there has to be
// checked against them.
const std::vector<RelatedRow>& RelatedParameterTable() {
    static const std::vector<RelatedRow> rows = {
        {14, {15, 18, 19, 35, 34, 20, 74, 73}},
        {90, {91}},
    };
    return rows;
}

// Each pair holds the member's number within the collection and the id of a value parameter. In
// the first four collections 0 is the measured value and 1 its unit, so the three temperatures
// share parameter 24. Numbers need not start at 0: analog_io uses 7 and 8. The last four
// collections have no members, but dynamic_variables refers to them, so their rows have to stay.
const std::vector<GroupRow>& CollectionTable() {
    static const std::vector<GroupRow> rows = {
        {41000, L"press", {{0, 15}, {1, 14}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {6, 22}}},
        {41001, L"temp_glowicy", {{0, 25}, {1, 24}}},
        {41002, L"temp_przetwornika", {{0, 26}, {1, 24}}},
        {41003, L"temp_adc", {{0, 27}, {1, 24}}},
        {41004, L"analog_io", {{7, 16}, {8, 23}}},
        {41006, L"primary_variable", {}},
        {41007, L"secondary_variable", {}},
        {41008, L"tertiary_variable", {}},
        {41009, L"quaternary_variable", {}},
    };
    return rows;
}

// The second number of each pair is a collection id from CollectionTable, not a parameter id, so
// the collections have to exist first. Element 0 of deviceVariables leads to 41000, press, whose
// member 0 is parameter 15, pressureValue.
const std::vector<GroupRow>& IndexArrayTable() {
    static const std::vector<GroupRow> rows = {
        {42000, L"deviceVariables", {{0, 41000}, {1, 41001}, {2, 41002}, {3, 41003}}},
        {42001, L"dynamic_variables", {{0, 41006}, {1, 41007}, {2, 41008}, {3, 41009}}},
    };
    return rows;
}

// Each row gives a parameter id, whether the action runs before a write (true) or after a read
// (false), and the action's id. The kind has to suit the parameter's handling: 44 can only be
// read, while 96 can also be written.
const std::vector<ActionRow>& ActionTable() {
    static const std::vector<ActionRow> rows = {
        {44, false, 20002}, // wrd_SSMod_H, post-read: m_wrd_SSMod_H
        {96, true, 20030},  // long_tag, pre-write: long_tag_pre_write
    };
    return rows;
}

} // namespace dtm
