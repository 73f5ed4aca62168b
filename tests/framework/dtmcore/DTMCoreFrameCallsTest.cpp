// The frame's working-life calls through the DTM's FDT interfaces: language,
// functions, identification, the parameter document, channels, the user
// interfaces' ProgIDs and class ids, and the frame's events.
#include "DTMCoreTestBase.h"
#include "framework/InstalledSchemas.h"
#include "framework/dtmdata/FunctionManager.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/DTMStateTypes.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IDtm2.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtEvents.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/system/RegistryKey.h"

#include <filesystem>
#include <map>

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kProtocol = L"036D1498-387B-11D4-86E1-00E0987270B9";
constexpr const wchar_t* kEngineering =
    L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml'><OperationState operationPhase='engineering'/></FDT>";

// The id is pasted into the attribute unescaped and unchecked, so a test can also send something
// that is no number, such as "x", and see how the DTM answers it.
std::wstring FunctionCall(const std::wstring& functionId) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           functionId + L"'/></FDT>";
}

// Whether one record at the level holds the text anywhere, in its locations
// as in its message.
bool LoggedAt(const LogCapture& capture, LogLevel level, const std::wstring& text) {
    // The captured text is cut at each "Level: " marker, so a slice runs from one marker up to the
    // next. Whatever a record prints ahead of its own marker therefore falls into the slice before
    // it.
    static const std::wstring kLevel = L"Level: ";
    const std::wstring all = capture.Text();
    for (std::size_t at = all.find(kLevel); at != std::wstring::npos;) {
        const std::size_t next = all.find(kLevel, at + 1);
        // For the last record next is npos; npos - at is still larger than what is left, so substr
        // takes the text to its end, and at = next then ends the loop.
        const std::wstring record = all.substr(at, next - at);
        // Only the one character after the marker is compared, which is enough as long as the
        // level's number has a single digit.
        if (record.compare(kLevel.size(), 1, std::to_wstring(static_cast<int>(level))) == 0 &&
            record.find(text) != std::wstring::npos)
            return true;
        at = next;
    }
    return false;
}

// The device type of the tests, offering the protocol.
std::wstring DeviceTypeWithProtocol(const std::wstring& name) {
    // The name decides whether the branding knows the device type, and kProtocol is the one bus
    // category offered. A test varies either the name or the protocol it asks for to get a refusal
    // for one reason at a time.
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<fdt:DtmDeviceType><fdt:VersionInformation name='" +
           name +
           L"' vendor='Test' version='1' date='2020-01-01'/><fdt:BusCategories><fdt:BusCategory "
           L"busCategory='" +
           kProtocol + L"'/></fdt:BusCategories></fdt:DtmDeviceType></FDT>";
}

// A parameter document as a frame hands it back.
std::wstring Parameters(const std::wstring& tag, const std::wstring& address,
                        const std::vector<std::wstring>& exported = {}) {
    // The names of variables stand in double quotes so that a name with an apostrophe, such as
    // it's, stays well-formed. Tag and address go into single-quoted attributes as they are, so
    // they must hold no apostrophe, but may hold character references such as &#9;.
    std::wstring variables;
    for (const std::wstring& name : exported)
        variables += L"<fdt:DtmVariable name=\"" + name + L"\"/>";
    // Without names the whole ExportedVariables element is left out, rather than written empty.
    if (!exported.empty())
        variables = L"<ExportedVariables><fdt:DtmVariables name='DTM Variables'>" + variables +
                    L"</fdt:DtmVariables></ExportedVariables>";
    return L"<FDT xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<DtmDevice fdt:tag='" +
           tag + L"'><BusInformation><SlaveAddress slaveAddress='" + address + L"'/></BusInformation>" +
           variables + L"</DtmDevice></FDT>";
}

