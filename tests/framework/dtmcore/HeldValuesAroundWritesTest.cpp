// The online values held around writes: what each write sends, what each
// reply may store, and how an edit ends, with the simulated transmitter
// behind the frame.
#include "TransmitterServices.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/xml/XmlEscape.h"

namespace {

using namespace transmitter_services;

constexpr LONG kPressureUnits = 14; // command 35 carries it; the range values are numbers in it

// The damping is typed twice while the first write waits for the device's
// answer: the device refuses the first and takes the second. The second
// write sends what was typed last, and the online set ends holding it: the
// value put back for the refused write never overwrites the newer edit.
TEST_F(HeldValuesAroundWrites, ARefusedWriteLeavesANewerEditOfTheSameValueToItsOwnWrite) {
    m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcTooLarge, 1);
    const std::size_t before = OutcomesSoFar();
    Before(kWriteDamping, [&] { TypeDamping(L"2.5"); });
    EditDamping(L"7.5");
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"552", L"553"}));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);
    EXPECT_EQ(OnlineDamping().substr(0, 3), L"2.5");
}

// An upload, asked for before the damping is typed, finds that the device
// holds another damping by now; the write behind it is refused. The online
// set keeps what the upload read, not the value of before the edit.
TEST_F(HeldValuesAroundWrites, ARefusedWriteAfterAnUploadLeavesWhatTheUploadRead) {
    const std::wstring before = OnlineDamping();
    m_transmitter.SetFloatValue("pressureDampingValue", 2.0f);
    m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcTooLarge, 1);
    const std::size_t outcomes = OutcomesSoFar();
    Before(0, [&] { TypeDamping(L"7.5"); });
    ASSERT_EQ(Ask([](IDtm& dtm, VARIANT_BOOL* result) {
                  return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U1").Get(),
                                                                                     Bstr(L"").Get(), result);
              }),
              L"TRUE");
    EXPECT_EQ(Outcomes(outcomes, 1), Texts{L"552"});
    EXPECT_NE(OnlineDamping(), before);
    EXPECT_EQ(OnlineDamping().substr(0, 3), L"2.0");
}

// An upload takes what it read into the online set, but leaves a value whose
// edit waits for its write: typed while the upload reads, or typed before it
// with its write queued behind the upload. That write sends what was typed
// and is done; the device and the online set hold it. Without an edit the
// online set takes what the upload read and nothing is written.
TEST_F(HeldValuesAroundWrites, AnUploadLeavesAnEditWaitingForItsWriteToThatWrite) {
    constexpr std::uint8_t kReadDeviceInfo = 15; // carries the damping
    enum class Typed { Never, WhileTheUploadReads, BeforeTheUploadWithItsWriteQueuedBehind };
    const struct {
        const char* name;
        Typed typed;
    } cases[] = {
        {"no edit", Typed::Never},
        {"typed while the upload reads", Typed::WhileTheUploadReads},
        {"typed before, its write queued behind the upload", Typed::BeforeTheUploadWithItsWriteQueuedBehind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device holds another damping than the online set by now.
        m_transmitter.SetFloatValue("pressureDampingValue", 2.0f);
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t writes = Sent(kWriteDamping);
        const std::size_t uploads = UploadsFinished();
        if (c.typed == Typed::WhileTheUploadReads)
            Before(kReadDeviceInfo, [&] { TypeDamping(L"7.75"); });
        if (c.typed == Typed::BeforeTheUploadWithItsWriteQueuedBehind) {
            ASSERT_NO_FATAL_FAILURE(HoldWorker());
            EditDamping(L"7.75");
        }
        ASSERT_NO_FATAL_FAILURE(RequestUpload());
        if (c.typed == Typed::BeforeTheUploadWithItsWriteQueuedBehind) {
            EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
        }
        EXPECT_TRUE(WaitUntil([&] { return UploadsFinished() != uploads; }));
        ASSERT_EQ(UploadsFinished(), uploads + 1);
        if (c.typed == Typed::Never) {
            WaitUntilSettled();
            EXPECT_EQ(Sent(kWriteDamping), writes);
            EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 2.0);
        } else {
            EXPECT_EQ(Outcomes(outcomes, 1), Texts{L"553"});
            EXPECT_EQ(Sent(kWriteDamping), writes + 1);
            EXPECT_EQ(LastRequest(kWriteDamping), fixtures::FloatBytes(7.75f));
            EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 7.75f);
            EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.75);
        }
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// What the upload read is kept as the device's value for the edit it left to
// its write: the damping is typed while the upload reads, the device refuses
// the write that follows and the answer to the read-back is lost. The write
// sent what was typed, and the online set gets back what the upload read,
// not the value of before the upload.
TEST_F(HeldValuesAroundWrites, ARefusedWriteOfAnEditAnUploadLeftPutsBackWhatTheUploadRead) {
    constexpr std::uint8_t kReadDeviceInfo = 15; // carries the damping
    constexpr std::uint8_t kLostReply = 0x80 | 0x28;
    const std::wstring before = OnlineDamping();
    m_transmitter.SetFloatValue("pressureDampingValue", 2.0f);
    m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcTooLarge, 1);
    const std::size_t outcomes = OutcomesSoFar();
    const auto step = std::make_shared<std::atomic<int>>(0);
    m_transmitter.SetReplyFilter([this, step](std::uint8_t command, fixtures::HartReply& reply) {
        if (*step == 0 && command == kReadDeviceInfo) {
            TypeDamping(L"7.75");
            *step = 1;
        } else if (*step == 1 && command == kWriteDamping) {
            *step = 2;
        } else if (*step == 2 && command == kReadDeviceInfo) {
            reply.kind = fixtures::HartReply::Kind::CommunicationStatus;
            reply.status = kLostReply;
            reply.data.clear();
            *step = 3;
        }
    });
    ASSERT_NO_FATAL_FAILURE(RequestUpload());
    EXPECT_EQ(Outcomes(outcomes, 1), Texts{L"552"});
    EXPECT_EQ(step->load(), 3) << "the read-back's answer was lost";
    EXPECT_EQ(LastRequest(kWriteDamping), fixtures::FloatBytes(7.75f));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.0f);
    EXPECT_NE(OnlineDamping(), before);
    EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 2.0);
}

// The frame releases the communication while a write of the damping is on
// its way and a newer one waits in the queue: the queued one fails as not
// sent, the one on its way is taken, and the online set holds what the
// device took, not the value of before the edits.
TEST_F(HeldValuesAroundWrites, AWriteTakenOffTheQueueWhileAnotherIsOnItsWayLeavesWhatTheDeviceTook) {
    const std::size_t before = OutcomesSoFar();
    Before(kWriteDamping, [&] {
        TypeDamping(L"2.5");
        // The release takes the queued write off the queue, then queues the
        // close and the release of the communication behind the one on its way.
        VARIANT_BOOL released = VARIANT_FALSE;
        EXPECT_EQ(m_dtm->PrepareToReleaseCommunication(&released), S_OK);
        EXPECT_EQ(released, VARIANT_TRUE);
        EXPECT_TRUE(WaitUntil([&] { return m_core->GetQueuedRequestCount() == 2; }));
        EXPECT_EQ(m_core->GetQueuedRequestCount(), 2u);
    });
    EditDamping(L"7.5");
    m_ended = true;
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"552", L"553"}));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 7.5f);
    EXPECT_EQ(OnlineDamping().substr(0, 3), L"7.5");
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
}

// A reply stores a value only while the online set still holds what the
// set held when the command left. While a read of the damping, or a write of
// it as 3.25, is on its way, 7.75 is typed and its write asked for. Whether
// the device takes 3.25 or sets the nearest value it can (code 8, 2.4), the
// write that follows sends what was typed, and every write is done.
TEST_F(HeldValuesAroundWrites, AReplyLeavesANewerEditToItsOwnWriteWhichSendsWhatWasTyped) {
    constexpr std::uint8_t kSetToNearestPossibleValue = 8;
    constexpr std::uint8_t kReadDeviceInfo = 15;
    const struct {
        const char* name;
        std::uint8_t command; // on its way
        bool nearest;         // the device answers code 8 with 2.4
        Texts outcomes;
    } cases[] = {
        {"a read", kReadDeviceInfo, false, {L"553"}},
        {"a write taken as sent", kWriteDamping, false, {L"553", L"553"}},
        {"a write set to the nearest possible value", kWriteDamping, true, {L"553", L"553"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = OutcomesSoFar();
        Before(c.command, [&](fixtures::HartReply& reply) {
            if (c.nearest) {
                reply.status = kSetToNearestPossibleValue;
                reply.data = fixtures::FloatBytes(2.4f);
            }
            TypeDamping(L"7.75");
        });
        if (c.command == kWriteDamping)
            EditDamping(L"3.25");
        else
            Read(kDamping, L"v1");
        EXPECT_EQ(Outcomes(before, c.outcomes.size()), c.outcomes);
        EXPECT_EQ(LastRequest(kWriteDamping), fixtures::FloatBytes(7.75f));
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 7.75f);
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.75);
        m_transmitter.SetReplyFilter(nullptr);
        m_transmitter.SetFloatValue("pressureDampingValue", 0.5f);
    }
}

