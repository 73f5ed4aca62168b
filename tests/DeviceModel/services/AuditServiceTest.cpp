/*
 * Drives CAuditService against a recording frame and a recording logger, and checks two outputs:
 * the list the frame keeps of starts, events and stops, and the error records left behind. An
 * event logged with true waits in the service's cache until CommitCachedEvents, while one logged
 * with false goes to the frame at once; either way it is sent only while the service is enabled
 * and a transaction is open. The fixture hands each test an enabled service and a frame that
 * accepts transactions, so the tests start by opening one or by withdrawing one of those
 * conditions.
 */
#include "DeviceModel/services/AuditService.h"

#include "DeviceModel/ParameterTestDoubles.h"
#include "framework/FrameworkDoubles.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/LanguageSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using Texts = std::vector<std::wstring>;
// Audit() mixes these two marks with the event texts in one list, so a single comparison checks
// the order of starts, events and stops.
constexpr const wchar_t* kStart = test::RecordingNotification::kAuditStart;
constexpr const wchar_t* kStop = test::RecordingNotification::kAuditStop;

class AuditServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language table is reached through a global function, so it is emptied first to keep
        // texts set by other tests out of the details compared here.
        GetLanguageSupport().Clear();
        GetLanguageSupport().SetText(L"AUDIT_TRAIL_NOT_STARTED", L"no audit transaction");
        m_frame.SetAuditTrail(true);
        m_service.Enable();
    }
    std::size_t Errors(const std::wstring& message) const {
        return m_common.logger.Count(LogLevel::Error, message);
    }
    // Counts records of every level, so zero means that nothing at all was logged, not just no
    // error.
    std::size_t Records() const { return m_common.logger.records.size(); }

    test::RecordingNotification m_frame;
    test::TestCommonServices m_common;
    // Declared last because it holds pointers to the two members above: they are built before it
    // and destroyed after it.
    CAuditService m_service{&m_common, &m_frame};
};

TEST_F(AuditServiceTest, ATransactionCarriesItsEventsAndCachedEventsInTheOrderCached) {
    m_service.LogEvent(L"edit 1", true);
    m_service.LogEvent(L"edit 2", true);
    m_service.LogEvent(L"edit 3", true);
    EXPECT_TRUE(m_frame.Audit().empty());

    ASSERT_TRUE(m_service.StartTransaction());
    // Logged after the three edits but expected ahead of them: a direct event does not flush the
    // cache, which is sent only by the commit below.
    m_service.LogEvent(L"direct", false);
    m_service.LogStandardEvent(L"standard");
    m_service.CommitCachedEvents();
    ASSERT_TRUE(m_service.StopTransaction());

    EXPECT_EQ(m_frame.Audit(),
              (Texts{kStart, L"direct", L"standard", L"edit 1", L"edit 2", L"edit 3", kStop}));
    EXPECT_EQ(m_service.GetCachedEventCount(), 0u);
    EXPECT_EQ(Records(), 0u);
}

TEST_F(AuditServiceTest, EventsOutsideATransactionOrWhileDisabledAreLoggedAndNotSent) {
    m_service.LogEvent(L"no transaction", false);
    m_service.LogStandardEvent(L"no transaction either");
    EXPECT_EQ(Errors(L"Fail to log audit event."), 1u);
    EXPECT_EQ(Errors(L"Fail to log standard audit event."), 1u);
    // Record 0 comes from LogEvent, the first call of this test. Its detail must carry the text
    // that SetUp stored, so the reason is looked up in the language table.
    EXPECT_NE(m_common.logger.records[0].detail.find(L"no audit transaction"), std::wstring::npos);

    m_service.Disable();
    EXPECT_FALSE(m_service.StartTransaction());
    m_service.LogEvent(L"<event/>", false);
    m_service.LogStandardEvent(L"<standard/>");
    // While disabled, both kinds of event share one title, hence the count of two, and the detail
    // is the event's own text.
    EXPECT_EQ(Errors(L"Fail to log audit trail event: service not started yet."), 2u);
    EXPECT_EQ(m_common.logger.records.back().detail, L"<standard/>");
    // Caching works whatever the state; committing while disabled discards.
    m_service.LogEvent(L"cached", true);
    m_service.CommitCachedEvents();
    EXPECT_EQ(
        Errors(L"Fail to commit cached audit trail event: service not started yet. They are discarded."), 1u);
    EXPECT_EQ(m_service.GetCachedEventCount(), 0u);
    EXPECT_TRUE(m_frame.Audit().empty());
}

