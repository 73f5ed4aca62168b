// Request and reply bytes of a transaction: byte order, bit groups, 24-bit
// values, constants, indexed items and replies that do not fit.
#include "DeviceModel/commands/CommandAssembler.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/parameters/HARTIndexArray.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StandardCollectionParameter.h"
#include "DeviceModel/services/Parameters.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/CaughtException.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Bytes = std::vector<BYTE>;

// An item of a test layout: a parameter with an optional mask, or a constant.
struct Item {
    std::int32_t parameter; // kConstant: the constant byte
    std::uint32_t mask = 0;
    BYTE constant = 0;
};
// Marks an item as a constant; no parameter here has a negative id. Such an item is written
// {kConstant, 0, byte}, with the mask spelled out as 0 to reach the third field.
constexpr std::int32_t kConstant = -1;

// A parameter's value as the data set holds it (least significant byte first).
struct Value {
    // The bytes are the reverse of what travels: a uint16 given as {0x34, 0x12} appears in a
    // request as 1234.
    std::int32_t parameter;
    Bytes bytes;
};

// Ids 7 to 14 are created in a loop, so a new id must stay out of that range. The array and the
// collection hold no value of their own; they lead to the parameters above them.
enum : std::int32_t {
    kU8 = 1,
    kU16 = 2,
    kU24 = 3,
    kU32 = 4,
    kEnum16 = 5,
    kFloat = 6,
    kBit0 = 7, // 7 to 14: single bytes for bit fields
    kI16 = 15,
    kBitEnum16 = 16,
    kDouble = 17,
    kArray = 20,
    kCollection = 21,
    kIndex = 30,
};

class CommandAssemblerTest : public ::testing::Test {
protected:
    CommandAssemblerTest() {
        GetLanguageSupport().Clear();
        CParameterFactory factory(&m_dataSet, &m_common);
        const std::pair<std::int32_t, std::int32_t> numbers[] = {
            {kU8, EUInt8},    {kU16, EUInt16}, {kU24, EUInt24},  {kU32, EUInt32},
            {kFloat, EFloat}, {kI16, EInt16},  {kIndex, EUInt8}, {kDouble, EDouble}};
        for (const auto& [id, type] : numbers)
            factory.CreateNumericParameter(id, L"p" + std::to_wstring(id), type);
        for (std::int32_t id = kBit0; id < kBit0 + 8; ++id)
            factory.CreateNumericParameter(id, L"p" + std::to_wstring(id), EUInt8);
        factory.CreateEnumParameter(kEnum16, L"enum16", EEnum16);
        factory.CreateBitEnumParameter(kBitEnum16, L"bitenum16", EBitEnum16);
        // Element 0 leads to kU8 and element 1 to kU16, so the index decides both the target and
        // how many bytes the item takes. Member 5 of the collection leads to kU24.
        CHARTIndexArray* array = factory.CreateIndexArray(kArray, L"array");
        array->AddElement(0, kU8, -1, false, L"", L"");
        array->AddElement(1, kU16, -1, false, L"", L"");
        factory.CreateCollection(kCollection, L"collection")->AddMember(5, kU24, L"", L"");
        m_dataSet.SetUIManager(&m_ui);
        m_dataSet.RegisterControl(L"ui");
        // The ledger belongs to this collection, so the data set has to be added as the online set
        // for the ledger's answers to apply to it.
        m_parameters.AddMemory(&m_dataSet, COnlineValueLedger::kOnlineDataSet);
        m_parameters.SelectById(COnlineValueLedger::kOnlineDataSet);
        // Every reply comes on the connection whose device was confirmed.
        m_parameters.GetOnlineValueLedger().SetConfirmedConnection([this] { return m_connection; });
    }

