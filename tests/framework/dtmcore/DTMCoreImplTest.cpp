// The DTM core object: its settings, logging and language, its hooks and
// items, and its request queue with the release of the communication.
#include "framework/dtmcore/DTMCoreImpl.h"

#include "DTMCoreTestBase.h"
#include "fixtures/TestControl.h"
#include "framework/core/UIManager.h"
#include "framework/dtmdata/DTMParameterDocument.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Variant.h"
#include "platform/fdt/IDtmActiveXControl.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace {

using test::CoreParameterDocument;
using test::CorePartsLog;
using test::DtmCoreOnFrame;
using test::Logged;

// The entries go in unescaped, so a caller must write them as valid XML itself: an ampersand in a
// value has to be given as &amp;.
std::string Settings(const std::string& entries) {
    return "<?xml version='1.0'?><configuration><appSettings>" + entries + "</appSettings></configuration>";
}

// ---------------------------------------------------------------------------
// Settings

TEST(DtmCoreSettings, AreReadUntilTheFirstFailure) {
    // The two defaults are what a file that does not set these entries leaves behind, so a row
    // names a proposal or a reply time-out only where it expects something else.
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no settings file
        std::wstring level, fileName, truncate;
        std::uint32_t interval;
        std::wstring proposal = L"3C-A7-5E-19";
        std::uint32_t replyTimeout = 0; // 0: the HART access's own
    };
    // This entry is complete, so the rows that start with it get past the logger and can fail only
    // at the interval behind it. The doubled backslash is C++ escaping; the file holds a single
    // one.
    const std::string logger = "<add key='Logger' LogLevel='3' LogFilename='Logs\\dtm.log' Truncate='1'/>";
    // The interval is passed as text, not as a number, so that rows can also write values that are
    // no valid number.
    const auto interval = [](const std::string& value) {
        return "<add key='CyclicParameterReading' TimeInterval='" + value + "'/>";
    };
    // Values read before a failure stay and those after it keep their defaults. In "no Truncate"
    // the level 3 and the name a.log survive, but the valid interval 5 behind them is not reached
    // and 10000 remains. A missing entry is no failure: the proposal and time-out rows have no
    // logger and are still read. The interval has to fit 32 bits, so 4294967295 is taken and
    // 4294967296 falls back to 10000. A sign, a leading space or a comma makes the reply time-out
    // invalid and leaves it at 0.
    const Case cases[] = {
        {"no file", std::nullopt, L"", L"", L"", 10000},
        {"not well-formed", "<configuration><add key='Logger'", L"", L"", L"", 10000},
        {"all entries",
         Settings(logger + interval("2500") + "<add key='ProtectCodeProposal' value='01-02-03-04'/>"), L"3",
         L"Logs\\dtm.log", L"1", 2500, L"01-02-03-04"},
        {"largest interval", Settings(logger + interval("4294967295")), L"3", L"Logs\\dtm.log", L"1",
         4294967295u},
        {"no Truncate", Settings("<add key='Logger' LogLevel='3' LogFilename='a.log'/>" + interval("5")),
         L"3", L"a.log", L"", 10000},
        {"negative interval", Settings(logger + interval("-1")), L"3", L"Logs\\dtm.log", L"1", 10000},
        {"letter in interval", Settings(logger + interval("1a")), L"3", L"Logs\\dtm.log", L"1", 10000},
        {"empty interval", Settings(logger + interval("")), L"3", L"Logs\\dtm.log", L"1", 10000},
        {"interval too large", Settings(logger + interval("4294967296")), L"3", L"Logs\\dtm.log", L"1",
         10000},
        {"empty proposal", Settings("<add key='ProtectCodeProposal' value=''/>"), L"", L"", L"", 10000, L""},
        {"reply time-out", Settings("<add key='ReplyTimeout' Milliseconds='8000'/>"), L"", L"", L"", 10000,
         L"3C-A7-5E-19", 8000},
        {"signed reply time-out", Settings("<add key='ReplyTimeout' Milliseconds='+8000'/>"), L"", L"", L"",
         10000},
        {"negative reply time-out", Settings("<add key='ReplyTimeout' Milliseconds=' -1'/>"), L"", L"", L"",
         10000},
        {"reply time-out with a comma", Settings("<add key='ReplyTimeout' Milliseconds='8,5'/>"), L"", L"",
         L"", 10000},
    };
    for (const Case& c : cases) {
        // Each row gets its own folder, so the "no file" row cannot find settings written for
        // another one.
        TempFolder install;
        if (c.file)
            install.Write("XML/DTMSettings.xml", *c.file);
        // Reading settings needs only the install folder, so the core is built with null for its
        // other two arguments and no frame is set up.
        CDTMCoreImpl core({nullptr, nullptr, Utf8ToWide(install.Path().string())});
        core.ReadSettings();
        // These checks do not end the loop, and the row's name in the message tells which case
        // failed.
        EXPECT_EQ(core.GetLogLevel(), c.level) << c.name;
        EXPECT_EQ(core.GetLogFileName(), c.fileName) << c.name;
        EXPECT_EQ(core.GetTruncate(), c.truncate) << c.name;
        EXPECT_EQ(core.GetCyclicTimeInterval(), c.interval) << c.name;
        EXPECT_EQ(core.GetProtectCodeProposal(), c.proposal) << c.name;
        EXPECT_EQ(core.GetReplyTimeout(), c.replyTimeout) << c.name;
    }
}

