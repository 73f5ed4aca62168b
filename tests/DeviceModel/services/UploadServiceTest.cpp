// End to end: uploads from the simulated transmitter into the offline data
// set of the test device model.
#include "DeviceModel/services/UploadService.h"

#include "DeviceModel/services/DownloadService.h"
#include "DeviceModel/services/Parameters.h"
#include "DeviceModel/services/TransferTestModel.h"

#include "framework/foundation/AutoLock.h"
#include "framework/foundation/FailureCause.h"
#include "platform/system/Clock.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

using namespace test;

// Pressure (command 1), loop current and percent of range (command 2, after
// the unit from command 1) and message (command 12).
const std::vector<std::int32_t> kUploadList = {test::kPressureValue, test::kLoopCurrent, test::kPercentRange,
                                               test::kMessage};

class UploadServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::int32_t id : kUploadList)
            Upload().AddParameterId(id);
        // What the offline data set held before.
        Offline(test::kPressureValue).GetValueWrapper()->SetFloat(1.5f);
        Offline(test::kPercentRange).GetValueWrapper()->SetFloat(7.0f);
        m_model.m_device.m_offline.CommitEdit();
    }

    CHartUploadService& Upload() { return *m_model.m_upload; }
    CPrimitiveParameter& Offline(std::int32_t id) { return m_model.Offline(id); }
    float OfflineFloat(std::int32_t id) { return Offline(id).GetValueWrapper()->GetFloat(); }
    // Runs the upload; the aborted flag goes to `aborted`.
    bool Run(bool& aborted) {
        aborted = true;
        return Upload().PerformUploadFromDevice(&aborted);
    }
    std::size_t UploadErrors() const {
        return m_model.m_device.m_common.logger.Count(LogLevel::Error, L"Error during upload");
    }
    // The offline data set's values as the frame would store them, read
    // under the data sets' lock on this thread (not the upload's).
    std::vector<BYTE> StoredBytes() {
        CAutoLock lock(m_model.m_device.m_parameters.GetCriticalSection());
        const CBinaryBuffer* buffer = m_model.m_device.m_offline.GetBuffer(false);
        return std::vector<BYTE>(buffer->GetData(), buffer->GetData() + buffer->GetLength());
    }

    test::TransferTestModel m_model;
};

TEST_F(UploadServiceTest, ReadsTheListIntoTheOfflineDataSetWithProgressAuditAndASaveRequest) {
    bool aborted = true;
    EXPECT_TRUE(Run(aborted));
    EXPECT_FALSE(aborted);

    // Command 0 once for the identity, then one read command per parameter,
    // each reply of command 2 after the units that its values need.
    EXPECT_EQ(m_model.Sent(), (Commands{0, 1, 1, 2, 1, 2, 12}));
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 101.325f);
    EXPECT_FLOAT_EQ(OfflineFloat(test::kLoopCurrent), m_model.m_link.m_transmitter.FloatValue("loopCurrent"));
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPercentRange),
                    m_model.m_link.m_transmitter.FloatValue("percentRange"));
    EXPECT_EQ(Offline(test::kMessage).GetEngineeringValue().substr(0, 21), L"SIMULATED TRANSMITTER");
    EXPECT_FLOAT_EQ(m_model.Online(test::kPressureValue).GetValueWrapper()->GetFloat(), 0.0f);
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);

    // 0; trunc(i/4*100) after parameter i; 99 for the empty command list; 100 hidden.
    EXPECT_EQ(m_model.Percentages(), (Percentages{0, 0, 25, 50, 75, 99, 100}));
    m_model.ExpectCompleteRunReported(L"Uploading", L"Upload started.", L"Upload finished.");
    EXPECT_EQ(m_model.m_persistence.m_dirtyMarks, 1);
    EXPECT_TRUE(m_model.m_device.m_notification.Errors().empty());
}

