// The DTM core with the product's parts: this transmitter's device model and
// the installation's branding data, on the simulated frame with the simulated
// transmitter behind it.
#include "DeviceModel/commands/IIdentificationService.h"
#include "TransmitterCoreOnFrame.h"
#include "fixtures/DocumentText.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/Clock.h"

#include <algorithm>
#include <functional>

namespace {

using test::kPollingAddress;
using test::kTransmitter;
using test::TransmitterCoreOnFrame;

TEST_F(TransmitterCoreOnFrame, StartsTheTransmittersModelWithItsMethodsAndTheSettingsProposal) {
    m_install.Write("XML/DTMSettings.xml",
                    "<configuration><appSettings><add key='ProtectCodeProposal' value='01-02-03-04'/>"
                    "</appSettings></configuration>");
    ASSERT_NO_FATAL_FAILURE(Start());
    std::wstring information;
    OnFrame([&] { information = m_core->GetInformationXML(); });
    EXPECT_NE(information.find(kTransmitter), std::wstring::npos) << information;
    EXPECT_NE(Model()->GetUIService(), nullptr);
    EXPECT_NE(Model()->GetDocumentationService(), nullptr);
    EXPECT_NE(Model()->GetOperations()->GetMethodByName(L"menu_zero"), nullptr);
    EXPECT_EQ(GetProtectCodeProposalSetting(), L"01-02-03-04");
}

// The first start-up registers the satellite library into the empty registry
// with one rewrite of its file, however many keys that takes.
TEST_F(TransmitterCoreOnFrame, AFirstStartUpRewritesTheRegistryOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(m_registry.Rewrites(), 1);
    EXPECT_NE(m_registry.Contents().find("InprocServer32"), std::string::npos);
}

// The installation's branding names the device's icon and pictures, the
// maker's logo and the about page: an information request and the items the
// user interfaces ask for find each, and nothing is logged as an error.
TEST_F(TransmitterCoreOnFrame, AnInformationRequestNamesTheDeviceIconAndLogsNoError) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const LogCapture capture(L"1");
    std::wstring information;
    OnFrame([&] { information = m_core->GetInformationXML(); });
    EXPECT_TRUE(fixtures::TextAt(information, L"//fdt:DeviceIcon/@path").ends_with(L"/Images/DeviceIcon.ico"))
        << information;
    for (const wchar_t* item : {L"CompanyLogoPath", L"DeviceImagePath", L"ABOUT_VIEW_URL"})
        EXPECT_NE(Item(item), L"") << item;
    EXPECT_TRUE(capture.Records().empty()) << WideToUtf8(capture.Text());
}

TEST_F(TransmitterCoreOnFrame, CommitsThePollingAddressWhileAnotherOfflineEditStaysPending) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::int32_t damping =
        Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    const float committedDamping = CommittedFloat(damping);
    OnFrame([&] { Offline(damping).SetFloat(committedDamping + 2.5f); });
    ASSERT_FALSE(Offline(damping).IsUnchanged());

    OnFrame([&] {
        test::CoreParameterDocument fifteen(L"15");
        m_core->Callback_SetParameters(fifteen);
    });

    EXPECT_EQ(*Offline(kPollingAddress).GetRawData(), 15);
    EXPECT_TRUE(Offline(kPollingAddress).IsUnchanged()) << "the edit buffer holds the address too";
    EXPECT_FALSE(Offline(damping).IsUnchanged()) << "the other edit stays pending";
    EXPECT_EQ(CommittedFloat(damping), committedDamping);
}

TEST_F(TransmitterCoreOnFrame, ReleasingTheCommunicationClosesTheConnectionThenEndsTheProvider) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    IIdentificationService& identification = *Model()->GetIdentificationService();
    ASSERT_TRUE(identification.IsExpectedDeviceTypeConnected());
    const std::size_t connected = m_frame->Calls().size();

    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));

    std::vector<fixtures::FrameCall> calls = m_frame->Calls();
    ASSERT_EQ(calls.size(), connected + 1);
    EXPECT_EQ(calls.back().request, fixtures::FrameRequest::Disconnect);
    // The provider has ended: nothing reaches the frame any more.
    EXPECT_FALSE(identification.IsExpectedDeviceTypeConnected());
    EXPECT_EQ(m_frame->Calls().size(), connected + 1);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
}