// An apostrophe would end a single-quoted XML attribute and a bare ampersand is not well-formed
// XML, so a path with both shows whether it survives any text it is put into on its way to the
// logger.
TEST_F(DtmCoreOnFrame, LogsIntoADataFolderNamedWithApostropheAndAmpersand) {
    TempFolder data;
    const std::filesystem::path folder = data.Path() / "it's & co";
    // The variable has to be set before Create, because the record looked for below is written
    // while the core is initialized.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    m_install.Write(
        "XML/DTMSettings.xml",
        Settings("<add key='Logger' LogLevel='5' LogFilename='Logs\\dtm &amp; co.log' Truncate='1'/>"));
    ASSERT_TRUE(Create());
    unsetenv("XDG_DATA_HOME");
    // Of the configured name only the last part counts: Logs\dtm & co.log is expected as dtm &
    // co.log directly in the DTMlogging folder. The &amp; of the settings file has become a plain
    // ampersand by then.
    const std::string records =
        TempFolder::Read(Utf8ToWide((folder / "Varnex" / "DTMlogging" / "dtm & co.log").string()));
    EXPECT_NE(records.find("CDTMBase::Initialize"), std::string::npos) << records;
}

// ---------------------------------------------------------------------------
// Language

TEST_F(DtmCoreOnFrame, LoadsAnotherLanguageAndFallsBackToEnglishForAnUnlistedOne) {
    // Only 1033 and 1031 are listed, which makes 2052 in the loop below the unlisted language.
    m_install.Write("NLS/Language.xml",
                    "<Texts><languages><language lcid='1033' code='en'/><language lcid='1031' code='de'/>"
                    "</languages><entry key='GREETING'><locale code='en'>Hello</locale>"
                    "<locale code='de'>Hallo</locale></entry></Texts>");
    ASSERT_TRUE(Create());
    // The capture has to exist before the languages are switched, or the error about the unlisted
    // one would be missed.
    const LogCapture capture;
    const auto controls = std::make_shared<fixtures::ControlLog>();
    std::wstring texts;
    OnFrame([&] {
        const ComPtr<IDtmActiveXControl> control = fixtures::CreateTestControl(controls, L"C");
        m_core->GetUIManager().RegisterControl(L"Test.Control", L"7", control.Get());
        // The text is fetched right after each switch, so it shows the language then in force. The
        // request for 2052 ends at 1033 with the English greeting, not at the German one that was
        // active before it.
        for (const wchar_t* language : {L"1033", L"1031", L"2052"}) {
            m_core->Callback_SetLanguage(language);
            texts += GetLanguageSupport().GetLanguage() + L":" + GetLanguageText(L"GREETING") + L" ";
        }
    });
    EXPECT_EQ(texts, L"1033:Hello 1031:Hallo 1033:Hello ");
    // Three requests are expected to give two notifications: one for the change to German and one
    // for the fallback to English. Waiting for both first keeps the comparison from seeing a
    // half-filled list.
    ASSERT_TRUE(controls->WaitForCalls(2));
    const std::wstring changed = L"C 1 <DTMInfo languageChanged='1'/>";
    EXPECT_EQ(controls->Notifications(), (std::vector<std::wstring>{changed, changed}));
    EXPECT_TRUE(Logged(capture, LogLevel::Error, L"Language is not supported")) << capture.Text();
}

// ---------------------------------------------------------------------------
// Hooks