// The same for the two values one command carries: command 35 writes the
// upper and the lower range value. The upper is written as 150; while that
// write is on its way, the lower is typed as 1.5 and its write asked for.
// The first reply leaves 1.5 in the online set, and the second write sends it.
TEST_F(HeldValuesAroundWrites, AWriteOfOneValueOfACommandLeavesANewerEditOfTheOtherToItsOwnWrite) {
    const std::size_t before = OutcomesSoFar();
    Before(kWriteRange, [&] { Type(kLowerRange, L"1.5"); });
    Edit(kUpperRange, L"150");
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"553", L"553"}));
    // The unit, then the upper and the lower range value.
    fixtures::Bytes sent = LastRequest(kWriteRange);
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(fixtures::Bytes(sent.begin() + 1, sent.begin() + 5), fixtures::FloatBytes(150.0f));
    EXPECT_EQ(fixtures::Bytes(sent.begin() + 5, sent.end()), fixtures::FloatBytes(1.5f));
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 150.0f);
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 1.5f);
    EXPECT_DOUBLE_EQ(OnlineNumber(kUpperRange), 150.0);
    EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), 1.5);
}

// The values of command 15 that the engineer types, each with the command
// that writes it and where that command's request carries it.
struct TypedValue {
    const char* name;
    LONG id;
    const char* deviceName;
    std::uint8_t write;
    std::size_t at;
};
constexpr TypedValue kTypedValues[] = {
    {"damping", 21, "pressureDampingValue", 34, 0},
    {"upper range value", kUpperRange, "upperRange_value", 35, 1},
    {"lower range value", kLowerRange, "lowerRange_value", 35, 5},
};

// As typed: two decimals.
std::wstring Typed(float value) {
    const std::wstring text = std::to_wstring(value);
    return text.substr(0, text.find(L'.') + 3);
}

// The device answers a read of command 15 busy; while that answer is on its
// way, a value the command carries is typed and its write asked for. The
// read's retry leaves the value to that write, which reads command 15 again
// just before it and sends what was typed.
TEST_F(HeldValuesAroundWrites, ABusyAnswerToAReadLeavesAValueTypedMeanwhileToItsWrite) {
    const float typed[] = {7.75f, 160.0f, 2.5f};
    for (std::size_t at = 0; at < std::size(kTypedValues); ++at) {
        const TypedValue& value = kTypedValues[at];
        SCOPED_TRACE(value.name);
        const std::size_t before = OutcomesSoFar();
        const std::size_t reads = Sent(kReadRangeValues);
        m_transmitter.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcBusy, 1);
        Before(kReadRangeValues, [&] { Type(value.id, Typed(typed[at]).c_str()); });
        Read(kDamping, L"v1");
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        EXPECT_EQ(Sent(kReadRangeValues), reads + 3) << "the busy read, its retry and the write's read";
        const fixtures::Bytes sent = LastRequest(value.write);
        ASSERT_GE(sent.size(), value.at + 4);
        EXPECT_EQ(fixtures::Bytes(sent.begin() + value.at, sent.begin() + value.at + 4),
                  fixtures::FloatBytes(typed[at]));
        EXPECT_EQ(m_transmitter.FloatValue(value.deviceName), typed[at]);
        EXPECT_DOUBLE_EQ(OnlineNumber(value.id), typed[at]);
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// A write of one value of command 15 is refused (codes 7, 9, 11 and 3) or its
// answer is lost; while that answer is on its way, a value (the same or
// another) is typed and its write asked for. The read-back after the failed
// write leaves the typed value to its own write, which sends it and is done;
// then the online set holds what the device holds.
TEST_F(HeldValuesAroundWrites, AReadBackAfterAFailedWriteLeavesAValueTypedMeanwhileToItsWrite) {
    constexpr std::uint8_t kLostFlags = 0x28;
    const struct {
        const char* name;
        std::uint8_t code; // 0: the answer is lost
    } endings[] = {
        {"write protected (7)", 7}, {"code 9", 9}, {"code 11", 11}, {"too large (3)", 3}, {"lost", 0}};
    // The online set learns the three values first.
    Read(kDamping, L"v1");
    EXPECT_TRUE(WaitUntil([&] { return OnlineNumber(kUpperRange) == 200.0; }));
    float next = 0.0f;
    // Each value differs from every one before, so that a stale store shows.
    const auto fresh = [&](const TypedValue& value) {
        next += 0.25f;
        return std::string_view(value.deviceName) == "upperRange_value"   ? 110.0f + next
               : std::string_view(value.deviceName) == "lowerRange_value" ? next
                                                                          : 1.0f + next;
    };
    for (const auto& ending : endings)
        for (const TypedValue& written : kTypedValues)
            for (const TypedValue& typed : kTypedValues) {
                SCOPED_TRACE(std::string(ending.name) + ": " + written.name + " written, " + typed.name +
                             " typed meanwhile");
                const float first = fresh(written);
                const float second = fresh(typed);
                const std::size_t before = OutcomesSoFar();
                if (ending.code == 0)
                    m_transmitter.LoseRepliesTo(written.write, kLostFlags, 1);
                else
                    m_transmitter.AnswerResponseCodeTo(written.write, ending.code, 1);
                Before(written.write, [&] { Type(typed.id, Typed(second).c_str()); });
                Edit(written.id, Typed(first).c_str());
                EXPECT_EQ(Outcomes(before, 2), (Texts{L"552", L"553"}));
                const fixtures::Bytes sent = LastRequest(typed.write);
                ASSERT_GE(sent.size(), typed.at + 4);
                EXPECT_EQ(fixtures::Bytes(sent.begin() + typed.at, sent.begin() + typed.at + 4),
                          fixtures::FloatBytes(second));
                EXPECT_EQ(m_transmitter.FloatValue(typed.deviceName), second);
                for (const TypedValue& value : kTypedValues)
                    EXPECT_DOUBLE_EQ(OnlineNumber(value.id), m_transmitter.FloatValue(value.deviceName))
                        << value.name;
                m_transmitter.SetReplyFilter(nullptr);
            }
}

// What is kept as the device's value follows the device. A refused entry
// keeps nothing; the zero method moves the lower range value to the
// pressure (10), which a read shows. A write the write-protected device
// refuses then leaves 10 in the online set, and the write of the upper range
// value, whose command carries the lower one too, sends 10: the zero stays.
TEST_F(HeldValuesAroundWrites, AfterTheZeroMethodARefusedWriteAndTheNextRangeWriteKeepWhatTheDeviceHolds) {
    EXPECT_NE(OnlineNumber(kLowerRange), 10.0);
    Bstr answer;
    OnFrame([&] {
        EXPECT_EQ(Access()->SetEngineeringValue(2, kLowerRange, Bstr(L"abc").Get(), answer.Put()), S_OK);
    });
    EXPECT_NE(answer.Str(), L"");

    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    Read(kLowerRange, L"v1");
    EXPECT_TRUE(WaitUntil([&] { return OnlineNumber(kLowerRange) == 10.0; }));
    ASSERT_DOUBLE_EQ(OnlineNumber(kLowerRange), 10.0);

    m_transmitter.SetWriteProtected(true);
    std::size_t before = OutcomesSoFar();
    Edit(kLowerRange, L"20");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
    EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), 10.0);

    m_transmitter.SetWriteProtected(false);
    before = OutcomesSoFar();
    Edit(kUpperRange, L"150");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
    const fixtures::Bytes sent = LastRequest(kWriteRange);
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(fixtures::Bytes(sent.begin() + 5, sent.end()), fixtures::FloatBytes(10.0f));
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 10.0f);
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 150.0f);
}

