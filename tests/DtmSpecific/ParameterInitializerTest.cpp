// The transmitter's parameter dictionary in a fresh data set: which
// parameters exist, their initial values, texts, units and scaling, the
// entries of the enumerations and the device-variable groups.
#include "DeviceModel/commands/StandardHartParameterInitializer.h"
#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DtmSpecific/DeviceDescription.h"
#include "DtmSpecific/TransmitterDataSet.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using test::TransmitterDataSet;

// The reference list for the whole file: 4 to 150 are 147 numbers, less 80 and 81 makes 145
// primitive parameters, and the 11 group ids bring the total to 156.
std::set<std::int32_t> ExpectedIds() {
    std::set<std::int32_t> ids;
    for (std::int32_t id = 4; id <= 150; ++id)
        if (id != 80 && id != 81)
            ids.insert(id);
    // Collections and index arrays, which hold no value of their own. The numbers have a gap at
    // 41005.
    for (std::int32_t id : {41000, 41001, 41002, 41003, 41004, 41006, 41007, 41008, 41009, 42000, 42001})
        ids.insert(id);
    return ids;
}

TEST(ParameterDictionary, AFreshDataSetHoldsExactlyTheDictionary) {
    TransmitterDataSet set;
    std::set<std::int32_t> ids;
    std::map<std::int32_t, int> perValueType;
    std::map<std::int32_t, int> perKind;
    // The upper limit lies well above the highest expected id, 42001, so a surplus parameter
    // between or after the known ranges is found as well.
    for (std::int32_t id = 0; id < 50000; ++id) {
        if (!set.m_dataSet.HasParameter(id))
            continue;
        CParameterBase* parameter = set.m_dataSet.GetParameter(id);
        // Takes the id the parameter reports and not the loop counter, so a parameter filed under
        // a number other than its own makes the sets differ.
        ids.insert(parameter->GetId());
        ++perKind[parameter->GetKind()];
        // Groups give null here, so the type counts cover primitives alone.
        if (CPrimitiveParameter* primitive = parameter->AsPrimitive())
            ++perValueType[primitive->GetValueType()];
    }
    EXPECT_EQ(ids, ExpectedIds());
    EXPECT_EQ(ids.size(), 145u + 11u);
    // The counts add up to 145, one for each primitive: 44 + 18 + 7 + 3 + 4 + 62 + 2 + 4 + 1.
    // Whole maps are compared, so a type that isn't listed fails too.
    const std::map<std::int32_t, int> expectedTypes = {{EEnum8, 44},      {EBitEnum8, 18}, {EUInt8, 7},
                                                       {EUInt24, 3},      {EInt32, 4},     {EFloat, 62},
                                                       {EPackedAscii, 2}, {EAscii, 4},     {EDate, 1}};
    EXPECT_EQ(perValueType, expectedTypes);
    EXPECT_EQ(perKind[EPrimitive], 145);
    // Names enter the lookup both ways.
    EXPECT_EQ(set.m_lookup.GetIDForName(L"filtracja"), 86);
    EXPECT_EQ(set.m_lookup.GetNameForID(144), L"y0");
    // A first fill must not log anything; repeated fills do, as the duplicate test shows.
    EXPECT_TRUE(set.m_common.logger.records.empty());
}

// One parameter's expected state after a fill. A null in shown means that the initial value is not
// compared, just the keys and flags.
struct InitialRow {
    std::int32_t id;
    const wchar_t* shown; // enumerations: the entry's label key; else the engineering value
    const wchar_t* label;
    const wchar_t* help;
    std::int32_t handling;
    bool dynamic;
    std::int32_t signalType;
};