TEST_F(DtmCoreOnFrame, AcceptsDeviceTypesByNameAndStartsTheDevicePartInOrder) {
    ASSERT_TRUE(Create());
    bool accepted[3] = {};
    OnFrame([&] {
        // The third name differs from the first only in the case of its first letter and must be
        // refused, so names are compared exactly.
        const wchar_t* names[] = {L"Test transmitter", L"Other transmitter", L"test transmitter"};
        for (int index = 0; index < 3; ++index) {
            CDeviceType offered(test::CoreDeviceType(names[index]), nullptr);
            accepted[index] = m_core->Callback_AcceptDeviceType(offered);
        }
    });
    EXPECT_TRUE(accepted[0]);
    EXPECT_TRUE(accepted[1]);
    EXPECT_FALSE(accepted[2]);

    Configure();
    // The whole list is compared, so an extra, missing or reordered call fails as well. The device
    // part is initialized first, then both documentation sections are handed over, and the value
    // age and polling address come last.
    EXPECT_EQ(m_parts->Calls(), (std::vector<std::wstring>{
                                    L"Initialize 1 ZelmarOfflineUI.UICtrl ZelmarOnlineUI.UICtrl",
                                    L"Documentation 2 1 Offline UI / offline section",
                                    L"Documentation 3 2 Online UI / online section",
                                    L"MaxValueAge 10",
                                    L"PollingAddress 0",
                                }));
    std::wstring information, context;
    GUID classId{};
    OnFrame([&] {
        information = m_core->GetInformationXML();
        context = m_core->GetLogContext();
        classId = m_core->Callback_GetClassID();
    });
    EXPECT_NE(information.find(L"classificationId=\"pressure\""), std::wstring::npos) << information;
    // The icon belongs to the device type that was not configured: the information covers the
    // supported types, not just the one in use.
    EXPECT_NE(information.find(L"/brand/Other transmitter.ico"), std::wstring::npos) << information;
    // Without a tag the log context is the name of the device type. Once a parameter document
    // brings a tag, that takes its place, as the next test shows.
    EXPECT_EQ(context, L"Test transmitter");
    EXPECT_EQ(classId, DTMCore::kClsid);
}

TEST_F(DtmCoreOnFrame, TakesTagAndPollingAddressFromTheParameterDocument) {
    ASSERT_TRUE(Create());
    Configure();
    bool changed[2] = {};
    std::wstring context;
    OnFrame([&] {
        // The same document is set twice. The result tells only whether something changed, so the
        // second call answers false, yet the polling address and the import still reach the device
        // part both times.
        test::CoreParameterDocument fifteen(L"15");
        changed[0] = m_core->Callback_SetParameters(fifteen);
        changed[1] = m_core->Callback_SetParameters(fifteen);
        context = m_core->GetLogContext();
    });
    EXPECT_TRUE(changed[0]);
    EXPECT_FALSE(changed[1]);
    EXPECT_EQ(context, L"PT-15");
    const std::vector<std::wstring> calls = m_parts->Calls();
    // Configuring has already recorded calls of its own, more than four, so stepping back four
    // from the end stays inside the list and picks out just what the two calls added.
    const std::vector<std::wstring> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail,
              (std::vector<std::wstring>{L"PollingAddress 15", L"Import", L"PollingAddress 15", L"Import"}));
}

// ---------------------------------------------------------------------------
// Items

