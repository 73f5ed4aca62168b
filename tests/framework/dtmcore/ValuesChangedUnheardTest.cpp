// What the DTM calls the device's value after work that may have changed it
// with no reply telling: a write's failed follow-up read, a method, a command
// the frame names, a download. With the simulated transmitter behind the
// frame, the frame's and the windows' reads, the next command and an
// action that would wait show what the DTM knows.
#include "TransmitterServices.h"

#include "DeviceModel/parameters/IParameterAction.h"
#include "HART/HartAccessSynchron.h"
#include "framework/foundation/FailureCause.h"
#include "platform/system/Clock.h"
#include "platform/xml/XmlEscape.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cwchar>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

using namespace transmitter_services;

// The device's unit codes and the commands that write the unit and read what is in it.
constexpr std::uint8_t kBar = 7;
constexpr std::uint8_t kKilopascal = 12;
constexpr std::uint8_t kWriteUnit = 44;
constexpr std::uint8_t kReadSensorLimits = 14;
constexpr std::uint8_t kReadTrimPoints = 129;

// The device's next reply to the command comes cut short to `size` bytes of data.
void CutTheNextReply(fixtures::SimulatedTransmitter& device, std::uint8_t command, std::size_t size) {
    device.SetReplyFilter(
        [command, size, left = std::make_shared<int>(1)](std::uint8_t answered, fixtures::HartReply& reply) {
            if (answered == command && (*left)-- > 0)
                reply.data.resize(size);
        });
}

constexpr LONG kPressureUnits = 14;
constexpr LONG kPressureValue = 15;
constexpr LONG kLoopCurrent = 16;
constexpr LONG kUpperSensorLimit = 18;
constexpr LONG kLowerSensorLimit = 19;
constexpr LONG kMinimumSpan = 20;
constexpr LONG kLowerTrimPoint = 73;
constexpr LONG kUpperTrimPoint = 74;
constexpr LONG kResponsePreambles = 102;
constexpr LONG kLongTag = 96;
constexpr std::uint8_t kWriteLongTag = 240;

class ValuesChangedUnheard : public HeldValuesAroundWrites {
protected:
    // The online set's description of the value, as the frame and the windows read it.
    std::wstring Description(LONG id) {
        Bstr text;
        LONG type = 0;
        OnFrame([&] { EXPECT_EQ(Access()->GetParameterDescription(2, id, &type, text.Put()), S_OK); });
        return text.Str();
    }
    // Whether the description shows the value as what the device holds.
    bool ShownAvailable(LONG id) { return Description(id).find(L"available=\"0\"") == std::wstring::npos; }
    // The values a window's view data shows as what the device holds, of those asked for.
    std::vector<LONG> AvailableInViewData(const std::vector<LONG>& ids) {
        std::wstring controls = L"<ListOfControls>";
        for (const LONG id : ids)
            controls += L"<Control tag='" + std::to_wstring(id) + L"'/>";
        controls += L"</ListOfControls>";
        Bstr view;
        OnFrame([&] { EXPECT_EQ(Access()->GetViewData(2, Bstr(controls).Get(), view.Put()), S_OK); });
        XmlDocument document;
        EXPECT_TRUE(document.LoadXml(view.Str())) << WideToUtf8(view.Str());
        std::vector<LONG> available;
        const XmlNodeList described = document.SelectNodes(L"//ControlData");
        for (std::size_t at = 0; at < described.Length(); ++at) {
            const XmlNode control = described.Item(at);
            if (control.GetAttribute(L"available").value_or(L"1") != L"0")
                available.push_back(std::stol(control.GetAttribute(L"tag").value_or(L"-1")));
        }
        EXPECT_EQ(described.Length(), ids.size()) << WideToUtf8(view.Str());
        return available;
    }
    // Those of the values the frame's descriptions show as what the device holds.
    std::vector<LONG> AvailableInDescriptions(const std::vector<LONG>& ids) {
        std::vector<LONG> available;
        std::ranges::copy_if(ids, std::back_inserter(available), [&](LONG id) { return ShownAvailable(id); });
        return available;
    }
    // Every value of the online set.
    std::vector<LONG> AllValues() {
        std::vector<LONG> ids;
        OnFrame([&] {
            for (const std::int32_t id : Model()->GetParameters()->GetMemory(2)->GetValueIds())
                ids.push_back(id);
        });
        return ids;
    }
    // How often the online window heard "value received" (100) for the value.
    std::ptrdiff_t HeardReceived(LONG id) {
        const std::vector<std::wstring> seen = Notifications(CDTMCoreImpl::kOnlineProgId, 100, 100);
        return std::ranges::count(seen, L"100 " + std::to_wstring(id));
    }
    // How often the online window heard the value shown anew (110).
    std::ptrdiff_t HeardShown(LONG id) {
        const std::vector<std::wstring> seen = Notifications(CDTMCoreImpl::kOnlineProgId, 110, 110);
        return std::ranges::count(seen, L"110 " + std::to_wstring(id));
    }
    // The window hears in order: once it heard of a read of the loop current
    // (whose command tells no unit) asked for now, it heard all told before.
    void AllHeard() {
        const auto markers = HeardReceived(kLoopCurrent);
        Read(kLoopCurrent, L"v1");
        WaitUntilSettled();
        ASSERT_TRUE(WaitUntil([&] { return HeardReceived(kLoopCurrent) > markers; }));
    }
    // The pressure unit the stored data set holds.
    std::uint8_t StoredUnit() {
        const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
        return Offline(kPressureUnits).GetRawData()[0];
    }
    // A method that shows pages the user confirms.
    void RunMethod(const wchar_t* name, std::size_t pages) {
        const std::size_t ended = EndedMethods();
        Ui().AnswerPages(std::deque<std::wstring>(pages, L"click ok"));
        ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(name); }), L"TRUE");
        EXPECT_TRUE(WaitUntil([&] { return EndedMethods() != ended; }));
        ASSERT_GT(EndedMethods(), ended) << "the method ended";
        WaitUntilSettled();
    }
    std::size_t EndedMethods() {
        const Texts seen = MethodNotifications(0);
        return static_cast<std::size_t>(std::ranges::count(seen, L"5001"));
    }
    // The command the frame names, sent as it is (edit action 14).
    void RawCommand(std::uint8_t command) {
        const std::size_t sent = Sent(command);
        EXPECT_EQ(FromInterface([&] {
                      return Ui().EditAction(2, 14,
                                             L"<CommandIdentifier commandNumber='" +
                                                 std::to_wstring(command) + L"' commandTransaction='0'/>");
                  }),
                  L"TRUE");
        ASSERT_TRUE(WaitForCommand(command, sent));
        WaitUntilSettled();
    }
    // The stored data set, uploaded and with the damping changed, downloaded to the device.
    void DownloadDamping(float damping) {
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        StoreOfflineFloat(kDamping, damping);
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Download));
        ASSERT_EQ(m_transmitter.FloatValue("pressureDampingValue"), damping);
    }
};

// A unit write converts the range in the device (command 44), and the DTM
// reads the values related to the unit after it. When that read fails (its
// answer lost, the device busy through every retry, refusing, or its reply
// cut short) the write is done, yet the range values stay unknown: the
// frame and the windows read them as not available, and the next range
// write reads them first and carries the device's converted upper range
// value, not the one the DTM knew before the unit changed.
TEST_F(ValuesChangedUnheard, AUnitWriteWhoseRangeReadFailsLeavesTheRangeToBeReadBeforeTheNextRangeWrite) {
    constexpr std::uint8_t kLostReply = 0x80 | 0x28;
    const struct {
        const char* name;
        std::function<void(fixtures::SimulatedTransmitter&)> failRead;
    } cases[] = {
        {"its answer lost", [](auto& device) { device.LoseRepliesTo(kReadRangeValues, kLostReply, 1); }},
        {"busy through every retry",
         [](auto& device) { device.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcBusy, 12); }},
        {"refused",
         [](auto& device) {
             device.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcAccessRestricted, 1);
         }},
        {"its reply cut short", [](auto& device) { CutTheNextReply(device, kReadRangeValues, 6); }},
    };
    // Bar and kilopascal in turn: each case changes the unit.
    const wchar_t* const units[] = {L"7", L"12"};
    std::size_t turn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(kUpperRange, L"v1");
        WaitUntilSettled();
        const float upper = m_transmitter.FloatValue("upperRange_value");
        ASSERT_TRUE(ShownAvailable(kUpperRange));
        c.failRead(m_transmitter);
        std::size_t before = OutcomesSoFar();
        Edit(kPressureUnits, units[turn++ % 2]);
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"}) << "the device took the unit";
        WaitUntilSettled();
        m_transmitter.SetReplyFilter(nullptr);
        const float converted = m_transmitter.FloatValue("upperRange_value");
        ASSERT_NE(converted, upper) << "the device converted its range";
        EXPECT_FALSE(ShownAvailable(kUpperRange)) << WideToUtf8(Description(kUpperRange));

        const std::size_t reads = Sent(kReadRangeValues);
        before = OutcomesSoFar();
        Edit(kLowerRange, L"1");
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        EXPECT_GT(Sent(kReadRangeValues), reads) << "the range values read first";
        const fixtures::Bytes sent = LastRequest(kWriteRange);
        ASSERT_EQ(sent.size(), 9u);
        EXPECT_EQ(fixtures::Bytes(sent.begin() + 1, sent.begin() + 5), fixtures::FloatBytes(converted));
        EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), converted);
        EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 1.0f);
        EXPECT_TRUE(ShownAvailable(kUpperRange));
        EXPECT_NEAR(OnlineNumber(kUpperRange), converted, 0.001);
        // The range write carries the unit but does not write it: what the
        // unit relates to (the pressure, read after the unit write) stays known.
        EXPECT_TRUE(ShownAvailable(kPressureValue)) << WideToUtf8(Description(kPressureValue));
    }
}

// Device work that no table describes (a method, a command the frame names)
// and a download make what they may have changed unknown as their commands
// go out: the frame and the windows read such a value as not available (the
// set keeps what it showed, as a failed read leaves it) until a read tells
// what the device holds now.
TEST_F(ValuesChangedUnheard,
       AfterAMethodARawCommandOrADownloadWhatTheyMayHaveChangedShowsNotAvailableUntilRead) {
    const struct {
        const char* name;
        LONG id;
        const char* deviceName;
        std::function<void()> work;
    } cases[] = {
        {"the zero method", kLowerRange, "lowerRange_value", [&] { RunZeroMethod(10.0f); }},
        {"the span method", kUpperRange, "upperRange_value",
         [&] {
             m_transmitter.SetFloatValue("pressureValue", 150.0f);
             RunMethod(L"menu_span", 3);
         }},
        {"command 36 the frame names", kUpperRange, "upperRange_value",
         [&] {
             m_transmitter.SetFloatValue("pressureValue", 120.0f);
             RawCommand(36);
         }},
        {"a download", kDamping, "pressureDampingValue", [&] { DownloadDamping(0.75f); }},
    };
    // Even a write command the frame names may do more than its table says:
    // command 35 leaves the damping it does not carry not available too.
    Read(kDamping, L"v1");
    WaitUntilSettled();
    ASSERT_TRUE(ShownAvailable(kDamping));
    RawCommand(kWriteRange);
    EXPECT_FALSE(ShownAvailable(kDamping));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(c.id, L"v1");
        WaitUntilSettled();
        const double shown = OnlineNumber(c.id);
        ASSERT_TRUE(ShownAvailable(c.id));
        ASSERT_NO_FATAL_FAILURE(c.work());
        const float held = m_transmitter.FloatValue(c.deviceName);
        ASSERT_NE(held, shown) << "the work changed the value in the device";
        EXPECT_FALSE(ShownAvailable(c.id)) << WideToUtf8(Description(c.id));
        EXPECT_DOUBLE_EQ(OnlineNumber(c.id), shown);
        Read(c.id, L"v1");
        WaitUntilSettled();
        EXPECT_TRUE(ShownAvailable(c.id));
        EXPECT_NEAR(OnlineNumber(c.id), held, 0.001);
    }
}

