// The transmitter's device methods as an online user interface runs them
// through IMethodInteraction, while the frame ends the connection and another
// device answers at the address, or the same one again: a method runs only on
// the device checked on its connection, nothing but the identity check's
// command 0 reaches another device, and a method whose device fell out of
// reach ends with a last page (and a 5001) that says so. A loop left fixed is
// told as one that may still be fixed. A method whose masks end it for the
// device's answer (a code no table lists, a communication status) says that
// answer as every road does, and one they end for the device's status names
// that status.
#include "TransmitterCoreOnFrame.h"

#include "DeviceModel/commands/HARTCommunicationService.h"
#include "DtmSpecific/MethodTable.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/Clock.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::uint8_t>;

constexpr const wchar_t* kOnline = CDTMCoreImpl::kOnlineProgId;
constexpr std::uint8_t kFixCurrent = 40;
constexpr std::uint8_t kTrimAt4mA = 45;
constexpr const wchar_t* kOk = L"click ok";
constexpr const wchar_t* kEnd = L"choose 3"; // the loop test's last choice

// Where the connection ends.
enum class Point {
    BeforeStart,      // while the DTM is idle, before the method is asked for
    OnPage,           // while the method shows the page before its first write
    DuringFix,        // while the device runs command 40 with a current
    DuringTrim,       // while the device runs the DAC trim's command 45
    DuringLeaveFixed, // while the device runs the way out of the fixed current
};

// An exchange during which the connection ends: the n-th of the command.
struct Exchange {
    Point point;
    std::uint8_t command;
    int occurrence;
};

// A method that writes, and the answers to its pages (those that wait for
// one, in order, the start page first) for a run to its normal end.
struct MethodRow {
    const char* name;
    const wchar_t* method;
    std::vector<std::wstring> answers;
    std::size_t pageBeforeWrite; // index into `answers`
    Commands writes;
    bool fixesTheLoop;               // its end must never tell the loop as released
    std::vector<Exchange> exchanges; // the points during an exchange that it meets
};

const MethodRow kMethods[] = {
    {"zero", L"menu_zero", {kOk, kOk, kOk}, 1, {37}, false, {}},
    {"span", L"menu_span", {kOk, kOk, kOk}, 1, {36}, false, {}},
    {"pv_zero", L"m_set_pv_zero", {kOk, kOk, kOk}, 1, {43}, false, {}},
    {"device_reset", L"reset_device", {kOk, kOk, kOk}, 1, {42}, false, {}},
    {"flag_reset", L"reset_device_flag", {kOk, kOk, kOk}, 1, {38}, false, {}},
    {"factory_trim_reset", L"reset_factory_trim_method", {kOk, kOk, kOk, kOk}, 2, {138}, false, {}},
    {"lower_sensor_trim",
     L"sensor_a_lower_sensor_trim",
     {kOk, kOk, kOk, kOk, kOk, kOk, kOk},
     6,
     {131},
     false,
     {}},
    {"upper_sensor_trim", L"sensor_a_upper_sensor_trim", {kOk, kOk, kOk, kOk, kOk, kOk}, 5, {130}, false, {}},
    {"write_protection", L"toggle_write_protect", {kOk, kOk, kOk}, 2, {247}, false, {}},
    {"protect_code", L"change_protect_code", {kOk, kOk, kOk, kOk}, 2, {246}, false, {}},
    {"loop_test",
     L"user_loop_test",
     {kOk, kOk, kOk, kOk, kEnd, kOk},
     2,
     {kFixCurrent},
     true,
     {{Point::DuringFix, kFixCurrent, 1}, {Point::DuringLeaveFixed, kFixCurrent, 2}}},
    {"dac_trim",
     L"transmitter_dac_trim",
     {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk},
     3,
     {kFixCurrent, kTrimAt4mA, 46},
     true,
     {{Point::DuringFix, kFixCurrent, 1},
      {Point::DuringTrim, kTrimAt4mA, 1},
      {Point::DuringLeaveFixed, kFixCurrent, 3}}},
    {"leave_fixed_current", L"leave_fixed_current_mode", {kOk, kOk}, 0, {kFixCurrent}, true, {}},
};

struct Case {
    const MethodRow* row;
    Exchange where; // the command is used for the points during an exchange only
    bool swapped;   // another device answers at the address after the connection ended
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const MethodRow& row : kMethods) {
        std::vector<Exchange> points{{Point::BeforeStart, 0, 0}, {Point::OnPage, 0, 0}};
        points.insert(points.end(), row.exchanges.begin(), row.exchanges.end());
        for (const Exchange& where : points)
            for (const bool swapped : {true, false})
                cases.push_back({&row, where, swapped});
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    static const char* const kPoints[] = {"before_start", "on_page", "during_fix", "during_trim",
                                          "during_leave_fixed"};
    return std::string(info.param.row->name) + "_" + kPoints[static_cast<int>(info.param.where.point)] +
           (info.param.swapped ? "_other_device" : "_same_device");
}

// A method's end, as its last page and its 5001 tell it: the cause of the
// command that ended it, and what became of that command.
// A way out of a fixed current whose command failed adds what it may have left.
std::wstring MethodEnd(const Failure& failure, bool loopMayBeFixed = false) {
    std::wstring words = WordsOn(FailureRoad::Method, failure);
    if (loopMayBeFixed)
        words += L" " + GetLanguageText(L"loop_current_may_still_be_fixed");
    return FormatLanguageText(L"METHOD_ENDED_BECAUSE", words);
}