// A frame takes queued writes off the queue (IParameterAccess): each fails
// as not sent, cancelled, and the online set gets back what the device holds.
TEST_F(HeldValuesAroundWrites, WritesCancelledBeforeTheyAreSentFailAsNotSentAndLeaveWhatTheDeviceHolds) {
    const std::wstring held = OnlineDamping();
    const std::size_t writes = Sent(kWriteDamping);
    HoldWorker();
    const std::size_t before = OutcomesSoFar();
    EditDamping(L"7.5");
    VARIANT_BOOL done = VARIANT_FALSE;
    OnFrame([&] { EXPECT_EQ(Access()->CancelParameterWrites(Bstr(L"").Get(), VARIANT_TRUE, &done), S_OK); });
    EXPECT_EQ(done, VARIANT_TRUE);
    EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
    const std::wstring failed = WriteFailure(kDamping);
    // Cancelled: no connection was lost.
    EXPECT_NE(failed.find(L"connectionLost=\"0\" notSent=\"cancelled\""), std::wstring::npos)
        << WideToUtf8(failed);
    EXPECT_EQ(OnlineDamping(), held);
    EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
    WaitUntilSettled();
    EXPECT_EQ(Sent(kWriteDamping), writes);
}

// A write of one value of command 35 sends, for the others, what the device
// holds even when the DTM learnt it from no reply: after the zero method,
// after a write whose answer and read-back were both lost, and on a new
// connection to a device changed meanwhile, it reads command 15 first.
TEST_F(HeldValuesAroundWrites, AfterTheZeroMethodARangeWriteReadsTheLowerRangeValueFirst) {
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    EXPECT_NE(OnlineNumber(kLowerRange), 10.0) << "no reply told the DTM";
    ExpectARangeWriteToKeepTheDevicesLowerRangeValue();
}

TEST_F(HeldValuesAroundWrites, AfterAWriteWhoseOutcomeWasLostARangeWriteReadsTheLowerRangeValueFirst) {
    constexpr std::uint8_t kLostReply = 0x80 | 0x28;
    // The range values read: the DTM knows what the device holds.
    const std::size_t reads = Sent(kReadRangeValues);
    Read(kLowerRange, L"v1");
    ASSERT_TRUE(WaitForCommand(kReadRangeValues, reads));
    WaitUntilSettled();
    const double held = OnlineNumber(kLowerRange);
    // The device takes 20, but neither its answer nor the read-back's comes
    // back (the read just before the write is answered).
    m_transmitter.LoseRepliesTo(kWriteRange, kLostReply, 1);
    m_transmitter.SetReplyFilter(
        [written = std::make_shared<bool>(false)](std::uint8_t command, fixtures::HartReply& reply) {
            if (command == kWriteRange)
                *written = true;
            if (command == kReadRangeValues && *written) {
                reply.kind = fixtures::HartReply::Kind::CommunicationStatus;
                reply.status = kLostReply;
                reply.data.clear();
            }
        });
    const std::size_t before = OutcomesSoFar();
    Edit(kLowerRange, L"20");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
    m_transmitter.SetReplyFilter(nullptr);
    ASSERT_EQ(m_transmitter.FloatValue("lowerRange_value"), 20.0f);
    EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), held) << "the last value the device was known to hold";
    ExpectARangeWriteToKeepTheDevicesLowerRangeValue();
}

TEST_F(HeldValuesAroundWrites, OnANewConnectionARangeWriteReadsTheLowerRangeValueFirst) {
    EndCommunication();
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    m_transmitter.SetFloatValue("lowerRange_value", 10.0f); // another tool set it meanwhile
    ASSERT_EQ(SetCommunication(), L"TRUE");
    EXPECT_NE(OnlineNumber(kLowerRange), 10.0);
    ExpectARangeWriteToKeepTheDevicesLowerRangeValue();
}

// When that read fails, the write is not sent: it fails for want of those
// values, and the typed value stays the engineer's in the online set, as an
// edit nobody asked to write. The next write reads again.
TEST_F(HeldValuesAroundWrites, ARangeWriteWhoseOtherValuesCannotBeReadIsNotSent) {
    constexpr std::uint8_t kLostReply = 0x28;
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    const float deviceUpper = m_transmitter.FloatValue("upperRange_value");
    const std::size_t writes = Sent(kWriteRange);
    m_transmitter.LoseRepliesTo(kReadRangeValues, kLostReply, 1);
    const std::size_t before = OutcomesSoFar();
    Edit(kUpperRange, L"150");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
    // Naming the value not read, with the read's reason.
    EXPECT_EQ(WriteFailure(kUpperRange),
              L"<WriteFailed parameterId=\"" + std::to_wstring(kUpperRange) +
                  L"\" cause=\"valuesNotRead\" connectionLost=\"0\" "
                  L"notSent=\"valuesNotRead\" reason=\"" +
                  EscapeXmlAttribute(
                      NotRead({kPressureUnits, kLowerRange}, GetLanguageText(L"FAILURE_REQUEST_DAMAGED"))) +
                  L"\"/>");
    EXPECT_EQ(Sent(kWriteRange), writes);
    EXPECT_DOUBLE_EQ(OnlineNumber(kUpperRange), 150.0) << "the typed value stays";
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), deviceUpper);
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 10.0f);
    ExpectARangeWriteToKeepTheDevicesLowerRangeValue();
}

// After the zero method a range write reads command 15 first. While that read
// is on its way, the lower range value is typed and its write taken off the
// queue again: the online set gets back what it held before the edit, older
// than the device's 10, which the read's reply may not store (an edit came
// after the work was asked for). The range write never sends that older
// value: the device keeps 10, and both writes are told their outcome.
TEST_F(HeldValuesAroundWrites, AnEditCancelledWhileTheReadBeforeARangeWriteIsOnItsWayLeavesTheDevicesValue) {
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    ASSERT_NE(OnlineNumber(kLowerRange), 10.0) << "no reply told the DTM";
    const std::size_t before = OutcomesSoFar();
    Before(kReadRangeValues, [&] { TypeAndCancel(kLowerRange, L"5", true); });
    Edit(kUpperRange, L"150");
    EXPECT_EQ(Outcomes(before, 2).size(), 2u);
    EXPECT_NE(WriteFailure(kLowerRange).find(L"notSent=\"cancelled\""), std::wstring::npos);
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 10.0f);
    // The next range write reads again and keeps the zero.
    m_transmitter.SetReplyFilter(nullptr);
    WaitUntilSettled();
    ExpectARangeWriteToKeepTheDevicesLowerRangeValue();
}

// The same while an upload reads command 15: its take-over keeps the value
// put back for the edit, and the range write that follows reads first.
TEST_F(HeldValuesAroundWrites, AnEditCancelledWhileAnUploadReadsLeavesTheDevicesValueToTheNextRangeWrite) {
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    ASSERT_NE(OnlineNumber(kLowerRange), 10.0) << "no reply told the DTM";
    Before(kReadRangeValues, [&] {
        Type(kLowerRange, L"5");
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(Access()->CancelParameterWrites(Bstr(L"").Get(), VARIANT_TRUE, &done), S_OK);
    });
    const std::size_t uploads = UploadsFinished();
    ASSERT_NO_FATAL_FAILURE(RequestUpload());
    EXPECT_TRUE(WaitUntil([&] { return UploadsFinished() != uploads; }));
    ASSERT_EQ(UploadsFinished(), uploads + 1);
    m_transmitter.SetReplyFilter(nullptr);
    WaitUntilSettled();
    ExpectARangeWriteToKeepTheDevicesLowerRangeValue();
}

// The damping is typed as 7.5 and its write waits in the queue; then 8.5 is
// typed, and the full queue refuses that write: the control asks for the
// entry again. The online set gets back 7.5, and the write still queued
// sends 7.5, never the refused 8.5.
TEST_F(HeldValuesAroundWrites, AnEntryRefusedBehindAQueuedWriteOfTheSameValueLeavesThatWritesValue) {
    HoldWorker();
    const std::size_t before = OutcomesSoFar();
    EditDamping(L"7.5");
    SetMaxQueuedRequests(1);
    OnFrame([&] {
        Bstr answer;
        EXPECT_EQ(Access()->SetEngineeringValue(2, kDamping, Bstr(L"8.5").Get(), answer.Put()), S_OK);
        EXPECT_EQ(answer.Str(), L"");
        EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kDamping)), L"FALSE");
    });
    EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.5);
    SetMaxQueuedRequests(20);
    EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 7.5f);
    EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.5);
}

