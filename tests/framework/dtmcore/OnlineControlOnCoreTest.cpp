// The online control library as a frame uses it with this DTM (see
// ControlOnCore.h): it checks the device and uploads the online set first.
#include "ControlOnCore.h"

namespace {

using test::FindBelow;
using test::Shown;

constexpr const wchar_t* kAllRead = L"All parameters have been read from the device.";
// The live graphs draw their line in pure green.
constexpr std::uint32_t kGraphLine = 0xFF00FF00u;

class OnlineControlOnCore : public test::ControlOnCore {
protected:
    OnlineControlOnCore() : ControlOnCore("libZelmarOnlineUI.so", L"ZelmarOnlineUI.UICtrl") {}

    void Open() {
        ControlOnCore::Open(L"3", L"online-1");
        if (HasFatalFailure())
            return;
        // The progress of the check and upload, then the normal layout.
        ASSERT_TRUE(WaitUntil([&] {
            return FindBelow(m_control, L"STATIC", kAllRead) && Shown(FindBelow(m_control, L"SysTreeView32"));
        }));
    }
};

TEST_F(OnlineControlOnCore, ChecksTheDeviceThenAnEditTypedInTheControlReachesTheTransmitter) {
    Open();
    // The check asked the device who it is.
    EXPECT_EQ(Received(0), 1u);
    OnFrame([&] {
        const HWND progress = FindBelow(m_control, L"msctls_progress32");
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(Shown(::GetParent(progress))) << "the progress view made way for the layout";
    });

    Navigate(L"Process Variables");
    const HWND damping = EditOf(L"Pressure damping value");
    ASSERT_NE(damping, nullptr);
    // The view's parameters are read from the device as it opens.
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"0.500"; })) << WideToUtf8(TextOf(damping));
    Type(damping, L"2.5");
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 2.5f; }));
    EXPECT_GE(Received(34), 1u);
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"2.500"; })) << WideToUtf8(TextOf(damping));
    // A value the device refuses comes back to the control; the device keeps its own.
    Type(damping, L"75");
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"2.500"; })) << WideToUtf8(TextOf(damping));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);

    ReleaseAndExpectNothingLeft();
}

TEST_F(OnlineControlOnCore, TheCyclicRefreshAndThePrimaryValueGraphReadTheDeviceOnTheVirtualClock) {
    Open();
    UseVirtualClock();
    Navigate(L"Process Variables");
    const HWND pressure = EditOf(L"Pressure value");
    const HWND percent = EditOf(L"Percent of range");
    ASSERT_NE(pressure, nullptr);
    ASSERT_NE(percent, nullptr);
    // The first display reads the dynamic values as the cyclic read would, before its period: what the
    // device measures, and no default in its place.
    EXPECT_TRUE(WaitUntil([&] {
        return ::GetWindowText(pressure) == L"101.325" && ::GetWindowText(percent) == L"50.662";
    })) << WideToUtf8(TextOf(pressure))
        << " " << WideToUtf8(TextOf(percent));
    m_transmitter.SetFloatValue("pressureValue", 42.0f);
    // Nothing is read again before the period is over.
    Advance(1000);
    EXPECT_EQ(TextOf(pressure), L"101.325");
    Advance(10000);
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(pressure) == L"42.000"; })) << WideToUtf8(TextOf(pressure));

    Navigate(L"PV Chart");
    HWND graph = nullptr;
    OnFrame([&] { graph = FindBelow(CurrentView(), L"ZelmarGraph"); });
    ASSERT_NE(graph, nullptr);
    std::size_t line = 0;
    OnFrame([&] { line = test::PixelsOf(graph, kGraphLine); });
    EXPECT_EQ(line, 0u) << "nothing plotted yet";
    const std::size_t reads = Received(1) + Received(3);
    for (const float value : {10.0f, 90.0f, 30.0f, 60.0f}) {
        m_transmitter.SetFloatValue("pressureValue", value);
        Advance(2000);
    }
    // A poll whose value is still fresh is answered without the device.
    EXPECT_GE(Received(1) + Received(3), reads + 2);
    EXPECT_TRUE(WaitUntil([&] { return test::PixelsOf(graph, kGraphLine) > 0; })) << "the values are plotted";

    ReleaseAndExpectNothingLeft();
}

