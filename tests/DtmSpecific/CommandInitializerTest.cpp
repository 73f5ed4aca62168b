// The transmitter's HART command table: request and reply bytes of the
// commands with special layouts, the selector it fills, the response codes.
#include "DtmSpecific/CommandInitializer.h"
#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/CommandStore.h"
#include "DeviceModel/commands/HARTResponseCode.h"
#include "DeviceModel/commands/Transaction.h"
#include "DeviceModel/services/Parameters.h"
#include "DtmSpecific/TransmitterDataSet.h"
#include "fixtures/SimulatedFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Fills a command assembler and selector from CCommandInitializer and checks the resulting table
// byte by byte. Parameter values pass through AssembleRequest into hex text, and
// DisassembleResponse spreads reply bytes over the parameters of the selected data set; both take
// a command number and a transaction number. The selector answers the opposite question, which
// command and transaction read or write a given parameter. Response codes are looked up on the
// commands themselves. The last test fills a second table to show what two of them share and when
// they part.
class CommandTable : public ::testing::Test {
protected:
    // The data set has to be added under id 1 before it can be selected. The initializer is a
    // temporary; what it fills lives on in the assembler and selector.
    CommandTable() {
        m_parameters.AddMemory(&m_set.m_dataSet, 1);
        m_parameters.SelectById(1);
        CCommandInitializer(&m_assembler, &m_selector).Initialize();
    }
    CPrimitiveParameter& P(std::int32_t id) { return m_set.Primitive(id); }
    void SetFloat(std::int32_t id, float value) { P(id).SetFloat(value); }
    // The number must belong to a command in the table, because the pointer is dereferenced
    // without a check. Loops over possible numbers test GetCommand for null first.
    const CHARTCommand& Command(std::int32_t number) {
        return dynamic_cast<const CHARTCommand&>(*m_assembler.GetCommand(number));
    }
    // All identifiers of the parameter's read or write list; none: empty.
    std::vector<CCommandIdentifier> Entries(std::int32_t id, bool write) {
        // An exception from the selector counts as no entries, which lets the tests sum over a
        // whole range of ids, gaps included.
        try {
            return m_selector.GetCommandIdentifiers(id, write);
        } catch (...) {
            return {};
        }
    }

    test::TransmitterDataSet m_set{true};
    CParameters m_parameters;
    CCommandAssembler m_assembler{nullptr, &m_set.m_common, &m_parameters};
    CCommandSelector m_selector{&m_set.m_common};
};

TEST_F(CommandTable, TheIdentityReplyPacksRevisionAndSignallingIntoOneByte) {
    EXPECT_EQ(m_assembler.AssembleRequest(0, 0), L"");
    // After FE come BC (188) for parameter 4 and 7F (127) for 5. The shared byte is 19, binary
    // 00011 001: its upper five bits give 3 for parameter 10, its lower three give 1 for parameter
    // 11. The last three bytes form one number.
    m_assembler.DisassembleResponse({0, 0}, fixtures::FromHex(L"FEBC7F0505010219C0123456"));
    EXPECT_EQ(P(4).GetUInt8(), 188);
    EXPECT_EQ(P(5).GetUInt8(), 127);
    EXPECT_EQ(P(6).GetUInt8(), 5);
    EXPECT_EQ(P(8).GetUInt8(), 1);
    EXPECT_EQ(P(9).GetUInt8(), 2);
    EXPECT_EQ(P(10).GetUInt8(), 3);
    EXPECT_EQ(P(11).GetUInt8(), 1);
    EXPECT_EQ(P(12).GetUInt8(), 0xC0);
    EXPECT_EQ(P(13).GetEngineeringValue(), L"1193046"); // 0x123456
}

