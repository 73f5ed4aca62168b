// The online control library as a frame uses it with this DTM: loaded
// through the runtime by the ProgID the DTM names for its online function,
// hosted by the simulated frame and driven by simulated input, with the DTM
// made of the transmitter's parts and the simulated transmitter behind it.
// Every scenario ends with the frame's release of the control and then of
// the DTM, after which nothing of either may be left.
#include "TransmitterCoreOnFrame.h"
#include "fixtures/ControlInput.h"
#include "fixtures/FrameControlSite.h"
#include "fixtures/ServerChecks.h"
#include "platform/com/Activation.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/system/Clock.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/Painting.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using fixtures::FindBelow;
using fixtures::Shown;

constexpr const char* kLibrary = "libZelmarOnlineUI.so";
constexpr const wchar_t* kAllRead = L"All parameters have been read from the device.";
// The live graphs draw their line in pure green.
constexpr std::uint32_t kGraphLine = 0xFF00FF00u;

std::wstring FunctionCall(const std::wstring& functionId) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           functionId + L"'/></FDT>";
}

std::size_t PixelsOf(HWND window, std::uint32_t argb) {
    const Canvas picture = RenderWindow(window);
    return static_cast<std::size_t>(std::ranges::count(picture.Pixels(), argb));
}

class OnlineControlOnCore : public test::TransmitterCoreOnFrame {
protected:
    void SetUp() override {
        TransmitterCoreOnFrame::SetUp();
        ASSERT_FALSE(Library().empty()) << "ZELMAR_TEST_BIN is not set";
        ASSERT_EQ(RegisterServer(Library()), S_OK);
    }
    void TearDown() override {
        StopVirtualClock();
        m_site.reset();
        TransmitterCoreOnFrame::TearDown();
    }
    static std::wstring Library() { return fixtures::BuiltLibraryPath(kLibrary); }

    // The frame asks the DTM which control serves the online function and
    // opens it; the control checks the device and uploads the online set first.
    void Open() {
        Start();
        ASSERT_EQ(SetCommunication(), L"TRUE");
        OnFrame([&] {
            m_userObjects = GetGuiResources(nullptr, GR_USEROBJECTS);
            m_gdiObjects = GetGuiResources(nullptr, GR_GDIOBJECTS);
        });
        const std::wstring progId = OnlineProgId();
        ASSERT_EQ(progId, L"ZelmarOnlineUI.UICtrl");
        m_site = std::make_unique<fixtures::FrameControlSite>(*m_frame);
        ASSERT_EQ(m_site->Open(progId), S_OK);
        ASSERT_FALSE(m_site->IsTestControl());
        ASSERT_EQ(m_site->Init(L"online-1", FunctionCall(L"3"), m_dtm.Get()), VARIANT_TRUE);
        m_control = m_site->ControlWindow();
        OnFrame([&] { EXPECT_TRUE(m_core->GetUIManager().IsControlRegistered(progId)); });
        // The progress of the check and upload, then the normal layout.
        ASSERT_TRUE(WaitUntil([&] {
            return FindBelow(m_control, L"STATIC", kAllRead) && Shown(FindBelow(m_control, L"SysTreeView32"));
        }));
    }

    std::wstring OnlineProgId() {
        std::wstring progId;
        OnFrame([&] {
            ComPtr<IDtmActiveXInformation> information;
            m_dtm->QueryInterface(IDtmActiveXInformation::kIid, reinterpret_cast<void**>(information.Put()));
            Bstr text;
            if (information &&
                SUCCEEDED(information->GetActiveXProgId(Bstr(FunctionCall(L"3")).Get(), text.Put())))
                progId = text.Get() ? text.Str() : L"";
        });
        return progId;
    }