TEST_F(OnlineControlOnCore, ADeviceMethodStartedFromItsButtonIsAnsweredThroughItsPages) {
    Open();
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    // The method's start page and its confirmation, then the device is asked
    // and the result page follows.
    AnswerPage(L"Press OK to start.", L"OK");
    AnswerPage(L"will be reset", L"OK");
    EXPECT_TRUE(WaitUntil([&] { return Received(38) == 1u; }));
    AnswerPage(L"Command executed successfully.", L"OK");
    // The frame comes back as it was.
    EXPECT_TRUE(WaitUntil([&] {
        return Shown(FindBelow(m_control, L"SysTreeView32")) &&
               Shown(FindBelow(CurrentView(), L"ZelmarFdtButton", L"Reset configuration changed flag"));
    }));

    ReleaseAndExpectNothingLeft();
}

// The keyboard alone answers a method's pages: Tab stays on the page (never on
// the hidden tree or the disabled action area), Enter takes OK, Escape Cancel.
TEST_F(OnlineControlOnCore, TheKeyboardAloneAnswersAMethodsPages) {
    Open();
    Navigate(L"Return to Factory Settings");
    Click(L"Reset to factory trim");
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Press OK to start."); }))
        << Dump();
    OnFrame([&] {
        const HWND page = CurrentView();
        for (int tab = 0; tab < 4; ++tab) {
            const HWND focus = ::GetFocus();
            EXPECT_TRUE(::IsChild(page, focus) && ::IsWindowVisible(focus) && ::IsWindowEnabled(focus))
                << WideToUtf8(::GetClassName(focus)) << " after " << tab << " tabs";
            input::Tab();
        }
        input::Press(VK_RETURN);
    });
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Choose the trim to reset"); }))
        << Dump();
    OnFrame([] { input::Press(VK_ESCAPE); });
    // Cancelled: nothing is sent and the frame comes back.
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    EXPECT_EQ(Received(138), 0u);

    ReleaseAndExpectNothingLeft();
}

// A method page that asks for a value: what the user types there reaches the transmitter.
TEST_F(OnlineControlOnCore, AValueTypedIntoAMethodPageReachesTheTransmitter) {
    Open();
    Navigate(L"Sensor Trim");
    Click(L"Lower sensor trim");
    AnswerPage(L"Press OK to start.", L"OK");
    AnswerPage(L"Remove the loop from automatic control.", L"OK");
    AnswerPage(L"This will affect the sensor calibration.", L"OK");
    AnswerPage(L"Apply the lower trim pressure and press OK when it is stable.", L"OK");
    AnswerPage(L"Enter the applied pressure.", L"OK");
    AnswerPage(L"The trim point is taken from the applied pressure.", L"OK");
    // The proposed trim point is the applied pressure; the user changes it.
    const std::wstring confirm = L"Confirm or change the lower trim point.";
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), confirm); })) << Dump();
    HWND entry = nullptr;
    OnFrame([&] { entry = FindBelow(CurrentView(), L"ZelmarFdtEdit"); });
    ASSERT_NE(entry, nullptr);
    // The Enter that confirms the value takes the page's OK, as in a dialog.
    Type(entry, L"0.125");
    EXPECT_TRUE(WaitUntil([&] { return Received(131) == 1u; }));
    EXPECT_FLOAT_EQ(m_transmitter.FloatValue("sensor_lower_trim_point"), 0.125f);
    // The method ends by itself after its closing note; the frame comes back.
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); }));

    ReleaseAndExpectNothingLeft();
}

} // namespace
