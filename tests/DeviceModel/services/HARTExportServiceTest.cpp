// Process channels of the HART export service: grouping by read command, the
// choice of read and write commands, the channel-parameter documents and the
// channels registered with the DTM.
#include "DeviceModel/services/HARTExportService.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/Command.h"
#include "DeviceModel/commands/CommandAssembler.h"
#include "DeviceModel/commands/CommandSelector.h"
#include "DeviceModel/commands/ICommandBasedCommunication.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/Parameters.h"
#include "framework/ChannelDoubles.h"
#include "framework/FrameworkDoubles.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class CommandTable : public ICommandBasedCommunication {
public:
    CommandTable(ICommonServices* common, IParameters* parameters)
        : m_selector(common), m_assembler(nullptr, common, parameters) {}
    CCommandAssembler* GetCommandAssembler() override { return &m_assembler; }
    CCommandSelector* GetCommandSelector() override { return &m_selector; }
    void ExecuteCommandWithActions(const CCommandIdentifier&) override {}
    void ExecuteWriteCommandWithActions(const CCommandIdentifier&) override {}
    CCommandIdentifier GetCommandIdentifierForParameterRead(std::int32_t) override { return {}; }
    CCommandIdentifier GetCommandIdentifierForParameterWrite(std::int32_t) override { return {}; }

    // A command with transaction 0 and the two response codes every command here knows.
    void Add(std::int32_t number, std::vector<std::int32_t> request, std::vector<std::int32_t> reply) {
        auto command = std::make_unique<CHARTCommand>(number);
        for (std::int32_t id : request)
            command->AddRequestParameter(id, 0, 0, -1);
        for (std::int32_t id : reply)
            command->AddResponseParameter(id, 0, 0, -1);
        command->AddResponseConstant(0x55, 0);
        command->AddResponseCode(std::make_unique<CHARTResponseCode>(16, 6, L"ACCESS_RESTRICTED", L""));
        command->AddResponseCode(std::make_unique<CHARTResponseCode>(5, 3, L"TOO_FEW_BYTES", L""));
        m_assembler.AddCommand(std::move(command), number);
    }
    void Reads(std::int32_t parameter, std::initializer_list<std::int32_t> commands) {
        for (std::int32_t command : commands)
            m_selector.AddCommandIdentifier(parameter, command, 0, false);
    }
    void Writes(std::int32_t parameter, std::initializer_list<std::int32_t> commands) {
        for (std::int32_t command : commands)
            m_selector.AddCommandIdentifier(parameter, command, 0, true);
    }

private:
    CCommandSelector m_selector;
    CCommandAssembler m_assembler;
};

enum Id : std::int32_t { kA = 1, kB, kC, kD, kE, kF, kG, kRef, kGroup, kLost, kBits, kPV, kCode };

class HARTExportServiceTest : public ::testing::Test {
protected:
    HARTExportServiceTest() {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetText(L"ACCESS_RESTRICTED", L"Access <restricted> & \"held\"\tnow");
        CParameterFactory factory(&m_online, nullptr);
        for (std::int32_t id = kA; id <= kRef; ++id)
            factory.CreateNumericParameter(id, L"P" + std::to_wstring(id), EUInt8)->SetSignalType(1);
        factory.CreateCollection(kGroup, L"Group");
        factory.CreateStringParameter(kBits, L"Bits", EBitString, 16)->SetSignalType(2);
        factory.CreateNumericParameter(kPV, L"PV", EFloat);
        factory.CreateNumericParameter(kCode, L"Code", EInt32);
        m_parameters.AddMemory(&m_online, 2);
        m_parameters.SelectById(2);

        // A and B are read by 3, C by 3 and 9, D only by 9, E by 11 or 10.
        m_table.Add(3, {}, {kA, kB, kC, kRef});
        m_table.Add(9, {}, {kC, kD, kRef, kGroup});
        m_table.Add(10, {}, {kE});
        m_table.Add(11, {}, {kE});
        m_table.Add(30, {kG}, {kG});
        m_table.Add(12, {}, {kPV});
        m_table.Add(13, {}, {kBits});
        m_table.Reads(kPV, {12});
        m_table.Reads(kBits, {13});
        m_table.Reads(kA, {3});
        m_table.Reads(kB, {3});
        m_table.Reads(kC, {9, 3});
        m_table.Reads(kD, {9});
        m_table.Reads(kE, {11, 10});
        m_table.Reads(kRef, {3, 9});
        m_table.Reads(kG, {9});
        m_table.Writes(kG, {30, 9});
    }

