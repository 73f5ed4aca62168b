// The online control library as a frame uses it with this DTM (see
// ControlOnCore.h): it checks the device and uploads the online set first.
#include "ControlOnCore.h"
#include "fixtures/LayoutCheck.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/windowing/controls/EditControl.h"
#include "platform/windowing/controls/StatusBarControl.h"
#include "platform/windowing/controls/TreeViewControl.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

using namespace std::chrono_literals;
using test::FindBelow;
using test::Shown;

constexpr const wchar_t* kAllRead = L"All parameters have been read from the device.";
constexpr std::uint8_t kWriteDamping = 34;
constexpr std::uint8_t kReadDeviceInfo = 15; // reads the range values and the damping
// The live graphs draw their line in pure green.
constexpr std::uint32_t kGraphLine = 0xFF00FF00u;

class OnlineControlOnCore : public test::ControlOnCore {
protected:
    OnlineControlOnCore() : ControlOnCore("libZelmarOnlineUI.so", L"ZelmarOnlineUI.UICtrl") {}

    // Every pane of the control's status bar, joined; on the frame's thread
    // (inside WaitUntil's check).
    std::wstring StatusText() {
        std::wstring text;
        const StatusBarControl bar(FindBelow(m_control, kStatusBarClass));
        for (int pane = 0; pane < 16; ++pane)
            text += bar.GetText(pane) + L"|";
        return text;
    }
    // The status bar shows the text; a pane it shows cut at the control's size fails the test.
    bool StatusShows(const std::wstring& text) {
        if (StatusText().find(text) == std::wstring::npos)
            return false;
        for (const std::wstring& fault : fixtures::LayoutFaults(m_control))
            if (fault.find(L"status bar") != std::wstring::npos)
                ADD_FAILURE() << WideToUtf8(fault);
        return true;
    }
    // The damping field of the process variables once the device's value is shown; null otherwise.
    HWND OpenDamping() {
        Open();
        Navigate(L"Process Variables");
        const HWND damping = EditOf(L"Pressure damping value");
        const bool shown = damping && WaitUntil([&] { return ::GetWindowText(damping) == L"0.500"; });
        return shown ? damping : nullptr;
    }
    std::string ShownStatus() {
        std::wstring text;
        OnFrame([&] { text = StatusText(); });
        return WideToUtf8(text);
    }
    // What `read` takes from the online set's parameter, under the set's lock, on the frame's thread.
    template <class Read> auto Online(const wchar_t* name, Read read) {
        decltype(read(std::declval<CPrimitiveParameter&>())) value{};
        OnFrame([&] {
            const std::int32_t id = Model()->GetCommonServices()->GetLookupService()->GetIDForName(name);
            IVirtualMemory* online = Model()->GetParameters()->GetMemory(2);
            // A read-back on the worker may still be storing the device's answer.
            std::optional<CriticalSectionGuard> guard;
            if (CRITICAL_SECTION* lock = online->GetLock())
                guard.emplace(*lock);
            value = read(*online->GetPrimitiveParameter(id));
        });
        return value;
    }
    float OnlineDamping() {
        return Online(L"pressureDampingValue", [](CPrimitiveParameter& value) { return value.GetFloat(); });
    }
    fixtures::Bytes OnlineUnit() {
        return Online(L"pressureUnits", [](CPrimitiveParameter& value) {
            const BYTE* bytes = value.GetRawValue();
            return fixtures::Bytes(bytes, bytes + 1);
        });
    }
    // The pressure unit's box in the shown view; null when there is none.
    HWND UnitBox() {
        HWND unit = nullptr;
        OnFrame([&] {
            bool labelSeen = false;
            for (HWND child = ::GetWindow(CurrentView(), GW_CHILD); child && !unit;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                labelSeen = labelSeen || ::GetWindowText(child) == L"Pressure value unit";
                if (labelSeen && ::GetClassName(child) == L"ZelmarFdtComboBox")
                    unit = child;
            }
        });
        return unit;
    }

    // A call of the DTM's IParameterAccess on the frame's thread, as a control makes it.
    std::wstring Access(const std::function<HRESULT(IParameterAccess&, VARIANT_BOOL*)>& call) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return call(*ComPtr<IDtm>(&dtm).As<IParameterAccess>().Get(), result);
        });
    }
    std::wstring Upload(const std::wstring& invokeId) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(invokeId).Get(),
                                                                               Bstr(L"").Get(), result);
        });
    }
    // The field beside the label in the shown view of another control.
    HWND EditIn(HWND control, const std::wstring& label) {
        HWND edit = nullptr;
        OnFrame([&] { edit = fixtures::EditBeside(fixtures::ShownView(control), label); });
        return edit;
    }

    // The installed settings, whose reply time-out bounds a device out of reach.
    void InstallReplyTimeOut() {
        std::filesystem::copy_file(std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/XML/DTMSettings.xml",
                                   m_install.Path() / "XML/DTMSettings.xml",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The virtual clock moves on until the DTM has given up on a device out
    // of reach: nothing left to do, no connection; then what it told is shown.
    void AdvanceUntilTheDtmHasGivenUp() {
        for (int second = 0; second < 600 && !(m_core->IsSettled() && !TransmitterCoreOnFrame::Online());
             ++second)
            Advance(1000);
        Settle();
    }

    // A window of another kind whose method waits on its start page: the
    // worker is held until the test answers that page.
    fixtures::ScriptedUserInterface& HoldTheWorker() {
        fixtures::ScriptedUserInterface& holder = UserInterface(L"Test.Holder");
        EXPECT_EQ(FromInterface([&] { return holder.Register(L"holder-1", VARIANT_FALSE); }), L"TRUE");
        const std::wstring start = GetLanguageText(L"METHOD_START_SCREEN_NOTE");
        holder.AnswerPagesWith([start](const std::wstring& page) {
            return page.find(start) != std::wstring::npos ? std::wstring() : std::wstring(L"click ok");
        });
        EXPECT_EQ(FromInterface([&] { return holder.CallMethod(L"leave_trim_mode"); }), L"TRUE");
        EXPECT_TRUE(WaitUntil([&] { return !Notifications(L"Test.Holder", 5000, 5000).empty(); }));
        return holder;
    }
    // The reset of the configuration-changed flag answered page by page to
    // its end, its command sent once, and the window showing its views again.
    void AnswerTheFlagsResetToItsEnd() {
        AnswerPage(L"Press OK to start.", L"OK");
        AnswerPage(L"will be reset", L"OK");
        EXPECT_TRUE(WaitUntil([&] { return Received(38) == 1u; }));
        AnswerPage(L"Command executed successfully.", L"OK");
        const HWND close = Button(L"Close");
        EXPECT_TRUE(WaitUntil([&] {
            return Shown(FindBelow(m_control, L"SysTreeView32")) && ::IsWindowEnabled(close);
        })) << Dump();
    }
    // The frame's upload is answered, and the release leaves nothing behind.
    void UploadIsAnsweredAndNothingIsLeft() {
        ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
        EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");
        OnFrame([&] { m_interfaces.clear(); });
        ReleaseAndExpectNothingLeft();
    }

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
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"0.500"; }))
        << WideToUtf8(TextOf(damping));
    Type(damping, L"2.5");
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 2.5f; }));
    EXPECT_GE(Received(34), 1u);
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"2.500"; }))
        << WideToUtf8(TextOf(damping));
    // A value beyond the device's range is refused before anything is sent; it stays in the field.
    const std::size_t writes = Received(34);
    Type(damping, L"75");
    OnFrame([] { RunUntilIdle(); });
    EXPECT_EQ(TextOf(damping), L"75");
    EXPECT_EQ(Received(34), writes);
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);

    ReleaseAndExpectNothingLeft();
}

// The engineer puts the caret behind the damping's "0.500" as the frame asks
// for an upload; its refresh brings the same text and leaves the caret there,
// so five Backspaces and a new value replace the old one.
TEST_F(OnlineControlOnCore, AnUploadWhileTheEngineerEditsLeavesTheCaretWhereItWas) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    Settle();
    OnFrame([&] {
        input::Click(damping);
        input::Press(VK_END);
    });
    const std::size_t reads = m_transmitter.ReceivedCommands().size();
    EXPECT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                  return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(L"U-1").Get(),
                                                                                     Bstr(L"").Get(), result);
              }),
              L"TRUE");
    Settle();
    EXPECT_GT(m_transmitter.ReceivedCommands().size(), reads) << "the upload read the device";
    OnFrame([&] {
        EXPECT_EQ(::GetFocus(), damping);
        DWORD from = 0;
        DWORD to = 0;
        ::SendMessage(damping, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(std::pair(from, to), std::pair(DWORD{5}, DWORD{5}));
        for (int press = 0; press < 5; ++press)
            input::Press(VK_BACK);
        input::Type(L"7.5");
        EXPECT_EQ(::GetWindowText(damping), L"7.5");
        input::Press(VK_RETURN);
    });
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 7.5f; }));
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"7.500"; }))
        << WideToUtf8(TextOf(damping));

    ReleaseAndExpectNothingLeft();
}

// The device's refusal is shown where the engineer looks: the status bar and
// the field, which keeps the typed text; the online set keeps the device's
// value. A later write the device takes ends what the status bar said.
TEST_F(OnlineControlOnCore, ARefusalOfTheDeviceIsShownAndTheTypedTextStays) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    m_transmitter.SetWriteProtected(true);
    Type(damping, L"3.5");
    EXPECT_TRUE(WaitUntil([&] { return StatusShows(L"In write protect mode"); })) << ShownStatus();
    OnFrame([] { RunUntilIdle(); });
    EXPECT_EQ(TextOf(damping), L"3.5");
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);
    EXPECT_EQ(OnlineDamping(), 0.5f) << "the online set holds what the device holds";

    m_transmitter.SetWriteProtected(false);
    Type(damping, L"3.5");
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 3.5f; }));
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"3.500"; }))
        << WideToUtf8(TextOf(damping));
    EXPECT_TRUE(WaitUntil([&] { return !StatusShows(L"In write protect mode"); })) << ShownStatus();

    ReleaseAndExpectNothingLeft();
}