TEST_F(CommandTable, DynamicVariablesAndAdditionalStatusFillEveryItem) {
    // 3: current 4 mA, kPa, 1.0, then three temperatures in degC, degF, K.
    m_assembler.DisassembleResponse({3, 0}, fixtures::FromHex(L"40800000"
                                                              L"0C3F800000"
                                                              L"2041200000"
                                                              L"2141A00000"
                                                              L"2341F00000"));
    EXPECT_FLOAT_EQ(P(16).GetFloat(), 4.0f);
    EXPECT_EQ(P(14).GetUInt8(), 12);
    EXPECT_FLOAT_EQ(P(15).GetFloat(), 1.0f);
    EXPECT_FLOAT_EQ(P(25).GetFloat(), 10.0f);
    EXPECT_FLOAT_EQ(P(26).GetFloat(), 20.0f);
    EXPECT_FLOAT_EQ(P(27).GetFloat(), 30.0f);
    EXPECT_EQ(P(24).GetUInt8(), 0x23); // the last of its three bytes

    m_assembler.DisassembleResponse({48, 0},
                                    fixtures::FromHex(L"0102030405060708090A0B0C0D0E0000000012000000161718"));
    // The first fourteen bytes hold their own position, so a swapped pair shows as a wrong value.
    // The ids do not follow the byte order: 44 and 45 come before 42 and 43. The zero bytes before
    // 12 and before 16 are not checked.
    const std::pair<std::int32_t, BYTE> status[] = {
        {40, 1},  {41, 2},  {44, 3},  {45, 4},  {42, 5},  {43, 6},    {46, 7},    {47, 8},    {50, 9},
        {49, 10}, {48, 11}, {53, 12}, {52, 13}, {51, 14}, {54, 0x12}, {55, 0x16}, {56, 0x17}, {57, 0x18}};
    for (const auto& [id, value] : status)
        EXPECT_EQ(P(id).GetUInt8(), value) << id;

    m_assembler.DisassembleResponse({128, 0}, fixtures::FromHex(L"0102030405060708090A0B0C0D0E0F00"));
    // Parameter 72 sits in the middle, between 64 and 65, so the ids cannot be derived by counting
    // on from 58.
    const std::int32_t seal[] = {58, 59, 60, 61, 62, 63, 64, 72, 65, 66, 67, 68, 69, 70, 71};
    for (std::size_t i = 0; i < std::size(seal); ++i)
        EXPECT_EQ(P(seal[i]).GetUInt8(), i + 1) << seal[i];
}

TEST_F(CommandTable, ThePointTableTravelsThreePointsPerTransaction) {
    // Ids count down as points count up: x of point n is 123 - n and y is 144 - n. Three points of
    // two floats make 24 bytes, or 48 hex digits, and the transaction number follows as the last
    // byte. The untouched points show as 1.0, 3F800000.
    SetFloat(123, 0.25f); // x0
    SetFloat(144, 0.5f);  // y0
    EXPECT_EQ(m_assembler.AssembleRequest(135, 0), L"3E8000003F000000"
                                                   L"3F8000003F800000"
                                                   L"3F8000003F800000"
                                                   L"00");
    EXPECT_EQ(m_assembler.AssembleRequest(135, 6).substr(48), L"06");
    EXPECT_EQ(m_assembler.AssembleRequest(136, 3), L"03");
    // A read request carries just the transaction number, and the reply holds the three points
    // without it. Transaction 3 starts at point 3 * 3 = 9, so x9 is parameter 123 - 9 = 114 and
    // y11 is 144 - 11 = 133.
    m_assembler.DisassembleResponse({136, 3}, fixtures::FromHex(L"3E80000040000000"
                                                                L"3F00000040400000"
                                                                L"3F40000040800000"));
    EXPECT_FLOAT_EQ(P(114).GetFloat(), 0.25f); // x9
    EXPECT_FLOAT_EQ(P(135).GetFloat(), 2.0f);  // y9
    EXPECT_FLOAT_EQ(P(113).GetFloat(), 0.5f);  // x10
    EXPECT_FLOAT_EQ(P(133).GetFloat(), 4.0f);  // y11
    for (std::int32_t t = 0; t <= 6; ++t)
        EXPECT_NE(Command(136).GetTransaction(t), nullptr) << t;
    EXPECT_EQ(Command(136).GetTransaction(7), nullptr);
}

TEST_F(CommandTable, DeviceSettingsPackEightFlagsIntoTheLastByte) {
    P(86).SetUInt8(70);
    P(28).SetUInt8(1);
    // The 70 appears as 46 in the third byte. Parameter 28 is the 40 bit of the last byte; with 29
    // and 83 added it becomes 80 + 40 + 01 = C1.
    EXPECT_EQ(m_assembler.AssembleRequest(141, 0), L"00004640");
    P(29).SetUInt8(1);
    P(83).SetUInt8(1);
    EXPECT_EQ(m_assembler.AssembleRequest(141, 0), L"000046C1");
    // 24 is 20 + 04, the two flags expected as 1 below. A reply replaces the whole byte, so
    // parameter 29, set to 1 above, falls back to 0.
    m_assembler.DisassembleResponse({142, 0}, fixtures::FromHex(L"00004524"));
    EXPECT_EQ(P(86).GetUInt8(), 0x45);
    EXPECT_EQ(P(149).GetUInt8(), 1);
    EXPECT_EQ(P(85).GetUInt8(), 1);
    EXPECT_EQ(P(29).GetUInt8(), 0);
}

