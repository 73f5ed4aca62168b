// Online writes of the transmitter's damping as a user interface asks for
// them through IParameterAccess, while the frame ends or releases the
// connection or the device stops answering: each write reaches only the
// device confirmed on its connection, and each ends with WriteDone (553) or
// WriteFailed (552).
#include "TransmitterCoreOnFrame.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/system/Clock.h"
#include "platform/xml/XmlEscape.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kOnline = CDTMCoreImpl::kOnlineProgId;
constexpr LONG kOnlineSet = 2;
constexpr LONG kStartSession = 0;
constexpr LONG kRead = 4;
constexpr LONG kWrite = 5;
// The transmitter's command that writes the damping.
constexpr std::uint8_t kWriteDamping = 34;
// Every try of a command the device answers busy: the first and each retry.
constexpr int kBusyTries = 12;
constexpr const wchar_t* kDampingLabel = L"Pressure damping value";

class OnlineWriteOutcomes : public test::TransmitterCoreOnFrame {
protected:
    void SetUp() override {
        TransmitterCoreOnFrame::SetUp();
        Start();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        fixtures::ScriptedUserInterface& ui = UserInterface(kOnline);
        ASSERT_EQ(FromInterface([&] { return ui.Register(L"online-1", 1); }), L"TRUE");
        m_damping = Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
        m_expectedType = m_transmitter.Value("device_type");
        StartSession();
    }

    // The session: the device confirmed (151 "1") and the online set read.
    void StartSession() {
        const std::size_t confirmed = Confirmations();
        ASSERT_EQ(EditAction(kStartSession, L""), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return Confirmations() > confirmed; }));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
    std::size_t Confirmations() {
        return static_cast<std::size_t>(std::ranges::count(Notifications(kOnline, 151, 151), L"151 1"));
    }
    std::wstring EditAction(LONG action, const std::wstring& data) {
        return FromInterface([&] { return m_interfaces.front()->EditAction(kOnlineSet, action, data); });
    }
    void WriteDamping(int count) {
        for (int write = 0; write < count; ++write)
            ASSERT_EQ(EditAction(kWrite, std::to_wstring(m_damping)), L"TRUE") << "write " << write;
    }
    // The outcomes of writes the online interface heard after the first
    // `from`, waiting (bounded) until `count` of them are there.
    std::vector<std::wstring> Outcomes(std::size_t from, std::size_t count) {
        const std::vector<std::wstring> heard = AwaitNotifications(kOnline, 552, 553, from + count);
        return {heard.begin() + static_cast<std::ptrdiff_t>(std::min(from, heard.size())), heard.end()};
    }
    std::size_t OutcomesSoFar() { return Notifications(kOnline, 552, 553).size(); }
    std::wstring Done() const {
        return L"553 <WriteDone parameterId=\"" + std::to_wstring(m_damping) + L"\"/>";
    }
    // A write never sent fails naming why, and the reason given with it;
    // only a lost connection is told as one.
    std::wstring NotSent(const std::wstring& why = L"connectionLost",
                         const std::wstring& reason = L"") const {
        return L"552 <WriteFailed parameterId=\"" + std::to_wstring(m_damping) + L"\" cause=\"" + why +
               L"\" connectionLost=\"" + (why == L"connectionLost" ? L"1" : L"0") + L"\" notSent=\"" + why +
               (reason.empty() ? L"" : L"\" reason=\"" + EscapeXmlAttribute(reason)) + L"\"/>";
    }
    // Whether the message tells a connection lost, in the words of any cause that is one.
    static bool TellsLost(const std::wstring& message) {
        for (const FailureCauseRow& row : kFailureCauses)
            if (row.connectionLost && message.find(TextOf(row.cause)) != std::wstring::npos)
                return true;
        return false;
    }
    static std::size_t CountOf(const std::vector<std::wstring>& outcomes, const std::wstring& outcome) {
        return static_cast<std::size_t>(std::ranges::count(outcomes, outcome));
    }
    std::size_t Received(std::uint8_t command) const {
        return static_cast<std::size_t>(std::ranges::count(m_transmitter.ReceivedCommands(), command));
    }
    std::int32_t IdOf(const wchar_t* name) {
        return Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
    }
    // The answer of IParameterAccess::SetEngineeringValue for the online set: empty when taken.
    std::wstring Typed(std::int32_t parameterId, const std::wstring& value) {
        std::wstring answer;
        OnFrame([&] {
            Bstr text;
            EXPECT_EQ(m_object.As<IParameterAccess>()->SetEngineeringValue(kOnlineSet, parameterId,
                                                                           Bstr(value).Get(), text.Put()),
                      S_OK);
            answer = text.Str();
        });
        return answer;
    }
    // The online set's description of the parameter, as a user interface reads it.
    std::wstring Description(std::int32_t parameterId) {
        std::wstring text;
        OnFrame([&] {
            LONG kind = 0;
            Bstr description;
            EXPECT_EQ(m_object.As<IParameterAccess>()->GetParameterDescription(kOnlineSet, parameterId, &kind,
                                                                               description.Put()),
                      S_OK);
            text = description.Str();
        });
        return text;
    }
    // The label a message names the parameter by.
    std::wstring Label(std::int32_t parameterId) {
        return GetLanguageText(Model()->GetParameters()->GetMemory(2)->GetParameter(parameterId)->GetLabel());
    }
    // The frame's messages after the first `from`.
    std::vector<std::wstring> MessagesSince(std::size_t from) {
        std::vector<std::wstring> told;
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        for (auto at = events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size()));
             at != events.end(); ++at)
            told.push_back(at->second);
        return told;
    }
    std::size_t MessagesSoFar() { return m_frame->Events(L"OnErrorMessage").size(); }
    // The next reply to the command comes with the code and no more than `bytes` of its data.
    void CutTheNextReplyTo(std::uint8_t command, std::uint8_t code, std::size_t bytes) {
        m_transmitter.SetReplyFilter([command, code, bytes, left = std::make_shared<int>(1)](
                                         std::uint8_t sent, fixtures::HartReply& reply) {
            if (sent != command || *left == 0)
                return;
            --*left;
            reply.status = code;
            reply.data.resize(std::min(bytes, reply.data.size()));
        });
    }

    std::int32_t m_damping = 0;
    fixtures::Bytes m_expectedType;
};

// The connection the device was confirmed on ends and another device answers
// at the address: the first write on the next connection asks who answers,
// finds another device, sends it nothing, and every write fails as not sent
// to a device not confirmed.
TEST_F(OnlineWriteOutcomes, WritesAfterTheConnectionEndedReachNoDeviceButTheOneCheckedAgain) {
    const struct {
        const char* name;
        std::function<void()> endConnection;
    } cases[] = {
        {"the frame aborts the connection", [&] { m_frame->AbortConnection(); }},
        {"the frame aborts a read's exchange",
         [&] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);
             EXPECT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
         }},
        {"the DTM closes the connection", [&] { m_core->CloseConnection(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transmitter.SetValue("device_type", {0x7E});
        c.endConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t rejected = Notifications(kOnline, 151, 151).size();

        WriteDamping(10);

        // The check's reason: another device answered.
        EXPECT_EQ(Outcomes(outcomes, 10),
                  std::vector<std::wstring>(
                      10, NotSent(L"deviceNotChecked", GetLanguageText(L"ERROR_CONNECTED_DEVICE"))));
        const std::vector<std::uint8_t> received = m_transmitter.ReceivedCommands();
        EXPECT_EQ(std::vector<std::uint8_t>(received.begin() + static_cast<std::ptrdiff_t>(commands),
                                            received.end()),
                  std::vector<std::uint8_t>{0})
            << "only the identity was asked";
        const std::vector<std::wstring> identity = Notifications(kOnline, 151, 151);
        EXPECT_EQ(std::vector<std::wstring>(identity.begin() + static_cast<std::ptrdiff_t>(rejected),
                                            identity.end()),
                  std::vector<std::wstring>{L"151 2"});

        // The expected device again, for the next case: the mismatch was
        // reported, so the next session checks anew.
        m_transmitter.SetValue("device_type", m_expectedType);
        EXPECT_EQ(Item(L"IsIdentityCheckNeeded"), L"1");
        StartSession();
    }
}

// The frame releases the communication while writes wait in the queue: the
// write being sent ends as the device answers it, each one taken off the
// queue fails as not sent, and none is sent after the release began.
TEST_F(OnlineWriteOutcomes, AReleaseWhileWritesWaitGivesEachWriteAnOutcome) {
    const std::size_t sent = Received(kWriteDamping);
    const std::size_t outcomes = OutcomesSoFar();
    m_transmitter.SetDelay(40ms);
    WriteDamping(18);
    ASSERT_TRUE(WaitForNotification(kOnline, 553));
    // Slower from here, so that writes are still queued when the release comes.
    m_transmitter.SetDelay(500ms);
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));

    const std::vector<std::wstring> heard = Outcomes(outcomes, 18);
    ASSERT_EQ(heard.size(), 18u);
    const std::size_t done = CountOf(heard, Done());
    // Dropped by the release: not sent for it, and not told as a device that does not answer.
    const std::size_t notSent = CountOf(heard, NotSent(L"released"));
    EXPECT_EQ(done + notSent, 18u);
    EXPECT_GT(notSent, 0u);
    EXPECT_EQ(Received(kWriteDamping) - sent, done) << "each write done was sent, no other";
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
}