    // Stores the layout as command 1, transaction 0, request and reply alike.
    void Define(const std::vector<Item>& items) {
        // Request and response get the same items in the same order, which lets a test feed the
        // request's bytes back as a reply.
        auto command = std::make_unique<CHARTCommand>(1);
        for (const Item& item : items) {
            if (item.parameter == kConstant) {
                command->AddRequestConstant(item.constant, 0);
                command->AddResponseConstant(item.constant, 0);
            } else {
                command->AddRequestParameter(item.parameter, 0, item.mask, -1);
                command->AddResponseParameter(item.parameter, 0, item.mask, -1);
            }
        }
        // A new assembler for each layout, so command 1 can be defined again. The data set and the
        // ledger stay, and with them the values and what the ledger knows of earlier replies.
        m_assembler = std::make_unique<CCommandAssembler>(nullptr, &m_common, &m_parameters);
        m_assembler->AddCommand(std::move(command), 1);
    }
    // Writes to the data set directly, past the assembler, least significant byte first.
    void Set(const std::vector<Value>& values) {
        for (const Value& value : values)
            m_dataSet.WriteValue(value.parameter, value.bytes);
    }
    // Copies the value as stored, so expected bytes are least significant first here too. The id
    // must be that of a primitive parameter: the array and the collection have no bytes to copy.
    Bytes Held(std::int32_t id) {
        CPrimitiveParameter* parameter = m_dataSet.GetPrimitiveParameter(id);
        const BYTE* bytes = parameter->GetRawValue();
        return Bytes(bytes, bytes + parameter->GetValueSize());
    }

    // Each member is given the address of earlier ones: services use the lookup, the data set uses
    // the services, and the assembler uses services and parameters. Moving one up would hand out
    // an object not yet constructed.
    CLookupService m_lookup;
    test::TestCommonServices m_common{&m_lookup};
    CVirtualMemory m_dataSet{nullptr, &m_common, L"OnlineParameters", true};
    CParameters m_parameters;
    test::RecordingUIManager m_ui;
    // The tests of indexed items add their command to this first assembler; Define replaces it.
    std::unique_ptr<CCommandAssembler> m_assembler =
        std::make_unique<CCommandAssembler>(nullptr, &m_common, &m_parameters);
    // Read through the ledger's callback at each call, so a test changes the connection by
    // assigning here. 0 stands for no confirmed device.
    std::uint32_t m_connection = 1;
};

struct LayoutCase {
    const char* name;
    // An item with mask 0 takes whole bytes and ends the group before it. With 7 as 1 under F0,
    // kU8 as 9, and 8 as 2 under 0F, the bytes are 10 09 02; the two half bytes do not merge into
    // 12.
    std::vector<Item> items;
    std::vector<Value> values;
    // Hexadecimal text, expected as the request and then decoded as the reply.
    const wchar_t* bytes;
};

// A masked value is shifted up to the lowest bit of its mask and combined with its group. Under F8
// and 07, the values 2 and 3 give 10 | 03 = 13. Eight single bits 1,0,1,0,1,0,1,0 give 80 + 20 +
// 08 + 02 = AA. The first mask sets the group's width: after FF00 the group has two bytes, so 0x12
// becomes 1200 and a 3 under 0F joins it as 1203. After 0F the group has one byte, and FF00 starts
// another: 01, then 1200.
const LayoutCase kLayouts[] = {
    {"uint16 travels most significant first", {{kU16}}, {{kU16, {0x34, 0x12}}}, L"1234"},
    {"enum16 too, with the byte-order flag", {{kEnum16}}, {{kEnum16, {0x02, 0x01}}}, L"0102"},
    {"bit enumeration of 16 bits", {{kBitEnum16}}, {{kBitEnum16, {0x80, 0x01}}}, L"0180"},
    {"uint8 is one byte", {{kU8}}, {{kU8, {0x05}}}, L"05"},
    {"24-bit value: three bytes", {{kU24}}, {{kU24, {0x56, 0x34, 0x12}}}, L"123456"},
    {"uint32", {{kU32}}, {{kU32, {0x78, 0x56, 0x34, 0x12}}}, L"12345678"},
    {"float", {{kFloat}}, {{kFloat, {0x00, 0x00, 0x80, 0x3F}}}, L"3F800000"},
    {"double", {{kDouble}}, {{kDouble, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}}, L"3FF0000000000000"},
    {"negative int16", {{kI16}}, {{kI16, {0xFE, 0xFF}}}, L"FFFE"},
    {"eight single bits share one byte",
     {{7, 0x80}, {8, 0x40}, {9, 0x20}, {10, 0x10}, {11, 0x08}, {12, 0x04}, {13, 0x02}, {14, 0x01}},
     {{7, {1}}, {8, {0}}, {9, {1}}, {10, {0}}, {11, {1}}, {12, {0}}, {13, {1}}, {14, {0}}},
     L"AA"},
    {"masks F8 and 07 share one byte", {{7, 0xF8}, {8, 0x07}}, {{7, {2}}, {8, {3}}}, L"13"},
    {"a constant follows the group's byte",
     {{7, 0xF0}, {kConstant, 0, 0x55}, {kU8}},
     {{7, {0x0A}}, {kU8, {0x09}}},
     L"A05509"},
    {"an unmasked item closes the group",
     {{7, 0xF0}, {kU8}, {8, 0x0F}},
     {{7, {1}}, {kU8, {9}}, {8, {2}}},
     L"100902"},
    {"a wider mask opens a new group",
     {{7, 0x0F}, {kU16, 0xFF00}},
     {{7, {1}}, {kU16, {0x12, 0x00}}},
     L"011200"},
    {"a narrower mask stays in the wider group",
     {{kU16, 0xFF00}, {7, 0x0F}},
     {{kU16, {0x12, 0x00}}, {7, {3}}},
     L"1203"},
    {"the identity layout",
     {{kConstant, 0, 254}, {kU8}, {7, 0xF8}, {8, 0x07}, {kU24}},
     {{kU8, {188}}, {7, {2}}, {8, {0}}, {kU24, {0x34, 0x12, 0x00}}},
     L"FEBC10001234"},
};

