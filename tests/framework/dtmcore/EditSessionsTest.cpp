// Edit sessions as the user interfaces drive them through
// IParameterAccess::ManageEditSession: the entry's answer and queue place,
// what the worker does at the device, and what the controls are shown.
#include "DTMCoreTestBase.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>

namespace {

using test::DtmCoreOnFrame;

constexpr const wchar_t* kOnline = L"ZelmarOnlineUI.UICtrl";
constexpr const wchar_t* kPreEditView = L"<ListOfControls><Control tag='pre'/></ListOfControls>";
constexpr const wchar_t* kPlainView = L"<ListOfControls><Control tag='plain'/></ListOfControls>";

struct Case {
    LONG set;
    LONG action;
    std::wstring data;
    std::wstring answer;                // the entry's
    std::wstring place;                 // "front", "back" or "none"
    std::vector<std::wstring> effects;  // at the device model, after the worker ran
    std::vector<std::wstring> controls; // notifications the control received
};

class EditSessions : public DtmCoreOnFrame {
protected:
    // Made before the DTM, whose own logging settings would win otherwise.
    const LogCapture m_capture{L"5"};

    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        ASSERT_TRUE(Create());
        Configure();
        fixtures::ScriptedUserInterface& ui = UserInterface(kOnline);
        ASSERT_EQ(FromInterface([&] { return ui.Register(L"ui", 1); }), L"TRUE");
    }
    fixtures::ScriptedUserInterface& Ui() { return *m_interfaces.front(); }
    // How the device model records a method this control asked for: for
    // the window's address, its invoke id.
    static std::wstring Ran(const wchar_t* method) { return std::wstring(L"run ") + method + L" for ui"; }
    // Whether the call was recorded after the first `from` calls, waiting a while.
    bool WaitUntilRun(std::size_t from, const std::wstring& call) {
        for (int round = 0; round < 1000; ++round) {
            const std::vector<std::wstring> calls = m_parts->Calls();
            if (std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call) !=
                calls.end())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::wstring Call(const wchar_t* method) {
        return FromInterface([&] { return Ui().CallMethod(method); });
    }
    // Runs one case with the worker held behind a waiting method and a
    // marker queued at the back, so that the case's place shows in the
    // order of what the worker does.
    void Run(const Case& c) {
        const std::wstring what =
            L"action " + std::to_wstring(c.action) + L" set " + std::to_wstring(c.set) + L" " + c.data;
        m_core->SetIdentityCheckState(0);
        const std::size_t notified = m_controls->Notifications().size();
        ASSERT_EQ(Call(L"wait"), L"TRUE");
        ASSERT_TRUE(Operations().WaitUntilRunning());
        ASSERT_EQ(Call(L"marker"), L"TRUE");
        const std::size_t start = m_parts->Calls().size();
        EXPECT_EQ(FromInterface([&] { return Ui().EditAction(c.set, c.action, c.data); }), c.answer) << what;
        const std::size_t queued = m_core->GetQueuedRequestCount();
        ASSERT_EQ(Call(L"end"), L"TRUE");
        OnFrame([&] { Ui().CancelMethod(); });
        ASSERT_TRUE(WaitUntilRun(start, Ran(L"end")));
        const std::vector<std::wstring> calls = m_parts->Calls();
        std::vector<std::wstring> done(calls.begin() + static_cast<std::ptrdiff_t>(start), calls.end());
        std::erase(done, L"cancel");
        std::erase(done, Ran(L"end"));
        const auto marker = std::ranges::find(done, Ran(L"marker"));
        std::wstring place = queued == 1 ? L"none" : marker == done.begin() ? L"back" : L"front";
        if (queued != 1 && c.effects.empty())
            place = c.place; // nothing shows the place; the count says it was queued
        EXPECT_EQ(place, c.place) << what;
        std::erase(done, Ran(L"marker"));
        EXPECT_EQ(done, c.effects) << what;
        EXPECT_EQ(Pages(notified, c.controls.size()), c.controls) << what;
    }
    // Whether a control heard that the write of the parameter failed as not
    // sent, for the reason given as its attributes, waiting a while.
    bool WaitForWriteNotSent(int parameterId, const std::wstring& why) {
        const std::wstring failed = std::wstring(kOnline) + L" 552 <WriteFailed parameterId=\"" +
                                    std::to_wstring(parameterId) + L"\" " + why + L"/>";
        for (int round = 0; round < 1000; ++round) {
            if (std::ranges::count(m_controls->Notifications(), failed) == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The edit-action pages shown since the first `from` notifications, as
    // "ProgID kind"; waits a while for `expected` of them (they arrive on the
    // notification thread).
    std::vector<std::wstring> Pages(std::size_t from, std::size_t expected) {
        std::vector<std::wstring> shown;
        for (int round = 0; round < 200; ++round) {
            shown.clear();
            const std::vector<std::wstring> all = m_controls->Notifications();
            for (auto it = all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size()));
                 it != all.end(); ++it)
                if (it->find(L" 1600 ") != std::wstring::npos || it->find(L" 1601 ") != std::wstring::npos)
                    shown.push_back(it->substr(0, it->find(L' ', std::wcslen(kOnline) + 1)));
            if (shown.size() >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return shown;
    }
};

const std::wstring kPage = std::wstring(kOnline) + L" 1600";
const std::wstring kPageDone = std::wstring(kOnline) + L" 1601";

TEST_F(EditSessions, RunEachActionWhereItBelongsWhileCommunicating) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    const Case cases[] = {
        {2, 0, L"", L"TRUE", L"back", {L"Identify"}, {}},
        {2, 1, L"CancelConsistencyUpload", L"FALSE", L"none", {L"cancel consistency"}, {}},
        {2, 1, L"other", L"TRUE", L"back", {}, {}},
        {2, 2, L"", L"TRUE", L"back", {L"Identify"}, {}},
        {2, 4, L"41", L"TRUE", L"back", {L"Identify", L"Read 41"}, {}},
        {2, 4, L"42", L"TRUE", L"none", {}, {}}, // the read of 41 covers it
        {0, 5, L"43", L"TRUE", L"back", {L"Identify", L"Write 43"}, {}},
        {2, 4, L"44", L"TRUE", L"back", {L"Identify", L"Read 44"}, {}}, // the write made it forget
        // A read that does not reach the device covers nothing: the read of 8 that follows is queued.
        {2, 4, L"9", L"TRUE", L"back", {L"Identify", L"Read 9"}, {}},
        {2, 4, L"8", L"TRUE", L"back", {L"Identify", L"Read 8"}, {}},
        {2, 6, L"", L"TRUE", L"none", {}, {}},
        {2, 7, L"", L"TRUE", L"none", {}, {}},
        {2, 8, L"3", L"TRUE", L"back", {L"Print 3"}, {}},
        {2, 9, L"doc", L"TRUE", L"back", {L"Identify"}, {}},
        {2, 11, L"failed", L"TRUE", L"back", {L"Identify"}, {}},
        {2,
         12,
         kPreEditView,
         L"TRUE",
         L"back",
         // The pre-edit action's check confirms the device for the session that follows.
         {L"Identify", L"PreEdit 2 " + std::wstring(kPreEditView)},
         {kPage, kPageDone}},
        {2, 12, kPlainView, L"FALSE", L"none", {}, {}},
        {2,
         14,
         L"<CommandIdentifier commandNumber='38'/>",
         L"TRUE",
         L"back",
         {L"Identify", L"Command <CommandIdentifier commandNumber='38'/>"},
         {}},
        {2, 10, L"", L"TRUE", L"back", {L"Identify"}, {}},
        {1, 6, L"", L"TRUE", L"back", {}, {}},
        {1, 8, L"2", L"TRUE", L"back", {L"Print 2"}, {}},
        {1,
         9,
         L"<UserDocumentation "
         L"functionId='2'><DocumentationData>checked</DocumentationData></UserDocumentation>",
         L"TRUE",
         L"back",
         {L"UserDocumentation 2 checked"},
         {}},
        {1,
         11,
         L"<Event/>",
         L"TRUE",
         L"back",
         {L"Audit start", L"Audit standard event <Event/>", L"Audit stop"},
         {}},
        {1, 12, kPreEditView, L"TRUE", L"back", {}, {kPage, kPageDone}},
        {2, 4, L"x", L"fails 0x80004005", L"none", {}, {}},
        {2, 13, L"7", L"TRUE", L"back", {L"Identify", L"PostEdit 2 7"}, {kPage, kPageDone}},
        {2, 13, L"8", L"FALSE", L"none", {}, {}},
        {0, 13, L"7", L"fails 0x80004005", L"none", {}, {}}, // no data set has id 0
    };
    for (const Case& c : cases)
        Run(c);
    // The pre-edit flag comes from the view's description, not from view data built for it.
    EXPECT_EQ(static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).UIService().controlListViewData,
              0);
}

TEST_F(EditSessions, DropOnlineWorkButPrintsAndCloseEveryPageWhileNotCommunicating) {
    {
        std::lock_guard guard(m_parts->lock);
        m_parts->expectedDevice = false;
    }
    // Any edit action starts the worker; this one does nothing.
    ASSERT_EQ(FromInterface([&] { return Ui().EditAction(1, 6, L""); }), L"TRUE");
    const Case cases[] = {
        {2, 4, L"51", L"TRUE", L"back", {}, {}},
        {2, 14, L"<CommandIdentifier commandNumber='38'/>", L"TRUE", L"back", {}, {}},
        {2, 8, L"3", L"TRUE", L"back", {L"Print 3"}, {}},
        {2, 12, kPreEditView, L"TRUE", L"back", {}, {kPage, kPageDone}},
    };
    for (const Case& c : cases)
        Run(c);
    // A write queued and then not sent fails for want of a communication (no
    // lost connection), so that the control puts back what the device holds.
    Run({0, 5, L"52", L"TRUE", L"back", {}, {}});
    EXPECT_TRUE(WaitForWriteNotSent(
        52, L"cause=\"noCommunication\" connectionLost=\"0\" notSent=\"noCommunication\""));
    // Communicating with another device: the pre-edit action is not run,
    // the frame hears why, and the page still closes.
    ASSERT_EQ(SetCommunication(), L"TRUE");
    Run({2, 12, kPreEditView, L"TRUE", L"back", {L"Identify", L"Identify"}, {kPage, kPageDone}});
    EXPECT_TRUE(WaitForEvent(L"OnErrorMessage"));
}

// A write the identity check stops is not sent, and fails as one whose device was not confirmed.
TEST_F(EditSessions, AWriteToAnotherDeviceIsNotSentAndFailsForWantOfAConnection) {
    {
        std::lock_guard guard(m_parts->lock);
        m_parts->expectedDevice = false;
    }
    ASSERT_EQ(SetCommunication(), L"TRUE");
    Run({0, 5, L"43", L"TRUE", L"back", {L"Identify"}, {}});
    // With the check's reason: another device answered.
    EXPECT_TRUE(WaitForWriteNotSent(
        43, L"cause=\"deviceNotChecked\" connectionLost=\"0\" notSent=\"deviceNotChecked\" reason=\"" +
                GetLanguageText(L"ERROR_CONNECTED_DEVICE") + L"\""));
}

// The read of the other values a write carries meets the gate: the device on
// the open connection is not checked (or the connection ended). The write is
// not sent and says why, as one that met the gate itself would.
TEST_F(EditSessions, AWriteWhoseReadOfTheOtherValuesMeetsTheGateFailsAsNotSentForThatReason) {
    const struct {
        WORD code;
        const wchar_t* told;
    } cases[] = {{ErrorCode::kDeviceNotChecked,
                  L"cause=\"deviceNotChecked\" connectionLost=\"0\" notSent=\"deviceNotChecked\""},
                 {ErrorCode::kNoConnection,
                  L"cause=\"connectionLost\" connectionLost=\"1\" notSent=\"connectionLost\""}};
    ASSERT_EQ(SetCommunication(), L"TRUE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel())
            .Communication()
            .FailReadsBeforeWrites(CBaseException(L"gate", c.code, L""));
        Run({0, 5, L"43", L"TRUE", L"back", {L"Identify", L"Write 43"}, {}});
        EXPECT_TRUE(WaitForWriteNotSent(43, c.told));
    }
}

TEST_F(EditSessions, ApplyAndDiscardOfflineEditsInsideAuditTransactions) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    CVirtualMemory& offline = static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline();
    const std::vector<std::wstring> committed = {L"Audit start", L"Audit commit", L"Audit stop"};
    OnFrame([&] { offline.BeginEdit(); });
    ASSERT_EQ(FromInterface([&] { return Ui().SetValue(1, 7, L"5"); }), L"");
    const auto saves = [&] { return m_frame->Container().Calls(L"SaveRequest").size(); };
    // The value the apply stored is recorded, then committed.
    std::vector<std::wstring> recorded = {L"Audit event " +
                                          test::AuditChangeEvent(L"with_action", L"0", L"5")};
    recorded.insert(recorded.end(), committed.begin(), committed.end());
    Run({1, 2, L"", L"TRUE", L"back", recorded, {}});
    const std::size_t saved = saves();
    EXPECT_GT(saved, 0u) << "pending edits ask for a save";
    EXPECT_EQ(m_core->GetDataSetState(), 1);
    Run({1, 2, L"", L"TRUE", L"back", committed, {}});
    EXPECT_EQ(saves(), saved) << "nothing pending: no save";
    {
        std::lock_guard guard(m_parts->lock);
        m_parts->auditAccepted = false;
    }
    Run({1, 2, L"", L"TRUE", L"back", {L"Audit start"}, {}});
    // A discard stored nothing: it neither records nor drops an audit event.
    Run({1, 3, L"", L"TRUE", L"back", {}, {}});
    Run({5, 3, L"", L"TRUE", L"back", {}, {}}); // no data set 5: dropped
    Run({1, 11, L"<Event/>", L"TRUE", L"back", {L"Audit start"}, {}});
}

// The control closes once its apply or discard is accepted; a frame that
// releases the communication or the DTM at once must not lose it, nor an
// accepted user document or audit event. Online work and prints go.
TEST_F(EditSessions, OfflineEditsAcceptedBeforeAReleaseAreStillAppliedOrDiscarded) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    CVirtualMemory& offline = static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline();
    const auto edit = [&](LONG set, LONG action, const wchar_t* data) {
        return FromInterface([&] { return Ui().EditAction(set, action, data); });
    };
    // Accepted while the worker is held by a method waiting for the user.
    const auto acceptBehindAWaitingMethod = [&](std::uint8_t value, LONG action) {
        OnFrame([&] { offline.BeginEdit(); });
        ASSERT_EQ(FromInterface([&] { return Ui().SetValue(1, 7, std::to_wstring(value)); }), L"");
        ASSERT_EQ(Call(L"wait"), L"TRUE");
        ASSERT_TRUE(Operations().WaitUntilRunning());
        EXPECT_EQ(edit(1, action, L""), L"TRUE");
        EXPECT_EQ(edit(2, 4, L"41"), L"TRUE");
    };
    const auto doneSince = [&](std::size_t from) {
        const std::vector<std::wstring> calls = m_parts->Calls();
        return std::vector<std::wstring>(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end());
    };