// The text of a page's one control that shows a value.
std::wstring Label(const std::wstring& page) {
    XmlDocument document;
    if (!document.LoadXml(page))
        return L"<no page>";
    const XmlNode label = document.SelectSingleNode(L"//ControlData/@label");
    return label ? label.Text() : L"";
}

bool IsTimed(const std::wstring& page) {
    return page.find(L"Delay for ") != std::wstring::npos;
}

// A device method an online window runs, its pages answered as scripted.
class DeviceMethodRuns : public test::TransmitterCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenOnlineWindow());
        // The device holds the code the entry pages propose: a method run to
        // its end with the proposal is one the device carries out.
        m_transmitter.SetProtectCode(std::int32_t(ProtectCodeToInteger(kDefaultProtectCodeProposal)));
        // Timed pages count on this clock, which moves while one is shown.
        m_installed.emplace(m_clock);
    }
    void TearDown() override {
        m_transmitter.SetReplyFilter(nullptr);
        m_installed.reset();
        TransmitterCoreOnFrame::TearDown();
    }

    using Texts = std::vector<std::wstring>;

    // Another device at the address: another device type and values of its own.
    void Swap() {
        m_transmitter.SetValue("device_type", {0x7E});
        m_transmitter.SetFloatValue("pressureDampingValue", 42.0f);
    }
    // On the frame's thread: the connection ends (after the swap, when the
    // case has one) before the DTM hears anything more from the frame.
    void EndConnectionNow() {
        m_commandsAtEnd = m_transmitter.ReceivedCommands().size();
        if (m_swapped)
            Swap();
        m_frame->AbortConnectionNow();
    }
    // The connection ends while the device runs the exchange: the device has
    // run the command, its answer never leaves, and the frame ends the
    // connection as soon as the transaction call returns.
    void EndConnectionDuring(const Exchange& exchange) {
        m_transmitter.SetReplyFilter(
            [this, exchange, seen = std::make_shared<int>(0)](std::uint8_t sent, fixtures::HartReply& reply) {
                if (sent != exchange.command || ++*seen != exchange.occurrence)
                    return;
                reply.answered = false;
                // Called under the transmitter's lock, on the frame's thread.
                m_frame->CallInNextWait([this] { EndConnectionNow(); });
            });
    }

    // Answers the pages with the row's script; before the answer to the page
    // `actAt`, `act` runs. Timed pages run out as the clock moves; a page
    // beyond the script is acknowledged.
    void Answer(const std::vector<std::wstring>& script, std::size_t actAt, std::function<void()> act) {
        auto next = std::make_shared<std::size_t>(0);
        m_interfaces.front()->AnswerPagesWith([script, actAt, act, next](const std::wstring& page) {
            if (IsTimed(page))
                return std::wstring();
            const std::size_t index = (*next)++;
            if (index == actAt && act)
                act();
            const std::wstring answer = index < script.size() ? script[index] : kOk;
            return answer == kEnd ? Chosen(page, L"3") : answer;
        });
    }
    // The list page answered with the entry's index chosen.
    static std::wstring Chosen(const std::wstring& page, const wchar_t* index) {
        XmlDocument document;
        if (!document.LoadXml(page))
            return kOk;
        if (const XmlNode value = document.SelectSingleNode(L"//Response/Value"))
            value.SetAttribute(L"value", index);
        if (const XmlNode response = document.SelectSingleNode(L"//Response"))
            response.SetAttribute(L"clicked", L"ok");
        return document.Xml();
    }

    // Asks for the method and waits (bounded) for its end, moving the clock
    // one second whenever a timed page is the one shown last.
    void RunToItsEnd(const wchar_t* method) {
        const std::size_t finished = Finished().size();
        ASSERT_EQ(FromInterface([&] { return m_interfaces.front()->CallMethod(method); }), L"TRUE");
        for (int round = 0; round < 4000 && Finished().size() == finished; ++round) {
            const Texts pages = MethodNotifications();
            if (!pages.empty() && pages.back().starts_with(L"5000 ") && IsTimed(pages.back()))
                m_clock.Advance(1000);
            else if (m_retriesWaited && m_retriesWaited())
                m_clock.Advance(CHARTCommunicationService::kBusyRetryDelayMs);
            m_controls->WaitForCalls(m_controls->Calls().size() + 1, 50ms);
        }
        ASSERT_GT(Finished().size(), finished) << "the method did not end";
    }

    Texts MethodNotifications() { return Notifications(kOnline, 5000, 5001); }
    Texts Finished() { return Notifications(kOnline, 5001, 5001); }
    // The texts of the pages shown from the `from`-th method notification on.
    Texts PageTexts(std::size_t from) {
        Texts texts;
        const Texts all = MethodNotifications();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].starts_with(L"5000 "))
                texts.push_back(Label(all[i].substr(5)));
        return texts;
    }
    static std::wstring LabelOf(const wchar_t* method) {
        const auto& table = dtm::MethodTable();
        const auto row = std::ranges::find_if(
            table, [method](const dtm::MethodRow& r) { return std::wstring(r.name) == method; });
        return row == table.end() ? std::wstring() : GetLanguageText(row->label);
    }
    Texts MessagesSince(std::size_t from) {
        Texts told;
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        for (std::size_t at = from; at < events.size(); ++at)
            told.push_back(events[at].second);
        return told;
    }
    static Texts Since(const Texts& all, std::size_t from) {
        return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }
    Commands ReceivedSince(std::size_t from) const {
        const Commands all = m_transmitter.ReceivedCommands();
        return Commands(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    }

    ManualClock m_clock{1000};
    std::optional<ScopedClock> m_installed;
    // Commands the transmitter had received when the connection ended.
    std::atomic<std::size_t> m_commandsAtEnd{0};
    // While it holds, the exchange waits between the tries of a command its
    // device answered busy: the clock moves on by the wait.
    std::function<bool()> m_retriesWaited;
    bool m_swapped = false; // set before the method starts
};