TEST_F(CommandTable, TheProtectCodeReplyFillsTheDummyWhereTheRequestCarriedTheNewCode) {
    P(98).SetInt32(1234);
    P(99).SetInt32(5678);
    EXPECT_EQ(m_assembler.AssembleRequest(246, 0), L"000004D20000162E");
    // The second number of the reply, 270F or 9999, goes to parameter 145. Parameter 99 keeps the
    // 5678 that was sent, so a reply cannot overwrite the code the user entered.
    m_assembler.DisassembleResponse({246, 0}, fixtures::FromHex(L"000004D20000270F"));
    EXPECT_EQ(P(145).GetInt32(), 9999);
    EXPECT_EQ(P(99).GetInt32(), 5678);
    // The range write carries the unit code first.
    SetFloat(34, 100.0f);
    EXPECT_EQ(m_assembler.AssembleRequest(35, 0).substr(0, 10), L"0C42C80000");
}

TEST_F(CommandTable, TheSelectorKnowsTheFirstCommandOfEachParameter) {
    std::size_t reads = 0;
    std::size_t writes = 0;
    // The sums pin the size of the table: one item added to or dropped from a command changes
    // them. They count entries, not parameters, as 14 alone has five read entries.
    for (std::int32_t id = 0; id <= 150; ++id) {
        reads += Entries(id, false).size();
        writes += Entries(id, true).size();
    }
    EXPECT_EQ(reads, 151u);
    EXPECT_EQ(writes, 77u);
    struct First {
        std::int32_t id;
        bool write;
        std::int32_t command;
        std::int32_t transaction;
        std::size_t count;
    };
    const First rows[] = {
        {14, false, 1, 0, 5},    {14, true, 44, 0, 1},   {15, false, 1, 0, 2},  {16, false, 2, 0, 2},
        {24, false, 3, 0, 3},    {39, false, 48, 0, 7},  {78, true, 130, 0, 2}, {34, true, 35, 0, 1},
        {36, false, 15, 0, 1},   {36, true, 247, 0, 1},  {1, true, 6, 0, 1},    {102, true, 59, 0, 1},
        {114, false, 136, 3, 1}, {105, true, 135, 6, 1}, {98, true, 246, 0, 1}, {32, true, 18, 0, 1}};
    for (const First& row : rows) {
        SCOPED_TRACE(row.id);
        const std::vector<CCommandIdentifier> entries = Entries(row.id, row.write);
        ASSERT_EQ(entries.size(), row.count);
        EXPECT_EQ(entries[0].GetCommandNumber(), row.command);
        EXPECT_EQ(entries[0].GetTransactionNumber(), row.transaction);
    }
    // No command is listed as reading these. Parameter 145 has no write entry either, although the
    // reply of command 246 fills it.
    for (std::int32_t id : {1, 102, 78, 79, 98, 99, 100, 145})
        EXPECT_TRUE(Entries(id, false).empty()) << id;
    EXPECT_TRUE(Entries(145, true).empty());
}

TEST_F(CommandTable, ResponseCodesClassifyEachCommandsReplies) {
    struct Code {
        std::int32_t command;
        std::int32_t code;
        std::int32_t type;
        const wchar_t* key;
    };
    // The type belongs to the pair of command and code, not to the code or its key:
    // access_restricted is 6 for command 246 but 4 for 44, and span_too_small is 5 for 36 but 3
    // for 35. The keys are compared letter for letter, brackets included.
    const Code rows[] = {
        {1, 8, 1, L"update_failure"},
        {48, 8, 1, L"update_in_progress"},
        {34, 8, 2, L"set_to_nearest_possible_value"},
        {35, 9, 3, L"lower_range_value_too_high"},
        {36, 9, 5, L"applied_process_too_high"},
        {45, 9, 4, L"not_in_proper_current_mode"},
        {246, 16, 6, L"access_restricted"},
        {44, 16, 4, L"access_restricted"},
        {36, 14, 5, L"span_too_small"},
        {35, 14, 3, L"span_too_small"},
        {130, 5, 6, L"too_few_data_bytes_recieved"},
        {6, 5, 3, L"too_few_data_bytes_recieved"},
        {130, 12, 3, L"[invalid_unit_code]"},
        {18, 9, 3, L"invalid_date_code_detected"},
        {0, 0, 0, L"no_command_specific_errors"},
        {247, 0, 0, L"no_command_specific_errors"},
    };
    for (const Code& row : rows) {
        SCOPED_TRACE(std::to_string(row.command) + "/" + std::to_string(row.code));
        const CHARTResponseCode* entry = Command(row.command).GetResponseCode(row.code);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetType(), row.type);
        EXPECT_EQ(entry->GetDescriptionKey(), row.key);
        EXPECT_EQ(entry->GetHelpKey(), L"");
    }
    for (std::int32_t code = 1; code < 128; ++code)
        EXPECT_EQ(Command(0).GetResponseCode(code), nullptr) << code;
    // The transactions keep no codes of their own: one set serves all seven.
    for (std::int32_t command : {135, 136})
        for (std::int32_t t = 0; t <= 6; ++t)
            EXPECT_EQ(dynamic_cast<CHARTTransaction&>(*Command(command).GetTransaction(t)).GetResponseCode(0),
                      nullptr);

    std::size_t commands = 0;
    std::size_t codes = 0;
    for (std::int32_t number = 0; number < 256; ++number) {
        const CCommand* command = m_assembler.GetCommand(number);
        if (command == nullptr)
            continue;
        ++commands;
        EXPECT_EQ(command->GetName(), std::to_wstring(number));
        for (std::int32_t code = 0; code < 128; ++code)
            codes += Command(number).GetResponseCode(code) != nullptr;
    }
    EXPECT_EQ(commands, 47u);
    EXPECT_EQ(codes, 220u);
}

