// The offline control library as a frame uses it with this DTM (see
// ControlOnCore.h): it edits the stored data set, applied on OK.
#include "ControlOnCore.h"
#include "DeviceModel/ParameterTestDoubles.h"

namespace {

using test::FindBelow;
using test::Shown;

class OfflineControlOnCore : public test::ControlOnCore {
protected:
    OfflineControlOnCore() : ControlOnCore("libZelmarOfflineUI.so", L"ZelmarOfflineUI.UICtrl") {}

    void Open() {
        ControlOnCore::Open(L"2", L"offline-1");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    }
    std::int32_t IdOf(const wchar_t* name) {
        return Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
    }
    // Counted by the evaluation entry the test adds; it outlives the DTM.
    int m_evaluated = 0;
};

TEST_F(OfflineControlOnCore, AValueTypedIntoAParameterIsStoredWhenTheUserPressesOk) {
    Open();
    // This transmitter's parameters hold no evaluation entries; one on the
    // damping value makes its typed write announce itself with 120.
    const std::int32_t id = IdOf(L"pressureDampingValue");
    OnFrame([&] {
        Offline().GetPrimitiveParameter(id)->AddEvaluation(
            std::make_unique<test::CountingEvaluation>(m_evaluated, m_evaluated));
    });
    const HWND apply = Button(L"Apply");
    ASSERT_NE(apply, nullptr) << Dump();
    EXPECT_FALSE(Enabled(apply));
    Navigate(L"Signal Condition");
    const HWND damping = EditOf(L"Pressure damping value");
    ASSERT_NE(damping, nullptr) << Dump();
    const HWND view = CurrentView();
    OnFrame([&] { fixtures::TypeInto(damping, L"2.5"); });
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
    EXPECT_TRUE(WaitUntil([&] { return CurrentView() != view && !::IsWindow(damping); })) << "the view is built again";
    const HWND rebuilt = EditOf(L"Pressure damping value");
    EXPECT_EQ(TextOf(rebuilt), L"2.500") << "the rebuilt view shows the value of the edited set";

    const HWND ok = Button(L"OK");
    ASSERT_NE(ok, nullptr);
    OnFrame([&] {
        input::Click(ok);
        RunUntilIdle();
    });
    // OK hands the edits to the DTM's worker and asks the frame to close the control; the worker
    // applies them and asks the frame to save, while the data set stays locked for the control
    // until the frame releases it.
    const fixtures::FrameContainerLog& container = m_frame->Container();
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"CloseActiveXControlRequest").empty(); }));
    EXPECT_EQ(container.Calls(L"CloseActiveXControlRequest").front().first, L"offline-1");
    EXPECT_TRUE(WaitUntil([&] { return !container.Calls(L"SaveRequest").empty(); }));
    EXPECT_EQ(container.Calls(L"LockDataSet").size(), container.Calls(L"UnlockDataSet").size() + 1);
    EXPECT_EQ(CommittedFloat(id), 2.5f);
    // Nothing reached the device.
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);

    ReleaseAndExpectNothingLeft();
}

} // namespace
