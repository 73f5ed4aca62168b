#pragma once
// The services the user interfaces call, against this transmitter's own
// description, with the simulated transmitter behind the frame; and the
// online values held around writes, with a session started before the first edit.
#include "TransmitterCoreOnFrame.h"

#include "framework/foundation/LanguageSupport.h"
#include "platform/fdt/IDtmDocumentation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace transmitter_services {

using Texts = std::vector<std::wstring>;

constexpr std::uint8_t kReadRangeValues = 15; // reads the upper and lower range values
constexpr std::uint8_t kResetConfigurationFlag = 38;
constexpr LONG kUpperRange = 34;
constexpr LONG kLowerRange = 35;
constexpr LONG kPercentOfRange = 17;

class TransmitterServices : public test::TransmitterCoreOnFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_NO_FATAL_FAILURE(Start());
        fixtures::ScriptedUserInterface& ui = UserInterface(CDTMCoreImpl::kOnlineProgId);
        ASSERT_EQ(FromInterface([&] { return ui.Register(L"ui", VARIANT_TRUE); }), L"TRUE");
    }
    fixtures::ScriptedUserInterface& Ui() { return *m_interfaces.front(); }
    ComPtr<IParameterAccess> Access() { return m_object.As<IParameterAccess>(); }

    Texts MethodNotifications(std::size_t count) {
        Texts seen;
        for (int round = 0; round < 1000; ++round) {
            seen.clear();
            for (const fixtures::ControlCall& call : m_controls->Calls())
                if (call.kind == 5000 || call.kind == 5001)
                    seen.push_back(std::to_wstring(call.kind));
            if (seen.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }
    std::size_t Sent(std::uint8_t command) {
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        return static_cast<std::size_t>(std::ranges::count(commands, command));
    }
    // Waits (bounded) until the transmitter received the command more than `before` times.
    bool WaitForCommand(std::uint8_t command, std::size_t before) {
        for (int round = 0; round < 1000 && Sent(command) <= before; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Sent(command) > before;
    }
    void Read(LONG id, const wchar_t* view) {
        OnFrame([&] { EXPECT_EQ(Access()->RequestParameterRead(2, Bstr(view).Get(), id, 0, 0), S_OK); });
    }
    // The value the online set holds, as its description gives it.
    std::wstring OnlineValue(LONG id) {
        Bstr text;
        LONG type = 0;
        OnFrame([&] { EXPECT_EQ(Access()->GetParameterDescription(2, id, &type, text.Put()), S_OK); });
        const std::wstring all = text.Str();
        const std::size_t at = all.find(L" value=\"");
        return at == std::wstring::npos ? all : all.substr(at + 8, all.find(L'"', at + 8) - at - 8);
    }
    std::wstring CancelReads(const wchar_t* view, VARIANT_BOOL allViews) {
        VARIANT_BOOL done = VARIANT_FALSE;
        OnFrame([&] { EXPECT_EQ(Access()->CancelParameterReads(Bstr(view).Get(), allViews, &done), S_OK); });
        return done == VARIANT_TRUE ? L"done" : L"not done";
    }
    std::wstring Documentation(const std::wstring& call) {
        Bstr text(L"untouched");
        OnFrame([&] {
            EXPECT_EQ(m_object.As<IDtmDocumentation>()->GetDocumentation(Bstr(call).Get(), text.Put()), S_OK);
        });
        return text.Str();
    }
    // The frame releases the communication before it lets go of the DTM:
    // the worker ends on the release thread, not inside the last release on
    // the frame's thread, where the frame could not answer a transaction.
    void EndCommunication() {
        const auto released = [&] {
            return std::ranges::count_if(m_frame->Events(), [](const fixtures::FrameEvent& event) {
                return event.method == L"OnPreparedToReleaseCommunication";
            });
        };
        const auto before = released();
        EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        for (int round = 0; round < 2000 && released() == before; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(released(), before);
    }
    // A device method waiting on its first page holds the worker.
    void HoldWorker() {
        const std::size_t seen = MethodNotifications(0).size();
        ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"reset_device_flag"); }), L"TRUE");
        const Texts now = MethodNotifications(seen + 1);
        ASSERT_EQ(Texts(now.begin() + static_cast<std::ptrdiff_t>(std::min(seen, now.size())), now.end()),
                  (Texts{L"5000"}));
    }
};

// The online damping edited and written while a reply of the transmitter is
// on its way: what the test does meanwhile runs in the frame's call that
// gives the reply, so that it comes in between for certain.
class HeldValuesAroundWrites : public TransmitterServices {
protected:
    static constexpr LONG kDamping = 21;
    static constexpr std::uint8_t kWriteDamping = 34;
    static constexpr std::uint8_t kWriteRange = 35; // the unit, the upper and the lower range value