// A device that answers every command 2 s late, followed on the manual
// clock: whenever the frame looks, the stored data set is all as before or
// all as uploaded; a device that falls silent half-way leaves it as before
// after the time-out.
TEST_F(UploadServiceTest, ASlowDeviceChangesTheStoredDataSetOnlyWhenTheUploadEnds) {
    ManualClock clock(GetTickCount());
    const ScopedClock scoped(clock);
    m_model.m_link.m_transmitter.SetDelay(std::chrono::seconds(2));
    const std::vector<BYTE> stored = StoredBytes();
    for (const bool silentHalfway : {true, false}) {
        SCOPED_TRACE(silentHalfway ? "silent half-way" : "slow to the end");
        const std::size_t sent = m_model.Sent().size();
        bool aborted = true;
        auto running =
            std::async(std::launch::async, [&] { return Upload().PerformUploadFromDevice(&aborted); });
        std::vector<std::vector<BYTE>> seen;
        while (running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            seen.push_back(StoredBytes());
            if (silentHalfway && m_model.Sent().size() >= sent + 3)
                m_model.m_link.m_transmitter.SetSilent(true);
            clock.Advance(500);
        }
        EXPECT_EQ(running.get(), !silentHalfway);
        EXPECT_FALSE(aborted);
        const std::vector<BYTE> after = StoredBytes();
        std::erase_if(seen,
                      [&](const std::vector<BYTE>& bytes) { return bytes == stored || bytes == after; });
        EXPECT_TRUE(seen.empty()) << seen.size() << " part-way states";
        if (silentHalfway) {
            EXPECT_EQ(after, stored);
            m_model.m_link.m_transmitter.SetSilent(false);
        } else {
            EXPECT_NE(after, stored);
            EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 101.325f);
            EXPECT_FLOAT_EQ(OfflineFloat(test::kPercentRange),
                            m_model.m_link.m_transmitter.FloatValue("percentRange"));
        }
    }
}

struct ListCase {
    std::size_t parameters;
    std::vector<CCommandIdentifier> commands;
    Percentages expected;
    Commands sent;
};

TEST_F(UploadServiceTest, ProgressCountsParametersThenReadCommandsAgainstTheirSum) {
    const ListCase cases[] = {
        // Nothing listed: 50 for the parameters, 99 for the commands.
        {0, {}, {0, 50, 99, 100}, {0}},
        // Two parameters and two commands: the commands count on from 50.
        {2, {{48, 0}, {12, 0}}, {0, 0, 25, 50, 75, 100}, {0, 1, 1, 2, 48, 12}},
    };
    for (const ListCase& row : cases) {
        SCOPED_TRACE(row.parameters);
        test::TransferTestModel model;
        for (std::size_t i = 0; i < row.parameters; ++i)
            model.m_upload->AddParameterId(kUploadList[i]);
        for (const CCommandIdentifier& command : row.commands)
            model.m_upload->AddReadCommand(command);
        bool aborted = true;
        EXPECT_TRUE(model.m_upload->PerformUploadFromDevice(&aborted));
        EXPECT_EQ(model.Percentages(), row.expected);
        EXPECT_EQ(model.Sent(), row.sent);
    }

    // The plain upload has no command list: an empty list ends 0, 50, 100.
    test::TransferTestModel model;
    CUploadService plain(model.Environment(&model.m_device.m_parameters));
    bool aborted = true;
    EXPECT_TRUE(plain.PerformUploadFromDevice(&aborted));
    EXPECT_EQ(model.Percentages(), (Percentages{0, 50, 100}));
    EXPECT_EQ(model.AuditTrail(), (Texts{kStart, L"Upload started.", L"Upload finished.", kStop}));
}

// The identity check read command 0 in this upload: the upload's own read of
// command 0 takes that reply into the offline data set instead of a second
// exchange, unless a command that may change the device ran between them.
TEST_F(UploadServiceTest, TheUploadsReadOfCommandZeroTakesTheReplyOfItsIdentityCheck) {
    const ListCase cases[] = {
        {0, {{0, 0}, {12, 0}}, {}, {0, 1, 1, 2, 1, 2, 12, 12}},
        // Command 17 writes the message: command 0 is read again after it.
        {0, {{17, 0}, {0, 0}}, {}, {0, 1, 1, 2, 1, 2, 12, 17, 0}},
    };
    for (const ListCase& row : cases) {
        SCOPED_TRACE(row.commands.front().GetCommandNumber());
        test::TransferTestModel model;
        for (std::int32_t id : kUploadList)
            model.m_upload->AddParameterId(id);
        for (const CCommandIdentifier& command : row.commands)
            model.m_upload->AddReadCommand(command);
        bool aborted = true;
        EXPECT_TRUE(model.m_upload->PerformUploadFromDevice(&aborted));
        EXPECT_EQ(model.Sent(), row.sent);
        EXPECT_EQ(model.Offline(test::kManufacturerId).GetValueWrapper()->GetUInt8(),
                  test::TransferTestModel::kManufacturer);
        EXPECT_EQ(model.Offline(test::kDeviceType).GetValueWrapper()->GetUInt8(),
                  test::TransferTestModel::kDeviceTypeCode);

        // The next upload checks the identity again and uses that reply alone.
        EXPECT_TRUE(model.m_upload->PerformUploadFromDevice(&aborted));
        EXPECT_EQ(model.Sent().size(), 2 * row.sent.size());
    }
}