TEST(ParameterDictionary, EachClassStartsWithItsInitialValueKeysAndFlags) {
    TransmitterDataSet set;
    // Blanks and decimals are part of the expectation because the display format pads and rounds:
    // parameter 86 shows " 0", 22 shows "      0" and 17 shows "0.000".
    const InitialRow rows[] = {
        {4, L"manufacturer_id_188_EnumDescr", L"manufacturer_id", L"manufacturer_id_code_help", 0, false, 0},
        {5, L"device_type_122_EnumDescr", L"device_type", L"manufacturers_device_type_help", 0, false, 0},
        {14, L"kPA", L"pressure_value_unit", L"digital_units_pressure_help", 1, false, 0},
        {7, L"5", L"universal_revision", L"universal_revision_help", 0, false, 0},
        {102, L"5", L"number_of_response_preambles", L"number_of_response_preambles_help", 1, false, 0},
        {6, L"0", L"number_of_request_preambles", L"number_of_request_preambles_help", 0, false, 0},
        {24, L"degC", L"electronic_temp_units_Label", L"electronic_temp_units_Help", 0, false, 1},
        {75, L"mA", L"current_units_Label", L"current_units_Help", 0, false, 0},
        {72, L"flange_type_15_EnumDescr", L"flange_type", L"flange_type_help", 0, false, 0},
        {60, L"o_ring_material_10_EnumDescr", L"oring_material", L"o_ring_material_help", 0, false, 0},
        {44, L"0", L"wrd_SSMod_H_Label", L"wrd_SSMod_H_Help", 0, true, 0},
        {12, L"0", L"device_flags", L"field_device_flags_help", 0, false, 0},
        {86, L" 0", L"cpu_hardware_major_revision_Label", L"cpu_hardware_major_revision_Help", 0, false, 0},
        {17, L"0.000", L"pv_percent_range", L"percent_of_range_help", 0, true, 1},
        {22, L"      0", L"pressure_sensor_serial_number", L"sensor_serial_number_help", 0, false, 0},
        {101, L"bell_202_current", L"", L"", 2, false, 0},
        {145, L"0", L"dummy_integer_Label", L"", 0, false, 0},
        {100, L"0", L"protect_code_Label", L"protect_code_Help", 1, false, 0},
        {123, L"100.0", L"x0_Label", L"x0_Help", 2, false, 1},
        {124, L"100.0", L"y20_Label", L"y20_Help", 2, false, 1},
        {87, nullptr, L"product_code_Label", L"product_code_Help", 0, false, 0},
        {31, nullptr, L"descriptor", L"discriptor_help", 2, false, 0},
    };
    for (const InitialRow& row : rows) {
        // Adds the parameter id to each failure message of this pass, as the checks below don't
        // print it themselves.
        SCOPED_TRACE(row.id);
        CPrimitiveParameter& parameter = set.Primitive(row.id);
        if (row.shown != nullptr) {
            // An enumeration with an entry for its value gives that entry's label key; anything
            // else falls back to the formatted value. So 14 is compared with the key "kPA", not
            // with a translated text.
            EXPECT_EQ(parameter.GetEntryLabelKey().value_or(parameter.GetEngineeringValue()), row.shown);
        }
        EXPECT_EQ(parameter.GetLabel(), row.label);
        EXPECT_EQ(parameter.GetHelp(), row.help);
        EXPECT_EQ(parameter.GetHandling(), row.handling);
        EXPECT_EQ(parameter.IsDynamic(), row.dynamic);
        EXPECT_EQ(parameter.GetSignalType(), row.signalType);
        EXPECT_TRUE(parameter.IsVisible());
    }
    // Every bit enumeration starts at 0; the date at 1 January 2000.
    for (std::int32_t id : {12, 40, 41, 42, 43, 44, 45, 46, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57})
        EXPECT_EQ(set.Primitive(id).GetUInt8(), 0) << id;
    // The raw bytes are day, month and the year counted from 1900, so 1, 1, 100 stands for 1
    // January 2000.
    const BYTE* date = set.Primitive(32).GetRawValue();
    EXPECT_EQ(std::vector<BYTE>(date, date + 3), (std::vector<BYTE>{1, 1, 100}));
}

TEST(ParameterDictionary, ValuesBelowTheirRangeStayUntilReadAndScaledPointsStoreTheFraction) {
    TransmitterDataSet set;
    auto& filter = dynamic_cast<CNumericParameter&>(set.Primitive(86));
    // The initial 0 lies below the permitted minimum and is neither raised nor refused by the
    // fill; it is only reported as out of range.
    EXPECT_EQ(filter.GetUInt8(), 0);
    EXPECT_FALSE(filter.IsValueInRange());
    std::wstring error;
    // Input does get checked: 67 is turned down and 68, the lowest permitted value, is accepted.
    EXPECT_FALSE(filter.SetFromEngineeringValue(L"67", error));
    EXPECT_TRUE(filter.SetFromEngineeringValue(L"68", error)) << error;

    // Shows the scaling between stored and displayed value. The stored number is a fraction and
    // the displayed one is a percentage, a factor of 100 apart.
    auto& x7 = dynamic_cast<CNumericParameter&>(set.Primitive(116));
    EXPECT_EQ(set.m_lookup.GetNameForID(116), L"x7");
    EXPECT_FLOAT_EQ(x7.GetFloat(), 1.0f);
    // Entering 50 stores 50 / 100 = 0.5, which is then displayed as "50.0" again. The range is
    // checked on the entered scale, so 101 is refused.
    EXPECT_TRUE(x7.SetFromEngineeringValue(L"50", error)) << error;
    EXPECT_FLOAT_EQ(x7.GetFloat(), 0.5f);
    EXPECT_EQ(x7.GetEngineeringValue(), L"50.0");
    EXPECT_FALSE(x7.SetFromEngineeringValue(L"101", error));
    // The text is set after the parameter was created and still shows in its unit, so the key is
    // translated when the unit is asked for and not during the fill.
    GetLanguageSupport().SetText(L"Percent", L"%");
    EXPECT_EQ(x7.GetUnit(), L"%");
}