TEST_F(CommandAssemblerTest, RequestAndReplyBytesFollowTheLayout) {
    for (const LayoutCase& c : kLayouts) {
        // A connection of its own: what the reply of a case before told is not known on it.
        ++m_connection;
        Define(c.items);
        Set(c.values);
        EXPECT_EQ(m_assembler->AssembleRequest(1, 0), c.bytes) << c.name;

        // The same bytes as a reply give the values back.
        for (const Value& value : c.values)
            m_dataSet.WriteValue(value.parameter, Bytes(value.bytes.size(), 0xEE));
        // The values were overwritten with 0xEE just before, so one the reply fails to restore
        // cannot pass by still holding its old bytes. Masked values must come back shifted down:
        // from 13, F8 gives 2 and 07 gives 3.
        m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(c.bytes));
        for (const Value& value : c.values) {
            EXPECT_EQ(Held(value.parameter), value.bytes) << c.name << ", parameter " << value.parameter;
            EXPECT_TRUE(m_dataSet.GetPrimitiveParameter(value.parameter)->IsAvailable());
        }
    }
}

// An online value goes out as the ledger says the command carries it; bytes
// that do not fit its field fail the request, and nothing goes out in their place.
TEST_F(CommandAssemblerTest, ACarriedValueThatDoesNotFitItsFieldFailsTheRequest) {
    Define({{kU8}, {kU16}});
    Set({{kU8, {5}}, {kU16, {0x34, 0x12}}});
    COnlineValueLedger& ledger = m_parameters.GetOnlineValueLedger();
    {
        // Three bytes for the two-byte kU16. The kU8 ahead of it would fit, yet the whole request
        // fails rather than going out shortened. The inner scope destroys this write before the
        // next one on the same parameter begins.
        const auto write =
            ledger.BeginWrite(kU16, TypedEdit{0, {1, 2, 3}}, COnlineValueLedger::Before::NotRecorded);
        ASSERT_TRUE(write.has_value());
        EXPECT_TRUE(test::CaughtFrom([&] { m_assembler->AssembleRequest(1, 0); }).HasError());
    }
    const auto write =
        ledger.BeginWrite(kU16, TypedEdit{0, {0x78, 0x56}}, COnlineValueLedger::Before::NotRecorded);
    ASSERT_TRUE(write.has_value());
    // The data set was given 0x1234 for kU16, but the request carries 0x5678 from the write still
    // held here. The value of kU8 has no write and comes out as set.
    EXPECT_EQ(m_assembler->AssembleRequest(1, 0), L"055678");
}