TEST_F(UploadServiceTest, AFailureAtTheSecondParameterRestoresTheBeforeImage) {
    // After the first parameter the device refuses the next command.
    m_model.m_device.m_notification.m_onProgress = [&, reports = 0](const auto&) mutable {
        if (++reports == 2)
            m_model.m_link.m_transmitter.AnswerResponseCode(fixtures::kRcTooFewDataBytes, 1);
    };
    bool aborted = true;
    EXPECT_FALSE(Run(aborted));
    EXPECT_FALSE(aborted);

    EXPECT_EQ(m_model.Sent(), (Commands{0, 1, 1}));
    // The pressure read first is undone; the rest kept its values.
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 1.5f);
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPercentRange), 7.0f);
    EXPECT_FALSE(m_model.m_device.m_offline.HasChanges());
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);
    // The frame's progress display ends with the failure.
    EXPECT_EQ(m_model.Percentages(), (Percentages{0, 0, 100}));
    EXPECT_EQ(UploadErrors(), 1u);
    EXPECT_EQ(m_model.m_device.m_common.logger.records.back().detail, L"Cannot read p22 (22)");
    EXPECT_EQ(m_model.AuditTrail(),
              (Texts{kStart, L"Upload started.", L"Error during Upload. Before image was applied.", kStop}));
    EXPECT_TRUE(m_model.m_link.m_status.DataSetStates().empty());
    EXPECT_EQ(m_model.m_persistence.m_dirtyMarks, 1);
    EXPECT_EQ(m_model.m_persistence.m_saveRequests, 1);
}

TEST_F(UploadServiceTest, AReadCommandTheDeviceRefusesFailsTheUpload) {
    Upload().AddReadCommand({48, 0});
    m_model.m_device.m_notification.m_onProgress = [&](const auto& report) {
        if (report.percentage == 60)
            m_model.m_link.m_transmitter.AnswerResponseCode(fixtures::kRcTooFewDataBytes, 1);
    };
    bool aborted = true;
    EXPECT_FALSE(Run(aborted));
    EXPECT_EQ(m_model.Sent(), (Commands{0, 1, 1, 2, 1, 2, 12, 48}));
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 1.5f);
    EXPECT_EQ(UploadErrors(), 1u);
    EXPECT_EQ(m_model.m_device.m_common.logger.records.back().detail,
              L"Error executing the read command '48' with command number:\t48, transaction "
              L"number:\t0.");
}

// Forwards to the device model's collection; a selection can be made to fail.
// Checks the device with another service, and tells nothing of whether the
// device it confirmed is still confirmed.
class CheckOnly : public IIdentificationService {
public:
    explicit CheckOnly(IIdentificationService& check) : m_check(check) {}
    bool IsExpectedDeviceTypeConnected() override { return m_check.IsExpectedDeviceTypeConnected(); }

private:
    IIdentificationService& m_check;
};

class FailingSelection : public IParameters {
public:
    explicit FailingSelection(IParameters& inner) : m_inner(inner) {}
    bool AddMemory(IVirtualMemory* dataSet, std::uint32_t id) override {
        return m_inner.AddMemory(dataSet, id);
    }
    void SelectById(std::uint32_t id) override {
        if (m_fail)
            throw std::runtime_error("selection failed");
        m_inner.SelectById(id);
    }
    void SelectByMemory(IVirtualMemory* dataSet) override { m_inner.SelectByMemory(dataSet); }
    IVirtualMemory* GetMemory(std::uint32_t id) override { return m_inner.GetMemory(id); }
    IVirtualMemory* GetCurrentMemory() override { return m_inner.GetCurrentMemory(); }
    std::uint32_t GetCurrentId() override { return m_inner.GetCurrentId(); }
    CRITICAL_SECTION* GetCriticalSection() override { return m_inner.GetCriticalSection(); }
    bool IsModified(std::uint32_t id) override { return m_inner.IsModified(id); }
    COnlineValueLedger& GetOnlineValueLedger() override { return m_inner.GetOnlineValueLedger(); }

