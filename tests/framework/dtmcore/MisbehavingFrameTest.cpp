// A frame that misuses the offline control on this DTM (see ControlOnCore.h):
// calls in the wrong order, hostile function-call documents, a release in
// the middle of the user's work. Whatever the frame does, the DTM is left
// with no control, no lock and nothing of the control's windows.
#include "ControlOnCore.h"

namespace {

using test::FindBelow;
using test::Shown;

class MisbehavingFrame : public test::ControlOnCore {
protected:
    MisbehavingFrame() : ControlOnCore("libZelmarOfflineUI.so", L"ZelmarOfflineUI.UICtrl") {}

    void Open() {
        ControlOnCore::Open(L"2", L"offline-1");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    }
};

TEST_F(MisbehavingFrame, ASecondInitIsRefusedAndTheReleaseLeavesNothing) {
    Open();
    EXPECT_EQ(m_site->Init(L"offline-1", test::FunctionCall(L"2"), m_dtm.Get()), VARIANT_FALSE);
    EXPECT_EQ(m_site->Init(L"offline-2", test::FunctionCall(L"2"), m_dtm.Get()), VARIANT_FALSE);
    EXPECT_EQ(m_frame->Container().Calls(L"LockDataSet").size(), 1u);
    ReleaseAndExpectNothingLeft();
}

// The frame closes the control without asking it to prepare, with an edit
// pending: the control lets go of the DTM and its lock all the same.
TEST_F(MisbehavingFrame, AControlClosedWithoutPrepareToReleaseStillLetsGoOfTheDtm) {
    Open();
    Navigate(L"Signal Condition");
    const HWND damping = EditOf(L"Pressure damping value");
    ASSERT_NE(damping, nullptr) << Dump();
    OnFrame([&] { fixtures::TypeInto(damping, L"2.5"); });
    const HWND apply = Button(L"Apply");
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
    const HWND host = m_site->HostWindow();
    m_site->Close();
    OnFrame([&] {
        RunUntilIdle();
        EXPECT_FALSE(::IsWindow(host));
        EXPECT_FALSE(m_core->GetUIManager().HasOpenControls());
        EXPECT_FALSE(m_core->GetUIManager().IsControlRegistered(m_progId));
    });
    EXPECT_EQ(m_frame->Container().Calls(L"UnlockDataSet").size(), m_frame->Container().Calls(L"LockDataSet").size());
    // Its edit session was ended: the edit stays out of the stored set.
    const std::int32_t id = Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
    EXPECT_NE(CommittedFloat(id), 2.5f);
}

} // namespace