    std::size_t start = m_parts->Calls().size();
    acceptBehindAWaitingMethod(5, 3);
    EXPECT_EQ(edit(1, 9,
                   L"<UserDocumentation functionId='2'><DocumentationData>checked</DocumentationData>"
                   L"</UserDocumentation>"),
              L"TRUE");
    EXPECT_EQ(edit(1, 11, L"<Event/>"), L"TRUE");
    EXPECT_EQ(edit(1, 8, L"2"), L"TRUE"); // a print needs a frame that is not going
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(doneSince(start), (std::vector<std::wstring>{L"Value 1 7 5", Ran(L"wait"), L"cancel",
                                                           L"UserDocumentation 2 checked", L"Audit start",
                                                           L"Audit standard event <Event/>", L"Audit stop"}));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");

    // Any edit action starts the worker again.
    ASSERT_EQ(edit(1, 6, L""), L"TRUE");
    start = m_parts->Calls().size();
    acceptBehindAWaitingMethod(9, 2);
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
    EXPECT_EQ(doneSince(start),
              (std::vector<std::wstring>{L"Value 1 7 9", Ran(L"wait"), L"cancel",
                                         L"Audit event " + test::AuditChangeEvent(L"with_action", L"0", L"9"),
                                         L"Audit start", L"Audit commit", L"Audit stop"}));
    EXPECT_EQ(*offline.GetPrimitiveParameter(7)->GetValueWrapper()->GetRawData(), 9);
}