    bool m_fail = false;

private:
    IParameters& m_inner;
};

TEST_F(UploadServiceTest, ABeforeImageIsAppliedOnlyInTheUploadThatTookIt) {
    FailingSelection parameters(m_model.m_device.m_parameters);
    CHartUploadService upload(m_model.Environment(&parameters));
    upload.AddParameterId(test::kPressureValue);
    bool aborted = true;
    ASSERT_TRUE(upload.PerformUploadFromDevice(&aborted));
    ASSERT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 101.325f);

    // Edited since, then an upload fails before it took its image.
    Offline(test::kPressureValue).GetValueWrapper()->SetFloat(3.0f);
    m_model.m_device.m_offline.CommitEdit();
    m_model.m_device.m_parameters.SelectById(2);
    m_model.Online(test::kPressureValue).GetValueWrapper()->SetFloat(4.0f);
    parameters.m_fail = true;
    EXPECT_FALSE(upload.PerformUploadFromDevice(&aborted));
    EXPECT_FALSE(aborted);
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 3.0f);
    EXPECT_FLOAT_EQ(m_model.Online(test::kPressureValue).GetValueWrapper()->GetFloat(), 4.0f);
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);
}

TEST_F(UploadServiceTest, AnotherDeviceIsReportedAndNothingIsTouched) {
    m_model.ExpectAnotherDeviceRefused([&](bool& aborted) { return Run(aborted); }, L"Upload started.",
                                       L"Error during Upload. Before image was applied.");
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 1.5f);
}

// An identification service that does not tell whether its device is still
// confirmed confirms nothing after its check: an upload or a download that
// relies on it sends nothing after command 0 and fails for the gate's cause,
// whose words the run keeps for the transfer's one message.
TEST_F(UploadServiceTest, ACheckThatCannotTellItsDeviceIsStillConfirmedStopsBothTransfers) {
    CheckOnly checkOnly(m_model.m_identification);
    CUpDownLoadEnvironment environment = m_model.Environment(&m_model.m_device.m_parameters);
    environment.m_identificationService = &checkOnly;
    CHartUploadService upload(environment);
    CDownloadService download(environment);
    for (std::int32_t id : kUploadList) {
        upload.AddParameterId(id);
        download.AddParameterId(id);
    }
    const std::wstring notChecked = TextOf(FailureCause::DeviceNotChecked);
    const std::vector<BYTE> stored = StoredBytes();
    for (const bool isUpload : {true, false}) {
        SCOPED_TRACE(isUpload ? "upload" : "download");
        const std::size_t sent = m_model.Sent().size();
        const std::size_t errors = m_model.m_device.m_notification.Errors().size();
        bool aborted = true;
        EXPECT_FALSE(isUpload ? upload.PerformUploadFromDevice(&aborted)
                              : download.PerformDownloadToDevice(&aborted));
        EXPECT_FALSE(aborted);
        const Commands all = m_model.Sent();
        EXPECT_EQ(Commands(all.begin() + static_cast<std::ptrdiff_t>(sent), all.end()), Commands{0});
        EXPECT_EQ(m_model.m_device.m_notification.Errors().size(), errors) << "no value told a failure";
        EXPECT_EQ(isUpload ? upload.RunFailureReason() : download.RunFailureReason(), notChecked);
    }
    EXPECT_EQ(StoredBytes(), stored) << "nothing read was kept";
}