// The read before a range write answered busy to the last retry, refused,
// found damaged by the device, or declined by the frame: the write is not sent
// and says so, for want of the values it would carry, named (never as the
// device's or the frame's refusal of it), with the read's words; the device
// keeps its zero, and the online set the typed value, to be written again.
// Answered busy once, while the lower range value is typed: the retry leaves
// the typed value to its own write, which sends it.
TEST_F(HeldValuesAroundWrites, AReadBeforeARangeWriteThatFailsSendsNothingAndOneRetriedSendsWhatWasTyped) {
    constexpr std::uint8_t kLostFlags = 0x28;
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::wstring reason; // the read's words, which the write's outcome names
    } endings[] = {
        {"busy to the last retry",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcBusy, 12); },
         FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED", std::int32_t{kReadRangeValues},
                            std::int32_t{0})},
        {"access restricted",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcAccessRestricted, 1); },
         TextOf(FailureCause::RefusedByListedCode, GetLanguageText(L"access_restricted"))},
        {"not implemented",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcCommandNotImplemented, 1); },
         TextOf(FailureCause::NotImplemented, std::to_wstring(kReadRangeValues))},
        {"the request reached the device damaged",
         [&] { m_transmitter.LoseRepliesTo(kReadRangeValues, kLostFlags, 1); },
         GetLanguageText(L"FAILURE_REQUEST_DAMAGED")},
        // The frame's refusal of the read is no refusal of the write.
        {"the frame declines the read",
         [&] { m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Refuse); },
         TextOf(FailureCause::FrameRefused, GetLanguageText(L"FRAME_DECLINED_REQUEST"))}};
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    float upper = 150.0f;
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::size_t writes = Sent(kWriteRange);
        const std::size_t before = OutcomesSoFar();
        ending.arrange();
        upper += 1.0f;
        Edit(kUpperRange, Typed(upper).c_str());
        EXPECT_EQ(Outcomes(before, 1), Texts{L"552"});
        EXPECT_EQ(LastWriteFailure(),
                  L"<WriteFailed parameterId=\"" + std::to_wstring(kUpperRange) +
                      L"\" cause=\"valuesNotRead\" connectionLost=\"0\" "
                      L"notSent=\"valuesNotRead\" reason=\"" +
                      EscapeXmlAttribute(NotRead({kPressureUnits, kLowerRange}, ending.reason)) + L"\"/>");
        EXPECT_EQ(Sent(kWriteRange), writes);
        EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 10.0f);
        EXPECT_DOUBLE_EQ(OnlineNumber(kUpperRange), upper);
        WaitUntilSettled();
    }
    const std::size_t before = OutcomesSoFar();
    m_transmitter.AnswerResponseCodeTo(kReadRangeValues, fixtures::kRcBusy, 1);
    Before(kReadRangeValues, [&] { Type(kLowerRange, L"2.5"); });
    Edit(kUpperRange, L"170");
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"553", L"553"}));
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 170.0f);
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 2.5f);
    EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), 2.5);
}

// An edit whose write the queue refuses (full, or the worker stopping: the
// control asks for the entry again) keeps nothing: the online set holds what
// the device holds at once, a later upload takes what it read, and no write
// follows.
TEST_F(HeldValuesAroundWrites, AnEditWhoseWriteTheQueueRefusedKeepsNothingOverALaterUpload) {
    enum class Refusal { QueueFull, WorkerStopping };
    for (const Refusal refusal : {Refusal::QueueFull, Refusal::WorkerStopping}) {
        SCOPED_TRACE(refusal == Refusal::QueueFull ? "queue full" : "worker stopping");
        const std::wstring held = OnlineDamping();
        const std::size_t writes = Sent(kWriteDamping);
        if (refusal == Refusal::QueueFull) {
            SetMaxQueuedRequests(0);
        } else {
            // A slow upload holds the worker while the release stops it.
            m_frame->SetAnswerDelay(std::chrono::milliseconds(100));
            const std::size_t received = m_transmitter.ReceivedCommands().size();
            ASSERT_NO_FATAL_FAILURE(RequestUpload());
            for (int round = 0; round < 1000 && m_transmitter.ReceivedCommands().size() < received + 3;
                 ++round)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        }
        OnFrame([&] {
            Bstr answer;
            EXPECT_EQ(Access()->SetEngineeringValue(2, kDamping, Bstr(L"7.75").Get(), answer.Put()), S_OK);
            EXPECT_EQ(answer.Str(), L"");
            EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kDamping)), L"FALSE");
        });
        EXPECT_EQ(OnlineDamping(), held);
        if (refusal == Refusal::QueueFull) {
            SetMaxQueuedRequests(20);
        } else {
            ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
            m_frame->SetAnswerDelay(std::chrono::milliseconds(0));
            EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
            ASSERT_EQ(SetCommunication(), L"TRUE");
        }
        m_transmitter.SetFloatValue("pressureDampingValue", 2.0f);
        const std::size_t uploads = UploadsFinished();
        ASSERT_NO_FATAL_FAILURE(RequestUpload());
        EXPECT_TRUE(WaitUntil([&] { return UploadsFinished() != uploads; }));
        ASSERT_EQ(UploadsFinished(), uploads + 1);
        WaitUntilSettled();
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 2.0);
        EXPECT_EQ(Sent(kWriteDamping), writes);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.0f);
    }
}