// After the device refused a value, the engineer types one the field itself
// refuses: that entry keeps its own mark when the view's reads come back,
// and the status bar no longer tells of the write the device refused.
TEST_F(OnlineControlOnCore, AnEntryAfterADeviceRefusalKeepsItsOwnMarkAndEndsWhatTheStatusBarSaid) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    const HWND upper = EditOf(L"Upper range value");
    ASSERT_NE(upper, nullptr);
    m_transmitter.SetWriteProtected(true);
    const struct {
        const char* name;
        HWND field;
        const wchar_t* refusedByTheDevice;
        const wchar_t* refusedByTheField;
        const wchar_t* fieldReason;
    } cases[] = {
        {"damping", damping, L"4.5", L"75", L"must be within 0 and 60"},
        {"upper range value", upper, L"-0", L"1e-50", L"too small for the device's floating-point format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type(c.field, c.refusedByTheDevice);
        ASSERT_TRUE(WaitUntil([&] { return StatusShows(L"In write protect mode"); })) << ShownStatus();
        Type(c.field, c.refusedByTheField);
        Settle();
        EXPECT_EQ(TextOf(c.field), c.refusedByTheField);
        EXPECT_NE(IconTipOf(c.field).find(c.fieldReason), std::wstring::npos)
            << WideToUtf8(IconTipOf(c.field));
        EXPECT_FALSE(StatusShows(L"In write protect mode")) << ShownStatus();
    }
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);

    ReleaseAndExpectNothingLeft();
}

// Each refusal the device may answer a typed value with is told in the status
// bar, whole at the control's size (StatusShows fails on a cut pane): every
// refusal of the damping's command and of the range values' command.
TEST_F(OnlineControlOnCore, EachRefusalOfATypedValueIsToldWholeInTheStatusBar) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    const HWND upper = EditOf(L"Upper range value");
    ASSERT_NE(upper, nullptr);
    const struct {
        std::uint8_t command;
        std::uint8_t code;
        const wchar_t* key;      // the description's language key
        bool moreStatus = false; // the refusal's reply asks for the more-status read, which passes
    } refusals[] = {
        {34, 3, L"passed_parameter_too_large"},
        {34, 4, L"passed_parameter_too_small"},
        {34, 5, L"too_few_data_bytes_recieved"},
        {34, 6, L"xmtr_specific_command_error"},
        {34, 7, L"in_write_protect_mode"},
        {34, 16, L"access_restricted"},
        {35, 2, L"invalid_selection"},
        {35, 9, L"lower_range_value_too_high"},
        {35, 10, L"lower_range_value_too_low"},
        {35, 11, L"upper_range_value_too_high"},
        {35, 12, L"upper_range_value_too_low"},
        {35, 13, L"URV_and_LRV_out_of_limits"},
        {35, 14, L"span_too_small"},
        {35, 16, L"access_restricted"},
        {34, 7, L"in_write_protect_mode", true},
        {35, 16, L"access_restricted", true},
    };
    int round = 0;
    for (const auto& refusal : refusals) {
        const std::wstring description = GetLanguageText(refusal.key);
        SCOPED_TRACE(WideToUtf8(description));
        m_transmitter.SetMoreStatusAvailable(refusal.moreStatus);
        m_transmitter.AnswerResponseCodeTo(refusal.command, refusal.code, 1);
        // Each round types a new value, so that each is an edit.
        Type(refusal.command == 34 ? damping : upper, std::to_wstring(10 + ++round));
        EXPECT_TRUE(WaitUntil([&] { return StatusShows(L"Not taken: " + description); })) << ShownStatus();
    }

    ReleaseAndExpectNothingLeft();
}

// A zero typed with a sign reaches the device, the online set and the field
// as plain zero.
TEST_F(OnlineControlOnCore, AZeroTypedWithASignIsWrittenAndShownAsZero) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    for (const wchar_t* typed : {L"-0", L"-0.0"}) {
        SCOPED_TRACE(WideToUtf8(typed));
        Type(damping, L"2.5");
        ASSERT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 2.5f; }));
        ASSERT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"2.500"; }))
            << WideToUtf8(TextOf(damping));
        Type(damping, typed);
        EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 0.0f; }));
        EXPECT_FALSE(std::signbit(m_transmitter.FloatValue("pressureDampingValue")));
        EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"0.000"; }))
            << WideToUtf8(TextOf(damping));
        EXPECT_FALSE(std::signbit(OnlineDamping()));
    }

    ReleaseAndExpectNothingLeft();
}

// A write cancelled before it was sent (CancelParameterWrites, or edit action
// 7) is told as cancelled: the connection is shown as it is, the field shows
// what the device holds, and its mark says why.
TEST_F(OnlineControlOnCore, AWriteCancelledBeforeItWasSentIsToldAsCancelledAndTheConnectionStays) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    const struct {
        const char* name;
        std::function<HRESULT(IParameterAccess&, VARIANT_BOOL*)> cancel;
    } cancels[] = {
        {"CancelParameterWrites",
         [](IParameterAccess& access, VARIANT_BOOL* done) {
             return access.CancelParameterWrites(Bstr(L"").Get(), VARIANT_TRUE, done);
         }},
        {"edit action 7",
         [](IParameterAccess& access, VARIANT_BOOL* done) {
             return access.ManageEditSession(2, 7, Bstr(L"").Get(), done);
         }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        Settle();
        ASSERT_TRUE(StatusShows(L"Connected")) << ShownStatus();
        // A slow upload holds the worker: the write typed meanwhile waits behind it.
        m_transmitter.SetDelay(300ms);
        const std::size_t commands = m_transmitter.ReceivedCommands().size();
        ASSERT_EQ(Upload(L"U-" + std::to_wstring(&c - cancels)), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return m_transmitter.ReceivedCommands().size() > commands; }));
        OnFrame([&] { fixtures::TypeInto(damping, L"3.5"); });
        EXPECT_EQ(Access(c.cancel), L"TRUE");
        EXPECT_TRUE(WaitUntil([&] { return StatusShows(L"Not sent: the write was cancelled."); }))
            << ShownStatus();
        EXPECT_FALSE(StatusShows(L"Connection lost")) << ShownStatus();
        EXPECT_FALSE(StatusShows(L"Disconnected")) << ShownStatus();
        EXPECT_EQ(TextOf(damping), L"0.500");
        EXPECT_NE(IconTipOf(damping).find(L"cancelled"), std::wstring::npos)
            << WideToUtf8(IconTipOf(damping));
        m_transmitter.SetDelay(0ms);
        Settle();
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);
        EXPECT_EQ(Received(34), 0u);
    }

    ReleaseAndExpectNothingLeft();
}

// A write typed while an upload holds the worker (its first command on its
// way) is dropped at the release of the communication: the window says
// that it was not sent because the communication was released. The release
// stops the upload too, which then ends failed for it, and the window shows
// that last. The field shows the device's value, which the release left
// not available.
TEST_F(OnlineControlOnCore, AWriteDroppedAtTheReleaseIsToldAsNotSentForTheRelease) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    Settle();
    m_frame->HoldNextAnswerTo(0);
    ASSERT_EQ(Upload(L"U-1"), L"TRUE");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer());
    OnFrame([&] { fixtures::TypeInto(damping, L"3.5"); });
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_TRUE(WaitUntil([&] { return StatusShows(GetLanguageText(L"ONLINEUI_STATUS_WRITE_RELEASED")); }))
        << ShownStatus();
    m_frame->DeliverHeldAnswer();
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    Settle();
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnUploadFinished", 1));
    const std::vector<fixtures::FrameEvent> finished = m_frame->Events(L"OnUploadFinished");
    EXPECT_TRUE(!finished.empty() && finished.back().second == L"false");
    Settle();
    EXPECT_TRUE(
        StatusShows(GetLanguageText(L"TRANSFER_UPLOAD_FAILED") + L" " + ::TextOf(FailureCause::Released)))
        << ShownStatus();
    EXPECT_TRUE(StatusShows(L"Disconnected")) << ShownStatus();
    EXPECT_EQ(TextOf(damping), L"0.500");
    EXPECT_EQ(IconTipOf(damping), L"Value is not available!");
    EXPECT_EQ(Received(kWriteDamping), 0u);
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);

    ASSERT_EQ(SetCommunication(), L"TRUE");
    ReleaseAndExpectNothingLeft();
}

// A control closed while the consistency upload ran cancels it: a method
// running on the checked device meanwhile keeps its device and runs to its end.
TEST_F(OnlineControlOnCore, CancellingTheConsistencyUploadLeavesARunningMethodItsDevice) {
    Open();
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    AnswerPage(L"Press OK to start.", L"OK");
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"will be reset"); })) << Dump();
    EXPECT_EQ(Access([](IParameterAccess& access, VARIANT_BOOL* accepted) {
                  return access.ManageEditSession(2, 1, Bstr(L"CancelConsistencyUpload").Get(), accepted);
              }),
              L"FALSE");
    AnswerPage(L"will be reset", L"OK");
    EXPECT_TRUE(WaitUntil([&] { return Received(38) == 1u; }));
    AnswerPage(L"Command executed successfully.", L"OK");
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); }));

    ReleaseAndExpectNothingLeft();
}

// Two online windows: the device refuses what the first one wrote. The
// second, which wrote nothing, shows the device's value and no refusal.
TEST_F(OnlineControlOnCore, AWindowThatWroteNothingShowsTheDevicesValueAndNoRefusalOfItsOwn) {
    Open();
    std::unique_ptr<fixtures::FrameControlSite> second = Host(L"3", L"online-2", m_progId);
    ASSERT_NE(second, nullptr);
    const HWND other = second->ControlWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(other, L"SysTreeView32")); }));
    // Each window reads the view's values as it opens it.
    Navigate(L"Process Variables");
    Settle();
    OnFrame([&] { ASSERT_TRUE(fixtures::Navigate(other, L"Process Variables")); });
    Settle();
    const HWND upper = EditOf(L"Upper range value");
    const HWND otherUpper = EditIn(other, L"Upper range value");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(otherUpper, nullptr);
    const std::wstring held = TextOf(upper);
    ASSERT_TRUE(WaitUntil([&] { return ::GetWindowText(otherUpper) == held; }))
        << WideToUtf8(held) << " " << WideToUtf8(TextOf(otherUpper));
    m_transmitter.SetWriteProtected(true);
    Type(upper, L"7");
    ASSERT_TRUE(WaitUntil([&] { return StatusShows(L"In write protect mode"); })) << ShownStatus();
    Settle();
    EXPECT_EQ(TextOf(upper), L"7") << "the window that wrote keeps its refused entry";
    EXPECT_EQ(TextOf(otherUpper), held);
    EXPECT_EQ(IconTipOf(otherUpper), L"");
    EXPECT_TRUE(Enabled(otherUpper));
    m_transmitter.SetWriteProtected(false);

    ReleaseControl(*second);
    second.reset();
    ReleaseAndExpectNothingLeft();
}