// A command the frame does not take (it declines the request, or its call
// fails) went nowhere: the device cannot have changed what it would have
// changed. The values the DTM knew stay known and shown as the device's
// (never "not available"), and the next write of the same value reads
// nothing first but its own value, for the audit trail: a damping write, a
// unit write (whose range values it would change), and a command the frame
// names (which may change every value). A write's read of its own value
// just before it reaches the device; the frame declines what follows.
TEST_F(ValuesChangedUnheard, ACommandTheFrameDidNotTakeLeavesWhatTheDeviceHoldsKnown) {
    const struct {
        const char* name;
        fixtures::FrameBehaviour frame;
        std::function<void()> work;
        int readsFirst; // the requests before the command's own
    } cases[] = {
        {"a damping write the frame declines", fixtures::FrameBehaviour::Refuse,
         [&] { Edit(kDamping, L"4.5"); }, 1},
        {"a damping write whose call fails", fixtures::FrameBehaviour::Fail, [&] { Edit(kDamping, L"4.5"); },
         1},
        {"a unit write the frame declines", fixtures::FrameBehaviour::Refuse,
         [&] { Edit(kPressureUnits, L"7"); }, 1},
        {"command 38 the frame names, declined", fixtures::FrameBehaviour::Refuse,
         [&] {
             EXPECT_EQ(FromInterface([&] {
                           return Ui().EditAction(
                               2, 14, L"<CommandIdentifier commandNumber='38' commandTransaction='0'/>");
                       }),
                       L"TRUE");
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(kDamping, L"v1");
        Read(kUpperRange, L"v1");
        WaitUntilSettled();
        const double damping = OnlineNumber(kDamping);
        const double upper = OnlineNumber(kUpperRange);
        ASSERT_TRUE(ShownAvailable(kDamping));
        ASSERT_TRUE(ShownAvailable(kUpperRange));
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        const std::size_t calls = m_frame->Calls().size();
        // The frame takes the reads before the command and declines the command.
        m_frame->SetRequestHook([this, frame = c.frame, left = std::make_shared<int>(c.readsFirst)] {
            if ((*left)-- == 0)
                m_frame->Script(fixtures::FrameRequest::Transaction, frame);
        });
        c.work();
        ASSERT_TRUE(m_frame->WaitForCalls(calls + 1 + static_cast<std::size_t>(c.readsFirst)));
        WaitUntilSettled();
        m_frame->SetRequestHook(nullptr);
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands + static_cast<std::size_t>(c.readsFirst))
            << "nothing but the reads before it reached the device";
        EXPECT_TRUE(ShownAvailable(kDamping)) << WideToUtf8(Description(kDamping));
        EXPECT_TRUE(ShownAvailable(kUpperRange)) << WideToUtf8(Description(kUpperRange));
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), damping);
        EXPECT_DOUBLE_EQ(OnlineNumber(kUpperRange), upper);
        // Known still: the next damping write reads only its own value, for the audit trail.
        const std::size_t reads = Sent(kReadRangeValues);
        const std::size_t before = OutcomesSoFar();
        Edit(kDamping, L"2.25");
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        EXPECT_EQ(Sent(kReadRangeValues), reads + 1);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.25f);
    }
}

// The connection ends, and another master changes the damping meanwhile.
// On the next connection nothing told the DTM what the device holds: the
// frame and the windows read the damping as not available (never the
// value of before as the device's), as the printout, which reads it again,
// prints what the device holds; that read makes it available again. The
// clock stands still: only the connection, never a value's age, decides.
TEST_F(ValuesChangedUnheard, AValueToldOnAConnectionThatEndedIsNotAvailableOnTheNextUntilRead) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    Read(kDamping, L"v1");
    WaitUntilSettled();
    ASSERT_TRUE(ShownAvailable(kDamping));
    const double shown = OnlineNumber(kDamping);
    m_frame->AbortConnection();
    ASSERT_TRUE(WaitUntil([&] { return !Online(); })) << "the aborted connection ended";
    WaitUntilSettled();
    m_transmitter.SetFloatValue("pressureDampingValue", 7.0f);
    // A read of another value connects anew and checks the device.
    const std::size_t checks = Sent(0);
    Read(kPressureValue, L"v1");
    ASSERT_TRUE(WaitForCommand(0, checks));
    WaitUntilSettled();
    EXPECT_FALSE(ShownAvailable(kDamping)) << WideToUtf8(Description(kDamping));
    EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), shown) << "the set keeps what it showed";
    EXPECT_TRUE(ShownAvailable(kPressureValue)) << "read on this connection";
    const std::wstring printed = Documentation(
        L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
        L"<FDTFunctionCall func:functionId='3'/></FDT>");
    EXPECT_NE(printed.find(L"7.000"), std::wstring::npos);
    EXPECT_TRUE(ShownAvailable(kDamping));
    EXPECT_NEAR(OnlineNumber(kDamping), 7.0, 0.001);
}

// An action run before a write holds the lock of the values the frame reads
// only while it touches a value, never while it waits for the user or the
// device. The long tag's
// pre-write action here asks the user (a page) and sends a command: while
// its page waits, the frame's thread reads the values and types the long tag
// again. The action goes on with the write's own bytes, the write sends
// what its edit typed, and the entry typed meanwhile stays for its own
// write. An action the user cancels stops the write: nothing is sent, and
// the write fails saying so rather than being told done.
TEST_F(ValuesChangedUnheard, WhileAnActionWaitsTheFramesThreadReadsAndTypesValuesAndTheWriteKeepsItsOwn) {
    IDeviceModel* model = Model();
    auto* action =
        dynamic_cast<IParameterAction*>(model->GetParameters()->GetMemory(2)->GetParameter(kLongTag));
    ASSERT_NE(action, nullptr);
    const std::int32_t padding = action->GetPreWriteAction();
    action->SetPreWriteAction(
        model->GetCommonServices()->GetLookupService()->GetIDForName(L"reset_device_flag"));
    CRITICAL_SECTION* values = model->GetParameters()->GetCriticalSection();
    const struct {
        const char* name;
        const wchar_t* answer; // to the action's first page
        const wchar_t* typed;
        Texts outcome;
    } cases[] = {
        {"the user confirms", L"click ok", L"PAGED TAG", {L"553"}},
        {"the user cancels", L"cancel", L"CANCELLED TAG", {L"552"}},
    };
    constexpr std::uint8_t kResetFlag = 38; // the command the action sends
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool free = false;
        bool freeDuringTheCommand = false;
        Before(kResetFlag, [&] {
            freeDuringTheCommand = TryEnterCriticalSection(values) == TRUE;
            if (freeDuringTheCommand)
                LeaveCriticalSection(values);
        });
        std::wstring shown;
        Ui().AnswerPagesWith([&, first = true](const std::wstring&) mutable -> std::wstring {
            if (!std::exchange(first, false))
                return L"click ok";
            // Never blocks: the test fails, rather than hangs, while the action keeps the values.
            free = TryEnterCriticalSection(values) == TRUE;
            if (free) {
                LeaveCriticalSection(values);
                Accept(kLongTag, L"TYPED MEANWHILE");
                Bstr text;
                LONG type = 0;
                EXPECT_EQ(Access()->GetParameterDescription(2, kLongTag, &type, text.Put()), S_OK);
                shown = text.Str();
            }
            return c.answer;
        });
        const std::size_t writes = Sent(kWriteLongTag);
        const std::size_t before = OutcomesSoFar();
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        Edit(kLongTag, c.typed);
        EXPECT_EQ(Outcomes(before, 1), c.outcome);
        WaitUntilSettled();
        Ui().AnswerPages({});
        EXPECT_TRUE(free) << "the frame's thread could take the values while the action waited";
        m_transmitter.SetReplyFilter(nullptr);
        EXPECT_NE(shown.find(std::wstring(L"value=\"") + c.typed), std::wstring::npos)
            << "the action saw its write's bytes: " << WideToUtf8(shown);
        EXPECT_EQ(OnlineValue(kLongTag).substr(0, 15), L"TYPED MEANWHILE") << "the newer entry stays";
        if (c.outcome == Texts{L"553"}) {
            EXPECT_TRUE(freeDuringTheCommand) << "and while its command waited for the device";
            ASSERT_EQ(Sent(kWriteLongTag), writes + 1);
            const fixtures::Bytes sent = LastRequest(kWriteLongTag);
            EXPECT_EQ(std::string(sent.begin(), sent.begin() + 9), "PAGED TAG");
        } else {
            EXPECT_EQ(Sent(kWriteLongTag), writes);
            // Told as not sent, for its action's failure: the device keeps its value.
            EXPECT_NE(LastWriteFailure().find(L"notSent=\"actionFailed\""), std::wstring::npos)
                << WideToUtf8(LastWriteFailure());
            // The frame hears it once, as the write's.
            const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
            ASSERT_EQ(told.size(), messages + 1);
            EXPECT_TRUE(
                told.back().second.ends_with(WordsOn(FailureRoad::Write, {FailureCause::ActionFailed, {}})))
                << WideToUtf8(told.back().second);
        }
    }
    action->SetPreWriteAction(padding);
}

// The frame releases the communication while the page of an action run
// before a write waits for the user: the release ends the action, and the
// write with it. Nothing is sent, and the write is told as ended by the
// release, to the window and to the frame, not as a failure of its action.
TEST_F(ValuesChangedUnheard, AReleaseWhileAnActionsPageWaitsIsToldAsTheRelease) {
    IDeviceModel* model = Model();
    auto* action =
        dynamic_cast<IParameterAction*>(model->GetParameters()->GetMemory(2)->GetParameter(kLongTag));
    ASSERT_NE(action, nullptr);
    const std::int32_t padding = action->GetPreWriteAction();
    action->SetPreWriteAction(
        model->GetCommonServices()->GetLookupService()->GetIDForName(L"reset_device_flag"));
    // The first page the action shows is left waiting: the frame releases meanwhile.
    Ui().AnswerPagesWith([this, first = true](const std::wstring&) mutable -> std::wstring {
        if (std::exchange(first, false)) {
            VARIANT_BOOL released = VARIANT_FALSE;
            EXPECT_EQ(m_dtm->PrepareToReleaseCommunication(&released), S_OK);
            EXPECT_EQ(released, VARIANT_TRUE);
        }
        return L"";
    });
    const std::size_t writes = Sent(kWriteLongTag);
    const std::size_t before = OutcomesSoFar();
    const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
    Edit(kLongTag, L"RELEASED TAG");
    m_ended = true;
    EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(Sent(kWriteLongTag), writes) << "nothing was sent";
    EXPECT_NE(LastWriteFailure().find(L"notSent=\"released\""), std::wstring::npos)
        << WideToUtf8(LastWriteFailure());
    // The frame hears it once, as the write's, in the release's words.
    const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
    ASSERT_EQ(told.size(), messages + 1);
    EXPECT_TRUE(told.back().second.ends_with(WordsOn(FailureRoad::Write, {FailureCause::Released, {}})))
        << WideToUtf8(told.back().second);
    action->SetPreWriteAction(padding);
}

// Before any communication nothing is known of the device: the frame's
// descriptions show none of the online set's values as available (never
// the set's initial values as the device's), those no command reads too.
TEST_F(TransmitterServices, BeforeAnyConnectionNoOnlineValueShowsAvailable) {
    for (const LONG id :
         {kPressureValue, kPressureUnits, LONG{21}, kUpperRange, kUpperSensorLimit, kResponsePreambles}) {
        Bstr text;
        LONG type = 0;
        OnFrame([&] { EXPECT_EQ(Access()->GetParameterDescription(2, id, &type, text.Put()), S_OK); });
        EXPECT_NE(text.Str().find(L"available=\"0\""), std::wstring::npos) << WideToUtf8(text.Str());
    }
}

// At the session's start the identity check and the session's reads told
// some values (the pressure and its unit); no reply told the others yet: the
// frame's descriptions and a window's view data show those not available,
// never the set's initial values as the device's, until a read tells them,
// and then only what that read told.
TEST_F(ValuesChangedUnheard, FromASessionsStartAValueShowsAvailableOnlyOnceAReplyToldIt) {
    const std::vector<LONG> untold = {kDamping,          kUpperRange,  kLowerRange,    kUpperSensorLimit,
                                      kLowerSensorLimit, kMinimumSpan, kUpperTrimPoint};
    EXPECT_EQ(AvailableInDescriptions(untold), std::vector<LONG>{});
    EXPECT_EQ(AvailableInViewData(untold), std::vector<LONG>{});
    EXPECT_EQ(AvailableInDescriptions({kPressureValue, kPressureUnits}),
              (std::vector<LONG>{kPressureValue, kPressureUnits}))
        << "told by the session's reads";
    Read(kDamping, L"v1");
    WaitUntilSettled();
    EXPECT_EQ(AvailableInDescriptions(untold), (std::vector<LONG>{kDamping, kUpperRange, kLowerRange}));
    EXPECT_EQ(AvailableInViewData(untold), (std::vector<LONG>{kDamping, kUpperRange, kLowerRange}));
    EXPECT_NEAR(OnlineNumber(kDamping), m_transmitter.FloatValue("pressureDampingValue"), 0.001);
}