// The device answers a write busy once; while that answer is on its way, a
// value the write's command carries (the same or the other) is typed, and
// its write taken off the queue (then, or while the retry's answer is on its
// way), refused by the full queue or queued; or the other value's write is
// asked for (and cancelled or refused) only while the retry's answer is on
// its way, so that the typed value waits in the online set when the retry
// goes out. Every try of the write sends the first try's bytes: what its own
// edit typed, and for the other value what the device holds. The device and
// the online set end holding the same values.
TEST_F(HeldValuesAroundWrites, EveryTryOfABusyWriteSendsTheFirstTrysBytes) {
    enum class Meanwhile {
        Cancelled,
        CancelledDuringTheRetry,
        AskedAndCancelledDuringTheRetry,
        Refused,
        RefusedDuringTheRetry,
        Queued
    };
    const TypedValue& damping = kTypedValues[0];
    const TypedValue& upper = kTypedValues[1];
    const TypedValue& lower = kTypedValues[2];
    const struct {
        const char* name;
        const TypedValue& written;
        const TypedValue& typed;
        Meanwhile meanwhile;
        Texts outcomes;
    } cases[] = {
        {"damping typed again, cancelled", damping, damping, Meanwhile::Cancelled, {L"552", L"553"}},
        {"damping typed again, refused", damping, damping, Meanwhile::Refused, {L"553"}},
        {"upper range value typed again, cancelled", upper, upper, Meanwhile::Cancelled, {L"552", L"553"}},
        {"upper range value typed again, refused", upper, upper, Meanwhile::Refused, {L"553"}},
        {"the lower range value typed, cancelled", upper, lower, Meanwhile::Cancelled, {L"552", L"553"}},
        {"the lower range value typed, its write asked and cancelled during the retry",
         upper,
         lower,
         Meanwhile::AskedAndCancelledDuringTheRetry,
         {L"552", L"553"}},
        {"the lower range value typed, cancelled during the retry",
         upper,
         lower,
         Meanwhile::CancelledDuringTheRetry,
         {L"552", L"553"}},
        {"the lower range value typed, refused", upper, lower, Meanwhile::Refused, {L"553"}},
        {"the lower range value typed, refused during the retry",
         upper,
         lower,
         Meanwhile::RefusedDuringTheRetry,
         {L"553"}},
        {"the lower range value typed, queued", upper, lower, Meanwhile::Queued, {L"553", L"553"}},
    };
    // The online set learns the three values first.
    Read(kDamping, L"v1");
    EXPECT_TRUE(WaitUntil([&] { return OnlineNumber(kUpperRange) == 200.0; }));
    float next = 0.0f;
    const auto fresh = [&](const TypedValue& value) {
        next += 0.25f;
        return &value == &upper ? 110.0f + next : &value == &lower ? next : 1.0f + next;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitUntilSettled();
        const float first = fresh(c.written);
        const float second = fresh(c.typed);
        const float held = m_transmitter.FloatValue(c.typed.deviceName);
        const std::size_t tries = Sent(c.written.write);
        const std::size_t before = OutcomesSoFar();
        m_transmitter.AnswerResponseCodeTo(c.written.write, fixtures::kRcBusy, 1);
        // By value: the filter may outlive this round.
        m_transmitter.SetReplyFilter(
            [this, id = c.typed.id, write = c.written.write, meanwhile = c.meanwhile, typed = Typed(second),
             replies = std::make_shared<int>(0)](std::uint8_t command, fixtures::HartReply&) {
                if (command != write)
                    return;
                const int reply = ++*replies;
                const bool askedDuringTheRetry = meanwhile == Meanwhile::AskedAndCancelledDuringTheRetry ||
                                                 meanwhile == Meanwhile::RefusedDuringTheRetry;
                if (reply == 1 && meanwhile == Meanwhile::Cancelled)
                    TypeAndCancel(id, typed.c_str(), true);
                else if (reply == 1 && meanwhile == Meanwhile::Refused)
                    TypeRefused(id, typed.c_str());
                else if (reply == 1 && askedDuringTheRetry)
                    Accept(id, typed.c_str());
                else if (reply == 1)
                    Type(id, typed.c_str());
                else if (reply == 2 && meanwhile == Meanwhile::AskedAndCancelledDuringTheRetry)
                    EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(id)), L"TRUE");
                else if (reply == 2 && meanwhile == Meanwhile::RefusedDuringTheRetry)
                    AskRefused(id);
                if (reply == 2 && (meanwhile == Meanwhile::CancelledDuringTheRetry ||
                                   meanwhile == Meanwhile::AskedAndCancelledDuringTheRetry)) {
                    VARIANT_BOOL done = VARIANT_FALSE;
                    EXPECT_EQ(Access()->CancelParameterWrites(Bstr(L"").Get(), VARIANT_TRUE, &done), S_OK);
                    EXPECT_EQ(done, VARIANT_FALSE) << "the written value's write is on its way";
                }
            });
        Edit(c.written.id, Typed(first).c_str());
        EXPECT_EQ(Outcomes(before, c.outcomes.size()), c.outcomes);
        const std::vector<fixtures::Bytes> sent = Requests(c.written.write, tries);
        ASSERT_GE(sent.size(), 2u) << "the busy try and its retry";
        EXPECT_EQ(sent[1], sent[0]) << "the retry sends the first try's bytes";
        ASSERT_GE(sent[0].size(), c.written.at + 4);
        EXPECT_EQ(fixtures::Bytes(sent[0].begin() + c.written.at, sent[0].begin() + c.written.at + 4),
                  fixtures::FloatBytes(first));
        if (&c.typed != &c.written) {
            EXPECT_EQ(fixtures::Bytes(sent[0].begin() + c.typed.at, sent[0].begin() + c.typed.at + 4),
                      fixtures::FloatBytes(held))
                << "the other value as the device holds it";
        }
        EXPECT_EQ(m_transmitter.FloatValue(c.written.deviceName), first);
        if (&c.typed != &c.written) {
            EXPECT_EQ(m_transmitter.FloatValue(c.typed.deviceName),
                      c.meanwhile == Meanwhile::Queued ? second : held);
        }
        WaitUntilSettled();
        for (const TypedValue& value : kTypedValues)
            EXPECT_DOUBLE_EQ(OnlineNumber(value.id), m_transmitter.FloatValue(value.deviceName))
                << value.name;
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// Two windows ask for writes of the damping with their views. A cancel for
// one view takes off exactly that view's write and is done; the other's
// write sends what its own window typed, also when the other window typed a
// value meanwhile without asking for its write. A write that names no view
// may be any view's: a cancel for one view that leaves it is not done.
TEST_F(HeldValuesAroundWrites, ACancelForOneViewTakesOffExactlyThatViewsWrites) {
    const auto request = [&](const wchar_t* view) {
        EXPECT_EQ(Access()->RequestParameterWrite(2, Bstr(view).Get(), kDamping, 0, 0), S_OK);
    };
    const auto cancel = [&](const wchar_t* view) {
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(Access()->CancelParameterWrites(Bstr(view).Get(), VARIANT_FALSE, &done), S_OK);
        return done == VARIANT_TRUE ? L"done" : L"not done";
    };
    const auto type = [&](const wchar_t* typed) {
        Bstr answer;
        EXPECT_EQ(Access()->SetEngineeringValue(2, kDamping, Bstr(typed).Get(), answer.Put()), S_OK);
        EXPECT_EQ(answer.Str(), L"");
    };
    enum class WindowB { WritesAndCancels, TypesWithoutWrite, CancelsBesideAnUnnamedWrite };
    const struct {
        const char* name;
        WindowB b;
        const wchar_t* cancelled;
        Texts outcomes;
    } cases[] = {
        {"B writes and cancels", WindowB::WritesAndCancels, L"done", {L"552", L"553"}},
        {"B types without a write", WindowB::TypesWithoutWrite, nullptr, {L"553"}},
        {"A's write names no view", WindowB::CancelsBesideAnUnnamedWrite, L"not done", {L"553"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetFloatValue("pressureDampingValue", 0.5f);
        WaitUntilSettled();
        HoldWorker();
        const std::size_t writes = Sent(kWriteDamping);
        const std::size_t before = OutcomesSoFar();
        const wchar_t* cancelled = nullptr;
        OnFrame([&] {
            type(L"7.5");
            if (c.b == WindowB::CancelsBesideAnUnnamedWrite)
                EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(kDamping)), L"TRUE");
            else
                request(L"uiA");
            type(L"8.5");
            if (c.b == WindowB::WritesAndCancels)
                request(L"uiB");
            if (c.b != WindowB::TypesWithoutWrite)
                cancelled = cancel(L"uiB");
        });
        if (c.cancelled) {
            EXPECT_EQ(std::wstring(cancelled), c.cancelled);
        }
        EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
        EXPECT_EQ(Outcomes(before, c.outcomes.size()), c.outcomes);
        WaitUntilSettled();
        EXPECT_EQ(Sent(kWriteDamping), writes + 1);
        EXPECT_EQ(LastRequest(kWriteDamping), fixtures::FloatBytes(7.5f)) << "what window A typed";
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 7.5f);
        // B's value, typed with no write asked for, stays B's edit.
        if (c.b == WindowB::WritesAndCancels) {
            EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.5);
        }
    }
}

// Each edit is known by its own identity, never by its bytes: window A
// types 2.5 and 7.5, each with its write; window B then types 2.5 again, and
// its write is taken off the queue by a cancel for B's view, or refused by
// the full queue. Exactly B's write ends, not A's of the same bytes; the
// online set gets back A's 7.5 at once, A's writes send 2.5, then 7.5, and
// the online set ends holding what the device took.
TEST_F(HeldValuesAroundWrites, AnEntryEqualToAnEarlierQueuedOneEndsOnlyItsOwnWrite) {
    const auto type = [&](const wchar_t* typed) {
        Bstr answer;
        EXPECT_EQ(Access()->SetEngineeringValue(2, kDamping, Bstr(typed).Get(), answer.Put()), S_OK);
        EXPECT_EQ(answer.Str(), L"");
    };
    // S_FALSE: refused.
    const auto request = [&](const wchar_t* view, HRESULT queued = S_OK) {
        EXPECT_EQ(Access()->RequestParameterWrite(2, Bstr(view).Get(), kDamping, 0, 0), queued);
    };
    const struct {
        const char* name;
        bool cancelled; // else refused by the full queue
        Texts outcomes;
    } cases[] = {
        {"B's write cancelled", true, {L"552", L"553", L"553"}},
        {"B's write refused", false, {L"553", L"553"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetFloatValue("pressureDampingValue", 0.5f);
        WaitUntilSettled();
        HoldWorker();
        const std::size_t writes = Sent(kWriteDamping);
        const std::size_t before = OutcomesSoFar();
        VARIANT_BOOL done = VARIANT_FALSE;
        OnFrame([&] {
            type(L"2.5");
            request(L"uiA");
            type(L"7.5");
            request(L"uiA");
            type(L"2.5");
            if (!c.cancelled)
                SetMaxQueuedRequestsHere(0);
            request(L"uiB", c.cancelled ? S_OK : S_FALSE);
            if (c.cancelled)
                EXPECT_EQ(Access()->CancelParameterWrites(Bstr(L"uiB").Get(), VARIANT_FALSE, &done), S_OK);
            else
                SetMaxQueuedRequestsHere(20);
        });
        EXPECT_EQ(done, c.cancelled ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.5) << "A's edit, whose write stays queued";
        EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
        EXPECT_EQ(Outcomes(before, c.outcomes.size()), c.outcomes);
        WaitUntilSettled();
        EXPECT_EQ(Requests(kWriteDamping, writes),
                  (std::vector<fixtures::Bytes>{fixtures::FloatBytes(2.5f), fixtures::FloatBytes(7.5f)}));
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 7.5f);
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 7.5);
    }
}