// A frame that never answers the disconnect holds the release of the
// communication for the reply bound only: then the connection is taken down
// as if the disconnect had been answered, the frame gets its events, and the
// DTM releases and goes.
TEST_F(TransmitterCoreOnFrame, ADisconnectNeverAnsweredEndsTheReleaseAtTheReplyBound) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    ASSERT_TRUE(Model()->GetIdentificationService()->IsExpectedDeviceTypeConnected());
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    m_frame->Script(fixtures::FrameRequest::Disconnect, fixtures::FrameBehaviour::NeverAnswer);
    const std::size_t calls = m_frame->Calls().size();
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForCalls(calls + 1));
    EXPECT_EQ(m_frame->Calls().back().request, fixtures::FrameRequest::Disconnect);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"FALSE") << "the disconnect is still awaited";
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"FALSE");
    const auto prepared = [&] {
        return std::ranges::count_if(m_frame->Events(), [](const fixtures::FrameEvent& event) {
            return event.method == L"OnPreparedToReleaseCommunication";
        });
    };
    std::uint64_t advanced = 0;
    for (; advanced < 600000 && prepared() == 0; advanced += 5000) {
        clock.Advance(5000);
        m_frame->WaitForEvents(m_frame->Events().size() + 1, std::chrono::milliseconds(50));
    }
    ASSERT_EQ(prepared(), 1);
    EXPECT_GE(advanced, 60000u) << "the reply bound holds";
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToRelease"));
    EXPECT_TRUE(WaitUntilDestroyed());
}

// The identity check runs on the worker thread; here on a thread of the test's.
TEST_F(TransmitterCoreOnFrame, ConfirmsTheExpectedDeviceToTheOnlineInterfaceOnlyAndBuildsTheOnlineDataSet) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OpenInterfaces();
    ASSERT_EQ(Item(L"IsConsistencyUploadNeeded"), L"1");

    m_core->EnsureIdentityAndConsistency();

    ASSERT_TRUE(WaitForNotification(L"online", 142));
    EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"0");
    EXPECT_EQ(Item(L"IsConsistencyUploadNeeded"), L"0");
    const std::vector<std::wstring> identity = Notifications(L"online", 150, 151);
    EXPECT_EQ(identity, (std::vector<std::wstring>{L"150 ", L"151 1"}));
    EXPECT_TRUE(Notifications(L"offline", 150, 151).empty());
    const std::vector<std::wstring> consistency = Notifications(L"online", 140, 142);
    ASSERT_FALSE(consistency.empty());
    EXPECT_EQ(consistency.front().substr(0, 3), L"141");
    EXPECT_EQ(consistency.back().substr(0, 3), L"142");
    // Confirmed and consistent: the next action asks the device nothing.
    const std::size_t calls = m_frame->Calls().size();
    m_core->EnsureIdentityAndConsistency();
    EXPECT_EQ(m_frame->Calls().size(), calls);
}

TEST_F(TransmitterCoreOnFrame, RejectsAnotherDeviceTypeOnceAndDisconnectsIt) {
    m_transmitter.SetValue("device_type", {99});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OpenInterfaces();

    m_core->EnsureIdentityAndConsistency();
    m_core->EnsureIdentityAndConsistency();

    EXPECT_EQ(AwaitNotifications(L"online", 150, 151, 2), (std::vector<std::wstring>{L"150 ", L"151 2"}));
    EXPECT_EQ(m_frame->Container().Calls(L"UserDialog").size(), 1u);
    const std::vector<fixtures::FrameCall> calls = m_frame->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().request, fixtures::FrameRequest::Disconnect);
    const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
    EXPECT_TRUE(std::ranges::all_of(commands, [](std::uint8_t command) { return command == 0; }))
        << "nothing but the identity was asked";
    EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"1");
    EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"1");
    // The mismatch was reported: the next action checks again.
    m_core->EnsureIdentityAndConsistency();
    EXPECT_EQ(m_frame->Container().Calls(L"UserDialog").size(), 2u);
}

// The actions queued while the device stays busy each check it again, but
// the user is shown one dialog for them all; once the device was confirmed,
// the next failure is a new one and is shown again.
TEST_F(TransmitterCoreOnFrame, ShowsOneDialogForTheChecksThatFailTogether) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OpenInterfaces();
    const auto dialogs = [&] { return m_frame->Container().Calls(L"UserDialog").size(); };
    constexpr int kQueuedActions = 3;
    m_transmitter.AnswerResponseCodeTo(0, fixtures::kRcBusy, kQueuedActions);
    for (int action = 0; action < kQueuedActions; ++action)
        m_core->EnsureIdentityAndConsistency();
    EXPECT_EQ(std::ranges::count(m_transmitter.ReceivedCommands(), 0), kQueuedActions) << "each checked";
    EXPECT_EQ(dialogs(), 1u);
    ASSERT_TRUE(m_core->CheckDeviceIdentity());
    m_transmitter.AnswerResponseCodeTo(0, fixtures::kRcBusy, 1);
    EXPECT_FALSE(m_core->CheckDeviceIdentity());
    EXPECT_EQ(dialogs(), 2u);
}

// The frame's dialog tells why the check failed: only a device that answered
// as another device type is called a mismatch. A check that read no other
// device lets the next action check again.
struct IdentityRejectionCase {
    const char* name;
    std::function<void(fixtures::SimulatedTransmitter&, fixtures::SimulatedFrame&)> cause;
    const wchar_t* reasonKey;
    bool mismatch;
};

