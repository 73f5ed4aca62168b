// End to end: the identity check through the device access, the simulated
// frame and the simulated transmitter (manufacturer 188, device type 127,
// device revision 1).
#include "DeviceModel/commands/HARTIdentificationService.h"

#include "DeviceModel/commands/HartTestDevice.h"
#include "framework/LogCapture.h"
#include "platform/system/Clock.h"
#include "platform/threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

class HARTIdentificationServiceTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> Sent() const { return m_link.m_transmitter.ReceivedCommands(); }

    test::ConnectedHartAccess m_link;
    CHARTIdentificationService m_service{&m_link.m_access};
};

struct Identity {
    std::uint8_t manufacturer;
    std::uint8_t deviceType;
    std::uint8_t revision;
    bool expected;
};

// Only bytes 1, 2 and 5 of the reply count; bytes 3 and 4 (both 5 here) do not.
constexpr Identity kIdentities[] = {
    {188, 127, 1, true},  {188, 127, 2, false},   {189, 127, 1, false},
    {188, 126, 1, false}, {254, 188, 127, false},
};

TEST_F(HARTIdentificationServiceTest, ComparesManufacturerDeviceTypeAndRevisionOfCommandZero) {
    m_link.Connect();
    const LogCapture log;
    for (const Identity& identity : kIdentities) {
        m_service.SetExpectedIdentity(identity.manufacturer, identity.deviceType, identity.revision);
        EXPECT_EQ(m_service.IsExpectedDeviceTypeConnected(), identity.expected)
            << int(identity.manufacturer) << " " << int(identity.deviceType) << " " << int(identity.revision);
        // A match confirms the device on its connection; a mismatch takes any confirmation back.
        EXPECT_EQ(m_link.m_access.IsIdentityConfirmed(), identity.expected);
        EXPECT_EQ(m_service.IsStillConfirmed(), identity.expected);
    }
    EXPECT_EQ(Sent(), std::vector<std::uint8_t>(std::size(kIdentities), 0));
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(HARTIdentificationServiceTest, ADisconnectedChannelIsConnectedBeforeCommandZero) {
    m_service.SetExpectedIdentity(188, 127, 1);
    EXPECT_TRUE(m_service.IsExpectedDeviceTypeConnected());
    const auto calls = m_link.m_frame.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].request, fixtures::FrameRequest::Connect);
    EXPECT_EQ(calls[1].request, fixtures::FrameRequest::Transaction);
}

// The connection ends as command 0 is asked: the check confirms nothing and
// says the communication was lost; the next check connects anew and confirms.
TEST_F(HARTIdentificationServiceTest, ACheckWhoseConnectionEndsConfirmsNothing) {
    m_service.SetExpectedIdentity(188, 127, 1);
    ASSERT_TRUE(m_service.IsExpectedDeviceTypeConnected());
    m_link.m_frame.Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);
    EXPECT_FALSE(m_service.IsExpectedDeviceTypeConnected());
    // The exchange's own failure, decided where it failed; the work that needed the check meets it as lost.
    EXPECT_EQ(m_service.GetLastFinding(), IdentityFinding::ExchangeFailed);
    EXPECT_EQ(m_service.GetLastFailure().cause, FailureCause::ConnectionLost);
    EXPECT_FALSE(m_link.m_access.IsIdentityConfirmed());
    EXPECT_FALSE(m_service.IsStillConfirmed());
    EXPECT_TRUE(m_service.IsExpectedDeviceTypeConnected());
    EXPECT_TRUE(m_service.IsStillConfirmed());
    EXPECT_EQ(Sent(), std::vector<std::uint8_t>(2, 0)) << "the aborted one never reached the device";
}