    void Register(std::initializer_list<std::int32_t> ids) {
        for (std::int32_t id : ids)
            m_service.AddProcessChannelParameter(id);
    }
    std::wstring Read(const std::wstring& channel, const std::wstring& path, const std::wstring& name) const {
        const XmlNode node = m_channels.Document(channel).SelectSingleNode(path);
        return node ? node.GetAttribute(name).value_or(L"<none>") : L"<no node>";
    }
    std::size_t Count(const std::wstring& channel, const std::wstring& path) const {
        return m_channels.Document(channel).SelectNodes(path).Length();
    }

    CLookupService m_lookup;
    test::TestCommonServices m_services{&m_lookup};
    test::RecordingNotification m_notification;
    CVirtualMemory m_online{nullptr, &m_services, L"OnlineParameters", true};
    CParameters m_parameters;
    CommandTable m_table{&m_services, &m_parameters};
    test::ChannelAdministrationDouble m_channels;
    CHARTExportService m_service{&m_parameters, nullptr, &m_services, &m_notification, &m_channels, &m_table};
};

TEST_F(HARTExportServiceTest, ParametersAreGroupedByTheReadCommandThatCoversMost) {
    Register({kD, kE, kC, kA, kB});
    ASSERT_TRUE(m_service.BuildProcessChannels());
    const struct {
        const wchar_t* channel;
        const wchar_t* readCommand;
    } cases[] = {{L"P1_Id", L"3"}, {L"P2_Id", L"3"}, {L"P3_Id", L"3"}, {L"P4_Id", L"9"}, {L"P5_Id", L"10"}};
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.channel, L"/FDT/FDTChannel/ReadCommand", L"commandNumber"), c.readCommand)
            << c.channel;
    // Group 3 first, in registration order, then group 9 and 10; what the replies carry besides gets no
    // channel.
    EXPECT_EQ(m_channels.added,
              (std::vector<std::wstring>{L"P3_Id", L"P1_Id", L"P2_Id", L"P4_Id", L"P5_Id"}));
    EXPECT_EQ(m_channels.kinds, std::vector<LONG>(5, 4));
}

TEST_F(HARTExportServiceTest, ChannelDocumentNamesCommandsReferencesAndResponseCodes) {
    Register({kA, kG});
    ASSERT_TRUE(m_service.BuildProcessChannels());
    const std::wstring a = L"P1_Id";
    EXPECT_EQ(Read(a, L"/FDT/FDTChannelType/fdt:VersionInformation", L"name"), L"P1_ProcessChannel");
    EXPECT_EQ(Read(a, L"/FDT/FDTChannel", L"fdt:tag"), L"P1_Tag");
    EXPECT_EQ(Read(a, L"/FDT/FDTChannel", L"fdt:id"), L"P1_Id");
    EXPECT_EQ(Read(a, L"/FDT/FDTChannel", L"fdt:dataType"), L"unsigned");
    EXPECT_EQ(Read(a, L"/FDT/FDTChannel", L"byteLength"), L"1");
    EXPECT_EQ(Read(a, L"/FDT/FDTChannel", L"fdt:signalType"), L"input");
    // No request items, no write command; constants refer to nothing.
    EXPECT_EQ(Count(a, L"//ReadCommand/Request"), 0u);
    EXPECT_EQ(Count(a, L"//WriteCommand"), 0u);
    // Of reply 3 (A, B, C and the referenced parameter) only A is a channel.
    EXPECT_EQ(Count(a, L"//ReadCommand/Reply/fdt:ChannelReference"), 1u);
    EXPECT_EQ(Read(a, L"//ReadCommand/Reply/fdt:ChannelReference", L"idref"), L"P1_Id");
    // Response codes in ascending order, named by their language texts, which read back as written.
    EXPECT_EQ(Read(a, L"//ReadCommand/ResponseCodes/fdt:EnumeratorEntry", L"index"), L"5");
    EXPECT_EQ(Read(a, L"//ReadCommand/ResponseCodes/fdt:EnumeratorEntry[@index='16']", L"name"),
              L"Access <restricted> & \"held\"\tnow");
    EXPECT_EQ(Read(a, L"//ReadCommand/ResponseCodes/fdt:EnumeratorEntry[@index='5']", L"name"),
              L"##TOO_FEW_BYTES");
    // G's write candidates are 30 and 9; 9 is already used as a read command.
    EXPECT_EQ(Read(L"P7_Id", L"/FDT/FDTChannel/WriteCommand", L"commandNumber"), L"9");
    // Reply 9 carries no channel of this DTM but G's own write command's; the collection gets no channel.
    EXPECT_EQ(Count(L"P7_Id", L"//ReadCommand/Reply"), 0u);
    EXPECT_EQ(Count(L"P7_Id", L"//WriteCommand/Request/fdt:ChannelReference"), 0u);
    EXPECT_FALSE(m_channels.channels.contains(L"Group_Id"));
}

