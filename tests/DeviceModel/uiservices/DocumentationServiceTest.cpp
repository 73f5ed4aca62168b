// Documentation of the DTM's functions: the walk along a user interface's
// navigation tree, section models, display texts and ranges, ready-made
// documents, print requests, and online printing that re-reads old values.
#include "DeviceModel/uiservices/DocumentationService.h"

#include "DeviceModel/IdleCommunication.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/uiservices/MenuFixture.h"
#include "framework/FrameworkDoubles.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/FunctionManager.h"
#include "platform/system/TextConversion.h"

#include <functional>
#include <thread>

namespace {

using namespace test;

constexpr std::int32_t kOfflineFunction = 2;
constexpr std::int32_t kOnlineFunction = 3;

class VersionedDeviceType : public CDeviceType {
public:
    std::wstring GetVerInfo_Date(bool) const override { return L"2024-03-07"; }
    std::wstring GetVerInfo_Version() const override { return L"1.2"; }
    std::wstring GetVerInfo_Name() const override { return L"Transmitter"; }
    std::wstring GetVerInfo_Vendor() const override { return L"Maker"; }
};

// Reads by the device answering the value on the open connection, as a
// reply tells the ledger of the online values; fails the read with the given index.
class RecordingReads : public test::IdleCommunication {
public:
    using Answer = std::function<void(std::int32_t id, std::uint32_t connection)>;
    explicit RecordingReads(Answer answer) : m_answer(std::move(answer)) {}
    void ReadParameter(std::int32_t id) override {
        if (reads.size() == failingRead)
            throw CBaseException(L"RecordingReads::ReadParameter", ErrorCode::kNotSpecified, L"no reply");
        reads.push_back(id);
        m_answer(id, connection);
    }
    std::uint32_t CurrentConnection() override { return connection; }
    std::vector<std::int32_t> reads;
    std::size_t failingRead = static_cast<std::size_t>(-1);
    std::uint32_t connection = 7;

private:
    Answer m_answer;
};

std::wstring Call(std::int32_t functionId) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           std::to_wstring(functionId) + L"'/></FDT>";
}

class DocumentationServiceTest : public MenuFixture {
protected:
    DocumentationServiceTest() {
        m_status.SetState(EDTMState::Configured, true, L"");
        // Neither user interfaces nor function callbacks are needed for printing.
        m_functions.Initialize(&m_status, &m_dtm, nullptr, nullptr);
        m_functions.AddStandardFunction(kOfflineFunction, 10, kOfflineUI, FunctionAvailableAlways, true);
        m_functions.AddStandardFunction(kOnlineFunction, 12, kOnlineUI, FunctionAvailableOnline, true);
        m_functions.AddActiveXFunction(10, L"ABOUT", L"About.UICtrl", FunctionAvailableAlways, false);
        m_service.AddDocumentation(kOfflineFunction, 1, L"Offline UI", L"offline section");
        m_service.AddDocumentation(kOnlineFunction, 2, L"Online UI", L"online section");
        m_service.SetUIService(&m_builder);
        m_sets.GetOnlineValueLedger().SetConfirmedConnection([this] { return m_confirmed; });
    }

    void SetUp() override {
        MenuFixture::SetUp();
        for (const auto& [key, text] : {std::pair{L"ERROR_UPLOAD_PRINT", L"Upload for printing failed"},
                                        {L"DOCUMENTATION_SERVICE_CONSTRUCTING_ERROR", L"No documentation"},
                                        {L"FAILURE_EXCHANGE_FAILED", L"The exchange failed"}})
            GetLanguageSupport().SetText(key, text);
        std::wstring error;
        for (CVirtualMemory* dataSet : {&m_offline, &m_online}) {
            ASSERT_TRUE(dataSet->GetParameter(kStatus)->SetFromEngineeringValue(L"10", error));
            ASSERT_TRUE(dataSet->GetParameter(kUnit)->SetFromEngineeringValue(L"7", error));
        }
    }