// The device answers a write with "set to nearest possible value" but
// without the value it set, or takes it and cuts its reply short: the
// outcome is unknown, and the field's mark, the status bar and the frame
// (once) say so; the field shows the value read back.
TEST_F(OnlineControlOnCore, AWriteReplyWithoutTheValueItMustCarryIsToldAsAnUnknownOutcome) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    const struct {
        const char* name;
        std::function<void()> arrange;
        const wchar_t* typed;
        float device; // what the device holds after the write, which is read back
        const wchar_t* shown;
    } cases[] = {
        {"a warning without the value", [&] { m_transmitter.AnswerResponseCodeTo(34, 8, 1); }, L"4.5", 0.5f,
         L"0.500"},
        {"code 0 with the reply cut short",
         [&] {
             m_transmitter.SetReplyFilter(
                 [left = std::make_shared<int>(1)](std::uint8_t command, fixtures::HartReply& reply) {
                     if (command == 34 && (*left)-- > 0)
                         reply.data.resize(2);
                 });
         },
         L"5.5", 5.5f, L"5.500"},
    };
    const auto told = [&] {
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        return std::ranges::count_if(events, [](const fixtures::FrameEvent& event) {
            return event.method == L"OnErrorMessage" &&
                   event.second.find(L"lacked the value it set") != std::wstring::npos;
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto toldBefore = told();
        const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
        c.arrange();
        Type(damping, c.typed);
        EXPECT_TRUE(WaitUntil([&] { return told() > toldBefore; }));
        Settle();
        EXPECT_TRUE(WaitUntil([&] { return StatusShows(L"Outcome unknown: value read back."); }))
            << ShownStatus();
        EXPECT_EQ(TextOf(damping), c.shown);
        EXPECT_NE(IconTipOf(damping).find(L"lacked the value it set"), std::wstring::npos)
            << WideToUtf8(IconTipOf(damping));
        EXPECT_EQ(OnlineDamping(), c.device);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), c.device);
        EXPECT_EQ(told(), toldBefore + 1);
        EXPECT_EQ(m_frame->Events(L"OnErrorMessage").size(), messages + 1) << "one message, the write's";
        m_transmitter.SetReplyFilter(nullptr);
    }

    ReleaseAndExpectNothingLeft();
}

// A write the device may have taken although it answered that the request
// reached it damaged is not told as a refusal: the engineer and the frame
// hear what the device answered and that the outcome is unknown, and the
// value is read back and shown. HART's code for a command the device does
// not have, which the command does not list, is told as the device lacking
// the command, to the engineer and to the frame.
TEST_F(OnlineControlOnCore, AWriteWhoseOutcomeIsUnknownShowsWhatTheDeviceHolds) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    const auto frameMessages = [&](const std::wstring& part) {
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        return std::ranges::count_if(events, [&](const fixtures::FrameEvent& event) {
            return event.method == L"OnErrorMessage" && event.second.find(part) != std::wstring::npos;
        });
    };
    const std::wstring notWritten = L"Pressure damping value could not be written";
    const std::wstring damaged =
        FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", std::wstring(L"Pressure damping value"),
                           WordsOn(FailureRoad::Write, {FailureCause::RequestDamaged, {}}));
    const std::wstring refusedWithCode =
        L"The parameter Pressure damping value could not be written to the device. The device "
        L"does not have command 34.";
    // The code the device answered is named at the field; the status bar's pane is too narrow for it.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const wchar_t* typed;
        const wchar_t* status;
        const std::wstring& frameTold;
        float device;
        float online; // the value read back, else the last one the device was known to hold
        const wchar_t* shown;
        const wchar_t* fieldTip; // empty: not looked at
    } cases[] = {
        {"the device takes the value and answers with a communication status",
         [&] { m_transmitter.LoseRepliesTo(34, 0x28, 1); }, L"1.9", L"Outcome unknown: value read back.",
         damaged, 1.9f, 1.9f, L"1.900",
         L"The device answered that the request reached it damaged. Whether the device took the value is not "
         L"known. The value shown was read back from the device."},
        {"every answer a communication status, the read-back's too",
         [&] { m_transmitter.SetCommunicationError(0x28); }, L"4.5",
         L"Outcome unknown: read the value again.", damaged, 1.9f, 1.9f, L"4.5", L""},
        {"the device does not implement the command",
         [&] {
             m_transmitter.SetCommunicationError(0);
             m_transmitter.AnswerResponseCodeTo(34, fixtures::kRcCommandNotImplemented, 1);
         },
         L"2.25", L"Not taken: the field's mark says why.", refusedWithCode, 1.9f, 1.9f, L"2.25",
         L"The device does not have command 34."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long toldBefore = frameMessages(c.frameTold), notWrittenBefore = frameMessages(notWritten);
        c.arrange();
        Type(damping, c.typed);
        EXPECT_TRUE(WaitUntil([&] { return StatusShows(c.status); })) << ShownStatus();
        EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == c.shown; }))
            << WideToUtf8(TextOf(damping));
        EXPECT_NE(IconTipOf(damping).find(c.fieldTip), std::wstring::npos) << WideToUtf8(IconTipOf(damping));
        // One message, the write's, with its cause and what became of it.
        EXPECT_EQ(frameMessages(c.frameTold), toldBefore + 1);
        EXPECT_EQ(frameMessages(notWritten), notWrittenBefore + 1);
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), c.device);
        EXPECT_EQ(OnlineDamping(), c.online);
    }

    ReleaseAndExpectNothingLeft();
}

// A value the device refused stays in its field with the reason until the
// device is asked again: an upload, or showing the view again, puts in the
// field what the device and the online set hold.
TEST_F(OnlineControlOnCore, ARefusedValueGivesWayToWhatTheDeviceHoldsOnAnUploadOrWhenItsViewIsShownAgain) {
    HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    m_transmitter.SetWriteProtected(true);
    const std::wstring refused = L"The device refused the request";
    const struct {
        const char* name;
        std::function<void()> askAgain;
    } cases[] = {
        {"an upload",
         [&] {
             EXPECT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                           return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(
                               Bstr(L"U-1").Get(), Bstr(L"").Get(), result);
                       }),
                       L"TRUE");
         }},
        {"the view shown again",
         [&] {
             Navigate(L"Reset Device Flag");
             Navigate(L"Process Variables");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type(damping, L"4.5");
        ASSERT_TRUE(WaitUntil([&] { return StatusShows(L"In write protect mode"); })) << ShownStatus();
        Settle();
        EXPECT_EQ(TextOf(damping), L"4.5");
        EXPECT_NE(IconTipOf(damping).find(refused), std::wstring::npos) << WideToUtf8(IconTipOf(damping));
        c.askAgain();
        Settle();
        damping = EditOf(L"Pressure damping value");
        ASSERT_NE(damping, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"0.500"; }))
            << WideToUtf8(TextOf(damping));
        EXPECT_EQ(IconTipOf(damping).find(refused), std::wstring::npos) << WideToUtf8(IconTipOf(damping));
        EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);
        EXPECT_EQ(OnlineDamping(), 0.5f);
    }

    ReleaseAndExpectNothingLeft();
}

// A value the DTM stops knowing is announced as a value read is (the same
// notification), but it is no answer of the device: the device refuses to
// tell the damping, so the read the next entry asks for fails, and the
// damping's refused entry stays with its reason; once a read of it succeeds,
// the field shows what the device holds.
TEST_F(OnlineControlOnCore, ARefusedEntryGivesWayToAReadOfItsValueNeverToAReadThatFailed) {
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    const HWND upper = EditOf(L"Upper range value");
    ASSERT_NE(upper, nullptr);
    const std::wstring refused = L"The device refused the request";
    m_transmitter.SetWriteProtected(true);
    Type(damping, L"4.5");
    ASSERT_TRUE(WaitUntil([&] { return StatusShows(L"In write protect mode"); })) << ShownStatus();
    Settle();
    constexpr std::uint8_t kReadDamping = 15;
    const std::size_t reads = Received(kReadDamping);
    m_transmitter.AnswerResponseCodeTo(kReadDamping, fixtures::kRcCommandNotImplemented, 1000);
    // Another entry, refused too, asks the view's values again.
    Type(upper, L"7");
    Settle();
    ASSERT_GT(Received(kReadDamping), reads) << "the damping was asked for";
    EXPECT_EQ(TextOf(damping), L"4.5");

    m_transmitter.AnswerResponseCodeTo(kReadDamping, 0, 0);
    Type(upper, L"8");
    Settle();
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"0.500"; }))
        << WideToUtf8(TextOf(damping));
    EXPECT_EQ(IconTipOf(damping).find(refused), std::wstring::npos) << WideToUtf8(IconTipOf(damping));
    m_transmitter.SetWriteProtected(false);

    ReleaseAndExpectNothingLeft();
}

// The answer to the write of a unit, which the views only write, is lost:
// the unit is read back through the command that carries it, and the box,
// the online set and the status bar say what the device holds, the last
// readable whole at the control's size.
TEST_F(OnlineControlOnCore, AUnitWhoseWriteAnswerIsLostIsReadBackAndShownAsTheDeviceHoldsIt) {
    Open();
    Navigate(L"Process Variables");
    const HWND unit = UnitBox();
    ASSERT_NE(unit, nullptr) << Dump();
    ASSERT_TRUE(WaitUntil([&] { return ::GetWindowText(unit) == L"kPa"; })) << WideToUtf8(TextOf(unit));
    Settle();
    m_transmitter.LoseRepliesTo(44, 0x28, 1);
    OnFrame([&] { input::SelectComboItem(unit, 0); });
    EXPECT_TRUE(WaitUntil([&] { return StatusShows(L"value read back"); })) << ShownStatus();
    Settle();
    const fixtures::Bytes held = m_transmitter.Value("pressureUnits");
    EXPECT_NE(held, fixtures::Bytes{12}) << "the device took the unit";
    EXPECT_EQ(OnlineUnit(), held);
    EXPECT_NE(TextOf(unit), L"kPa");
    EXPECT_FALSE(StatusShows(L"read the value again")) << ShownStatus();
    OnFrame([&] {
        for (const std::wstring& fault : fixtures::LayoutFaults(m_control))
            EXPECT_EQ(fault.find(L"status bar"), std::wstring::npos) << WideToUtf8(fault);
    });

    ReleaseAndExpectNothingLeft();
}