class DeviceMethodOutcomes : public DeviceMethodRuns, public testing::WithParamInterface<Case> {};

TEST_P(DeviceMethodOutcomes, AMethodReachesOnlyTheDeviceCheckedOnItsConnection) {
    const Case& c = GetParam();
    const MethodRow& row = *c.row;
    m_swapped = c.swapped;
    const std::size_t notified = MethodNotifications().size();
    // The connection ended under the command: whether the device carried it out is not known.
    const std::wstring notReached = MethodEnd({FailureCause::ConnectionAborted, {}}, row.fixesTheLoop);
    const std::wstring notSent = MethodEnd({FailureCause::ConnectionLost, {}}, row.fixesTheLoop);
    const std::wstring mayBeFixed = GetLanguageText(L"loop_current_may_still_be_fixed");

    std::size_t actAt = row.answers.size(); // never
    std::function<void()> act;
    switch (c.where.point) {
    case Point::BeforeStart:
        if (c.swapped)
            Swap();
        m_frame->AbortConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Online() && m_core->IsSettled(); }));
        m_commandsAtEnd = m_transmitter.ReceivedCommands().size();
        break;
    case Point::OnPage:
        actAt = row.pageBeforeWrite;
        act = [this] { EndConnectionNow(); };
        break;
    case Point::DuringFix:
    case Point::DuringTrim:
    case Point::DuringLeaveFixed:
        EndConnectionDuring(c.where);
        break;
    }
    Answer(row.answers, actAt, act);
    RunToItsEnd(row.method);

    const Commands after = ReceivedSince(m_commandsAtEnd);
    const Texts pages = PageTexts(notified);
    const std::wstring end = Finished().back();
    if (c.where.point == Point::BeforeStart && !c.swapped) {
        // The device is checked again on the new connection, then the method runs to its end.
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), 0) << "command 0 first";
        for (const std::uint8_t write : row.writes)
            EXPECT_NE(std::ranges::find(after, write), after.end()) << "command " << int{write};
        EXPECT_EQ(end, L"5001 ");
        return;
    }
    if (c.where.point == Point::BeforeStart) {
        // The identity check finds another device and says so in the frame's
        // dialog: the method does not run.
        EXPECT_EQ(after, Commands{0}) << "only the identity was asked";
        EXPECT_EQ(pages, Texts{}) << "no page of a method that did not run";
        const std::wstring mismatch = GetLanguageText(L"ERROR_CONNECTED_DEVICE");
        EXPECT_TRUE(std::ranges::any_of(m_frame->Container().Calls(L"UserDialog"), [&](const auto& call) {
            return call.second.find(mismatch) != std::wstring::npos;
        }));
        EXPECT_EQ(end, L"5001 " + FormatLanguageText(L"METHOD_DEVICE_NOT_CONFIRMED",
                                                     GetLanguageText(L"ERROR_CONNECTED_DEVICE")));
        return;
    }
    // The connection ended while the method ran: nothing more reached any
    // device, and the method ended saying so: its command was not sent when
    // the connection ended before it left, else the device was not reached.
    EXPECT_EQ(after, Commands{}) << testing::PrintToString(after);
    ASSERT_FALSE(pages.empty());
    const std::wstring told = c.where.point == Point::OnPage ? notSent : notReached;
    EXPECT_EQ(pages.back(), told);
    EXPECT_EQ(end, L"5001 " + told);
    EXPECT_EQ(std::ranges::count(pages, GetLanguageText(L"successful")), 0);
    if (row.fixesTheLoop) {
        // Said once, by the method's end, which its last page shows.
        EXPECT_EQ(
            std::ranges::count_if(
                pages, [&](const std::wstring& page) { return page.find(mayBeFixed) != std::wstring::npos; }),
            1)
            << testing::PrintToString(pages);
        EXPECT_EQ(std::ranges::count(pages, GetLanguageText(L"loop_may_be_returned_to_auto")), 0);
    }
}