    // "list name[variable name=display, ...]" for each variable list, depth first.
    static std::vector<std::wstring> Outline(const std::wstring& documentation) {
        std::vector<std::wstring> outline;
        const XmlDocument document = Parse(documentation);
        for (const XmlNode& list : document.SelectNodes(L"//DocumentVariables")) {
            std::wstring line = Attribute(list, L"fdt:name") + L"[";
            for (const XmlNode& variable : list.SelectNodes(L"./DocumentVariable"))
                line += Attribute(variable, L"fdt:name") + L"=" + Attribute(variable, L"fdt:display") + L" ";
            outline.push_back(line + L"]");
        }
        return outline;
    }
    // "name=flag" of each variable with a status flag, in document order.
    static std::vector<std::wstring> StatusFlags(const std::wstring& documentation) {
        std::vector<std::wstring> flags;
        const XmlDocument document = Parse(documentation);
        for (const XmlNode& variable : document.SelectNodes(L"//DocumentVariable"))
            if (const auto flag = variable.GetAttribute(L"fdt:statusFlag"))
                flags.push_back(Attribute(variable, L"fdt:name") + L"=" + *flag);
        return flags;
    }
    // "lower..upper" of each range of the named variable, in document order.
    static std::vector<std::wstring> Ranges(const std::wstring& documentation, const std::wstring& name) {
        std::vector<std::wstring> ranges;
        const XmlDocument document = Parse(documentation);
        for (const XmlNode& variable : document.SelectNodes(L"//DocumentVariable"))
            if (Attribute(variable, L"fdt:name") == name)
                for (const XmlNode& range : variable.SelectNodes(L"./fdt:Ranges/fdt:Range"))
                    ranges.push_back(
                        Attribute(range.SelectSingleNode(L"./fdt:LowerRange/fdt:NumberData"), L"number") +
                        L".." +
                        Attribute(range.SelectSingleNode(L"./fdt:UpperRange/fdt:NumberData"), L"number"));
        return ranges;
    }

    StubDTMStatus m_status;
    RecordingNotification m_dtm;
    CFunctionManagerImpl m_functions;
    VersionedDeviceType m_deviceType;
    // The device answers what the online set holds, on the connection confirmed then.
    void Answer(std::int32_t id, std::uint32_t connection) {
        m_confirmed = connection;
        COnlineValueLedger& ledger = m_sets.GetOnlineValueLedger();
        const COnlineValueLedger::Bytes bytes = ledger.BytesInSet(id);
        if (ledger.Answered(id, bytes, COnlineValueLedger::Now()))
            m_online.WriteValue(id, bytes);
    }
    // Typed in a window; `written`: its write waits in the queue.
    void Type(std::int32_t id, const wchar_t* text, bool written) {
        COnlineValueLedger& ledger = m_sets.GetOnlineValueLedger();
        COnlineValueLedger::Bytes before = ledger.BytesInSet(id);
        std::wstring error;
        ASSERT_TRUE(m_online.GetParameter(id)->SetFromEngineeringValue(text, error)) << error;
        ledger.Edited(id, std::move(before));
        if (written)
            ledger.WriteQueued(id);
    }

    std::uint32_t m_confirmed = 0;
    RecordingReads m_reads{[this](std::int32_t id, std::uint32_t connection) { Answer(id, connection); }};
    bool m_communicating = false;
    CDocumentationService m_service{&m_common, &m_sets, &m_deviceType,    &m_functions,
                                    &m_reads,  &m_dtm,  &m_administrator, [this] { return m_communicating; }};
};

TEST_F(DocumentationServiceTest, AUserInterfaceIsDocumentedAlongItsNavigationTree) {
    const std::wstring documentation = m_service.GetDocumentation(kOnlineFunction, false);
    EXPECT_EQ(Outline(documentation),
              (std::vector<std::wstring>{
                  L"[]", L"Process values[Pressure=0.00 Count=0 Unit=bar Status=0x000A ##=0x00 ]",
                  L"Service[Span=0.00 ]", L"Setup[##= ]", L"Charts[]"}));
    const XmlDocument document = Parse(documentation);
    EXPECT_EQ(Attribute(document.DocumentElement(), L"title"), L"Online UI");
    EXPECT_EQ(Outline(m_service.GetDocumentation(kOfflineFunction, false)),
              (std::vector<std::wstring>{L"[]", L"Process values[Pressure=0.00 ]"}));
    // Each range with its own limits (the document lists later ranges first); none for the natural range.
    EXPECT_EQ(Ranges(documentation, L"Span"), (std::vector<std::wstring>{L"20.00..30.00", L"0.00..10.00"}));
    EXPECT_EQ(Ranges(documentation, L"Pressure").size(), 1u);
    EXPECT_TRUE(Ranges(documentation, L"Count").empty());
    EXPECT_TRUE(m_reads.reads.empty());

    // A unit code the description does not name, as a device may answer it, is printed with its number.
    m_online.WriteValue(kUnit, std::vector<BYTE>{250});
    EXPECT_NE(
        Outline(m_service.GetDocumentation(kOnlineFunction, false))[1].find(L"Unit=##UNKNOWN_VALUE (250) "),
        std::wstring::npos);
}