TEST(ParameterDictionary, UnitsFollowTheirUnitParameter) {
    TransmitterDataSet set;
    // The text differs from its key in one letter's case, so the check below can tell a translated
    // unit from a bare key.
    GetLanguageSupport().SetText(L"kPA", L"kPa");
    GetLanguageSupport().SetText(L"bar", L"bar");
    GetLanguageSupport().SetText(L"degC", L"°C");
    // The same eight ids that parameter 14 lists as its related parameters in the test at the end
    // of this file.
    const std::int32_t pressureDependants[] = {15, 18, 19, 20, 34, 35, 73, 74};
    for (std::int32_t id : pressureDependants)
        EXPECT_EQ(set.Primitive(id).GetUnit(), L"kPa") << id;
    // Changing the unit parameter's value from its initial 12 to 7 is all it takes: the dependants
    // pick up "bar" on the next GetUnit without being touched.
    set.Primitive(14).SetUInt8(7);
    for (std::int32_t id : pressureDependants)
        EXPECT_EQ(set.Primitive(id).GetUnit(), L"bar") << id;
    EXPECT_EQ(set.Primitive(26).GetUnit(), L"°C");
    // Still kPa although 14 now stands at bar, so 91 follows a different unit parameter; it is the
    // related parameter of 90.
    EXPECT_EQ(set.Primitive(91).GetUnit(), L"kPa");
    EXPECT_EQ(set.Primitive(93).GetUnit(), L"");
    // No text for mA is set in this test, and the unit then comes back as the key with "##" in
    // front.
    EXPECT_EQ(set.Primitive(16).GetUnit(), L"##mA");
}

TEST(ParameterDictionary, ASecondRunReportsEveryIdAsDuplicate) {
    TransmitterDataSet set;
    // The constructor has filled the set once, so this is already the second run, and each id it
    // tries to add exists.
    set.Fill();
    // Set between the two repeated runs so that the last record, written by the final run, shows
    // the message with the id filled in.
    GetLanguageSupport().SetText(L"PARAMETER_ID_DUPLICATE", L"Id %d is taken");
    set.Fill();
    // The data set logs errors at its own level 0.
    EXPECT_EQ(set.m_common.logger.Count(LogLevel::Error, L"Access violation!"), 2u * 156u);
    // Id 42001 being reported last also shows that the index arrays are added at the end, after
    // the collections.
    EXPECT_EQ(set.m_common.logger.records.back().detail, L"Id 42001 is taken");
    // A rejected duplicate leaves the existing parameter as it was, here with its initial value
    // 12.
    EXPECT_EQ(set.Primitive(14).GetUInt8(), 12);
}

// Enumerations: counts, the key rule, the manufacturer table.
TEST(EnumerationTables, EachEnumerationHasItsEntriesInOrder) {
    TransmitterDataSet set;
    // Maps the parameter id to the number of entries its enumeration must have.
    const std::map<std::int32_t, std::uint32_t> counts = {
        {4, 1},   {5, 4},   {101, 5}, {11, 5}, {14, 18}, {23, 4},  {24, 4},  {149, 1}, {150, 1},
        {28, 2},  {29, 2},  {82, 2},  {84, 2}, {83, 2},  {85, 2},  {33, 4},  {36, 2},  {37, 215},
        {90, 18}, {92, 4},  {94, 4},  {39, 1}, {146, 1}, {147, 1}, {148, 1}, {47, 1},  {75, 1},
        {62, 41}, {58, 20}, {59, 12}, {61, 9}, {63, 14}, {64, 18}, {65, 11}, {66, 12}, {67, 9},
        {68, 23}, {69, 31}, {70, 31}, {71, 9}, {72, 45}, {60, 9},  {78, 2},  {79, 3}};
    // 44 is also the number of EEnum8 parameters in a fresh set. The check guards the table
    // itself: a std::map silently drops a repeated key, which would leave one enumeration
    // untested.
    ASSERT_EQ(counts.size(), 44u);
    for (const auto& [id, count] : counts)
        EXPECT_EQ(set.Enumeration(id).GetPossibleValueCount(), count) << id;

    const auto& types = set.Enumeration(5).GetPossibleValues();
    EXPECT_EQ(types[3]->GetValue(), 127u);
    EXPECT_EQ(types[3]->GetLabelKey(), L"device_type_127_EnumDescr");
    // Shows the key rule: a prefix, the value, then "_EnumDescr" for the label or "_EnumHelp" for
    // the help. Some entries have keys of their own instead, such as "rs_232_help", or an empty
    // help key.
    EXPECT_EQ(set.Enumeration(14).GetLabelForValue(171), L"pressureUnits_171_EnumDescr");
    EXPECT_EQ(set.Enumeration(14).GetHelpForValue(171), L"pressureUnits_171_EnumHelp");
    // The same code 171 leads to a different help key here, because each enumeration brings its
    // own prefix.
    EXPECT_EQ(set.Enumeration(90).GetHelpForValue(171), L"eep_max_work_press_uc_171_EnumHelp");
    EXPECT_EQ(set.Enumeration(101).GetHelpForValue(3), L"rs_232_help");
    EXPECT_EQ(set.Enumeration(11).GetHelpForValue(3), L"");
    // Code 251 has no common meaning: it is "none" in enumerations 23 and 62 but "reserved" in 58,
    // so labels can't be carried from one to another.
    EXPECT_EQ(set.Enumeration(23).GetLabelForValue(251), L"none");
    EXPECT_EQ(set.Enumeration(58).GetLabelForValue(251), L"reserved");
    EXPECT_EQ(set.Enumeration(62).GetLabelForValue(251), L"none");
    EXPECT_EQ(set.Enumeration(66).GetLabelForValue(26), L"nickel");
    // Position and value are different things: the sixth entry stands for value 10.
    EXPECT_EQ(set.Enumeration(65).GetPossibleValues()[5]->GetValue(), 10u);
    EXPECT_EQ(set.Enumeration(59).GetLabelForValue(41), L"process_connection_material_41_EnumDescr");
}

