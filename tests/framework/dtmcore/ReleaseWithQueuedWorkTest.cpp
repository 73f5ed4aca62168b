// The DTM released while work waits in its queue or arrives during the
// release: whatever it took is done, whatever it cannot do is refused.
#include "DTMCoreTestBase.h"
#include "framework/dtmcore/DTMCoreImpl.h"

#include <algorithm>

namespace {

using test::DtmCoreOnFrame;

constexpr LONG kOffline = 1;
constexpr LONG kOnline = 2;
constexpr LONG kApply = 2;
constexpr LONG kRead = 4;
constexpr LONG kWrite = 5;

class ReleaseWithQueuedWork : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        ASSERT_TRUE(Create());
        Configure();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        UserInterface(L"ZelmarOfflineUI.UICtrl");
        // A method that waits for the user holds the worker.
        ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"wait"); }), L"TRUE");
        ASSERT_TRUE(Operations().WaitUntilRunning());
    }
    fixtures::ScriptedUserInterface& Ui() { return *m_interfaces.front(); }
    test::TestOperations& Operations() {
        return static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Operations();
    }
    CVirtualMemory& OfflineSet() { return static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline(); }
    // An edit of the stored data set, pending until applied.
    void Edit(std::uint8_t value = 5) {
        OnFrame([&] {
            OfflineSet().BeginEdit();
            OfflineSet().GetPrimitiveParameter(7)->GetValueWrapper()->SetUInt8(value);
        });
    }
    bool Pending() {
        bool pending = false;
        OnFrame([&] { pending = !OfflineSet().GetPrimitiveParameter(7)->GetValueWrapper()->IsUnchanged(); });
        return pending;
    }
    std::wstring EditAction(LONG set, LONG action, const std::wstring& data = L"") {
        return FromInterface([&] { return Ui().EditAction(set, action, data); });
    }
    // Bounded: the frame's answers arrive on its own thread.
    bool WaitUntil(const std::function<bool()>& check) {
        for (int round = 0; round < 500 && !check(); ++round) {
            OnFrame([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return check();
    }
};

// The user applied the stored data set (OK pressed, the control closed) while
// the worker was busy; the release that follows must not drop the edits.
TEST_F(ReleaseWithQueuedWork, AnAcceptedOfflineApplyIsDoneBeforeEitherReleaseStopsTheWorker) {
    for (const bool communicationFirst : {true, false}) {
        SCOPED_TRACE(communicationFirst ? "release of the communication" : "release of the DTM");
        if (!communicationFirst) {
            ASSERT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
            ASSERT_EQ(SetCommunication(), L"TRUE");
            ASSERT_EQ(FromInterface([&] { return Ui().CallMethod(L"wait"); }), L"TRUE");
            ASSERT_TRUE(Operations().WaitUntilRunning());
        }
        Edit(communicationFirst ? 5 : 6);
        ASSERT_TRUE(Pending());
        const std::size_t commits = static_cast<std::size_t>(std::ranges::count(m_parts->Calls(), L"Audit commit"));
        const std::size_t saves = m_frame->Container().Calls(L"SaveRequest").size();
        ASSERT_EQ(EditAction(kOffline, kApply), L"TRUE");
        if (communicationFirst) {
            EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
            ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
        } else {
            ASSERT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
            EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
        }
        EXPECT_FALSE(Pending()) << "the edits were applied";
        EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(m_parts->Calls(), L"Audit commit")), commits + 1);
        EXPECT_TRUE(WaitUntil([&] { return m_frame->Container().Calls(L"SaveRequest").size() > saves; }))
            << "the frame is asked to save the applied set";
    }
}

// While the release thread closes the connection and stops the worker,
// device work would run after the close or hold the stop (a method waiting
// for the user): it is refused. The stored data set still takes its apply.
TEST_F(ReleaseWithQueuedWork, DeviceWorkAskedForDuringTheReleaseOfTheCommunicationIsRefused) {
    {
        std::lock_guard guard(m_parts->lock);
        m_parts->holdCancel = true;
    }
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(m_parts->WaitFor(L"cancel"));
    // The release thread is past its flush and before the worker's stop.
    EXPECT_EQ(FromInterface([&] { return Ui().CallMethod(L"late"); }), L"FALSE");
    EXPECT_EQ(EditAction(kOnline, kRead, L"44"), L"FALSE");
    EXPECT_EQ(EditAction(kOnline, kWrite, L"44"), L"FALSE");
    OnFrame([&] { m_core->_RequestParameterRead(kOnline, Bstr(L"1").Get(), 8); });
    Edit();
    EXPECT_EQ(EditAction(kOffline, kApply), L"TRUE");
    m_parts->ReleaseCancel();
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    const std::vector<std::wstring> calls = m_parts->Calls();
    const auto cancel = std::ranges::find(calls, L"cancel");
    EXPECT_EQ(std::vector<std::wstring>(cancel, calls.end()),
              (std::vector<std::wstring>{L"cancel", L"Audit start", L"Audit commit", L"Audit stop"}));
    EXPECT_FALSE(Pending());
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
}

} // namespace