    // Runs the frame's messages until the check holds there; what arrives
    // from the DTM's threads gets a bounded time.
    bool WaitUntil(const std::function<bool()>& check) {
        bool holds = false;
        for (int round = 0; round < 1000 && !holds; ++round) {
            OnFrame([&] {
                RunUntilIdle();
                holds = check();
            });
            if (!holds)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return holds;
    }

    HWND CurrentView() { return fixtures::ShownView(m_control); }
    // The edit of the shown view beside the label.
    HWND EditOf(const std::wstring& label) {
        HWND edit = nullptr;
        OnFrame([&] { edit = fixtures::EditBeside(CurrentView(), label); });
        return edit;
    }
    std::wstring TextOf(HWND window) {
        std::wstring text;
        OnFrame([&] { text = ::GetWindowText(window); });
        return text;
    }

    void Navigate(const std::wstring& label) {
        OnFrame([&] { ASSERT_TRUE(fixtures::Navigate(m_control, label)) << WideToUtf8(label); });
    }
    // Typed once the reads the view asked for are answered, which would overwrite it.
    void Type(HWND edit, const std::wstring& text) {
        fixtures::AwaitQuietDevice([&] { OnFrame([] { RunUntilIdle(); }); },
                                   [&] { return m_transmitter.ReceivedCommands().size(); });
        OnFrame([&] { fixtures::TypeInto(edit, text); });
    }
    // A click on the button of the shown view, once it is there.
    void Click(const std::wstring& label) {
        HWND button = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            button = FindBelow(CurrentView(), L"ZelmarFdtButton", label);
            return Shown(button) && ::IsWindowEnabled(button);
        })) << WideToUtf8(label);
        OnFrame([&] {
            input::Click(button);
            RunUntilIdle();
        });
    }
    // Once the shown page holds the text, the user presses the button.
    void AnswerPage(const std::wstring& text, const std::wstring& button) {
        ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), text); })) << WideToUtf8(text) << Dump();
        Click(button);
    }
    // What the shown view holds, for a failure message.
    std::string Dump() {
        std::string out;
        OnFrame([&] {
            const HWND view = CurrentView();
            for (HWND child = view ? ::GetWindow(view, GW_CHILD) : nullptr; child;
                 child = ::GetWindow(child, GW_HWNDNEXT))
                out += "\n[" + WideToUtf8(::GetClassName(child)) + "] " + WideToUtf8(::GetWindowText(child));
        });
        return out;
    }
    std::size_t Received(std::uint8_t command) {
        const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
        return static_cast<std::size_t>(std::ranges::count(commands, command));
    }

    // From here on time is the test's: it runs on as the test goes (the
    // frame's thread may pause on it) and jumps when the test advances it.
    void UseVirtualClock() {
        m_clockScope.emplace(m_clock);
        m_driver = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                m_clock.Advance(1);
            }
        });
    }
    void StopVirtualClock() {
        m_driver = {};
        m_clockScope.reset();
    }
    // Moves the virtual clock in steps, letting the frame and the DTM's
    // threads finish what each step started.
    void Advance(std::uint64_t milliseconds) {
        for (std::uint64_t done = 0; done < milliseconds; done += kStep) {
            m_clock.Advance(kStep);
            const std::size_t before = m_transmitter.ReceivedCommands().size();
            WaitUntil([] { return true; });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (m_transmitter.ReceivedCommands().size() != before)
                WaitUntil([] { return true; });
        }
    }

    // The frame releases the control, then the DTM: no window, hook or
    // drawing object of the control stays, the DTM holds no control and no
    // lock, and the library may be unloaded.
    void ReleaseAndExpectNothingLeft() {
        const HWND host = m_site->HostWindow();
        EXPECT_EQ(m_site->PrepareToRelease(), VARIANT_TRUE);
        m_site->Close();
        OnFrame([&] {
            RunUntilIdle();
            EXPECT_FALSE(::IsWindow(m_control));
            EXPECT_FALSE(::IsWindow(host));
            EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), m_userObjects) << "windows, icons and hooks";
            EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), m_gdiObjects);
            EXPECT_FALSE(m_core->GetUIManager().HasOpenControls());
            EXPECT_FALSE(m_core->GetUIManager().IsControlRegistered(L"ZelmarOnlineUI.UICtrl"));
        });
        EXPECT_EQ(m_frame->Container().Calls(L"LockDataSet").size(),
                  m_frame->Container().Calls(L"UnlockDataSet").size());
        // No timer of the control asks the device for anything any more.
        if (m_clockScope) {
            const std::size_t commands = m_transmitter.ReceivedCommands().size();
            Advance(12000);
            EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands);
            StopVirtualClock();
        }
        EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        EXPECT_TRUE(WaitForEvent(L"OnPreparedToReleaseCommunication"));
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
        EXPECT_TRUE(WaitUntilDestroyed());
        EXPECT_EQ(fixtures::CanUnloadNow(Library()), S_OK);
    }

    static constexpr std::uint64_t kStep = 500;
    ManualClock m_clock{1000000};
    std::optional<ScopedClock> m_clockScope;
    std::jthread m_driver;
    std::unique_ptr<fixtures::FrameControlSite> m_site;
    HWND m_control = nullptr;
    DWORD m_userObjects = 0;
    DWORD m_gdiObjects = 0;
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
    ASSERT_NE(pressure, nullptr);
    m_transmitter.SetFloatValue("pressureValue", 42.0f);
    // Nothing is read again before the period is over.
    Advance(1000);
    EXPECT_EQ(TextOf(pressure), L"0.000");
    Advance(10000);
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(pressure) == L"42.000"; })) << WideToUtf8(TextOf(pressure));

    Navigate(L"PV Chart");
    HWND graph = nullptr;
    OnFrame([&] { graph = FindBelow(CurrentView(), L"ZelmarGraph"); });
    ASSERT_NE(graph, nullptr);
    std::size_t line = 0;
    OnFrame([&] { line = PixelsOf(graph, kGraphLine); });
    EXPECT_EQ(line, 0u) << "nothing plotted yet";
    const std::size_t reads = Received(1) + Received(3);
    for (const float value : {10.0f, 90.0f, 30.0f, 60.0f}) {
        m_transmitter.SetFloatValue("pressureValue", value);
        Advance(2000);
    }
    // A poll whose value is still fresh is answered without the device.
    EXPECT_GE(Received(1) + Received(3), reads + 2);
    EXPECT_TRUE(WaitUntil([&] { return PixelsOf(graph, kGraphLine) > 0; })) << "the values are plotted";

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
    Type(entry, L"0.125");
    Click(L"OK");
    EXPECT_TRUE(WaitUntil([&] { return Received(131) == 1u; }));
    EXPECT_FLOAT_EQ(m_transmitter.FloatValue("sensor_lower_trim_point"), 0.125f);
    // The method ends by itself after its closing note; the frame comes back.
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); }));

    ReleaseAndExpectNothingLeft();
}

} // namespace