TEST(EnumerationTables, TheManufacturerTableRunsFromZeroTo213Then249) {
    TransmitterDataSet set;
    const auto& entries = set.Enumeration(37).GetPossibleValues();
    ASSERT_EQ(entries.size(), 215u);
    // Up to 213 the position equals the code, without a gap. That gives 214 entries, and 249
    // follows as the 215th at index 214.
    for (std::uint32_t i = 0; i < 214; ++i)
        EXPECT_EQ(entries[i]->GetValue(), i);
    EXPECT_EQ(entries[214]->GetValue(), 249u);
    // Samples of the two kinds of key. Named ones may serve several codes, as for 5, 18, 22 and
    // 26; the others follow the rule with the code in the key, such as
    // "private_label_distributor_1_EnumDescr".
    const std::map<std::uint32_t, std::wstring> named = {{0, L"Standard"},
                                                         {5, L"ABB"},
                                                         {18, L"ABB"},
                                                         {22, L"ABB"},
                                                         {26, L"ABB"},
                                                         {47, L"Metso_Automation"},
                                                         {87, L"Metso_Automation"},
                                                         {84, L"Siemens_Milltronics_PI"},
                                                         {88, L"Siemens_Milltronics_PI"},
                                                         {118, L"blank"},
                                                         {177, L"Andean_Instruments"},
                                                         {186, L"Andean_Instruments"},
                                                         {188, L"Brevant"},
                                                         {249, L"HART_Communication_Foundation"},
                                                         {1, L"private_label_distributor_1_EnumDescr"},
                                                         {213, L"private_label_distributor_213_EnumDescr"}};
    for (const auto& [code, key] : named)
        EXPECT_EQ(set.Enumeration(37).GetLabelForValue(code), key) << code;
    for (const auto& entry : entries)
        EXPECT_EQ(entry->GetHelpKey(), L"");
}

TEST(EnumerationTables, AValueWithoutEntryHasNoLabel) {
    TransmitterDataSet set;
    // A value written as a raw number is stored even when the enumeration has no entry for it, as
    // can happen with data from a device. The label then falls back to a fixed text instead of
    // failing.
    set.Primitive(4).SetUInt8(17);
    EXPECT_EQ(set.Enumeration(4).GetValueLabel(), L"UNKNOWN_VALUE");
    // Value 10 is a known entry of this enumeration and 11 is not, so neighbouring codes must not
    // be assumed to exist.
    set.Primitive(60).SetUInt8(11);
    EXPECT_EQ(set.Enumeration(60).GetValueLabel(), L"UNKNOWN_VALUE");
}

TEST(EnumerationTables, BitsFollowTheirNumbering) {
    TransmitterDataSet set;
    // The return type is spelled out as a reference; a plain lambda would return a copy of the
    // list. The reference cast throws if the id is not a bit enumeration.
    const auto bits = [&](std::int32_t id) -> const auto& {
        return dynamic_cast<CBitEnumParameter&>(set.Primitive(id)).GetBits();
    };
    // Here the label counts bits from 1 and the list from 0: index 2 is the bit 1 << 2 = 0x04 and
    // its key ends in 3.
    EXPECT_EQ(bits(54)[2]->GetLabelKey(), L"fld_dev_stat18_3");
    EXPECT_EQ(bits(54)[2]->GetValue(), 0x04u);
    EXPECT_EQ(bits(52)[0]->GetLabelKey(), L"ac9_fixed");
    EXPECT_EQ(bits(50)[7]->GetLabelKey(), L"ac24_saturated");
    // Just seven bits are described, the last being 1 << 6 = 0x40; the highest bit of the byte has
    // no entry.
    EXPECT_EQ(bits(45).size(), 7u);
    EXPECT_EQ(bits(45).back()->GetValue(), 0x40u);
    EXPECT_EQ(bits(12).size(), 5u);
    // The list can have gaps: index 3 would be 0x08 by its position but holds 0x40. Code has to
    // use the entry's value and never work out the bit from the index.
    EXPECT_EQ(bits(12)[3]->GetValue(), 0x40u);
}