TEST_F(EditSessions, RefuseWhenTheQueueIsFullOrTheCoreShutsDownButStillCancelTheConsistencyUpload) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    OnFrame([&] {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        Variant two(L"2");
        m_interfaces.front()->BaseServices().SetItem(Bstr(L"MaxNumberOfWorkerQueueItems").Get(), two,
                                                     &accepted);
    });
    ASSERT_EQ(Call(L"wait"), L"TRUE");
    ASSERT_TRUE(Operations().WaitUntilRunning());
    const auto edit = [&](LONG action, const wchar_t* data) {
        return FromInterface([&] { return Ui().EditAction(2, action, data); });
    };
    EXPECT_EQ(edit(2, L""), L"TRUE");
    EXPECT_EQ(edit(12, kPreEditView), L"TRUE");
    EXPECT_EQ(edit(0, L""), L"FALSE");
    ASSERT_TRUE(m_core->CheckDeviceIdentity());
    EXPECT_EQ(m_core->GetIdentityCheckState(), 1);
    EXPECT_EQ(edit(1, L"CancelConsistencyUpload"), L"FALSE");
    EXPECT_TRUE(m_parts->WaitFor(L"cancel consistency"));
    // The device stays confirmed: what runs on its connection goes on.
    EXPECT_EQ(m_core->GetIdentityCheckState(), 1);

    // Releasing the communication removes the queued page request: its page closes.
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(Pages(0, 2), (std::vector<std::wstring>{kPage, kPageDone}));

    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    OnFrame([&] { m_core->Callback_PrepareToRelease(); });
    EXPECT_EQ(edit(1, L"CancelConsistencyUpload"), L"FALSE");
    EXPECT_EQ(edit(8, L"3"), L"FALSE");
    EXPECT_TRUE(m_capture.Contains(L"shutting down")) << m_capture.Text();
}

