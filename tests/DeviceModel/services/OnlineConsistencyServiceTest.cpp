// The consistency read of the online data set: end to end through the
// simulated transmitter, and over a scripted communication service.
#include "DeviceModel/services/OnlineConsistencyService.h"

#include "DeviceModel/IdleCommunication.h"
#include "DeviceModel/commands/CommunicationOptimizer.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/services/TransferTestModel.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::wstring>;
using Ids = std::vector<std::int32_t>;

// The notifications 140 to 142 in order, as "code:text".
Texts ConsistencyNotifications(const test::RecordingUIManager& ui) {
    // Other notification codes are dropped and arrival order is kept. Runs on the same interface
    // pile up here, so a second run's texts follow the first's.
    Texts seen;
    for (const test::Notification& n : ui.Snapshot())
        if (n.code >= 140 && n.code <= 142)
            seen.push_back(std::to_wstring(n.code) + L":" + n.text);
    return seen;
}

class OnlineConsistencyServiceTest : public ::testing::Test {
protected:
    // Gives the online parameters relations, so that the read selects them.
    void Relate(const Ids& ids) {
        for (std::int32_t id : ids)
            m_model.Online(id).AddEvaluation(
                std::make_unique<test::CountingEvaluation>(m_evaluated, m_received));
    }
    COnlineConsistencyService& Service() { return *m_model.m_consistency; }
    Texts Notifications() const { return ConsistencyNotifications(m_model.m_device.m_ui); }

    test::TransferTestModel m_model;
    int m_evaluated = 0;
    int m_received = 0;
};

// One row: the ids given relations, the command numbers the transmitter should receive in order,
// and the expected "code:text" notifications.
struct ReadCase {
    Ids related;
    std::vector<std::uint8_t> sent;
    Texts notifications;
};

TEST_F(OnlineConsistencyServiceTest, ReadsTheRelatedParametersThatNoEarlierReadCovers) {
    // Each parameter actually read reports its place in the list as a whole percentage. With three
    // related, pressure gives 100/3 = 33 and loop current 200/3 = 66; percent of range is skipped
    // and reports nothing, so the single 100 is the closing one. Pressure sends command 1, loop
    // current 1 and then 2.
    const ReadCase cases[] = {
        {{}, {}, {L"141:", L"140:0", L"140:100", L"142:success"}},
        // The percent of range comes with the loop current's command.
        {{test::kPressureValue, test::kLoopCurrent, test::kPercentRange},
         {1, 1, 2},
         {L"141:", L"140:0", L"140:33", L"140:66", L"140:100", L"142:success"}},
        {{test::kLoopCurrent, test::kPercentRange},
         {1, 2},
         {L"141:", L"140:0", L"140:50", L"140:100", L"142:success"}},
    };
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.related.size());
        // Sent commands and notifications accumulate in a model, so each row needs a fresh one
        // rather than the fixture's.
        test::TransferTestModel model;
        int evaluated = 0;
        int received = 0;
        for (std::int32_t id : row.related)
            model.Online(id).AddEvaluation(std::make_unique<test::CountingEvaluation>(evaluated, received));
        EXPECT_FALSE(model.m_consistency->IsConsistent());

        // With nothing related, the read sends nothing yet still succeeds and sets the mark.
        EXPECT_TRUE(model.m_consistency->CreateConsistentOnlineDataSet());
        EXPECT_TRUE(model.m_consistency->IsConsistent());
        EXPECT_EQ(model.Sent(), row.sent);
        EXPECT_EQ(ConsistencyNotifications(model.m_device.m_ui), row.notifications);
        // Each related parameter evaluated at least once more at the end.
        EXPECT_GE(evaluated, static_cast<int>(row.related.size()));
        const auto reports = model.m_device.m_notification.Reports();
        // Stops here on a short list, because size() - 2 is unsigned and would wrap below two
        // entries.
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports.front(), (test::RecordingNotification::Progress{L"", 0, true}));
        EXPECT_EQ(reports[reports.size() - 2], (test::RecordingNotification::Progress{L"", 100, true}));
        EXPECT_EQ(reports.back(), (test::RecordingNotification::Progress{L"", 100, false}));
    }
}