// Device variables, related parameters, actions.
// The entries come from one list per enumeration, built once for the process
// and shared by every data set, also by one filled on another thread. A data
// set that changes its entries (an added value, a bit's status) changes only
// its own.
TEST(EnumerationTables, DataSetsShareTheirEntriesUntilOneChangesThem) {
    TransmitterDataSet first;
    std::unique_ptr<TransmitterDataSet> second;
    // The join comes before any use of second, so nothing runs in parallel here; what matters is
    // that the set was built on a different thread.
    std::thread([&] { second = std::make_unique<TransmitterDataSet>(); }).join();
    const auto bits = [](TransmitterDataSet& set, std::int32_t id) -> CBitEnumParameter& {
        return dynamic_cast<CBitEnumParameter&>(set.Primitive(id));
    };
    // Compares addresses, not contents: both sets must refer to the very same list object.
    for (std::int32_t id : {4, 5, 14, 37, 62, 72})
        EXPECT_EQ(&first.Enumeration(id).GetPossibleValues(), &second->Enumeration(id).GetPossibleValues())
            << id;
    for (std::int32_t id : {12, 45, 50, 52, 54})
        EXPECT_EQ(&bits(first, id).GetBits(), &bits(*second, id).GetBits()) << id;

    // From here on the first set needs lists of its own. An entry is added to one enumeration and
    // a status of 3 is given to bit 0x04 of parameter 54.
    first.Enumeration(5).AddPossibleValue(200, L"added_label", L"added_help");
    bits(first, 54).SetBitStatus(0x04, 3);
    EXPECT_EQ(first.Enumeration(5).GetPossibleValueCount(), 5u);
    EXPECT_EQ(first.Enumeration(5).GetLabelForValue(200), L"added_label");
    // The entries that were there before must survive the change, so the set's own list starts as
    // a copy of the shared one.
    EXPECT_EQ(first.Enumeration(5).GetLabelForValue(127), L"device_type_127_EnumDescr");
    EXPECT_EQ(bits(first, 54).GetBitStatus(0x04), 3);
    EXPECT_EQ(second->Enumeration(5).GetPossibleValueCount(), 4u);
    EXPECT_EQ(second->Enumeration(5).GetLabelForValue(200), L"UNKNOWN_VALUE");
    EXPECT_EQ(bits(*second, 54).GetBitStatus(0x04), 0);
    EXPECT_EQ(bits(*second, 54).GetBits()[2]->GetLabelKey(), L"fld_dev_stat18_3");
    // A set created after the change still gets four entries, so the list kept for the process was
    // not altered.
    EXPECT_EQ(TransmitterDataSet().Enumeration(5).GetPossibleValueCount(), 4u);
}

// Two DTMs' data sets, one filled on another thread, start with the same
// values in the same layout, and a value written in one never shows in the other.
TEST(ParameterDictionary, DataSetsOfTwoDtmsStartAlikeAndChangeApart) {
    TransmitterDataSet first;
    std::unique_ptr<TransmitterDataSet> second;
    std::thread([&] { second = std::make_unique<TransmitterDataSet>(); }).join();
    // Collects the displayed value of each primitive; groups are skipped because they have none.
    const auto values = [](TransmitterDataSet& set) {
        std::map<std::int32_t, std::wstring> shown;
        for (std::int32_t id : ExpectedIds())
            if (CPrimitiveParameter* primitive = set.m_dataSet.GetParameter(id)->AsPrimitive())
                shown[id] = primitive->GetEngineeringValue();
        return shown;
    };
    // These references are used again at the end, after the values of the first set have been
    // overwritten, and then have to show different contents.
    const CBinaryBuffer& firstBytes = *first.m_dataSet.GetBuffer(false);
    const CBinaryBuffer& secondBytes = *second->m_dataSet.GetBuffer(false);
    EXPECT_TRUE(firstBytes.IsEqual(secondBytes));
    EXPECT_EQ(values(first), values(*second));
    // Equal contents at different addresses: unlike the entry lists, the value memory is never
    // shared.
    EXPECT_NE(firstBytes.GetData(), secondBytes.GetData());

    const std::map<std::int32_t, std::wstring> before = values(*second);
    // Overwrites each primitive with as many 0x5A bytes as its value is long. Raw data goes past
    // the range check that typed input meets, so one pattern serves all value types.
    for (std::int32_t id : ExpectedIds())
        if (CPrimitiveParameter* primitive = first.m_dataSet.GetParameter(id)->AsPrimitive())
            primitive->GetValueWrapper()->SetRawData(
                std::vector<BYTE>(primitive->GetValueSize(), 0x5A).data());
    EXPECT_NE(values(first), before);
    EXPECT_EQ(values(*second), before);
    EXPECT_FALSE(firstBytes.IsEqual(secondBytes));
}