TEST_F(DocumentationServiceTest, AnOnlinePrintReadsOnlyWhatTheDeviceDidNotAnswerOnThisConnection) {
    m_communicating = true;
    // Answered on an earlier connection; answered on this one, then typed.
    Answer(kPressure, 6);
    Answer(kCount, 7);
    ASSERT_NO_FATAL_FAILURE(Type(kCount, L"3", false));
    // Answered on this connection, however long ago.
    for (std::int32_t id : {kUnit, kStatus, kLeds, kSpan, kTag})
        Answer(id, 7);
    EXPECT_FALSE(m_service.GetDocumentation(Call(kOnlineFunction), true).empty());
    EXPECT_EQ(m_reads.reads, (std::vector<std::int32_t>{kPressure, kCount}));
    // The next print finds every value answered: nothing is read again.
    m_reads.reads.clear();
    EXPECT_TRUE(StatusFlags(m_service.GetDocumentation(kOnlineFunction, true)).empty());
    EXPECT_TRUE(m_reads.reads.empty());
    // Not online, not communicating, or the offline interface: no reads.
    m_sets.GetOnlineValueLedger().Sent({}, {COnlineValueLedger::Changes::Reach::These, {kPressure}});
    m_service.GetDocumentation(kOnlineFunction, false);
    m_service.GetDocumentation(kOfflineFunction, true);
    m_communicating = false;
    m_service.GetDocumentation(kOnlineFunction, true);
    EXPECT_TRUE(m_reads.reads.empty());
}

// A value of the online set is printed as the device's only when the device
// answered it on the connection open now and nothing changed it since.
TEST_F(DocumentationServiceTest, AnOnlinePrintMarksEveryValueThatIsNotTheDevicesAnswer) {
    m_communicating = true;
    for (std::int32_t id : {kPressure, kCount, kUnit, kStatus, kLeds, kSpan, kTag})
        Answer(id, 7);
    // Typed and waiting for its write: the device's reply is not stored over it.
    ASSERT_NO_FATAL_FAILURE(Type(kSpan, L"5", true));
    EXPECT_EQ(StatusFlags(m_service.GetDocumentation(kOnlineFunction, true)),
              (std::vector<std::wstring>{L"Span=invalid"}));
    EXPECT_EQ(m_reads.reads, std::vector<std::int32_t>{kSpan}) << "read once";
    // Without a confirmed device, or on another connection, no value is the device's.
    const std::vector<std::wstring> everyValue{L"Pressure=invalid", L"Count=invalid", L"Unit=invalid",
                                               L"Status=invalid",   L"##=invalid",    L"##=invalid",
                                               L"Span=invalid"};
    EXPECT_EQ(StatusFlags(m_service.GetDocumentation(kOnlineFunction, false)), everyValue);
    m_communicating = false;
    m_reads.connection = 8;
    EXPECT_EQ(StatusFlags(m_service.GetDocumentation(kOnlineFunction, true)), everyValue);
    // The offline set holds no device values to mark.
    EXPECT_TRUE(StatusFlags(m_service.GetDocumentation(kOfflineFunction, false)).empty());
}

TEST_F(DocumentationServiceTest, AFailedReadStopsTheReadsButNotThePrintout) {
    m_communicating = true;
    for (std::int32_t id : {kUnit, kStatus, kLeds, kTag})
        Answer(id, 7);
    m_reads.failingRead = 1;
    const std::wstring documentation = m_service.GetDocumentation(kOnlineFunction, true);
    EXPECT_EQ(m_reads.reads, std::vector<std::int32_t>{kPressure});
    // With the reason the failure carries.
    EXPECT_EQ(m_dtm.Errors(),
              std::vector<std::wstring>{L"Upload for printing failed\r\nThe exchange failed"});
    EXPECT_EQ(Outline(documentation).size(), 5u);
}