// The helpers run their calls to the DTM inside OnFrame and turn the result into a plain text or
// HRESULT, which the test then compares outside of it. Counts of events and container calls cover
// everything since the frame was made, so tests take a count before a step and compare with it
// afterwards.
class DtmCoreFrameCalls : public DtmCoreOnFrame {
protected:
    // A text answer: the text, "<null>" for a null text, or "fails".
    std::wstring Text(const std::function<HRESULT(BSTR*)>& call) {
        // The HRESULT is looked at first, and a null text is told apart from an empty one: a
        // refused call gives "<null>", while a successful empty answer would give "". The Bstr
        // lives and ends inside OnFrame; only the copy leaves it.
        std::wstring answer;
        OnFrame([&] {
            Bstr text;
            const HRESULT hr = call(text.Put());
            answer = FAILED(hr) ? L"fails" : text.IsNull() ? L"<null>" : text.Str();
        });
        return answer;
    }
    // A flag answer as Ask gives it, through any interface of the DTM.
    template <class I> std::wstring Flag(const std::function<HRESULT(I&, VARIANT_BOOL*)>& call) {
        std::wstring answer;
        OnFrame([&] {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). Only an exact VARIANT_TRUE
            // becomes "TRUE", so a flag the call leaves alone or sets to 1 cannot pass for
            // agreement; it reads "FALSE".
            VARIANT_BOOL result = 7;
            const HRESULT hr = call(*m_object.As<I>().Get(), &result);
            answer = FAILED(hr) ? L"fails" : result == VARIANT_TRUE ? L"TRUE" : L"FALSE";
        });
        return answer;
    }
    // The HRESULT of a call with a null out pointer.
    HRESULT WithNullResult(const std::function<HRESULT()>& call) {
        // Starts as S_OK, so the E_POINTER the tests expect can only come from the call itself.
        HRESULT hr = S_OK;
        OnFrame([&] { hr = call(); });
        return hr;
    }
    template <class I> I& Get() {
        // The smart pointer from As ends with this statement; the reference stays good only while
        // m_object holds the DTM. The object must implement I, as there is no check for null here.
        // Callers use it inside OnFrame.
        I* found = m_object.As<I>().Get();
        return *found; // the object keeps its own references
    }

    std::wstring SetLanguage(LONG language) {
        return Flag<IDtm>([&](IDtm& dtm, VARIANT_BOOL* result) { return dtm.SetLanguage(language, result); });
    }
    std::wstring GetFunctions() {
        return Text([&](BSTR* text) { return Get<IDtm>().GetFunctions(Bstr(kEngineering).Get(), text); });
    }
    std::wstring Invoke(const std::wstring& functionId) {
        // "I1" is the invoke id of the request. The tests using this helper expect refusals, after
        // which no OnInvokedFunctionFinished event may arrive.
        return Flag<IDtm>([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.InvokeFunctionRequest(Bstr(L"I1").Get(), Bstr(FunctionCall(functionId)).Get(), result);
        });
    }
    std::wstring GetParameters() {
        return Text([&](BSTR* text) { return Get<IDtmParameter>().GetParameters(nullptr, text); });
    }
    std::wstring SetParameters(const std::wstring& document) {
        return Flag<IDtmParameter>([&](IDtmParameter& dtm, VARIANT_BOOL* result) {
            return dtm.SetParameters(nullptr, Bstr(document).Get(), result);
        });
    }
    std::wstring Identification(const std::wstring& deviceType, const std::wstring& protocol) {
        return Text([&](BSTR* text) {
            return Get<IDtmInformation2>().GetDeviceIdentificationInformation(Bstr(deviceType).Get(),
                                                                              Bstr(protocol).Get(), text);
        });
    }
    HRESULT LockEvent(bool lock, const wchar_t* systemTag) {
        HRESULT hr = E_FAIL;
        OnFrame([&] {
            IFdtEvents& events = Get<IFdtEvents>();
            // Unlike Flag, this insists on the flag's exact value: an unlock that leaves the 7 or
            // answers anything but VARIANT_FALSE turns into E_UNEXPECTED. S_OK from an unlock thus
            // means both that the call succeeded and that it wrote VARIANT_FALSE.
            VARIANT_BOOL unlocked = 7;
            hr = lock ? events.OnLockDataSet(Bstr(systemTag).Get(), Bstr(L"other").Get())
                      : events.OnUnlockDataSet(Bstr(systemTag).Get(), Bstr(L"other").Get(), &unlocked);
            if (!lock && unlocked != VARIANT_FALSE)
                hr = E_UNEXPECTED;
        });
        return hr;
    }
    std::wstring Config() {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.Config(Bstr(test::kUserInformation).Get(), result);
        });
    }
    // The data set as the frame has just saved it.
    void Save() {
        // A failed ASSERT_EQ returns from the lambda only: the save is skipped and the failure
        // recorded, but the calling test runs on.
        OnFrame([&] {
            ComPtr<IStream> stream;
            ASSERT_EQ(CreateMemoryStream(stream.Put()), S_OK);
            m_core->GetPersistenceManager().Save(stream.Get(), true);
        });
    }
    // Puts the core into the state directly, so a test needs none of the frame's calls that would
    // lead there.
    void SetState(EDTMState state) {
        OnFrame([&] { m_core->SetState(state, true, L""); });
    }

    std::size_t Events(const std::wstring& method) {
        return static_cast<std::size_t>(std::ranges::count_if(
            m_frame->Events(), [&](const fixtures::FrameEvent& event) { return event.method == method; }));
    }
    std::vector<std::wstring> ErrorMessages() {
        // The messages keep the order of the events, so back() is the latest one. A test checks
        // the size first, because back() on an empty list is undefined.
        std::vector<std::wstring> messages;
        for (const fixtures::FrameEvent& event : m_frame->Events())
            if (event.method == L"OnErrorMessage")
                messages.push_back(event.second);
        return messages;
    }
    // The container's data-set calls from the one numbered `from` on, as
    // "Lock", "Unlock" and "Save".
    std::wstring DataSetCalls(std::size_t from = 0) {
        // Calls of other methods are skipped in the text but still counted by `from`, so the start
        // must be taken from the size of the container's whole call list. LockDataSet,
        // SaveRequest, UnlockDataSet from there on give "Lock Save Unlock".
        static const std::map<std::wstring, std::wstring> kShort = {
            {L"LockDataSet", L"Lock"}, {L"UnlockDataSet", L"Unlock"}, {L"SaveRequest", L"Save"}};
        const std::vector<fixtures::ContainerCall> all = m_frame->Container().Calls();
        std::wstring calls;
        for (std::size_t index = from; index < all.size(); ++index)
            if (const auto found = kShort.find(all[index].method); found != kShort.end())
                calls += (calls.empty() ? L"" : L" ") + found->second;
        return calls;
    }
};