// Writes wait in the queue while the device stops answering: once the write
// being sent finds the device out of reach, the queued ones fail at once as
// not sent, without a wait of their own. A single answer lost on the way back
// leaves the connection as it is: the writes behind it are sent.
TEST_F(OnlineWriteOutcomes, OnceAWriteFindsTheDeviceOutOfReachTheQueuedWritesFailAtOnce) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
        std::size_t sent;
        std::size_t done;
        std::size_t unanswered; // sent, and no answer came: the connection is lost, the outcome unknown
        std::size_t notSent;
    } cases[] = {
        {"the device falls silent",
         [&] { ArrangeForTheWriteAfterItsRead([&] { m_transmitter.SetSilent(true); }); },
         [&] { m_transmitter.SetSilent(false); }, 1, 0, 1, 17},
        {"one answer is lost", [&] { m_transmitter.LoseRepliesTo(kWriteDamping, 0x28, 1); }, [] {}, 18, 17, 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read, as a window that shows it reads it: each write reads it again
        // just before it, for the audit trail only.
        ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        const std::size_t sent = Received(kWriteDamping);
        const std::size_t outcomes = OutcomesSoFar();
        c.arrange();
        WriteDamping(18);
        // The first write waits for its answer up to the reply bound; the
        // time stands still once its outcome is there.
        for (std::uint64_t advanced = 0; advanced < 600000 && OutcomesSoFar() == outcomes; advanced += 5000) {
            clock.Advance(5000);
            m_frame->WaitForEvents(m_frame->Events().size() + 1, 50ms);
        }
        const std::vector<std::wstring> heard = Outcomes(outcomes, 18);
        EXPECT_EQ(heard.size(), 18u);
        EXPECT_EQ(CountOf(heard, Done()), c.done);
        EXPECT_EQ(CountOf(heard, L"552 <WriteFailed parameterId=\"" + std::to_wstring(m_damping) +
                                     L"\" cause=\"noAnswer\" connectionLost=\"1\" answerLost=\"1\" "
                                     L"readBack=\"0\"/>"),
                  c.unanswered);
        EXPECT_EQ(CountOf(heard, NotSent()), c.notSent);
        EXPECT_EQ(Received(kWriteDamping) - sent, c.sent);
        m_frame->SetRequestHook(nullptr);
        c.restore();
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
}

// The frame takes a write and then fails it: it went out as far as the DTM
// can know, so its outcome is unknown, whatever the frame names. When the
// device did not answer in time (the frame's time-out or the DTM's) or the
// connection ended under it, the connection is told lost and is lost: the
// DTM has ended it (the state shows it), and the next write connects anew
// and asks who answers before it goes out. Any other error of the frame
// leaves the connection as it was: the value is read back on it, and the
// next write goes out at once.
TEST_F(OnlineWriteOutcomes, AWriteTheFrameTookAndFailedHasAnUnknownOutcomeAndALostConnectionIsEnded) {
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    const std::wstring id = std::to_wstring(m_damping);
    const auto errorAnswer = [&](const wchar_t* error) {
        return [this, error] {
            m_frame->SetCommunicationErrorName(error);
            m_frame->Script(fixtures::FrameRequest::Transaction,
                            fixtures::FrameBehaviour::CommunicationError);
        };
    };
    // An error without a name is told in the words of its code, never as the frame's whole answer.
    const std::wstring unnamed = CBaseException(L"", ErrorCode::kFdtCommunicationError, L"").GetText();
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::wstring told;
        bool lost;
    } cases[] = {
        {"the frame's time-out", errorAnswer(L"timeout"),
         L"cause=\"noAnswer\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\"", true},
        {"the frame's sequence time ran out", errorAnswer(L"sequenceTimeExpired"),
         L"cause=\"noAnswer\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\"", true},
        {"the frame's abort of the request", errorAnswer(L"abort"),
         L"cause=\"connectionAborted\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\"", true},
        {"the frame lost its connection after it took the request", errorAnswer(L"noConnection"),
         L"cause=\"connectionAborted\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\"", true},
        {"the frame no longer knows the connection it took the request on",
         errorAnswer(L"invalidCommunicationReference"),
         L"cause=\"connectionAborted\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\"", true},
        {"the DTM's time-out",
         [&] { m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::NeverAnswer); },
         L"cause=\"noAnswer\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\"", true},
        {"the frame answers busy after it took the request", errorAnswer(L"busy"),
         L"cause=\"frameFailed\" connectionLost=\"0\" answerLost=\"1\" readBack=\"1\" reason=\"busy\"",
         false},
        {"the frame answers an error without a name", errorAnswer(L""),
         L"cause=\"frameFailed\" connectionLost=\"0\" answerLost=\"1\" readBack=\"1\" reason=\"" +
             EscapeXmlAttribute(unnamed) + L"\"",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(EditAction(kRead, id), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        ASSERT_TRUE(Online());
        ArrangeForTheWriteAfterItsRead(c.arrange);
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = MessagesSoFar();

        WriteDamping(1);

        // Only the DTM's own wait needs the clock; the time stands still once the outcome is there.
        for (std::uint64_t advanced = 0; advanced < 600000 && OutcomesSoFar() == outcomes; advanced += 5000) {
            clock.Advance(5000);
            m_frame->WaitForEvents(m_frame->Events().size() + 1, 10ms);
        }
        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{L"552 <WriteFailed parameterId=\"" + id +
                                                                   L"\" " + c.told + L"/>"});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        m_frame->SetRequestHook(nullptr);
        // The state the frame and the control show is the connection's.
        EXPECT_EQ(Online(), !c.lost);
        const std::vector<std::wstring> told = MessagesSince(messages);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(TellsLost(told.front()), c.lost) << WideToUtf8(told.front());
        EXPECT_NE(told.front().find(GetLanguageText(L"FAILURE_WRITE_OUTCOME_UNKNOWN")), std::wstring::npos)
            << WideToUtf8(told.front());
        EXPECT_EQ(told.front().find(L"CommunicationError"), std::wstring::npos) << WideToUtf8(told.front());

        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        const std::size_t next = OutcomesSoFar();
        WriteDamping(1);
        EXPECT_EQ(Outcomes(next, 1), std::vector<std::wstring>{Done()});
        const std::vector<std::uint8_t> received = m_transmitter.ReceivedCommands();
        const std::vector<std::uint8_t> sent(received.begin() + static_cast<std::ptrdiff_t>(commands),
                                             received.end());
        ASSERT_FALSE(sent.empty());
        // Told lost, nothing more went out on it: the next write asks who answers first.
        EXPECT_EQ(sent.front() == 0, c.lost) << testing::PrintToString(sent);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    }
}