TEST_F(DtmCoreOnFrame, AnswersItemsAsTheirTableSays) {
    ASSERT_TRUE(Create());
    const auto get = [&](const wchar_t* name) {
        // The variant starts with a text so that an unanswered item is seen to be emptied: it must
        // come back as type 0, VT_EMPTY, and not still hold "stale".
        Variant value(L"stale");
        m_core->Callback_GetItem(name, value);
        // The type is put in front of the value, so a number returned as text does not pass for a
        // real unsigned integer.
        if (value.vt == VT_BSTR)
            return L"BSTR " + std::wstring(value.bstrVal);
        if (value.vt == VT_UINT)
            return L"UINT " + std::to_wstring(value.uintVal);
        return L"vt " + std::to_wstring(value.vt);
    };
    struct Case {
        const wchar_t* name;
        std::wstring answer;
    };
    std::vector<std::wstring> answers;
    OnFrame([&] {
        m_core->SetIdentityCheckState(2);
        // The rows run in this order on one core. Names are case-sensitive, so companyLogoPath
        // finds nothing, and the queue maximum can be set as an item but gives no answer when
        // read.
        const Case before[] = {
            {L"IsConsistencyUploadNeeded", L"vt 0"}, // no device part yet
            {L"CompanyLogoPath", L"BSTR /brand/logo.png"},
            {L"ABOUT_VIEW_URL", L"BSTR /brand/about.html"},
            {L"DTMVersion", L"BSTR 4.5.6"},
            {L"CyclicTimeInterval", L"UINT 10000"},
            {L"IsIdentityCheckNeeded", L"BSTR 1"}, // a mismatch, reported once
            {L"IsIdentityCheckNeeded", L"BSTR 1"},
            {L"companyLogoPath", L"vt 0"},
            {L"MaxNumberOfWorkerQueueItems", L"vt 0"},
        };
        for (const Case& c : before)
            EXPECT_EQ(get(c.name), c.answer) << c.name;
        // Asking for the item has used up the mismatch: state 2 has gone back to 0. The second
        // query still answers 1, because state 0 calls for a check too.
        EXPECT_EQ(m_core->GetIdentityCheckState(), 0);
        // A state set confirms nothing: only a check does, on the connection it ran on.
        m_core->SetIdentityCheckState(1);
        EXPECT_EQ(get(L"IsIdentityCheckNeeded"), L"BSTR 1");
    });
    Configure();
    OnFrame([&] {
        // Both answers depend on the device part: the image path contains the configured type's
        // name, and the consistency item now gives 0 where it was empty before configuring.
        EXPECT_EQ(get(L"DeviceImagePath"), L"BSTR /brand/Test transmitter.png");
        EXPECT_EQ(get(L"IsConsistencyUploadNeeded"), L"BSTR 0");
    });
}

TEST_F(DtmCoreOnFrame, SetsItemsFromDecimalTextsOnly) {
    ASSERT_TRUE(Create());
    Configure();
    struct Case {
        const wchar_t* name;
        Variant value;
        std::wstring outcome; // "accepted" or the error's text
        std::uint32_t maximum;
    };
    // An integer variant is accepted as well as a decimal text, so the first row sets the maximum
    // to 5 without any text.
    Variant five;
    five.vt = VT_INT;
    five.intVal = 5;
    // The rows build on each other, since they share one core. After "7" is accepted, each later
    // row expects 7 again, which shows that a refused value leaves the old maximum in place. The
    // print request is accepted but does not touch it.
    const Case cases[] = {
        {L"MaxNumberOfWorkerQueueItems", five, L"accepted", 5},
        {L"MaxNumberOfWorkerQueueItems", Variant(L"7"), L"accepted", 7},
        {L"MaxNumberOfWorkerQueueItems", Variant(L"-1"), L"Input format is not valid", 7},
        {L"MaxNumberOfWorkerQueueItems", Variant(L""), L"Input is empty", 7},
        {L"maxNumberOfWorkerQueueItems", Variant(L"3"), L"Item was not found in the collection", 7},
        {L"PrintRequest", Variant(L"3"), L"accepted", 7},
    };
    OnFrame([&] {
        for (const Case& c : cases) {
            std::wstring outcome;
            // The error is caught within the row, so the rows after it still run and the exception
            // does not leave the frame call.
            try {
                outcome = m_core->Callback_SetItem(c.name, c.value) ? L"accepted" : L"refused";
            } catch (const CBaseException& error) {
                // A missing item is recognized by its code and given a fixed wording, so the row
                // does not depend on the text that the error carries.
                outcome = error.GetCode() == ErrorCode::kItemNotFound
                              ? L"Item was not found in the collection"
                              : error.GetText();
            } catch (const std::exception& error) {
                outcome = Utf8ToWide(error.what());
            }
            EXPECT_EQ(outcome, c.outcome) << c.name;
            EXPECT_EQ(m_core->GetMaxQueuedRequests(), c.maximum) << c.name;
        }
    });
    // Accepting the print item is not enough: its value must have reached the device part, as the
    // last call recorded there.
    EXPECT_EQ(m_parts->Calls().back(), L"Print 3");
}

// ---------------------------------------------------------------------------
// Request queue