// ---------------------------------------------------------------------------
// Language and functions

TEST_F(DtmCoreFrameCalls, ChangesTheLanguageOnceAndOnlyWhereItIsAllowed) {
    // Written before Create, so that the texts are in place when the DTM is made. GREETING has a
    // different text in each language, which shows whether the texts change along with the
    // language number.
    m_install.Write("NLS/Language.xml",
                    "<Texts><languages><language lcid='1033' code='en'/><language lcid='1031' code='de'/>"
                    "</languages><entry key='GREETING'><locale code='en'>Hello</locale>"
                    "<locale code='de'>Hallo</locale></entry></Texts>");
    ASSERT_TRUE(Create());
    Configure();
    const LogCapture capture;
    const std::size_t before = Events(L"OnFunctionChanged");
    // 1033 is accepted without an event, as nothing changes for the frame. Of the two requests for
    // 1031 below only the first changes something, so the count rises by exactly one.
    EXPECT_EQ(SetLanguage(1033), L"TRUE");
    EXPECT_EQ(Events(L"OnFunctionChanged"), before);
    EXPECT_EQ(SetLanguage(1031), L"TRUE");
    EXPECT_EQ(SetLanguage(1031), L"TRUE");
    EXPECT_EQ(Events(L"OnFunctionChanged"), before + 1);
    std::wstring language;
    OnFrame([&] { language = m_core->GetLanguage() + L" " + GetLanguageText(L"GREETING"); });
    EXPECT_EQ(language, L"1031 Hallo");

    // In Online the request is refused: the answer is FALSE, the language stays 1031 and the log
    // names the state machine as the reason.
    SetState(EDTMState::Online);
    EXPECT_EQ(SetLanguage(1033), L"FALSE");
    OnFrame([&] { language = m_core->GetLanguage(); });
    EXPECT_EQ(language, L"1031");
    EXPECT_TRUE(capture.Contains(L"Operation rejected by the state machine")) << capture.Text();
    EXPECT_EQ(WithNullResult([&] { return Get<IDtm>().SetLanguage(1031, nullptr); }), E_POINTER);
}

TEST_F(DtmCoreFrameCalls, FiltersTheFunctionsDocumentOnlyAfterAFailedValidation) {
    const LogCapture capture(L"3"); // before the DTM configures the logger; the filter reports at 3
    ASSERT_TRUE(Create());
    EXPECT_EQ(GetFunctions(), L"<null>"); // refused before InitNew
    Configure();
    OnFrame([&] { m_core->SetFdtVersion(0); }); // a frame of FDT 1.2: its filter rewrites
    const std::wstring valid = GetFunctions();
    EXPECT_NE(valid.find(L"functionId=\"10\""), std::wstring::npos) << valid;
    // The capture has been running since before Create, so this also proves that nothing earlier
    // logged a faulty functions document. The same text, looked for again after the schema is
    // replaced, must then come from the second GetFunctions.
    EXPECT_FALSE(capture.Contains(L"in FunctionsDocument")) << capture.Text();
    EXPECT_EQ(WithNullResult([&] { return Get<IDtm>().GetFunctions(nullptr, nullptr); }), E_POINTER);

    // A frame whose functions schema refuses every document: the second
    // validation, after the filter, fails too, and the frame still receives
    // the document.
    const test::InstalledSchemas refusing(
        {{L"x-schema:DTMFunctionsSchema.xml",
          L"<Schema name='DTMFunctionsSchema' xmlns='urn:schemas-microsoft-com:xml-data'>"
          L"<ElementType name='FDT' content='empty' model='closed'/></Schema>"}});
    EXPECT_EQ(GetFunctions(), valid); // the filter finds nothing of FDT 1.2.1 in it
    // The replaced schema is a closed model with empty content, so a document with any child
    // element or undeclared attribute fails against it. The failure is logged, yet the frame got
    // the same text as before.
    EXPECT_TRUE(capture.Contains(L"in FunctionsDocument")) << capture.Text();
    EXPECT_TRUE(capture.Contains(L"Invalid XML format")) << capture.Text();
}