// A write that fails is told with the cause decided where it failed: the
// identity check that the device answered without confirming it, the
// frame's abort of the write on its way, the frame's failed call, the
// device's warning whose reply lacks the value it set, the device's refusal
// with its reason (a code the command lists, or one it does not). None is told as a
// lost connection but the abort, and the frame hears no lost communication
// for any other; the frame's message of a write that went to the
// communication names that cause. The check keeps its failure until a check
// passes, and answers none after.
TEST_F(OnlineWriteOutcomes, AFailedWriteIsToldWithTheCauseDecidedWhereItFailed) {
    const std::wstring id = std::to_wstring(m_damping);
    const auto failed = [&](const std::wstring& attributes) {
        return L"552 <WriteFailed parameterId=\"" + id + L"\" " + attributes + L"/>";
    };
    const auto notChecked = [&](const std::wstring& reason) { return NotSent(L"deviceNotChecked", reason); };
    // The next write checks the device again, on a new connection.
    const auto checkAgain = [&] {
        m_core->CloseConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
    };
    const std::wstring unreadable = GetLanguageText(L"IDENTITY_REPLY_UNREADABLE");
    const std::wstring writeProtected = GetLanguageText(L"in_write_protect_mode");
    const std::wstring notListed = FormatLanguageText(L"HART_RESPONSE_CODE_NOT_LISTED", std::int32_t{99},
                                                      static_cast<std::int32_t>(kWriteDamping));
    const std::wstring dampingWrite = std::to_wstring(kWriteDamping);
    const auto checkFailed = [&](const std::wstring& reason) {
        return std::optional<Failure>(Failure{FailureCause::DeviceNotChecked, reason});
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::wstring told;
        std::size_t sent; // writes of the damping the device received
        bool lostTold;    // the frame hears that the communication was lost
        // The failure the identity check answers after the write; else the
        // one the frame's message of the write names.
        std::optional<Failure> check;
        Failure written;
    } cases[] = {
        {"the check finds the device busy",
         [&] {
             checkAgain();
             m_transmitter.AnswerResponseCodeTo(0, 32, 1);
         },
         notChecked(GetLanguageText(L"IDENTITY_DEVICE_BUSY")), 0, false,
         checkFailed(GetLanguageText(L"IDENTITY_DEVICE_BUSY")), Failure{}},
        {"the check finds the access restricted",
         [&] {
             checkAgain();
             m_transmitter.AnswerResponseCodeTo(0, 16, 1);
         },
         notChecked(GetLanguageText(L"IDENTITY_ACCESS_RESTRICTED")), 0, false,
         checkFailed(GetLanguageText(L"IDENTITY_ACCESS_RESTRICTED")), Failure{}},
        {"the check's reply carries no identity (code 6)",
         [&] {
             checkAgain();
             m_transmitter.AnswerResponseCodeTo(0, 6, 1);
         },
         notChecked(unreadable), 0, false, checkFailed(unreadable), Failure{}},
        {"the check's reply is cut short",
         [&] {
             checkAgain();
             m_transmitter.SetReplyFilter([](std::uint8_t command, fixtures::HartReply& reply) {
                 if (command == 0)
                     reply.data.resize(3);
             });
         },
         notChecked(unreadable), 0, false, checkFailed(unreadable), Failure{}},
        // Nothing went out and the connection stays open: no lost connection;
        // the device was not checked, for the frame's refusal of the check.
        {"the frame's call of the check's command 0 fails",
         [&] {
             checkAgain();
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail,
                             static_cast<std::int32_t>(0x80004005));
         },
         notChecked(TextOf(FailureCause::FrameRefused, L"0x80004005")), 0, false,
         checkFailed(TextOf(FailureCause::FrameRefused, L"0x80004005")), Failure{}},
        {"the frame aborts while the write is on its way",
         [&] {
             m_frame->SetAnswerHook([](const fixtures::AnswerPoint& at) {
                 return at.command == kWriteDamping && !at.delivered && !at.aborted;
             });
         },
         failed(L"cause=\"connectionAborted\" connectionLost=\"1\" answerLost=\"1\" readBack=\"0\""), 1, true,
         std::nullopt, Failure{FailureCause::ConnectionAborted, {}}},
        {"the frame's transaction call fails on the open connection",
         [&] {
             ArrangeForTheWriteAfterItsRead([&] {
                 m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail,
                                 static_cast<std::int32_t>(0x80004005));
             });
         },
         failed(
             L"cause=\"frameRefused\" connectionLost=\"0\" notSent=\"frameRefused\" reason=\"0x80004005\""),
         0, false, std::nullopt, Failure{FailureCause::FrameRefused, L"0x80004005"}},
        {"the device warns and cuts the value it set",
         [&] {
             m_transmitter.SetReplyFilter([](std::uint8_t command, fixtures::HartReply& reply) {
                 if (command == kWriteDamping) {
                     reply.status = 8;
                     reply.data.resize(2);
                 }
             });
         },
         failed(
             L"cause=\"incomplete\" connectionLost=\"0\" answerLost=\"1\" incomplete=\"1\" readBack=\"1\""),
         1, false, std::nullopt, Failure{FailureCause::IncompleteReply, {}}},
        {"the frame's answer holds bytes nobody can read",
         [&] {
             ArrangeForTheWriteAfterItsRead([&] {
                 m_frame->Script(fixtures::FrameRequest::Transaction,
                                 fixtures::FrameBehaviour::AnswerGarbled);
             });
         },
         failed(L"cause=\"answerLost\" connectionLost=\"0\" answerLost=\"1\" readBack=\"1\""), 1, false,
         std::nullopt, Failure{FailureCause::AnswerLost, {}}},
        {"the device refuses with a code the command lists",
         [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, 7, 1); },
         failed(L"cause=\"refusedByListedCode\" connectionLost=\"0\" reason=\"" +
                EscapeXmlAttribute(writeProtected) + L"\""),
         1, false, std::nullopt, Failure{FailureCause::RefusedByListedCode, writeProtected}},
        {"the device refuses with a code the command does not list",
         [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, 99, 1); },
         failed(L"cause=\"refused\" connectionLost=\"0\" reason=\"" + EscapeXmlAttribute(notListed) + L"\""),
         1, false, std::nullopt, Failure{FailureCause::Refused, notListed}},
        {"the device answers that it lacks the command (HART's common code 64, which the command does not "
         "list)",
         [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcCommandNotImplemented, 1); },
         failed(L"cause=\"notImplemented\" connectionLost=\"0\" reason=\"" + dampingWrite + L"\""), 1, false,
         std::nullopt, Failure{FailureCause::NotImplemented, dampingWrite}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A read confirms the device on a connection open now, after the case before.
        ASSERT_EQ(EditAction(kRead, id), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        ASSERT_EQ(m_core->GetIdentityCheckState(), 1);
        EXPECT_EQ(m_core->GetIdentityCheckFailure().cause, FailureCause::None)
            << "no failure of an earlier check";
        c.arrange();
        const std::size_t sent = Received(kWriteDamping);
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();

        WriteDamping(1);

        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{c.told});
        EXPECT_EQ(Received(kWriteDamping) - sent, c.sent);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
        // Once, in the write's own message.
        const auto lostTold =
            std::count_if(told.begin() + static_cast<std::ptrdiff_t>(messages), told.end(),
                          [&](const fixtures::FrameEvent& e) { return TellsLost(e.second); });
        EXPECT_EQ(lostTold, c.lostTold ? 1 : 0);
        if (c.check) {
            const Failure check = m_core->GetIdentityCheckFailure();
            EXPECT_EQ(check.cause, c.check->cause);
            EXPECT_EQ(check.reason, c.check->reason);
        } else {
            const std::wstring written = FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", kDampingLabel,
                                                            WordsOn(FailureRoad::Write, c.written));
            EXPECT_EQ(std::count_if(told.begin() + static_cast<std::ptrdiff_t>(messages), told.end(),
                                    [&](const fixtures::FrameEvent& e) { return e.second == written; }),
                      1)
                << WideToUtf8(written);
        }
        m_transmitter.SetReplyFilter(nullptr);
        m_frame->SetAnswerHook(nullptr);
        m_frame->SetRequestHook(nullptr);
    }
}

// The audit trail records an online write the device took, from what it
// held to what was sent, once: also when the reply came cut short and the
// value read back is the one sent. A write the device refused (also when
// what it holds, read back, is the value sent), or one whose answer was lost
// with the value not read back, records nothing.
TEST_F(OnlineWriteOutcomes, AWriteTheDeviceTookIsRecordedInTheAuditTrailWhateverItsReply) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const wchar_t* typed;
        std::vector<std::wstring> recorded;
    } cases[] = {
        {"the device took it", [] {}, L"1.5", {L"pressureDampingValue: 0.500 -> 1.500"}},
        {"the device warns and cuts the value it set",
         [&] { CutTheNextReplyTo(kWriteDamping, 8, 2); },
         L"2.5",
         {L"pressureDampingValue: 1.500 -> 2.500"}},
        {"the device refuses", [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, 7, 1); }, L"3.5", {}},
        {"the frame aborts while the write is on its way",
         [&] {
             m_frame->SetAnswerHook([](const fixtures::AnswerPoint& at) {
                 return at.command == kWriteDamping && !at.delivered && !at.aborted;
             });
         },
         L"4.5",
         {}},
        {"the frame's answer holds bytes nobody can read",
         [&] {
             ArrangeForTheWriteAfterItsRead([&] {
                 m_frame->Script(fixtures::FrameRequest::Transaction,
                                 fixtures::FrameBehaviour::AnswerGarbled);
             });
         },
         L"5.5",
         {L"pressureDampingValue: 4.500 -> 5.500"}},
        {"the device refuses a value it was set to meanwhile",
         [&] {
             m_transmitter.SetFloatValue("pressureDampingValue", 6.5f);
             m_transmitter.AnswerResponseCodeTo(kWriteDamping, 7, 1);
         },
         L"6.5",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        const std::size_t recorded = RecordedChanges().size();
        const std::size_t outcomes = OutcomesSoFar();
        c.arrange();
        ASSERT_EQ(Typed(m_damping, c.typed), L"");
        WriteDamping(1);
        EXPECT_EQ(Outcomes(outcomes, 1).size(), 1u);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(RecordedChangesSince(recorded), c.recorded);
        m_transmitter.SetReplyFilter(nullptr);
        m_frame->SetAnswerHook(nullptr);
        m_frame->SetRequestHook(nullptr);
    }
}