// The frame releases the communication and gives it again, with the same
// device behind it or another of its type holding values of its own: from
// the moment the communication changes, before any command goes out on it,
// nothing the earlier device told shows available, in the frame's
// descriptions or a window's view data. A read on the new connection shows
// what it told, and only that, as the device answered.
TEST_F(ValuesChangedUnheard, AfterTheCommunicationChangesNothingToldBeforeShowsAvailableUntilReadAgain) {
    const std::vector<LONG> told = {kPressureUnits, kUpperSensorLimit, kLowerSensorLimit, kMinimumSpan,
                                    kDamping,       kUpperRange,       kLowerRange,       kUpperTrimPoint};
    const struct {
        const char* name;
        bool another;
    } cases[] = {{"the same device", false}, {"another device of its type", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const LONG id : {kDamping, kUpperSensorLimit, kUpperTrimPoint})
            Read(id, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(AvailableInDescriptions(told), told);
        EndCommunication();
        ASSERT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        if (c.another) {
            m_transmitter.SetValue("device_id", {0x0B, 0x0C, 0x0D});
            m_transmitter.SetFloatValue("pressureDampingValue", 6.0f);
            m_transmitter.SetValue("pressureUnits", {7});
            m_transmitter.SetFloatValue("upperRange_value", 3.0f);
        }
        EXPECT_EQ(AvailableInDescriptions(told), std::vector<LONG>{}) << "released";
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        EXPECT_EQ(AvailableInDescriptions(told), std::vector<LONG>{});
        EXPECT_EQ(AvailableInViewData(told), std::vector<LONG>{});
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands) << "before any command";
        Read(kDamping, L"v1");
        WaitUntilSettled();
        for (const LONG id : {kDamping, kUpperRange, kLowerRange, kPressureUnits})
            EXPECT_TRUE(ShownAvailable(id)) << id;
        for (const LONG id : {kUpperSensorLimit, kMinimumSpan, kUpperTrimPoint})
            EXPECT_FALSE(ShownAvailable(id)) << id << " was not read on this connection";
        EXPECT_NEAR(OnlineNumber(kDamping), m_transmitter.FloatValue("pressureDampingValue"), 0.001);
        EXPECT_NEAR(OnlineNumber(kUpperRange), m_transmitter.FloatValue("upperRange_value"), 0.001);
    }
}

// No command reads the response preambles: a write's reply tells them. Work
// that does not carry them (a method, a command the frame names) makes
// unknown what a command can read again, and leaves them shown as written,
// never "not available" for good; a read of them sends nothing. A new
// communication knows nothing of them until they are written there.
TEST_F(ValuesChangedUnheard, AValueNoCommandReadsStaysAsWrittenThroughWorkThatDoesNotCarryIt) {
    EXPECT_FALSE(ShownAvailable(kResponsePreambles)) << "no reply told them on this connection";
    const std::size_t before = OutcomesSoFar();
    Edit(kResponsePreambles, L"7");
    ASSERT_EQ(Outcomes(before, 1), Texts{L"553"});
    ASSERT_EQ(m_transmitter.Value("response_preambles"), fixtures::Bytes{7});
    EXPECT_TRUE(ShownAvailable(kResponsePreambles));
    const struct {
        const char* name;
        std::function<void()> work;
    } cases[] = {
        {"the zero method", [&] { RunZeroMethod(10.0f); }},
        {"command 38 the frame names", [&] { RawCommand(kResetConfigurationFlag); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(kLowerRange, L"v1");
        WaitUntilSettled();
        ASSERT_TRUE(ShownAvailable(kLowerRange));
        ASSERT_NO_FATAL_FAILURE(c.work());
        EXPECT_FALSE(ShownAvailable(kLowerRange)) << "a command reads it: it may have changed";
        EXPECT_TRUE(ShownAvailable(kResponsePreambles)) << WideToUtf8(Description(kResponsePreambles));
        EXPECT_DOUBLE_EQ(OnlineNumber(kResponsePreambles), 7.0);
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        Read(kResponsePreambles, L"v1");
        WaitUntilSettled();
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands) << "nothing reads them";
        EXPECT_TRUE(ShownAvailable(kResponsePreambles));
    }
    EndCommunication();
    ASSERT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    EXPECT_FALSE(ShownAvailable(kResponsePreambles));
}

// A command that may change a value, or a read whose reply is cut short
// before it, makes it not available: the windows hear it shown anew, never
// as a value received. A window still busy when it is told would find it
// available again by the time it looks, once a read told it, and take one
// read for two (two points of a graph).
TEST_F(ValuesChangedUnheard, AValueNoLongerAvailableIsHeardShownNeverReceived) {
    const struct {
        const char* name;
        std::function<void()> work;
    } cases[] = {
        {"a command that may change it", [&] { RawCommand(kResetConfigurationFlag); }},
        {"its read cut short",
         [&] {
             m_transmitter.SetReplyLengthAdjustment(-4); // the damping's last byte and what follows it
             Read(kDamping, L"v1");
             WaitUntilSettled();
             m_transmitter.SetReplyLengthAdjustment(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(kDamping, L"v1");
        WaitUntilSettled();
        ASSERT_TRUE(ShownAvailable(kDamping));
        ASSERT_NO_FATAL_FAILURE(AllHeard());
        const auto received = HeardReceived(kDamping);
        const auto shown = HeardShown(kDamping);

        c.work();

        ASSERT_FALSE(ShownAvailable(kDamping));
        ASSERT_NO_FATAL_FAILURE(AllHeard());
        EXPECT_EQ(HeardReceived(kDamping), received);
        EXPECT_EQ(HeardShown(kDamping) - shown, 1);
    }
}

// A read that tells a value no longer known makes it available and stores
// it: a window hears one "value received" for it, with the value, as for
// any read (one point of a graph per read), never a second for the mark.
TEST_F(ValuesChangedUnheard, AReadOfAValueNoLongerKnownIsHeardOnce) {
    Read(kDamping, L"v1");
    WaitUntilSettled();
    RawCommand(kResetConfigurationFlag);
    ASSERT_FALSE(ShownAvailable(kDamping));
    ASSERT_NO_FATAL_FAILURE(AllHeard());
    const auto before = HeardReceived(kDamping);

    Read(kDamping, L"v1");
    WaitUntilSettled();

    ASSERT_TRUE(ShownAvailable(kDamping));
    ASSERT_NO_FATAL_FAILURE(AllHeard());
    EXPECT_EQ(HeardReceived(kDamping) - before, 1);
}

// A method stores a value in the online set for its command (the sensor
// trim its trim point), and the command never goes out: the frame declines
// it. The method ends; the set may go on showing what the method stored,
// but never as what the device holds, which no reply told: the frame's
// description shows it not available until a read tells the device's value.
TEST_F(ValuesChangedUnheard, AValueAMethodStoredForACommandNeverSentIsNotShownAsTheDevicesValue) {
    constexpr std::uint8_t kUpperSensorTrim = 130;
    m_transmitter.SetFloatValue("sensor_upper_trim_point", 50.0f);
    m_transmitter.SetFloatValue("pressureValue", 42.0f);
    Read(kUpperTrimPoint, L"v1");
    WaitUntilSettled();
    ASSERT_TRUE(ShownAvailable(kUpperTrimPoint));
    ASSERT_NEAR(OnlineNumber(kUpperTrimPoint), 50.0, 0.001);
    // The sixth page (the start note, four notices, the trim point's
    // confirmation) comes just before the trim command.
    Ui().AnswerPagesWith([this, pages = 0](const std::wstring& page) mutable -> std::wstring {
        if (page.find(L"Delay for ") != std::wstring::npos)
            return L"";
        if (++pages == 6)
            m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Refuse);
        return L"click ok";
    });
    const std::size_t trims = Sent(kUpperSensorTrim);
    const std::size_t ended = EndedMethods();
    ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"sensor_a_upper_sensor_trim"); }), L"TRUE");
    EXPECT_TRUE(WaitUntil([&] { return EndedMethods() != ended; }));
    ASSERT_GT(EndedMethods(), ended) << "the method ended";
    WaitUntilSettled();
    Ui().AnswerPages({});
    ASSERT_EQ(Sent(kUpperSensorTrim), trims) << "the frame declined the trim command";
    EXPECT_EQ(m_transmitter.FloatValue("sensor_upper_trim_point"), 50.0f);
    const std::wstring shown = Description(kUpperTrimPoint);
    EXPECT_FALSE(ShownAvailable(kUpperTrimPoint) && std::abs(OnlineNumber(kUpperTrimPoint) - 50.0) > 0.001)
        << "the method's value shown as the device's: " << WideToUtf8(shown);
    Read(kUpperTrimPoint, L"v1");
    WaitUntilSettled();
    EXPECT_TRUE(ShownAvailable(kUpperTrimPoint));
    EXPECT_NEAR(OnlineNumber(kUpperTrimPoint), 50.0, 0.001);
}

// The engineer types a unit, and its write is refused (the queue is full)
// or taken back before it runs: the set shows again the unit the device
// holds, and the values shown in it (the pressure, the range) are shown
// anew. Nothing was received from the device: a window hears no "value
// received" for the unit nor for any value shown in it (no point of the
// pressure's graph, no refused entry released), only that they are shown
// anew.
TEST_F(ValuesChangedUnheard, AUnitEntryThatIsNotWrittenTellsNoValueReceived) {
    Read(kPressureValue, L"v1");
    WaitUntilSettled();
    ASSERT_TRUE(ShownAvailable(kPressureValue));
    ASSERT_TRUE(ShownAvailable(kPressureUnits));
    const std::wstring unit = OnlineValue(kPressureUnits);
    const struct {
        const char* name;
        std::function<void()> enter;
    } cases[] = {
        {"refused by the full queue", [&] { OnFrame([&] { TypeRefused(kPressureUnits, L"7"); }); }},
        {"taken back before it ran",
         [&] {
             HoldWorker();
             OnFrame([&] { TypeAndCancel(kPressureUnits, L"7", false); });
             EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(AllHeard());
        const std::vector<LONG> shownInTheUnit = {kPressureUnits, kPressureValue, kUpperRange};
        std::vector<std::ptrdiff_t> before;
        for (const LONG id : shownInTheUnit)
            before.push_back(HeardReceived(id));
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        c.enter();
        WaitUntilSettled();
        ASSERT_EQ(OnlineValue(kPressureUnits), unit);
        ASSERT_NO_FATAL_FAILURE(AllHeard());
        std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(commands));
        std::erase(sent, std::uint8_t{0}); // a method's check of the device
        EXPECT_EQ(sent, std::vector<std::uint8_t>{2}) << "only the loop current's read";
        for (std::size_t at = 0; at < shownInTheUnit.size(); ++at)
            EXPECT_EQ(HeardReceived(shownInTheUnit[at]), before[at]) << shownInTheUnit[at];
    }
}

// The connection ends, however it ends: the frame aborts it during a read
// (the read's answer never comes), right after a read's answer (between two
// exchanges) or with no work in hand, or the device stops answering a read.
// From the moment the DTM leaves Online, before the work in hand ends and
// before any other command, nothing told on that connection shows
// available, in the frame's descriptions or a window's view data; another
// master changes the damping and the lower range value meanwhile. The next
// read connects anew, checks the device and shows what it holds.
TEST_F(ValuesChangedUnheard, FromTheMomentTheConnectionEndsNothingToldOnItShowsAvailable) {
    const auto abortARead = [this](bool afterItsAnswer) {
        m_frame->SetAnswerHook(
            [afterItsAnswer, once = std::make_shared<bool>(true)](const fixtures::AnswerPoint& at) {
                return at.command == kReadRangeValues && at.delivered == afterItsAnswer && !at.aborted &&
                       std::exchange(*once, false);
            });
        Read(kDamping, L"v1");
    };
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the frame's abort during a read", [&] { abortARead(false); }},
        {"the frame's abort right after a read's answer", [&] { abortARead(true); }},
        {"the frame's abort with no work in hand", [&] { m_frame->AbortConnection(); }},
        {"a read the device no longer answers",
         [&] {
             m_frame->SetCommunicationErrorName(L"timeout");
             m_frame->Script(fixtures::FrameRequest::Transaction,
                             fixtures::FrameBehaviour::CommunicationError);
             Read(kDamping, L"v1");
         }},
    };
    const std::vector<LONG> all = AllValues();
    const std::vector<LONG> shown = {kDamping, kLowerRange, kUpperRange, kPressureUnits, kUpperSensorLimit};
    float damping = 4.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The upload reads every value the device tells.
        const std::size_t uploads = UploadsFinished();
        RequestUpload();
        ASSERT_TRUE(WaitUntil([&] { return UploadsFinished() > uploads; }));
        WaitUntilSettled();
        ASSERT_EQ(AvailableInDescriptions(shown), shown);
        c.end();
        ASSERT_TRUE(WaitUntil([&] { return !Online(); }));
        m_transmitter.SetFloatValue("pressureDampingValue", damping);
        m_transmitter.SetFloatValue("lowerRange_value", 12.0f);
        EXPECT_EQ(AvailableInDescriptions(all), std::vector<LONG>{}) << "right after";
        EXPECT_EQ(AvailableInViewData(shown), std::vector<LONG>{});
        WaitUntilSettled();
        m_frame->SetAnswerHook(nullptr);
        EXPECT_EQ(AvailableInDescriptions(all), std::vector<LONG>{}) << "once the work in hand ended";

        const std::size_t checks = Sent(0);
        Read(kDamping, L"v1");
        ASSERT_TRUE(WaitForCommand(0, checks)) << "a new connection, its device checked";
        WaitUntilSettled();
        EXPECT_EQ(AvailableInDescriptions(shown),
                  (std::vector<LONG>{kDamping, kLowerRange, kUpperRange, kPressureUnits}));
        EXPECT_NEAR(OnlineNumber(kDamping), damping, 0.001);
        EXPECT_NEAR(OnlineNumber(kLowerRange), 12.0, 0.001);
        damping += 0.5f;
    }
}

