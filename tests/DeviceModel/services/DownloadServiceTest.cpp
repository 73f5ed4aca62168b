// End to end: downloads from the offline data set of the test device model
// to the simulated transmitter.
#include "DeviceModel/services/DownloadService.h"

#include "DeviceModel/services/TransferTestModel.h"

#include <gtest/gtest.h>

namespace {

using namespace test;

class DownloadServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Download().AddParameterId(test::kPollingAddress);
        Download().AddParameterId(test::kMessage);
        m_model.Offline(test::kPollingAddress).GetValueWrapper()->SetUInt8(5);
        std::wstring error;
        ASSERT_TRUE(m_model.Offline(test::kMessage).SetFromEngineeringValue(L"DOWNLOADED", error)) << error;
        m_model.m_device.m_offline.CommitEdit();
    }

    CDownloadService& Download() { return *m_model.m_download; }
    bool Run(bool& aborted) {
        aborted = true;
        return Download().PerformDownloadToDevice(&aborted);
    }
    std::string DeviceMessage() const {
        return fixtures::UnpackAscii(m_model.m_link.m_transmitter.Value("message")).substr(0, 10);
    }

    test::TransferTestModel m_model;
};

TEST_F(DownloadServiceTest, WritesTheListFromTheOfflineDataSetWithProgressAuditAndASaveRequest) {
    bool aborted = true;
    EXPECT_TRUE(Run(aborted));
    EXPECT_FALSE(aborted);

    EXPECT_EQ(m_model.m_link.m_transmitter.Value("polling_address"), fixtures::Bytes{5});
    EXPECT_EQ(DeviceMessage(), "DOWNLOADED");
    // Identity, the polling address with its related reads, the message.
    EXPECT_EQ(m_model.Sent(), (Commands{0, 6, 1, 2, 17}));
    // Related values were read back into the offline data set.
    EXPECT_FLOAT_EQ(m_model.Offline(test::kPressureValue).GetValueWrapper()->GetFloat(), 101.325f);
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);
    EXPECT_EQ(m_model.Percentages(), (Percentages{0, 0, 50, 100}));
    m_model.ExpectCompleteRunReported(L"Downloading", L"Download started.", L"Download finished.");
    EXPECT_EQ(m_model.m_persistence.m_dirtyMarks, 0);
}

TEST_F(DownloadServiceTest, AnEmptyListEndsAtFiftyThenHundred) {
    test::TransferTestModel model;
    bool aborted = true;
    EXPECT_TRUE(model.m_download->PerformDownloadToDevice(&aborted));
    EXPECT_EQ(model.Percentages(), (Percentages{0, 50, 100}));
    EXPECT_EQ(model.Sent(), Commands{0});
    EXPECT_EQ(model.m_link.m_status.DataSetStates(), std::vector<std::int32_t>{3});
    EXPECT_EQ(model.m_persistence.m_saveRequests, 1);
}

TEST_F(DownloadServiceTest, AValueTheDeviceRefusesFailsTheDownload) {
    m_model.m_link.m_transmitter.SetWriteProtected(true);
    bool aborted = true;
    EXPECT_FALSE(Run(aborted));
    EXPECT_FALSE(aborted);

    EXPECT_EQ(m_model.Sent(), (Commands{0, 6}));
    EXPECT_EQ(m_model.m_link.m_transmitter.Value("polling_address"), fixtures::Bytes{0});
    EXPECT_EQ(m_model.m_device.m_common.logger.Count(LogLevel::Error, L"Error during download"), 1u);
    EXPECT_EQ(m_model.m_device.m_common.logger.records.back().detail, L"Cannot write p30");
    // The frame's progress display ends with the failure.
    EXPECT_EQ(m_model.Percentages(), (Percentages{0, 100}));
    EXPECT_EQ(m_model.AuditTrail(),
              (Texts{kStart, L"Download started.", L"Download finished with error.", kStop}));
    EXPECT_TRUE(m_model.m_link.m_status.DataSetStates().empty());
    EXPECT_EQ(m_model.m_persistence.m_saveRequests, 1);
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);
}