// Work that changed the damping with no reply telling (a download put 0.75
// on the device; another tool set 0.9, and a method ran since) leaves it
// unknown: the online write that follows reads it first and is recorded
// from what the device held then, not from what the online set showed.
TEST_F(OnlineWriteOutcomes, AWriteAfterWorkThatChangedTheDeviceUnheardIsRecordedFromWhatItHeld) {
    const auto download = [&](float damping) {
        // The stored data set read from the device, then the damping changed in it.
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        StoreOfflineFloat(m_damping, damping);
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Download));
    };
    const auto method = [&](float damping) {
        m_transmitter.SetFloatValue("pressureDampingValue", damping);
        const std::size_t ended = Notifications(kOnline, 5001, 5001).size();
        m_interfaces.front()->AnswerPages({L"click ok", L"click ok", L"click ok"});
        ASSERT_EQ(FromInterface([&] { return m_interfaces.front()->CallMethod(L"reset_device_flag"); }),
                  L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return Notifications(kOnline, 5001, 5001).size() > ended; }));
    };
    const struct {
        const char* name;
        std::function<void(float)> work;
        float held;
        const wchar_t* typed;
        const wchar_t* recorded;
    } cases[] = {
        {"a download", download, 0.75f, L"3.3", L"pressureDampingValue: 0.750 -> 3.300"},
        {"a method after another tool's change", method, 0.9f, L"4.4",
         L"pressureDampingValue: 0.900 -> 4.400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        ASSERT_NO_FATAL_FAILURE(c.work(c.held));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        ASSERT_EQ(m_transmitter.FloatValue("pressureDampingValue"), c.held);
        const std::size_t recorded = RecordedChanges().size();
        const std::size_t outcomes = OutcomesSoFar();
        ASSERT_EQ(Typed(m_damping, c.typed), L"");
        WriteDamping(1);
        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{Done()});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(RecordedChangesSince(recorded), std::vector<std::wstring>{c.recorded});
    }
}

// Another master set the damping to 3.5 after the DTM read 2.5. A write of
// 2.5 reads the damping just before it, within its own work (command 15,
// then command 34): it reaches the device, and the audit trail records what
// the device held then, never what the DTM read last.
TEST_F(OnlineWriteOutcomes, AWriteIsRecordedFromWhatTheDeviceHeldJustBeforeItAfterAnotherMastersChange) {
    m_transmitter.SetFloatValue("pressureDampingValue", 2.5f);
    ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    m_transmitter.SetFloatValue("pressureDampingValue", 3.5f); // another master's change, unheard
    const std::size_t recorded = RecordedChanges().size();
    const std::size_t outcomes = OutcomesSoFar();
    const std::size_t received = m_transmitter.ReceivedCommands().size();
    ASSERT_EQ(Typed(m_damping, L"2.5"), L"");
    WriteDamping(1);
    EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{Done()});
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);
    EXPECT_EQ(RecordedChangesSince(recorded),
              std::vector<std::wstring>{L"pressureDampingValue: 3.500 -> 2.500"});
    const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
    const auto write = std::ranges::find(commands.begin() + static_cast<std::ptrdiff_t>(received),
                                         commands.end(), kWriteDamping);
    ASSERT_NE(write, commands.end());
    ASSERT_NE(write, commands.begin() + static_cast<std::ptrdiff_t>(received)) << "read first";
    EXPECT_EQ(*(write - 1), 15) << "the damping read just before the write";
}

// The same, with the read just before the write refused (with a code the
// read lists, and with one it does not): what the DTM read last (2.5) is no
// longer taken as what the device holds, so the write of 2.5 goes, the
// device takes it, and the audit trail records the change from a value not
// known, never none for a write "from 2.5 to 2.5" while the device went
// from 3.5 to 2.5.
TEST_F(OnlineWriteOutcomes,
       AWriteWhoseReadForTheRecordIsRefusedAfterAnotherMastersChangeIsRecordedFromAValueNotKnown) {
    constexpr std::uint8_t kReadDamping = 15;
    const struct {
        const char* name;
        std::uint8_t code;
    } refusals[] = {
        {"access restricted", fixtures::kRcAccessRestricted},
        {"a code the read does not list", fixtures::kRcCommandNotImplemented},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        m_transmitter.SetFloatValue("pressureDampingValue", 2.5f);
        ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        m_transmitter.TransactForAnotherMaster(kWriteDamping, fixtures::FloatBytes(3.5f));
        ASSERT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 3.5f);
        m_transmitter.AnswerResponseCodeTo(kReadDamping, refusal.code, 1);
        const std::size_t recorded = RecordedChanges().size();
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t received = m_transmitter.ReceivedCommands().size();
        ASSERT_EQ(Typed(m_damping, L"2.5"), L"");
        WriteDamping(1);
        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{Done()});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        const std::vector<std::uint8_t> sent(commands.begin() + static_cast<std::ptrdiff_t>(received),
                                             commands.end());
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ((std::vector<std::uint8_t>(sent.begin(), sent.begin() + 2)),
                  (std::vector<std::uint8_t>{kReadDamping, kWriteDamping}))
            << "the read just before the write, refused, then the write";
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);
        EXPECT_EQ(RecordedChangesSince(recorded),
                  std::vector<std::wstring>{L"pressureDampingValue: [invalid] -> 2.500"});
    }
}

