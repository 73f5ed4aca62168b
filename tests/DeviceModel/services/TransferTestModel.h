#pragma once
// The device model of the data-service tests: the HART test device (both
// data sets) connected through the simulated frame to the simulated
// transmitter, whose identity the identification service expects, with an
// enabled audit service, a frame that keeps an audit trail, and the upload,
// download and consistency services built as the device model builds them.
#include "DeviceModel/commands/HARTIdentificationService.h"
#include "DeviceModel/commands/HartTestDevice.h"
#include "DeviceModel/services/AuditService.h"
#include "DeviceModel/services/DownloadService.h"
#include "DeviceModel/services/HartUploadService.h"
#include "DeviceModel/services/OnlineConsistencyService.h"
#include "fixtures/DocumentText.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

namespace test {

inline constexpr std::pair<const wchar_t*, const wchar_t*> kTransferTexts[] = {
    {L"UPLOAD_SERVICE_PROGRESS", L"Uploading"},
    {L"DOWNLOAD_SERVICE_PROGRESS", L"Downloading"},
    {L"ERROR_CONNECTED_DEVICE", L"Not the expected device"},
    {L"UPLOAD_SERVICE_ERROR_READING_PARAM", L"Cannot read %s (%d)"},
    {L"DOWNLOAD_SERVICE_ERROR_WRITING_PARAM", L"Cannot write %s"},
    {L"DOWNLOAD_SERVICE_UNAPPLIED_DATA", L"Discard the unapplied changes?"},
};

// What the transfer tests compare.
using Texts = std::vector<std::wstring>;
using Percentages = std::vector<std::int16_t>;
using Commands = std::vector<std::uint8_t>;
inline constexpr const wchar_t* kStart = RecordingNotification::kAuditStart;
inline constexpr const wchar_t* kStop = RecordingNotification::kAuditStop;

class TransferTestModel {
public:
    // The transmitter's identity: manufacturer 188, device type 127, revision 1.
    static constexpr std::uint8_t kManufacturer = 188;
    static constexpr std::uint8_t kDeviceTypeCode = 127;
    static constexpr std::uint8_t kRevision = 1;

    explicit TransferTestModel(const HartTestDevice::Description& description = {}) : m_device(description) {
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetMissingPrefix(L"##");
        for (const auto& [key, text] : kTransferTexts)
            GetLanguageSupport().SetText(key, text);
        m_device.Attach(&m_link.m_access, &m_link.m_status);
        m_identification.SetExpectedIdentity(kManufacturer, kDeviceTypeCode, kRevision);
        m_audit.Enable();
        m_device.m_notification.SetAuditTrail(true);
        m_link.Connect();
        const CUpDownLoadEnvironment environment = Environment(&m_device.m_parameters);
        m_upload = std::make_unique<CHartUploadService>(environment);
        m_download = std::make_unique<CDownloadService>(environment);
        m_consistency = std::make_unique<COnlineConsistencyService>(&m_device.m_service, &m_device.m_dataSet,
                                                                    m_device.m_bundle.get());
    }

    // The record the device model fills, over the given parameter collection.
    CUpDownLoadEnvironment Environment(IParameters* parameters) {
        CUpDownLoadEnvironment environment;
        environment.m_communication = &m_device.m_service;
        environment.m_parameters = parameters;
        environment.m_commonServices = &m_device.m_common;
        environment.m_notification = &m_device.m_notification;
        environment.m_identificationService = &m_identification;
        environment.m_dtmStatus = &m_link.m_status;
        environment.m_persistenceManager = &m_persistence;
        environment.m_auditService = &m_audit;
        environment.m_containerServices = &m_device.m_container;
        return environment;
    }

    CPrimitiveParameter& Offline(std::int32_t id) { return *m_device.m_offline.GetPrimitiveParameter(id); }
    CPrimitiveParameter& Online(std::int32_t id) { return *m_device.m_dataSet.GetPrimitiveParameter(id); }
    std::vector<std::uint8_t> Sent() const { return m_link.m_transmitter.ReceivedCommands(); }
    // The audit trail the frame received: transactions, and each event as its display text.
    std::vector<std::wstring> AuditTrail() const {
        std::vector<std::wstring> trail;
        for (const std::wstring& entry : m_device.m_notification.Audit())
            trail.push_back(entry.front() == L'<' && entry.find(L"AuditTrailEvent") != std::wstring::npos
                                ? fixtures::TextAt(entry, L"//AuditTrailFunctionEvent/@*")
                                : entry);
        return trail;
    }
    std::vector<std::int16_t> Percentages() const {
        std::vector<std::int16_t> percentages;
        for (const RecordingNotification::Progress& report : m_device.m_notification.Reports())
            percentages.push_back(report.percentage);
        return percentages;
    }