// What the device holds is shown as it is, also where a typed write would
// refuse it: a unit code the description does not name and a damping beyond
// its range.
TEST_F(OnlineControlOnCore, ADeviceValueATypedWriteWouldRefuseIsShownAsItIs) {
    m_transmitter.SetValue("pressureUnits", {250});
    m_transmitter.SetFloatValue("pressureDampingValue", 75.0f);
    Open();
    Navigate(L"Process Variables");
    const HWND damping = EditOf(L"Pressure damping value");
    ASSERT_NE(damping, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(damping) == L"75.000"; }))
        << WideToUtf8(TextOf(damping));
    const HWND unit = UnitBox();
    ASSERT_NE(unit, nullptr) << Dump();
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(unit) == L"Unknown value (250)"; }))
        << WideToUtf8(TextOf(unit));
    EXPECT_EQ(m_transmitter.Value("pressureUnits"), fixtures::Bytes{250}) << "nothing was written back";

    ReleaseAndExpectNothingLeft();
}

// The installed reply time-out bounds a device that stopped answering: the
// connection is lost, and the DTM ends it and tells the frame, in the write's
// one message, that whether the device took the value is not known; the
// device keeps its value, and the online set the value last known. Once the
// device answers again, the next read connects anew, checks the device, and
// the view shows what it holds.
TEST_F(OnlineControlOnCore, ADeviceOutOfReachIsToldAfterTheReplyTimeOut) {
    InstallReplyTimeOut();
    const HWND typedInto = OpenDamping();
    ASSERT_NE(typedInto, nullptr);
    UseVirtualClock();
    // Out of reach from the write on: the read of its value just before it is answered.
    ArrangeForTheWriteAfterItsRead([this] { m_transmitter.SetUnreachable(true); });
    const std::size_t calls = m_frame->Calls().size();
    Type(typedInto, L"3.25");
    Advance(9000);
    // The DTM ended the connection it told lost (the control shows it
    // disconnected until its next read connects anew).
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<fixtures::FrameCall> made = m_frame->Calls();
        return std::any_of(
            made.begin() + static_cast<std::ptrdiff_t>(calls), made.end(),
            [](const fixtures::FrameCall& call) { return call.request == fixtures::FrameRequest::Abort; });
    }));
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 0.5f);
    // No answer came: whether the device took the value is unknown to the
    // DTM, which the frame hears in the write's one message.
    const std::wstring told =
        FormatLanguageText(L"ERROR_WRITING_PARAM_BECAUSE", std::wstring(L"Pressure damping value"),
                           WordsOn(FailureRoad::Write, {FailureCause::NoAnswer, {}}));
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<fixtures::FrameEvent> events = m_frame->Events(L"OnErrorMessage");
        return std::ranges::count_if(events, [&](const auto& event) { return event.second == told; }) == 1;
    }));
    // The message goes out while the write is on its way, the set holding
    // its value marked not available; the write's end puts the value last
    // known back. The control's next request then checks the device on a
    // new connection and finds it still out of reach: once the DTM has given
    // up, the control shows why, and the set holds the value last known.
    AdvanceUntilTheDtmHasGivenUp();
    EXPECT_TRUE(StatusShows(GetLanguageText(L"ONLINEUI_STATUS_NO_ANSWER")) && StatusShows(L"Disconnected"))
        << ShownStatus();
    EXPECT_EQ(OnlineDamping(), 0.5f);
    // The device answers again once the DTM has given up the reads the view
    // asked with the write, so that only a read asked from then on can tell
    // what it holds.
    m_transmitter.SetUnreachable(false);
    // Once the device answers again, the control's next read (its view shown
    // again) connects anew and checks the device, showing the check's
    // progress and then its first view again.
    const auto connects = [&] {
        const std::vector<fixtures::FrameCall> made = m_frame->Calls();
        return std::ranges::count_if(made, [](const fixtures::FrameCall& call) {
            return call.request == fixtures::FrameRequest::Connect;
        });
    };
    const auto connectsBefore = connects();
    Navigate(L"Reset Device Flag");
    Navigate(L"Process Variables");
    EXPECT_TRUE(WaitUntil([&] {
        return connects() > connectsBefore && m_core->IsSettled() && StatusShows(L"Connected") &&
               !StatusShows(L"Disconnected") && Shown(FindBelow(m_control, L"SysTreeView32"));
    })) << ShownStatus();
    EXPECT_TRUE(TransmitterCoreOnFrame::Online());
    // The view shows what the device holds, as a read on the new connection told it.
    Navigate(L"Process Variables");
    const HWND damping = EditOf(L"Pressure damping value");
    EXPECT_TRUE(WaitUntil([&] {
        return ::GetWindowText(damping) == L"0.500" &&
               fixtures::IconTip(damping).find(GetLanguageText(L"UI_TEXT_28")) == std::wstring::npos;
    })) << WideToUtf8(TextOf(damping))
        << " " << WideToUtf8(IconTipOf(damping));

    ReleaseAndExpectNothingLeft();
}

// The device stays out of reach after a write found it so: each read the
// control asks next connects anew and finds no device to check. Once the DTM
// has nothing more to do, the control shows the device disconnected, also
// after a value typed for the online set meanwhile, and nothing but the
// identity check went out.
TEST_F(OnlineControlOnCore, ADeviceStillOutOfReachIsShownDisconnectedOnceTheDtmHasGivenUp) {
    InstallReplyTimeOut();
    const HWND typedInto = OpenDamping();
    ASSERT_NE(typedInto, nullptr);
    UseVirtualClock();
    // Out of reach from the write on: the read of its value just before it is answered.
    ArrangeForTheWriteAfterItsRead([this] { m_transmitter.SetUnreachable(true); });
    const std::size_t received = m_transmitter.ReceivedCommands().size();
    Type(typedInto, L"3.25");
    AdvanceUntilTheDtmHasGivenUp();
    EXPECT_TRUE(StatusShows(L"Disconnected") && !StatusShows(L"Connected")) << ShownStatus();
    OnFrame([&] {
        Bstr text;
        const std::int32_t id =
            Model()->GetCommonServices()->GetLookupService()->GetIDForName(L"pressureDampingValue");
        EXPECT_EQ(m_object.As<IParameterAccess>()->SetEngineeringValue(2, id, Bstr(L"1.5").Get(), text.Put()),
                  S_OK);
    });
    Navigate(L"Reset Device Flag");
    Navigate(L"Process Variables");
    AdvanceUntilTheDtmHasGivenUp();
    EXPECT_TRUE(StatusShows(L"Disconnected") && !StatusShows(L"Connected")) << ShownStatus();
    const std::vector<std::uint8_t> sent = m_transmitter.ReceivedCommands();
    ASSERT_GT(sent.size(), received);
    EXPECT_EQ(sent[received], kReadDeviceInfo) << "the write's read just before it";
    EXPECT_TRUE(std::all_of(sent.begin() + static_cast<std::ptrdiff_t>(received) + 1, sent.end(),
                            [](std::uint8_t command) { return command == kWriteDamping || command == 0; }))
        << testing::PrintToString(
               std::vector<std::uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(received), sent.end()));
    m_transmitter.SetUnreachable(false);
    m_frame->SetRequestHook(nullptr);

    ReleaseAndExpectNothingLeft();
}

// A write finds the device out of reach, and the DTM gives up: the control
// shows the connection lost and why the write failed. The command that
// checks the device on the next connection makes unknown what the device of
// the last one told, announced as values read are; that is no answer of the
// device, and the control goes on showing the connection lost and why.
// Once the device answers again and a value is read, that is over.
TEST_F(OnlineControlOnCore, AConnectionShownLostStaysSoUntilAValueIsReceived) {
    InstallReplyTimeOut();
    const HWND typedInto = OpenDamping();
    ASSERT_NE(typedInto, nullptr);
    UseVirtualClock();
    // Out of reach from the write on: the read of its value just before it is answered.
    ArrangeForTheWriteAfterItsRead([this] { m_transmitter.SetUnreachable(true); });
    const std::size_t checks = Received(0);
    Type(typedInto, L"3.25");
    for (int second = 0; second < 600 && !(m_core->IsSettled() && !TransmitterCoreOnFrame::Online());
         ++second)
        Advance(1000);
    Settle();
    ASSERT_GT(Received(0), checks) << "the next connection's check went out";
    const std::wstring noAnswer = L"No answer: the connection was closed.";
    EXPECT_TRUE(StatusShows(noAnswer)) << ShownStatus();
    EXPECT_TRUE(StatusShows(L"Disconnected") && !StatusShows(L"Connected")) << ShownStatus();

    m_transmitter.SetUnreachable(false);
    Navigate(L"Reset Device Flag");
    Navigate(L"Process Variables");
    bool answered = false;
    for (int second = 0; second < 60 && !answered; ++second) {
        Advance(1000);
        answered = !StatusShows(noAnswer) && StatusShows(L"Connected") && !StatusShows(L"Disconnected");
    }
    EXPECT_TRUE(answered) << ShownStatus();

    ReleaseAndExpectNothingLeft();
}

// An upload the frame asked for fails as the device is out of reach, and the
// check that follows finds it out of reach too: the control says why in its
// status bar, and its tree marks the page it shows.
TEST_F(OnlineControlOnCore, AnUploadThatFailsForADeviceOutOfReachSaysWhyAndTheTreeMarksThePageShown) {
    InstallReplyTimeOut();
    const HWND damping = OpenDamping();
    ASSERT_NE(damping, nullptr);
    Settle();
    UseVirtualClock();
    m_transmitter.SetUnreachable(true);
    const std::size_t events = m_frame->Events().size();
    ASSERT_EQ(Upload(L"U-1"), L"TRUE");
    const auto ended = [&] {
        const std::vector<fixtures::FrameEvent> seen = m_frame->Events();
        return std::any_of(
            seen.begin() + static_cast<std::ptrdiff_t>(std::min(events, seen.size())), seen.end(),
            [](const fixtures::FrameEvent& event) { return event.method == L"OnUploadFinished"; });
    };
    for (int second = 0; second < 600 && !ended(); ++second)
        Advance(1000);
    ASSERT_TRUE(ended());
    Settle();
    // The reason the frame was told is shown; the tree marks the page shown.
    // Told by why the connection ended: the check's command 0 had no answer in time.
    EXPECT_TRUE(WaitUntil([&] { return StatusShows(::TextOf(FailureCause::NoAnswer)); })) << ShownStatus();
    OnFrame([&] {
        const HWND tree = FindBelow(m_control, L"SysTreeView32");
        ASSERT_NE(tree, nullptr);
        const TreeViewControl items(tree);
        const HTREEITEM selected = items.GetSelectedItem();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected, items.GetRootItem()) << WideToUtf8(items.GetItemText(selected));
        EXPECT_TRUE(fixtures::ShowsText(CurrentView(), items.GetItemText(selected))) << Dump();
    });
    m_transmitter.SetUnreachable(false);

    ReleaseAndExpectNothingLeft();
}