// Two faults in a row, or a fault that ends only after retries: the write
// is told its outcome once, and the frame hears one message for the write's
// failure, naming the write and its cause; a write the device took is done,
// and a connection lost after it is told lost once.
TEST_F(OnlineWriteOutcomes, EachFailureAroundAWriteIsToldToTheFrameOnce) {
    constexpr std::uint8_t kReadDamping = 15;
    constexpr std::uint8_t kMoreStatus = 48;
    constexpr std::uint8_t kLostFlags = 0x28;
    const std::wstring id = std::to_wstring(m_damping);
    const auto failed = [&](const std::wstring& attributes) {
        return L"552 <WriteFailed parameterId=\"" + id + L"\" " + attributes + L"/>";
    };
    const auto writing = [](const std::wstring& reason) {
        return FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", kDampingLabel, reason);
    };
    const std::wstring busy = FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED",
                                                 std::int32_t{kWriteDamping}, std::int32_t{0});
    const std::wstring damaged = WordsOn(FailureRoad::Write, {FailureCause::RequestDamaged, {}});
    // The next `times` replies to the read-back, which follows the write, answer so.
    const auto readBackAnswers = [](std::function<void(fixtures::HartReply&)> answer, int times) {
        return [answer, left = std::make_shared<int>(times),
                written = std::make_shared<bool>(false)](std::uint8_t command, fixtures::HartReply& reply) {
            *written = *written || command == kWriteDamping;
            if (*written && command == kReadDamping && (*left)-- > 0)
                answer(reply);
        };
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::wstring told;
        std::vector<std::wstring> messages; // the frame's messages, in order
    } cases[] = {
        {"the device answers busy to the write's last retry",
         [&] { m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcBusy, 12); },
         failed(L"cause=\"refused\" connectionLost=\"0\" reason=\"" + EscapeXmlAttribute(busy) + L"\""),
         {writing(busy)}},
        {"the device finds the write damaged and the read-back is answered busy to its last retry",
         [&] {
             m_transmitter.LoseRepliesTo(kWriteDamping, kLostFlags, 1);
             m_transmitter.SetReplyFilter(readBackAnswers(
                 [](fixtures::HartReply& reply) {
                     reply.status = fixtures::kRcBusy;
                     reply.data.clear();
                 },
                 12));
         },
         failed(L"cause=\"requestDamaged\" connectionLost=\"0\" answerLost=\"1\" readBack=\"0\""),
         {writing(damaged)}},
        {"the device finds the write damaged and the frame's call of the read-back fails",
         [&] {
             m_transmitter.LoseRepliesTo(kWriteDamping, kLostFlags, 1);
             m_frame->SetAnswerHook(
                 [this, once = std::make_shared<bool>(true)](const fixtures::AnswerPoint& at) {
                     if (at.command == kWriteDamping && at.delivered && std::exchange(*once, false))
                         m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail);
                     return false;
                 });
         },
         failed(L"cause=\"requestDamaged\" connectionLost=\"0\" answerLost=\"1\" readBack=\"0\""),
         {writing(damaged)}},
        {"the device refuses with a listed code and finds the read-back damaged",
         [&] {
             m_transmitter.AnswerResponseCodeTo(kWriteDamping, fixtures::kRcWriteProtected, 1);
             m_transmitter.SetReplyFilter(readBackAnswers(
                 [](fixtures::HartReply& reply) {
                     reply.kind = fixtures::HartReply::Kind::CommunicationStatus;
                     reply.status = fixtures::kCommunicationErrorBit | kLostFlags;
                     reply.data.clear();
                 },
                 1));
         },
         failed(L"cause=\"refusedByListedCode\" connectionLost=\"0\" reason=\"" +
                EscapeXmlAttribute(GetLanguageText(L"in_write_protect_mode")) + L"\""),
         {writing(TextOf(FailureCause::RefusedByListedCode, GetLanguageText(L"in_write_protect_mode")))}},
        {"the device takes the write and the frame aborts its more-status read",
         [&] {
             ArrangeForTheWriteAfterItsRead([&] { m_transmitter.SetMoreStatusAvailable(true); });
             m_frame->SetAnswerHook([](const fixtures::AnswerPoint& at) {
                 return at.command == kMoreStatus && !at.delivered && !at.aborted;
             });
         },
         Done(),
         // The more-status read tells its own failure, naming its command.
         {FormatLanguageText(L"COMMAND_FAILED_BECAUSE", std::int32_t{kMoreStatus},
                             TextOf(FailureCause::ConnectionAborted))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(EditAction(kRead, id), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        c.arrange();
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t before = m_frame->Events(L"OnErrorMessage").size();

        WriteDamping(1);

        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{c.told});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        std::vector<std::wstring> messages;
        for (auto at = events.begin() + static_cast<std::ptrdiff_t>(before); at != events.end(); ++at)
            messages.push_back(at->second);
        EXPECT_EQ(messages, c.messages);
        m_frame->SetAnswerHook(nullptr);
        m_frame->SetRequestHook(nullptr);
        m_transmitter.SetReplyFilter(nullptr);
        m_transmitter.SetMoreStatusAvailable(false);
    }
}

// A write found another device at the address; the online document asked
// for next holds none of the device's values, and the frame hears why.
TEST_F(OnlineWriteOutcomes, AnOnlineDocumentAfterAWriteFoundAnotherDeviceSaysWhyItLacksTheValues) {
    m_transmitter.SetValue("device_type", {0x7E});
    m_core->CloseConnection();
    ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
    const std::size_t outcomes = OutcomesSoFar();
    WriteDamping(1);
    const std::wstring mismatch = GetLanguageText(L"ERROR_CONNECTED_DEVICE");
    ASSERT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{NotSent(L"deviceNotChecked", mismatch)});
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const std::size_t before = m_frame->Events(L"OnErrorMessage").size();

    Bstr document;
    OnFrame([&] {
        const Bstr call(
            L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' "
            L"xmlns:func='x-schema:DTMFunctionsSchema.xml'><FDTFunctionCall func:functionId='3'/></FDT>");
        EXPECT_EQ(m_object.As<IDtmDocumentation>()->GetDocumentation(call.Get(), document.Put()), S_OK);
    });

    EXPECT_NE(document.Str().find(L"DocumentVariable"), std::wstring::npos);
    const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
    std::vector<std::wstring> told;
    for (auto at = events.begin() + static_cast<std::ptrdiff_t>(before); at != events.end(); ++at)
        told.push_back(at->second);
    EXPECT_EQ(told, std::vector<std::wstring>{GetLanguageText(L"ERROR_UPLOAD_PRINT") + L"\r\n" + mismatch});
    m_transmitter.SetValue("device_type", m_expectedType);
}

// A write asked while no communication is set up, as the frame gave none
// or released the one it gave, is not sent for want of it, told as the
// communication never set up or as released: no connection is told lost,
// and nothing reaches the device.
class WritesWithoutCommunication : public OnlineWriteOutcomes {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(Start());
        fixtures::ScriptedUserInterface& ui = UserInterface(kOnline);
        ASSERT_EQ(FromInterface([&] { return ui.Register(L"online-1", 1); }), L"TRUE");
        m_damping = Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    }
};

TEST_F(WritesWithoutCommunication, AreNotSentForWantOfItAndTellNoConnectionLost) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const wchar_t* cause;
    } cases[] = {
        {"the frame gave none", [] {}, L"noCommunication"},
        {"the frame released the one it gave",
         [&] {
             ASSERT_EQ(SetCommunication(), L"TRUE");
             StartSession();
             EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
             ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
             EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
         },
         L"released"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        const std::size_t outcomes = OutcomesSoFar();

        WriteDamping(1);

        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{NotSent(c.cause)});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands);
        const std::vector<fixtures::FrameEvent> told = m_frame->Events(L"OnErrorMessage");
        EXPECT_TRUE(
            std::ranges::none_of(told, [&](const fixtures::FrameEvent& e) { return TellsLost(e.second); }));
    }
}

// A value that no write sends (the device's identification) is refused as
// it is typed for the online set, and so is a request to write it, by edit
// action or by view: no write of it is told as done, as nothing would go out.
TEST_F(OnlineWriteOutcomes, AValueNeverWrittenToTheDeviceIsRefusedWhenTypedAndWhenItsWriteIsAsked) {
    const std::int32_t deviceId = IdOf(L"device_id");
    // Read, as a window that shows it reads it: its write reads it again
    // just before it, for the audit trail only.
    ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Typed(deviceId, L"1234"), GetLanguageText(L"UISERVICE_PARAMETER_NOT_WRITTEN"));
    EXPECT_EQ(Typed(m_damping, L"1.5"), L"") << "a value the device takes is accepted";

    const std::size_t outcomes = OutcomesSoFar();
    const std::size_t commands = m_transmitter.ReceivedCommands().size();
    EXPECT_EQ(EditAction(kWrite, std::to_wstring(deviceId)), L"FALSE");
    HRESULT byView = E_FAIL;
    OnFrame([&] {
        byView = m_object.As<IParameterAccess>()->RequestParameterWrite(kOnlineSet, Bstr(L"view-1").Get(),
                                                                        deviceId, 0, 0);
    });
    EXPECT_EQ(byView, S_FALSE) << "not queued";
    // A write that goes out is still taken, and its outcome is the only one told.
    WriteDamping(1);
    EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{Done()});
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Outcomes(outcomes, 2), std::vector<std::wstring>{Done()});
    const std::vector<std::uint8_t> received = m_transmitter.ReceivedCommands();
    EXPECT_EQ(
        std::vector<std::uint8_t>(received.begin() + static_cast<std::ptrdiff_t>(commands), received.end()),
        (std::vector<std::uint8_t>{15, kWriteDamping}));
}