TEST_F(DtmCoreFrameCalls, InvokesNoUserInterfaceAndNoUnknownFunction) {
    ASSERT_TRUE(Create());
    Configure();
    SetState(EDTMState::Online);
    ASSERT_NE(GetFunctions(), L"<null>"); // the availability of the functions is read here
    const LogCapture capture;
    // Function 3 exists but is opened as a user interface, and 77 does not exist. Both answer
    // FALSE with different log texts, and neither may report a finished function to the frame.
    EXPECT_EQ(Invoke(L"3"), L"FALSE");
    EXPECT_TRUE(capture.Contains(L"3 (is user interface!)")) << capture.Text();
    EXPECT_EQ(Invoke(L"77"), L"FALSE");
    EXPECT_TRUE(capture.Contains(L"Function not found")) << capture.Text();
    EXPECT_EQ(Events(L"OnInvokedFunctionFinished"), 0u);
    // The id is a known one, 2, so the missing result pointer is what the call has to report, not
    // an unknown function.
    EXPECT_EQ(WithNullResult([&] {
                  return Get<IDtm>().InvokeFunctionRequest(Bstr(L"I1").Get(), Bstr(FunctionCall(L"2")).Get(),
                                                           nullptr);
              }),
              E_POINTER);
}

TEST_F(DtmCoreFrameCalls, StoresThePrivateDialogFlagAndTheGuiLabel) {
    ASSERT_TRUE(Create());
    const LogCapture capture;
    // Returns the flag answer only. Whether the label was kept is read from the core at the end of
    // the test, after the dialog flag has been changed several times.
    const auto label = [&](const wchar_t* text) {
        return Flag<IDtm2>([&](IDtm2& dtm, VARIANT_BOOL* result) {
            return dtm.SetSystemGuiLabel(Bstr(text).Get(), result);
        });
    };
    EXPECT_EQ(label(L"early"), L"FALSE"); // Up
    EXPECT_TRUE(capture.Contains(L"IDtm2::SetSystemGuiLabel")) << capture.Text();
    Configure();
    EXPECT_EQ(label(L"Station 4"), L"TRUE");

    struct Case {
        VARIANT_BOOL enabled;
        bool stored;
    };
    // The expected values alternate, so a call that stores nothing is noticed in the next case. 1
    // is no VARIANT_TRUE and must be stored as false, although the call itself still answers TRUE.
    for (const Case c :
         {Case{VARIANT_TRUE, true}, Case{1, false}, Case{VARIANT_TRUE, true}, Case{0, false}}) {
        EXPECT_EQ(Flag<IDtm>([&](IDtm& dtm, VARIANT_BOOL* result) {
                      return dtm.PrivateDialogEnabled(c.enabled, result);
                  }),
                  L"TRUE");
        // Starts as the opposite of what is expected, so the check passes only if the value was
        // really read from the core.
        bool stored = !c.stored;
        OnFrame([&] { stored = m_core->IsPrivateDialogEnabled(); });
        EXPECT_EQ(stored, c.stored) << c.enabled;
    }
    std::wstring stored;
    OnFrame([&] { stored = m_core->GetSystemGuiLabel(); });
    EXPECT_EQ(stored, L"Station 4");
}

// ---------------------------------------------------------------------------
// Identification