// A transfer the frame asked for that fails shows the engineer, in the status
// bar, the reason the frame was told; a later successful one clears it.
TEST_F(OnlineControlOnCore, AFailedTransferShowsTheReasonTheFrameWasTold) {
    Open();
    using Request = HRESULT (IDtmOnlineParameter::*)(BSTR, BSTR, VARIANT_BOOL*);
    const auto request = [&](Request method, const std::wstring& id) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            const ComPtr<IDtmOnlineParameter> online = ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>();
            return (online.Get()->*method)(Bstr(id).Get(), Bstr(L"").Get(), result);
        });
    };
    // One message, what failed and then the reason.
    const auto frameWasTold = [&](Request method, const std::wstring& reason) {
        const std::wstring what =
            GetLanguageText(method == &IDtmOnlineParameter::UploadRequest ? L"TRANSFER_UPLOAD_FAILED"
                                                                          : L"TRANSFER_DOWNLOAD_FAILED");
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        return std::ranges::any_of(events, [&](const fixtures::FrameEvent& event) {
            return event.method == L"OnErrorMessage" && event.second.starts_with(what + L" ") &&
                   event.second.ends_with(reason);
        });
    };
    // The first message the frame was told after the first `skipped` events; empty before one came.
    const auto firstToldAfter = [&](std::size_t skipped) {
        const std::vector<fixtures::FrameEvent> events = m_frame->Events();
        for (std::size_t at = skipped; at < events.size(); ++at)
            if (events[at].method == L"OnErrorMessage")
                return events[at].second;
        return std::wstring();
    };
    // A reason longer than the status bar's pane is shown whole in its tip
    // (StatusShows fails on a pane shown cut).
    const struct {
        const char* name;
        std::function<void()> arrange;
        Request request;
        const wchar_t* reasonKey; // none: the frame's message, whatever it is
    } cases[] = {
        {"the frame aborts the upload's exchange",
         [&] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::AbortInstead);
         },
         &IDtmOnlineParameter::UploadRequest, L"FAILURE_CONNECTION_ABORTED"},
        {"the device is busy for the download",
         [&] {
             m_frame->Script(fixtures::FrameRequest::Transaction, fixtures::FrameBehaviour::Accept);
             m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 1000);
         },
         &IDtmOnlineParameter::DownloadRequest, L"IDENTITY_DEVICE_BUSY"},
        {"a download refused with a reason longer than the pane",
         [&] {
             m_transmitter.AnswerResponseCode(fixtures::kRcBusy, 0);
             m_transmitter.SetWriteProtected(true);
         },
         &IDtmOnlineParameter::DownloadRequest, nullptr},
    };
    std::wstring reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const std::size_t eventsBefore = m_frame->Events().size();
        EXPECT_EQ(request(c.request, L"T-" + std::to_wstring(&c - cases)), L"TRUE");
        if (c.reasonKey)
            reason = GetLanguageText(c.reasonKey);
        else
            EXPECT_TRUE(WaitUntil([&] { return !(reason = firstToldAfter(eventsBefore)).empty(); }));
        EXPECT_TRUE(WaitUntil([&] { return StatusShows(reason); })) << ShownStatus();
        EXPECT_TRUE(frameWasTold(c.request, reason));
    }
    m_transmitter.SetWriteProtected(false);
    EXPECT_EQ(request(&IDtmOnlineParameter::UploadRequest, L"T-ok"), L"TRUE");
    EXPECT_TRUE(WaitUntil([&] { return !StatusShows(reason); })) << ShownStatus();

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
    EXPECT_TRUE(WaitUntil([&] { return ::GetWindowText(pressure) == L"42.000"; }))
        << WideToUtf8(TextOf(pressure));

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

// Another master switches the device to bar and sets its range in it. The
// window's cyclic read of the pressure tells the new unit, and the range
// values it showed in kPa are not available: a later cyclic read reads
// what the window shows not available, and the window shows the device's
// range in bar.
TEST_F(OnlineControlOnCore, TheCyclicRefreshReadsAgainTheRangeAnotherMastersUnitLeftNotAvailable) {
    constexpr std::uint8_t kBar = 7;
    Open();
    UseVirtualClock();
    Navigate(L"Process Variables");
    const HWND upper = EditOf(L"Upper range value");
    ASSERT_NE(upper, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::GetWindowText(upper) == L"200.000"; })) << WideToUtf8(TextOf(upper));
    Settle();
    m_transmitter.SetValue("pressureUnits", {kBar});
    m_transmitter.SetFloatValue("upperRange_value", 2.0f);
    m_transmitter.SetFloatValue("lowerRange_value", 0.5f);
    const std::size_t reads = Received(kReadDeviceInfo);
    Advance(22000);
    EXPECT_GT(Received(kReadDeviceInfo), reads) << "the range was read again";
    // Each value's field hears of it on its own.
    const HWND lower = EditOf(L"Lower range value");
    const HWND unit = UnitBox();
    EXPECT_TRUE(WaitUntil([&] {
        return ::GetWindowText(upper) == L"2.000" && ::GetWindowText(lower) == L"0.500" &&
               ::GetWindowText(unit) == L"bar";
    })) << WideToUtf8(TextOf(upper) + L" " + TextOf(lower) + L" " + TextOf(unit));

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