TEST_F(CommandAssemblerTest, AReplyConstantKeepsTheByteReceivedAndExtraBytesAreIgnored) {
    Define({{kConstant, 0, 254}, {kU8}});
    // Four bytes for a layout of two: AB goes to the constant, 09 to kU8, and FF and 77 are left
    // over. A constant other than the defined 254 is no failure; the received byte replaces it in
    // the response item.
    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"ab09FF77"));
    EXPECT_EQ(m_assembler->GetTransaction({1, 0})->GetResponseItems()[0]->GetConstant(), 0xAB);
    EXPECT_EQ(Held(kU8), Bytes{0x09});
    // Written values are announced to the data set's controls.
    EXPECT_EQ(m_ui.Texts(100).back(), std::to_wstring(kU8));
}

TEST_F(CommandAssemblerTest, NothingToSendOrReceiveGivesNothing) {
    // Command 1 exists here but has no items. An empty layout, the unknown transaction 3 and the
    // unknown command 2 all give an empty request without throwing.
    Define({});
    EXPECT_EQ(m_assembler->AssembleRequest(1, 0), L"");
    EXPECT_EQ(m_assembler->AssembleRequest(1, 3), L"");
    EXPECT_EQ(m_assembler->AssembleRequest(2, 0), L"");
    // Reply bytes with no item to take them are dropped, and no control hears of them.
    m_assembler->DisassembleResponse({2, 0}, fixtures::FromHex(L"0102"));
    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"0102"));
    m_assembler->InvalidateResponse({2, 0});
    EXPECT_TRUE(m_ui.notifications.empty());
}

// A reply stored while no device is confirmed (the connection it came on
// ended, or another communication was given) is stored, yet no answer of
// the device confirmed now: the online set shows it not available.
TEST_F(CommandAssemblerTest, AReplyWhileNoDeviceIsConfirmedIsStoredButNotShownAvailable) {
    Define({{kU8}});
    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"05"));
    ASSERT_TRUE(m_dataSet.GetPrimitiveParameter(kU8)->IsAvailable());
    // The same command and parameter as before; the connection is the one thing that changes. The
    // availability gained from the first reply is lost, although the new byte 9 is stored.
    m_connection = 0;
    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"09"));
    EXPECT_EQ(Held(kU8), Bytes{9});
    EXPECT_FALSE(m_dataSet.GetPrimitiveParameter(kU8)->IsAvailable());
}

TEST_F(CommandAssemblerTest, AShortReplyKeepsTheValuesItLacksAndFails) {
    // The layout needs 1 + 2 + 1 + 1 = 5 bytes and the reply brings 2. The 09 fills kU8; the 12 is
    // half of kU16, and half a value is not written. Parameter 7 gets nothing.
    Define({{kU8}, {kU16}, {7, 0xF0}, {kConstant, 0, 1}});
    Set({{kU16, {1, 2}}, {7, {3}}});
    // Setting the values announces them too; clearing leaves just what the reply causes.
    m_ui.notifications.clear();
    const CBaseException failure = test::CaughtFrom([&] {
        m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"0912"));
    });
    // The exception does not undo the work: kU8 keeps its new value, and the parameters that got
    // no bytes are already marked not available when it reaches the caller.
    EXPECT_EQ(failure.GetCode(), ErrorCode::kInvalidCommunicationData);
    EXPECT_EQ(Held(kU8), Bytes{9});
    EXPECT_TRUE(m_dataSet.GetPrimitiveParameter(kU8)->IsAvailable());
    for (std::int32_t id : {std::int32_t(kU16), std::int32_t(7)})
        EXPECT_FALSE(m_dataSet.GetPrimitiveParameter(id)->IsAvailable()) << id;
    EXPECT_EQ(Held(kU16), (Bytes{1, 2}));
    EXPECT_EQ(Held(7), Bytes{3});
    // Received, and shown anew: no longer available, nothing of them came.
    EXPECT_EQ(m_ui.Texts(100), (std::vector<std::wstring>{L"1"}));
    // Code 110 names the parameters that lost their availability, in item order, while code 100
    // names the one received.
    EXPECT_EQ(m_ui.Texts(110), (std::vector<std::wstring>{L"2", L"7"}));
}