TEST_F(AuditServiceTest, ARefusedTransactionSendsNothingAndTheCacheWaitsForTheNextCommit) {
    // The frame now refuses to start a transaction although the service is enabled. Unlike a
    // commit while disabled, which empties the cache, this one keeps it.
    m_frame.SetAuditTrail(false);
    m_service.LogEvent(L"edit", true);
    EXPECT_FALSE(m_service.StartTransaction());
    m_service.CommitCachedEvents();
    EXPECT_EQ(m_service.GetCachedEventCount(), 1u);
    EXPECT_EQ(Errors(L"Fail to commit cached audit trail event. The events not sent are kept."), 1u);

    m_frame.SetAuditTrail(true);
    ASSERT_TRUE(m_service.StartTransaction());
    m_service.CommitCachedEvents();
    EXPECT_EQ(m_frame.Audit(), (Texts{kStart, L"edit"}));
}

TEST_F(AuditServiceTest, AFailedSendKeepsTheEventsNotSent) {
    for (const wchar_t* event : {L"a", L"b", L"c"})
        m_service.LogEvent(event, true);
    ASSERT_TRUE(m_service.StartTransaction());
    // The argument is the number of events that still get through: 1 lets "a" pass and refuses
    // "b". The commit stops there, so "b" and "c" remain and the count is 2.
    m_frame.FailAuditSend(1);
    m_service.CommitCachedEvents();
    EXPECT_EQ(m_frame.Audit(), (Texts{kStart, L"a"}));
    EXPECT_EQ(m_service.GetCachedEventCount(), 2u);
    EXPECT_EQ(Errors(L"Fail to commit cached audit trail event. The events not sent are kept."), 1u);

    // The refusal applied once, so this commit resumes at "b". "a" must not appear a second time.
    m_service.CommitCachedEvents();
    EXPECT_EQ(m_frame.Audit(), (Texts{kStart, L"a", L"b", L"c"}));
    EXPECT_EQ(m_service.GetCachedEventCount(), 0u);
}

TEST_F(AuditServiceTest, DiscardAndDestructionSendNothing) {
    {
        // A second service on the same frame, destroyed at the end of the block with its
        // transaction open and one event cached. It accounts for the first of the two start marks;
        // no stop mark and no event may follow it.
        CAuditService service(&m_common, &m_frame);
        service.Enable();
        ASSERT_TRUE(service.StartTransaction());
        service.LogEvent(L"left in the cache", true);
    }
    m_service.LogEvent(L"discarded", true);
    ASSERT_TRUE(m_service.StartTransaction());
    m_service.DiscardCachedEvents();
    // Committing an empty cache sends nothing and is no failure, so Records() stays at 0.
    m_service.CommitCachedEvents();
    EXPECT_EQ(m_frame.Audit(), (Texts{kStart, kStart}));
    EXPECT_EQ(Records(), 0u);
}

TEST_F(AuditServiceTest, ATransactionOpensAndClosesOnlyWhenTheFrameAgrees) {
    ASSERT_TRUE(m_service.StartTransaction());
    m_frame.SetAuditTrail(false);
    // The frame refuses to close it: it stays open for this service.
    EXPECT_FALSE(m_service.StopTransaction());
    m_frame.SetAuditTrail(true);
    // This event arrives only if the service still counts the transaction as open after the
    // refused stop.
    m_service.LogEvent(L"still open", false);
    ASSERT_TRUE(m_service.StopTransaction());
    m_service.LogEvent(L"closed", false);
    EXPECT_EQ(m_frame.Audit(), (Texts{kStart, L"still open", kStop}));
    EXPECT_EQ(Errors(L"Fail to log audit event."), 1u);
}