// The window asks for a method while another window's method holds the DTM's
// worker on its start page; the frame releases the communication and sets it
// again before the method ran. The method never runs, and it ends: the window
// shows its views again, Close is enabled, and the frame can release it.
TEST_F(OnlineControlOnCore, AMethodStillQueuedAtTheReleaseEndsAndLeavesTheWindowFreeToClose) {
    Open();
    fixtures::ScriptedUserInterface& holder = HoldTheWorker();
    ASSERT_FALSE(HasFailure());
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    const HWND close = Button(L"Close");
    ASSERT_NE(close, nullptr);
    // The window waits for its method: its navigation is hidden and Close is off.
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(close); }));
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");
    EXPECT_TRUE(WaitUntil([&] {
        return Shown(FindBelow(m_control, L"SysTreeView32")) && ::IsWindowEnabled(close);
    })) << Dump();
    EXPECT_EQ(Received(38), 0u);
    EXPECT_EQ(FromInterface([&] { return holder.Unregister(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    OnFrame([&] { m_interfaces.clear(); });

    ReleaseAndExpectNothingLeft();
}

// The window asks for a method while another window's method holds the
// worker on its start page; the frame then closes the window without asking
// it first. The other window's method goes on waiting for its own user, and
// the closed window's method never runs: nobody is left to answer its pages,
// which would hold the worker for good.
TEST_F(OnlineControlOnCore, AWindowClosedWithItsMethodQueuedLeavesAnotherWindowsMethodAndTheWorkerFree) {
    Open();
    fixtures::ScriptedUserInterface& holder = UserInterface(L"Test.Holder");
    ASSERT_EQ(FromInterface([&] { return holder.Register(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    holder.AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    ASSERT_EQ(FromInterface([&] { return holder.CallMethod(L"leave_trim_mode"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return !Notifications(L"Test.Holder", 5000, 5000).empty(); }));
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    const HWND close = Button(L"Close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(close); }));
    m_site->Close();
    m_site.reset();
    // The holder's method still waits on its page; its user gives it up.
    Settle();
    EXPECT_TRUE(Notifications(L"Test.Holder", 5001, 5001).empty()) << "another window's close ended it";
    EXPECT_EQ(FromInterface([&] { return holder.AnswerWaitingPage(L"cancel"); }), L"TRUE");
    ASSERT_TRUE(WaitUntil([&] { return !Notifications(L"Test.Holder", 5001, 5001).empty(); }));
    // The closed window's method never held the worker.
    Settle();
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    EXPECT_EQ(Received(38), 0u);
    EXPECT_EQ(FromInterface([&] { return holder.Unregister(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    OnFrame([&] { m_interfaces.clear(); });
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    m_frame->ReleaseEventsSink();
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
}

// The window's method has been taken by the worker and its device check
// (command 0) is on its way, the device answering late, when the frame
// closes the window as a frame does: it asks first (the window says no, its
// method runs), then closes it. The method never starts, and the frame's
// upload after it runs to its end.
TEST_F(OnlineControlOnCore, AWindowClosedWhileItsMethodsDeviceIsCheckedLeavesNothingRunning) {
    Open();
    Navigate(L"Reset Device Flag");
    m_frame->HoldNextAnswerTo(0);
    Click(L"Reset configuration changed flag");
    ASSERT_TRUE(m_frame->WaitForHeldAnswer()) << "the method's device check went out";
    EXPECT_EQ(m_site->PrepareToRelease(), VARIANT_FALSE);
    m_site->Close();
    m_site.reset();
    m_frame->DeliverHeldAnswer();
    Settle();
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    EXPECT_EQ(Received(38), 0u);
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    m_frame->ReleaseEventsSink();
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
}

// The frame destroys the window's host without Close or PrepareToRelease
// while the window's method waits in the queue behind another window's, or
// runs on its start page. Nobody is left to show its pages: the window lets
// go of the DTM as its Close does (its lock given back), its method ends
// without sending its command, and the frame's upload after it is answered.
enum class MethodAt { Queued, Running };

void PrintTo(MethodAt at, std::ostream* out) {
    *out << (at == MethodAt::Queued ? "queued" : "running");
}

class HostGoneUnderTheOnlineControl : public OnlineControlOnCore,
                                      public ::testing::WithParamInterface<MethodAt> {};

TEST_P(HostGoneUnderTheOnlineControl, EndsItsMethodAndTheUploadAfterItIsAnswered) {
    const bool queued = GetParam() == MethodAt::Queued;
    Open();
    fixtures::ScriptedUserInterface& holder = UserInterface(L"Test.Holder");
    ASSERT_EQ(FromInterface([&] { return holder.Register(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    holder.AnswerPagesWith([](const std::wstring&) { return std::wstring(); });
    if (queued) {
        ASSERT_EQ(FromInterface([&] { return holder.CallMethod(L"leave_trim_mode"); }), L"TRUE");
        ASSERT_TRUE(WaitUntil([&] { return !Notifications(L"Test.Holder", 5000, 5000).empty(); }));
    }
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    const HWND close = Button(L"Close");
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(close); })) << "the window waits for its method";
    if (!queued) {
        ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Press OK to start."); }))
            << Dump();
    }
    m_site->DestroyHost();
    OnFrame([&] {
        RunUntilIdle();
        EXPECT_FALSE(m_core->GetUIManager().IsControlRegistered(m_progId))
            << "the window still holds the DTM";
    });
    if (queued) {
        // The holder's method still waits on its page; its user gives it up.
        Settle();
        EXPECT_TRUE(Notifications(L"Test.Holder", 5001, 5001).empty()) << "another window's loss ended it";
        EXPECT_EQ(FromInterface([&] { return holder.AnswerWaitingPage(L"cancel"); }), L"TRUE");
    }
    EXPECT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }))
        << "the gone window's method waits on a page nobody sees";
    Settle();
    EXPECT_EQ(Received(38), 0u);
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");
    EXPECT_EQ(FromInterface([&] { return holder.Unregister(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    OnFrame([&] { m_interfaces.clear(); });

    ReleaseAndExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostGoneUnderTheOnlineControl,
                         ::testing::Values(MethodAt::Queued, MethodAt::Running),
                         [](const testing::TestParamInfo<MethodAt>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// The frame opens the online window twice (two invoke ids). Each window
// asks for a device method, one of them first, whose method runs on its
// start page while the other's waits behind it; then the asker (the first
// or the second window) goes: closed as a frame does, or its host destroyed.
// A method's pages and its end reach the window that asked it only: the
// asker's going ends its method, which never sends its command, and tells
// the other window nothing, which answers its own method to its end, its
// views then shown again; the frame's upload after it is answered.
struct AskerOfTwo {
    const char* name;
    bool secondAsks; // the asker is the second window opened, else the first
    bool askerRuns;  // the asker's method runs and the other's waits, else the reverse
    bool closed;     // the asker is closed as a frame does, else its host is destroyed
};

void PrintTo(const AskerOfTwo& row, std::ostream* out) {
    *out << row.name;
}

const AskerOfTwo kAskersOfTwo[] = {
    {"second_runs_closed", true, true, true},
    {"second_waits_host_destroyed", true, false, false},
    {"first_runs_host_destroyed", false, true, false},
    {"first_waits_closed", false, false, true},
};

class MethodsOfTwoOnlineWindows : public OnlineControlOnCore,
                                  public ::testing::WithParamInterface<AskerOfTwo> {
protected:
    // The helpers act on the window m_control names.
    void Drive(HWND control) { m_control = control; }
    void AskForTheMethod() {
        Navigate(L"Reset Device Flag");
        Click(L"Reset configuration changed flag");
        const HWND close = Button(L"Close");
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(close); }))
            << "the window waits for its method";
    }
    bool ShowsStartPage() { return fixtures::ShowsText(CurrentView(), L"Press OK to start."); }
};

TEST_P(MethodsOfTwoOnlineWindows, EachMethodReachesItsAskerOnlyAndEndsWithIt) {
    const AskerOfTwo& row = GetParam();
    Open();
    std::unique_ptr<fixtures::FrameControlSite> second = Host(L"3", L"online-2", m_progId);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(second->ControlWindow(), L"SysTreeView32")); }));
    // From here on m_site is the window that stays, `asker` the one that goes.
    std::unique_ptr<fixtures::FrameControlSite> asker = std::move(second);
    if (!row.secondAsks)
        std::swap(asker, m_site);
    const HWND goes = asker->ControlWindow();
    const HWND stays = m_site->ControlWindow();
    const HWND runs = row.askerRuns ? goes : stays;
    const HWND waits = row.askerRuns ? stays : goes;

    Drive(runs);
    ASSERT_NO_FATAL_FAILURE(AskForTheMethod());
    ASSERT_TRUE(WaitUntil([&] { return ShowsStartPage(); })) << "the start page reached its asker" << Dump();
    Drive(waits);
    ASSERT_NO_FATAL_FAILURE(AskForTheMethod());
    Settle();
    EXPECT_FALSE(ShowsStartPage()) << "a page of the other window's method";
    Drive(runs);
    EXPECT_TRUE(ShowsStartPage());

    if (row.closed) {
        EXPECT_EQ(asker->PrepareToRelease(), VARIANT_FALSE);
        asker->Close();
    } else {
        asker->DestroyHost();
    }
    OnFrame([&] { RunUntilIdle(); });
    // The staying window's method runs now, or still waits on its start page.
    Drive(stays);
    AnswerTheFlagsResetToItsEnd();
    Settle();
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    EXPECT_EQ(Received(38), 1u) << "the gone window's method sent its command";
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");
    asker->Close();
    asker.reset();

    ReleaseAndExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, MethodsOfTwoOnlineWindows, ::testing::ValuesIn(kAskersOfTwo),
                         [](const testing::TestParamInfo<AskerOfTwo>& info) {
                             return std::string(info.param.name);
                         });

// The user stops the loop test or the DAC trim with the loop current fixed,
// and its way out counts down ("Delay for 3 s") on a clock that moves only
// when the test says; during that countdown the user presses its Cancel, or
// the frame closes the window as a frame does (it asks first: the window
// says no, its method runs; then it closes it). The countdown ends early,
// but the way out's command 40 with 0 mA goes: the loop is never left fixed.
struct StopOfAWayOut {
    const char* name;
    const wchar_t* method; // the method's button in "Analog Output Trim"
    std::vector<std::pair<const wchar_t*, const wchar_t*>> pages; // text and button, up to the fix
    const wchar_t* fixedPage; // the page after the fix, which the user cancels
    bool close;
};

void PrintTo(const StopOfAWayOut& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<std::pair<const wchar_t*, const wchar_t*>> kLoopTestPages = {
    {L"Press OK to start.", L"OK"},
    {L"Remove the loop from automatic control.", L"OK"},
    {L"Choose the analog output level.", L"OK"}};
const std::vector<std::pair<const wchar_t*, const wchar_t*>> kDacTrimPages = {
    {L"Press OK to start.", L"OK"},
    {L"Remove the loop from automatic control.", L"OK"},
    {L"Connect the reference meter.", L"OK"},
    {L"Setting the field device output to 4 mA.", L"OK"}};

const StopOfAWayOut kStopsOfAWayOut[] = {
    {"loop_test_countdown_cancel", L"Loop test", kLoopTestPages, L"The field device output is fixed at",
     false},
    {"loop_test_close", L"Loop test", kLoopTestPages, L"The field device output is fixed at", true},
    {"dac_trim_countdown_cancel", L"D/A trim", kDacTrimPages, L"Enter the reading of the reference meter",
     false},
    {"dac_trim_close", L"D/A trim", kDacTrimPages, L"Enter the reading of the reference meter", true},
};

class WayOutOnTheOnlineControl : public OnlineControlOnCore,
                                 public ::testing::WithParamInterface<StopOfAWayOut> {
protected:
    // The request data of each command 40 the device received.
    std::vector<fixtures::Bytes> FixesSent() const {
        constexpr std::uint8_t kFixCurrent = 40;
        return m_transmitter.ReceivedRequestsOf(kFixCurrent);
    }
};

TEST_P(WayOutOnTheOnlineControl, AStopDuringItsCountdownStillSendsTheWayOut) {
    const StopOfAWayOut& row = GetParam();
    Open();
    Navigate(L"Analog Output Trim");
    // Countdowns wait for the test's clock.
    m_clockScope.emplace(m_clock);
    const std::size_t fixesBefore = FixesSent().size();
    Click(row.method);
    for (const auto& [text, button] : row.pages)
        AnswerPage(text, button);
    AnswerPage(row.fixedPage, L"Cancel");
    ASSERT_EQ(FixesSent().size(), fixesBefore + 1) << "the current was fixed";
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Delay for 3 s"); })) << Dump();
    if (row.close) {
        EXPECT_EQ(m_site->PrepareToRelease(), VARIANT_FALSE);
        m_site->Close();
        m_site.reset();
    } else {
        Click(L"Cancel");
    }
    EXPECT_TRUE(WaitUntil([&] { return FixesSent().size() == fixesBefore + 2; }))
        << "the way out of the fixed current did not go";
    const std::vector<fixtures::Bytes> fixes = FixesSent();
    EXPECT_EQ(fixes.back(), fixtures::FloatBytes(0.0f)) << "the way out is command 40 with 0 mA";
    EXPECT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }));
    EXPECT_EQ(m_frame->Events(L"OnErrorMessage").size(), 0u);
    if (!row.close) {
        // The window shows its views again.
        EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
        ReleaseAndExpectNothingLeft();
        return;
    }
    Settle();
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    m_frame->ReleaseEventsSink();
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    EXPECT_EQ(Release(&IDtm::PrepareToRelease), L"TRUE");
}

INSTANTIATE_TEST_SUITE_P(Cases, WayOutOnTheOnlineControl, ::testing::ValuesIn(kStopsOfAWayOut),
                         [](const testing::TestParamInfo<StopOfAWayOut>& info) {
                             return std::string(info.param.name);
                         });

// A method's device command gets no answer: after the reply time-out (on the
// test's clock) the DTM closes the connection, the window shows itself
// disconnected, and the method waits on its failure page. That page is the
// method's, not an edit: its OK answers it whatever the connection's state
// (and after the frame set another language, which loads the window's
// layout anew), the method ends, and the frame's upload after it is answered.
struct CommandWithoutAnswer {
    const char* name;
    const wchar_t* menu;   // the view that holds the method's button
    const wchar_t* method; // the method's button
    std::vector<std::pair<const wchar_t*, const wchar_t*>>
        pages; // text and button; the last sends the command
    std::uint8_t command;
    bool languageChanged; // the frame sets another language while the failure page waits
};

void PrintTo(const CommandWithoutAnswer& row, std::ostream* out) {
    *out << row.name;
}

std::vector<std::pair<const wchar_t*, const wchar_t*>> LoopTestUpToItsWayOut() {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> pages = kLoopTestPages;
    pages.emplace_back(L"The field device output is fixed at", L"Cancel");
    pages.emplace_back(L"Delay for 3 s", L"Cancel");
    return pages;
}

const std::vector<std::pair<const wchar_t*, const wchar_t*>> kResetFlagPages = {
    {L"Press OK to start.", L"OK"}, {L"will be reset", L"OK"}};

const CommandWithoutAnswer kCommandsWithoutAnswer[] = {
    {"loop_test_way_out", L"Analog Output Trim", L"Loop test", LoopTestUpToItsWayOut(), 40, false},
    {"reset_configuration_changed_flag", L"Reset Device Flag", L"Reset configuration changed flag",
     kResetFlagPages, 38, false},
    {"reset_configuration_changed_flag_language_changed", L"Reset Device Flag",
     L"Reset configuration changed flag", kResetFlagPages, 38, true},
};

class MethodCommandWithoutAnswer : public OnlineControlOnCore,
                                   public ::testing::WithParamInterface<CommandWithoutAnswer> {};

TEST_P(MethodCommandWithoutAnswer, ItsFailurePageIsAnsweredAndTheWorkAfterItRuns) {
    const CommandWithoutAnswer& row = GetParam();
    InstallReplyTimeOut();
    Open();
    Navigate(row.menu);
    // Countdowns and the reply time-out wait for the test's clock.
    m_clockScope.emplace(m_clock);
    Click(row.method);
    for (std::size_t page = 0; page + 1 < row.pages.size(); ++page)
        AnswerPage(row.pages[page].first, row.pages[page].second);
    // Named, not bound: clang 14 takes no structured binding into a lambda.
    const auto& lastText = row.pages.back().first;
    const auto& lastButton = row.pages.back().second;
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), lastText); })) << Dump();
    const std::size_t sent = Received(row.command);
    m_transmitter.SetUnreachable(true);
    Click(lastButton);
    const std::wstring noAnswer = GetLanguageText(L"FAILURE_NO_ANSWER");
    bool failureShown = false;
    for (int step = 0; step < 60 && !failureShown; ++step) {
        Advance(kStep);
        OnFrame([&] { failureShown = fixtures::ShowsText(CurrentView(), noAnswer); });
    }
    ASSERT_TRUE(failureShown) << Dump();
    EXPECT_EQ(Received(row.command), sent + 1) << "the command went";
    EXPECT_TRUE(WaitUntil([&] { return StatusShows(L"Disconnected"); })) << ShownStatus();
    m_transmitter.SetUnreachable(false);
    if (row.languageChanged) {
        // The frame may set the language once the connection is closed: the
        // window loads its layout anew, its Close button made again.
        EXPECT_EQ(Ask([](IDtm& dtm, VARIANT_BOOL* result) { return dtm.SetLanguage(1031, result); }),
                  L"TRUE");
        Settle();
        EXPECT_FALSE(Enabled(Button(L"Close"))) << "the window waits for its method";
    }
    AnswerPage(noAnswer, L"OK");
    EXPECT_TRUE(WaitUntil([&] {
        return !Model()->GetOperations()->IsMethodRunning() &&
               Shown(FindBelow(m_control, L"SysTreeView32")) &&
               ::IsWindowEnabled(FindBelow(m_control, L"BUTTON", L"Close"));
    })) << "the method waits on its failure page"
        << Dump();
    // The upload connects anew, its time running on.
    UseVirtualClock();
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");

    ReleaseAndExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, MethodCommandWithoutAnswer, ::testing::ValuesIn(kCommandsWithoutAnswer),
                         [](const testing::TestParamInfo<CommandWithoutAnswer>& info) {
                             return std::string(info.param.name);
                         });

// The loop test holds the loop current fixed when the frame destroys its
// window's host: the method ends, its way out counting down on the test's
// clock. Meanwhile the frame opens the online window again under the same
// invoke id, and the new window asks a method of its own, which waits behind
// the way out. The gone window's method ends without telling the new one,
// which is another window: the new window's method shows its pages there,
// is answered to its end and sends its command.
TEST_F(OnlineControlOnCore, AWindowOpenedAgainUnderTheInvokeIdOfOneGoneHearsOnlyItsOwnMethod) {
    constexpr std::uint8_t kFixCurrent = 40;
    Open();
    Navigate(L"Analog Output Trim");
    // Countdowns wait for the test's clock.
    m_clockScope.emplace(m_clock);
    const std::size_t fixesBefore = m_transmitter.ReceivedRequestsOf(kFixCurrent).size();
    Click(L"Loop test");
    for (const auto& [text, button] : kLoopTestPages)
        AnswerPage(text, button);
    ASSERT_TRUE(WaitUntil(
        [&] { return fixtures::ShowsText(CurrentView(), L"The field device output is fixed at"); }));
    m_site->DestroyHost();
    OnFrame([] { RunUntilIdle(); });
    m_site.reset();
    m_site = Host(L"3", L"online-1", m_progId);
    ASSERT_NE(m_site, nullptr);
    m_control = m_site->ControlWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    const HWND close = Button(L"Close");
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(close); })) << "the window waits for its method";
    ASSERT_EQ(m_transmitter.ReceivedRequestsOf(kFixCurrent).size(), fixesBefore + 1) << "the way out waits";
    for (int step = 0; step < 20 && m_transmitter.ReceivedRequestsOf(kFixCurrent).size() == fixesBefore + 1;
         ++step)
        Advance(kStep);
    EXPECT_EQ(m_transmitter.ReceivedRequestsOf(kFixCurrent).back(), fixtures::FloatBytes(0.0f))
        << "the way out of the fixed current went";
    AnswerTheFlagsResetToItsEnd();
    ReleaseAndExpectNothingLeft();
}