// The user cancels the method on a page of its abort methods, after the
// connection ended before its command left: a user interface that cancelled
// shows no further page, so the method's end alone says why it ended.
using DeviceMethodCancelled = DeviceMethodOutcomes;
TEST_F(DeviceMethodCancelled, AfterItsDeviceFellOutOfReachEndsWithoutAFurtherPageButSaysWhy) {
    const std::size_t notified = MethodNotifications().size();
    Answer({kOk, kOk, kOk, kOk, kOk, kOk, L"cancel", kOk}, 5, [this] { EndConnectionNow(); });
    RunToItsEnd(L"sensor_a_upper_sensor_trim");
    EXPECT_EQ(ReceivedSince(m_commandsAtEnd), Commands{});
    const Texts pages = PageTexts(notified);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), GetLanguageText(L"leave_trim_mode_1")) << testing::PrintToString(pages);
    EXPECT_EQ(Finished().back(), L"5001 " + MethodEnd({FailureCause::ConnectionLost, {}}));
}

// A command of the method fails on the open connection for another cause
// than a device out of reach: the method ends saying that cause, and that
// its command was not sent.
using DeviceMethodCommandNotSent = DeviceMethodOutcomes;
TEST_F(DeviceMethodCommandNotSent, EndsWithTheCauseOfTheCommandThatFailed) {
    const struct {
        const char* name;
        std::function<void()> act; // before the page that precedes the method's write is answered
        Failure cause;
    } cases[] = {
        {"the frame's call fails",
         [this] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Fail,
                             static_cast<std::int32_t>(0x80004005));
         },
         {FailureCause::FrameRefused, L"0x80004005"}},
        {"the device is no longer confirmed on the connection",
         [this] { m_core->GetHartAccess().RevokeIdentity(); },
         {FailureCause::DeviceNotChecked, {}}},
    };
    const MethodRow& zero = kMethods[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t notified = MethodNotifications().size();
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        Answer(zero.answers, zero.pageBeforeWrite, c.act);
        RunToItsEnd(zero.method);
        const std::wstring told = MethodEnd(c.cause);
        EXPECT_EQ(Finished().back(), L"5001 " + told);
        const Texts pages = PageTexts(notified);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.back(), told);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        // The frame hears it once, naming the method.
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        ASSERT_EQ(events.size(), messages + 1);
        EXPECT_EQ(events.back().second,
                  FormatLanguageText(L"METHOD_FAILED_BECAUSE", GetLanguageText(L"menu_zero_Label"),
                                     WordsOn(FailureRoad::Method, c.cause)));
    }
}

// The device answers the method's write, and the more-status read its reply
// asks for is cut by the frame's abort: the method's own command after it
// (its read of the status for its masks) is never sent, and the method ends
// for the lost connection, saying nothing of what became of that read; the
// frame hears it once, naming the method, never a generic communication
// error.
using DeviceMethodAfterItsWrite = DeviceMethodOutcomes;
TEST_F(DeviceMethodAfterItsWrite, EndsWithTheCauseOfTheMoreStatusReadThatFailed) {
    constexpr std::uint8_t kMoreStatus = 48;
    const MethodRow& zero = kMethods[0];
    const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
    Answer(zero.answers, zero.pageBeforeWrite, [this] {
        m_transmitter.SetMoreStatusAvailable(true);
        m_frame->SetAnswerHook([](const fixtures::AnswerPoint& at) {
            return at.command == kMoreStatus && !at.delivered && !at.aborted;
        });
    });
    RunToItsEnd(zero.method);
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
    // The command that failed only reads: what became of it is not said.
    const Failure lost{FailureCause::ConnectionLost, {}};
    EXPECT_EQ(Finished().back(),
              L"5001 " + FormatLanguageText(L"METHOD_ENDED_BECAUSE", WordsOn(FailureRoad::Read, lost)));
    std::vector<std::wstring> told;
    const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
    for (auto at = events.begin() + static_cast<std::ptrdiff_t>(messages); at != events.end(); ++at)
        told.push_back(at->second);
    EXPECT_EQ(told, std::vector<std::wstring>{FormatLanguageText(L"METHOD_FAILED_BECAUSE",
                                                                 GetLanguageText(L"menu_zero_Label"),
                                                                 WordsOn(FailureRoad::Read, lost))});
    m_frame->SetAnswerHook(nullptr);
    m_transmitter.SetMoreStatusAvailable(false);
}

// Another device takes the address while the connection stays open: the
// method's own check asks it, finds it, and the method does not run.
using DeviceMethodSwappedOnOneConnection = DeviceMethodOutcomes;
TEST_P(DeviceMethodSwappedOnOneConnection, AsksOnlyTheIdentityAndDoesNotRun) {
    const MethodRow& row = *GetParam().row;
    const std::size_t notified = MethodNotifications().size();
    m_commandsAtEnd = m_transmitter.ReceivedCommands().size();
    Swap();
    Answer(row.answers, row.answers.size(), {});
    RunToItsEnd(row.method);
    EXPECT_EQ(ReceivedSince(m_commandsAtEnd), Commands{0});
    EXPECT_EQ(PageTexts(notified), Texts{});
    const std::wstring mismatch = GetLanguageText(L"ERROR_CONNECTED_DEVICE");
    EXPECT_TRUE(std::ranges::any_of(m_frame->Container().Calls(L"UserDialog"), [&](const auto& call) {
        return call.second.find(mismatch) != std::wstring::npos;
    }));
    EXPECT_EQ(Finished().back(), L"5001 " + FormatLanguageText(L"METHOD_DEVICE_NOT_CONFIRMED",
                                                               GetLanguageText(L"ERROR_CONNECTED_DEVICE")));
}