// A unit write's answer tells the unit, and the frame ends the connection
// right after it, while the device is held: the DTM's next command (the read
// of the values the unit changed) waits for the device or is done, and
// nothing but the end can take what was told. From the moment the DTM
// leaves Online, the unit and the values told before show not available,
// also once that work ended (its read refused for want of a connection).
// The gate is the order itself: the test takes the device once the write's
// answer went to the DTM, then the frame ends the connection; the frame's
// thread never waits for the device, which the DTM's worker may hold while
// its next request waits for that thread.
TEST_F(ValuesChangedUnheard, AConnectionEndedRightAfterAUnitWritesAnswerShowsNothingAvailable) {
    Read(kPressureValue, L"v1");
    Read(kDamping, L"v1");
    WaitUntilSettled();
    ASSERT_TRUE(ShownAvailable(kPressureUnits));
    const bool bar = OnlineValue(kPressureUnits) == L"7";
    // Told on the frame's thread as the write's answer is about to go to the
    // DTM, whose worker holds the device until it has it.
    const auto answering = std::make_shared<std::promise<void>>();
    const std::future<void> writeAnswering = answering->get_future();
    m_frame->SetAnswerHook(
        [answering, once = std::make_shared<std::once_flag>()](const fixtures::AnswerPoint& at) {
            if (at.command == kWriteUnit && !at.delivered)
                std::call_once(*once, [&] { answering->set_value(); });
            return false;
        });
    Edit(kPressureUnits, bar ? L"12" : L"7");
    ASSERT_EQ(writeAnswering.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    const std::vector<LONG> told = {kPressureUnits, kPressureValue, kDamping, kUpperRange};
    {
        // Waits until the worker is done with the write's exchange.
        CAutoHARTAccessRelease device(m_core->GetHartAccess(), kDefaultResponseTimeoutMs);
        m_frame->SetAnswerHook(nullptr);
        m_frame->AbortConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online(); }));
        EXPECT_EQ(AvailableInDescriptions(told), std::vector<LONG>{}) << "right after";
    }
    WaitUntilSettled();
    EXPECT_EQ(AvailableInDescriptions(told), std::vector<LONG>{}) << "once the write ended";
    EXPECT_EQ(AvailableInDescriptions(AllValues()), std::vector<LONG>{});
}

// The numbers of the pressure unit, by their ids, their names on the device
// and their labels in the printout (null: it prints none).
struct InThePressureUnit {
    LONG id;
    const char* name;
    const wchar_t* label;
};
constexpr InThePressureUnit kInThePressureUnit[] = {
    {kUpperSensorLimit, "pressureUSL", nullptr},
    {kLowerSensorLimit, "pressureLSL", nullptr},
    {kMinimumSpan, "pressureMinimumSpan", nullptr},
    {kLowerTrimPoint, "sensor_lower_trim_point", L"Sensor lower trim point"},
    {kUpperTrimPoint, "sensor_upper_trim_point", L"Sensor upper trim point"},
    {kUpperRange, "upperRange_value", L"Upper range value"},
    {kLowerRange, "lowerRange_value", L"Lower range value"},
};

// The number a printout prints for the label, and whether it marks it as
// not the device's; none when it prints no such entry.
std::optional<std::pair<double, bool>> Printed(const std::wstring& printout, const std::wstring& label) {
    const std::size_t at = printout.find(L"fdt:name=\"" + label + L"\"");
    if (at == std::wstring::npos)
        return std::nullopt;
    const std::size_t end = printout.find(L'>', at);
    const std::wstring entry = printout.substr(at, end - at);
    const std::wstring display = L"fdt:display=\"";
    const std::size_t number = entry.find(display);
    if (number == std::wstring::npos)
        return std::nullopt;
    return std::pair{std::wcstod(entry.c_str() + number + display.size(), nullptr),
                     entry.find(L"fdt:statusFlag") != std::wstring::npos};
}

// Another master switches the device's pressure unit while an upload reads
// (command 44 right after the upload's 14, the sensor limits, or its 129,
// the trim points; the device converts what it keeps in the unit). What an
// exchange of the upload told in the unit the device left is read again:
// the stored data set, the frame's descriptions and the printout hold each
// number of the unit as the device holds it in the new one. Both ways:
// kilopascal to bar, and back.
TEST_F(ValuesChangedUnheard, AnUploadReadsAgainWhatItReadInAUnitAnotherMasterLeftMeanwhile) {
    const std::vector<std::uint8_t> plain = {0,   237, 14,  129, 243, 142, 136, 136, 136, 136,
                                             136, 136, 136, 15,  16,  13,  241, 12,  128};
    const struct {
        const char* name;
        std::uint8_t from;
        std::uint8_t to;
        std::uint8_t after; // the upload's command after which the other master switches
        std::vector<std::uint8_t> readAgain;
    } ways[] = {
        {"kilopascal to bar after the sensor limits", kKilopascal, kBar, kReadSensorLimits, {14}},
        {"bar to kilopascal after the sensor limits", kBar, kKilopascal, kReadSensorLimits, {14}},
        {"kilopascal to bar after the trim points", kKilopascal, kBar, kReadTrimPoints, {14, 129}},
        {"bar to kilopascal after the trim points", kBar, kKilopascal, kReadTrimPoints, {14, 129}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        m_transmitter.TransactForAnotherMaster(kWriteUnit, {way.from});
        m_transmitter.SetAnotherMastersTurn(
            [this, after = way.after, to = way.to,
             once = std::make_shared<std::once_flag>()](std::uint8_t answered) {
                if (answered == after)
                    std::call_once(*once, [&] { m_transmitter.TransactForAnotherMaster(kWriteUnit, {to}); });
            });
        const std::size_t sent = m_transmitter.ReceivedCommands().size();
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        m_transmitter.SetAnotherMastersTurn(nullptr);
        const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
        std::vector<std::uint8_t> expected = plain;
        expected.insert(expected.end(), way.readAgain.begin(), way.readAgain.end());
        EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
                  expected)
            << "the upload's exchanges";
        EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");
        ASSERT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{way.to});

        EXPECT_EQ(StoredUnit(), way.to) << "stored";
        EXPECT_EQ(OnlineValue(kPressureUnits), std::to_wstring(way.to));
        const std::wstring printout = Documentation(
            L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
            L"<FDTFunctionCall func:functionId='3'/></FDT>");
        for (const InThePressureUnit& value : kInThePressureUnit) {
            SCOPED_TRACE(value.name);
            const float device = m_transmitter.FloatValue(value.name);
            const double near = 0.001 + std::fabs(device) * 1e-5;
            EXPECT_EQ(CommittedFloat(value.id), device) << "stored";
            // Shown and printed as the device's only as it holds it (an old
            // value shows not available, and is printed marked).
            if (ShownAvailable(value.id)) {
                EXPECT_NEAR(OnlineNumber(value.id), device, near) << "shown";
            }
            if (!value.label)
                continue;
            const auto printed = Printed(printout, value.label);
            ASSERT_TRUE(printed.has_value()) << WideToUtf8(printout);
            if (!printed->second) {
                EXPECT_NEAR(printed->first, device, near) << "printed";
            }
        }
    }
}

// Another master switches the device's pressure unit after each read of the
// upload that tells the unit, also after each read anew of what a switch
// left: the upload reads anew a bounded number of times, then ends failed,
// naming the unit change, and keeps nothing it read: the stored data set
// and the online set hold what they held.
TEST_F(ValuesChangedUnheard, AnUploadWhileAnotherMasterKeepsSwitchingTheUnitFailsNamingItAndKeepsNothing) {
    const std::vector<std::uint8_t> tellTheUnit = {14, 129, 15};
    m_transmitter.TransactForAnotherMaster(kWriteUnit, {kKilopascal});
    Read(kUpperSensorLimit, L"v1");
    WaitUntilSettled();
    const auto stored = [&] {
        std::vector<float> values;
        for (const InThePressureUnit& value : kInThePressureUnit)
            values.push_back(CommittedFloat(value.id));
        return std::pair{StoredUnit(), values};
    };
    const auto shown = [&] {
        std::vector<std::wstring> values{OnlineValue(kPressureUnits)};
        for (const InThePressureUnit& value : kInThePressureUnit)
            values.push_back(OnlineValue(value.id));
        return values;
    };
    const auto storedBefore = stored();
    const auto shownBefore = shown();
    m_transmitter.SetAnotherMastersTurn(
        [this, tellTheUnit, bar = std::make_shared<bool>(false)](std::uint8_t answered) {
            if (std::ranges::find(tellTheUnit, answered) == tellTheUnit.end())
                return;
            *bar = !*bar;
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {*bar ? kBar : kKilopascal});
        });
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    m_transmitter.SetAnotherMastersTurn(nullptr);
    const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
    // The upload's own reads, then three rounds of reading anew, each of
    // which ends with the unit switched again.
    EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
              (std::vector<std::uint8_t>{0,   237, 14, 129, 243, 142, 136, 136, 136, 136, 136,
                                         136, 136, 15, 16,  13,  241, 12,  128, 129, 14,  129}));
    EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"false");
    const std::vector<fixtures::FrameEvent> errors = m_frame->Events(L"OnErrorMessage");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().second,
              FormatLanguageText(L"TRANSFER_FAILED_BECAUSE", GetLanguageText(L"TRANSFER_UPLOAD_FAILED"),
                                 GetLanguageText(L"FAILURE_UNIT_KEPT_CHANGING")));
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_EQ(shown(), shownBefore);
    // Yet its replies told the device has left the unit shown: nothing in it
    // is shown as the device's any longer.
    const std::vector<LONG> toldOtherwise = {kPressureUnits, kUpperSensorLimit, kLowerSensorLimit,
                                             kMinimumSpan};
    EXPECT_EQ(AvailableInDescriptions(toldOtherwise), std::vector<LONG>{});
    EXPECT_EQ(AvailableInViewData(toldOtherwise), std::vector<LONG>{});
}