// A raw command the device's table lacks would send nothing: the request
// is refused, nothing reaches the device, and the frame hears nothing of it.
TEST_F(OnlineWriteOutcomes, ARawCommandTheDeviceDoesNotHaveIsRefusedAndSendsNothing) {
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const std::size_t commands = m_transmitter.ReceivedCommands().size();
    EXPECT_EQ(EditAction(14, L"<CommandIdentifier commandNumber='22' commandTransaction='0'/>"), L"FALSE");
    EXPECT_EQ(EditAction(14, L"no command"), L"FALSE");
    EXPECT_EQ(EditAction(14, L"<CommandIdentifier commandNumber='38' commandTransaction='0'/>"), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const std::vector<std::uint8_t> received = m_transmitter.ReceivedCommands();
    EXPECT_EQ(
        std::vector<std::uint8_t>(received.begin() + static_cast<std::ptrdiff_t>(commands), received.end()),
        std::vector<std::uint8_t>{38});
}

// The device takes a write and answers with its reply cut short: whatever
// its response code, the reply lacks the value the device set, so the
// outcome is unknown. The value is read back where a command reads it;
// else the online set holds it as not known, never as the value the device
// held before. The frame hears it once, as the write's.
TEST_F(OnlineWriteOutcomes, AWriteReplyCutShortIsAnIncompleteReplyWhateverItsCode) {
    const struct {
        const char* name;
        const wchar_t* parameter;
        const wchar_t* typed;
        std::uint8_t command;
        std::uint8_t code;
        std::size_t bytes; // of the reply's data kept
        bool readBack;
    } cases[] = {
        {"damping, code 0", L"pressureDampingValue", L"2.25", 34, 0, 2, true},
        {"damping, a warning", L"pressureDampingValue", L"3.25", 34, 8, 2, true},
        // A code the command does not list says nothing of the write; its data cut short do.
        {"damping, a code the command does not list", L"pressureDampingValue", L"4.25", 34, 64, 2, true},
        {"the range, code 0", L"upperRange_value", L"150", 35, 0, 3, true},
        {"the unit, code 0", L"pressureUnits", L"7", 44, 0, 0, true},
        {"the long tag, code 0", L"long_tag", L"CUT REPLY", 240, 0, 12, true},
        {"the polling address, code 0", L"polling_address", L"1", 6, 0, 0, false},
    };
    const std::wstring incomplete = WordsOn(FailureRoad::Write, {FailureCause::IncompleteReply, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t id = IdOf(c.parameter);
        ASSERT_EQ(Typed(id, c.typed), L"");
        CutTheNextReplyTo(c.command, c.code, c.bytes);
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = MessagesSoFar();
        const std::size_t sent = Received(c.command);

        ASSERT_EQ(EditAction(kWrite, std::to_wstring(id)), L"TRUE");

        EXPECT_EQ(Outcomes(outcomes, 1),
                  std::vector<std::wstring>{L"552 <WriteFailed parameterId=\"" + std::to_wstring(id) +
                                            L"\" cause=\"incomplete\" connectionLost=\"0\" answerLost=\"1\" "
                                            L"incomplete=\"1\" "
                                            L"readBack=\"" +
                                            (c.readBack ? L"1" : L"0") + L"\"/>"});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(Received(c.command) - sent, 1u);
        EXPECT_EQ(MessagesSince(messages), std::vector<std::wstring>{FormatLanguageText(
                                               L"ERROR_WRITING_PARAM_BECAUSE", Label(id), incomplete)});
        // Read back, the value is the device's answer; else it is not known.
        EXPECT_EQ(Description(id).find(L"available=\"0\"") == std::wstring::npos, c.readBack)
            << WideToUtf8(Description(id));
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// The device answers a write with a response code its command does not list
// and the whole reply: it answered as a device that ran the write does (a
// refusal carries no data). Whichever command carries the value, the write
// is done and the online set holds what the reply told, as for a warning
// such as "set to nearest possible value" (code 8 of command 34), and the
// device is known changed; a read right after finds the value sent. Nothing
// is told as a refusal.
TEST_F(OnlineWriteOutcomes, AWriteAnsweredWithAnUnlistedCodeAndItsWholeReplyIsDoneWhateverItsCommand) {
    constexpr std::uint8_t kUnlisted = 8;
    const struct {
        const char* name;
        const wchar_t* parameter;
        const wchar_t* typed;
        const wchar_t* shown; // in the online set's description
        std::uint8_t command;
    } cases[] = {
        {"the unit", L"pressureUnits", L"7", L"value=\"7\"", 44},
        {"the polling address", L"polling_address", L"1", L"value=\"1\"", 6},
        {"the range", L"upperRange_value", L"1.5", L"value=\"1.500\"", 35},
        {"the long tag", L"long_tag", L"UNLISTED CODE", L"value=\"UNLISTED CODE", 240},
        // The command lists code 8 as a warning.
        {"damping", L"pressureDampingValue", L"2.25", L"value=\"2.250\"", 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t id = IdOf(c.parameter);
        ASSERT_EQ(Typed(id, c.typed), L"");
        CutTheNextReplyTo(c.command, kUnlisted, std::numeric_limits<std::size_t>::max());
        m_core->SetIsModifiedInDevice(false);
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = MessagesSoFar();
        const std::size_t sent = Received(c.command);

        ASSERT_EQ(EditAction(kWrite, std::to_wstring(id)), L"TRUE");

        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{L"553 <WriteDone parameterId=\"" +
                                                                   std::to_wstring(id) + L"\"/>"});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(Received(c.command) - sent, 1u);
        EXPECT_EQ(MessagesSince(messages), std::vector<std::wstring>{}) << "no refusal is told";
        EXPECT_TRUE(m_core->IsModifiedInDevice()) << "what follows a write the device ran follows it";
        const std::wstring told = Description(id);
        EXPECT_NE(told.find(c.shown), std::wstring::npos) << WideToUtf8(told);
        EXPECT_EQ(told.find(L"available=\"0\""), std::wstring::npos) << WideToUtf8(told);
        m_transmitter.SetReplyFilter(nullptr);
        // What the device holds, asked again.
        if (c.command != 6) {
            ASSERT_EQ(EditAction(kRead, std::to_wstring(id)), L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
            EXPECT_NE(Description(id).find(c.shown), std::wstring::npos) << WideToUtf8(Description(id));
        }
    }
}

// A unit write makes the trim points unknown, and the read that follows it
// (command 129) is cut short after the upper trim point it was asked for:
// the value is stored and its read is done, so the frame hears of the values
// the reply lacked naming the command, never that the upper trim point could
// not be read. A reply cut before that value fails its read, naming it.
TEST_F(OnlineWriteOutcomes, AFollowUpReadCutShortNamesWhatItLackedNotTheValueItHeld) {
    constexpr std::uint8_t kReadTrimPoints = 129;
    const std::int32_t unit = IdOf(L"pressureUnits");
    const std::int32_t upperTrim = IdOf(L"sensor_upper_trim_point");
    const std::wstring cut = GetLanguageText(L"FAILURE_REPLY_CUT");
    const struct {
        const char* name;
        std::size_t bytes; // of the reply kept: the unit, the lower and the upper trim point
        const wchar_t* unit;
        std::wstring told;
        bool upperTrimShown;
    } cases[] = {
        {"cut after the upper trim point", 9, L"7",
         FormatLanguageText(L"COMMAND_FAILED_BECAUSE", std::int32_t{kReadTrimPoints}, cut), true},
        {"cut before the upper trim point", 5, L"12",
         FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", Label(upperTrim), cut), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Typed(unit, c.unit), L"");
        CutTheNextReplyTo(kReadTrimPoints, 0, c.bytes);
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = MessagesSoFar();
        const std::size_t reads = Received(kReadTrimPoints);

        ASSERT_EQ(EditAction(kWrite, std::to_wstring(unit)), L"TRUE");

        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{L"553 <WriteDone parameterId=\"" +
                                                                   std::to_wstring(unit) + L"\"/>"});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        ASSERT_EQ(Received(kReadTrimPoints) - reads, 1u) << "the follow-up read";
        EXPECT_EQ(MessagesSince(messages), std::vector<std::wstring>{c.told});
        EXPECT_EQ(Description(upperTrim).find(L"available=\"0\"") == std::wstring::npos, c.upperTrimShown)
            << WideToUtf8(Description(upperTrim));
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// The read of the other values a range write carries fails: the write is
// not sent, and its outcome names the values it could not read (the unit,
// unless a reply cut short after it told it, and the lower range value,
// never the upper one it writes) and the read's words; the frame hears it once, as the write's. The frame's
// refusal of the read is one failure of the read like any other: the values not read, the typed value kept to
// be written again.
TEST_F(OnlineWriteOutcomes, AFailedReadBeforeARangeWriteIsToldOnceAsTheWritesOutcome) {
    constexpr std::uint8_t kReadRange = 15;
    constexpr std::uint8_t kWriteRange = 35;
    const std::int32_t upper = IdOf(L"upperRange_value");
    const std::wstring notListed =
        FormatLanguageText(L"HART_RESPONSE_CODE_NOT_LISTED", std::int32_t{99}, std::int32_t{kReadRange});
    // The range read tells the unit too: no command of its own reads it.
    const std::wstring lower = Label(IdOf(L"lowerRange_value"));
    const std::wstring values = Label(IdOf(L"pressureUnits")) + L", " + lower;
    const auto notRead = [&](const std::wstring& reason, const std::wstring& named) {
        return Failure{FailureCause::ValuesNotRead,
                       FormatLanguageText(L"FAILURE_VALUES_NOT_READ", named) + L" " + reason};
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        Failure told;
        const wchar_t* notSent; // the cause's name in the outcome
    } cases[] = {
        {"the device answers a code the read does not list",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRange, 99, 1); }, notRead(notListed, values),
         L"valuesNotRead"},
        {"the device answers that it lacks the read",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRange, fixtures::kRcCommandNotImplemented, 1); },
         notRead(TextOf(FailureCause::NotImplemented, std::to_wstring(kReadRange)), values),
         L"valuesNotRead"},
        {"the device refuses the read with a listed code",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRange, fixtures::kRcAccessRestricted, 1); },
         notRead(TextOf(FailureCause::RefusedByListedCode, GetLanguageText(L"access_restricted")), values),
         L"valuesNotRead"},
        {"the device finds the read's request damaged",
         [&] { m_transmitter.LoseRepliesTo(kReadRange, 0x28, 1); },
         notRead(GetLanguageText(L"FAILURE_REQUEST_DAMAGED"), values), L"valuesNotRead"},
        {"the read's reply is cut short", [&] { CutTheNextReplyTo(kReadRange, 0, 6); },
         notRead(GetLanguageText(L"FAILURE_REPLY_CUT"), lower), L"valuesNotRead"},
        {"the frame's call of the read fails",
         [&] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail,
                             static_cast<std::int32_t>(0x80004005));
         },
         notRead(TextOf(FailureCause::FrameRefused, L"0x80004005"), values), L"valuesNotRead"},
        {"the frame declines the read",
         [&] { m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Refuse); },
         notRead(TextOf(FailureCause::FrameRefused, GetLanguageText(L"FRAME_DECLINED_REQUEST")), values),
         L"valuesNotRead"},
        {"the read's answer comes garbled",
         [&] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AnswerGarbled);
         },
         notRead(TextOf(FailureCause::AnswerLost), values), L"valuesNotRead"},
        {"the device stays busy to the read's last retry",
         [&] { m_transmitter.AnswerResponseCodeTo(kReadRange, fixtures::kRcBusy, kBusyTries); },
         notRead(FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED", std::int32_t{kReadRange},
                                    std::int32_t{0}),
                 values),
         L"valuesNotRead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection: the range values are not known on it, so the write reads them first.
        m_core->CloseConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
        ASSERT_EQ(Typed(upper, L"180"), L"");
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = MessagesSoFar();
        const std::size_t written = Received(kWriteRange);
        // The check passes first; then the range read meets the case.
        m_frame->SetAnswerHook([&, once = std::make_shared<bool>(true)](const fixtures::AnswerPoint& at) {
            if (at.command == 0 && at.delivered && std::exchange(*once, false))
                c.arrange();
            return false;
        });

        ASSERT_EQ(EditAction(kWrite, std::to_wstring(upper)), L"TRUE");

        const std::wstring outcome = L"552 <WriteFailed parameterId=\"" + std::to_wstring(upper) +
                                     L"\" cause=\"" + c.notSent + L"\" connectionLost=\"0\" notSent=\"" +
                                     c.notSent + L"\" reason=\"" + EscapeXmlAttribute(c.told.reason) +
                                     L"\"/>";
        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{outcome});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(Received(kWriteRange), written) << "the write was not sent";
        EXPECT_EQ(MessagesSince(messages),
                  std::vector<std::wstring>{FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", Label(upper),
                                                               WordsOn(FailureRoad::Write, c.told))});
        // The typed value stays, to be written again.
        EXPECT_NE(Description(upper).find(L"value=\"180"), std::wstring::npos)
            << WideToUtf8(Description(upper));
        m_frame->SetAnswerHook(nullptr);
        m_transmitter.SetReplyFilter(nullptr);
    }
}

