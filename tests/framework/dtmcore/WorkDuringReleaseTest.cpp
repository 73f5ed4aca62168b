// Work the user interfaces ask for while the DTM releases its communication:
// whatever it takes is done, whatever it cannot do is refused.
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
    CVirtualMemory& OfflineSet() { return static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Offline(); }
    // An edit of the stored data set, pending until applied.
    void Edit(std::uint8_t value) {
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
};

// While the release thread closes the connection and stops the worker,
// device work would run after the close or hold the stop (a method waiting
// for the user): it is refused. The stored data set still takes its apply.
TEST_F(WorkDuringRelease, DeviceWorkAskedForDuringTheReleaseOfTheCommunicationIsRefused) {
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
    Edit(5);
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