// The frame cancels an upload that reads across another master's unit
// switch (command 44 right after the upload's 129), at one of its exchanges:
// in the first pass or as the reads again of what the switch left begin;
// while the device answers busy, or tells it has more status to read; in
// the last round of reads again while the unit keeps switching. The cancel
// comes in the exchange's turn, before its reply reaches the DTM. Once the
// cancel is seen, nothing more of the upload goes to the device (no retry,
// no command 48, no next read), and the upload ends cancelled, told once:
// the user interfaces hear it, the frame hears nothing more, and the stored
// data set stays as it was.
TEST_F(ValuesChangedUnheard, ACancelledUploadSendsNothingMoreOnceTheCancelIsSeenOnAnyOfItsReads) {
    // The more-status bit on the reply to the nth exchange of the command.
    const auto moreStatusOn = [](std::uint8_t command, int nth) {
        return [command, nth](fixtures::SimulatedTransmitter& device) {
            device.SetReplyFilter([command, seen = std::make_shared<int>(0),
                                   nth](std::uint8_t answered, fixtures::HartReply& reply) {
                if (answered == command && ++*seen == nth)
                    reply.deviceStatus |= fixtures::kMoreStatusAvailable;
            });
        };
    };
    const struct {
        const char* name;
        std::function<void(fixtures::SimulatedTransmitter&)> arrange;
        bool keepsSwitching; // after each of the upload's 14, 129 and 15, else once after its first 129
        std::uint8_t cancelAt;
        int nth;     // the exchange of that command in whose turn the frame cancels
        int cancels; // the frame's threads that cancel at once: the first is accepted
    } cases[] = {
        {"in the first pass", [](auto&) {}, false, kReadTrimPoints, 1, 1},
        {"in the first pass, the device busy",
         [](auto& device) { device.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcBusy, 1); }, false,
         kReadRangeValues, 1, 1},
        {"as the reads again begin", [](auto&) {}, false, kReadSensorLimits, 2, 1},
        {"as the reads again begin, the device busy",
         [](auto& device) { device.AnswerResponseCodeTo(kReadSensorLimits, fixtures::kRcBusy, 1, 1); }, false,
         kReadSensorLimits, 2, 1},
        {"as the reads again begin, the device busy, cancelled on two threads at once",
         [](auto& device) { device.AnswerResponseCodeTo(kReadSensorLimits, fixtures::kRcBusy, 1, 1); }, false,
         kReadSensorLimits, 2, 2},
        {"as the reads again begin, more status to read", moreStatusOn(kReadSensorLimits, 2), false,
         kReadSensorLimits, 2, 1},
        {"in the last round of reads again, the unit switching still", [](auto&) {}, true, kReadTrimPoints, 3,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.TransactForAnotherMaster(kWriteUnit, {kKilopascal});
        c.arrange(m_transmitter);
        const std::uint8_t storedUnit = StoredUnit();
        // Held by the turn, which a failed assertion may leave set until the fixture goes.
        const auto cancelledAfter = std::make_shared<std::atomic<std::ptrdiff_t>>(-1);
        const auto accepted = std::make_shared<std::atomic<int>>(0);
        m_transmitter.SetAnotherMastersTurn([this, keepsSwitching = c.keepsSwitching, cancelAt = c.cancelAt,
                                             nth = c.nth, cancels = c.cancels, cancelledAfter, accepted,
                                             seen = std::make_shared<std::map<std::uint8_t, int>>(),
                                             bar = std::make_shared<bool>(false)](std::uint8_t answered) {
            const int count = ++(*seen)[answered];
            const bool switches = keepsSwitching
                                      ? answered == kReadSensorLimits || answered == kReadTrimPoints ||
                                            answered == kReadRangeValues
                                      : answered == kReadTrimPoints && count == 1;
            if (switches) {
                *bar = !*bar;
                m_transmitter.TransactForAnotherMaster(kWriteUnit, {*bar ? kBar : kKilopascal});
            }
            if (answered == cancelAt && count == nth) {
                std::vector<std::thread> frames;
                for (int thread = 0; thread < cancels; ++thread)
                    frames.emplace_back([this, accepted] {
                        VARIANT_BOOL result = VARIANT_FALSE;
                        EXPECT_EQ(m_dtm.As<IDtmOnlineParameter>()->CancelAction(Bstr(L"U1").Get(), &result),
                                  S_OK);
                        if (result == VARIANT_TRUE)
                            ++*accepted;
                    });
                for (std::thread& frame : frames)
                    frame.join();
                *cancelledAfter = static_cast<std::ptrdiff_t>(m_transmitter.ReceivedCommands().size());
            }
        });
        const std::size_t finished = m_frame->Events(L"OnUploadFinished").size();
        const std::size_t errors = m_frame->Events(L"OnErrorMessage").size();
        const std::size_t ended = Notifications(CDTMCoreImpl::kOnlineProgId, 503, 503).size();
        ASSERT_NO_FATAL_FAILURE(RequestUpload());
        ASSERT_TRUE(WaitForNotification(CDTMCoreImpl::kOnlineProgId, 503, ended + 1));
        WaitUntilSettled();
        m_transmitter.SetAnotherMastersTurn(nullptr);
        m_transmitter.SetReplyFilter(nullptr);

        ASSERT_GE(*cancelledAfter, 0) << "the frame cancelled";
        EXPECT_EQ(*accepted, 1) << "the cancel stops the upload, once";
        const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
        EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + *cancelledAfter, all.end()),
                  std::vector<std::uint8_t>{})
            << "sent after the cancel";
        const std::vector<std::wstring> ends = Notifications(CDTMCoreImpl::kOnlineProgId, 503, 503);
        EXPECT_EQ(std::vector<std::wstring>(ends.begin() + static_cast<std::ptrdiff_t>(ended), ends.end()),
                  std::vector<std::wstring>{L"503 Canceled"});
        EXPECT_EQ(m_frame->Events(L"OnUploadFinished").size(), finished);
        EXPECT_EQ(m_frame->Events(L"OnErrorMessage").size(), errors);
        EXPECT_EQ(StoredUnit(), storedUnit);
    }
}

// Another master changes a value while an upload reads (right after its
// command 14), and the upload then ends without completing: a later reply
// lost, or the frame's cancel. The online set takes nothing the upload
// read, yet what one of its replies told otherwise than the set shows as
// the device's is no longer shown as the device's; a unit told otherwise
// takes every value in it along. What its replies told as shown stays.
TEST_F(ValuesChangedUnheard,
       AnUploadThatDoesNotCompleteLeavesNothingItsRepliesToldOtherwiseShownAsTheDevices) {
    constexpr std::uint8_t kReadMessage = 13;
    constexpr std::uint8_t kLostReply = 0x80 | 0x28;
    enum class End { LaterReplyLost, Cancelled };
    const struct {
        const char* name;
        std::uint8_t write; // another master's, right after the upload's command 14
        std::function<fixtures::Bytes(fixtures::SimulatedTransmitter&)> data;
        End end;
        std::vector<LONG> toldOtherwise; // no longer shown as the device's
        std::vector<LONG> toldAsShown;   // shown as the device's still
    } cases[] = {
        {"the damping, a later reply lost",
         kWriteDamping,
         [](auto&) { return fixtures::FloatBytes(4.5f); },
         End::LaterReplyLost,
         {kDamping},
         {kPressureUnits, kUpperRange, kLowerRange, kUpperSensorLimit}},
        {"the upper range value, cancelled",
         kWriteRange,
         [](auto& device) {
             fixtures::Bytes data = device.Value("pressureUnits");
             const fixtures::Bytes upper =
                 fixtures::FloatBytes(device.FloatValue("upperRange_value") + 25.0f);
             const fixtures::Bytes lower = fixtures::FloatBytes(device.FloatValue("lowerRange_value"));
             data.insert(data.end(), upper.begin(), upper.end());
             data.insert(data.end(), lower.begin(), lower.end());
             return data;
         },
         End::Cancelled,
         {kUpperRange},
         {kPressureUnits, kLowerRange, kDamping, kUpperSensorLimit}},
        {"the unit, a later reply lost",
         kWriteUnit,
         [](auto&) { return fixtures::Bytes{kBar}; },
         End::LaterReplyLost,
         {kPressureUnits, kUpperRange, kLowerRange, kUpperSensorLimit, kLowerSensorLimit, kMinimumSpan},
         {kDamping}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A completed upload: the device's values, all shown as such.
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        std::vector<LONG> involved = c.toldOtherwise;
        involved.insert(involved.end(), c.toldAsShown.begin(), c.toldAsShown.end());
        ASSERT_EQ(AvailableInDescriptions(involved), involved);
        const auto shown = [&] {
            std::vector<std::wstring> values;
            for (const LONG id : involved)
                values.push_back(OnlineValue(id));
            return values;
        };
        const std::vector<std::wstring> shownBefore = shown();

        if (c.end == End::LaterReplyLost)
            m_transmitter.LoseRepliesTo(kReadMessage, kLostReply, 1);
        // Held by the turn, which a failed assertion may leave set until the fixture goes.
        const auto cancelled = std::make_shared<std::atomic<int>>(-1);
        m_transmitter.SetAnotherMastersTurn([this, write = c.write, data = c.data, end = c.end, cancelled,
                                             once =
                                                 std::make_shared<std::once_flag>()](std::uint8_t answered) {
            if (answered == kReadSensorLimits) {
                std::call_once(*once,
                               [&] { m_transmitter.TransactForAnotherMaster(write, data(m_transmitter)); });
            } else if (answered == kReadRangeValues && end == End::Cancelled && *cancelled < 0) {
                VARIANT_BOOL result = VARIANT_FALSE;
                EXPECT_EQ(m_dtm.As<IDtmOnlineParameter>()->CancelAction(Bstr(L"U1").Get(), &result), S_OK);
                *cancelled = result == VARIANT_TRUE ? 1 : 0;
            }
        });
        const std::size_t finished = m_frame->Events(L"OnUploadFinished").size();
        const std::size_t ended = Notifications(CDTMCoreImpl::kOnlineProgId, 503, 503).size();
        ASSERT_EQ(Ask([](IDtm& dtm, VARIANT_BOOL* result) {
                      return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(
                          Bstr(L"U1").Get(), Bstr(L"").Get(), result);
                  }),
                  L"TRUE");
        ASSERT_TRUE(WaitForNotification(CDTMCoreImpl::kOnlineProgId, 503, ended + 1));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        m_transmitter.SetAnotherMastersTurn(nullptr);
        if (c.end == End::Cancelled) {
            EXPECT_EQ(*cancelled, 1);
            EXPECT_EQ(Notifications(CDTMCoreImpl::kOnlineProgId, 503, 503).back(), L"503 Canceled");
            EXPECT_EQ(m_frame->Events(L"OnUploadFinished").size(), finished);
        } else {
            ASSERT_GT(m_frame->Events(L"OnUploadFinished").size(), finished);
            EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"false");
        }

        // Nothing the upload read is taken; what it told otherwise is no longer the device's.
        EXPECT_EQ(shown(), shownBefore);
        EXPECT_EQ(AvailableInDescriptions(involved), c.toldAsShown);
        EXPECT_EQ(AvailableInViewData(involved), c.toldAsShown);
    }
}

// The range another master writes (command 35): the upper range value
// moved by `by`, the unit and the lower range value as the device holds them.
fixtures::Bytes RangeMovedBy(fixtures::SimulatedTransmitter& device, float by) {
    fixtures::Bytes data = device.Value("pressureUnits");
    const fixtures::Bytes upper = fixtures::FloatBytes(device.FloatValue("upperRange_value") + by);
    const fixtures::Bytes lower = fixtures::FloatBytes(device.FloatValue("lowerRange_value"));
    data.insert(data.end(), upper.begin(), upper.end());
    data.insert(data.end(), lower.begin(), lower.end());
    return data;
}

// The upload's exchanges when nothing interferes.
const std::vector<std::uint8_t> kUploadExchanges = {0,   237, 14,  129, 243, 142, 136, 136, 136, 136,
                                                    136, 136, 136, 15,  16,  13,  241, 12,  128};

// A read the frame or a window asks while an upload runs, after the
// upload's reply told the value and another master changed it since, goes
// to the device once the upload ended, and the value shown is the device's:
// each reply of the upload is a reply of its own, and only one after the
// ask serves it.
TEST_F(ValuesChangedUnheard, AReadAskedDuringAnUploadAfterItsValuesReplyReachesTheDevice) {
    constexpr std::uint8_t kReadTag = 13;
    constexpr std::uint8_t kReadFinalAssembly = 16;
    constexpr std::uint8_t kReadMessage = 12;
    constexpr std::uint8_t kReadLongTag = 241;
    constexpr std::uint8_t kWriteTag = 18;
    constexpr LONG kTag = 2;
    enum class Asker { Frame, Window };
    const struct {
        const char* name;
        LONG id;
        // The upload's command before whose reply the other master writes
        // and the read is asked: the DTM heard the value's reply before it.
        std::uint8_t during;
        Asker asker;
        std::uint8_t write; // the other master's
        std::function<fixtures::Bytes(fixtures::SimulatedTransmitter&)> data;
        std::uint8_t reads;   // the command the asked read sends
        const wchar_t* shown; // how the value the device holds is shown
    } cases[] = {
        {"the upper range value, told by 15, asked by the frame", kUpperRange, kReadFinalAssembly,
         Asker::Frame, kWriteRange, [](auto& device) { return RangeMovedBy(device, 25.0f); },
         kReadRangeValues, L"225.0"},
        {"the damping, changed after 241, asked by a window", kDamping, kReadMessage, Asker::Window,
         kWriteDamping, [](auto&) { return fixtures::FloatBytes(2.5f); }, kReadRangeValues, L"2.5"},
        {"the tag, changed after 13, asked by the frame", kTag, kReadLongTag, Asker::Frame, kWriteTag,
         [](auto& device) {
             fixtures::Bytes data = fixtures::PackAscii("PT-225");
             for (const char* rest : {"descriptor", "date"}) {
                 const fixtures::Bytes held = device.Value(rest);
                 data.insert(data.end(), held.begin(), held.end());
             }
             return data;
         },
         kReadTag, L"PT-225"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_transmitter.FloatValue("upperRange_value"), 200.0f);
        m_transmitter.SetAnotherMastersTurn(
            [this, &c, once = std::make_shared<std::once_flag>()](std::uint8_t answered) {
                if (answered != c.during)
                    return;
                std::call_once(*once, [&] {
                    m_transmitter.TransactForAnotherMaster(c.write, c.data(m_transmitter));
                    if (c.asker == Asker::Frame)
                        EXPECT_EQ(Access()->RequestParameterRead(2, Bstr(L"v1").Get(), c.id, 0, 0), S_OK);
                    else
                        EXPECT_EQ(Ui().EditAction(2, 4, std::to_wstring(c.id)), L"TRUE");
                });
            });
        const std::size_t sent = m_transmitter.ReceivedCommands().size();
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        WaitUntilSettled();
        m_transmitter.SetAnotherMastersTurn(nullptr);
        const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
        std::vector<std::uint8_t> expected = kUploadExchanges;
        expected.push_back(c.reads);
        EXPECT_EQ(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
                  std::vector<int>(expected.begin(), expected.end()))
            << "the upload's exchanges, then the read asked";
        EXPECT_TRUE(OnlineValue(c.id).starts_with(c.shown)) << WideToUtf8(OnlineValue(c.id));
        EXPECT_TRUE(ShownAvailable(c.id));
        // The range as it was, for the next case.
        if (c.write == kWriteRange)
            m_transmitter.TransactForAnotherMaster(kWriteRange, RangeMovedBy(m_transmitter, -25.0f));
    }
}

