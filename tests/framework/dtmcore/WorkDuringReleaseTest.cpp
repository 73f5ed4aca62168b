// Work the user interfaces ask for while the DTM releases its communication:
// whatever it takes is done, whatever it cannot do is refused.
#include "DTMCoreTestBase.h"
#include "fixtures/TestControl.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "platform/fdt/IDtmOnlineParameter.h"

#include <algorithm>

namespace {

using test::DtmCoreOnFrame;

constexpr LONG kOffline = 1;
constexpr LONG kOnline = 2;
constexpr LONG kApply = 2;
constexpr LONG kRead = 4;
constexpr LONG kWrite = 5;

class WorkDuringRelease : public DtmCoreOnFrame {
protected:
    void SetUp() override {
        DtmCoreOnFrame::SetUp();
        ASSERT_TRUE(Create());
        Configure();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        UserInterface(L"ZelmarOfflineUI.UICtrl");
        HoldWorker(Ui());
    }
    fixtures::ScriptedUserInterface& Ui() { return *m_interfaces.front(); }
    CVirtualMemory& OfflineSet() {
        return static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline();
    }
    // An edit of the stored data set, pending until applied.
    void Edit(std::uint8_t value) {
        OnFrame([&] { OfflineSet().BeginEdit(); });
        ASSERT_EQ(FromInterface([&] { return Ui().SetValue(1, 7, std::to_wstring(value)); }), L"");
    }
    bool Pending() {
        bool pending = false;
        OnFrame([&] { pending = !OfflineSet().GetPrimitiveParameter(7)->GetValueWrapper()->IsUnchanged(); });
        return pending;
    }
    std::wstring EditAction(LONG set, LONG action, const std::wstring& data = L"") {
        return FromInterface([&] { return Ui().EditAction(set, action, data); });
    }
    using Transfer = HRESULT (IDtmOnlineParameter::*)(BSTR, BSTR, VARIANT_BOOL*);
    std::wstring Request(Transfer transfer) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return (ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>().Get()->*transfer)(Bstr(L"T").Get(),
                                                                                   Bstr(L"").Get(), result);
        });
    }
    // The release shows its own progress meanwhile.
    std::size_t FrameEventsButProgress() const {
        return static_cast<std::size_t>(
            std::ranges::count_if(m_frame->Events(), [](const fixtures::FrameEvent& event) {
                return event.method != L"OnProgress";
            }));
    }
    // What a user interface that watches the transfers hears; a marker sent
    // last shows that everything before it has arrived.
    std::vector<std::wstring> HeardBy(fixtures::ControlLog& log) {
        OnFrame([&] { m_core->GetUIManager().NotifyAll(1, L"marker"); });
        for (int round = 0; round < 1000; ++round) {
            const std::vector<std::wstring> heard = log.Notifications();
            if (!heard.empty() && heard.back() == L"W 1 marker")
                return heard;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return log.Notifications();
    }
};

// While the release thread closes the connection and stops the worker,
// device work would run after the close or hold the stop (a method waiting
// for the user): it is refused. The stored data set still takes its apply.
TEST_F(WorkDuringRelease, DeviceWorkAskedForDuringTheReleaseOfTheCommunicationIsRefused) {
    const auto watcher = std::make_shared<fixtures::ControlLog>();
    OnFrame([&] {
        m_core->GetUIManager().RegisterControl(L"Test.Watcher", L"9",
                                               fixtures::CreateTestControl(watcher, L"W").Get());
    });
    {
        std::lock_guard guard(m_parts->lock);
        m_parts->holdCancel = true;
    }
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    ASSERT_TRUE(m_parts->WaitFor(L"cancel"));
    const std::size_t eventsBefore = FrameEventsButProgress();
    // The release thread is past its flush and before the worker's stop.
    // What it refuses leaves no trace: no notification, no frame event.
    EXPECT_EQ(Request(&IDtmOnlineParameter::UploadRequest), L"FALSE");
    EXPECT_EQ(Request(&IDtmOnlineParameter::DownloadRequest), L"FALSE");
    EXPECT_EQ(FromInterface([&] { return Ui().CallMethod(L"late"); }), L"FALSE");
    EXPECT_EQ(EditAction(kOnline, kRead, L"44"), L"FALSE");
    EXPECT_EQ(EditAction(kOnline, kWrite, L"44"), L"FALSE");
    OnFrame([&] { m_core->_RequestParameterRead(kOnline, Bstr(L"1").Get(), 8); });
    EXPECT_EQ(HeardBy(*watcher), (std::vector<std::wstring>{L"W 1 marker"}));
    EXPECT_EQ(FrameEventsButProgress(), eventsBefore);
    Edit(5);
    EXPECT_EQ(EditAction(kOffline, kApply), L"TRUE");
    m_parts->ReleaseCancel();
    ASSERT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
    const std::vector<std::wstring> calls = m_parts->Calls();
    const auto cancel = std::ranges::find(calls, L"cancel");
    EXPECT_EQ(std::vector<std::wstring>(cancel, calls.end()),
              (std::vector<std::wstring>{L"cancel", L"Value 1 7 5",
                                         L"Audit event " + test::AuditChangeEvent(L"with_action", L"0", L"5"),
                                         L"Audit start", L"Audit commit", L"Audit stop"}));
    EXPECT_FALSE(Pending());
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
}

} // namespace
