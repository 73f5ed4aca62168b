// Uploads and downloads stopped while they run, with the simulated
// transmitter behind the frame: by the frame's cancel, which comes in the
// turn of one of the transfer's exchanges (before its reply reaches the
// DTM), or by the release of the communication. Once the stop is seen,
// nothing more of the transfer goes to the device, and its end is told
// once: a cancel as "Canceled" to the windows and nothing more to the
// frame; the release as a failure in the release's words, the same to the
// frame and the windows. What a stop meets that the device did on its own
// (a refusal) is told as that, never as a command that was not sent.
#include "TransmitterServices.h"

#include "framework/foundation/FailureCause.h"
#include "ui/text/TransferOutcome.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace transmitter_services;

constexpr std::uint8_t kWriteUnit = 44;
constexpr std::uint8_t kWriteRangeValues = 35; // the unit, the upper and the lower range value
constexpr std::uint8_t kReadDeviceInfo = 237;
constexpr LONG kFirstOfDeviceInfo = 91; // the upload reads it with command 237
constexpr LONG kPressureUnits = 14;

enum class Direction { Upload, Download };

const wchar_t* InvokeId(Direction direction) {
    return direction == Direction::Upload ? L"U1" : L"D1";
}

// The notification that ends a transfer of the direction at the windows.
std::int32_t EndKind(Direction direction) {
    return direction == Direction::Upload ? 503 : 502;
}

const wchar_t* FinishedEvent(Direction direction) {
    return direction == Direction::Upload ? L"OnUploadFinished" : L"OnDownloadFinished";
}

// The one message of a transfer the release ended.
std::wstring ReleasedMessage(Direction direction) {
    return GetLanguageText(direction == Direction::Upload ? L"TRANSFER_UPLOAD_FAILED"
                                                          : L"TRANSFER_DOWNLOAD_FAILED") +
           L" " + TextOf(FailureCause::Released);
}

// Arranges what the device answers the transfer.
using Arrange = std::function<void(fixtures::SimulatedTransmitter&)>;

Arrange Nothing() {
    return [](fixtures::SimulatedTransmitter&) {};
}
Arrange Busy(std::uint8_t command, int times) {
    return [command, times](fixtures::SimulatedTransmitter& device) {
        device.AnswerResponseCodeTo(command, fixtures::kRcBusy, times);
    };
}
// The more-status bit on the device's first reply to the command.
Arrange MoreStatusOn(std::uint8_t command) {
    return [command](fixtures::SimulatedTransmitter& device) {
        device.SetReplyFilter([command, seen = std::make_shared<bool>(false)](std::uint8_t answered,
                                                                              fixtures::HartReply& reply) {
            if (answered == command && !std::exchange(*seen, true))
                reply.deviceStatus |= fixtures::kMoreStatusAvailable;
        });
    };
}

class StoppedTransfer : public HeldValuesAroundWrites {
protected:
    void TearDown() override {
        m_transmitter.AnswerResponseCodeTo(0, 0, 0);
        HeldValuesAroundWrites::TearDown();
    }
    void Request(Direction direction) {
        ASSERT_EQ(Ask([direction](IDtm& dtm, VARIANT_BOOL* result) {
                      const ComPtr<IDtmOnlineParameter> transfers =
                          ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
                      return direction == Direction::Upload
                                 ? transfers->UploadRequest(Bstr(InvokeId(direction)).Get(), Bstr(L"").Get(),
                                                            result)
                                 : transfers->DownloadRequest(Bstr(InvokeId(direction)).Get(),
                                                              Bstr(L"").Get(), result);
                  }),
                  L"TRUE");
    }