// The runtime's clock moves 11 s while an upload runs. Moved right after its
// reply of the sensor limits (command 14), the values that reply told are
// older than the value age once the upload ended and show not available;
// those told after it show available. Moved right after its trim points
// (129), while another master sets the lower trim point, the printout reads
// them again and prints the device's.
TEST_F(ValuesChangedUnheard, EachValueAnUploadReadIsAsOldAsTheReplyThatToldIt) {
    constexpr std::uint8_t kReadWorkingLimits = 237;
    constexpr std::uint8_t kReadStartPoint = 243;
    ManualClock clock;
    std::optional<ScopedClock> installed;
    // An upload whose clock stands from its first read on (its settling
    // pause before it passed) and moves 11 s before the reply of `jumpAt`
    // goes back: the reply before it came before.
    const auto upload = [&](std::uint8_t jumpAt, const std::function<void()>& meanwhile) {
        m_transmitter.SetAnotherMastersTurn(
            [&, jumpAt, once = std::make_shared<std::once_flag>()](std::uint8_t answered) {
                if (answered == kReadWorkingLimits && !installed)
                    installed.emplace(clock);
                if (answered == jumpAt)
                    std::call_once(*once, [&] {
                        clock.Advance(11000);
                        meanwhile();
                    });
            });
        RunTransfer(Transfer::Upload);
        m_transmitter.SetAnotherMastersTurn(nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(upload(kReadTrimPoints, [] {}));
    const std::vector<LONG> fromTheSensorLimits = {kUpperSensorLimit, kLowerSensorLimit, kMinimumSpan};
    const std::vector<LONG> toldLater = {kLowerTrimPoint, kUpperTrimPoint, kUpperRange, kDamping};
    std::vector<LONG> all = fromTheSensorLimits;
    all.insert(all.end(), toldLater.begin(), toldLater.end());
    EXPECT_EQ(AvailableInDescriptions(all), toldLater);
    EXPECT_EQ(AvailableInViewData(all), toldLater);
    // The next upload pauses to settle on the steady clock.
    installed.reset();

    ASSERT_NO_FATAL_FAILURE(
        upload(kReadStartPoint, [&] { m_transmitter.SetFloatValue("sensor_lower_trim_point", 1.5f); }));
    const std::size_t reads = Sent(kReadTrimPoints);
    const std::wstring printout = Documentation(
        L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
        L"<FDTFunctionCall func:functionId='3'/></FDT>");
    EXPECT_GT(Sent(kReadTrimPoints), reads) << "the printout read the trim points";
    const auto printed = Printed(printout, L"Sensor lower trim point");
    ASSERT_TRUE(printed.has_value()) << WideToUtf8(printout);
    EXPECT_FALSE(printed->second) << "the device's";
    EXPECT_NEAR(printed->first, 1.5, 1e-4);
    WaitUntilSettled();
    installed.reset();
}

// The upper range value read, another master sets it anew, and 9 s later an
// upper range value is typed and its write cancelled, or typed and typed
// back: the value shown again is the one the device told 9 s before, as old
// as that reply: 15 s after it, not available.
TEST_F(ValuesChangedUnheard, AnEditThatEndsLeavesTheValuesAgeAsItWas) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    enum class Ends { WriteCancelled, TypedBack };
    for (const Ends ends : {Ends::WriteCancelled, Ends::TypedBack}) {
        SCOPED_TRACE(ends == Ends::WriteCancelled ? "its write cancelled" : "typed back");
        Read(kUpperRange, L"v1");
        WaitUntilSettled();
        const std::wstring told = OnlineValue(kUpperRange);
        ASSERT_TRUE(ShownAvailable(kUpperRange));
        m_transmitter.TransactForAnotherMaster(kWriteRange, RangeMovedBy(m_transmitter, 25.0f));
        clock.Advance(9000);
        if (ends == Ends::WriteCancelled) {
            ASSERT_NO_FATAL_FAILURE(HoldWorker());
            OnFrame([&] { TypeAndCancel(kUpperRange, L"150", false); });
            EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
            WaitUntilSettled();
        } else {
            OnFrame([&] {
                Accept(kUpperRange, L"150");
                Accept(kUpperRange, told.c_str());
            });
        }
        EXPECT_EQ(OnlineValue(kUpperRange), told);
        EXPECT_TRUE(ShownAvailable(kUpperRange)) << "9 s old";
        clock.Advance(6000);
        EXPECT_FALSE(ShownAvailable(kUpperRange)) << "15 s old";
        EXPECT_EQ(AvailableInViewData({kUpperRange}), std::vector<LONG>{});
        m_transmitter.TransactForAnotherMaster(kWriteRange, RangeMovedBy(m_transmitter, -25.0f));
    }
}

} // namespace

// Another master changes the device's pressure unit (command 44: the device
// converts what it keeps in that unit, its range included). The DTM's next
// read of the pressure tells the new unit: every value in the unit that
// reply did not tell is unknown at once, shown not available to the frame's
// descriptions and a window's view data until a read tells it. A range
// write typed in the unit shown then carries the lower range value the
// device holds in it, read just before; the printout prints what the device
// holds. A number typed while the old unit was shown is never sent as one
// of a unit another master set meanwhile: the write says the device's unit
// changed. A unit write after it leaves the range as the device converted
// it. Both ways: bar to kilopascal, and back.
TEST_F(ValuesChangedUnheard, AnotherMastersUnitMakesTheOldUnitsNumbersUnknownAndNoneIsSentInTheNew) {
    const std::vector<LONG> inTheUnit = {kUpperRange, kLowerRange, kUpperSensorLimit, kLowerSensorLimit,
                                         kMinimumSpan};
    const struct {
        const char* name;
        std::uint8_t from;
        std::uint8_t to;
        const wchar_t* upperTyped; // in the new unit
        float upper;
        const wchar_t* lowerTyped; // in the new unit, while another master goes back to the old
        float lowerBefore;         // what the device holds in the old unit
    } ways[] = {
        {"bar to kilopascal", kBar, kKilopascal, L"150", 150.0f, L"10", 0.2f},
        {"kilopascal to bar", kKilopascal, kBar, L"1.2", 1.2f, L"0.1", 20.0f},
    };
    // As the printout prints the trim point: two decimals.
    const auto printed = [](float value) {
        std::array<wchar_t, 32> text{};
        std::swprintf(text.data(), text.size(), L"%.2f", static_cast<double>(value));
        return std::wstring(text.data());
    };
    const auto unitText = [](std::uint8_t unit) { return std::to_wstring(unit); };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (m_transmitter.Value("pressureUnits") != fixtures::Bytes{way.from}) {
            const std::size_t before = OutcomesSoFar();
            Edit(kPressureUnits, unitText(way.from).c_str());
            ASSERT_EQ(Outcomes(before, 1), Texts{L"553"});
        }
        m_transmitter.SetFloatValue("lowerRange_value", way.lowerBefore);
        Read(kUpperRange, L"v1");
        Read(kUpperSensorLimit, L"v1");
        Read(kUpperTrimPoint, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(AvailableInDescriptions(inTheUnit), inTheUnit);
        ASSERT_TRUE(ShownAvailable(kUpperTrimPoint));

        m_transmitter.TransactForAnotherMaster(kWriteUnit, {way.to});
        const float lower = m_transmitter.FloatValue("lowerRange_value");
        const float trimPoint = m_transmitter.FloatValue("sensor_upper_trim_point");
        Read(kPressureValue, L"v1");
        WaitUntilSettled();
        ASSERT_NO_FATAL_FAILURE(AllHeard());
        EXPECT_EQ(OnlineValue(kPressureUnits), unitText(way.to));
        EXPECT_EQ(AvailableInDescriptions({kPressureUnits, kPressureValue}),
                  (std::vector<LONG>{kPressureUnits, kPressureValue}));
        EXPECT_EQ(AvailableInDescriptions(inTheUnit), std::vector<LONG>{});
        EXPECT_EQ(AvailableInViewData(inTheUnit), std::vector<LONG>{});
        EXPECT_FALSE(ShownAvailable(kUpperTrimPoint));

        // Typed in the unit shown: command 35 carries the new unit and the
        // lower range value the device holds in it.
        std::size_t before = OutcomesSoFar();
        Edit(kUpperRange, way.upperTyped);
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        const fixtures::Bytes sent = LastRequest(kWriteRange);
        ASSERT_EQ(sent.size(), 9u);
        EXPECT_EQ(sent[0], way.to);
        EXPECT_EQ(fixtures::Bytes(sent.begin() + 5, sent.end()), fixtures::FloatBytes(lower));
        EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower);
        EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), way.upper);

        const std::wstring printout = Documentation(
            L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
            L"<FDTFunctionCall func:functionId='3'/></FDT>");
        const std::wstring trimPointPrinted =
            L"fdt:name=\"Sensor upper trim point\" fdt:display=\"" + printed(trimPoint) + L"\"";
        EXPECT_NE(printout.find(trimPointPrinted), std::wstring::npos) << WideToUtf8(printout);
        EXPECT_TRUE(ShownAvailable(kUpperTrimPoint));

        // Typed while the new unit is shown; another master goes back to the
        // old one before the write: nothing is sent.
        const std::size_t writes = Sent(kWriteRange);
        before = OutcomesSoFar();
        OnFrame([&] {
            Accept(kLowerRange, way.lowerTyped);
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {way.from});
            EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kLowerRange)), L"TRUE");
        });
        EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
        EXPECT_NE(LastWriteFailure().find(L"notSent=\"unitChanged\""), std::wstring::npos)
            << WideToUtf8(LastWriteFailure());
        EXPECT_EQ(Sent(kWriteRange), writes);
        const float converted = m_transmitter.FloatValue("lowerRange_value");
        EXPECT_NE(converted, lower) << "the device converted it";
        WaitUntilSettled();
        EXPECT_EQ(OnlineValue(kPressureUnits), unitText(way.from)) << "read before the write";
        EXPECT_NEAR(OnlineNumber(kLowerRange), converted, 0.001);

        // The engineer's unit write: the device converts its range again.
        before = OutcomesSoFar();
        Edit(kPressureUnits, unitText(way.to).c_str());
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        WaitUntilSettled();
        EXPECT_NEAR(OnlineNumber(kUpperRange), m_transmitter.FloatValue("upperRange_value"), 0.001);
        EXPECT_NEAR(OnlineNumber(kLowerRange), m_transmitter.FloatValue("lowerRange_value"), 0.001);
    }
}

