/*
 * Tests the function manager, which keeps a DTM's functions both as objects and as an XML
 * document. Functions are added after Initialize and written to the document with neutral values;
 * GetXML then reads the operation phase, refreshes status and labels, and returns the document.
 * Calls arrive as XML too: the manager takes the function id from them, then runs the function or
 * finds the control behind it. The fixture connects the manager to doubles for status,
 * notification, user interface and device callback, and the tests read results from the XML, the
 * doubles and the error codes.
 */
#include "framework/dtmdata/FunctionManager.h"
#include "framework/dtmdata/FunctionBase.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/ServerRegistration.h"

#include "fixtures/TemporaryRegistry.h"
#include "framework/CaughtException.h"
#include "framework/dtmdata/DtmDataDoubles.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
using test::CaughtFrom;
using test::CodeOf;

// A key, not a text: it appears as the label itself until the language support has a text for it.
constexpr const wchar_t* kAboutLabelKey = L"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL";
constexpr const wchar_t* kOnlineProgId = L"ZelmarOnlineUI.UICtrl";
constexpr const wchar_t* kOfflineProgId = L"ZelmarOfflineUI.UICtrl";
constexpr const wchar_t* kAboutProgId = L"Tamsel.UICtrl";

// The attributes go in as raw XML, so an empty string gives an element without a phase. The
// namespace can be replaced to build a well-formed document that the manager must still refuse.
std::wstring OperationState(const std::wstring& attributes,
                            const std::wstring& space = L"x-schema:FDTOperationPhaseSchema.xml") {
    return L"<FDT xmlns='" + space + L"'><OperationState " + attributes + L"/></FDT>";
}

// The id is pasted in unchecked, so tests can send blanks, signs and text that is no number at
// all.
std::wstring Call(const std::wstring& functionId) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           functionId + L"'/></FDT>";
}

// A loaded document with the prefixes the tests query by.
XmlDocument Parse(const std::wstring& xml) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(xml)) << xml;
    // XPath 1.0 has no default namespace: a name without a prefix matches only elements in no
    // namespace, so the queries need these prefixes although the documents themselves use default
    // namespaces.
    document.SetSelectionNamespaces(L"xmlns:f='x-schema:DTMFunctionsSchema.xml' "
                                    L"xmlns:c='x-schema:DTMFunctionCallSchema.xml' "
                                    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
                                    L"xmlns:func='x-schema:DTMFunctionsSchema.xml' "
                                    L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml'");
    return document;
}

// An absent attribute gives a marker text, so that it can be told apart from one that is present
// but empty.
std::wstring Attribute(const XmlDocument& document, const std::wstring& query) {
    const XmlNode node = document.SelectSingleNode(query);
    return node ? node.Text() : L"<missing>";
}

// The star matches StandardFunction and Function elements alike, so the caller needs only the id.
std::wstring Enabled(const XmlDocument& document, std::int32_t functionId) {
    return Attribute(document, L"//*[@functionId='" + std::to_wstring(functionId) + L"']/f:Status/@enabled");
}

// The DTM's three functions as the DTM core registers them.
class FunctionManagerTest : public ::testing::Test {
protected:
    FunctionManagerTest() {
        // The state is not a communicating one, so function 3, which is available online only,
        // starts out disabled.
        m_status.SetState(EDTMState::Configured, true, L"");
        // Must come before the functions are added: adding to a manager that is not initialized
        // fails with 528.
        m_manager.Initialize(&m_status, &m_notification, &m_uiManager, &m_callback);
        // The second number is the application id and ends up as a word in the document: 10
        // becomes fdtOfflineParameterize and 12 becomes fdtOnlineParameterize. The last argument
        // is the printable flag.
        m_manager.AddStandardFunction(2, 10, kOfflineProgId, FunctionAvailableAlways, true);
        m_manager.AddStandardFunction(3, 12, kOnlineProgId, FunctionAvailableOnline, true);
        m_manager.AddActiveXFunction(10, kAboutLabelKey, kAboutProgId, FunctionAvailableAlways, false);
    }

    // Besides returning the document, this is the status update that several tests need before a
    // function counts as available.
    XmlDocument Functions(const std::wstring& operationState = OperationState(L"")) {
        return Parse(m_manager.GetXML(operationState));
    }

