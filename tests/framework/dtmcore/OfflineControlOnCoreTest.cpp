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
    EXPECT_TRUE(WaitUntil([&] { return CurrentView() != view && !::IsWindow(damping); }))
        << "the view is built again";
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

// What the engineer types into the stored data set is read by the one number
// rule and checked against the limits the device side has (the damping
// takes 0 to 60 s; a number its float would hold as zero is too small for
// it), and a text
// against what the parameter can hold: a refused entry stays in its field
// with the reason at its icon, and nothing is stored or made pending. The
// next entry taken in the field leaves no reason behind.
TEST_F(OfflineControlOnCore, ARefusedEntryStaysShownAndLeavesTheDataSetAsItWas) {
    Open();
    const std::int32_t damping = IdOf(L"pressureDampingValue");
    const HWND apply = Button(L"Apply");
    ASSERT_NE(apply, nullptr) << Dump();
    const wchar_t* const dampingRange = L"Numeric value must be within 0 and 60";
    const struct {
        const wchar_t* entry;
        const wchar_t* label;
        const wchar_t* typed;
        const wchar_t* reason; // a part of the icon's tooltip
    } refused[] = {
        {L"Signal Condition", L"Pressure damping value", L"2,5", L"use \".\" as the decimal separator"},
        {L"Signal Condition", L"Pressure damping value", L"1,000", L"use \".\" as the decimal separator"},
        {L"Signal Condition", L"Pressure damping value", L"-1", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"75", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"1e2", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"1e-50",
         L"too small for the device's floating-point format"},
        {L"Signal Condition", L"Pressure damping value", L"1e+50", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"-1e+50", dampingRange},
        {L"Signal Condition", L"Pressure damping value", L"0x10", L"not a valid floating number"},
        {L"Signal Condition", L"Pressure damping value", L"nan", L"not a valid floating number"},
        {L"Device Information", L"Tag", L"PT-\u00dc1\u00b0", L""},
        {L"Device Information", L"Tag", L"~{}", L""},
        {L"Device Information", L"Tag", L"\uff30\uff34", L""},
    };
    const float storedDamping = CommittedFloat(damping);
    std::wstring storedTag;
    OnFrame([&] { storedTag = Offline().GetParameter(2)->GetEngineeringValue(); });
    std::wstring refusal;
    for (const auto& c : refused) {
        const std::string shown = WideToUtf8(c.typed);
        Navigate(c.entry);
        const HWND field = EditOf(c.label);
        ASSERT_NE(field, nullptr) << shown << Dump();
        Type(field, c.typed);
        OnFrame([] { RunUntilIdle(); });
        const HWND now = EditOf(c.label);
        EXPECT_EQ(TextOf(now), c.typed) << shown << ": the refused text stays shown";
        refusal = IconTipOf(now);
        EXPECT_FALSE(refusal.empty()) << shown;
        EXPECT_NE(refusal.find(c.reason), std::wstring::npos) << shown << ": " << WideToUtf8(refusal);
        EXPECT_FALSE(Enabled(apply)) << shown << ": nothing pending";
        OnFrame([&] {
            EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), storedDamping) << shown;
            EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), storedTag) << shown;
        });
    }
    // Apply waits until no refused entry is left.
    Navigate(L"Device Information");
    Type(EditOf(L"Tag"), L"pt-1");
    OnFrame([] { RunUntilIdle(); });
    EXPECT_EQ(IconTipOf(EditOf(L"Tag")).find(refusal), std::wstring::npos)
        << "the refusal went with the entry taken";
    Navigate(L"Signal Condition");
    Type(EditOf(L"Pressure damping value"), L"60");
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); })) << "the upper limit is taken";
    OnFrame([&] {
        EXPECT_EQ(Offline().GetPrimitiveParameter(damping)->GetFloat(), 60.0f);
        EXPECT_EQ(Offline().GetParameter(2)->GetEngineeringValue(), L"PT-1    ");
    });

    ReleaseAndExpectNothingLeft();
}

} // namespace