// Only a reply that holds the whole identity and names another one is
// another device; every other failure says what kept the check from reading
// one. Each takes the confirmation back, and the next check confirms again.
TEST_F(HARTIdentificationServiceTest, OnlyAReadableReplyNamingAnotherIdentityFailsAsAnotherDevice) {
    // The reply's first two bytes (254 and the manufacturer) only.
    const auto cutToTwoBytes = [this] {
        m_link.m_transmitter.SetReplyFilter(
            [left = std::make_shared<int>(1)](std::uint8_t command, fixtures::HartReply& reply) {
                if (command == 0 && (*left)-- > 0)
                    reply.data.resize(2);
            });
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::uint8_t expectedManufacturer;
        IdentityFinding finding;
    };
    const Case cases[] = {
        {"another manufacturer", [] {}, 189, IdentityFinding::AnotherDevice},
        {"busy", [this] { m_link.m_transmitter.AnswerResponseCodeTo(0, fixtures::kRcBusy, 1); }, 188,
         IdentityFinding::Busy},
        {"access restricted",
         [this] { m_link.m_transmitter.AnswerResponseCodeTo(0, fixtures::kRcAccessRestricted, 1); }, 188,
         IdentityFinding::AccessRestricted},
        {"code 6 without data", [this] { m_link.m_transmitter.AnswerResponseCodeTo(0, 6, 1); }, 188,
         IdentityFinding::ReplyUnreadable},
        {"cut short before the revision, another manufacturer in it", cutToTwoBytes, 189,
         IdentityFinding::ReplyUnreadable},
        // As the same reply to any other command: the request reached the
        // device damaged, and the connection stays.
        {"a communication status", [this] { m_link.m_transmitter.LoseRepliesTo(0, 0x82, 1); }, 188,
         IdentityFinding::ExchangeFailed},
    };
    m_link.Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service.SetExpectedIdentity(188, 127, 1);
        ASSERT_TRUE(m_service.IsExpectedDeviceTypeConnected());
        m_service.SetExpectedIdentity(c.expectedManufacturer, 127, 1);
        c.arrange();
        EXPECT_FALSE(m_service.IsExpectedDeviceTypeConnected());
        EXPECT_EQ(m_service.GetLastFinding(), c.finding);
        if (c.finding == IdentityFinding::ExchangeFailed) {
            EXPECT_EQ(m_service.GetLastFailure(),
                      (Failure{FailureCause::DeviceNotChecked, TextOf(FailureCause::RequestDamaged)}));
            EXPECT_TRUE(m_link.m_access.IsConnected()) << "the connection stays";
        }
        EXPECT_FALSE(m_service.IsStillConfirmed());
        m_link.m_transmitter.SetReplyFilter(nullptr);
    }
    // Nothing that could not check at all calls the device another one.
    CHARTIdentificationService withoutIdentity(&m_link.m_access);
    EXPECT_FALSE(withoutIdentity.IsExpectedDeviceTypeConnected());
    EXPECT_EQ(withoutIdentity.GetLastFinding(), IdentityFinding::NotChecked);
    EXPECT_EQ(IIdentificationService::FindingOf(nullptr), IdentityFinding::NotChecked);
}

TEST_F(HARTIdentificationServiceTest, AShortReplyIsFalseWithOneErrorRecordAndAnEmptyOneWithout) {
    m_link.Connect();
    m_service.SetExpectedIdentity(188, 127, 1);
    {
        const LogCapture log;
        // Five bytes: byte 5 is missing.
        m_link.m_transmitter.SetReplyLengthAdjustment(-7);
        EXPECT_FALSE(m_service.IsExpectedDeviceTypeConnected());
        const auto records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, LogLevel::Error);
        EXPECT_TRUE(log.Contains(L"CHARTIdentificationService::IsExpectedDeviceTypeConnected"));
        EXPECT_TRUE(log.Contains(L"Invalid index"));
    }
    {
        const LogCapture log;
        m_link.m_transmitter.SetReplyLengthAdjustment(0);
        // An error reply carries no data.
        m_link.m_transmitter.AnswerResponseCode(fixtures::kRcAccessRestricted, 1);
        EXPECT_FALSE(m_service.IsExpectedDeviceTypeConnected());
        EXPECT_TRUE(log.Records().empty());
    }
    EXPECT_TRUE(m_service.IsExpectedDeviceTypeConnected());
}

TEST_F(HARTIdentificationServiceTest, FailuresAnswerFalseWithOneErrorRecordAndNeverThrow) {
    CHARTIdentificationService withoutAccess(nullptr);
    withoutAccess.SetExpectedIdentity(188, 127, 1);
    CHARTIdentificationService withoutIdentity(&m_link.m_access);
    const LogCapture log;
    EXPECT_FALSE(withoutAccess.IsExpectedDeviceTypeConnected());
    EXPECT_FALSE(withoutIdentity.IsExpectedDeviceTypeConnected());
    EXPECT_EQ(log.Records().size(), 2u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(HARTIdentificationServiceTest, DeviceAccessHeldElsewhereForTenSecondsAnswersFalseWithTheTimeOut) {
    m_link.Connect();
    m_service.SetExpectedIdentity(188, 127, 1);
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    std::promise<void> release;
    std::promise<void> held;
    std::thread owner([&] {
        EXPECT_TRUE(m_link.m_access.ObtainOwnership(0));
        held.set_value();
        release.get_future().wait();
        m_link.m_access.ReleaseOwnership();
    });
    held.get_future().wait();

    const LogCapture log;
    std::atomic<DWORD> checker{0};
    auto check = std::async(std::launch::async, [&] {
        checker = GetCurrentThreadId();
        return m_service.IsExpectedDeviceTypeConnected();
    });
    while (checker == 0 || !IsThreadAsleep(checker))
        std::this_thread::sleep_for(1ms);
    clock.Advance(CHARTIdentificationService::kAccessTimeoutMs - 1);
    EXPECT_EQ(check.wait_for(20ms), std::future_status::timeout);
    clock.Advance(1);
    EXPECT_FALSE(check.get());
    release.set_value();
    owner.join();

    EXPECT_EQ(log.Records().size(), 1u);
    EXPECT_TRUE(log.Contains(L"Timeout on Device Access object occured."));
    EXPECT_TRUE(Sent().empty());
}

} // namespace