    // Where the frame's cancel came: how many commands the device had
    // received then, and whether the DTM took it.
    struct CancelSeen {
        std::atomic<std::ptrdiff_t> sentBefore{-1};
        std::atomic<int> accepted{0};
    };
    // The frame cancels the transfer in the turn of the device's first
    // exchange of `command`, on a thread of its own.
    std::shared_ptr<CancelSeen> CancelInTheTurnOf(std::uint8_t command, Direction direction) {
        auto seen = std::make_shared<CancelSeen>();
        m_transmitter.SetAnotherMastersTurn([this, command, direction, seen](std::uint8_t answered) {
            if (answered != command || seen->sentBefore >= 0)
                return;
            std::thread frame([this, direction, seen] {
                VARIANT_BOOL result = VARIANT_FALSE;
                EXPECT_EQ(
                    m_dtm.As<IDtmOnlineParameter>()->CancelAction(Bstr(InvokeId(direction)).Get(), &result),
                    S_OK);
                if (result == VARIANT_TRUE)
                    ++seen->accepted;
            });
            frame.join();
            seen->sentBefore = static_cast<std::ptrdiff_t>(m_transmitter.ReceivedCommands().size());
        });
        return seen;
    }

    // What the frame and the windows were told since Mark().
    struct Told {
        Texts frame;   // the frame's messages and finished events, "method first second"
        Texts windows; // the transfers' ends at the online window
    };
    void Mark() {
        m_framesFrom = m_frame->Events().size();
        m_windowsFrom = Notifications(CDTMCoreImpl::kOnlineProgId, 502, 503).size();
    }
    Told ToldSinceMark() {
        Told told;
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        for (std::size_t at = m_framesFrom; at < events.size(); ++at) {
            const fixtures::FrameEvent& event = events[at];
            if (event.method == L"OnErrorMessage")
                told.frame.push_back(event.method + L" " + event.second);
            else if (event.method == L"OnUploadFinished" || event.method == L"OnDownloadFinished")
                told.frame.push_back(event.method + L" " + event.first + L" " + event.second);
        }
        const Texts ends = Notifications(CDTMCoreImpl::kOnlineProgId, 502, 503);
        told.windows.assign(ends.begin() + static_cast<std::ptrdiff_t>(std::min(m_windowsFrom, ends.size())),
                            ends.end());
        return told;
    }
    // Waits (bounded) until the windows heard the direction's end since Mark().
    bool WaitForEnd(Direction direction) {
        const auto ended = [&] {
            const Texts ends = ToldSinceMark().windows;
            return std::ranges::any_of(ends, [&](const std::wstring& end) {
                return end.starts_with(std::to_wstring(EndKind(direction)) + L" ");
            });
        };
        const bool seen = WaitUntil(ended);
        WaitUntilSettled();
        return seen;
    }
    std::vector<std::uint8_t> SentSince(std::ptrdiff_t from) {
        const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
        return std::vector<std::uint8_t>(all.begin() + std::min<std::ptrdiff_t>(from, std::ssize(all)),
                                         all.end());
    }
    // The stored data set's values of the range and its unit.
    std::vector<float> StoredRange() {
        return {static_cast<float>(StoredUnit()), CommittedFloat(kUpperRange), CommittedFloat(kLowerRange)};
    }
    std::uint8_t StoredUnit() {
        const CAutoLock lock(Model()->GetParameters()->GetCriticalSection());
        return Offline(kPressureUnits).GetRawData()[0];
    }

    std::size_t m_framesFrom = 0;
    std::size_t m_windowsFrom = 0;
};