// What the user interfaces and the transfers see of every parameter of a data set.
std::map<std::int32_t, std::wstring> Shown(CVirtualMemory& dataSet) {
    // Builds one text per parameter from everything the tests want to compare, so that two data
    // sets can be compared with a single map comparison. The data set must hold each id of
    // ExpectedIds, because the parameters are used without a check.
    std::map<std::int32_t, std::wstring> shown;
    for (std::int32_t id : ExpectedIds()) {
        CParameterBase& parameter = *dataSet.GetParameter(id);
        // The index operator creates the entry, so text refers to the string inside the map, and
        // what is appended below needs no storing afterwards.
        std::wstring& text = shown[id];
        // The class is part of the text, so a copy that turned a parameter into another type is
        // noticed. The type name depends on the compiler and is suitable just for comparison
        // within one run.
        text = Utf8ToWide(typeid(parameter).name()) + L"|" + parameter.GetName() + L"|" +
               parameter.GetLabel() + L"|" + parameter.GetHelp();
        if (auto* collection = dynamic_cast<CStandardCollectionParameter*>(&parameter))
            text += L"|" + std::to_wstring(collection->GetMemberCount());
        if (auto* array = dynamic_cast<CHARTIndexArray*>(&parameter))
            text += L"|" + std::to_wstring(array->GetElementCount());
        CPrimitiveParameter* primitive = parameter.AsPrimitive();
        // Groups end here with class, names and member or element count, since the rest needs a
        // value.
        if (primitive == nullptr)
            continue;
        text += L"|" + primitive->GetEngineeringValue() + L"|" + primitive->GetUnit() + L"|" +
                std::to_wstring(primitive->GetHandling()) + std::to_wstring(primitive->IsDynamic()) +
                std::to_wstring(primitive->GetSignalType()) +
                std::to_wstring(primitive->GetPreWriteAction()) +
                std::to_wstring(primitive->GetPostReadAction());
        // Related parameters are written as ids and in list order, so a copy must point to the
        // matching parameters in the same sequence.
        for (const CParameterBase* related : primitive->GetRelatedParameters())
            text += L"|r" + std::to_wstring(related->GetId());
        if (auto* numeric = dynamic_cast<CNumericParameter*>(primitive))
            text += L"|" + numeric->GetMinimumText() + L".." + numeric->GetMaximumText() + L"|" +
                    numeric->GetOptions().GetDisplayFormat();
        if (auto* enumeration = dynamic_cast<CEnumParameter*>(primitive))
            for (const auto& entry : enumeration->GetPossibleValues())
                text += L"|" + entry->GetLabelKey();
        if (auto* bits = dynamic_cast<CBitEnumParameter*>(primitive))
            for (const auto& bit : bits->GetBits())
                text += L"|" + bit->GetLabelKey() + std::to_wstring(bit->GetStatusClass());
    }
    return shown;
}

// A data set copied, on another thread, from one the device model filled
// shows what a second fill shows, shares the entry tables, and a value
// written in either never shows in the other.
TEST(ParameterDictionary, ACopyShowsWhatAFillShowsAndChangesApart) {
    TransmitterDataSet filled(true);
    TransmitterDataSet fresh(true);
    // Starts empty and without common services, so all it shows later comes from CopyParametersOf.
    CVirtualMemory copy(nullptr, nullptr, L"OfflineParameters", false);
    bool copied = false;
    // The result is written on the other thread and read after the join, which makes the access
    // well ordered.
    std::thread([&] { copied = copy.CopyParametersOf(filled.m_dataSet); }).join();
    ASSERT_TRUE(copied);

    // The reference comes from fresh, which stays unchanged throughout the test, while copy and
    // filled are both written to below.
    const std::map<std::int32_t, std::wstring> shown = Shown(fresh.m_dataSet);
    EXPECT_EQ(Shown(copy), shown);
    EXPECT_TRUE(copy.GetBuffer(false)->IsEqual(*fresh.m_dataSet.GetBuffer(false)));
    // Entry lists are taken over by reference and not duplicated, so the copy and its source refer
    // to the same object.
    EXPECT_EQ(&dynamic_cast<CEnumParameter&>(*copy.GetParameter(5)).GetPossibleValues(),
              &filled.Enumeration(5).GetPossibleValues());

    for (std::int32_t id : ExpectedIds())
        if (CPrimitiveParameter* primitive = copy.GetParameter(id)->AsPrimitive())
            primitive->GetValueWrapper()->SetRawData(
                std::vector<BYTE>(primitive->GetValueSize(), 0x5A).data());
    EXPECT_NE(Shown(copy), shown);
    EXPECT_EQ(Shown(filled.m_dataSet), shown);
    // Now the opposite direction. Parameter 14 supplies the unit of 15, so the change is visible
    // in the text of 15, where the unit goes from kPA to bar.
    filled.Primitive(14).SetUInt8(7);
    EXPECT_NE(Shown(filled.m_dataSet)[15], Shown(fresh.m_dataSet)[15]);
}

// A device model's data set with a lookup and services of its own, filled by the description.
struct StartedDataSet {
    // The members are declared in order of dependence: the services take the address of the
    // lookup, and the data set takes the address of the services. An instance must therefore stay
    // where it was created, which is why the tests below hold it by name or through a unique_ptr.
    CLookupService lookup;
    test::TestCommonServices common{&lookup};
    CVirtualMemory dataSet{nullptr, &common, L"OnlineParameters", true};
    void Initialize() {
        // Each call uses a description object of its own, so whatever the data sets share can't be
        // kept in that object.
        CDeviceDescription().CreateParameterInitializer(&dataSet, &common, nullptr)->Initialize();
    }
};