    void SetUp() override {
        TransmitterServices::SetUp();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        // The session starts (identity check and upload) before the first edit.
        const std::size_t reads = Sent(1);
        EXPECT_EQ(FromInterface([&] { return Ui().EditAction(2, 4, L"15"); }), L"TRUE");
        ASSERT_TRUE(WaitForCommand(1, reads));
        ASSERT_TRUE(WaitUntil([&] { return m_core->IsSettled(); })) << "the session's start kept working";
    }
    void TearDown() override {
        m_transmitter.SetReplyFilter(nullptr);
        m_transmitter.SetAnotherMastersTurn(nullptr);
        if (!m_ended)
            EndCommunication();
        TransmitterServices::TearDown();
    }
    // `meanwhile` runs on the frame's thread before the next reply to
    // `command` (any command for 0) goes back; it may change the reply.
    void Before(std::uint8_t command, std::function<void(fixtures::HartReply&)> meanwhile) {
        m_transmitter.SetReplyFilter(
            [command, meanwhile = std::move(meanwhile),
             first = std::make_shared<bool>(true)](std::uint8_t sent, fixtures::HartReply& reply) {
                if ((command == 0 || sent == command) && std::exchange(*first, false))
                    meanwhile(reply);
            });
    }
    void Before(std::uint8_t command, std::function<void()> meanwhile) {
        Before(command, [meanwhile = std::move(meanwhile)](fixtures::HartReply&) { meanwhile(); });
    }
    // On the frame's thread: the value typed, no write asked for yet.
    void Accept(LONG id, const wchar_t* typed) {
        Bstr answer;
        EXPECT_EQ(Access()->SetEngineeringValue(2, id, Bstr(typed).Get(), answer.Put()), S_OK);
        EXPECT_EQ(answer.Str(), L"");
    }
    // On the frame's thread: the value typed and its write asked for.
    void Type(LONG id, const wchar_t* typed) {
        Accept(id, typed);
        EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(id)), L"TRUE");
    }
    void TypeDamping(const wchar_t* typed) { Type(kDamping, typed); }
    void Edit(LONG id, const wchar_t* typed) {
        OnFrame([&] { Type(id, typed); });
    }
    void EditDamping(const wchar_t* typed) { Edit(kDamping, typed); }
    double OnlineNumber(LONG id) { return std::stod(OnlineValue(id)); }
    // The reason a command not sent for want of the values gives: it names
    // them (by their labels), then the words of their read's failure.
    std::wstring NotRead(const std::vector<LONG>& ids, const std::wstring& readWords) {
        std::wstring labels;
        for (const LONG id : ids)
            labels += (labels.empty() ? L"" : L", ") + GetLanguageText(m_core->GetDeviceModel()
                                                                           ->GetModel()
                                                                           ->GetParameters()
                                                                           ->GetMemory(2)
                                                                           ->GetParameter(id)
                                                                           ->GetLabel());
        return FormatLanguageText(L"FAILURE_VALUES_NOT_READ", labels) + L" " + readWords;
    }
    // The request data of the last command of that number the transmitter received.
    fixtures::Bytes LastRequest(std::uint8_t command) {
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        const std::vector<fixtures::Bytes> requests = m_transmitter.ReceivedRequests();
        for (std::size_t at = commands.size(); at-- > 0;)
            if (commands[at] == command && at < requests.size())
                return requests[at];
        return {};
    }
    // The kinds of the write outcomes heard after the first `from`, waiting (bounded) for `count`.
    Texts Outcomes(std::size_t from, std::size_t count) {
        Texts seen;
        for (int round = 0; round < 2000; ++round) {
            seen.clear();
            for (const fixtures::ControlCall& call : m_controls->Calls())
                if (call.kind == 552 || call.kind == 553)
                    seen.push_back(std::to_wstring(call.kind));
            if (seen.size() >= from + count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Texts(seen.begin() + static_cast<std::ptrdiff_t>(std::min(from, seen.size())), seen.end());
    }
    std::size_t OutcomesSoFar() { return Outcomes(0, 0).size(); }
    // What the controls heard of the parameter's first failed write; empty for none.
    std::wstring WriteFailure(LONG id) {
        const std::wstring named = L"parameterId=\"" + std::to_wstring(id) + L"\"";
        for (const fixtures::ControlCall& call : m_controls->Calls())
            if (call.kind == 552 && call.payload.find(named) != std::wstring::npos)
                return call.payload;
        return {};
    }
    // What the controls heard of the last failed write.
    std::wstring LastWriteFailure() {
        std::wstring last;
        for (const fixtures::ControlCall& call : m_controls->Calls())
            if (call.kind == 552)
                last = call.payload;
        return last;
    }
    std::wstring OnlineDamping() { return OnlineValue(kDamping); }
    void RequestUpload() {
        ASSERT_EQ(Ask([](IDtm& dtm, VARIANT_BOOL* result) {
                      return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(
                          Bstr(L"U1").Get(), Bstr(L"").Get(), result);
                  }),
                  L"TRUE");
    }
    // The zero method moves the lower range value to the pressure; no reply tells the DTM.
    void RunZeroMethod(float pressure) {
        m_transmitter.SetFloatValue("pressureValue", pressure);
        Ui().AnswerPages({L"click ok", L"click ok", L"click ok"});
        // This run's end, never an earlier method's.
        const auto ends = [&] { return std::ranges::count(MethodNotifications(0), std::wstring(L"5001")); };
        const auto endsBefore = ends();
        ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"menu_zero"); }), L"TRUE");
        for (int round = 0; round < 2000 && ends() == endsBefore; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(m_transmitter.FloatValue("lowerRange_value"), pressure) << "the zero method ran";
        for (int round = 0; round < 2000 && !m_core->IsSettled(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The upper range value is written as 150: command 35 carries with it the
    // lower range value the device holds, which stays.
    void ExpectARangeWriteToKeepTheDevicesLowerRangeValue() {
        const float lower = m_transmitter.FloatValue("lowerRange_value");
        const std::size_t before = OutcomesSoFar();
        Edit(kUpperRange, L"150");
        EXPECT_EQ(Outcomes(before, 1), Texts{L"553"});
        const fixtures::Bytes sent = LastRequest(kWriteRange);
        ASSERT_EQ(sent.size(), 9u);
        EXPECT_EQ(fixtures::Bytes(sent.begin() + 5, sent.end()), fixtures::FloatBytes(lower));
        EXPECT_EQ(m_transmitter.FloatValue("lowerRange_value"), lower);
        EXPECT_EQ(m_transmitter.FloatValue("upperRange_value"), 150.0f);
        EXPECT_DOUBLE_EQ(OnlineNumber(kLowerRange), lower);
        EXPECT_DOUBLE_EQ(OnlineNumber(kUpperRange), 150.0);
    }
    void SetMaxQueuedRequests(int count) {
        OnFrame([&] { SetMaxQueuedRequestsHere(count); });
    }
    // The same on the frame's thread.
    void SetMaxQueuedRequestsHere(int count) {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        Variant value;
        value.vt = VT_INT;
        value.intVal = count;
        EXPECT_EQ(Ui().BaseServices().SetItem(Bstr(L"MaxNumberOfWorkerQueueItems").Get(), value, &accepted),
                  S_OK);
        EXPECT_EQ(accepted, VARIANT_TRUE);
    }
    // On the frame's thread: the value typed, its write asked for and then
    // taken off the queue again, or refused by the full queue. A cancel is
    // done only when no write is on its way, which it cannot stop.
    void TypeAndCancel(LONG id, const wchar_t* typed, bool writeOnItsWay) {
        Type(id, typed);
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(Access()->CancelParameterWrites(Bstr(L"").Get(), VARIANT_TRUE, &done), S_OK);
        EXPECT_EQ(done, writeOnItsWay ? VARIANT_FALSE : VARIANT_TRUE);
    }
    void TypeRefused(LONG id, const wchar_t* typed) {
        Accept(id, typed);
        AskRefused(id);
    }
    // On the frame's thread: the write of a typed value asked for and refused by the full queue.
    void AskRefused(LONG id) {
        SetMaxQueuedRequestsHere(0);
        EXPECT_EQ(Ui().EditAction(2, 5, std::to_wstring(id)), L"FALSE");
        SetMaxQueuedRequestsHere(20);
    }
    // The request data of every command of that number received after the first `from`.
    std::vector<fixtures::Bytes> Requests(std::uint8_t command, std::size_t from) {
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        const std::vector<fixtures::Bytes> requests = m_transmitter.ReceivedRequests();
        std::vector<fixtures::Bytes> seen;
        for (std::size_t at = 0; at < commands.size() && at < requests.size(); ++at)
            if (commands[at] == command)
                seen.push_back(requests[at]);
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(std::min(from, seen.size())));
        return seen;
    }
    // Bounded and loud: a DTM that never settles fails here, not in what the test reads next.
    void WaitUntilSettled() {
        EXPECT_TRUE(WaitUntil([&] { return m_core->IsSettled(); })) << "the DTM kept working";
    }
    std::size_t UploadsFinished() {
        return static_cast<std::size_t>(
            std::ranges::count_if(m_frame->Events(), [](const fixtures::FrameEvent& event) {
                return event.method == L"OnUploadFinished";
            }));
    }

    bool m_ended = false;
};

} // namespace transmitter_services