// Another master sets the lower range value after the DTM read it. A write
// of the upper range value carries the lower range value the device holds,
// read just before it within the same work (command 15, then 35), also when
// a read of it in between failed. When the read just before the write
// fails (refused with 16 or 64, its reply cut short, busy to the last retry,
// its answer lost) nothing is sent, and the write says which values could
// not be read.
TEST_F(ValuesChangedUnheard, ARangeWriteCarriesWhatTheDeviceHoldsJustBeforeItOrIsNotSent) {
    constexpr std::uint8_t kLostReply = 0x80 | 0x28;
    const std::vector<LONG> unitAndLower = {kPressureUnits, kLowerRange};
    const struct {
        const char* name;
        std::function<void(fixtures::SimulatedTransmitter&)> failRead;
        std::vector<LONG> notRead; // named by the write the read just before it fails
    } cases[] = {
        {"no read fails", [](auto&) {}, {}},
        {"refused with 16",
         [](auto& device) {
             device.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcAccessRestricted, 1);
         },
         unitAndLower},
        {"refused with 64",
         [](auto& device) {
             device.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcCommandNotImplemented, 1);
         },
         unitAndLower},
        {"its reply cut short",
         [](auto& device) { CutTheNextReply(device, kReadRangeValues, 6); },
         {kLowerRange}}, // the unit came before the cut
        {"busy to the last retry",
         [](auto& device) { device.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcBusy, 12); },
         unitAndLower},
        {"its answer lost", [](auto& device) { device.LoseRepliesTo(kReadRangeValues, kLostReply, 1); },
         unitAndLower},
    };
    enum class Fails { InBetween, JustBefore };
    float lower = 0.25f;
    float upper = 100.0f;
    for (const auto& c : cases) {
        for (const Fails fails : {Fails::InBetween, Fails::JustBefore}) {
            SCOPED_TRACE(std::string(c.name) +
                         (fails == Fails::InBetween ? ", in between" : ", just before"));
            Read(kUpperRange, L"v1");
            WaitUntilSettled();
            ASSERT_TRUE(ShownAvailable(kLowerRange));
            lower += 0.25f;
            upper += 1.0f;
            m_transmitter.SetFloatValue("lowerRange_value", lower); // another master, unheard
            c.failRead(m_transmitter);
            if (fails == Fails::InBetween) {
                Read(kUpperRange, L"v1");
                WaitUntilSettled();
                m_transmitter.SetReplyFilter(nullptr);
            }
            const std::size_t writes = Sent(kWriteRange);
            const std::size_t before = OutcomesSoFar();
            Edit(kUpperRange, std::to_wstring(static_cast<int>(upper)).c_str());
            const bool sent = fails == Fails::InBetween || c.notRead.empty();
            EXPECT_EQ(Outcomes(before, 1), Texts{sent ? L"553" : L"552"});
            m_transmitter.SetReplyFilter(nullptr);
            WaitUntilSettled();
            EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower) << "the device keeps it";
            if (sent) {
                const fixtures::Bytes request = LastRequest(kWriteRange);
                ASSERT_EQ(request.size(), 9u);
                EXPECT_EQ(fixtures::Bytes(request.begin() + 5, request.end()), fixtures::FloatBytes(lower));
                EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), upper);
                continue;
            }
            EXPECT_EQ(Sent(kWriteRange), writes);
            const std::wstring failure = LastWriteFailure();
            EXPECT_NE(failure.find(L"notSent=\"valuesNotRead\""), std::wstring::npos) << WideToUtf8(failure);
            EXPECT_NE(failure.find(EscapeXmlAttribute(NotRead(c.notRead, L""))), std::wstring::npos)
                << WideToUtf8(failure);
        }
    }
}

// After a method, which may have changed every value a command reads, a
// read asked for the unit alone (a value only written) sends a command that
// tells it, and the unit is shown available again.
TEST_F(ValuesChangedUnheard, AfterAMethodAReadOfTheUnitAloneSendsACommandThatTellsIt) {
    ASSERT_NO_FATAL_FAILURE(RunMethod(L"reset_device_flag", 3));
    ASSERT_FALSE(ShownAvailable(kPressureUnits));
    const std::size_t received = m_transmitter.ReceivedCommands().size();
    Read(kPressureUnits, L"v1");
    WaitUntilSettled();
    const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
    EXPECT_EQ(
        std::vector<std::uint8_t>(commands.begin() + static_cast<std::ptrdiff_t>(received), commands.end()),
        std::vector<std::uint8_t>{1});
    EXPECT_TRUE(ShownAvailable(kPressureUnits)) << WideToUtf8(Description(kPressureUnits));
}

// The upper sensor trim reads the pressure (command 1), and while its
// notice waits another master switches the device's unit (the device
// converts what it keeps). The trim command carries the unit, read just
// before it: the trim point it carries must be the pressure in that unit,
// never the number the device told in the old one (or it is not sent).
TEST_F(ValuesChangedUnheard, ASensorTrimNeverSendsATrimPointOfTheOldUnitUnderAnotherMastersNewOne) {
    constexpr std::uint8_t kUpperSensorTrim = 130;
    const std::uint8_t from = m_transmitter.Value("pressureUnits").at(0);
    const std::uint8_t to = from == 7 ? 12 : 7;
    m_transmitter.SetFloatValue("pressureValue", 1.5f);
    Ui().AnswerPagesWith([this, to, pages = 0](const std::wstring& page) mutable -> std::wstring {
        if (page.find(L"Delay for ") != std::wstring::npos)
            return L"";
        // The fifth page, the notice, comes after the pressure's read.
        if (++pages == 5)
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {to});
        return L"click ok";
    });
    const std::size_t trims = Sent(kUpperSensorTrim);
    const std::size_t ended = EndedMethods();
    ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"sensor_a_upper_sensor_trim"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return EndedMethods() > ended; })) << "the method ended";
    WaitUntilSettled();
    Ui().AnswerPages({});
    ASSERT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{to});
    // Not sent: the method ends saying the device's unit changed.
    std::wstring end;
    for (const fixtures::ControlCall& call : m_controls->Calls())
        if (call.kind == 5001)
            end = call.payload;
    EXPECT_NE(end.find(GetLanguageText(L"FAILURE_UNIT_CHANGED")), std::wstring::npos) << WideToUtf8(end);
    EXPECT_EQ(Sent(kUpperSensorTrim), trims);
    if (Sent(kUpperSensorTrim) == trims)
        return;
    const fixtures::Bytes sent = LastRequest(kUpperSensorTrim);
    ASSERT_EQ(sent.size(), 6u);
    const float pressure = m_transmitter.FloatValue("pressureValue");
    const fixtures::Bytes expected = fixtures::FloatBytes(pressure);
    EXPECT_EQ(sent[1], to) << "the unit carried";
    EXPECT_EQ(fixtures::Bytes(sent.begin() + 2, sent.end()), expected)
        << "the trim point carried, in the unit carried, is not the pressure the device holds: "
        << m_transmitter.FloatValue("sensor_upper_trim_point") << " trimmed while " << pressure << " applied";
}

// A number typed under a unit the device does not hold is never sent, and
// the words say what happened. Under a unit the engineer typed and did not
// write, or one whose write the device refused (code 7) while the number
// was typed under it: the value was entered in bar, a unit the device does
// not hold, and the device holds kPa. Where the device left the unit the
// number was typed in for another master's (told by the read just before
// the write), whether before or after the number was typed, the words say
// the device holds another unit, and claim no time.
TEST_F(ValuesChangedUnheard, ANumberTypedUnderAUnitTheDeviceDoesNotHoldIsNotSentAndTheWordsSayWhy) {
    constexpr std::uint8_t kWriteProtected = 7;
    const std::wstring notHeld =
        FormatLanguageText(L"FAILURE_UNIT_NOT_HELD", std::wstring(L"bar"), std::wstring(L"kPa"));
    const std::wstring anotherUnit = L"The device holds another unit than the one the value was entered in: "
                                     L"its number would mean another amount in the device's unit.";
    const struct {
        const char* name;
        std::function<void()> typeTheUnit; // on the frame's thread, before the number is typed under it
        std::function<void()> beforeTheWrite;
        FailureCause cause;
        std::wstring words;
        std::size_t outcomes; // the unit's write, where one is asked for, and the number's
    } cases[] = {
        {"a unit typed and not written", [&] { Accept(kPressureUnits, L"7"); }, [] {},
         FailureCause::UnitNotHeld, notHeld, 1},
        {"a unit write the device refuses",
         [&] {
             m_transmitter.AnswerResponseCodeTo(kWriteUnit, kWriteProtected, 1);
             Type(kPressureUnits, L"7");
         },
         [] {}, FailureCause::UnitNotHeld, notHeld, 2},
        {"another master's unit after the number was typed", [] {},
         [&] { m_transmitter.TransactForAnotherMaster(kWriteUnit, {7}); }, FailureCause::UnitChanged,
         anotherUnit, 1},
        {"another master's unit before the number was typed, no reply told",
         [&] { m_transmitter.TransactForAnotherMaster(kWriteUnit, {7}); }, [] {}, FailureCause::UnitChanged,
         anotherUnit, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_transmitter.Value("pressureUnits") != fixtures::Bytes{kKilopascal})
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {kKilopascal});
        Read(kUpperRange, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(OnlineValue(kPressureUnits), L"12");
        ASSERT_TRUE(ShownAvailable(kUpperRange));
        const float upper = m_transmitter.FloatValue("upperRange_value");
        const std::size_t writes = Sent(kWriteRange);
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        const std::size_t before = OutcomesSoFar();
        OnFrame([&] {
            c.typeTheUnit();
            Accept(kUpperRange, L"1.5");
            c.beforeTheWrite();
            EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kUpperRange)), L"TRUE");
        });
        EXPECT_EQ(Outcomes(before, c.outcomes), Texts(c.outcomes, L"552"));
        WaitUntilSettled();
        EXPECT_EQ(Sent(kWriteRange), writes) << "nothing sent";
        EXPECT_EQ(m_transmitter.Value("pressureUnits"),
                  fixtures::Bytes{c.cause == FailureCause::UnitChanged ? std::uint8_t{7} : kKilopascal});
        if (c.cause == FailureCause::UnitNotHeld) {
            EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), upper);
        }
        // The range's write, asked for after the unit's.
        const std::wstring failure = LastWriteFailure();
        const std::wstring name = NameOf(c.cause);
        EXPECT_NE(failure.find(L"parameterId=\"" + std::to_wstring(kUpperRange) + L"\""), std::wstring::npos);
        EXPECT_NE(failure.find(L"cause=\"" + name + L"\""), std::wstring::npos) << WideToUtf8(failure);
        EXPECT_NE(failure.find(L"notSent=\"" + name + L"\""), std::wstring::npos) << WideToUtf8(failure);
        // Words made where the unit was read travel as the reason.
        const std::wstring reason = c.cause == FailureCause::UnitNotHeld ? c.words : std::wstring();
        if (!reason.empty()) {
            EXPECT_NE(failure.find(L"reason=\"" + EscapeXmlAttribute(reason) + L"\""), std::wstring::npos)
                << WideToUtf8(failure);
        }
        // The frame hears the words, and that the value was not sent.
        const std::wstring told = WordsOn(FailureRoad::Write, {c.cause, reason});
        EXPECT_EQ(told, c.words + L" " + GetLanguageText(L"FAILURE_WRITE_NOT_SENT"));
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        ASSERT_GT(events.size(), messages);
        EXPECT_NE(events.back().second.find(told), std::wstring::npos) << WideToUtf8(events.back().second);
    }
}

// A number typed under the device's unit names that unit until it is
// written, whatever the set shows when its write begins: typed 0.1 under
// bar, then another master's kPa told by a read between the typing and the
// write, the lower range value is not sent as 0.1 kPa, and the write says
// the device's unit changed. The same for the edit kept after its first
// write found the range unreadable (valuesNotRead) and written again.
TEST_F(ValuesChangedUnheard, ANumberKeepsTheUnitItWasTypedUnderUntilItsWriteAlsoAfterAWriteNotSent) {
    const struct {
        const char* name;
        bool firstWriteNotSent;
    } cases[] = {
        {"written once", false},
        {"written again after its write found the range unreadable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_transmitter.Value("pressureUnits") != fixtures::Bytes{kBar})
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {kBar});
        Read(kUpperRange, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(OnlineValue(kPressureUnits), L"7");
        OnFrame([&] { Accept(kLowerRange, L"0.1"); });
        if (c.firstWriteNotSent) {
            m_transmitter.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcAccessRestricted, 1);
            const std::size_t before = OutcomesSoFar();
            OnFrame([&] { EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kLowerRange)), L"TRUE"); });
            EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
            WaitUntilSettled();
            const std::wstring failure = LastWriteFailure();
            ASSERT_NE(failure.find(L"notSent=\"valuesNotRead\""), std::wstring::npos) << WideToUtf8(failure);
            ASSERT_NEAR(OnlineNumber(kLowerRange), 0.1, 1e-6) << "kept to be written again";
        }
        m_transmitter.TransactForAnotherMaster(kWriteUnit, {kKilopascal});
        const float lower = m_transmitter.FloatValue("lowerRange_value");
        Read(kPressureValue, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(OnlineValue(kPressureUnits), L"12") << "another master's unit told before the write";

        const std::size_t writes = Sent(kWriteRange);
        const std::size_t before = OutcomesSoFar();
        OnFrame([&] { EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kLowerRange)), L"TRUE"); });
        EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
        WaitUntilSettled();
        const std::wstring failure = LastWriteFailure();
        EXPECT_NE(failure.find(L"notSent=\"unitChanged\""), std::wstring::npos) << WideToUtf8(failure);
        EXPECT_EQ(Sent(kWriteRange), writes) << "nothing sent";
        EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower);
    }
}