std::vector<Case> EveryMethodBeforeStart() {
    std::vector<Case> cases;
    for (const MethodRow& row : kMethods)
        cases.push_back({&row, {Point::BeforeStart, 0, 0}, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMethodThatWrites, DeviceMethodOutcomes, testing::ValuesIn(AllCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(EveryMethodThatWrites, DeviceMethodSwappedOnOneConnection,
                         testing::ValuesIn(EveryMethodBeforeStart()), CaseName);

// The device answers a command of a method with a response code the command
// does not list, or with a communication status. Where the method's abort
// mask takes the answer, the method ends for it: its last page and its 5001
// say why, in the words the exchange decided for that answer (as a raw
// command's failure says them), the frame hears it once naming the method,
// and the window hears 550 and 551 as on every road (no 551 for a code no
// table lists). Where its masks let the code through, the method's own page
// shows it, and nothing more tells it. A device still busy after the
// exchange's last retry, or one that does not answer in time, ends every
// method, whatever its masks: the command told nothing, so nothing the
// method sends or proposes after it rests on it.
enum class DeviceAnswer { CodeNotListed, CommunicationStatus, BusyToTheLastRetry, NoAnswerInTime };

struct MethodCommand {
    const char* method; // a row of kMethods
    std::uint8_t command;
    int occurrence;   // the n-th of the command in the run (the loop test's second: the way out)
    FailureRoad road; // the command only reads: what became of it is not said
    // The method clears its response-code masks: its script shows a code itself.
    bool showsCodes;
    // The method clears its device-status masks: a status beside a successful code is its success.
    bool letsStatusThrough;
    // The way out of a fixed current: a refusal is shown and the command asked
    // again; its failure says that the loop current may still be fixed.
    bool leavesFixedCurrent = false;
};

const MethodCommand kMethodCommands[] = {
    {"zero", 37, 1, FailureRoad::Method, false, false},
    {"span", 36, 1, FailureRoad::Method, false, false},
    {"pv_zero", 43, 1, FailureRoad::Method, false, false},
    {"device_reset", 42, 1, FailureRoad::Method, false, false},
    {"flag_reset", 38, 1, FailureRoad::Method, false, false},
    {"factory_trim_reset", 138, 1, FailureRoad::Method, false, false},
    {"lower_sensor_trim", 1, 1, FailureRoad::Read, false, false},
    {"lower_sensor_trim", 131, 1, FailureRoad::Method, false, false},
    {"upper_sensor_trim", 1, 1, FailureRoad::Read, false, false},
    {"upper_sensor_trim", 130, 1, FailureRoad::Method, false, false},
    {"write_protection", 247, 1, FailureRoad::Method, false, false},
    {"protect_code", 246, 1, FailureRoad::Method, false, false},
    {"loop_test", kFixCurrent, 1, FailureRoad::Method, true, true},
    {"loop_test", kFixCurrent, 2, FailureRoad::Method, true, false, true},
    {"dac_trim", kFixCurrent, 1, FailureRoad::Method, true, true},
    {"dac_trim", kFixCurrent, 2, FailureRoad::Method, true, true},
    {"dac_trim", kTrimAt4mA, 1, FailureRoad::Method, true, true},
    {"dac_trim", 46, 1, FailureRoad::Method, true, true},
    {"leave_fixed_current", kFixCurrent, 1, FailureRoad::Method, true, false, true},
};

struct AnsweredCase {
    const MethodCommand* at;
    DeviceAnswer answer;
};

std::vector<AnsweredCase> AllAnsweredCases() {
    std::vector<AnsweredCase> cases;
    for (const MethodCommand& at : kMethodCommands)
        for (const DeviceAnswer answer : {DeviceAnswer::CodeNotListed, DeviceAnswer::CommunicationStatus,
                                          DeviceAnswer::BusyToTheLastRetry, DeviceAnswer::NoAnswerInTime})
            cases.push_back({&at, answer});
    return cases;
}

std::string AnsweredCaseName(const testing::TestParamInfo<AnsweredCase>& info) {
    const MethodCommand& at = *info.param.at;
    static const char* const kAnswers[] = {"_code_not_listed", "_communication_status",
                                           "_busy_to_the_last_retry", "_no_answer_in_time"};
    return std::string(at.method) + "_command_" + std::to_string(at.command) + "_" +
           std::to_string(at.occurrence) + kAnswers[static_cast<int>(info.param.answer)];
}

const MethodRow& MethodNamed(const char* name) {
    return *std::ranges::find_if(kMethods,
                                 [name](const MethodRow& row) { return std::string(row.name) == name; });
}

class DeviceMethodAnswered : public DeviceMethodRuns, public testing::WithParamInterface<AnsweredCase> {
protected:
    static constexpr std::uint8_t kCodeNoTableLists = 99;
    static constexpr std::uint8_t kCommunicationFlags = 0x08;
    static constexpr std::uint8_t kCommunicationStatus =
        fixtures::kCommunicationErrorBit | kCommunicationFlags;

    static constexpr std::uint8_t kBusy = fixtures::kRcBusy;
    // Each try of one exchange: the first, and a retry after each of the
    // first kMaxBusyRetries + 1 busy answers.
    static constexpr int kTries = int{CHARTCommunicationService::kMaxBusyRetries} + 2;

    // The n-th exchange of the command is answered so, once.
    void AnswerOnce(const MethodCommand& at, DeviceAnswer answer) {
        if (answer == DeviceAnswer::BusyToTheLastRetry) {
            // Busy to every try of that exchange; between two of them the exchange waits.
            const std::size_t from = m_transmitter.ReceivedCommands().size();
            m_transmitter.AnswerResponseCodeTo(at.command, kBusy, kTries, at.occurrence - 1);
            m_retriesWaited = [this, at, from] {
                const long tries = std::ranges::count(ReceivedSince(from), at.command) - (at.occurrence - 1);
                return tries > 0 && tries < kTries;
            };
            return;
        }
        if (answer == DeviceAnswer::NoAnswerInTime) {
            m_transmitter.SetReplyFilter(
                [at, seen = std::make_shared<int>(0)](std::uint8_t sent, fixtures::HartReply& reply) {
                    if (sent == at.command && ++*seen == at.occurrence)
                        reply.timedOut = true;
                });
            return;
        }
        m_transmitter.SetReplyFilter(
            [at, answer, seen = std::make_shared<int>(0)](std::uint8_t sent, fixtures::HartReply& reply) {
                if (sent != at.command || ++*seen != at.occurrence)
                    return;
                if (answer == DeviceAnswer::CodeNotListed) {
                    reply.status = kCodeNoTableLists;
                    reply.data.clear();
                    return;
                }
                reply = fixtures::HartReply{};
                reply.kind = fixtures::HartReply::Kind::CommunicationStatus;
                reply.status = kCommunicationStatus;
            });
    }
    // The reply as the DTM reads it.
    static HARTResponseStatus StatusOf(DeviceAnswer answer) {
        if (answer == DeviceAnswer::BusyToTheLastRetry)
            return {0, HARTResponseStatus::kCommandResponse, kBusy};
        return answer == DeviceAnswer::CodeNotListed
                   ? HARTResponseStatus{0, HARTResponseStatus::kCommandResponse, kCodeNoTableLists}
                   : HARTResponseStatus{0, HARTResponseStatus::kCommunicationStatus, kCommunicationStatus};
    }
    // What a read, a write and a raw command throw for it.
    Failure Decided(const MethodCommand& at, DeviceAnswer answer) {
        if (answer == DeviceAnswer::NoAnswerInTime)
            return {FailureCause::NoAnswer, {}};
        auto* service = dynamic_cast<CHARTCommunicationService*>(Model()->GetCommunicationService());
        if (!service) {
            ADD_FAILURE() << "no HART service";
            return {};
        }
        return service->FailureOfReply(StatusOf(answer), CCommandIdentifier(at.command, 0));
    }
};

TEST_P(DeviceMethodAnswered, EndsNamingTheAnswerOnceWhereItsMaskTakesItElseItsPageShowsTheCode) {
    const MethodCommand& at = *GetParam().at;
    const DeviceAnswer answer = GetParam().answer;
    const MethodRow& row = MethodNamed(at.method);
    const std::size_t notified = MethodNotifications().size();
    const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
    const std::size_t communicationErrors = Notifications(kOnline, 550, 550).size();
    const std::size_t responseCodes = Notifications(kOnline, 551, 551).size();
    const std::size_t received = m_transmitter.ReceivedCommands().size();

    AnswerOnce(at, answer);
    Answer(row.answers, row.answers.size(), {});
    RunToItsEnd(row.method);
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));

    const Texts pages = PageTexts(notified);
    ASSERT_FALSE(pages.empty());
    const Texts told = MessagesSince(messages);
    // 550 for the communication status, as every exchange sends it; no 551
    // for a code no table of the command lists.
    EXPECT_EQ(Since(Notifications(kOnline, 550, 550), communicationErrors),
              answer == DeviceAnswer::CommunicationStatus
                  ? Texts{L"550 " + std::to_wstring(kCommunicationStatus)}
                  : Texts{});
    for (const std::wstring& info : Since(Notifications(kOnline, 551, 551), responseCodes))
        EXPECT_EQ(info.find(L"responseCode=\"" + std::to_wstring(kCodeNoTableLists) + L"\""),
                  std::wstring::npos)
            << WideToUtf8(info);
    EXPECT_EQ(std::ranges::count(pages, GetLanguageText(L"successful")), 0);
    if (at.road == FailureRoad::Read) {
        // Nothing the device did not tell goes to it: the method sends nothing after its read failed.
        const Commands sent = ReceivedSince(received);
        const auto read = std::ranges::find(sent.rbegin(), sent.rend(), at.command);
        ASSERT_NE(read, sent.rend());
        EXPECT_EQ(read - sent.rbegin(), 0) << testing::PrintToString(sent);
    }

    if (answer == DeviceAnswer::CodeNotListed && at.showsCodes) {
        // The method's page shows the code, once.
        const std::wstring shown =
            GetLanguageText(L"DISPLAY_RESPONSE_STATUS") + L": " + std::to_wstring(kCodeNoTableLists);
        EXPECT_EQ(std::ranges::count(pages, shown), 1) << testing::PrintToString(pages);
        // The way out asks again, and the device takes it: the end adds nothing.
        if (at.leavesFixedCurrent) {
            EXPECT_EQ(Finished().back(), L"5001 ");
            EXPECT_EQ(told, Texts{}) << testing::PrintToString(told);
            return;
        }
        // Any other method ends for the refusal, as one whose masks took it.
    }
    // The exchange decided the answer's failure: a refusal naming the code
    // and the command, as a raw command's; a communication status as that
    // decision tells it.
    const Failure decided = Decided(at, answer);
    ASSERT_NE(decided.cause, FailureCause::None);
    if (answer == DeviceAnswer::BusyToTheLastRetry) {
        EXPECT_EQ(decided, (Failure{FailureCause::Refused,
                                    FormatLanguageText(L"COMMUNICATION_HART_RETRIES_EXCEEDED",
                                                       std::int32_t{at.command}, std::int32_t{0})}));
    }
    if (answer == DeviceAnswer::CodeNotListed) {
        EXPECT_EQ(decided,
                  (Failure{FailureCause::Refused,
                           FormatLanguageText(L"HART_RESPONSE_CODE_NOT_LISTED",
                                              std::int32_t{kCodeNoTableLists}, std::int32_t{at.command})}));
    }
    std::wstring words = WordsOn(at.road, decided);
    // A command the device answered without carrying it out (a refusal, busy
    // to the last retry) is said so where it may change the device.
    if (at.road == FailureRoad::Method &&
        (answer == DeviceAnswer::CodeNotListed || answer == DeviceAnswer::BusyToTheLastRetry)) {
        EXPECT_TRUE(words.ends_with(L" " + GetLanguageText(L"FAILURE_METHOD_NOT_CARRIED_OUT")))
            << WideToUtf8(words);
    }
    // The way out failed: its own command, or any once the device no longer
    // answers (the connection is closed under the method that fixed the loop).
    if (at.leavesFixedCurrent || (row.fixesTheLoop && answer == DeviceAnswer::NoAnswerInTime))
        words += L" " + GetLanguageText(L"loop_current_may_still_be_fixed");
    const std::wstring end = FormatLanguageText(L"METHOD_ENDED_BECAUSE", words);
    EXPECT_EQ(pages.back(), end) << testing::PrintToString(pages);
    EXPECT_EQ(Finished().back(), L"5001 " + end);
    EXPECT_EQ(told, Texts{FormatLanguageText(L"METHOD_FAILED_BECAUSE", LabelOf(row.method), words)});
    // Named once on the window's pages: its last.
    const std::wstring causeWords = WordsOf(decided);
    EXPECT_EQ(
        std::ranges::count_if(
            pages, [&](const std::wstring& page) { return page.find(causeWords) != std::wstring::npos; }),
        1)
        << testing::PrintToString(pages);
}

INSTANTIATE_TEST_SUITE_P(EveryMethodCommand, DeviceMethodAnswered, testing::ValuesIn(AllAnsweredCases()),
                         AnsweredCaseName);

// A command whose body never sees its code (the sensor trims' pressure read,
// the write protection's command) refused with a code it lists that the
// masks let through: the method ends for the refusal, as every road tells
// it, and sends nothing after a read that told nothing.
using DeviceMethodRefusedUnseen = DeviceMethodAnswered;
TEST_F(DeviceMethodRefusedUnseen, EndsNamingTheRefusalItsBodyCannotSee) {
    const struct {
        MethodCommand at;
        std::uint8_t code;
    } cases[] = {
        {{"upper_sensor_trim", 1, 1, FailureRoad::Read, false, false}, 6},
        {{"lower_sensor_trim", 1, 1, FailureRoad::Read, false, false}, 6},
        {{"write_protection", 247, 1, FailureRoad::Method, false, false}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.method);
        const MethodRow& row = MethodNamed(c.at.method);
        const std::size_t notified = MethodNotifications().size();
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        const std::size_t received = m_transmitter.ReceivedCommands().size();
        m_transmitter.AnswerResponseCodeTo(c.at.command, c.code, 1);
        Answer(row.answers, row.answers.size(), {});
        RunToItsEnd(row.method);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));

        auto* service = dynamic_cast<CHARTCommunicationService*>(Model()->GetCommunicationService());
        ASSERT_NE(service, nullptr);
        const Failure decided = service->FailureOfReply({0, HARTResponseStatus::kCommandResponse, c.code},
                                                        CCommandIdentifier(c.at.command, 0));
        EXPECT_EQ(decided.cause, FailureCause::RefusedByListedCode);
        const std::wstring words = WordsOn(c.at.road, decided);
        const std::wstring end = FormatLanguageText(L"METHOD_ENDED_BECAUSE", words);
        const Texts pages = PageTexts(notified);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.back(), end) << testing::PrintToString(pages);
        EXPECT_EQ(Finished().back(), L"5001 " + end);
        EXPECT_EQ(MessagesSince(messages),
                  Texts{FormatLanguageText(L"METHOD_FAILED_BECAUSE", LabelOf(row.method), words)});
        const Commands sent = ReceivedSince(received);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), c.at.command) << testing::PrintToString(sent);
    }
}

