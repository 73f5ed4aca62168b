// The method registry: the seventeen methods with their ids, names and text
// keys; a start-up without method store; and the two parameter actions run
// by real reads and writes through the HART communication service.
#include "DtmSpecific/TransmitterMethodBench.h"

#include "DeviceModel/methods/MethodStore.h"
#include "DtmSpecific/MenuTable.h"
#include "DtmSpecific/MethodTable.h"
#include "framework/LogCapture.h"

#include <algorithm>
#include <set>

namespace {

using fixtures::Bytes;

class DeviceMethodRegistry : public test::TransmitterMethodBench {
protected:
    // Use this only with ids the registry holds: the lookup's result is dereferenced unchecked,
    // and for an unknown id it is null, which the id scan below relies on.
    IMethod& Method(std::int32_t id) { return *m_operations.GetMethod(id); }
};

TEST_F(DeviceMethodRegistry, HoldsTheSeventeenMethodsWithTheirKeys) {
    std::set<std::int32_t> ids;
    // Asks for each id from 20000 to 20040, so a missing method and an unexpected extra one in
    // that range both make the sets differ. An id outside the range goes unnoticed, so widen the
    // scan when such a method is added.
    for (std::int32_t id = 20000; id <= 20040; ++id)
        if (m_operations.GetMethod(id))
            ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::int32_t>{20002, 20009, 20010, 20011, 20012, 20013, 20014, 20015, 20016,
                                           20017, 20018, 20019, 20020, 20021, 20024, 20029, 20030}));
    // A sample of seven methods. The label of 20030 is plain text rather than a key, and an empty
    // help stands for a method without one.
    const struct {
        std::int32_t id;
        const wchar_t* name;
        const wchar_t* label;
        const wchar_t* help;
    } rows[] = {
        {20016, L"user_loop_test", L"loop_test", L"loop_test_help"},
        {20030, L"long_tag_pre_write", L"Long Tag Pre-write method", L""},
        {20013, L"menu_span", L"menu_span_Label", L"menu_span_Help"},
        {20014, L"menu_zero", L"menu_zero_Label", L"menu_zero_Help"},
        {20024, L"return_to_normal", L"aborting_return_to_normal", L""},
        {20029, L"transmitter_dac_trim", L"DAC_trim", L"digital_to_analog_trim_help"},
        {20002, L"m_wrd_SSMod_H", L"m_wrd_SSMod_H_Label", L"m_wrd_SSMod_H_Help"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Method(row.id).GetName(), row.name);
        EXPECT_EQ(Method(row.id).GetLabel(), row.label);
        EXPECT_EQ(Method(row.id).GetHelp(), row.help);
        // Compares addresses: the lookup by name has to yield the same object as the lookup by id,
        // not just an equal one.
        EXPECT_EQ(m_operations.GetMethodByName(row.name), &Method(row.id));
    }
}

TEST_F(DeviceMethodRegistry, EveryKeyHasAnEnglishTextAndDictionaryTextsFitTheirPages) {
    for (const dtm::MethodRow& row : dtm::MethodTable()) {
        // This method's label is literal text, so it is left out of the key lookup.
        if (row.id != dtm::kLongTagPreWrite) {
            EXPECT_TRUE(GetLanguageSupport().HasText(row.label))
                << testing::PrintToString(std::wstring(row.label));
        }
        // A method may have no help; its pointer is then null and must not reach HasText.
        if (row.help) {
            EXPECT_TRUE(GetLanguageSupport().HasText(row.help))
                << testing::PrintToString(std::wstring(row.help));
        }
    }
    for (const wchar_t* key :
         {L"remove_loop_from_auto", L"this_will_affect_snsr_cal", L"loop_may_be_returned_to_auto",
          L"return_fld_dev_to_orig_otpt", L"choose_analog_output_level", L"choices_4_20_other_end",
          L"loop_output", L"fld_dev_otpt_fixed", L"abort_last_error", L"connect_reference_meter",
          L"setting_fld_dev_4_ma", L"setting_fld_dev_20_ma", L"enter_meter_value",
          L"fld_dev_otpt_equal_ref_meter", L"yes_no"}) {
        EXPECT_TRUE(GetLanguageSupport().HasText(key)) << testing::PrintToString(std::wstring(key));
        EXPECT_LE(GetLanguageText(key).size(), 60u) << testing::PrintToString(std::wstring(key));
    }
    // The choices are parted by semicolons and the loop test's cases pick the end by its position,
    // so End has to come last. In a text of 18 characters, for instance, the first match must be
    // at index 14.
    EXPECT_EQ(GetLanguageText(L"choices_4_20_other_end").find(L";End"),
              GetLanguageText(L"choices_4_20_other_end").size() - 4);
    // Four characters cover the first choice and its semicolon, so this holds only while the text
    // of yes is three characters long and opens the list.
    EXPECT_EQ(GetLanguageText(L"yes_no").substr(0, 4), GetLanguageText(L"yes") + L";");
}