    // Runs the transfer on a worker thread, as the DTM core does; once it made
    // its nth progress report (from 1) it waits until this thread, standing for
    // the frame's, has cancelled. Returns the transfer's result.
    bool RunCancelledAfterReport(int report, const std::function<bool()>& transfer,
                                 const std::function<void()>& cancel) {
        std::promise<void> reached;
        std::promise<void> cancelled;
        std::shared_future<void> cancelDone = cancelled.get_future().share();
        m_device.m_notification.m_onProgress = [&, reports = 0](const auto&) mutable {
            if (++reports != report)
                return;
            reached.set_value();
            cancelDone.wait();
        };
        auto running = std::async(std::launch::async, transfer);
        reached.get_future().wait();
        cancel();
        cancelled.set_value();
        const bool result = running.get();
        m_device.m_notification.m_onProgress = nullptr;
        return result;
    }

    // Prepares the transfer and runs it, cancelled from this thread after the
    // first parameter's report; it fails and reports the cancel.
    void RunCancelledAfterFirstParameter(const std::function<bool()>& prepare,
                                         const std::function<bool(bool*)>& run,
                                         const std::function<void()>& cancel) {
        ASSERT_TRUE(prepare());
        bool aborted = false;
        EXPECT_FALSE(RunCancelledAfterReport(
            2, [&] { return run(&aborted); }, cancel));
        EXPECT_TRUE(aborted);
    }

    // A cancel while nothing runs is dropped by the next prepare; one after
    // the prepare (for a queued transfer) stops it before its first
    // parameter, after the identity was read. run returns the result and
    // fills the aborted flag.
    void ExpectCancelBelongsToItsTransfer(const std::function<bool()>& prepare,
                                          const std::function<void()>& cancel,
                                          const std::function<bool(bool&)>& run) {
        cancel();
        ASSERT_TRUE(prepare());
        bool aborted = true;
        EXPECT_TRUE(run(aborted));
        EXPECT_FALSE(aborted);

        ASSERT_TRUE(prepare());
        cancel();
        const std::size_t sent = Sent().size();
        EXPECT_FALSE(run(aborted));
        EXPECT_TRUE(aborted);
        EXPECT_EQ(Sent().size(), sent + 1);
    }

    // A complete run: each progress report under the run's title, shown
    // until the last; the run's audit texts; the data set marked loaded and
    // one save requested.
    void ExpectCompleteRunReported(const std::wstring& title, const std::wstring& started,
                                   const std::wstring& finished) {
        const auto reports = m_device.m_notification.Reports();
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].title, title);
            EXPECT_EQ(reports[i].show, i + 1 < reports.size());
        }
        EXPECT_EQ(AuditTrail(), (std::vector<std::wstring>{RecordingNotification::kAuditStart, started,
                                                           finished, RecordingNotification::kAuditStop}));
        EXPECT_EQ(m_link.m_status.DataSetStates(), std::vector<std::int32_t>{3});
        EXPECT_EQ(m_persistence.m_saveRequests, 1);
    }

    // Another device than the expected one: the run fails after the identity
    // read, tells the frame why, ends its progress display and neither marks
    // nor saves the data set. run returns the result and fills the aborted
    // flag; started and failed are the run's audit texts.
    void ExpectAnotherDeviceRefused(const std::function<bool(bool&)>& run, const std::wstring& started,
                                    const std::wstring& failed) {
        m_identification.SetExpectedIdentity(kManufacturer, kDeviceTypeCode, kRevision + 1);
        bool aborted = true;
        EXPECT_FALSE(run(aborted));
        EXPECT_FALSE(aborted);
        EXPECT_EQ(Sent(), Commands{0});
        EXPECT_EQ(Percentages(), (test::Percentages{0, 100}));
        EXPECT_EQ(m_device.m_notification.Errors(), Texts{L"Not the expected device"});
        EXPECT_EQ(AuditTrail(), (std::vector<std::wstring>{RecordingNotification::kAuditStart, started,
                                                           failed, RecordingNotification::kAuditStop}));
        EXPECT_EQ(m_persistence.m_dirtyMarks, 0);
        EXPECT_EQ(m_persistence.m_saveRequests, 0);
    }

    // Declared first: the frame and the provider outlive the services.
    ConnectedHartAccess m_link;
    HartTestDevice m_device;
    CHARTIdentificationService m_identification{&m_link.m_access};
    CAuditService m_audit{&m_device.m_common, &m_device.m_notification};
    RecordingPersistenceManager m_persistence;
    std::unique_ptr<CHartUploadService> m_upload;
    std::unique_ptr<CDownloadService> m_download;
    std::unique_ptr<COnlineConsistencyService> m_consistency;
};

} // namespace test