// Writes run in the order their edits were accepted, and a write carries,
// for the other values of its command, what the device holds, never an edit
// still waiting for its own write or one whose write nobody asked for.
TEST_F(HeldValuesAroundWrites, WritesRunInTheOrderTheyWereAskedForAndCarryNoOtherEdit) {
    constexpr LONG kUnit = 14;
    constexpr std::uint8_t kWriteUnit = 44;
    Read(kDamping, L"v1");
    WaitUntilSettled();

    // The unit, then the upper range value: command 35 carries the unit the device took.
    HoldWorker();
    std::size_t from = m_transmitter.ReceivedCommands().size();
    std::size_t before = OutcomesSoFar();
    Edit(kUnit, L"8"); // millibar: the device's range 0 to 2000 then
    Edit(kUpperRange, L"150");
    EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"553", L"553"}));
    std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
    commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(from));
    std::erase_if(commands,
                  [](std::uint8_t command) { return command != kWriteUnit && command != kWriteRange; });
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{kWriteUnit, kWriteRange}));
    EXPECT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{8});
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 150.0f);

    // The lower range value, then the upper: the lower's write goes first,
    // and neither sends the other's edit before its own write.
    WaitUntilSettled();
    const std::size_t ranges = Sent(kWriteRange);
    HoldWorker();
    before = OutcomesSoFar();
    Edit(kLowerRange, L"5");
    Edit(kUpperRange, L"160");
    EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"553", L"553"}));
    std::vector<fixtures::Bytes> sent = Requests(kWriteRange, ranges);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 1, sent[0].begin() + 5), fixtures::FloatBytes(150.0f));
    EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 5, sent[0].end()), fixtures::FloatBytes(5.0f));
    EXPECT_EQ(fixtures::Bytes(sent[1].begin() + 1, sent[1].begin() + 5), fixtures::FloatBytes(160.0f));
    EXPECT_EQ(fixtures::Bytes(sent[1].begin() + 5, sent[1].end()), fixtures::FloatBytes(5.0f));

    // The upper range value typed with no write asked for: the lower's write
    // carries the upper value the device holds.
    WaitUntilSettled();
    const std::size_t more = Sent(kWriteRange);
    OnFrame([&] {
        Bstr answer;
        EXPECT_EQ(Access()->SetEngineeringValue(2, kUpperRange, Bstr(L"170").Get(), answer.Put()), S_OK);
    });
    before = OutcomesSoFar();
    Edit(kLowerRange, L"6");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
    sent = Requests(kWriteRange, more);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 1, sent[0].begin() + 5), fixtures::FloatBytes(160.0f));
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 160.0f);
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 6.0f);
}

// An edit given up (its write taken off the queue) keeps no reply out: the
// damping typed and cancelled while command 15 is on its way, the reply's
// damping, set by another tool, is what the online set shows: after a read,
// and after the read-back of a refused range write.
TEST_F(HeldValuesAroundWrites, AnEditGivenUpKeepsNoReplyOut) {
    const struct {
        const char* name;
        bool rangeWrite; // else a read
    } cases[] = {{"a read", false}, {"the read-back of a refused range write", true}};
    float other = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitUntilSettled();
        other += 1.0f;
        m_transmitter.SetFloatValue("pressureDampingValue", other);
        const std::size_t reads = Sent(kReadRangeValues);
        if (c.rangeWrite) {
            m_transmitter.AnswerResponseCodeTo(kWriteRange, fixtures::kRcTooLarge, 1);
            Before(kWriteRange, [&] { TypeAndCancel(kDamping, L"7.75", true); });
            Edit(kLowerRange, L"20");
        } else {
            Before(kReadRangeValues, [&] { TypeAndCancel(kDamping, L"7.75", false); });
            Read(kDamping, L"v1");
        }
        ASSERT_TRUE(WaitForCommand(kReadRangeValues, reads));
        WaitUntilSettled();
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), other);
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// After the zero method a range write reads command 15 first; a unit entry
// refused by the full queue while that read is on its way keeps nothing of
// the read out: the write goes with the lower range value the device holds.
TEST_F(HeldValuesAroundWrites, AnEntryRefusedWhileTheReadBeforeARangeWriteIsOnItsWayLeavesTheWriteToGo) {
    constexpr LONG kUnit = 14;
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    Before(kReadRangeValues, [&] { TypeRefused(kUnit, L"7"); });
    const std::size_t before = OutcomesSoFar();
    Edit(kUpperRange, L"150");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 150.0f);
    EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), 10.0f);
    EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), 10.0);
}

// An edit accepted with no write asked for is nobody's write: a read or an
// upload asked for after it shows what the device holds, and nothing is written.
TEST_F(HeldValuesAroundWrites, AnEditWithNoWriteAskedForGivesWayToLaterReplies) {
    const struct {
        const char* name;
        bool upload; // else a read
    } cases[] = {{"a read", false}, {"an upload", true}};
    float other = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitUntilSettled();
        other += 1.0f;
        m_transmitter.SetFloatValue("pressureDampingValue", other);
        const std::size_t writes = Sent(kWriteDamping);
        OnFrame([&] {
            Bstr answer;
            EXPECT_EQ(Access()->SetEngineeringValue(2, kDamping, Bstr(L"7.75").Get(), answer.Put()), S_OK);
            EXPECT_EQ(answer.Str(), L"");
        });
        if (c.upload) {
            const std::size_t uploads = UploadsFinished();
            ASSERT_NO_FATAL_FAILURE(RequestUpload());
            EXPECT_TRUE(WaitUntil([&] { return UploadsFinished() != uploads; }));
            ASSERT_EQ(UploadsFinished(), uploads + 1);
        } else {
            const std::size_t reads = Sent(kReadRangeValues);
            Read(kDamping, L"v1");
            ASSERT_TRUE(WaitForCommand(kReadRangeValues, reads));
        }
        WaitUntilSettled();
        EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), other);
        EXPECT_EQ(Sent(kWriteDamping), writes);
    }
}

// A write carries, for another value its command carries that no command
// reads, what the online set held before any edit of it, never another
// window's edit: while window A's write waits, window B types that value,
// and asks for its own write, or not. A's write goes as A asked (the device
// takes it); B's queued write then goes with B's value (the channel: refused).
TEST_F(HeldValuesAroundWrites, AWriteCarriesNoOtherWindowsEditOfAValueNoCommandReads) {
    constexpr LONG kLowerTrimPoint = 73;
    constexpr LONG kUpperTrimPoint = 74;
    constexpr LONG kChannel = 78;
    constexpr LONG kOldCode = 98;
    constexpr LONG kNewCode = 99;
    constexpr LONG kProtectCode = 100;
    constexpr LONG kWriteProtect = 36;
    const struct {
        const char* name;
        LONG written;
        const wchar_t* writtenText;
        std::uint8_t command;
        LONG other;
        const wchar_t* otherText;
        std::size_t at; // where the request carries the other value
        fixtures::Bytes before;
        const wchar_t* othersOutcome; // of the other value's queued write
    } cases[] = {
        {"lower trim point beside the channel", kLowerTrimPoint, L"3.5", 131, kChannel, L"1", 0, {0}, L"552"},
        {"upper trim point beside the channel", kUpperTrimPoint, L"5.5", 130, kChannel, L"1", 0, {0}, L"552"},
        {"old protect code beside the new one", kOldCode, L"0", 246, kNewCode, L"5", 4, {0, 0, 0, 0}, L"553"},
        {"write protection beside the protect code",
         kWriteProtect,
         L"0",
         247,
         kProtectCode,
         L"5",
         0,
         {0, 0, 0, 0},
         L"552"},
    };
    for (const auto& c : cases)
        for (const bool othersWrite : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (othersWrite ? ", its write queued" : ", no write asked"));
            WaitUntilSettled();
            m_transmitter.SetProtectCode(0);
            const std::size_t sent = Sent(c.command);
            const std::size_t before = OutcomesSoFar();
            HoldWorker();
            OnFrame([&] {
                Type(c.written, c.writtenText);
                if (othersWrite)
                    Type(c.other, c.otherText);
                else
                    Accept(c.other, c.otherText);
            });
            EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
            const Texts expected = othersWrite ? Texts{L"553", c.othersOutcome} : Texts{L"553"};
            EXPECT_EQ(Outcomes(before, expected.size()), expected);
            WaitUntilSettled();
            const std::vector<fixtures::Bytes> requests = Requests(c.command, sent);
            ASSERT_FALSE(requests.empty());
            ASSERT_GE(requests[0].size(), c.at + c.before.size());
            EXPECT_EQ(
                fixtures::Bytes(requests[0].begin() + static_cast<std::ptrdiff_t>(c.at),
                                requests[0].begin() + static_cast<std::ptrdiff_t>(c.at + c.before.size())),
                c.before)
                << "what the set held before the other window's edit";
            // Back to a channel and codes of 0 for the next round.
            OnFrame([&] { Accept(c.other, L"0"); });
            Read(kDamping, L"v1");
        }
    m_transmitter.SetWriteProtected(false);
}