// A control closed without applying discards its edits of the stored data
// set, also when the queue is full: a refused discard would leave the edits
// for the next apply to store unseen.
TEST_F(EditSessions, ADiscardOfOfflineEditsIsTakenAlsoWhenTheQueueIsFull) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    CVirtualMemory& offline = static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline();
    std::uint8_t stored = 0;
    OnFrame([&] {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        Variant two(L"2");
        Ui().BaseServices().SetItem(Bstr(L"MaxNumberOfWorkerQueueItems").Get(), two, &accepted);
        stored = *offline.GetPrimitiveParameter(7)->GetValueWrapper()->GetRawData();
        offline.BeginEdit();
    });
    ASSERT_EQ(FromInterface([&] { return Ui().SetValue(1, 7, std::to_wstring(stored + 1)); }), L"");
    ASSERT_EQ(Call(L"wait"), L"TRUE");
    ASSERT_TRUE(Operations().WaitUntilRunning());
    const auto edit = [&](LONG set, LONG action, const wchar_t* data) {
        return FromInterface([&] { return Ui().EditAction(set, action, data); });
    };
    EXPECT_EQ(edit(2, 2, L""), L"TRUE");
    EXPECT_EQ(edit(2, 12, kPreEditView), L"TRUE");
    EXPECT_EQ(edit(2, 0, L""), L"FALSE") << "the queue is full";
    EXPECT_EQ(edit(1, 3, L""), L"TRUE");

    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    OnFrame([&] { EXPECT_EQ(*offline.GetPrimitiveParameter(7)->GetValueWrapper()->GetRawData(), stored); });
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
}