// The frame destroys the online window's host, then asks a device method
// under the invoke id that window had (late, or from a thread that raced its
// destroy). No window of that id is left to show the method's pages or
// answer them: the method never waits on a page nobody sees, sends nothing,
// and the frame's upload after it is answered.
TEST_F(OnlineControlOnCore, AMethodAskedUnderTheInvokeIdOfAWindowGoneLeavesTheDeviceWorkFree) {
    Open();
    m_site->DestroyHost();
    OnFrame([&] {
        RunUntilIdle();
        EXPECT_FALSE(m_core->GetUIManager().RegisteredWindowOf(L"online-1").has_value());
    });
    fixtures::ScriptedUserInterface& frameUi = UserInterface(m_progId);
    const std::wstring asked =
        FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", L"online-1"); });
    Settle();
    EXPECT_TRUE(WaitUntil([&] { return !Model()->GetOperations()->IsMethodRunning(); }))
        << "the method (asked: " << WideToUtf8(asked) << ") waits on a page nobody sees";
    EXPECT_EQ(Received(38), 0u);
    UploadIsAnsweredAndNothingIsLeft();
}

// The frame asks a device method under the invoke id of the online window,
// which did not ask for it. The method is that window's: its pages show
// there and are answered to its end, its command goes, the window shows its
// views again, and the frame's upload after it is answered.
TEST_F(OnlineControlOnCore, AMethodTheFrameAsksUnderTheWindowsInvokeIdShowsItsPagesThere) {
    Open();
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    ASSERT_EQ(FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", L"online-1"); }), L"TRUE");
    AnswerTheFlagsResetToItsEnd();
    UploadIsAnsweredAndNothingIsLeft();
}

// The frame destroys the online window's host; a call under its invoke id
// comes late, while another window's method holds the worker, and the frame
// opens the online window again under that invoke id. The call names
// nobody: it is answered FALSE and never runs for the new window, which
// shows no page of it, and the frame's upload after it is answered.
TEST_F(OnlineControlOnCore, AMethodAskedUnderTheInvokeIdOfAWindowGoneNeverRunsForTheWindowOpenedAgain) {
    Open();
    m_site->DestroyHost();
    OnFrame([] { RunUntilIdle(); });
    m_site.reset();
    fixtures::ScriptedUserInterface& holder = HoldTheWorker();
    ASSERT_FALSE(HasFailure());
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    EXPECT_EQ(FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", L"online-1"); }), L"FALSE");
    m_site = Host(L"3", L"online-1", m_progId);
    ASSERT_NE(m_site, nullptr);
    m_control = m_site->ControlWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    EXPECT_EQ(FromInterface([&] { return holder.AnswerWaitingPage(L"cancel"); }), L"TRUE");
    Settle();
    EXPECT_EQ(Received(38), 0u) << "the method ran for the window opened again";
    const HWND close = Button(L"Close");
    EXPECT_TRUE(WaitUntil([&] {
        return Shown(FindBelow(m_control, L"SysTreeView32")) && ::IsWindowEnabled(close);
    })) << "the window opened again shows a page of the method: "
        << Dump();
    EXPECT_EQ(FromInterface([&] { return holder.Unregister(L"holder-1", VARIANT_FALSE); }), L"TRUE");
    UploadIsAnsweredAndNothingIsLeft();
}

// The keyboard alone answers a method's pages: Tab stays on the page (never on
// the hidden tree or the disabled action area), Enter takes OK, Escape Cancel,
// or OK where the page has no Cancel.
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

    // A page with OK alone closes on Escape as a message box does: with OK.
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    for (const wchar_t* page : {L"Press OK to start.", L"will be reset", L"Command executed successfully."}) {
        ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), page); })) << Dump();
        const bool okAlone = !FindBelow(CurrentView(), L"ZelmarFdtButton", L"Cancel");
        OnFrame([&] { input::Press(okAlone ? VK_ESCAPE : VK_RETURN); });
    }
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    EXPECT_EQ(Received(38), 1u);

    ReleaseAndExpectNothingLeft();
}

// A method page that asks for a value: what the user types there reaches the
// transmitter once the DTM takes it.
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
    // An entry the DTM refuses stays on the page with the reason beside it; nothing is sent.
    struct Refused {
        const wchar_t* typed;
        const wchar_t* reason;
    };
    for (const Refused refused :
         {Refused{L"1,5", L"use \".\" as the decimal separator"},
          Refused{L"1e39", L"lies outside its range (-3.4028235e+38 to 3.4028235e+38)."},
          Refused{L"1e-50", L"too small for the device's floating-point format"}}) {
        Type(entry, refused.typed);
        EXPECT_TRUE(WaitUntil([&] {
            entry = FindBelow(CurrentView(), L"ZelmarFdtEdit");
            return fixtures::ShowsText(CurrentView(), confirm) && ::GetWindowText(entry) == refused.typed &&
                   fixtures::ShowsText(CurrentView(), refused.reason);
        })) << WideToUtf8(refused.typed)
            << Dump();
        EXPECT_EQ(Received(131), 0u);
    }
    // The Enter that confirms the value takes the page's OK, as in a dialog.
    Type(entry, L"0.125");
    EXPECT_TRUE(WaitUntil([&] { return Received(131) == 1u; }));
    EXPECT_FLOAT_EQ(m_transmitter.FloatValue("sensor_lower_trim_point"), 0.125f);
    // The method ends by itself after its closing note; the frame comes back.
    EXPECT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); }));

    ReleaseAndExpectNothingLeft();
}

