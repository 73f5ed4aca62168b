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

} // namespace