class DtmCoreQueue : public DtmCoreOnFrame {
protected:
    // Each test of this fixture starts with the worker occupied by "wait". Requests pushed
    // afterwards stay queued until that method is cancelled, so their order does not depend on
    // timing. If one of these assertions fails, the test body is not run.
    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        ASSERT_TRUE(Create());
        Configure();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        // A method that waits for the user holds the worker.
        ASSERT_TRUE(Push(L"wait"));
        // Push only queues the method. Without this wait a test could cancel or release before the
        // worker had taken it up.
        ASSERT_TRUE(Operations().WaitUntilRunning());
    }
    // The result tells whether the core took the request, not whether it ran. It is false once the
    // worker has ended.
    bool Push(const std::wstring& method, std::int32_t kind = CommandRequest::kDeviceMethod) {
        return m_core->Push(std::make_unique<CommandRequest>(kind, L"", method, L""));
    }
};

TEST_F(DtmCoreQueue, RunsRequestsInTheOrderAskedAndGoesOnAfterAFailure) {
    const LogCapture capture;
    ASSERT_TRUE(Push(L"m1"));
    ASSERT_TRUE(Push(L"m2"));
    // No request has kind 42. The core still takes it into the queue, and the worker has to get
    // past it without a call to the operations.
    ASSERT_TRUE(Push(L"unknown kind", 42));
    ASSERT_TRUE(Push(L"throw"));
    ASSERT_TRUE(Push(L"m3"));
    // This ends "wait" and lets the worker go on to the requests queued behind it, which is why
    // "cancel" comes before "run m1" in the expected calls.
    Operations().CancelMethod();
    // The last request in the queue is waited for, so all the earlier ones have been dealt with
    // when the calls are read.
    ASSERT_TRUE(m_parts->WaitFor(L"run m3"));
    const std::vector<std::wstring> calls = m_parts->Calls();
    // The calls made while configuring come before the first run and are skipped.
    const auto from = std::find(calls.begin(), calls.end(), L"run wait");
    EXPECT_EQ(
        std::vector<std::wstring>(from, calls.end()),
        (std::vector<std::wstring>{L"run wait", L"cancel", L"run m1", L"run m2", L"run throw", L"run m3"}));
    EXPECT_TRUE(capture.Contains(L"TestOperations")) << capture.Text();
}

// Device work of every kind waits its turn; only the attach of a new
// connection, which that connection's requests need first, and a
// documentation, whose frame call waits without the user's input, go ahead.
TEST(DtmCoreQueueOrder, OnlyTheAttachAndADocumentationGoAheadOfQueuedWork) {
    // The edit session rows differ in their numbers and texts, reads and writes alike, and all of
    // them wait: within this kind nothing gives a request precedence. The rule is asked directly,
    // without a core or a worker.
    const struct {
        const char* name;
        CommandRequest request;
        bool ahead;
    } cases[] = {
        {"upload", CommandRequest(CommandRequest::kUpload, L"U"), false},
        {"download", CommandRequest(CommandRequest::kDownload, L"D"), false},
        {"online write", CommandRequest(CommandRequest::kEditSession, 2, 5, L"1", L"", L""), false},
        {"offline apply", CommandRequest(CommandRequest::kEditSession, 1, 2, L"w", L"", L""), false},
        {"raw command", CommandRequest(CommandRequest::kEditSession, 2, 14, L"<c/>", L"", L""), false},
        {"online session start", CommandRequest(CommandRequest::kEditSession, 2, 0, L"", L"", L""), false},
        {"print", CommandRequest(CommandRequest::kEditSession, 2, 8, L"3", L"", L""), false},
        {"read", CommandRequest(CommandRequest::kEditSession, 2, 4, L"1", L"v", L""), false},
        {"method", CommandRequest(CommandRequest::kDeviceMethod, L"", L"m", L""), false},
        {"close", CommandRequest(CommandRequest::kCloseConnection, L""), false},
        {"release", CommandRequest(CommandRequest::kReleaseCommunication, L""), false},
        {"attach", CommandRequest(CommandRequest::kAttachCommunication, L""), true},
        {"documentation", CommandRequest(CommandRequest::kDocumentation, L""), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDTMCoreImpl::RunsAheadOfQueuedWork(c.request), c.ahead) << c.name;
}

TEST_F(DtmCoreQueue, ReleasingTheCommunicationCancelsTheMethodFlushesAndStopsTheWorker) {
    const auto controls = std::make_shared<fixtures::ControlLog>();
    // The control has to be registered before the release starts, since it is to receive the
    // notifications of the flushed transfers.
    OnFrame([&] {
        const ComPtr<IDtmActiveXControl> control = fixtures::CreateTestControl(controls, L"C");
        m_core->GetUIManager().RegisterControl(L"Test.Control", L"7", control.Get());
    });
    ASSERT_TRUE(Push(L"queued"));
    ASSERT_TRUE(Push(L"upload", CommandRequest::kUpload));
    ASSERT_TRUE(Push(L"download", CommandRequest::kDownload));
    // TRUE only means that the release has begun. It is finished when the event arrives, and the
    // worker's state may be checked only after that.
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    // Flushed transfers end as failed for the release, in the words the
    // frame hears: nobody cancelled them.
    ASSERT_TRUE(controls->WaitForCalls(2));
    // The upload is reported before the download, in the order they were queued. The flushed
    // method "queued" sends the control nothing.
    EXPECT_EQ(controls->Notifications(),
              (std::vector<std::wstring>{L"C 503 Error: " + GetLanguageText(L"TRANSFER_UPLOAD_FAILED") +
                                             L" " + TextOf(FailureCause::Released),
                                         L"C 502 Error: " + GetLanguageText(L"TRANSFER_DOWNLOAD_FAILED") +
                                             L" " + TextOf(FailureCause::Released)}));
    const std::vector<std::wstring> calls = m_parts->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), L"cancel"), calls.end());
    // The running method was cancelled, but the one behind it was dropped from the queue and never
    // started.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), L"run queued"), calls.end());
    // The worker has ended: nothing is taken until communication is set again.
    EXPECT_FALSE(Push(L"late"));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    // Setting the communication again starts a new worker. That "again" is not only taken but also
    // run proves it.
    EXPECT_EQ(SetCommunication(), L"TRUE");
    EXPECT_TRUE(Push(L"again"));
    EXPECT_TRUE(m_parts->WaitFor(L"run again"));
}