// The frame opens the online window twice; the second window's user starts
// the reset of the flag, whose start page shows there; the frame asks the
// same method by the kind's name, which keeps it for the first window, and
// it waits behind the second's. Then the first window goes (closed as a
// frame does, or its host destroyed), or the frame cancels naming the kind:
// the kind's method ends, and its end closes no page of another method. The
// second window still shows its start page with Close disabled, answers its
// method to its end, and the frame's upload after it is answered.
enum class KindsMethodEnd { FirstClosed, FirstsHostDestroyed, FrameCancelsTheKind };

void PrintTo(KindsMethodEnd end, std::ostream* out) {
    *out << (end == KindsMethodEnd::FirstClosed           ? "first_closed"
             : end == KindsMethodEnd::FirstsHostDestroyed ? "firsts_host_destroyed"
                                                          : "frame_cancels_the_kind");
}

class TwinRunningItsOwnMethod : public OnlineControlOnCore,
                                public ::testing::WithParamInterface<KindsMethodEnd> {};

TEST_P(TwinRunningItsOwnMethod, KeepsItsPageWhenAKindsMethodEnds) {
    const KindsMethodEnd end = GetParam();
    Open();
    std::unique_ptr<fixtures::FrameControlSite> second = Host(L"3", L"online-2", m_progId);
    ASSERT_NE(second, nullptr);
    m_control = second->ControlWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << Dump();
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    ASSERT_TRUE(WaitUntil([&] { return fixtures::ShowsText(CurrentView(), L"Press OK to start."); }))
        << Dump();
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    ASSERT_EQ(FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", m_progId); }), L"TRUE");
    ASSERT_EQ(m_core->GetQueuedRequestCount(), 1u) << "the kind's method waits behind the second's";
    switch (end) {
    case KindsMethodEnd::FirstClosed:
        EXPECT_EQ(m_site->PrepareToRelease(), VARIANT_TRUE);
        m_site->Close();
        break;
    case KindsMethodEnd::FirstsHostDestroyed:
        m_site->DestroyHost();
        break;
    case KindsMethodEnd::FrameCancelsTheKind:
        EXPECT_EQ(FromInterface([&] { return frameUi.CancelMethodAs(m_progId); }), L"TRUE");
        break;
    }
    OnFrame([] { RunUntilIdle(); });
    Settle();
    EXPECT_EQ(m_core->GetQueuedRequestCount(), 0u) << "the kind's method did not end";
    const HWND close = Button(L"Close");
    EXPECT_TRUE(fixtures::ShowsText(CurrentView(), L"Press OK to start.") && !Enabled(close))
        << "the second window gave up the page its method waits on" << Dump();
    EXPECT_TRUE(Model()->GetOperations()->IsAwaitingAnswer());
    AnswerTheFlagsResetToItsEnd();
    Settle();
    EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
    EXPECT_EQ(Received(38), 1u) << "only the second window's method sends its command";
    ASSERT_NO_FATAL_FAILURE(RunTransfer(Transfer::Upload));
    EXPECT_EQ(m_frame->Events(L"OnUploadFinished").back().second, L"true");
    // The first window goes as a frame lets go of it, unless it went already.
    if (end == KindsMethodEnd::FrameCancelsTheKind)
        ReleaseControl(*m_site);
    else
        m_site->Close();
    m_site = std::move(second);
    m_control = m_site->ControlWindow();
    OnFrame([&] { m_interfaces.clear(); });
    ReleaseAndExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwinRunningItsOwnMethod,
                         ::testing::Values(KindsMethodEnd::FirstClosed, KindsMethodEnd::FirstsHostDestroyed,
                                           KindsMethodEnd::FrameCancelsTheKind),
                         [](const testing::TestParamInfo<KindsMethodEnd>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// The frame asks a device method under a text no window holds, while the
// online window is open: before any window held it, and again after a
// window opened under it went. Both calls are refused alike, and the window
// the frame then opens under that text as its invoke id shows no page of
// either: it shows its views with Close enabled, nothing reaches the device,
// and the frame's upload is answered.
TEST_F(OnlineControlOnCore, AMethodAskedUnderATextNoWindowHoldsNeverShowsInAWindowOpenedUnderIt) {
    Open();
    fixtures::ScriptedUserInterface& frameUi = UserInterface(L"Test.Frame");
    for (const char* round : {"never held", "held and gone"}) {
        SCOPED_TRACE(round);
        EXPECT_EQ(FromInterface([&] { return frameUi.CallMethod(L"reset_device_flag", L"ord-9"); }),
                  L"FALSE");
        std::unique_ptr<fixtures::FrameControlSite> later = Host(L"3", L"ord-9", m_progId);
        ASSERT_NE(later, nullptr);
        const HWND control = later->ControlWindow();
        HWND close = nullptr;
        OnFrame([&] { close = FindBelow(control, L"BUTTON", L"Close"); });
        Settle();
        EXPECT_TRUE(WaitUntil([&] {
            return Shown(FindBelow(control, L"SysTreeView32")) && ::IsWindowEnabled(close) &&
                   !fixtures::ShowsText(fixtures::ShownView(control), L"Press OK to start.");
        })) << "the window opened under the text shows a page of the method";
        EXPECT_FALSE(Model()->GetOperations()->IsMethodRunning());
        EXPECT_EQ(Received(38), 0u);
        ReleaseControl(*later);
    }
    UploadIsAnsweredAndNothingIsLeft();
}

// The frame opens a second online window under the invoke id the open one
// holds (ignoring case), which breaks the frame's contract: the DTM refuses
// it and its Init answers FALSE, the window takes no lock and no method. The
// first window runs its method to its end, and is still registered after
// the refused window's release; the frame's upload is answered.
TEST_F(OnlineControlOnCore, ASecondWindowUnderTheInvokeIdOfAnOpenOneIsRefusedAndLeavesItFree) {
    Open();
    auto twin = std::make_unique<fixtures::FrameControlSite>(*m_frame);
    ASSERT_EQ(twin->Open(m_progId), S_OK);
    EXPECT_EQ(twin->Init(L"ONLINE-1", test::FunctionCall(L"3"), m_dtm.Get()), VARIANT_FALSE);
    OnFrame([&] { EXPECT_EQ(m_core->GetUIManager().WindowsNamed(m_progId).size(), 1u); });
    Navigate(L"Reset Device Flag");
    Click(L"Reset configuration changed flag");
    AnswerTheFlagsResetToItsEnd();
    EXPECT_EQ(Received(38), 1u);
    EXPECT_EQ(twin->PrepareToRelease(), VARIANT_TRUE);
    twin->Close();
    twin.reset();
    OnFrame([&] {
        RunUntilIdle();
        EXPECT_TRUE(m_core->GetUIManager().RegisteredWindowOf(L"online-1").has_value())
            << "the refused window's release ended the first window's registration";
    });
    UploadIsAnsweredAndNothingIsLeft();
}

// From the frame's PrepareToReleaseCommunication on, the window is as
// without a connection: a view shown then takes no entry and asks the
// device for nothing, so the frame hears no failed read; each of its fields
// says that its value is not available (no number the device did not tell
// passes for the device's), and what is typed there sends nothing.
TEST_F(OnlineControlOnCore, AfterThePreparedReleaseNoViewShowsAnEditableValueTheDeviceDidNotTell) {
    Open();
    Settle();
    EXPECT_EQ(Release(&IDtm::PrepareToReleaseCommunication), L"TRUE");
    EXPECT_TRUE(m_frame->WaitForEvent(L"OnPreparedToReleaseCommunication", 1));
    const std::size_t messages = m_frame->Events(L"OnErrorMessage").size();
    const std::size_t commands = m_transmitter.ReceivedCommands().size();
    Navigate(L"Process Variables");
    Settle();
    std::vector<HWND> fields;
    OnFrame([&] {
        for (HWND child = ::GetWindow(CurrentView(), GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetClassName(child) == L"ZelmarFdtEdit")
                fields.push_back(child);
    });
    ASSERT_FALSE(fields.empty()) << Dump();
    const std::wstring notAvailable = GetLanguageText(L"UI_TEXT_28");
    for (const HWND field : fields) {
        OnFrame([&] {
            EXPECT_FALSE(::IsWindowEnabled(field) &&
                         (::GetWindowLongPtr(field, GWL_STYLE) & ES_READONLY) == 0)
                << WideToUtf8(::GetWindowText(field)) << " takes entries";
        });
        EXPECT_NE(IconTipOf(field).find(notAvailable), std::wstring::npos) << WideToUtf8(IconTipOf(field));
    }
    Type(EditOf(L"Upper range value"), L"3.5");
    Settle();
    EXPECT_EQ(m_frame->Events(L"OnErrorMessage").size(), messages) << "the window asked the device";
    EXPECT_EQ(m_transmitter.ReceivedCommands().size(), commands);
    EXPECT_EQ(Release(&IDtm::ReleaseCommunication), L"TRUE");
    ASSERT_EQ(SetCommunication(), L"TRUE");

    ReleaseAndExpectNothingLeft();
}

// The frame aborts the connection: the status bar shows the window
// disconnected at once, not only once a command has connected again; the
// next read connects anew and shows it connected.
TEST_F(OnlineControlOnCore, AConnectionTheFrameAbortedIsShownDisconnected) {
    Open();
    const auto onlinePane = [&] {
        return StatusBarControl(FindBelow(m_control, kStatusBarClass)).GetText(0);
    };
    EXPECT_TRUE(WaitUntil([&] { return onlinePane() == L"Connected"; })) << ShownStatus();
    m_frame->AbortConnection();
    EXPECT_TRUE(WaitUntil([&] { return onlinePane() == L"Disconnected"; })) << ShownStatus();
    Navigate(L"Process Variables");
    EXPECT_TRUE(WaitUntil([&] { return onlinePane() == L"Connected"; })) << ShownStatus();

    ReleaseAndExpectNothingLeft();
}

} // namespace
