#pragma once
// A control library as a frame uses it with this DTM: loaded through the
// runtime by the ProgID the DTM names for one of its functions, hosted by
// the simulated frame and driven by simulated input, with the DTM made of
// the transmitter's parts and the simulated transmitter behind it. Every
// scenario ends with the frame's release of the control and then of the
// DTM, after which nothing of either may be left.
#include "TransmitterCoreOnFrame.h"
#include "fixtures/ControlInput.h"
#include "fixtures/FrameControlSite.h"
#include "fixtures/ServerChecks.h"
#include "platform/com/Activation.h"
#include "platform/fdt/IDtmActiveXInformation.h"
#include "platform/system/Clock.h"
#include "platform/windowing/ControlMessages.h"
#include "platform/windowing/GuiResources.h"
#include "platform/windowing/Painting.h"
#include "platform/windowing/WindowApi.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

namespace test {

using fixtures::FindBelow;
using fixtures::Shown;

inline std::wstring FunctionCall(const std::wstring& functionId) {
    return L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
           L"<FDTFunctionCall func:functionId='" +
           functionId + L"'/></FDT>";
}

inline std::size_t PixelsOf(HWND window, std::uint32_t argb) {
    const Canvas picture = RenderWindow(window);
    return static_cast<std::size_t>(std::ranges::count(picture.Pixels(), argb));
}

class ControlOnCore : public TransmitterCoreOnFrame {
protected:
    // The control library and the ProgID the DTM names for it.
    ControlOnCore(const char* library, const wchar_t* progId) : m_library(library), m_progId(progId) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TransmitterCoreOnFrame::SetUp());
        ASSERT_FALSE(Library().empty()) << "ZELMAR_TEST_BIN is not set";
        ASSERT_EQ(RegisterServer(Library()), S_OK);
    }
    void TearDown() override {
        StopVirtualClock();
        m_site.reset();
        TransmitterCoreOnFrame::TearDown();
    }
    std::wstring Library() const { return fixtures::BuiltLibraryPath(m_library); }

    // The frame asks the DTM which control serves the function and opens it
    // by that ProgID from its library.
    void Open(const std::wstring& function, const std::wstring& invokeId) {
        MakeDtm();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(SetCommunication(), L"TRUE");
        OnFrame([&] {
            m_userObjects = GetGuiResources(nullptr, GR_USEROBJECTS);
            m_gdiObjects = GetGuiResources(nullptr, GR_GDIOBJECTS);
        });
        const std::wstring progId = ProgIdOf(function);
        ASSERT_EQ(progId, m_progId);
        m_site = Host(function, invokeId, progId);
        ASSERT_NE(m_site, nullptr);
        m_control = m_site->ControlWindow();
    }
    // The frame hosts the control of the ProgID for the function; none when that fails.
    std::unique_ptr<fixtures::FrameControlSite>
    Host(const std::wstring& function, const std::wstring& invokeId, const std::wstring& progId) {
        auto site = std::make_unique<fixtures::FrameControlSite>(*m_frame);
        EXPECT_EQ(site->Open(progId), S_OK);
        EXPECT_FALSE(site->IsTestControl());
        if (site->Init(invokeId, FunctionCall(function), m_dtm.Get()) != VARIANT_TRUE) {
            ADD_FAILURE() << "Init of " << WideToUtf8(progId);
            return nullptr;
        }
        if (m_core)
            OnFrame([&] { EXPECT_TRUE(m_core->GetUIManager().IsControlRegistered(progId)); });
        return site;
    }
    // The frame releases a control: its windows are gone.
    void ReleaseControl(fixtures::FrameControlSite& site) {
        const HWND host = site.HostWindow();
        const HWND control = site.ControlWindow();
        EXPECT_EQ(site.PrepareToRelease(), VARIANT_TRUE);
        site.Close();
        OnFrame([&] {
            RunUntilIdle();
            EXPECT_FALSE(::IsWindow(control));
            EXPECT_FALSE(::IsWindow(host));
        });
    }

    // The DTM the frame works with, configured: by default this
    // transmitter's, made in the test.
    virtual void MakeDtm() { Start(); }
    // The frame lets go of the DTM; true once it is gone.
    virtual bool LetGoOfDtm() { return WaitUntilDestroyed(); }

    std::wstring ProgIdOf(const std::wstring& function) {
        std::wstring progId;
        OnFrame([&] {
            ComPtr<IDtmActiveXInformation> information;
            m_dtm->QueryInterface(IDtmActiveXInformation::kIid, reinterpret_cast<void**>(information.Put()));
            Bstr text;
            if (information &&
                SUCCEEDED(information->GetActiveXProgId(Bstr(FunctionCall(function)).Get(), text.Put())))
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
    // A button of the control's own, beside its views.
    HWND Button(const std::wstring& label) {
        HWND button = nullptr;
        OnFrame([&] { button = FindBelow(m_control, L"BUTTON", label); });
        return button;
    }
    bool Enabled(HWND window) {
        bool enabled = false;
        OnFrame([&] { enabled = ::IsWindowEnabled(window); });
        return enabled;
    }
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
    // The tooltip of the state icon before a field, as its view shows it; empty without one.
    std::wstring IconTipOf(HWND field) {
        std::wstring text;
        OnFrame([&] { text = fixtures::IconTip(field); });
        return text;
    }

    void Navigate(const std::wstring& label) {
        OnFrame([&] { ASSERT_TRUE(fixtures::Navigate(m_control, label)) << WideToUtf8(label); });
    }
    // Until the DTM has settled (no request left but a method's wait for the
    // user's answer, every notification delivered) and the frame's thread has
    // handled what the deliveries left for it, the replay of notifications
    // that came during an event among them. Checked on the frame's thread,
    // whose control alone asks the DTM for more meanwhile. On the test's
    // clock, time runs faster while the DTM waits for it. A DTM from its
    // library shows nothing of its work: there the device's quiet has to do.
    void Settle() {
        if (!m_core) {
            fixtures::AwaitQuietDevice([&] { OnFrame([] { RunUntilIdle(); }); },
                                       [&] { return m_transmitter.ReceivedCommands().size(); });
            return;
        }
        bool settled = false;
        for (int round = 0; round < 1000; ++round) {
            OnFrame([&] {
                RunUntilIdle();
                settled = m_core->IsSettled();
            });
            if (settled)
                break;
            if (m_clockScope)
                m_clock.Advance(kStep / 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(settled) << "the DTM kept working";
    }
    // Typed once what the DTM had to show reached the field, which would overwrite it or move its caret.
    void Type(HWND edit, const std::wstring& text) {
        Settle();
        OnFrame([&] { fixtures::TypeInto(edit, text); });
    }
    // A click on the button of the shown view, once it is there. The button
    // is found and pressed in one turn of the frame's thread, its press and
    // release handled together: a page that refreshes (a method's page of
    // dynamic values comes again each second) builds its buttons anew, and a
    // button found before or pressed across a refresh is gone when released.
    void Click(const std::wstring& label) {
        ASSERT_TRUE(WaitUntil([&] {
            const HWND button = FindBelow(CurrentView(), L"ZelmarFdtButton", label);
            if (!Shown(button) || !::IsWindowEnabled(button))
                return false;
            ::SendMessage(button, BM_CLICK, 0, 0);
            return true;
        })) << WideToUtf8(label);
        OnFrame([] { RunUntilIdle(); });
    }
    // Once the shown page holds the text, the user presses the button.
    void AnswerPage(const std::wstring& text, const std::wstring& button) {
        ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), text); }))
            << WideToUtf8(text) << Dump();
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
    // A test's clock that stood still until now runs on from its time.
    void UseVirtualClock() {
        if (!m_clockScope)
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
        ReleaseControl(*m_site);
        OnFrame([&] {
            EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), m_userObjects) << "windows, icons and hooks";
            EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), m_gdiObjects);
            if (m_core) {
                EXPECT_FALSE(m_core->GetUIManager().HasOpenControls());
                EXPECT_FALSE(m_core->GetUIManager().IsControlRegistered(m_progId));
            }
        });
        const fixtures::FrameContainerLog& container = m_frame->Container();
        EXPECT_EQ(container.Calls(L"LockDataSet").size(), container.Calls(L"UnlockDataSet").size());
        // A control the DTM still counted as open would be asked to close at its release.
        const std::size_t closeRequests = container.Calls(L"CloseActiveXControlRequest").size();
        // No timer of the control asks the device for anything any more.
        if (m_clockScope) {
            // A read the control asked before its release may still be on its way: it ends first.
            Settle();
            const std::size_t commands = m_transmitter.ReceivedCommands().size();
            Advance(12000);
            const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
            // Streamed, not joined: GCC's optimiser warns falsely of a string built by concatenation here.
            std::ostringstream after;
            for (std::size_t place = std::min(commands, sent.size()); place < sent.size(); ++place)
                after << ' ' << int{sent[place]};
            EXPECT_EQ(sent.size(), commands) << "commands sent after the release:" << after.str();
            StopVirtualClock();
        }
        // This release's own event: an earlier release's does not end the wait.
        const std::size_t prepared = m_frame->Events(L"OnPreparedToReleaseCommunication").size();
        EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
        EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", prepared + 1));
        m_frame->ReleaseEventsSink();
        EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
        EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
        EXPECT_EQ(container.Calls(L"CloseActiveXControlRequest").size(), closeRequests);
        EXPECT_TRUE(LetGoOfDtm());
        EXPECT_EQ(fixtures::CanUnloadNow(Library()), S_OK);
    }

    static constexpr std::uint64_t kStep = 500;
    const char* m_library;
    std::wstring m_progId;
    ManualClock m_clock{1000000};
    std::optional<ScopedClock> m_clockScope;
    std::jthread m_driver;
    std::unique_ptr<fixtures::FrameControlSite> m_site;
    HWND m_control = nullptr;
    DWORD m_userObjects = 0;
    DWORD m_gdiObjects = 0;
};

} // namespace test