// The offline windows share the stored data set's edits, and each hears that
// they were applied (505) or discarded (504); the online control, registered
// beside them, is sent only the kinds made for it.
TEST_F(EditSessions, OnlyTheOfflineControlsHearThatTheSharedEditsWereAppliedOrDiscarded) {
    constexpr const wchar_t* kOffline = L"ZelmarOfflineUI.UICtrl";
    fixtures::ScriptedUserInterface& first = UserInterface(kOffline);
    fixtures::ScriptedUserInterface& second = UserInterface(kOffline);
    ASSERT_EQ(FromInterface([&] { return first.Register(L"offline 1", VARIANT_FALSE); }), L"TRUE");
    ASSERT_EQ(FromInterface([&] { return second.Register(L"offline 2", VARIANT_FALSE); }), L"TRUE");
    const auto heard = [&](const std::wstring& progId, const wchar_t* kind) {
        const std::wstring prefix = progId + L" " + kind + L" ";
        return std::ranges::count_if(m_controls->Notifications(),
                                     [&](const std::wstring& text) { return text.starts_with(prefix); });
    };
    EXPECT_EQ(FromInterface([&] { return first.EditAction(1, 2, L"offline 1"); }), L"TRUE");
    // A discard is told only when it drops an edit: one typed once the
    // worker has stored the apply and left the data set alone.
    for (int round = 0; round < 1000 && !(heard(kOffline, L"505") == 2 && m_core->IsSettled()); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(m_core->IsSettled());
    CVirtualMemory& offline = static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline();
    std::uint8_t stored = 0;
    OnFrame([&] {
        offline.BeginEdit();
        stored = *offline.GetPrimitiveParameter(7)->GetValueWrapper()->GetRawData();
    });
    ASSERT_EQ(FromInterface([&] { return second.SetValue(1, 7, std::to_wstring(stored + 1)); }), L"");
    EXPECT_EQ(FromInterface([&] { return second.EditAction(1, 3, L"offline 2"); }), L"TRUE");
    // One notification thread delivers them in order: once both reached the
    // offline controls and nothing is on its way, the online one had its turn.
    const auto allDelivered = [&] {
        return heard(kOffline, L"505") == 2 && heard(kOffline, L"504") == 2 &&
               m_core->GetUIManager().AllNotificationsDelivered();
    };
    for (int round = 0; round < 1000 && !allDelivered(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(allDelivered()) << ::testing::PrintToString(m_controls->Notifications());
    EXPECT_EQ(heard(kOnline, L"505"), 0);
    EXPECT_EQ(heard(kOnline, L"504"), 0);
}

// Queued writes a control drops end as writes not sent, cancelled: every
// write the DTM accepted ends with an outcome, and none tells of a lost
// connection that is still there.
TEST_F(EditSessions, AWriteDroppedFromTheQueueFailsAsCancelled) {
    ASSERT_EQ(SetCommunication(), L"TRUE");
    ASSERT_EQ(Call(L"wait"), L"TRUE");
    ASSERT_TRUE(Operations().WaitUntilRunning());
    const struct {
        const char* name;
        std::function<std::wstring()> drop;
        int parameterId;
    } drops[] = {
        {"edit action 7", [&] { return Ui().EditAction(2, 7, L""); }, 43},
        {"CancelParameterWrites", [&] { return Ui().CancelWrites(); }, 44},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(FromInterface([&] { return Ui().EditAction(2, 5, std::to_wstring(d.parameterId)); }),
                  L"TRUE");
        EXPECT_EQ(FromInterface(d.drop), L"TRUE");
        EXPECT_EQ(m_core->GetQueuedRequestCount(), 0u);
        EXPECT_TRUE(WaitForWriteNotSent(d.parameterId,
                                        L"cause=\"cancelled\" connectionLost=\"0\" notSent=\"cancelled\""));
    }
    OnFrame([&] { Ui().CancelMethod(); });
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
}

} // namespace
