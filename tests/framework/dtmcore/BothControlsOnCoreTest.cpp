// Both control libraries open on one DTM at once (see ControlOnCore.h): the
// online control edits the device, the offline one the stored data set, and
// the frame's release of both and then of the DTM leaves nothing.
#include "ControlOnCore.h"

namespace {

constexpr const char* kOfflineLibrary = "libZelmarOfflineUI.so";

class BothControlsOnCore : public test::ControlOnCore {
protected:
    BothControlsOnCore() : ControlOnCore("libZelmarOnlineUI.so", L"ZelmarOnlineUI.UICtrl") {}
    void SetUp() override {
        ControlOnCore::SetUp();
        ASSERT_EQ(RegisterServer(fixtures::BuiltLibraryPath(kOfflineLibrary)), S_OK);
    }
    void TearDown() override {
        m_offline.reset();
        ControlOnCore::TearDown();
    }
    // Which of the two the simulated input goes to.
    void UseOnline() { m_control = m_site->ControlWindow(); }
    void UseOffline() { m_control = m_offline->ControlWindow(); }
    std::int32_t IdOf(const wchar_t* name) {
        return Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
    }

    std::unique_ptr<fixtures::FrameControlSite> m_offline;
};

TEST_F(BothControlsOnCore, EachControlEditsItsOwnSideAndTheReleaseOfBothLeavesNothing) {
    Open(L"3", L"online-1");
    ASSERT_TRUE(WaitUntil([&] {
        return test::FindBelow(m_control, L"STATIC", L"All parameters have been read from the device.") &&
               test::Shown(test::FindBelow(m_control, L"SysTreeView32"));
    }));
    const std::wstring offlineProgId = ProgIdOf(L"2");
    ASSERT_EQ(offlineProgId, L"ZelmarOfflineUI.UICtrl");
    m_offline = Host(L"2", L"offline-1", offlineProgId);
    ASSERT_NE(m_offline, nullptr);

    // Online, the value reaches the transmitter.
    UseOnline();
    Navigate(L"Process Variables");
    const HWND online = EditOf(L"Pressure damping value");
    ASSERT_NE(online, nullptr);
    Type(online, L"2.5");
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 2.5f; }));

    // Offline, another value goes into the stored data set on OK, not to the device.
    UseOffline();
    ASSERT_TRUE(WaitUntil([&] { return test::Shown(test::FindBelow(m_control, L"SysTreeView32")); }));
    Navigate(L"Signal Condition");
    const HWND offline = EditOf(L"Pressure damping value");
    ASSERT_NE(offline, nullptr);
    const HWND apply = Button(L"Apply");
    OnFrame([&] { fixtures::TypeInto(offline, L"4.5"); });
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
    const HWND ok = Button(L"OK");
    OnFrame([&] {
        input::Click(ok);
        RunUntilIdle();
    });
    const fixtures::FrameContainerLog& container = m_frame->Container();
    EXPECT_TRUE(WaitUntil([&] {
        return !container.Calls(L"CloseActiveXControlRequest").empty() && !container.Calls(L"SaveRequest").empty();
    }));
    EXPECT_EQ(CommittedFloat(IdOf(L"pressureDampingValue")), 4.5f);
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);

    ReleaseControl(*m_offline);
    UseOnline();
    ReleaseAndExpectNothingLeft();
    EXPECT_EQ(fixtures::CanUnloadNow(fixtures::BuiltLibraryPath(kOfflineLibrary)), S_OK);
}

} // namespace