TEST_F(DtmCoreFrameCalls, TellsTheFrameWhyAnIdentificationIsMissingOrDoubtful) {
    const LogCapture capture; // before the DTM configures the logger
    ASSERT_TRUE(Create());
    Configure();
    // The frame's schema folder; the DTM finds a protocol's schemas in a subfolder named after the
    // protocol id.
    const std::filesystem::path schemas(m_frame->Container().SchemaFolder());
    const std::wstring ours = DeviceTypeWithProtocol(test::kCoreDeviceTypeName);
    const std::wstring answer = std::wstring(L"<Identification protocol='") + kProtocol + L"'/>";
    struct Case {
        const char* name;
        std::wstring deviceType, protocol;
        // True creates the protocol's folder before the call. It is not removed again, so the case
        // without a schema has to stand before the cases that create it.
        bool schemaFolder;
        std::wstring identification; // the branding's answer; empty: its own
        std::wstring result, message;
    };
    // The first two cases are refusals and give a null text. The next two are only doubtful: the
    // frame still gets the identification, even the malformed "<Identification", together with an
    // error message. The last one gives the text and no message.
    const Case cases[] = {
        {"protocol not offered", ours, L"{0}", false, L"", L"<null>", L"Protocol is not supported"},
        {"device type not ours", DeviceTypeWithProtocol(L"Unknown transmitter"), kProtocol, false, L"",
         L"<null>", L"Device type not supported"},
        {"no protocol schema", ours, kProtocol, false, L"", answer, L"Protocol specific schema not found"},
        {"invalid identification", ours, kProtocol, true, L"<Identification", L"<Identification",
         L"Invalid XML format"},
        {"valid", ours, kProtocol, true, L"", answer, L""},
    };
    for (const Case& c : cases) {
        if (c.schemaFolder)
            std::filesystem::create_directories(schemas / kProtocol);
        // The branding reads this member without taking the log's lock, so it is written on the
        // frame's side, where the identification call is made as well.
        OnFrame([&] { m_parts->identification = c.identification; });
        const std::size_t before = ErrorMessages().size();
        EXPECT_EQ(Identification(c.deviceType, c.protocol), c.result) << c.name;
        const std::vector<std::wstring> messages = ErrorMessages();
        // Exactly one message for each faulty case and none for the valid one. It is an ASSERT
        // because the check below reads messages.back().
        ASSERT_EQ(messages.size(), before + (c.message.empty() ? 0 : 1)) << c.name;
        if (!c.message.empty()) {
            EXPECT_NE(messages.back().find(c.message), std::wstring::npos)
                << c.name << " " << messages.back();
        }
    }
    // The invalid identification is also logged, as a warning, while the unsupported protocol is
    // told to the frame only and must not turn up in the log.
    EXPECT_TRUE(LoggedAt(capture, LogLevel::Warning, L"Invalid XML format")) << capture.Text();
    EXPECT_FALSE(capture.Contains(L"Protocol is not supported")) << capture.Text();
    EXPECT_EQ(WithNullResult([&] {
                  return Get<IDtmInformation2>().GetDeviceIdentificationInformation(
                      Bstr(ours).Get(), Bstr(kProtocol).Get(), nullptr);
              }),
              E_POINTER);
}

// ---------------------------------------------------------------------------
// Parameter document

TEST_F(DtmCoreFrameCalls, ReturnsTheParameterDocumentOnlyWhereItIsAllowed) {
    const LogCapture capture(L"5"); // before the DTM configures the logger
    ASSERT_TRUE(Create());
    Run(); // no parameter document yet
    EXPECT_EQ(GetParameters(), L"<null>");
    // Config gives the DTM its parameter document, which Run alone did not. The slave address in
    // it is still 0, as nobody has set one.
    Config();
    const std::wstring document = GetParameters();
    EXPECT_NE(document.find(L"x-schema:DTMParameterSchema.xml"), std::wstring::npos) << document;
    EXPECT_NE(document.find(L"slaveAddress=\"0\""), std::wstring::npos) << document;
    EXPECT_TRUE(capture.Contains(L"Returned parameter document")) << capture.Text();
    EXPECT_EQ(WithNullResult([&] { return Get<IDtmParameter>().GetParameters(nullptr, nullptr); }),
              E_POINTER);
}