// The engineer types bar as the unit and does not write it; the device holds
// kPa. No number the device told in kPa shows under bar as the device's, in
// the frame's descriptions or a window's view data. When the edit ends the
// values show as they were: available again where a reply told them and
// they are still young (the unit typed back, its write taken back before it
// ran), not where they grew too old meanwhile; the unit written, what is
// shown available is what the device holds in bar.
TEST_F(ValuesChangedUnheard, AUnitTypedAndNotWrittenShowsNoNumberOfTheDevicesUnderIt) {
    const std::vector<LONG> inTheUnit = {kUpperRange, kLowerRange, kUpperSensorLimit, kUpperTrimPoint};
    const struct InTheUnit {
        LONG id;
        const char* name;
    } numbers[] = {{kUpperRange, "upperRange_value"},
                   {kLowerRange, "lowerRange_value"},
                   {kUpperSensorLimit, "pressureUSL"},
                   {kUpperTrimPoint, "sensor_upper_trim_point"}};
    enum class Ends { TypedBack, TypedBackTooLate, TakenBack, Written };
    const struct {
        const char* name;
        Ends ends;
    } cases[] = {
        {"typed back", Ends::TypedBack},
        {"typed back after the value age", Ends::TypedBackTooLate},
        {"its write taken back before it ran", Ends::TakenBack},
        {"written", Ends::Written},
    };
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_transmitter.Value("pressureUnits") != fixtures::Bytes{kKilopascal})
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {kKilopascal});
        Read(kUpperRange, L"v1");
        Read(kUpperSensorLimit, L"v1");
        Read(kUpperTrimPoint, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(OnlineValue(kPressureUnits), L"12");
        ASSERT_EQ(AvailableInDescriptions(inTheUnit), inTheUnit);

        OnFrame([&] { Accept(kPressureUnits, L"7"); });
        EXPECT_EQ(OnlineValue(kPressureUnits), L"7");
        EXPECT_EQ(AvailableInDescriptions(inTheUnit), std::vector<LONG>{});
        EXPECT_EQ(AvailableInViewData(inTheUnit), std::vector<LONG>{});

        switch (c.ends) {
        case Ends::TypedBackTooLate:
            clock.Advance(12000);
            [[fallthrough]];
        case Ends::TypedBack:
            OnFrame([&] { Accept(kPressureUnits, L"12"); });
            break;
        case Ends::TakenBack:
            HoldWorker();
            OnFrame([&] { TypeAndCancel(kPressureUnits, L"7", false); });
            EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
            break;
        case Ends::Written: {
            const std::size_t before = OutcomesSoFar();
            OnFrame([&] { EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kPressureUnits)), L"TRUE"); });
            EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
            break;
        }
        }
        WaitUntilSettled();
        if (c.ends == Ends::Written) {
            ASSERT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{7});
            EXPECT_EQ(OnlineValue(kPressureUnits), L"7");
            // The range the unit's write reads again; the rest only as the device holds it.
            EXPECT_TRUE(ShownAvailable(kUpperRange));
            for (const InTheUnit& number : numbers)
                if (ShownAvailable(number.id)) {
                    EXPECT_NEAR(OnlineNumber(number.id), m_transmitter.FloatValue(number.name), 0.01)
                        << number.name;
                }
            continue;
        }
        EXPECT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{kKilopascal}) << "nothing written";
        EXPECT_EQ(OnlineValue(kPressureUnits), L"12");
        const std::vector<LONG> available =
            c.ends == Ends::TypedBackTooLate ? std::vector<LONG>{} : inTheUnit;
        EXPECT_EQ(AvailableInDescriptions(inTheUnit), available);
        EXPECT_EQ(AvailableInViewData(inTheUnit), available);
    }
}

// An online printout prints no number under a unit it was not told in, and
// gives the unit one answer: another master switches the unit right after
// the printout's first read of the range (command 15), and a later read of
// the printout tells the new unit: the printout reads the range again and
// prints what the device holds in the new unit, as its own. When the read
// of the pressure and its unit (command 1) fails, the unit is printed
// marked as not the device's, and so is every number printed in it.
TEST_F(ValuesChangedUnheard, AnOnlinePrintoutPrintsNoNumberUnderAUnitItWasNotToldIn) {
    constexpr std::uint8_t kReadPressure = 1;
    const wchar_t* const unitLabel = L"Pressure value unit";
    const struct Number {
        const wchar_t* label;
        const char* name;
    } numbers[] = {{L"Upper range value", "upperRange_value"},
                   {L"Lower range value", "lowerRange_value"},
                   {L"Sensor upper trim point", "sensor_upper_trim_point"},
                   {L"Sensor lower trim point", "sensor_lower_trim_point"}};
    // The unit's entry: what it prints, and whether it marks it as not the device's.
    const auto printedUnit = [&](const std::wstring& printout) {
        const std::size_t at = printout.find(L"fdt:name=\"" + std::wstring(unitLabel) + L"\"");
        const std::wstring entry =
            at == std::wstring::npos ? L"" : printout.substr(at, printout.find(L'>', at) - at);
        const std::wstring display = L"fdt:display=\"";
        const std::size_t shown = entry.find(display);
        const std::wstring text =
            shown == std::wstring::npos
                ? L""
                : entry.substr(shown + display.size(),
                               entry.find(L'"', shown + display.size()) - shown - display.size());
        return std::pair{text, entry.find(L"fdt:statusFlag") != std::wstring::npos};
    };
    enum class Meanwhile { UnitSwitchedAfterTheFirstRangeRead, PressureReadFails };
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    for (const Meanwhile meanwhile :
         {Meanwhile::UnitSwitchedAfterTheFirstRangeRead, Meanwhile::PressureReadFails}) {
        const bool switched = meanwhile == Meanwhile::UnitSwitchedAfterTheFirstRangeRead;
        SCOPED_TRACE(switched ? "the unit switched after the first range read" : "the pressure's read fails");
        if (m_transmitter.Value("pressureUnits") != fixtures::Bytes{kKilopascal})
            m_transmitter.TransactForAnotherMaster(kWriteUnit, {kKilopascal});
        Read(kUpperRange, L"v1");
        Read(kUpperTrimPoint, L"v1");
        WaitUntilSettled();
        // Every value too old: the printout reads each before it prints it.
        clock.Advance(12000);
        if (switched)
            m_transmitter.SetAnotherMastersTurn(
                [this, once = std::make_shared<std::once_flag>()](std::uint8_t answered) {
                    if (answered == kReadRangeValues)
                        std::call_once(*once,
                                       [&] { m_transmitter.TransactForAnotherMaster(kWriteUnit, {kBar}); });
                });
        else
            m_transmitter.AnswerResponseCodeTo(kReadPressure, fixtures::kRcAccessRestricted, 1);
        const std::size_t rangeReads = Sent(kReadRangeValues);
        const std::wstring printout = Documentation(
            L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
            L"<FDTFunctionCall func:functionId='3'/></FDT>");
        m_transmitter.SetAnotherMastersTurn(nullptr);
        WaitUntilSettled();
        const auto [unit, unitMarked] = printedUnit(printout);
        if (switched) {
            EXPECT_EQ(Sent(kReadRangeValues), rangeReads + 2) << "the range read again";
            EXPECT_EQ(unit, L"bar");
            EXPECT_FALSE(unitMarked);
            for (const Number& number : {numbers[0], numbers[1]}) {
                SCOPED_TRACE(WideToUtf8(number.label));
                const auto printed = Printed(printout, number.label);
                ASSERT_TRUE(printed.has_value()) << WideToUtf8(printout);
                EXPECT_NEAR(printed->first, m_transmitter.FloatValue(number.name), 0.001);
                EXPECT_FALSE(printed->second);
            }
            continue;
        }
        EXPECT_TRUE(unitMarked) << WideToUtf8(unit);
        for (const Number& number : numbers) {
            SCOPED_TRACE(WideToUtf8(number.label));
            const auto printed = Printed(printout, number.label);
            ASSERT_TRUE(printed.has_value()) << WideToUtf8(printout);
            EXPECT_EQ(printed->second, unitMarked) << "one answer for the unit";
        }
    }
}

// The device refuses a unit write with a code that says it ran none of it
// (write protected, an error its table lists; or HART's code for a command
// it lacks): it changed nothing, so the range, the sensor limits and the
// trim points the DTM knew stay known, shown as the device's. An answer
// that leaves open whether it ran (busy to the last try, a code the command
// does not list) leaves them to be read again.
TEST_F(ValuesChangedUnheard, AUnitWriteTheDeviceRefusedLeavesWhatItWouldHaveChangedKnown) {
    constexpr std::uint8_t kCodeNoCommandLists = 99;
    const std::vector<LONG> inTheUnit = {kUpperRange,       kLowerRange,     kUpperSensorLimit,
                                         kLowerSensorLimit, kLowerTrimPoint, kUpperTrimPoint};
    const struct {
        const char* name;
        std::uint8_t code;
        int times;
        bool ranNothing;
    } cases[] = {
        {"write protected", fixtures::kRcWriteProtected, 1, true},
        {"a command the device lacks", fixtures::kRcCommandNotImplemented, 1, true},
        {"busy to the last try", fixtures::kRcBusy, 12, false},
        {"a code the command does not list", kCodeNoCommandLists, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const LONG id : {kUpperRange, kUpperSensorLimit, kUpperTrimPoint})
            Read(id, L"v1");
        WaitUntilSettled();
        ASSERT_EQ(AvailableInDescriptions(inTheUnit), inTheUnit);
        m_transmitter.AnswerResponseCodeTo(kWriteUnit, c.code, c.times);
        const std::size_t before = OutcomesSoFar();
        Edit(kPressureUnits, L"7");
        EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
        WaitUntilSettled();
        ASSERT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{kKilopascal}) << "nothing changed";
        EXPECT_EQ(AvailableInDescriptions(inTheUnit), c.ranNothing ? inTheUnit : std::vector<LONG>{});
        EXPECT_EQ(AvailableInViewData(inTheUnit), c.ranNothing ? inTheUnit : std::vector<LONG>{});
        if (c.ranNothing) {
            EXPECT_NEAR(OnlineNumber(kUpperRange), m_transmitter.FloatValue("upperRange_value"), 0.001);
        }
    }
}

// A window asks to read values while an upload runs, after some of its
// replies and before those that tell the values (the o-ring material, which
// the upload reads last, and the damping, asked at its read of the trim
// points), and the device holds another
// o-ring material than the DTM knew: the upload's replies serve the reads,
// which send nothing of their own, and the window hears each value the
// reads store received, shown as the device holds it; not the upper range
// value, which the damping's read stores too, typed meanwhile: the set shows
// the entry, no answer of the device.
TEST_F(ValuesChangedUnheard, AReadAskedDuringAnUploadBeforeItsValuesReplyIsServedByItAndHeardReceived) {
    constexpr LONG kORingMaterial = 60;
    for (const LONG id : {kORingMaterial, kDamping})
        Read(id, L"v1");
    WaitUntilSettled();
    ASSERT_TRUE(ShownAvailable(kORingMaterial));
    const std::uint8_t held = m_transmitter.Value("o_ring_material").at(0) == 12 ? 13 : 12;
    m_transmitter.SetValue("o_ring_material", {held});
    const auto heard = [&] {
        return std::vector<std::ptrdiff_t>{HeardReceived(kORingMaterial), HeardReceived(kDamping),
                                           HeardReceived(kUpperRange)};
    };
    const std::vector<std::ptrdiff_t> before = heard();
    m_transmitter.SetAnotherMastersTurn(
        [this, once = std::make_shared<std::once_flag>()](std::uint8_t answered) {
            if (answered != kReadTrimPoints)
                return;
            std::call_once(*once, [&] {
                for (const LONG id : {kORingMaterial, kDamping})
                    EXPECT_EQ(Ui().EditAction(2, 4, std::to_wstring(id)), L"TRUE");
                Accept(kUpperRange, L"150");
            });
        });
    const std::size_t sent = m_transmitter.ReceivedCommands().size();
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    WaitUntilSettled();
    m_transmitter.SetAnotherMastersTurn(nullptr);
    const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()),
              std::vector<int>(kUploadExchanges.begin(), kUploadExchanges.end()))
        << "the upload's exchanges and nothing after them";
    ASSERT_NO_FATAL_FAILURE(AllHeard());
    const std::vector<std::ptrdiff_t> after = heard();
    EXPECT_GT(after[0], before[0]) << "the o-ring material";
    EXPECT_GT(after[1], before[1]) << "the damping";
    EXPECT_EQ(after[2], before[2]) << "the upper range value typed";
    EXPECT_EQ(OnlineValue(kORingMaterial), std::to_wstring(held));
    EXPECT_TRUE(ShownAvailable(kORingMaterial));
}