// The description fills one data set per process and gives every device
// model's data set a copy of it: what a fill shows, the names registered in
// its own lookup, its own start as change time, and values of its own. Two
// device models start at once on two threads.
TEST(ParameterDictionary, TheDescriptionGivesEachDataSetACopyOfOneFillWithNamesAndTimesOfItsOwn) {
    TransmitterDataSet fresh(true);
    using Started = StartedDataSet;
    // Taken before any of the three data sets is initialized. Had a copy kept the change times of
    // a fill made earlier in the process, those would lie below this mark.
    const std::int64_t start = CParameterBase::Now();
    const auto initialize = [](Started& started) { started.Initialize(); };
    // The process's first data set may be filled without the dictionary.
    Started earlier;
    // Runs to its end before the two parallel starts begin; all three are held to the same results
    // below.
    initialize(earlier);
    Started first;
    Started second;
    // One start on a new thread and one on this thread, so the two can overlap. Nothing is read
    // until the join.
    std::thread other([&] { initialize(second); });
    initialize(first);
    other.join();

    const std::map<std::int32_t, std::wstring> shown = Shown(fresh.m_dataSet);
    for (Started* started : {&earlier, &first, &second}) {
        EXPECT_EQ(Shown(started->dataSet), shown);
        EXPECT_TRUE(started->dataSet.GetBuffer(false)->IsEqual(*fresh.m_dataSet.GetBuffer(false)));
        EXPECT_TRUE(started->common.logger.records.empty());
        // Walks the whole id range and not just the expected ids, so a parameter that exists only
        // in the copy is found too.
        for (std::int32_t id = 0; id < 50000; ++id) {
            if (!fresh.m_dataSet.HasParameter(id)) {
                EXPECT_FALSE(started->dataSet.HasParameter(id)) << id;
                continue;
            }
            EXPECT_GE(started->dataSet.GetParameter(id)->GetChangeTime(), start) << id;
            const std::wstring name = fresh.m_lookup.GetNameForID(id);
            EXPECT_EQ(started->lookup.GetNameForID(id), name) << id;
            // The way back from name to id is compared with the answer of the fresh set's lookup
            // and not with id itself, so the check doesn't assume that each name belongs to one
            // id.
            EXPECT_EQ(started->lookup.GetIDForName(name), fresh.m_lookup.GetIDForName(name)) << id;
        }
    }
    first.dataSet.GetPrimitiveParameter(14)->SetUInt8(7);
    // Parameter 15 is looked at although 14 was changed, because its text contains the unit that
    // 14 selects.
    EXPECT_NE(Shown(first.dataSet)[15], shown.at(15));
    EXPECT_EQ(Shown(second.dataSet), shown);
    // Entries the fill built for one parameter are shared until one data set changes them.
    const auto addresses = [](Started& started) -> CEnumParameter& {
        return dynamic_cast<CEnumParameter&>(
            *started.dataSet.GetParameter(CStandardHartParameterInitializer::kPollingAddressId));
    };
    // Neither set has touched this enumeration yet, so both still refer to one list.
    EXPECT_EQ(&addresses(first).GetPossibleValues(), &addresses(second).GetPossibleValues());
    // The added entry takes the first set from 16 to 17 entries; the second must stay at 16.
    addresses(first).AddPossibleValue(16, L"DIGIT_16", L"");
    EXPECT_EQ(addresses(first).GetPossibleValueCount(), 17u);
    EXPECT_EQ(addresses(second).GetPossibleValueCount(), 16u);
}