    test::StubDTMStatus m_status;
    test::FinishedFunctions m_notification;
    test::RecordingUIManager m_uiManager;
    test::ScriptedCallback m_callback;
    // Declared last and therefore destroyed first, so the doubles it was given by pointer outlive
    // it.
    CFunctionManagerImpl m_manager;
};

TEST_F(FunctionManagerTest, DocumentOfTheThreeFunctions) {
    // Read directly and not through GetXML, so no status update has run: every function still has
    // enabled 0 and function 10 an empty label, although 2 and 10 are always available.
    const std::wstring xml = m_manager.GetDocument()->Xml();
    // Compared as text because the order of the attributes counts here, which the queries further
    // down would not notice.
    EXPECT_NE(xml.find(L"<StandardFunction fdt:name=\"2\" help=\"\" printableStandardFunction=\"1\" "
                       L"functionId=\"2\"><Status toggle=\"0\" checked=\"0\" hidden=\"0\" enabled=\"0\" "
                       L"separator=\"0\"/><appId:ApplicationId applicationId=\"fdtOfflineParameterize\"/>"
                       L"</StandardFunction>"),
              std::wstring::npos)
        << xml;
    EXPECT_NE(xml.find(L"<Function fdt:name=\"10\" help=\"\" printable=\"0\" label=\"\" hasGUI=\"1\" "
                       L"resizable=\"1\" functionId=\"10\"><Status toggle=\"0\" checked=\"0\" hidden=\"0\" "
                       L"enabled=\"0\" separator=\"0\"/></Function>"),
              std::wstring::npos)
        << xml;

    const XmlDocument document = Parse(xml);
    EXPECT_EQ(Attribute(document, L"/f:FDT/f:Functions/@label"), L"---");
    const XmlNodeList functions = document.SelectNodes(L"/f:FDT/f:Functions/*");
    ASSERT_EQ(functions.Length(), 3u);
    const struct {
        const wchar_t* element;
        const wchar_t* id;
        const wchar_t* applicationId;
        const wchar_t* printable;
    } expected[] = {{L"StandardFunction", L"2", L"fdtOfflineParameterize", L"1"},
                    {L"StandardFunction", L"3", L"fdtOnlineParameterize", L"1"},
                    {L"Function", L"10", nullptr, L"0"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const XmlNode function = functions.Item(i);
        EXPECT_EQ(function.BaseName(), expected[i].element);
        EXPECT_EQ(function.NamespaceUri(), L"x-schema:DTMFunctionsSchema.xml");
        EXPECT_EQ(function.GetAttribute(L"functionId"), expected[i].id);
        EXPECT_EQ(function.GetAttribute(L"fdt:name"), expected[i].id);
        // Only standard functions carry this child element; for function 10 the query must find
        // nothing. The printable flag also has another attribute name on each kind.
        const XmlNode application = function.SelectSingleNode(L"appId:ApplicationId");
        if (expected[i].applicationId) {
            // ASSERT ends the test here, before the lines below use a node that does not exist.
            ASSERT_TRUE(application);
            EXPECT_EQ(application.NamespaceUri(), L"x-schema:FDTApplicationIdSchema.xml");
            EXPECT_EQ(application.GetAttribute(L"applicationId"), expected[i].applicationId);
            EXPECT_EQ(function.GetAttribute(L"printableStandardFunction"), expected[i].printable);
        } else {
            EXPECT_FALSE(application);
            EXPECT_EQ(function.GetAttribute(L"printable"), expected[i].printable);
        }
    }
}

TEST_F(FunctionManagerTest, EnabledFollowsTheStateAndOpenControls) {
    const EDTMState communicating[] = {EDTMState::GoingOffline, EDTMState::Online, EDTMState::GoingOnline,
                                       EDTMState::CommunicationSet};
    // Function 3 must follow the state through all twelve numbers, while 2 and 10 stay enabled
    // whatever it is.
    for (std::int32_t number = 0; number <= 11; ++number) {
        const auto state = static_cast<EDTMState>(number);
        m_status.SetState(state, true, L"");
        const bool online =
            std::find(std::begin(communicating), std::end(communicating), state) != std::end(communicating);
        const XmlDocument document = Functions();
        EXPECT_EQ(Enabled(document, 2), L"1") << number;
        EXPECT_EQ(Enabled(document, 3), online ? L"1" : L"0") << number;
        EXPECT_EQ(Enabled(document, 10), L"1") << number;
    }
    // A function is disabled while its control is open. Function 10 is always available, so its 0
    // comes from the registration alone, and function 2 stays at 1 because its own control was not
    // registered.
    m_uiManager.Register(kOnlineProgId);
    m_uiManager.Register(kAboutProgId);
    const XmlDocument document = Functions();
    EXPECT_EQ(Enabled(document, 2), L"1");
    EXPECT_EQ(Enabled(document, 3), L"0");
    EXPECT_EQ(Enabled(document, 10), L"0");
}

TEST_F(FunctionManagerTest, LabelIsWrittenByTheStatusUpdate) {
    m_manager.AddActiveXFunction(11, L"FUNCTION_MANAGER_TEST_KEY_WITHOUT_TEXT", L"Other.UICtrl",
                                 FunctionAvailableAlways, false);
    // The text is set after the functions were added, so the label has to be looked up during the
    // update. Its angle brackets must survive being written to XML and read back.
    GetLanguageSupport().SetText(kAboutLabelKey, L"About <the> DTM");
    const XmlDocument document = Functions();
    EXPECT_EQ(Attribute(document, L"//*[@functionId='10']/@label"), L"About <the> DTM");
    EXPECT_EQ(Attribute(document, L"//*[@functionId='11']/@label"),
              L"FUNCTION_MANAGER_TEST_KEY_WITHOUT_TEXT");
    // Standard functions have no label attribute, and none is created.
    EXPECT_EQ(Attribute(document, L"//*[@functionId='3']/@label"), L"<missing>");
}

TEST_F(FunctionManagerTest, OperationStateGivesThePhaseOrFails) {
    // A phase of -1 marks a case that must fail. A missing or unknown word is no failure but phase
    // 0, and the comparison is case-sensitive: 'engineering' gives 1, 'Engineering' gives 0. A
    // wrong namespace, broken XML and empty text all give 526.
    const struct {
        std::wstring operationState;
        int code;
        std::int32_t phase;
    } cases[] = {
        {OperationState(L""), 0, 0},
        {OperationState(L"operationPhase='engineering'"), 0, 1},
        {OperationState(L"operationPhase='service'"), 0, 4},
        {OperationState(L"operationPhase='Engineering'"), 0, 0},
        {OperationState(L"operationPhase='engineering'", L"x-schema:OtherSchema.xml"), 526, -1},
        {L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'><OperationState", 526, -1},
        {L"", 526, -1},
    };
    for (const auto& c : cases) {
        // The callback collects phases over all calls, so it is emptied to compare just the one
        // entry of this call.
        m_callback.m_updatedPhases.clear();
        EXPECT_EQ(CodeOf([&] { m_manager.GetXML(c.operationState); }), c.code) << c.operationState;
        if (c.phase >= 0)
            EXPECT_EQ(m_callback.m_updatedPhases, std::vector<std::int32_t>{c.phase}) << c.operationState;
        else
            EXPECT_TRUE(m_callback.m_updatedPhases.empty());
    }
    // The location text has to name GetXML, so that the error shows which manager call it passed
    // through.
    const CBaseException failure = CaughtFrom([&] { m_manager.GetXML(L"<FDT"); });
    EXPECT_NE(failure.GetLocation().find(L"CFunctionManagerImpl::GetXML"), std::wstring::npos);
}

TEST(FunctionManager, GetXMLBeforeInitializeFails) {
    CFunctionManagerImpl manager;
    // Code 528 means here that Initialize has not run. The availability check below answers 530
    // instead, the same code as for an unknown function.
    EXPECT_EQ(CodeOf([&] { manager.GetXML(OperationState(L"")); }), 528);
    EXPECT_EQ(CodeOf([&] { manager.AddFunction(1, L"KEY", FunctionAvailableAlways, false); }), 528);
    EXPECT_EQ(CodeOf([&] { manager.CheckFunctionAvailable(1, true); }), 530);
}

TEST_F(FunctionManagerTest, PrintingNeedsThePrintableFlag) {
    // Function 10 was added without the printable flag, and the error details name its id. No
    // status update has run, yet functions 2 and 3 pass below: printing does not depend on the
    // enabled status as CreateFunctionCall does.
    const CBaseException about = CaughtFrom([&] { m_manager.CreatePrintFunctionCall(10, true, 0, 0); });
    EXPECT_EQ(about.GetCode(), 530);
    EXPECT_EQ(about.GetDetails(), L"10");
    EXPECT_NO_THROW(m_manager.CreatePrintFunctionCall(2, true, 0, 0));
    EXPECT_NO_THROW(m_manager.CreatePrintFunctionCall(3, true, 0, 0));
    EXPECT_EQ(CodeOf([&] { m_manager.CreatePrintFunctionCall(99, true, 0, 0); }), 530);
    // With false as second argument the printable check is skipped, so even function 10 gets its
    // document.
    EXPECT_NO_THROW(m_manager.CreatePrintFunctionCall(10, false, 0, 0));
}

TEST_F(FunctionManagerTest, EveryInvokeBeforeTheFirstStatusUpdateFails) {
    // Known and unknown ids fail alike with 530, because nothing counts as enabled until GetXML
    // has written the status.
    for (const wchar_t* id : {L"2", L"3", L"10", L"99"})
        EXPECT_EQ(CodeOf([&] { m_manager.ExecuteFunction(L"invoke", Call(id)); }), 530) << id;
    EXPECT_EQ(CodeOf([&] { m_manager.CreateFunctionCall(2, true, 0, 0); }), 530);
    EXPECT_TRUE(m_notification.m_finished.empty());
    // The status update makes the difference: the same call for function 2 that just failed now
    // succeeds.
    Functions();
    EXPECT_NO_THROW(m_manager.CreateFunctionCall(2, true, 0, 0));
}

TEST_F(FunctionManagerTest, UserInterfacesAreNeverExecuted) {
    // Makes functions 2 and 10 available first, so the refusals below are due to their being user
    // interfaces and not to a missing status update.
    Functions();
    const CBaseException about = CaughtFrom([&] { m_manager.ExecuteFunction(L"invoke", Call(L"10")); });
    EXPECT_EQ(about.GetCode(), 530);
    EXPECT_EQ(about.GetDetails(), L"10 (is user interface!)");
    EXPECT_NE(about.GetLocation().find(L"CFunctionManagerImpl::ExecuteFunction"), std::wstring::npos);
    EXPECT_EQ(CaughtFrom([&] { m_manager.ExecuteFunction(L"invoke", Call(L"2")); }).GetDetails(),
              L"2 (is user interface!)");
    // The refusal comes before any side effect: no control was asked to open, the device hook did
    // not run and no end was reported.
    EXPECT_TRUE(m_uiManager.m_openRequests.empty());
    EXPECT_TRUE(m_callback.m_executed.empty());
    EXPECT_TRUE(m_notification.m_finished.empty());
}

TEST_F(FunctionManagerTest, PlainFunctionRunsThroughTheDeviceHook) {
    m_manager.AddFunction(20, L"PLAIN_FUNCTION", FunctionAvailableAlways, false);
    Functions();

    // The hook returns true and leaves pending alone, so the manager itself reports the invoke as
    // finished.
    m_callback.m_execute = [](bool&) { return true; };
    m_manager.ExecuteFunction(L"first", Call(L"20"));
    // With pending set, the manager must stay silent; a report here would announce the end while
    // the function is still running.
    m_callback.m_execute = [](bool& pending) {
        pending = true;
        return true;
    };
    m_manager.ExecuteFunction(L"second", Call(L"20"));
    // An exception must both be reported as false, so the frame does not wait for the invoke, and
    // reach the caller with its code kept and the manager's location added.
    m_callback.m_execute = [](bool&) -> bool {
        throw CBaseException(ZELMAR_LOCATION(L"Hook"), ErrorCode::kDtmBusy, L"busy");
    };
    const CBaseException failure = CaughtFrom([&] { m_manager.ExecuteFunction(L"third", Call(L"20")); });

    EXPECT_EQ(m_callback.m_executed, (std::vector<std::pair<std::int32_t, std::wstring>>{
                                         {20, L"first"}, {20, L"second"}, {20, L"third"}}));
    // The pending one reports its end itself; the failing one was reported false first.
    EXPECT_EQ(m_notification.m_finished,
              (std::vector<std::pair<std::wstring, bool>>{{L"first", true}, {L"third", false}}));
    EXPECT_EQ(failure.GetCode(), ErrorCode::kDtmBusy);
    EXPECT_NE(failure.GetLocation().find(L"CFunctionManagerImpl::ExecuteFunction"), std::wstring::npos);
}

TEST_F(FunctionManagerTest, ProgIdAndClassIdOfAUserInterface) {
    // Has to live through the whole test, since the class registered below is looked up in it.
    const TemporaryRegistry registry;
    const CLSID onlineClass = *ParseGuid(L"{6B1C9A2E-3D4F-4A5B-8C7D-9E0F1A2B3C4D}");
    const ServerClass classes[] = {
        {onlineClass, nullptr, L"online", L"ZelmarOnlineUI.UICtrl.1", kOnlineProgId, L"Apartment", {}}};
    ASSERT_EQ(RegisterServerClasses(classes, L"/nonexistent/ZelmarOnlineUI.so"), S_OK);

    // The ProgID comes from the function itself and needs no registry entry: function 10 gives its
    // own too, although its class is not registered.
    EXPECT_EQ(m_manager.FindActiveXProgId(Call(L"3")), kOnlineProgId);
    EXPECT_EQ(m_manager.FindActiveXProgId(Call(L" +10")), kAboutProgId);
    // The class id is looked up by the ProgID without version and returned without the braces used
    // when it was parsed.
    EXPECT_EQ(m_manager.FindActiveXClassId(Call(L"3")), L"6B1C9A2E-3D4F-4A5B-8C7D-9E0F1A2B3C4D");

    const CBaseException unregistered = CaughtFrom([&] { m_manager.FindActiveXClassId(Call(L"10")); });
    EXPECT_EQ(unregistered.GetCode(), 535);
    EXPECT_EQ(unregistered.GetDetails(), kAboutProgId);
    // Both lookups must refuse a bad call in the same way, so one loop runs them through member
    // pointers.
    for (const auto& find :
         {&CFunctionManagerImpl::FindActiveXProgId, &CFunctionManagerImpl::FindActiveXClassId}) {
        const CBaseException unknown = CaughtFrom([&] { (m_manager.*find)(Call(L"99")); });
        EXPECT_EQ(unknown.GetCode(), 530);
        // For an unknown function the details hold the whole call document, not just the id.
        EXPECT_EQ(unknown.GetDetails(), Call(L"99"));
        EXPECT_EQ(CodeOf([&] { (m_manager.*find)(Call(L"abc")); }), 549);
        // 4294967298 is 2^32 + 2. Cut to 32 bits it would become 2 and name an existing function,
        // so it must be refused as out of range.
        EXPECT_EQ(CodeOf([&] { (m_manager.*find)(Call(L"4294967298")); }), 549);
        EXPECT_EQ(CodeOf([&] { (m_manager.*find)(OperationState(L"")); }), 526);
    }
    // A call without an id names function 0, which does not exist.
    EXPECT_EQ(CodeOf([&] {
                  m_manager.FindActiveXProgId(
                      L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml'><FDTFunctionCall/></FDT>");
              }),
              530);
}

// Only whole decimal numbers name a function: the number conversion would
// round a fraction or an exponent form to the id of another function.
TEST_F(FunctionManagerTest, FunctionIdsAreWholeDecimalNumbers) {
    // Blanks around the number, a plus sign and leading zeros are accepted. 2.6 would round to 3
    // and 0.3e1 is exactly 3, yet both are refused, as is -2147483649, one below the 32-bit range.
    // The last three hold a digit three of another script, a no-break space and a mathematical
    // digit three: only ASCII digits and blanks count.
    const struct {
        const wchar_t* id;
        int code; // 0: names function 3
    } cases[] = {{L"3", 0},       {L" +3\t", 0},  {L"0003", 0},     {L"2.6", 549},     {L"3.0", 549},
                 {L"0.3e1", 549}, {L" 3e0", 549}, {L"0x3", 549},    {L"1e400", 549},   {L"-2147483649", 549},
                 {L"", 549},      {L"+", 549},    {L"\u0663", 549}, {L"3\u00a0", 549}, {L"\U0001D7DB", 549}};
    for (const auto& c : cases) {
        if (c.code == 0)
            EXPECT_EQ(m_manager.FindActiveXProgId(Call(c.id)), kOnlineProgId) << c.id;
        else
            EXPECT_EQ(CodeOf([&] { m_manager.FindActiveXProgId(Call(c.id)); }), c.code) << c.id;
    }
}

TEST_F(FunctionManagerTest, FunctionCallDocuments) {
    const struct {
        std::int32_t phase;
        std::int32_t applicationId;
        const wchar_t* phaseWord;
        const wchar_t* applicationWord;
    } cases[] = {{0, 0, L"notSupported", nullptr},
                 {1, 0, L"engineering", nullptr},
                 {77, 12, L"notSupported", L"fdtOnlineParameterize"},
                 {4, 10, L"service", L"fdtOfflineParameterize"}};
    for (const auto& c : cases) {
        // False skips the availability check, which function 3 would not pass here as no status
        // update has run. A phase without a word, such as 77, becomes notSupported, and
        // application id 0 leaves out the element. The application id is taken from the argument:
        // 10 gives the offline word even for function 3, which was added with 12.
        const std::wstring xml = m_manager.CreateFunctionCall(3, false, c.phase, c.applicationId);
        EXPECT_TRUE(xml.starts_with(L"<?xml version=\"1.0\"?>")) << xml;
        const XmlDocument document = Parse(xml);
        EXPECT_EQ(Attribute(document, L"/c:FDT/c:FDTFunctionCall/@func:functionId"), L"3");
        EXPECT_EQ(Attribute(document, L"/c:FDT/c:FDTFunctionCall/@ops:operationPhase"), c.phaseWord);
        const XmlNodeList applications =
            document.SelectNodes(L"/c:FDT/c:FDTFunctionCall/appId:ApplicationId");
        ASSERT_EQ(applications.Length(), c.applicationWord ? 1u : 0u) << xml;
        if (c.applicationWord) {
            EXPECT_EQ(applications.Item(0).GetAttribute(L"applicationId"), c.applicationWord);
        }
        // The manager reads its own call documents.
        EXPECT_EQ(m_manager.GetFunctionId(xml), 3);
    }
}

TEST_F(FunctionManagerTest, DuplicateIdFailsBeforeAnythingIsWritten) {
    const std::wstring before = m_manager.GetDocument()->Xml();
    // Each way of adding meets an id that is already taken, partly by a function of another kind,
    // since all kinds share one set of ids.
    const struct {
        const char* builder;
        std::function<void()> add;
    } cases[] = {
        {"AddFunction", [&] { m_manager.AddFunction(2, L"KEY", FunctionAvailableAlways, true); }},
        {"AddActiveXFunction",
         [&] { m_manager.AddActiveXFunction(3, L"KEY", L"Other.UICtrl", FunctionAvailableAlways, true); }},
        {"AddStandardFunction",
         [&] { m_manager.AddStandardFunction(10, 12, L"Other.UICtrl", FunctionAvailableAlways, true); }},
        {"RegisterFunction", [&] { m_manager.RegisterFunction(std::make_unique<CFunctionBase>(2)); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeOf(c.add), 523) << c.builder;
    // The document must be identical and function 3 must still have its own ProgID, so neither the
    // XML nor the function objects were touched.
    EXPECT_EQ(m_manager.GetDocument()->Xml(), before);
    EXPECT_EQ(Parse(before).SelectNodes(L"//*[@functionId='2']").Length(), 1u);
    EXPECT_EQ(m_manager.FindActiveXProgId(Call(L"3")), kOnlineProgId);
}

// Every DTM registers the same functions together: each manager gets a
// document of its own, the same as the one written call by call, whichever
// thread and whatever another manager did to its own since.
TEST_F(FunctionManagerTest, FunctionsAddedTogetherGiveEachManagerTheSameDocumentOfItsOwn) {
    // The rows mirror the calls in the fixture's constructor. The first two have an application id
    // and no label key and come out as standard functions; the last has a label key and 0 and
    // comes out as an ActiveX function.
    static constexpr CFunctionManagerImpl::FunctionSpec kFunctions[] = {
        {2, 10, nullptr, kOfflineProgId, FunctionAvailableAlways, true},
        {3, 12, nullptr, kOnlineProgId, FunctionAvailableOnline, true},
        {10, 0, kAboutLabelKey, kAboutProgId, FunctionAvailableAlways, false},
    };
    const auto start = [&](CFunctionManagerImpl& manager) {
        manager.Initialize(&m_status, &m_notification, &m_uiManager, &m_callback);
    };
    const std::wstring expected = m_manager.GetDocument()->Xml();
    CFunctionManagerImpl first, second, third;
    start(first);
    first.AddFunctions(kFunctions);
    // Joined at once, so the two managers never work at the same time; what counts is that the
    // second is filled on another thread.
    std::thread([&] {
        start(second);
        second.AddFunctions(kFunctions);
    }).join();
    EXPECT_EQ(first.GetDocument()->Xml(), expected);
    EXPECT_EQ(second.GetDocument()->Xml(), expected);
    EXPECT_EQ(second.GetDocument()->SelectionNamespaces(), m_manager.GetDocument()->SelectionNamespaces());
    // Changes one manager's document between filling the first and the third. If the managers
    // shared nodes, the word would appear in the comparisons that follow.
    second.GetDocument()->SelectSingleNode(L"//*[@functionId='10']").SetAttribute(L"help", L"changed");
    start(third);
    third.AddFunctions(kFunctions);
    EXPECT_EQ(third.GetDocument()->Xml(), expected);
    EXPECT_EQ(first.GetDocument()->Xml(), expected);
    // The second manager is left out because its document was changed on purpose.
    for (CFunctionManagerImpl* manager : {&first, &third}) {
        EXPECT_EQ(manager->GetXML(OperationState(L"")), m_manager.GetXML(OperationState(L"")));
        EXPECT_EQ(manager->FindActiveXProgId(Call(L"10")), kAboutProgId);
    }

    // Another starting document gets the functions written into it.
    CFunctionManagerImpl other;
    start(other);
    // The label 'own' differs from the usual '---', so the check can tell that the functions went
    // into this document and did not replace it.
    other.LoadTemplate(
        L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
        L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml'><Functions label='own'/></FDT>");
    other.AddFunctions(kFunctions);
    const XmlDocument written = Parse(other.GetDocument()->Xml());
    EXPECT_EQ(Attribute(written, L"/f:FDT/f:Functions/@label"), L"own");
    EXPECT_EQ(written.SelectNodes(L"/f:FDT/f:Functions/*").Length(), 3u);

    // An id given twice, or one already there, is refused before anything is written.
    const CFunctionManagerImpl::FunctionSpec twice[] = {kFunctions[2], kFunctions[2]};
    CFunctionManagerImpl refused;
    start(refused);
    const std::wstring empty = refused.GetDocument()->Xml();
    EXPECT_EQ(CodeOf([&] { refused.AddFunctions(twice); }), ErrorCode::kInvalidKey);
    EXPECT_EQ(CodeOf([&] { m_manager.AddFunctions(kFunctions); }), ErrorCode::kInvalidKey);
    EXPECT_EQ(refused.GetDocument()->Xml(), empty);
    // Not even the first of the two equal rows was registered, so a refused call leaves no
    // function behind.
    EXPECT_EQ(refused.FindFunction(10), nullptr);
}

TEST_F(FunctionManagerTest, LoadedTemplateIsTranslatedAndKeepsTheFunctions) {
    GetLanguageSupport().SetText(L"FUNCTIONS_TEMPLATE_LABEL", L"All functions");
    // The label in braces is a language key that loading replaces with its text. The status values
    // are the opposite of what function 10 should get, so the checks below prove that the update
    // wrote them.
    m_manager.LoadTemplate(
        L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml'><Functions label='{FUNCTIONS_TEMPLATE_LABEL}'>"
        L"<Function functionId='10' label=''><Status enabled='0' visible='0' checked='1'/>"
        L"</Function></Functions></FDT>");
    // The template has an element for function 10 only; functions 2 and 3 are still registered,
    // and the update must get by without elements for them.
    const XmlDocument document = Functions();
    EXPECT_EQ(Attribute(document, L"/f:FDT/f:Functions/@label"), L"All functions");
    EXPECT_EQ(Enabled(document, 10), L"1");
    EXPECT_EQ(Attribute(document, L"//*[@functionId='10']/f:Status/@visible"), L"1");
    EXPECT_EQ(Attribute(document, L"//*[@functionId='10']/f:Status/@checked"), L"0");
    EXPECT_EQ(CodeOf([&] { m_manager.LoadTemplate(L"<FDT"); }), 526);
}

} // namespace