// A method started from a button opens with its help: the start page never
// says that there is none.
TEST_F(DeviceMethodRegistry, EveryMethodBehindAButtonHasAHelpText) {
    for (const dtm::MenuTreeRow& tree : dtm::MenuTrees())
        for (const dtm::MenuRow& menu : tree.menus)
            for (const dtm::MenuEntryRow& entry : menu.entries) {
                if (entry.kind != dtm::MenuEntryKind::Method)
                    continue;
                const auto& table = dtm::MethodTable();
                // A menu entry refers to its method by name, not by id. The wstring makes this a
                // comparison of characters instead of pointers.
                const auto row = std::ranges::find_if(table, [&](const dtm::MethodRow& method) {
                    return std::wstring(method.name) == entry.text;
                });
                // Has to stop the test on a miss, because the next line dereferences the iterator.
                ASSERT_NE(row, table.end()) << testing::PrintToString(std::wstring(entry.text));
                ASSERT_NE(row->help, nullptr) << testing::PrintToString(std::wstring(entry.text));
                EXPECT_TRUE(GetLanguageSupport().HasText(row->help))
                    << testing::PrintToString(std::wstring(row->help));
            }
}

TEST_F(DeviceMethodRegistry, WithoutMethodStoreNothingIsRegisteredAndOneErrorLogged) {
    // Only the last pointer, the method store, is null; the other four are the bench's own
    // objects, so the start-up lacks nothing else.
    CHARTMethodEnvironment bare{&m_bundle, &m_device.m_parameters, &m_device.m_service, &m_device.m_common,
                                nullptr};
    LogCapture log(L"1");
    CMethodInitializer(&bare).Initialize();
    const auto records = log.Records();
    // Stops here on an empty log, since records[0] is read next.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_TRUE(log.Contains(L"CMethodInitializer::Initialize"));
    EXPECT_TRUE(log.Contains(L"No Method Store available"));
}

TEST_F(DeviceMethodRegistry, TheStatusWordIsKeptWithItsUpperBitsInverted) {
    // The kept byte is the device's byte with its upper five bits flipped, an exclusive or with
    // 0xF8. For 0x5A, binary 0101 1010 turns into 1010 0010, which is 0xA2.
    const struct {
        std::uint8_t device;
        std::uint8_t shown;
    } cases[] = {{0x00, 0xF8}, {0xFF, 0x07}, {0x5A, 0xA2}};
    for (const auto& c : cases) {
        Transmitter().SetValue("wrd_SSMod_H", {c.device});
        m_device.m_service.ReadParameter(dtm::kStatusWord);
        EXPECT_EQ(m_device.Primitive(dtm::kStatusWord).GetUInt8(), c.shown) << int(c.device);
    }
}

// Command 48 read inside a running method carries the action that the
// operations object refuses while a method runs: the device's byte stays.
TEST_F(DeviceMethodRegistry, InsideAMethodTheStatusWordKeepsTheDevicesByte) {
    Transmitter().SetValue("wrd_SSMod_H", {0x5A});
    // Makes command 48 follow the method's own command, which puts a read of the status word
    // inside the running method.
    Transmitter().SetMoreStatusAvailable(true);
    Call(dtm::kResetDeviceFlag, {Ok(), Ok(), Tick(true)});
    // Proves that the read took place; without it the next check would say nothing about the
    // action.
    EXPECT_EQ(Transmitter().ReceivedCommands().back(), 48);
    EXPECT_EQ(m_device.Primitive(dtm::kStatusWord).GetUInt8(), 0x5A);
    // The method has ended, so this read runs the action and 0x5A is kept as 0xA2.
    m_device.m_service.ReadParameter(dtm::kStatusWord);
    EXPECT_EQ(m_device.Primitive(dtm::kStatusWord).GetUInt8(), 0xA2);
}

TEST_F(DeviceMethodRegistry, TheLongTagTravelsPaddedToItsFullLength) {
    // Exactly 24 characters, so it goes out without padding, while a tag of three characters gets
    // 21 blanks.
    const std::string full = "TWENTY-FOUR CHARACTERS!!";
    const struct {
        std::wstring tag;
        std::string sent;
    } cases[] = {
        {L"ABC", "ABC" + std::string(21, ' ')},
        {std::wstring(full.begin(), full.end()), full},
        {L"", std::string(24, ' ')},
    };
    for (const auto& c : cases) {
        std::wstring error;
        ASSERT_TRUE(m_device.Primitive(dtm::kLongTag).SetFromEngineeringValue(c.tag, error));
        m_device.m_service.WriteParameter(dtm::kLongTag, 0);
        EXPECT_EQ(Transmitter().ReceivedCommands().back(), 240);
        // Checks the request itself, which shows that the blanks are added before sending and not
        // by the device.
        EXPECT_EQ(Transmitter().ReceivedRequests().back(), Bytes(c.sent.begin(), c.sent.end()));
        EXPECT_EQ(Transmitter().Value("long_tag"), Bytes(c.sent.begin(), c.sent.end()));
    }
}

} // namespace