TEST_F(HARTExportServiceTest, DataTypeAndSignalTypeFollowTheParameter) {
    Register({kPV, kBits});
    EXPECT_TRUE(m_service.BuildProcessChannels());
    EXPECT_EQ(Read(L"PV_Id", L"/FDT/FDTChannel", L"fdt:dataType"), L"float");
    EXPECT_EQ(Read(L"PV_Id", L"/FDT/FDTChannel", L"byteLength"), L"4");
    EXPECT_EQ(Read(L"PV_Id", L"/FDT/FDTChannel", L"fdt:signalType"), L"output");
    EXPECT_EQ(Read(L"Bits_Id", L"/FDT/FDTChannel", L"fdt:dataType"), L"dtmSpecific");
    EXPECT_EQ(Read(L"Bits_Id", L"/FDT/FDTChannel", L"byteLength"), L"0");
    EXPECT_EQ(Read(L"Bits_Id", L"/FDT/FDTChannel", L"fdt:signalType"), L"output");
    EXPECT_EQ(m_services.logger.Count(LogLevel::Warning,
                                      L"No signal type defined for the process channel parameter."),
              1u);
}

TEST_F(HARTExportServiceTest, RebuildGivesTheSameChannelsOnceEach) {
    Register({kA, kA, kRef, kB});
    ASSERT_TRUE(m_service.BuildProcessChannels());
    ASSERT_TRUE(m_service.BuildProcessChannels());
    // A, B and the referenced parameter; not C, which reply 3 also carries.
    EXPECT_EQ(m_channels.Count(), 3);
    EXPECT_EQ(m_channels.added.size(), 6u);
}

// A code the device only takes (no command reads it) is offered to nobody:
// no channel, no reference in the channel of a parameter whose write command
// carries it. A parameter without a write command is expected and logs nothing.
TEST_F(HARTExportServiceTest, AWriteOnlyParameterIsNeverAChannelNorNamedInOne) {
    m_table.Add(31, {kCode, kB}, {});
    m_table.Writes(kB, {31});
    m_table.Writes(kCode, {31});
    Register({kCode, kB, kPV});
    EXPECT_TRUE(m_service.BuildProcessChannels());
    EXPECT_EQ(m_channels.added, (std::vector<std::wstring>{L"P2_Id", L"PV_Id"}));
    EXPECT_EQ(Read(L"P2_Id", L"/FDT/FDTChannel/WriteCommand", L"commandNumber"), L"31");
    EXPECT_EQ(Read(L"P2_Id", L"//WriteCommand/Request/fdt:ChannelReference", L"idref"), L"P2_Id");
    EXPECT_EQ(Count(L"P2_Id", L"//WriteCommand/Request/fdt:ChannelReference"), 1u);
    EXPECT_EQ(m_services.logger.Count(LogLevel::Warning,
                                      L"A parameter the device does not report is not offered as a process "
                                      L"channel."),
              1u);
    for (const test::LogRecord& record : m_services.logger.records)
        EXPECT_NE(record.level, LogLevel::Error) << WideToUtf8(record.title);
}