void PrintTo(const IdentityRejectionCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentityRejection : public TransmitterCoreOnFrame,
                          public testing::WithParamInterface<IdentityRejectionCase> {};

TEST_P(IdentityRejection, TellsTheTrueReasonInTheFramesDialog) {
    const IdentityRejectionCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OpenInterfaces();
    c.cause(m_transmitter, *m_frame);

    m_core->EnsureIdentityAndConsistency();

    EXPECT_EQ(AwaitNotifications(L"online", 150, 151, 2), (std::vector<std::wstring>{L"150 ", L"151 2"}));
    const auto dialogs = m_frame->Container().Calls(L"UserDialog");
    ASSERT_EQ(dialogs.size(), 1u);
    const std::wstring shown = fixtures::TextAt(dialogs.front().second, L"//TextLine/@*");
    EXPECT_NE(shown.find(GetLanguageText(c.reasonKey)), std::wstring::npos) << testing::PrintToString(shown);
    if (!c.mismatch) {
        EXPECT_EQ(shown.find(GetLanguageText(L"ERROR_CONNECTED_DEVICE")), std::wstring::npos);
    }
    const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
    EXPECT_TRUE(std::ranges::all_of(commands, [](std::uint8_t command) { return command == 0; }));
    if (c.mismatch)
        return;
    // No other device was read: the next action checks again and finds the expected one.
    m_core->EnsureIdentityAndConsistency();
    EXPECT_EQ(AwaitNotifications(L"online", 150, 151, 4),
              (std::vector<std::wstring>{L"150 ", L"151 2", L"150 ", L"151 1"}));
    EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"0");
}

using fixtures::FrameBehaviour;
using fixtures::FrameRequest;
INSTANTIATE_TEST_SUITE_P(
    Reasons, IdentityRejection,
    testing::Values(
        IdentityRejectionCase{"AnotherDeviceType",
                              [](auto& transmitter, auto&) { transmitter.SetValue("device_type", {99}); },
                              L"ERROR_CONNECTED_DEVICE", true},
        IdentityRejectionCase{"DeviceBusy",
                              [](auto& transmitter, auto&) { transmitter.AnswerResponseCodeTo(0, 32, 1); },
                              IIdentificationService::kDeviceBusy, false},
        IdentityRejectionCase{"AccessRestricted",
                              [](auto& transmitter, auto&) { transmitter.AnswerResponseCodeTo(0, 16, 1); },
                              IIdentificationService::kAccessRestricted, false},
        // A communication status, as for any other command: the request
        // reached the device damaged, and the connection stays.
        IdentityRejectionCase{"ReplyLostOnTheLine",
                              [](auto& transmitter, auto&) { transmitter.LoseRepliesTo(0, 0x82, 1); },
                              L"FAILURE_REQUEST_DAMAGED", false},
        // The connection is lost, told by how it ended.
        IdentityRejectionCase{
            "ConnectionAbortedInsteadOfAnswered",
            [](auto&, auto& frame) { frame.Script(FrameRequest::Transaction, FrameBehaviour::AbortInstead); },
            L"FAILURE_CONNECTION_ABORTED", false},
        // The frame's time-out: the device does not answer, and the connection is lost.
        IdentityRejectionCase{"FrameAnswersACommunicationError",
                              [](auto&, auto& frame) {
                                  frame.Script(FrameRequest::Transaction, FrameBehaviour::CommunicationError);
                              },
                              L"FAILURE_NO_ANSWER", false},
        // Nothing was sent: the frame's refusal, never a lost connection.
        IdentityRejectionCase{
            "ConnectRefused",
            [](auto&, auto& frame) { frame.Script(FrameRequest::Connect, FrameBehaviour::Refuse); },
            L"FRAME_DECLINED_REQUEST", false}),
    [](const testing::TestParamInfo<IdentityRejectionCase>& info) { return std::string(info.param.name); });

TEST_F(TransmitterCoreOnFrame, ACancelledConsistencyUploadMakesTheNextActionCheckAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OpenInterfaces();
    // Every readable parameter, so that the upload takes a while.
    Model()->GetOnlineConsistencyService()->SetParameterSelection(1);
    m_frame->SetAnswerDelay(std::chrono::milliseconds(100));
    std::jthread action([&] { m_core->EnsureIdentityAndConsistency(); });
    // The connect and the identity, then the first read of the consistency upload.
    ASSERT_TRUE(m_frame->WaitForCalls(3));
    Model()->GetOnlineConsistencyService()->Cancel();
    action.join();
    m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
    EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"1");

    m_core->EnsureIdentityAndConsistency();
    EXPECT_EQ(AwaitNotifications(L"online", 150, 151, 4),
              (std::vector<std::wstring>{L"150 ", L"151 1", L"150 ", L"151 1"}));
    EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"0");
}

} // namespace