// Every DTM stores the commands built once for the process: a second table,
// filled on another thread, holds the very same command set, with the names
// in its own lookup, and the same selector entries, each shared until its
// holder changes it.
TEST_F(CommandTable, EveryTableSharesTheCommandsBuiltOnce) {
    test::TransmitterDataSet set{true};
    CParameters parameters;
    CCommandAssembler assembler{nullptr, &set.m_common, &parameters};
    CCommandSelector selector{&set.m_common};
    // Joined at once, so the two tables are filled one after the other; what differs is the
    // thread.
    std::thread([&] { CCommandInitializer(&assembler, &selector).Initialize(); }).join();

    std::size_t shared = 0;
    for (std::int32_t number = 0; number < 256; ++number) {
        // Compares addresses, not contents: both tables must hold the same object, or both null
        // for a number without a command.
        EXPECT_EQ(assembler.GetCommand(number), m_assembler.GetCommand(number)) << number;
        shared += m_assembler.GetCommand(number) != nullptr;
    }
    EXPECT_EQ(shared, 47u);
    EXPECT_EQ(assembler.GetCommands(), m_assembler.GetCommands());
    for (const auto& [number, command] : *assembler.GetCommands())
        EXPECT_EQ(set.m_lookup.GetNameForID(CCommandStore::NameIdOf(number)), std::to_wstring(number));
    const auto numbers = [](const std::vector<CCommandIdentifier>& identifiers) {
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (const CCommandIdentifier& identifier : identifiers)
            pairs.emplace_back(identifier.GetCommandNumber(), identifier.GetTransactionNumber());
        return pairs;
    };
    for (std::int32_t id = 4; id <= 150; ++id)
        for (const bool write : {false, true}) {
            // Stays empty when the selector throws, which matches what Entries returns for the
            // other table.
            std::vector<CCommandIdentifier> own;
            try {
                own = selector.GetCommandIdentifiers(id, write);
            } catch (...) {
            }
            EXPECT_EQ(numbers(own), numbers(Entries(id, write))) << id << (write ? " write" : " read");
        }
    EXPECT_EQ(selector.GetLearnt(), m_selector.GetLearnt());

    const std::vector<CCommandIdentifier> before = Entries(4, true);
    // The first change gives this selector a copy of its own. The new pair is appended at the end,
    // while the list saved in before still matches the other table.
    selector.AddCommandIdentifier(4, 200, 1, true);
    EXPECT_EQ(numbers(selector.GetCommandIdentifiers(4, true)).back(), std::make_pair(200, 1));
    EXPECT_EQ(numbers(Entries(4, true)), numbers(before));
    EXPECT_NE(selector.GetLearnt(), m_selector.GetLearnt());

    // One DTM adds a command while the other reads the set they shared.
    std::thread adding([&] { assembler.AddCommand(std::make_shared<CHARTCommand>(200), 200); });
    // The results are dropped because the reads just have to overlap with the add. What each table
    // holds is checked after the join: command 200 is in the one that added it, and the other
    // still has none.
    for (std::int32_t number = 0; number < 256; ++number)
        static_cast<void>(m_assembler.GetCommand(number));
    adding.join();
    EXPECT_NE(assembler.GetCommand(200), nullptr);
    EXPECT_EQ(m_assembler.GetCommand(200), nullptr);
    EXPECT_NE(assembler.GetCommands(), m_assembler.GetCommands());
}

} // namespace