// The read of the other values a range write carries meets the end of its
// connection: the device does not answer in time, or the frame ends the
// connection under it. Nothing more goes out: the write fails unsent for the
// lost connection, and its outcome and the frame's one message say how the
// connection ended, as the read itself would.
TEST_F(OnlineWriteOutcomes, ARangeWriteWhoseReadLostTheConnectionSaysHowItEnded) {
    constexpr std::uint8_t kWriteRange = 35;
    const std::int32_t upper = IdOf(L"upperRange_value");
    const struct {
        const char* name;
        std::function<void()> arrange;
        FailureCause ended;
    } cases[] = {
        {"the frame's time-out",
         [&] {
             m_frame->SetCommunicationErrorName(L"timeout");
             m_frame->Script(fixtures::FrameRequest::Transaction,
                             fixtures::FrameBehaviour::CommunicationError);
         },
         FailureCause::NoAnswer},
        {"the frame ends the connection under the read",
         [&] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);
         },
         FailureCause::ConnectionAborted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection: the range values are not known on it, so the write reads them first.
        m_core->CloseConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
        ASSERT_EQ(Typed(upper, L"180"), L"");
        const std::size_t outcomes = OutcomesSoFar();
        const std::size_t messages = MessagesSoFar();
        const std::size_t written = Received(kWriteRange);
        // The check passes first; then the read meets the case.
        m_frame->SetAnswerHook([&, once = std::make_shared<bool>(true)](const fixtures::AnswerPoint& at) {
            if (at.command == 0 && at.delivered && std::exchange(*once, false))
                c.arrange();
            return false;
        });

        ASSERT_EQ(EditAction(kWrite, std::to_wstring(upper)), L"TRUE");

        const std::wstring how = TextOf(c.ended);
        EXPECT_EQ(Outcomes(outcomes, 1),
                  std::vector<std::wstring>{L"552 <WriteFailed parameterId=\"" + std::to_wstring(upper) +
                                            L"\" cause=\"connectionLost\" connectionLost=\"1\" "
                                            L"notSent=\"connectionLost\" reason=\"" +
                                            EscapeXmlAttribute(how) + L"\"/>"});
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        EXPECT_EQ(Received(kWriteRange), written) << "the write was not sent";
        const std::vector<std::wstring> told = MessagesSince(messages);
        EXPECT_EQ(told, std::vector<std::wstring>{FormatLanguageText(
                            L"ERROR_WRITING_PARAM_BECAUSE", Label(upper),
                            WordsOn(FailureRoad::Write, {FailureCause::ConnectionLost, how}))});
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told.front().find(how), std::wstring::npos) << WideToUtf8(told.front());
        m_frame->SetAnswerHook(nullptr);
        m_frame->SetCommunicationErrorName(L"timeout");
    }
}

// A write reads what it needs by the fewest commands: on a new connection a
// range write needs the unit and the lower range value; the range read
// tells the unit too, so no command of its own reads the unit (which one
// declined by the frame would have cost the write). The write is sent and done.
TEST_F(OnlineWriteOutcomes, ARangeWriteReadsTheUnitWithTheRangeValuesByOneCommand) {
    constexpr std::uint8_t kReadRange = 15;
    constexpr std::uint8_t kWriteRange = 35;
    const std::int32_t upper = IdOf(L"upperRange_value");
    m_core->CloseConnection();
    ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
    ASSERT_EQ(Typed(upper, L"175"), L"");
    const std::size_t outcomes = OutcomesSoFar();
    const std::size_t received = m_transmitter.ReceivedCommands().size();
    ASSERT_EQ(EditAction(kWrite, std::to_wstring(upper)), L"TRUE");

    EXPECT_EQ(Outcomes(outcomes, 1),
              std::vector<std::wstring>{L"553 <WriteDone parameterId=\"" + std::to_wstring(upper) + L"\"/>"});
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
    EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(received), all.end()),
              (std::vector<std::uint8_t>{0, kReadRange, kWriteRange}));
    EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 175.0f);
}