// The device answers a command of a method with its successful code and a
// status of its own: a malfunction beside the code, or the announcement of
// more status whose command 48 reports the malfunction. Where the method's
// masks take that status, the method ends for it: its last page, its 5001
// and one message to the frame name the status, once, as the device's
// status names the bit, and say that the command was carried out, as its
// code said.
// Where the method cleared its masks, the reply is the success its code
// says: the method sends what it sends without the status, and nothing
// tells a failure.
enum class ReportedStatus { Malfunction, MalfunctionInMoreStatus };

struct StatusCase {
    const MethodCommand* at;
    ReportedStatus status;
};

std::vector<StatusCase> AllStatusCases() {
    std::vector<StatusCase> cases;
    for (const MethodCommand& at : kMethodCommands)
        for (const ReportedStatus status :
             {ReportedStatus::Malfunction, ReportedStatus::MalfunctionInMoreStatus})
            cases.push_back({&at, status});
    return cases;
}

std::string StatusCaseName(const testing::TestParamInfo<StatusCase>& info) {
    const MethodCommand& at = *info.param.at;
    return std::string(at.method) + "_command_" + std::to_string(at.command) + "_" +
           std::to_string(at.occurrence) +
           (info.param.status == ReportedStatus::Malfunction ? "_malfunction"
                                                             : "_malfunction_in_more_status");
}