// The long tag's write sends it as its pre-write action pads it, as a
// download would: with blanks to its full length; also when another text
// typed after the write was asked for (its write not asked) shows meanwhile,
// which stays shown.
TEST_F(HeldValuesAroundWrites, AWriteOfTheLongTagSendsItAsItsPreWriteActionPadsIt) {
    constexpr LONG kLongTag = 96;
    constexpr std::uint8_t kWriteLongTag = 240;
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "another text typed while the write waits" : "the write alone");
        const std::size_t before = OutcomesSoFar();
        HoldWorker();
        OnFrame([&] {
            Type(kLongTag, L"ABC");
            if (newer)
                Accept(kLongTag, L"XYZ");
        });
        EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        WaitUntilSettled();
        const std::string padded = "ABC" + std::string(21, ' ');
        EXPECT_EQ(LastRequest(kWriteLongTag), fixtures::Bytes(padded.begin(), padded.end()));
        EXPECT_EQ(m_transmitter.Value("long_tag"), fixtures::Bytes(padded.begin(), padded.end()));
        EXPECT_EQ(OnlineValue(kLongTag).substr(0, 3), newer ? L"XYZ" : L"ABC");
    }
}

// The online document prints a value as the device's answer only while the
// DTM knows the device holds it: after the zero method, which moves the
// lower range value unheard, the printout reads it again and prints the
// device's value with no flag.
TEST_F(HeldValuesAroundWrites, AnOnlinePrintoutAfterTheZeroMethodReadsWhatItChangedUnheard) {
    Read(kLowerRange, L"v1");
    WaitUntilSettled();
    ASSERT_NE(OnlineNumber(kLowerRange), 10.0);
    ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
    const std::size_t reads = Sent(kReadRangeValues);
    const std::wstring document = Documentation(
        L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
        L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='3'/></FDT>");
    EXPECT_GT(Sent(kReadRangeValues), reads) << "the printout read the range values";
    const std::wstring label = GetLanguageText(L"pv_lrv");
    const std::wstring tag = L"<DocumentVariable fdt:name=\"" + label + L"\"";
    const std::size_t at = document.find(tag);
    ASSERT_NE(at, std::wstring::npos) << WideToUtf8(document.substr(0, 600));
    const std::wstring variable = document.substr(at, document.find(L'>', at) - at);
    EXPECT_NE(variable.find(L"fdt:display=\"10.000\""), std::wstring::npos) << WideToUtf8(variable);
    EXPECT_EQ(variable.find(L"fdt:statusFlag"), std::wstring::npos) << WideToUtf8(variable);
}

// The printout and the descriptions agree on what is the device's value:
// the range was read, then nothing is asked for 12 s, past the value age,
// and the descriptions show the range values, the unit and the damping not
// available; meanwhile another master changed the upper range value. The
// printout reads each of them before it prints it as the device's, and
// prints the device's upper range value; a value whose read fails is
// printed marked as not the device's.
TEST_F(HeldValuesAroundWrites, AnOnlinePrintoutReadsFirstWhatTheDescriptionsShowTooOld) {
    constexpr std::uint8_t kLostFlags = 0x28;
    const LONG aged[] = {kUpperRange, kLowerRange, kPressureUnits, kDamping};
    const auto shownAvailable = [&](LONG id) {
        Bstr text;
        LONG type = 0;
        OnFrame([&] { EXPECT_EQ(Access()->GetParameterDescription(2, id, &type, text.Put()), S_OK); });
        return text.Str().find(L"available=\"0\"") == std::wstring::npos;
    };
    const auto printed = [&](const std::wstring& document, LONG id) {
        const std::wstring label = GetLanguageText(
            Model()->GetParameters()->GetMemory(2)->GetParameter(static_cast<std::int32_t>(id))->GetLabel());
        const std::size_t at = document.find(L"<DocumentVariable fdt:name=\"" + label + L"\"");
        return at == std::wstring::npos ? std::wstring() : document.substr(at, document.find(L'>', at) - at);
    };
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    for (const bool readFails : {false, true}) {
        SCOPED_TRACE(readFails ? "the range's read is lost" : "the range's read answers");
        Read(kUpperRange, L"v1");
        WaitUntilSettled();
        for (const LONG id : aged)
            ASSERT_TRUE(shownAvailable(id)) << id;
        m_transmitter.SetFloatValue("upperRange_value", 215.0f + (readFails ? 1.0f : 0.0f));
        clock.Advance(12000);
        for (const LONG id : aged)
            EXPECT_FALSE(shownAvailable(id)) << id << " is too old";
        if (readFails)
            m_transmitter.LoseRepliesTo(kReadRangeValues, kLostFlags, 1);
        const std::size_t reads = Sent(kReadRangeValues);
        const std::wstring document = Documentation(
            L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
            L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='3'/></FDT>");
        EXPECT_GT(Sent(kReadRangeValues), reads) << "the printout read the range";
        for (const LONG id : aged) {
            const std::wstring variable = printed(document, id);
            ASSERT_FALSE(variable.empty()) << id << WideToUtf8(document.substr(0, 600));
            EXPECT_EQ(variable.find(L"fdt:statusFlag") != std::wstring::npos, readFails)
                << id << " " << WideToUtf8(variable);
        }
        if (!readFails) {
            EXPECT_NE(printed(document, kUpperRange).find(L"fdt:display=\"215.000\""), std::wstring::npos)
                << WideToUtf8(printed(document, kUpperRange));
        }
        WaitUntilSettled();
    }
}

// A window asks to read its view's values just after it asked for a write,
// as the online window does: what the write's own reply, or the read before
// it, told since the reads were asked is not read again. The percent of
// range, which neither told, is read; and a read asked after the write, by
// a window or by the frame, is read, whatever was told before it.
TEST_F(HeldValuesAroundWrites, AReadAskedBeforeAWritesReplyToldItsValuesGoesToNoDevice) {
    constexpr std::uint8_t kReadPercent = 2;
    const struct {
        const char* name;
        LONG written;
        const wchar_t* typed;
        std::uint8_t command;
    } cases[] = {
        {"the upper range value", kUpperRange, L"150", kWriteRange},
        {"the damping", kDamping, L"1.5", kWriteDamping},
    };
    // As numbers, which a failure prints readably.
    const auto since = [&](std::size_t from) {
        const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
        return std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(HoldWorker());
        const std::size_t from = m_transmitter.ReceivedCommands().size();
        const std::size_t outcomes = OutcomesSoFar();
        OnFrame([&] {
            Type(c.written, c.typed);
            for (const LONG id : {kUpperRange, kDamping, kPercentOfRange})
                EXPECT_EQ(Ui().EditAction(2, 4, std::to_wstring(id)), L"TRUE");
        });
        EXPECT_EQ(FromInterface([&] { return Ui().CancelMethod(); }), L"TRUE");
        EXPECT_EQ(Outcomes(outcomes, 1), Texts{L"553"});
        WaitUntilSettled();
        EXPECT_EQ(since(from), (std::vector<int>{kReadRangeValues, c.command, kReadPercent}));
        // Asked by a window and by the frame.
        for (const bool byTheFrame : {false, true}) {
            const std::size_t after = m_transmitter.ReceivedCommands().size();
            if (byTheFrame)
                Read(kUpperRange, L"v1");
            else
                OnFrame([&] { EXPECT_EQ(Ui().EditAction(2, 4, std::to_wstring(kUpperRange)), L"TRUE"); });
            WaitUntilSettled();
            EXPECT_EQ(since(after), std::vector<int>{kReadRangeValues}) << byTheFrame;
        }
    }
}

// A write whose answer is lost is read back unless a newer edit waits for
// its own write; an edit typed and cancelled meanwhile waits for nothing: the
// device took the lower range value 20, and the online set shows it.
TEST_F(HeldValuesAroundWrites, AnEditCancelledWhileAWritesAnswerIsLostBlocksNoReadBack) {
    constexpr std::uint8_t kLostReply = 0x80 | 0x28;
    Read(kLowerRange, L"v1");
    WaitUntilSettled();
    ASSERT_NE(m_transmitter.FloatValue("lowerRange_value"), 20.0f);
    m_transmitter.LoseRepliesTo(kWriteRange, kLostReply, 1);
    Before(kWriteRange, [&] { TypeAndCancel(kLowerRange, L"7", true); });
    const std::size_t reads = Sent(kReadRangeValues);
    const std::size_t before = OutcomesSoFar();
    Edit(kLowerRange, L"20");
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"552", L"552"}));
    EXPECT_NE(WriteFailure(kLowerRange).find(L"notSent=\"cancelled\""), std::wstring::npos)
        << WideToUtf8(WriteFailure(kLowerRange));
    EXPECT_NE(LastWriteFailure().find(L"readBack=\"1\""), std::wstring::npos)
        << WideToUtf8(LastWriteFailure());
    EXPECT_GT(Sent(kReadRangeValues), reads) << "read back";
    ASSERT_EQ(m_transmitter.FloatValue("lowerRange_value"), 20.0f);
    WaitUntilSettled();
    EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), 20.0);
}