TEST_F(DownloadServiceTest, AnotherDeviceIsReportedAndNothingIsWritten) {
    m_model.ExpectAnotherDeviceRefused([&](bool& aborted) { return Run(aborted); }, L"Download started.",
                                       L"Download finished with error.");
}

TEST_F(DownloadServiceTest, ACancelFromTheFramesThreadStopsBeforeTheNextParameter) {
    Download().SetInvokeId(L"invoke-2");
    m_model.RunCancelledAfterFirstParameter(
        [&] { return Download().PrepareDownload(); },
        [&](bool* aborted) { return Download().PerformDownloadToDevice(aborted); },
        [&] { Download().Cancel(L"invoke-2"); });

    // The polling address stays written; the message was never sent.
    EXPECT_EQ(m_model.Sent(), (Commands{0, 6, 1, 2}));
    EXPECT_EQ(m_model.Percentages(), (Percentages{0, 0}));
    EXPECT_EQ(m_model.AuditTrail(), (Texts{kStart, L"Download started.", L"Download aborted.", kStop}));
    EXPECT_EQ(m_model.m_persistence.m_saveRequests, 1);
    EXPECT_EQ(m_model.m_device.m_parameters.GetCurrentId(), 2u);

    // The cancel ended with its download.
    bool aborted = true;
    EXPECT_TRUE(Run(aborted));
    EXPECT_EQ(DeviceMessage(), "DOWNLOADED");
}

TEST_F(DownloadServiceTest, ACancelWhileNothingRunsIsDroppedButOneForAQueuedDownloadStopsIt) {
    m_model.ExpectCancelBelongsToItsTransfer([&] { return Download().PrepareDownload(); },
                                             [&] { Download().Cancel(L"invoke"); },
                                             [&](bool& aborted) { return Run(aborted); });
}

TEST_F(DownloadServiceTest, UnappliedOfflineEditsAreDiscardedOnlyWhenTheUserAgrees) {
    auto& container = m_model.m_device.m_container;
    EXPECT_TRUE(Download().PrepareDownload());
    EXPECT_TRUE(container.m_messages.empty());

    m_model.Offline(test::kPollingAddress).GetValueWrapper()->SetUInt8(9);
    container.m_answer = L"<FDT><UserMessageAnswer resultMessage='buttonCancel'/></FDT>";
    EXPECT_FALSE(Download().PrepareDownload());
    ASSERT_EQ(container.m_messages.size(), 1u);
    EXPECT_EQ(fixtures::TextAt(container.m_messages[0], L"//FDTUserMessage/@title"), L"Downloading");
    EXPECT_EQ(fixtures::TextAt(container.m_messages[0], L"//TextLine/@*"), L"Discard the unapplied changes?");
    EXPECT_EQ(fixtures::TextAt(container.m_messages[0], L"//FDTUserMessage/@messageDefault"),
              L"buttonCancel");
    EXPECT_EQ(m_model.Offline(test::kPollingAddress).GetValueWrapper()->GetUInt8(), 9);

    container.m_answer = L"<FDT><UserMessageAnswer resultMessage='buttonOk'/></FDT>";
    EXPECT_TRUE(Download().PrepareDownload());
    EXPECT_EQ(m_model.Offline(test::kPollingAddress).GetValueWrapper()->GetUInt8(), 5);
    EXPECT_FALSE(m_model.m_device.m_offline.HasChanges());
}