class DeviceMethodStatusReported : public DeviceMethodRuns, public testing::WithParamInterface<StatusCase> {
protected:
    static constexpr std::uint8_t kMoreStatus = 48;

    // The n-th exchange of the command is answered with the status, once:
    // the malfunction beside its code, or more status announced and the
    // malfunction in the replies of command 48 that follow it.
    void ReportOnce(const MethodCommand& at, ReportedStatus status) {
        struct Seen {
            int exchanges = 0;
            bool moreStatusAnnounced = false;
        };
        m_transmitter.SetReplyFilter(
            [at, status, seen = std::make_shared<Seen>()](std::uint8_t sent, fixtures::HartReply& reply) {
                if (sent == kMoreStatus) {
                    if (seen->moreStatusAnnounced)
                        reply.deviceStatus |= fixtures::kDeviceMalfunction;
                    return;
                }
                seen->moreStatusAnnounced = false;
                if (sent != at.command || ++seen->exchanges != at.occurrence)
                    return;
                if (status == ReportedStatus::Malfunction) {
                    reply.deviceStatus |= fixtures::kDeviceMalfunction;
                    return;
                }
                reply.deviceStatus |= fixtures::kMoreStatusAvailable;
                seen->moreStatusAnnounced = true;
            });
    }
    // The commands the method's run sent from the `from`-th on, the more-status reads left out.
    Commands SentBesidesMoreStatus(std::size_t from) const {
        Commands sent = ReceivedSince(from);
        std::erase(sent, kMoreStatus);
        return sent;
    }
};