// Device models of several frames start at once, and one then changes what
// the description set (texts, ranges, formats, entries, bit classes): no
// other copy and no data set started later sees any of it.
TEST(ParameterDictionary, CopiesStartedAtOnceChangeApartFromEachOtherAndFromLaterOnes) {
    TransmitterDataSet fresh(true);
    using Started = StartedDataSet;
    constexpr int kAtOnce = 4;
    // Held through pointers because the members of a started set refer to each other by address.
    // All sets exist before the first thread runs, so the vector doesn't grow while threads refer
    // to its elements.
    std::vector<std::unique_ptr<Started>> started;
    for (int index = 0; index < kAtOnce; ++index)
        started.push_back(std::make_unique<Started>());
    std::vector<std::thread> threads;
    for (auto& one : started)
        threads.emplace_back([&one] { one->Initialize(); });
    // All threads have to be finished before a result is compared.
    for (std::thread& thread : threads)
        thread.join();

    const std::map<std::int32_t, std::wstring> shown = Shown(fresh.m_dataSet);
    for (auto& one : started)
        EXPECT_EQ(Shown(one->dataSet), shown);

    // Changes only the first set, and all of its parameters. Groups get a new label; primitives
    // also get whatever else their class allows, so each kind of description data is covered.
    for (std::int32_t id : ExpectedIds()) {
        CParameterBase& parameter = *started.front()->dataSet.GetParameter(id);
        parameter.SetLabel(L"CHANGED");
        if (auto* numeric = dynamic_cast<CNumericParameter*>(&parameter)) {
            numeric->SetMinimum(-1.0, 0);
            numeric->SetMaximum(1.0, 0);
            numeric->SetDisplayFormat(L"%.1F");
        } else if (auto* enumeration = dynamic_cast<CEnumParameter*>(&parameter)) {
            enumeration->AddPossibleValue(0xFFFF, L"CHANGED", L"");
        } else if (auto* bits = dynamic_cast<CBitEnumParameter*>(&parameter)) {
            for (const auto& bit : bits->GetBits())
                bits->SetBitStatus(bit->GetValue(), 7);
            bits->AddBit(0x80000000u, L"CHANGED", L"");
        }
    }
    // Started after the changes, so it would show them if they had reached the data that later
    // starts are copied from.
    Started later;
    later.Initialize();
    for (Started* unchanged : {started[1].get(), started.back().get(), &later})
        EXPECT_EQ(Shown(unchanged->dataSet), shown);
    // Makes sure that the changes are visible in the compared text at all; without this the
    // equalities above could hold for the wrong reason.
    EXPECT_NE(Shown(started.front()->dataSet), shown);
}

TEST(DeviceVariables, CollectionsAndIndexArraysGroupTheVariables) {
    TransmitterDataSet set;
    auto& press = dynamic_cast<CStandardCollectionParameter&>(*set.m_dataSet.GetParameter(41000));
    // The argument is a member number and need not be a position in the list, as 41004 shows
    // below.
    EXPECT_EQ(press.GetMember(5)->GetId(), 21);
    EXPECT_EQ(press.GetMemberCount(), 7u);
    auto& analog = dynamic_cast<CStandardCollectionParameter&>(*set.m_dataSet.GetParameter(41004));
    // Number 0 is not in use in this collection while 8 is, and asking for a number that isn't
    // there throws instead of returning null.
    EXPECT_ANY_THROW(analog.GetMember(0));
    EXPECT_EQ(analog.GetMember(8)->GetId(), 23);
    auto& primary = dynamic_cast<CStandardCollectionParameter&>(*set.m_dataSet.GetParameter(41006));
    // A collection may exist without members; then each number throws.
    EXPECT_EQ(primary.GetMemberCount(), 0u);
    EXPECT_ANY_THROW(primary.GetMember(0));
    // Parameter 24 is a member of all three collections, so belonging to one group doesn't exclude
    // another.
    for (std::int32_t id : {41001, 41002, 41003})
        EXPECT_EQ(dynamic_cast<CStandardCollectionParameter&>(*set.m_dataSet.GetParameter(id))
                      .GetMember(1)
                      ->GetId(),
                  24);

    // An index array leads to collections and not to values: index 2 gives 41002, whose members
    // are then reached by number.
    auto& variables = dynamic_cast<CHARTIndexArray&>(*set.m_dataSet.GetParameter(42000));
    EXPECT_EQ(variables.GetParameterAtIndex(2)->GetId(), 41002);
    EXPECT_EQ(variables.GetElementCount(), 4u);
    auto& dynamics = dynamic_cast<CHARTIndexArray&>(*set.m_dataSet.GetParameter(42001));
    EXPECT_EQ(dynamics.GetParameterAtIndex(3)->GetId(), 41009);
}

TEST(DeviceVariables, RelatedListsAndActions) {
    TransmitterDataSet set;
    std::vector<std::int32_t> related;
    for (CParameterBase* parameter : set.Primitive(14).GetRelatedParameters())
        related.push_back(parameter->GetId());
    // The order is that of the list and isn't sorted by id, so the vectors are compared as they
    // stand.
    EXPECT_EQ(related, (std::vector<std::int32_t>{15, 18, 19, 35, 34, 20, 74, 73}));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(set.Primitive(90).GetRelatedParameters().size(), 1u);
    EXPECT_EQ(set.Primitive(90).GetRelatedParameters()[0]->GetId(), 91);
    EXPECT_TRUE(set.Primitive(24).GetRelatedParameters().empty());

    int withActions = 0;
    for (std::int32_t id = 4; id <= 150; ++id) {
        if (id == 80 || id == 81)
            continue;
        CPrimitiveParameter& p = set.Primitive(id);
        // The sum is formed before the comparison with 0, so each parameter adds one at most; this
        // counts parameters with an action, not actions.
        withActions +=
            p.GetPreReadAction() + p.GetPreWriteAction() + p.GetPostReadAction() + p.GetPostWriteAction() !=
            0;
    }
    // Two in all, so the two checks below name each parameter that has an action: 44 after a read
    // and 96 before a write.
    EXPECT_EQ(withActions, 2);
    EXPECT_EQ(set.Primitive(44).GetPostReadAction(), 20002);
    EXPECT_EQ(set.Primitive(96).GetPreWriteAction(), 20030);
}

} // namespace