// The frame cancels a download of a range other than the device's while
// one of its writes is on its way: the device answers it busy (once, or
// for longer than the retries last), or takes it and tells it has more
// status to read; the unit write's reads of what it changed come after it.
// Nothing more goes to the device (no retry, no command 48, no read, no
// next write): a device that answered busy keeps its range. The download
// ends cancelled, told once: the window hears "Canceled", the frame
// nothing more.
TEST_F(StoppedTransfer, ACancelledDownloadSendsNothingMoreOnceTheCancelIsSeenAndIsToldACancelOnce) {
    const struct {
        const char* name;
        Arrange arrange;
        std::uint8_t cancelAt;
        bool deviceKeepsItsRange;
    } cases[] = {
        {"the range write answered busy once", Busy(kWriteRange, 1), kWriteRange, true},
        {"the range write answered busy longer than the retries", Busy(kWriteRange, 20), kWriteRange, true},
        {"the unit write answered busy once", Busy(kWriteUnit, 1), kWriteUnit, false},
        {"the range write with more status", MoreStatusOn(kWriteRange), kWriteRange, false},
        {"the damping write with more status", MoreStatusOn(kWriteDamping), kWriteDamping, false},
        {"the unit write with more status", MoreStatusOn(kWriteUnit), kWriteUnit, false},
        {"between the unit write and its reads", Nothing(), kWriteUnit, false},
    };
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device's range, whatever an earlier case wrote, and the
        // engineer's, which the download would write.
        constexpr float upper = 456.5f;
        constexpr float lower = 0.0f;
        m_transmitter.SetFloatValue("upperRange_value", upper);
        m_transmitter.SetFloatValue("lowerRange_value", lower);
        StoreOfflineFloat(kUpperRange, 250.0f);
        StoreOfflineFloat(kLowerRange, 12.5f);
        c.arrange(m_transmitter);
        const std::shared_ptr<CancelSeen> cancel = CancelInTheTurnOf(c.cancelAt, Direction::Download);
        Mark();
        ASSERT_NO_FATAL_FAILURE(Request(Direction::Download));
        ASSERT_TRUE(WaitForEnd(Direction::Download));
        m_transmitter.SetAnotherMastersTurn(nullptr);
        m_transmitter.SetReplyFilter(nullptr);
        m_transmitter.AnswerResponseCodeTo(0, 0, 0);

        ASSERT_GE(cancel->sentBefore, 0) << "the frame cancelled";
        EXPECT_EQ(cancel->accepted, 1);
        EXPECT_EQ(SentSince(cancel->sentBefore), std::vector<std::uint8_t>{}) << "sent after the cancel";
        const Told told = ToldSinceMark();
        EXPECT_EQ(told.windows, Texts{L"502 Canceled"});
        EXPECT_EQ(told.frame, Texts{});
        if (c.deviceKeepsItsRange) {
            EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), upper);
            EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower);
        }
    }
}

// The frame cancels an upload while the device's reply refuses its command
// 237 (HART's common code 64, "not implemented") and tells it has more
// status to read. Nothing more is sent: not command 48 either. The upload
// ends failed for the device's refusal, told once in its words, the same
// to the frame and the window; no words name command 48, which never went
// out; the stored data set stays as it was.
TEST_F(StoppedTransfer, ACancelThatMeetsTheDevicesRefusalTellsTheRefusalNeverACommandNotSent) {
    const std::vector<float> stored = StoredRange();
    m_transmitter.AnswerResponseCodeTo(kReadDeviceInfo, fixtures::kRcCommandNotImplemented, 1);
    MoreStatusOn(kReadDeviceInfo)(m_transmitter);
    const std::shared_ptr<CancelSeen> cancel = CancelInTheTurnOf(kReadDeviceInfo, Direction::Upload);
    Mark();
    ASSERT_NO_FATAL_FAILURE(Request(Direction::Upload));
    ASSERT_TRUE(WaitForEnd(Direction::Upload));
    m_transmitter.SetAnotherMastersTurn(nullptr);
    m_transmitter.SetReplyFilter(nullptr);

    ASSERT_GE(cancel->sentBefore, 0) << "the frame cancelled";
    EXPECT_EQ(SentSince(cancel->sentBefore), std::vector<std::uint8_t>{}) << "sent after the cancel";
    // The value the command reads first, as its failed read names it.
    const std::wstring label =
        GetLanguageText(Model()->GetParameters()->GetMemory(1)->GetParameter(kFirstOfDeviceInfo)->GetLabel());
    const std::wstring message =
        GetLanguageText(L"TRANSFER_UPLOAD_FAILED") + L" " +
        FormatLanguageText(
            L"ERROR_READING_PARAM_BECAUSE", label,
            WordsOn(FailureRoad::Read, {FailureCause::NotImplemented, std::to_wstring(kReadDeviceInfo)}));
    const Told told = ToldSinceMark();
    EXPECT_EQ(told.frame, (Texts{L"OnErrorMessage " + message, L"OnUploadFinished U1 false"}));
    EXPECT_EQ(told.windows, Texts{L"503 " + CTransferOutcome::Failure(message)});
    EXPECT_EQ(StoredRange(), stored);
}