// A step that fails for its own cause is told with that cause, also when the
// checked device is no longer confirmed by the time the run hears of it: the
// run keeps the words of the cause its failure carries.
TEST_F(UploadServiceTest, AFailedStepIsToldWithItsOwnCauseWhateverTheConfirmationSaysAfterwards) {
    class Confirmation final : public CheckOnly {
    public:
        using CheckOnly::CheckOnly;
        bool IsStillConfirmed() override { return m_confirmed; }
        std::atomic<bool> m_confirmed{true};
    } confirmation(m_model.m_identification);
    CUpDownLoadEnvironment environment = m_model.Environment(&m_model.m_device.m_parameters);
    environment.m_identificationService = &confirmation;
    CHartUploadService upload(environment);
    for (std::int32_t id : kUploadList)
        upload.AddParameterId(id);
    // After the first parameter the device refuses the next read, and the
    // confirmation goes before the run hears of the refusal.
    m_model.m_device.m_notification.m_onProgress = [&, reports = 0](const auto&) mutable {
        if (++reports == 2) {
            m_model.m_link.m_transmitter.AnswerResponseCode(fixtures::kRcTooFewDataBytes, 1);
            confirmation.m_confirmed = false;
        }
    };
    const std::size_t errors = m_model.m_device.m_notification.Errors().size();
    bool aborted = true;
    EXPECT_FALSE(upload.PerformUploadFromDevice(&aborted));
    EXPECT_FALSE(aborted);
    const Texts all = m_model.m_device.m_notification.Errors();
    const Texts told(all.begin() + static_cast<std::ptrdiff_t>(errors), all.end());
    EXPECT_FALSE(told.empty()) << "the refused read is told";
    for (const std::wstring& message : told)
        EXPECT_EQ(message.find(TextOf(FailureCause::DeviceNotChecked)), std::wstring::npos)
            << WideToUtf8(message);
    EXPECT_FALSE(upload.RunFailureReason().empty());
    EXPECT_NE(upload.RunFailureReason(), TextOf(FailureCause::DeviceNotChecked));
}

// The device a run checked is no longer confirmed: a transfer meets the
// cause the access's gate gives, the device not checked on the connection
// still open, and a lost connection only once it ended.
TEST_F(UploadServiceTest, ATransferMeetsTheGatesCauseOnceItsCheckedDeviceIsGone) {
    CTransferSteps steps(m_model.Environment(&m_model.m_device.m_parameters), L"UPLOAD_SERVICE_PROGRESS");
    const auto met = [&] {
        try {
            steps.RequireCheckedDevice(L"ATransferMeetsTheGatesCause");
        } catch (const CBaseException& failure) {
            return CauseOf(failure);
        }
        return FailureCause::None;
    };
    ASSERT_TRUE(m_model.m_identification.IsExpectedDeviceTypeConnected());
    EXPECT_EQ(met(), FailureCause::None);
    m_model.m_link.m_access.RevokeIdentity();
    EXPECT_EQ(met(), FailureCause::DeviceNotChecked) << "the connection is still open";
    m_model.m_link.m_access.Disconnect();
    EXPECT_EQ(met(), FailureCause::ConnectionLost);
}

TEST_F(UploadServiceTest, ACancelFromTheFramesThreadStopsBeforeTheNextParameterAndRestores) {
    Upload().SetInvokeId(L"invoke-1");
    m_model.RunCancelledAfterFirstParameter(
        [&] { return Upload().PrepareUpload(); },
        [&](bool* aborted) { return Upload().PerformUploadFromDevice(aborted); },
        [&] { Upload().Cancel(L"invoke-1"); });

    EXPECT_EQ(m_model.Sent(), (Commands{0, 1}));
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 1.5f);
    // The empty command list still reports its 99.
    EXPECT_EQ(m_model.Percentages(), (Percentages{0, 0, 99, 100}));
    EXPECT_EQ(m_model.AuditTrail(),
              (Texts{kStart, L"Upload started.", L"Upload aborted. Before image was applied.", kStop}));
    EXPECT_EQ(m_model.m_persistence.m_dirtyMarks, 0);
    EXPECT_EQ(m_model.m_persistence.m_saveRequests, 0);
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);
    EXPECT_EQ(UploadErrors(), 0u);

    // The cancel ended with its upload.
    bool aborted = true;
    EXPECT_TRUE(Run(aborted));
    EXPECT_FALSE(aborted);
}

TEST_F(UploadServiceTest, ACancelWhileNothingRunsIsDroppedButOneForAQueuedUploadStopsIt) {
    m_model.ExpectCancelBelongsToItsTransfer([&] { return Upload().PrepareUpload(); },
                                             [&] { Upload().Cancel(L"invoke"); },
                                             [&](bool& aborted) { return Run(aborted); });
}

TEST_F(UploadServiceTest, PreparingDiscardsOfflineEditsNeverApplied) {
    Offline(test::kPressureValue).GetValueWrapper()->SetFloat(9.0f);
    ASSERT_TRUE(m_model.m_device.m_offline.HasChanges());
    EXPECT_TRUE(Upload().PrepareUpload());
    EXPECT_FALSE(m_model.m_device.m_offline.HasChanges());
    EXPECT_FLOAT_EQ(OfflineFloat(test::kPressureValue), 1.5f);
}

} // namespace