TEST_P(DeviceMethodStatusReported, EndsNamingTheStatusOnceWhereItsMasksTakeItElseRunsOnAsASuccess) {
    const MethodCommand& at = *GetParam().at;
    const MethodRow& row = MethodNamed(at.method);
    std::optional<Commands> withoutStatus;
    if (at.letsStatusThrough) {
        const std::size_t from = m_transmitter.ReceivedCommands().size();
        Answer(row.answers, row.answers.size(), {});
        RunToItsEnd(row.method);
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));
        withoutStatus = SentBesidesMoreStatus(from);
    }
    const std::size_t notified = MethodNotifications().size();
    const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
    const std::size_t from = m_transmitter.ReceivedCommands().size();

    ReportOnce(at, GetParam().status);
    Answer(row.answers, row.answers.size(), {});
    RunToItsEnd(row.method);
    ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); }));

    const Texts pages = PageTexts(notified);
    ASSERT_FALSE(pages.empty());
    const Texts told = MessagesSince(messages);
    if (withoutStatus) {
        EXPECT_EQ(SentBesidesMoreStatus(from), *withoutStatus);
        EXPECT_EQ(Finished().back(), L"5001 ");
        EXPECT_EQ(told, Texts{}) << testing::PrintToString(told);
        return;
    }
    // The status bit the mask took, in the device status's words, and that
    // the device carried out the command, as its code said, where the
    // command may change the device (a read says nothing of it).
    const std::wstring malfunction = GetLanguageText(L"device_malfunction");
    std::wstring words = FormatLanguageText(L"FAILURE_DEVICE_STATUS", malfunction);
    if (at.road == FailureRoad::Method)
        words += L" " + GetLanguageText(L"FAILURE_METHOD_CARRIED_OUT");
    EXPECT_EQ(WordsOn(at.road, {FailureCause::DeviceStatusAfterItRan, malfunction}), words);
    const std::wstring end = FormatLanguageText(L"METHOD_ENDED_BECAUSE", words);
    EXPECT_EQ(pages.back(), end) << testing::PrintToString(pages);
    EXPECT_EQ(Finished().back(), L"5001 " + end);
    EXPECT_EQ(told, Texts{FormatLanguageText(L"METHOD_FAILED_BECAUSE", LabelOf(row.method), words)});
    EXPECT_EQ(
        std::ranges::count_if(
            pages, [&](const std::wstring& page) { return page.find(malfunction) != std::wstring::npos; }),
        1)
        << testing::PrintToString(pages);
    EXPECT_EQ(std::ranges::count(pages, GetLanguageText(L"successful")), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryMethodCommand, DeviceMethodStatusReported, testing::ValuesIn(AllStatusCases()),
                         StatusCaseName);

} // namespace