TEST_F(DtmCoreFrameCalls, TakesOverAParameterDocumentUnderTheDataSetLock) {
    // Set before Create, as the log's members for the model require. The second name has an
    // apostrophe, so that the search for known variables is tried with a quote in a name.
    m_parts->exportedVariables = {L"PV", L"it's"};
    ASSERT_TRUE(Create());
    Configure();
    const std::wstring tag = test::kCoreDeviceTypeName;
    ASSERT_EQ(SetParameters(Parameters(tag, L"0", {L"PV"})), L"FALSE"); // own document not filled yet
    // This call makes the model export PV and it's into the DTM's own document. A document naming
    // PV, refused just before, is therefore acceptable from here on.
    ASSERT_NE(GetParameters(), L"<null>");
    struct Case {
        const char* name;
        std::wstring document;
        // "-1" is VARIANT_TRUE, the lock is granted; "0" is VARIANT_FALSE, the frame refuses it.
        std::wstring lockAnswer; // the frame's answer to LockDataSet
        std::wstring result, dataSetCalls;
        // The state expected after the call, which each case starts from 0: it becomes 1 only
        // where the tag or the address really changed.
        std::int32_t dataSetState;
        std::wstring message, logged;
    };
    // Expected for SV, which was not exported, and for x' or '1'='1. Pasted into an XPath
    // condition in single quotes, the latter would make the condition true for every variable, so
    // it must be compared as one whole name.
    const std::wstring unknown = L"Unknown exported variable detected";
    // The order matters, as each accepted document becomes the one the next is compared with. "new
    // address" repeats the tag PT-101 of the case before it, so the address, 0 to 7, is its only
    // change. A text that is not well-formed is refused before the lock, while an empty one is
    // refused only under it.
    const Case cases[] = {
        {"not well-formed", L"<FDT", L"-1", L"FALSE", L"", 0, L"", L"Invalid XML format"},
        {"lock refused", Parameters(tag, L"0"), L"0", L"FALSE", L"Lock", 0, L"", L""},
        {"empty", L"", L"-1", L"FALSE", L"Lock Unlock", 0, L"", L"Invalid XML format"},
        {"other namespace", L"<FDT xmlns='x-schema:DTMInformationSchema.xml'/>", L"-1", L"FALSE",
         L"Lock Unlock", 0, L"", L"Invalid XML format"},
        {"unknown variable", Parameters(tag, L"0", {L"PV", L"SV"}), L"-1", L"FALSE", L"Lock Unlock", 0,
         unknown, L"Unknown Parameter"},
        {"query in a name", Parameters(tag, L"0", {L"x' or '1'='1"}), L"-1", L"FALSE", L"Lock Unlock", 0,
         unknown, L"Unknown Parameter"},
        // The hook stores tag and address again, so the last unlock asks
        // for a save; the data-set state stays.
        {"quote in a name", Parameters(tag, L"0", {L"PV", L"it's"}), L"-1", L"TRUE", L"Lock Save Unlock", 0,
         L"", L""},
        {"nothing changed", Parameters(tag, L"0"), L"-1", L"TRUE", L"Lock Save Unlock", 0, L"", L""},
        // A change: a save request under the call's lock, and again at its last unlock.
        {"new tag", Parameters(L"PT-101", L"0", {L"PV"}), L"-1", L"TRUE", L"Lock Save Save Unlock", 1, L"",
         L""},
        {"new address", Parameters(L"PT-101", L"7"), L"-1", L"TRUE", L"Lock Save Save Unlock", 1, L"", L""},
    };
    for (const Case& c : cases) {
        const LogCapture capture;
        m_frame->Container().Script(L"LockDataSet", S_OK, c.lockAnswer);
        // Resets what an earlier case may have changed. Without this and the save after it, the
        // state 1 left by "new tag" would carry over into "new address".
        OnFrame([&] { m_core->SetDataSetState(0); });
        Save();
        // Taken after Save, so that only the container calls made by SetParameters itself are
        // compared.
        const std::size_t calls = m_frame->Container().Calls().size();
        const std::size_t messages = ErrorMessages().size();
        const std::size_t imports = std::ranges::count(m_parts->Calls(), std::wstring(L"Import"));
        EXPECT_EQ(SetParameters(c.document), c.result) << c.name;
        EXPECT_EQ(DataSetCalls(calls), c.dataSetCalls) << c.name;
        // -1 is none of the expected states, so the comparison needs a value read from the core.
        std::int32_t state = -1;
        OnFrame([&] { state = m_core->GetDataSetState(); });
        EXPECT_EQ(state, c.dataSetState) << c.name;
        const std::vector<std::wstring> frameMessages = ErrorMessages();
        ASSERT_EQ(frameMessages.size(), messages + (c.message.empty() ? 0 : 1)) << c.name;
        if (!c.message.empty()) {
            EXPECT_NE(frameMessages.back().find(c.message), std::wstring::npos) << c.name;
        }
        const std::size_t importsNow = std::ranges::count(m_parts->Calls(), std::wstring(L"Import"));
        // The model imports once for each document taken over, also when nothing changed in it,
        // and not at all for a refused one.
        EXPECT_EQ(importsNow - imports, c.result == L"TRUE" ? 1u : 0u) << c.name;
        if (!c.logged.empty()) {
            EXPECT_TRUE(capture.Contains(c.logged)) << c.name << capture.Text();
        }
    }
    // The lock is granted again, so that a refused lock cannot be what ends the call below.
    m_frame->Container().Script(L"LockDataSet", S_OK, L"-1");
    EXPECT_EQ(WithNullResult([&] {
                  return Get<IDtmParameter>().SetParameters(nullptr, Bstr(Parameters(tag, L"0")).Get(),
                                                            nullptr);
              }),
              E_POINTER);
}