TEST_F(CommandAssemblerTest, InvalidatingMarksEveryReplyParameterInItemOrder) {
    // The leading constant has no parameter to mark, so the expected list starts with id 4. The
    // ids run up to 13 so that item order differs from text order, where "10" would come before
    // "4".
    std::vector<Item> items = {{kConstant, 0, 1}};
    for (std::int32_t id = 4; id <= 13; ++id)
        items.push_back({id});
    Define(items);
    m_assembler->InvalidateResponse({1, 0});
    std::vector<std::wstring> expected;
    for (std::int32_t id = 4; id <= 13; ++id) {
        expected.push_back(std::to_wstring(id));
        EXPECT_FALSE(m_dataSet.GetPrimitiveParameter(id)->IsAvailable());
    }
    EXPECT_EQ(m_ui.Texts(110), expected);
    EXPECT_EQ(m_ui.Texts(100), std::vector<std::wstring>{}) << "nothing was received";
}

TEST_F(CommandAssemblerTest, IndexedItemsReachElementsAndMembers) {
    auto command = std::make_unique<CHARTCommand>(1);
    // The element of the array that parameter kIndex selects, then member 5 of the collection.
    command->AddRequestIndexedParameter(kArray, 0, 0, {{kIndex, 1}});
    // The second number of a step says how to read the first: {kIndex, 1} takes the value that
    // parameter holds, {5, 0} takes 5 itself.
    command->AddRequestIndexedParameter(kCollection, 0, 0, {{5, 0}});
    command->AddResponseIndexedParameter(kArray, 0, 0, {{kIndex, 1}});
    command->AddResponseIndexedParameter(kCollection, 0, 0, {{5, 0}});
    m_assembler->AddCommand(std::move(command), 1);
    Set({{kIndex, {1}}, {kU16, {0x34, 0x12}}, {kU24, {3, 2, 1}}, {kU8, {0x77}}});
    // Index 1 selects kU16, giving 1234, and member 5 is kU24, giving 010203. The 0x77 in kU8 must
    // not appear.
    EXPECT_EQ(m_assembler->AssembleRequest(1, 0), L"1234010203");

    Set({{kIndex, {0}}});
    // The index is looked up again for each message. With 0 the array item now takes one byte, so
    // AA goes to kU8 and 040506 to kU24, while kU16 keeps its value.
    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"AA040506"));
    EXPECT_EQ(Held(kU8), Bytes{0xAA});
    EXPECT_EQ(Held(kU24), (Bytes{6, 5, 4}));
    EXPECT_EQ(Held(kU16), (Bytes{0x34, 0x12}));
}

TEST_F(CommandAssemblerTest, AnIndexedItemThatReachesNoValueFailsTheTransaction) {
    auto command = std::make_unique<CHARTCommand>(1);
    // With no steps the item stops at the array itself, which has no value to send or to fill.
    command->AddRequestIndexedParameter(kArray, 0, 0, {});
    command->AddResponseIndexedParameter(kArray, 0, 0, {});
    m_assembler->AddCommand(std::move(command), 1);
    EXPECT_TRUE(test::CaughtFrom([&] { m_assembler->AssembleRequest(1, 0); }).HasError());
    EXPECT_TRUE(test::CaughtFrom([&] {
                    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"01"));
                }).HasError());
    // One record from the request and one from the reply; both also throw.
    EXPECT_EQ(m_common.logger.Count(LogLevel::Error, L"Indexed command item not resolved"), 2u);
    // Invalidating skips what it cannot reach.
    m_assembler->InvalidateResponse({1, 0});
    EXPECT_TRUE(m_ui.Texts(100).empty());
}

TEST_F(CommandAssemblerTest, AMaskOnAValueWiderThanFourBytesIsRefused) {
    // A mask has 32 bits and so cannot reach all eight bytes of a double. Both directions refuse
    // it rather than use a part of the value.
    Define({{kDouble, 0xFF}});
    EXPECT_TRUE(test::CaughtFrom([&] { m_assembler->AssembleRequest(1, 0); }).HasError());
    EXPECT_TRUE(test::CaughtFrom([&] {
                    m_assembler->DisassembleResponse({1, 0}, fixtures::FromHex(L"01"));
                }).HasError());
}

} // namespace