TEST_F(OnlineConsistencyServiceTest, AReadErrorEndsWithErrorAnEmptyOptimizerAndNoMark) {
    Relate({test::kPressureValue, test::kLoopCurrent});
    // Set beforehand, so the check below proves that a failed read clears an existing mark.
    Service().SetConsistent();
    m_model.m_link.m_transmitter.SetCommunicationError(0x82);
    EXPECT_FALSE(Service().CreateConsistentOnlineDataSet());
    EXPECT_FALSE(Service().IsConsistent());
    // The first of two reads fails, so there is no 50; the closing 100 is still sent before the
    // outcome.
    EXPECT_EQ(Notifications(), (Texts{L"141:", L"140:0", L"140:100", L"142:error"}));
    EXPECT_TRUE(m_model.m_device.PendingReads().empty());
    EXPECT_EQ(m_model.m_device.m_notification.Reports().back(),
              (test::RecordingNotification::Progress{L"", 100, false}));
}

TEST_F(OnlineConsistencyServiceTest, ACancelFromTheFramesThreadStopsTheReadBeforeItsNextParameter) {
    Relate({test::kPressureValue, test::kLoopCurrent});
    // The first report is 0 and the second is 50, made once pressure is read. The cancel therefore
    // lands between the two parameters, and only command 1 goes out.
    EXPECT_FALSE(m_model.RunCancelledAfterReport(
        2, [&] { return Service().CreateConsistentOnlineDataSet(); }, [&] { Service().Cancel(); }));
    EXPECT_FALSE(Service().IsConsistent());
    EXPECT_EQ(m_model.Sent(), std::vector<std::uint8_t>{1});
    EXPECT_EQ(Notifications(), (Texts{L"141:", L"140:0", L"140:50", L"140:100", L"142:canceled"}));
    EXPECT_TRUE(m_model.m_device.PendingReads().empty());

    // The cancel ended with its read; one while nothing runs is dropped.
    Service().Cancel();
    EXPECT_FALSE(Service().IsConsistent());
    // Same service again: a cancel left over from either call above would end this read early.
    EXPECT_TRUE(Service().CreateConsistentOnlineDataSet());
    EXPECT_TRUE(Service().IsConsistent());
}

// Reads without optimizer; one id can be made to fail.
class ScriptedCommunication : public test::IdleCommunication {
public:
    void ReadParameter(std::int32_t parameterId) override {
        // Throws before recording, so a failing id never shows up in m_reads.
        if (parameterId == m_failing)
            throw std::runtime_error("no reply");
        m_reads.push_back(parameterId);
    }

    Ids m_reads;
    std::int32_t m_failing = -1;
};

TEST_F(OnlineConsistencyServiceTest,
       WithoutOptimizerEveryRelatedParameterIsReadAndTheSelectionChoosesTheList) {
    Relate({test::kPressureValue, test::kLoopCurrent, test::kPercentRange});
    ScriptedCommunication communication;
    // Only the communication is replaced. Data set and bundle are the fixture's, so Relate() and
    // Notifications() apply to this service too.
    COnlineConsistencyService service(&communication, &m_model.m_device.m_dataSet,
                                      m_model.m_device.m_bundle.get());
    EXPECT_TRUE(service.CreateConsistentOnlineDataSet());
    EXPECT_EQ(communication.m_reads, (Ids{test::kPressureValue, test::kLoopCurrent, test::kPercentRange}));
    // Without an optimizer percent of range is read as well and reports 300/3 = 100, which the
    // closing 100 then repeats.
    EXPECT_EQ(Notifications(),
              (Texts{L"141:", L"140:0", L"140:33", L"140:66", L"140:100", L"140:100", L"142:success"}));

    // Any other selection reads every readable parameter.
    communication.m_reads.clear();
    service.SetParameterSelection(1);
    EXPECT_EQ(service.GetParameterSelection(), 1);
    EXPECT_TRUE(service.CreateConsistentOnlineDataSet());
    EXPECT_EQ(communication.m_reads, m_model.m_device.m_dataSet.GetReadableIds());

    // The two reads before succeeded and left the mark set, so this failure has to clear it.
    communication.m_failing = test::kLoopCurrent;
    EXPECT_FALSE(service.CreateConsistentOnlineDataSet());
    EXPECT_FALSE(service.IsConsistent());
    // Three runs have notified by now; only the last entry belongs to this one's outcome.
    EXPECT_EQ(Notifications().back(), L"142:error");
}

} // namespace