// A refused slave address tells the frame the field, its value and what a
// polling address is, after the texts it always gets; white space around the
// number is skipped as the conversions skip it.
TEST_F(DtmCoreFrameCalls, TellsTheFrameWhyASlaveAddressIsRefused) {
    ASSERT_TRUE(Create());
    Configure();
    // 64 is the first number above the range and 63 the last one within it. "-1" and "+5" fail for
    // their form, not their range, since no sign is accepted. The references &#9; and &#10; reach
    // the DTM as a real tab and line feed, because XML does not turn characters written that way
    // into spaces.
    const struct {
        const wchar_t* address; // as written in the document
        const wchar_t* fault;   // none: taken
        const wchar_t* value;   // as the reason shows it
    } cases[] = {
        {L"64", L"Value is out of range", L"64"},
        {L"255", L"Value is out of range", L"255"},
        {L"-1", L"Input format is not valid", L"-1"},
        {L"+5", L"Input format is not valid", L"+5"},
        {L"0x5", L"Input format is not valid", L"0x5"},
        {L"5 5", L"Input format is not valid", L"5 5"},
        {L"5,0", L"Input format is not valid: use \".\" as the decimal separator", L"5,0"},
        {L"", L"Input is empty", L""},
        {L" 5", nullptr, nullptr},
        {L"5 ", nullptr, nullptr},
        {L"&#9;5&#10;", nullptr, nullptr},
        {L"0", nullptr, nullptr},
        {L"63", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::string shown = testing::PrintToString(std::wstring(c.address));
        m_frame->Container().Script(L"LockDataSet", S_OK, L"-1");
        const std::size_t before = ErrorMessages().size();
        // The tag is the same in all cases, so only the address decides between FALSE and TRUE. "
        // 5" and "5 " both mean 5, and the repeated value is accepted too.
        EXPECT_EQ(SetParameters(Parameters(L"PT-1", c.address)), c.fault ? L"FALSE" : L"TRUE") << shown;
        const std::vector<std::wstring> messages = ErrorMessages();
        ASSERT_EQ(messages.size(), before + (c.fault ? 1 : 0)) << shown;
        if (c.fault) {
            // The whole text is compared, not a part of it. For "64" it ends in: Value is out of
            // range: slaveAddress="64"; a HART polling address is a whole number from 0 to 63.
            EXPECT_EQ(messages.back(), L"New parameter document is not accepted by user: \r\n"
                                       L"Catched standard C++ exception\r\n" +
                                           std::wstring(c.fault) + L": slaveAddress=\"" + c.value +
                                           L"\"; a HART polling address is a whole number from 0 to 63")
                << shown;
        }
    }
}

TEST_F(DtmCoreFrameCalls, RefusesAParameterDocumentOfAnObserverBeforeAnythingElse) {
    const LogCapture capture; // before the DTM configures the logger
    ASSERT_TRUE(Create());
    // Run instead of Configure: the DTM is then used by an observer, who may not change
    // parameters.
    Run();
    EXPECT_EQ(SetParameters(Parameters(L"PT-1", L"0")), L"FALSE");
    // The document itself is acceptable, so the user level is the only reason to refuse it. It
    // must be checked before the state machine and before the lock, hence no state message and no
    // data-set call.
    EXPECT_TRUE(LoggedAt(capture, LogLevel::Warning, L"User level = observer")) << capture.Text();
    EXPECT_FALSE(capture.Contains(L"Operation rejected by the state machine")) << capture.Text();
    EXPECT_EQ(DataSetCalls(), L"");
}

// ---------------------------------------------------------------------------
// Frame events

TEST_F(DtmCoreFrameCalls, HonoursLockEventsForItsOwnSystemTagOnly) {
    ASSERT_TRUE(Create());
    // Taken in every state; before Environment the DTM has no system tag of its own.
    EXPECT_EQ(LockEvent(true, L""), S_OK);
    Configure();
    const std::wstring document = Parameters(L"PT-1", L"0");
    // The lock event taken before Configure still holds, although the DTM had no tag then. The
    // document is refused without even asking the container for the lock.
    EXPECT_EQ(SetParameters(document), L"FALSE");
    EXPECT_EQ(DataSetCalls(), L"");

    struct Case {
        bool lock;
        const wchar_t* systemTag;
        const wchar_t* setParameters;
    };
    // The cases build on each other and start locked. OTHER's unlock leaves the lock, the empty
    // tag ends it, TAG locks twice and a single unlock frees it again; OTHER's lock at the end
    // does not matter to this DTM.
    const Case cases[] = {
        {false, L"OTHER", L"FALSE"}, // another DTM's event changes nothing
        {false, L"", L"TRUE"},       // an empty tag means this DTM
        {true, L"TAG", L"FALSE"},    {true, L"TAG", L"FALSE"},
        {false, L"TAG", L"TRUE"}, // not counted: one unlock ends two locks
        {true, L"OTHER", L"TRUE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LockEvent(c.lock, c.systemTag), S_OK);
        EXPECT_EQ(SetParameters(document), c.setParameters);
    }
    HRESULT events[3] = {};
    OnFrame([&] {
        IFdtEvents& frameEvents = Get<IFdtEvents>();
        // The missing result pointer is reported as E_POINTER; the two change events after it are
        // simply accepted.
        events[0] = frameEvents.OnUnlockDataSet(Bstr(L"TAG").Get(), nullptr, nullptr);
        events[1] = frameEvents.OnChildParameterChanged(Bstr(L"CHILD").Get());
        events[2] = frameEvents.OnParameterChanged(Bstr(L"TAG").Get(), Bstr(L"/").Get());
    });
    EXPECT_EQ(events[0], E_POINTER);
    EXPECT_EQ(events[1], S_OK);
    EXPECT_EQ(events[2], S_OK);
}

// ---------------------------------------------------------------------------
// Channels and user-interface information

TEST_F(DtmCoreFrameCalls, HandsOutItsProcessChannelsAsOneCollection) {
    // The model adds its channels at its start, so the number must be set before that. 6 gives
    // PV0_Id to PV5_Id.
    m_parts->processChannels = 6;
    ASSERT_TRUE(Create());
    // GetChannels must succeed in every state; a DTM that is not configured yet answers with S_OK
    // and a null collection.
    const auto channels = [&] {
        ComPtr<IUnknown> collection;
        OnFrame([&] { EXPECT_EQ(Get<IDtmChannel>().GetChannels(collection.Put()), S_OK); });
        return collection;
    };
    EXPECT_EQ(channels(), nullptr); // Up
    Configure();
    ComPtr<IUnknown> first = channels();
    ComPtr<IUnknown> second = channels();
    ASSERT_NE(first, nullptr);
    // The same pointer twice: the DTM keeps one collection and does not build a new one for each
    // call.
    EXPECT_EQ(first.Get(), second.Get());
    LONG count = 0;
    OnFrame([&] { EXPECT_EQ(first.As<IChannelDictionary>()->GetCount(&count), S_OK); });
    EXPECT_EQ(count, 6);
    EXPECT_EQ(WithNullResult([&] { return Get<IDtmChannel>().GetChannels(nullptr); }), E_POINTER);
    // Releases both references on the frame's side; otherwise they would end on the test's own
    // thread when the test returns.
    OnFrame([&] {
        first = nullptr;
        second = nullptr;
    });
}

TEST_F(DtmCoreFrameCalls, NamesTheUserInterfaceOfEachFunction) {
    // Made-up class ids that differ in their first digit only, so that a mix-up of two controls
    // shows.
    const std::map<std::wstring, std::wstring> registered = {
        {L"ZelmarOfflineUI.UICtrl", L"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}"},
        {L"ZelmarOnlineUI.UICtrl", L"{1A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}"},
        {L"Tamsel.UICtrl", L"{2A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}"},
    };
    ASSERT_TRUE(Create());
    const auto progId = [&](const std::wstring& id) {
        return Text([&](BSTR* text) {
            return Get<IDtmActiveXInformation>().GetActiveXProgId(Bstr(FunctionCall(id)).Get(), text);
        });
    };
    const auto guid = [&](const std::wstring& id) {
        return Text([&](BSTR* text) {
            return Get<IDtmActiveXInformation>().GetActiveXGuid(Bstr(FunctionCall(id)).Get(), text);
        });
    };
    EXPECT_EQ(progId(L"2"), L"<null>"); // Up
    Configure();
    const LogCapture capture;
    // Not registered yet, so the class id of function 10 cannot be found: the answer is null and
    // the log names the ProgId as the reason. This has to run before the loop below registers it.
    EXPECT_EQ(guid(L"10"), L"<null>");
    EXPECT_TRUE(capture.Contains(L"The ActiveX ProgId is not valid")) << capture.Text();
    for (const auto& [name, classId] : registered) {
        RegistryKey key;
        // A class id is looked up as the default value of the CLSID key below the ProgID.
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, name + L"\\CLSID"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(L"", classId), ERROR_SUCCESS);
    }
    const std::pair<const wchar_t*, const wchar_t*> functions[] = {
        {L"2", L"ZelmarOfflineUI.UICtrl"}, {L"3", L"ZelmarOnlineUI.UICtrl"}, {L"10", L"Tamsel.UICtrl"}};
    for (const auto& [id, name] : functions) {
        EXPECT_EQ(progId(id), name);
        const std::wstring classId = guid(id);
        // The registry holds the id in braces, 38 characters, and the DTM hands it out without
        // them: 32 digits and 4 hyphens are 36.
        EXPECT_EQ(classId.size(), 36u) << classId;
        EXPECT_EQ(L"{" + classId + L"}", registered.at(name));
    }
    // An unknown number and an id that is no number both end in a null text, not in a failed call.
    EXPECT_EQ(progId(L"77"), L"<null>");
    EXPECT_EQ(progId(L"x"), L"<null>");
    EXPECT_TRUE(capture.Contains(L"Function not found")) << capture.Text();
    EXPECT_EQ(WithNullResult([&] {
                  return Get<IDtmActiveXInformation>().GetActiveXGuid(Bstr(FunctionCall(L"2")).Get(),
                                                                      nullptr);
              }),
              E_POINTER);
}

} // namespace