// The frame prepares the release of the communication while an upload or
// a download has a command on its way (the device answers it as usual).
// The release does not wait for the rest of the transfer: nothing more of
// it goes to the device, and it ends failed for the release, told once in
// the same words to the frame and the window; the upload stores nothing it
// read. The release then completes.
struct ReleasedRow {
    const char* name;
    Direction direction;
    std::uint8_t releaseAt; // the transfer's command on its way
};

void PrintTo(const ReleasedRow& row, std::ostream* out) {
    *out << row.name;
}

class ReleasedTransfer : public StoppedTransfer, public ::testing::WithParamInterface<ReleasedRow> {};

TEST_P(ReleasedTransfer, StopsWhereTheReleaseMeetsItAndIsToldOnceAsReleased) {
    const ReleasedRow& row = GetParam();
    if (row.direction == Direction::Download) {
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        StoreOfflineFloat(kUpperRange, m_transmitter.FloatValue("upperRange_value") - 100.0f);
    }
    // The device holds a damping the stored data set does not: an upload would store it.
    m_transmitter.SetFloatValue("pressureDampingValue", 7.25f);
    const float storedDamping = CommittedFloat(kDamping);
    const std::vector<float> stored = StoredRange();
    // In the exchange's turn, on the frame's thread, before its reply reaches the DTM.
    const auto sentBefore = std::make_shared<std::atomic<std::ptrdiff_t>>(-1);
    m_transmitter.SetAnotherMastersTurn([this, command = row.releaseAt, sentBefore](std::uint8_t answered) {
        if (answered != command || *sentBefore >= 0)
            return;
        VARIANT_BOOL released = VARIANT_FALSE;
        EXPECT_EQ(m_dtm->PrepareToReleaseCommunication(&released), S_OK);
        EXPECT_EQ(released, VARIANT_TRUE);
        *sentBefore = static_cast<std::ptrdiff_t>(m_transmitter.ReceivedCommands().size());
    });
    Mark();
    ASSERT_NO_FATAL_FAILURE(Request(row.direction));
    m_ended = true;
    ASSERT_TRUE(WaitForEnd(row.direction));
    EXPECT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    m_transmitter.SetAnotherMastersTurn(nullptr);

    ASSERT_GE(*sentBefore, 0) << "the frame prepared the release";
    EXPECT_EQ(SentSince(*sentBefore), std::vector<std::uint8_t>{}) << "sent after the release";
    const Told told = ToldSinceMark();
    EXPECT_EQ(told.frame, (Texts{L"OnErrorMessage " + ReleasedMessage(row.direction),
                                 std::wstring(FinishedEvent(row.direction)) + L" " + InvokeId(row.direction) +
                                     L" false"}));
    EXPECT_EQ(told.windows, Texts{std::to_wstring(EndKind(row.direction)) + L" " +
                                  CTransferOutcome::Failure(ReleasedMessage(row.direction))});
    EXPECT_EQ(CommittedFloat(kDamping), storedDamping);
    EXPECT_EQ(StoredRange(), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleasedTransfer,
    ::testing::Values(ReleasedRow{"upload_at_its_range_read", Direction::Upload, kReadRangeValues},
                      ReleasedRow{"download_at_its_range_write", Direction::Download, kWriteRangeValues}),
    [](const testing::TestParamInfo<ReleasedRow>& info) { return std::string(info.param.name); });

} // namespace