// A frame whose audit trail throws: for transactions (while set) the
// framework exception, for events a standard one.
class ThrowingAuditFrame : public test::RecordingNotification {
public:
    bool SignalAuditTrailTransaction(bool start) override {
        if (m_transactionsThrow)
            throw CBaseException(ZELMAR_LOCATION(L"ThrowingAuditFrame"), L"frame gone", L"details");
        // With the flag cleared the base class answers, so a transaction can be opened and the
        // throwing event call below is reached.
        return RecordingNotification::SignalAuditTrailTransaction(start);
    }
    bool SignalAuditTrailEvent(const std::wstring&) override { throw std::runtime_error("event refused"); }

    bool m_transactionsThrow = true;
};

TEST_F(AuditServiceTest, EveryFailureOfTheFrameIsOneErrorRecordAndNothingIsThrown) {
    ThrowingAuditFrame frame;
    CAuditService service(&m_common, &frame);
    service.Enable();
    EXPECT_FALSE(service.StartTransaction());
    EXPECT_FALSE(service.StopTransaction());
    // An ASSERT, because the lines below index records 0 and 1 and would read past the end if
    // fewer had been logged.
    ASSERT_EQ(Records(), 2u);
    EXPECT_EQ(m_common.logger.records[0].title, L"Fail to start audit transaction.");
    EXPECT_NE(m_common.logger.records[0].detail.find(L"ThrowingAuditFrame"), std::wstring::npos);
    EXPECT_NE(m_common.logger.records[0].detail.find(L"frame gone"), std::wstring::npos);
    EXPECT_EQ(m_common.logger.records[1].title, L"Fail to stop audit transaction.");

    // A send that throws a standard exception leaves no detail.
    m_common.logger.records.clear();
    frame.m_transactionsThrow = false;
    // SetUp switched the trail on for m_frame only; this frame needs it as well before it accepts
    // a start.
    frame.SetAuditTrail(true);
    ASSERT_TRUE(service.StartTransaction());
    service.LogEvent(L"thrown", false);
    service.LogStandardEvent(L"thrown too");
    EXPECT_EQ(m_common.logger.records,
              (std::vector<test::LogRecord>{{LogLevel::Error, L"Fail to log audit event.", L""},
                                            {LogLevel::Error, L"Fail to log standard audit event.", L""}}));

    // A send the frame refuses is a failure as well.
    m_common.logger.records.clear();
    // Back to the fixture's service and frame, since ThrowingAuditFrame can only throw on an
    // event, not refuse it by its return value.
    ASSERT_TRUE(m_service.StartTransaction());
    m_frame.FailAuditSend(0);
    m_service.LogEvent(L"refused", false);
    ASSERT_EQ(Records(), 1u);
    EXPECT_EQ(m_common.logger.records[0].title, L"Fail to log audit event.");
    EXPECT_NE(m_common.logger.records[0].detail.find(L"The frame did not take the audit event."),
              std::wstring::npos);
    EXPECT_EQ(m_frame.Audit(), Texts{kStart});
}

TEST_F(AuditServiceTest, EditsCachedOnOneThreadWhileAnotherCommitsAreEachSentOnce) {
    constexpr int kEdits = 200;
    ASSERT_TRUE(m_service.StartTransaction());
    std::thread editor([&] {
        for (int i = 0; i < kEdits; ++i)
            m_service.LogEvent(std::to_wstring(i), true);
    });
    for (int i = 0; i < 50; ++i)
        m_service.CommitCachedEvents();
    // The join has to come before the last commit: only then are all 200 edits in the cache or
    // already sent, and the frame's list can be read without a race.
    editor.join();
    m_service.CommitCachedEvents();

    // One start mark, then "0" to "199" in order. A lost, repeated or swapped event makes the
    // lists differ.
    Texts expected{kStart};
    for (int i = 0; i < kEdits; ++i)
        expected.push_back(std::to_wstring(i));
    EXPECT_EQ(m_frame.Audit(), expected);
}

} // namespace