TEST_F(DocumentationServiceTest, SectionModelsKeepTheOrderOfAddition) {
    ASSERT_TRUE(m_service.AddDocumentation(20, L"", L""));
    EXPECT_FALSE(m_service.AddDocumentation(20, L"again", L""));
    EXPECT_TRUE(m_service.AddSection(5, L"five", 20));
    EXPECT_TRUE(m_service.AddSection(3, L"three", 20));
    EXPECT_FALSE(m_service.AddSection(3, L"again", 20));
    EXPECT_FALSE(m_service.AddSection(4, L"no model", 21));
    EXPECT_TRUE(m_service.AddDocumentParameter(kCount, 20, 0));
    EXPECT_TRUE(m_service.AddDocumentParameter(kUnit, 20, 3));
    EXPECT_TRUE(m_service.AddDocumentParameter(kCount, 20, 3));
    EXPECT_TRUE(m_service.AddDocumentParameter(kHidden, 20, 3));
    EXPECT_TRUE(m_service.AddDocumentParameter(kGroup, 20, 5));
    EXPECT_TRUE(m_service.AddDocumentParameter(kCount, 20, 5));
    EXPECT_TRUE(m_service.AddDocumentParameter(kCount, 20, 5));
    EXPECT_TRUE(m_service.RemoveDocumentParameter(kCount, 20, 5));
    EXPECT_FALSE(m_service.AddDocumentParameter(kCount, 21, 0));
    const std::wstring documentation = m_service.GetDocumentation(20, false);
    EXPECT_EQ(Outline(documentation), (std::vector<std::wstring>{L"[]", L"General[Count=0 ]", L"five[]",
                                                                 L"three[Unit=bar Count=0 ]"}));
    EXPECT_EQ(Attribute(Parse(documentation).DocumentElement(), L"title"), L"Transmitter 1.2");
    // With section 0 alone its title names the top list.
    EXPECT_TRUE(m_service.RemoveSection(5, 20));
    EXPECT_TRUE(m_service.RemoveSection(3, 20));
    m_service.SetGeneralSectionTitle(L"Everything", 20);
    EXPECT_EQ(Outline(m_service.GetDocumentation(20, false)),
              std::vector<std::wstring>{L"Everything[Count=0 ]"});
}

TEST_F(DocumentationServiceTest, ReadyMadeDocumentsAndPrintRequests) {
    EXPECT_TRUE(m_service.RegisterUserDocumentation(30, L"<not valid"));
    EXPECT_FALSE(m_service.RegisterUserDocumentation(30, L"<FDT/>"));
    EXPECT_EQ(m_service.GetDocumentation(30, false), L"<not valid");
    EXPECT_EQ(m_common.logger.Count(LogLevel::Error, L"Failed to validate user documentation XML"), 1u);
    EXPECT_TRUE(m_service.RemoveUserDocumentation(30));
    EXPECT_FALSE(m_service.RemoveUserDocumentation(30));
    EXPECT_EQ(m_service.GetDocumentation(30, false), L"");
    for (const std::wstring& call :
         {std::wstring(L"<FDT"), Call(30), std::wstring(L"<FDT><FDTFunctionCall/></FDT>")})
        EXPECT_EQ(m_service.GetDocumentation(call, false), L"") << WideToUtf8(call);
    EXPECT_EQ(CDocumentationService::GetFunctionIdFromCall(Call(-4)), -4);

    m_service.RequestPrinting(kOfflineFunction);
    m_service.RequestPrinting(10);
    m_service.RequestPrinting(99);
    EXPECT_EQ(m_dtm.Prints(), std::vector<std::int32_t>{kOfflineFunction});
    EXPECT_EQ(m_common.logger.Count(LogLevel::Error, L"Error requesting printing."), 2u);
}

TEST_F(DocumentationServiceTest, WithoutUIServiceALayoutDocumentationFailsToTheFrame) {
    m_service.SetUIService(nullptr);
    EXPECT_EQ(m_service.GetDocumentation(kOfflineFunction, false), L"");
    EXPECT_EQ(m_dtm.Errors(), std::vector<std::wstring>{L"No documentation"});
}

// The worker documents for the administrator while the frame's thread asks
// for an observer's view of a restricted menu: neither request sees the
// other's user levels or data set.
TEST_F(DocumentationServiceTest, APrintoutAndAViewRequestDoNotShareTheirRequestState) {
    std::wstring error;
    ASSERT_TRUE(m_offline.GetParameter(kCount)->SetFromEngineeringValue(L"5", error));
    ASSERT_TRUE(m_online.GetParameter(kCount)->SetFromEngineeringValue(L"77", error));
    std::thread worker([this] {
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(Outline(m_service.GetDocumentation(kOnlineFunction, false)).size(), 5u);
    });
    for (int i = 0; i < 30; ++i) {
        const XmlDocument restricted = Parse(m_builder.GetViewData(&m_observer, kOnlineUI, 1, kServiceMenu));
        EXPECT_FALSE(restricted.DocumentElement().HasChildNodes());
        const XmlDocument open = Parse(m_builder.GetViewData(&m_observer, kOnlineUI, 1, kProcessMenu));
        EXPECT_EQ(Attribute(open.SelectSingleNode(L"//ControlData[@tag='2']"), L"value"), L"5");
    }
    worker.join();
}

} // namespace