// A raw command sends, for each value it carries, what the device holds:
// after the zero method it reads the range values first, and command 35
// leaves the device's zero as it is. When that read fails, the command is
// not sent, and the frame hears why once.
TEST_F(HeldValuesAroundWrites, ARawCommandAfterTheZeroMethodCarriesWhatTheDeviceHolds) {
    constexpr std::uint8_t kLostFlags = 0x28;
    for (const bool readFails : {false, true}) {
        SCOPED_TRACE(readFails ? "the read's request reached the device damaged" : "the read answered");
        ASSERT_NO_FATAL_FAILURE(RunZeroMethod(10.0f));
        const float lower = m_transmitter.FloatValue("lowerRange_value");
        const float upper = m_transmitter.FloatValue("upperRange_value");
        if (readFails)
            m_transmitter.LoseRepliesTo(kReadRangeValues, kLostFlags, 1);
        const std::size_t raws = Sent(kWriteRange);
        const std::size_t reads = Sent(kReadRangeValues);
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        EXPECT_EQ(FromInterface([&] {
                      return Ui().EditAction(
                          2, 14, L"<CommandIdentifier commandNumber='35' commandTransaction='0'/>");
                  }),
                  L"TRUE");
        ASSERT_TRUE(WaitForCommand(kReadRangeValues, reads)) << "read first";
        WaitUntilSettled();
        const std::vector<fixtures::Bytes> sent = Requests(kWriteRange, raws);
        EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower);
        if (readFails) {
            EXPECT_TRUE(sent.empty());
            const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
            ASSERT_EQ(told.size(), messages + 1);
            // Naming the command, the values not read with the read's words, and that it was not sent.
            EXPECT_EQ(told.back().second,
                      FormatLanguageText(L"COMMAND_FAILED_BECAUSE", std::int32_t{kWriteRange},
                                         WordsOn(FailureRoad::Command,
                                                 {FailureCause::ValuesNotRead,
                                                  NotRead({kPressureUnits, kUpperRange, kLowerRange},
                                                          GetLanguageText(L"FAILURE_REQUEST_DAMAGED"))})));
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 9u);
        EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 1, sent[0].begin() + 5), fixtures::FloatBytes(upper));
        EXPECT_EQ(fixtures::Bytes(sent[0].begin() + 5, sent[0].end()), fixtures::FloatBytes(lower));
    }
}

// A cancel for a view is done only when it took every write of that view
// off the queue: not while the view's write is on its way, which is then
// told done; the view's write queued behind it ends as cancelled. A cancel
// for another view is done.
TEST_F(HeldValuesAroundWrites, ACancelIsNotDoneWhileTheViewsWriteIsOnItsWay) {
    const auto cancel = [&](const wchar_t* view) {
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(Access()->CancelParameterWrites(Bstr(view).Get(), VARIANT_FALSE, &done), S_OK);
        return std::wstring(done == VARIANT_TRUE ? L"done" : L"not done");
    };
    std::wstring ownView;
    std::wstring otherView;
    Before(kWriteDamping, [&] {
        Accept(kDamping, L"5.5");
        EXPECT_EQ(Access()->RequestParameterWrite(2, Bstr(L"uiA").Get(), kDamping, 0, 0), S_OK);
        ownView = cancel(L"uiA");
        otherView = cancel(L"uiB");
    });
    const std::size_t before = OutcomesSoFar();
    OnFrame([&] {
        Accept(kDamping, L"4.5");
        EXPECT_EQ(Access()->RequestParameterWrite(2, Bstr(L"uiA").Get(), kDamping, 0, 0), S_OK);
    });
    EXPECT_EQ(Outcomes(before, 2), (Texts{L"552", L"553"}));
    EXPECT_NE(WriteFailure(kDamping).find(L"notSent=\"cancelled\""), std::wstring::npos);
    EXPECT_EQ(ownView, L"not done");
    EXPECT_EQ(otherView, L"done");
    WaitUntilSettled();
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 4.5f);
    EXPECT_DOUBLE_EQ(OnlineNumber(kDamping), 4.5);
}

// An upload reads the values of its lists; one it does not read (the
// product code, the pressure) stays in the online set as the device gave
// it, never the stored set's bytes in its place, and the printout after the
// upload prints the device's pressure, not the stored set's as its answer.
TEST_F(HeldValuesAroundWrites, AnUploadLeavesAValueItDidNotReadAsTheDeviceGaveIt) {
    constexpr LONG kProductCode = 87;
    constexpr LONG kPressure = 15;
    const std::string code = "PC-42" + std::string(11, ' ');
    m_transmitter.SetValue("product_code", fixtures::Bytes(code.begin(), code.end()));
    m_transmitter.SetFloatValue("pressureValue", 42.5f);
    Read(kProductCode, L"v1");
    Read(kPressure, L"v1");
    WaitUntilSettled();
    const std::wstring shown = OnlineValue(kProductCode);
    ASSERT_EQ(shown.substr(0, 5), L"PC-42");
    ASSERT_DOUBLE_EQ(OnlineNumber(kPressure), 42.5);
    const std::size_t uploads = UploadsFinished();
    ASSERT_NO_FATAL_FAILURE(RequestUpload());
    EXPECT_TRUE(WaitUntil([&] { return UploadsFinished() != uploads; }));
    WaitUntilSettled();
    EXPECT_EQ(OnlineValue(kProductCode), shown);
    EXPECT_DOUBLE_EQ(OnlineNumber(kPressure), 42.5);
    const std::wstring document = Documentation(
        L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
        L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='3'/></FDT>");
    const std::wstring tag = L"<DocumentVariable fdt:name=\"" + GetLanguageText(L"pressure_value") + L"\"";
    const std::size_t at = document.find(tag);
    ASSERT_NE(at, std::wstring::npos) << WideToUtf8(document.substr(0, 600));
    const std::wstring variable = document.substr(at, document.find(L'>', at) - at);
    EXPECT_NE(variable.find(L"42.500"), std::wstring::npos) << WideToUtf8(variable);
}

// An upload takes into the online set none of the stored set's values it
// does not read: the channel applied offline (1) stays out of the online
// set, and the write of the lower trim point after the upload carries the
// channel the online set held (0), not the stored set's; the device takes it.
TEST_F(HeldValuesAroundWrites, AWriteAfterAnUploadCarriesNoStoredValueTheUploadDidNotRead) {
    constexpr LONG kLowerTrimPoint = 73;
    constexpr LONG kChannel = 78;
    constexpr std::uint8_t kWriteLowerTrim = 131;
    fixtures::ScriptedUserInterface& offline = UserInterface(CDTMCoreImpl::kOfflineProgId);
    OnFrame([&] {
        Bstr refused;
        EXPECT_EQ(Access()->SetEngineeringValue(1, kChannel, Bstr(L"1").Get(), refused.Put()), S_OK);
        EXPECT_EQ(refused.Str(), L"");
        EXPECT_EQ(offline.EditAction(1, 5, L"78;offline"), L"TRUE");
        EXPECT_EQ(offline.EditAction(1, 2, L"offline"), L"TRUE");
    });
    WaitUntilSettled();
    ASSERT_EQ(OnlineValue(kChannel), L"0");
    const std::size_t uploads = UploadsFinished();
    ASSERT_NO_FATAL_FAILURE(RequestUpload());
    EXPECT_TRUE(WaitUntil([&] { return UploadsFinished() != uploads; }));
    WaitUntilSettled();
    EXPECT_EQ(OnlineValue(kChannel), L"0");
    const std::size_t sent = Sent(kWriteLowerTrim);
    const std::size_t before = OutcomesSoFar();
    Edit(kLowerTrimPoint, L"3.5");
    EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
    WaitUntilSettled();
    const std::vector<fixtures::Bytes> requests = Requests(kWriteLowerTrim, sent);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].front(), 0) << "the channel the online set held";
}

} // namespace