// A text XML cannot carry makes no channel; a character that only needs
// escaping is no such text.
TEST_F(HARTExportServiceTest, AChannelWhoseTextXmlCannotCarryIsNotMade) {
    Register({kA});
    for (const wchar_t* text : {L"bad \x01", L"bad \xFFFE", L"bad \xD800", L"good \xE000 \x10000"}) {
        GetLanguageSupport().SetText(L"ACCESS_RESTRICTED", text);
        const bool good = text[0] == L'g';
        EXPECT_EQ(m_service.BuildProcessChannels(), good) << static_cast<std::uint32_t>(text[4]);
        EXPECT_EQ(m_channels.channels.contains(L"P1_Id"), good);
        m_channels.channels.clear();
    }
}

// The documents are made when first asked for, each once, and say what the
// channel's parameter, commands and texts said when the channel was made.
TEST_F(HARTExportServiceTest, ADocumentIsMadeWhenFirstAskedForFromWhatWasReadAtTheBuild) {
    Register({kA, kG});
    ASSERT_TRUE(m_service.BuildProcessChannels());
    EXPECT_EQ(m_channels.added, (std::vector<std::wstring>{L"P1_Id", L"P7_Id"}));
    EXPECT_EQ(m_service.GetDocumentsMade(), 0u);
    GetLanguageSupport().SetText(L"ACCESS_RESTRICTED", L"changed later");
    for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(Read(L"P1_Id", L"//ReadCommand/ResponseCodes/fdt:EnumeratorEntry[@index='16']", L"name"),
                  L"Access <restricted> & \"held\"\tnow");
    EXPECT_EQ(m_service.GetDocumentsMade(), 1u);
    EXPECT_EQ(Read(L"P7_Id", L"/FDT/FDTChannel/WriteCommand", L"commandNumber"), L"9");
    EXPECT_EQ(m_service.GetDocumentsMade(), 2u);
}

// A text XML cannot carry in a command's response codes keeps out every
// channel of that command, not only the first.
TEST_F(HARTExportServiceTest, ATextXmlCannotCarryKeepsOutEveryChannelOfItsCommand) {
    GetLanguageSupport().SetText(L"ACCESS_RESTRICTED", L"bad \x01");
    Register({kA, kB});
    EXPECT_FALSE(m_service.BuildProcessChannels());
    EXPECT_TRUE(m_channels.added.empty());
}

TEST_F(HARTExportServiceTest, MissingParametersAndCommandsAreSkipped) {
    CHARTExportService empty(&m_parameters, nullptr, &m_services, &m_notification, &m_channels, &m_table);
    EXPECT_FALSE(empty.BuildProcessChannels());

    // Command 40 is not in the command table; 41 has no transaction 0. The
    // lost parameter is read by 40 but is not in the data set.
    m_table.Reads(kF, {40});
    m_table.Writes(kF, {41});
    m_table.Reads(kLost, {40});
    m_table.GetCommandAssembler()->AddCommand(std::make_unique<CCommand>(L"41"), 41);
    Register({kLost, kF, kA});
    EXPECT_FALSE(m_service.BuildProcessChannels());
    EXPECT_EQ(Read(L"P6_Id", L"/FDT/FDTChannel/ReadCommand", L"commandNumber"), L"40");
    EXPECT_EQ(Read(L"P6_Id", L"/FDT/FDTChannel/WriteCommand", L"commandNumber"), L"41");
    EXPECT_EQ(Count(L"P6_Id", L"//Reply"), 0u);
    EXPECT_TRUE(m_channels.channels.contains(L"P1_Id"));
    EXPECT_EQ(m_services.logger.Count(LogLevel::Warning,
                                      L"Process channel command not in the command table; its parameters are "
                                      L"left out."),
              2u);
}

} // namespace