TEST_F(DtmCoreQueue, IsBusyUntilTheReleaseThreadSignals) {
    const LogCapture capture;
    {
        // The flag is shared with the thread that will call cancel, so it is set under the lock.
        // The inner block gives the lock back before the release begins.
        std::lock_guard guard(m_parts->lock);
        m_parts->holdCancel = true;
    }
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    // From here on the release is known to be stuck inside the held cancel, so the answers below
    // are those of an unfinished release and not a matter of timing.
    ASSERT_TRUE(m_parts->WaitFor(L"cancel"));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    // ReleaseCommunication still answers TRUE while the cancel is held, but the DTM itself may not
    // be released yet: it answers FALSE and logs that it is busy.
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"FALSE");
    EXPECT_TRUE(Logged(capture, LogLevel::Error, L"busy")) << capture.Text();
    // Nor may a new communication start before the last one is released.
    EXPECT_EQ(SetCommunication(), L"FALSE");
    // The frame sees the shutdown's progress meanwhile.
    EXPECT_TRUE(WaitForEvent(L"OnProgress"));
    // The held cancel may now return. Only after the event that follows does the same
    // PrepareToRelease succeed.
    m_parts->ReleaseCancel();
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    EXPECT_TRUE(WaitUntilDestroyed());
}

TEST_F(DtmCoreQueue, ReleasingTheDtmCancelsTheWaitingMethodAndStopsTheWorker) {
    ASSERT_TRUE(Push(L"queued"));
    // The communication is released here without being prepared first, so this path has to cancel
    // the waiting method and drop the queue by itself.
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    // The calls are read without waiting, so the cancel must have been recorded by the time
    // PrepareToRelease has answered.
    const std::vector<std::wstring> calls = m_parts->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), L"cancel"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), L"run queued"), calls.end());
    EXPECT_TRUE(WaitUntilDestroyed());
}

TEST_F(DtmCoreQueue, DestructionStopsARunningWorker) {
    ASSERT_TRUE(Push(L"queued"));
    // All references are dropped on the frame's thread with no release call before. The core gives
    // up its reference to itself first, while the other two still keep it alive; m_core must not
    // be used afterwards.
    OnFrame([&] {
        m_core->ReleaseSelfReference();
        m_object = nullptr;
        m_dtm = nullptr;
    });
    // There is no waiting here: the object has to be gone when the frame call returns, although
    // "wait" was still running when its references were dropped.
    EXPECT_TRUE(*m_destroyed);
    // The log of calls outlives the core, so it can still show that destruction cancelled the
    // running method.
    const std::vector<std::wstring> calls = m_parts->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), L"cancel"), calls.end());
}

} // namespace