// A stop comes while the polling address's write is on its way (in the
// device's turn, before its reply reaches the download): the frame's
// cancel or the release of the communication. The device takes the write,
// or answers it busy. Nothing more goes to the device: not the busy
// retry, not the reads of what the write changed, not the message. The
// download ends aborted, and its stop, which its requester tells, is no
// failure the frame hears here.
TEST_F(DownloadServiceTest, AStopMetOnAnExchangeSendsNothingMoreAndTellsNoFailure) {
    const struct {
        const char* name;
        std::function<bool(CDownloadService&)> stop;
        bool busy;
    } cases[] = {
        {"the cancel", [](CDownloadService& download) { return download.Cancel(L"invoke"); }, false},
        {"the release", [](CDownloadService& download) { return download.StopForRelease(); }, false},
        {"the cancel at a busy answer", [](CDownloadService& download) { return download.Cancel(L"invoke"); },
         true},
        {"the release at a busy answer", [](CDownloadService& download) { return download.StopForRelease(); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TransferTestModel model;
        model.m_download->AddParameterId(test::kPollingAddress);
        model.m_download->AddParameterId(test::kMessage);
        model.Offline(test::kPollingAddress).GetValueWrapper()->SetUInt8(5);
        model.m_device.m_offline.CommitEdit();
        if (c.busy)
            model.m_link.m_transmitter.AnswerResponseCodeTo(6, fixtures::kRcBusy, 1);
        ASSERT_TRUE(model.m_download->PrepareDownload());
        bool stopped = false;
        model.m_link.m_transmitter.SetAnotherMastersTurn([&](std::uint8_t answered) {
            if (answered == 6 && !stopped)
                stopped = c.stop(*model.m_download);
        });
        bool aborted = false;
        EXPECT_FALSE(model.m_download->PerformDownloadToDevice(&aborted));
        model.m_link.m_transmitter.SetAnotherMastersTurn(nullptr);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(aborted);
        EXPECT_EQ(model.Sent(), (Commands{0, 6}));
        EXPECT_EQ(model.m_link.m_transmitter.Value("polling_address"),
                  fixtures::Bytes{static_cast<std::uint8_t>(c.busy ? 0 : 5)});
        EXPECT_EQ(model.m_device.m_notification.Errors(), Texts{});
        EXPECT_EQ(model.AuditTrail(), (Texts{kStart, L"Download started.", L"Download aborted.", kStop}));
    }
}

// The first stop of a run stays: a second for the same cause answers that
// it stops the run, one for the other cause that it stops nothing.
TEST_F(DownloadServiceTest, TheFirstStopOfARunStaysTheOneThatEndsIt) {
    ASSERT_TRUE(Download().PrepareDownload());
    EXPECT_TRUE(Download().Cancel(L"invoke"));
    EXPECT_FALSE(Download().StopForRelease());
    EXPECT_TRUE(Download().Cancel(L"invoke"));
    bool aborted = false;
    EXPECT_FALSE(Run(aborted));
    EXPECT_TRUE(aborted);

    ASSERT_TRUE(Download().PrepareDownload());
    EXPECT_TRUE(Download().StopForRelease());
    EXPECT_FALSE(Download().Cancel(L"invoke"));
    EXPECT_TRUE(Download().StopForRelease());
    EXPECT_FALSE(Run(aborted));
    EXPECT_TRUE(aborted);
    // Both stopped the run before its first parameter, after the identity was read.
    EXPECT_EQ(m_model.Sent(), (Commands{0, 0}));
}

// A stop that reached the download after it was prepared, before the run
// that starts was named (meant for a run that had ended, or for a request
// that never ran), stops nothing of that run.
TEST_F(DownloadServiceTest, AStopBeforeTheRunIsNamedStopsNothingOfIt) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "the release" : "the cancel");
        ASSERT_TRUE(Download().PrepareDownload());
        EXPECT_TRUE(release ? Download().StopForRelease() : Download().Cancel(L"invoke"));
        Download().SetInvokeId(L"invoke");
        bool aborted = true;
        EXPECT_TRUE(Run(aborted));
        EXPECT_FALSE(aborted);
    }
    EXPECT_EQ(DeviceMessage(), "DOWNLOADED");
}

} // namespace