// After work that may have changed what the device holds (a command the
// frame names), a write reads its own value first, for the audit trail's
// "from" alone. However that read fails while the device stays in reach
// (refused with any code, declined or failed by the frame, its answer
// garbled, the device busy to the last retry), the write goes all the same:
// the device takes it, it is told done, and the audit trail records it from
// a value not known. The damping, the long tag, the start point and the
// final assembly number each go so (the busy device's retries, 2.4 s of
// waiting, for the damping alone).
TEST_F(OnlineWriteOutcomes, AWriteWhoseOwnValueCannotBeReadIsSentAndRecordedFromAValueNotKnown) {
    using fixtures::FrameBehaviour;
    using fixtures::FrameRequest;
    struct Value {
        const wchar_t* name;
        std::uint8_t read;
        std::uint8_t write;
        const wchar_t* typed;
        fixtures::Bytes held; // what the device holds once it took the write
    };
    const Value values[] = {
        {L"pressureDampingValue", 15, kWriteDamping, L"3.5", fixtures::FloatBytes(3.5f)},
        {L"long_tag", 241, 240, L"NEW TAG", fixtures::Bytes{'N', 'E', 'W', ' ', 'T', 'A', 'G'}},
        {L"startpoint_rad", 243, 242, L"12.5", fixtures::FloatBytes(12.5f)},
        {L"final_assembly_number", 16, 19, L"123456", fixtures::Bytes{0x01, 0xE2, 0x40}},
    };
    const struct {
        const char* name;
        std::function<void(std::uint8_t read)> failRead;
        std::size_t reads; // of the value's read command the device receives
        bool everyValue;
    } ways[] = {
        {"the device refuses it with a code the read does not list",
         [&](std::uint8_t read) {
             m_transmitter.AnswerResponseCodeTo(read, fixtures::kRcCommandNotImplemented, 1);
         },
         1, true},
        {"the device refuses it, access restricted",
         [&](std::uint8_t read) {
             m_transmitter.AnswerResponseCodeTo(read, fixtures::kRcAccessRestricted, 1);
         },
         1, true},
        {"the frame declines it",
         [&](std::uint8_t) { m_frame->Script(FrameRequest::Transaction, FrameBehaviour::Refuse); }, 0, true},
        {"the frame fails it",
         [&](std::uint8_t) {
             m_frame->Script(FrameRequest::Transaction, FrameBehaviour::Fail,
                             static_cast<std::int32_t>(0x80004005));
         },
         0, true},
        {"its answer comes garbled",
         [&](std::uint8_t) { m_frame->Script(FrameRequest::Transaction, FrameBehaviour::AnswerGarbled); }, 1,
         true},
        {"the device stays busy to the last retry",
         [&](std::uint8_t read) { m_transmitter.AnswerResponseCodeTo(read, fixtures::kRcBusy, kBusyTries); },
         kBusyTries, false},
    };
    for (const auto& way : ways) {
        for (const Value& value : values) {
            if (!way.everyValue && value.write != kWriteDamping)
                continue;
            SCOPED_TRACE(way.name + std::string(", ") + WideToUtf8(value.name));
            const std::int32_t id = IdOf(value.name);
            // A command the frame names may change every value a command reads.
            const std::size_t resets = Received(38);
            ASSERT_EQ(EditAction(14, L"<CommandIdentifier commandNumber='38' commandTransaction='0'/>"),
                      L"TRUE");
            ASSERT_TRUE(WaitUntil([&] { return Received(38) > resets && m_core->IsSettled(); }));
            ASSERT_EQ(Typed(id, value.typed), L"");
            const std::size_t outcomes = OutcomesSoFar();
            const std::size_t changes = RecordedChanges().size();
            const std::size_t received = m_transmitter.ReceivedCommands().size();
            way.failRead(value.read);

            ASSERT_EQ(EditAction(kWrite, std::to_wstring(id)), L"TRUE");

            EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{L"553 <WriteDone parameterId=\"" +
                                                                       std::to_wstring(id) + L"\"/>"});
            ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
            const std::vector<std::uint8_t> all = m_transmitter.ReceivedCommands();
            std::vector<std::uint8_t> expected(way.reads, value.read);
            expected.push_back(value.write);
            EXPECT_EQ(
                std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(received), all.end()),
                expected);
            const fixtures::Bytes held = m_transmitter.Value(WideToUtf8(value.name));
            EXPECT_EQ(fixtures::Bytes(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                       held.size(), value.held.size()))),
                      value.held);
            const std::vector<std::wstring> recorded = RecordedChangesSince(changes);
            EXPECT_EQ(recorded.size(), 1u);
            for (const std::wstring& change : recorded)
                EXPECT_TRUE(change.starts_with(std::wstring(value.name) + L": [invalid] -> "))
                    << WideToUtf8(change);
        }
    }
}

// The read for the audit record alone loses the connection (the frame ends
// it under the read): nothing more goes out on it, so the write is not sent
// and says that the connection is lost, and how it ended; the device keeps
// its value.
TEST_F(OnlineWriteOutcomes, AWriteWhoseOwnReadLosesTheConnectionIsNotSent) {
    const std::size_t resets = Received(38);
    ASSERT_EQ(EditAction(14, L"<CommandIdentifier commandNumber='38' commandTransaction='0'/>"), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return Received(38) > resets && m_core->IsSettled(); }));
    const float held = m_transmitter.FloatValue("pressureDampingValue");
    ASSERT_EQ(Typed(m_damping, L"7.25"), L"");
    const std::size_t outcomes = OutcomesSoFar();
    const std::size_t written = Received(kWriteDamping);
    m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);

    WriteDamping(1);

    EXPECT_EQ(Outcomes(outcomes, 1),
              std::vector<std::wstring>{NotSent(L"connectionLost", TextOf(FailureCause::ConnectionAborted))});
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Received(kWriteDamping), written);
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), held);
}

// A read whose reply is cut short fails for that, and the frame hears it
// once, in the read's own message.
TEST_F(OnlineWriteOutcomes, AReadReplyCutShortIsToldOnce) {
    constexpr std::uint8_t kReadDamping = 15;
    CutTheNextReplyTo(kReadDamping, 0, 5);
    const std::size_t messages = MessagesSoFar();
    ASSERT_EQ(EditAction(kRead, std::to_wstring(m_damping)), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(MessagesSince(messages),
              std::vector<std::wstring>{FormatLanguageText(L"ERROR_READING_PARAM_BECAUSE", kDampingLabel,
                                                           GetLanguageText(L"FAILURE_REPLY_CUT"))});
    m_transmitter.SetReplyFilter(nullptr);
}

// The connection ends just as the identity check's command 0 is answered, or
// a check is recorded as passed while no connection is open: no connection
// passes for the checked one, so the DTM is not deaf afterwards. The next
// write connects, asks the identity first and is sent.
TEST_F(OnlineWriteOutcomes, AConnectionLostDuringTheIdentityCheckLeavesTheNextWriteCheckingAgain) {
    const struct {
        const char* name;
        std::function<void()> loseTheCheck;
    } cases[] = {
        {"the frame aborts as command 0 is answered",
         [&] {
             m_core->CloseConnection();
             ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
             m_frame->SetAnswerHook([](const fixtures::AnswerPoint& at) {
                 return at.index == 0 && at.delivered && !at.aborted;
             });
             const std::size_t outcomes = OutcomesSoFar();
             WriteDamping(1);
             // Refused by the check that lost its connection, or not sent on
             // the ended one: either way for the connection lost.
             EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{NotSent()});
             m_frame->SetAnswerHook(nullptr);
         }},
        {"a passed check is recorded with no connection open",
         [&] {
             m_core->CloseConnection();
             ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
             m_core->SetIdentityCheckState(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.loseTheCheck();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
        EXPECT_NE(m_core->GetIdentityCheckState(), 1);
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        const std::size_t outcomes = OutcomesSoFar();

        WriteDamping(1);

        EXPECT_EQ(Outcomes(outcomes, 1), std::vector<std::wstring>{Done()});
        const std::vector<std::uint8_t> received = m_transmitter.ReceivedCommands();
        const std::vector<std::uint8_t> sent(received.begin() + static_cast<std::ptrdiff_t>(commands),
                                             received.end());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), 0) << "the identity is asked first";
        EXPECT_TRUE(std::ranges::count(sent, kWriteDamping) == 1) << ::testing::PrintToString(sent);
    }
}

// A read of the online control that the identity check kept from the device
// (the frame refused the connect) sent nothing, so it covers nothing: once
// the frame connects, the same read, asked again, reaches the device.
TEST_F(OnlineWriteOutcomes, AReadTheIdentityCheckKeptFromTheDeviceIsSentWhenAskedAgain) {
    constexpr std::uint8_t kReadDamping = 15;
    const std::wstring id = std::to_wstring(m_damping);
    m_core->CloseConnection();
    ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
    m_frame->Script(fixtures::FrameRequest::Connect, fixtures::FrameBehaviour::Refuse);
    const std::size_t before = Received(kReadDamping);

    ASSERT_EQ(EditAction(kRead, id), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Received(kReadDamping), before) << "the check kept the read from the device";
    ASSERT_FALSE(Online());

    ASSERT_EQ(EditAction(kRead, id), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    EXPECT_EQ(Received(kReadDamping), before + 1)
        << ::testing::PrintToString(m_transmitter.ReceivedCommands());
    EXPECT_TRUE(Online());
}

} // namespace
