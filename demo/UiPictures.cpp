// Both controls in use on one DTM: the DTM is registered, created and
// started through the component runtime as a frame does, the frame opens
// the control of each function by the ProgID the DTM names, and the
// controls are worked with simulated input; the pictures are drawn by the
// headless window layer.
#include "demo/UiPictures.h"

#include "demo/ScenarioReport.h"

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtm.h"
#include "platform/satellite/IDTMBaseServices.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/system/TextConversion.h"
#include "platform/windowing/pictures/PictureFiles.h"
#include "tests/fixtures/ControlInput.h"
#include "tests/fixtures/DtmScenario.h"
#include "tests/fixtures/FrameControlSite.h"
#include "tests/fixtures/SimulatedFrame.h"
#include "tests/fixtures/SimulatedTransmitter.h"
#include "tests/fixtures/TestControl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr std::int32_t kDamping = 21;
constexpr LONG kStoredSet = 1;
constexpr const wchar_t* kDampingLabel = L"Pressure damping value";

// The libraries lie beside the program.
std::wstring Beside(const char* file) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return Utf8ToWide((program.parent_path() / file).string());
}

// A user interface of the demo's own on the DTM, never shown: it hears what
// the DTM tells every control, in the order the DTM tells it. The DTM's
// worker answers the requests in the order they came and tells the controls
// of each answer in turn; so once the answer to a read asked for last has
// reached this one, every control has heard all that came before it (the
// replies to its own reads, the end of their communication) and a picture
// taken then shows the controls settled, the same in every run.
class SettledPictures {
public:
    explicit SettledPictures(const fixtures::SimulatedFrame& frame) : m_frame(frame) {}

    // On the frame's thread, after the controls whose notifications come first.
    bool Register(IDtm* dtm) {
        const ComPtr<IDtm> held(dtm);
        m_services = held.As<IDTMBaseServices>();
        m_access = held.As<IParameterAccess>();
        const std::shared_ptr<Marker> marker = m_marker;
        m_control =
            fixtures::CreateTestControl(m_log, kName, {}, [marker](LONG kind, const std::wstring& text) {
                OnNotification(*marker, kind, text);
            });
        VARIANT_BOOL registered = VARIANT_FALSE;
        return m_services && m_access &&
               SUCCEEDED(m_services->RegisterActiveXControl(Bstr(kName).Get(), Bstr(kInvokeId).Get(),
                                                            m_control.Get(), VARIANT_FALSE, &registered)) &&
               registered == VARIANT_TRUE;
    }
    // On the frame's thread; before the DTM is released.
    void Unregister() {
        VARIANT_BOOL done = VARIANT_FALSE;
        if (m_services)
            m_services->UnregisterActiveXControl(Bstr(kInvokeId).Get(), VARIANT_FALSE, &done);
        m_services = nullptr;
        m_access = nullptr;
        m_control = nullptr;
    }

    // From the demo's thread: whether the notification of that kind has arrived, waiting for it (bounded).
    bool AwaitNotification(LONG kind) const {
        std::unique_lock lock(m_log->lock);
        return m_log->changed.wait_for(lock, kWait, [&] {
            return std::ranges::any_of(m_log->calls, [&](const fixtures::ControlCall& call) {
                return call.method == L"UpdateUI" && call.kind == kind;
            });
        });
    }

    // From the demo's thread: asks the device for the marker's reply after
    // everything asked before, and runs `picture` on the frame's thread as
    // its answer arrives; the picture's result, false when none came.
    bool Take(std::function<bool()> picture) {
        if (!m_access)
            return false;
        {
            std::lock_guard guard(m_marker->lock);
            m_marker->picture = std::move(picture);
            m_marker->taken.reset();
        }
        VARIANT_BOOL asked = VARIANT_FALSE;
        m_frame.RunOnFrameThread([&] {
            m_access->ManageEditSession(kOnlineSet, ToCode(EditAction::ReadParameter),
                                        Bstr(std::to_wstring(kMarkerParameter)).Get(), &asked);
        });
        std::unique_lock lock(m_marker->lock);
        if (asked == VARIANT_TRUE)
            m_marker->done.wait_for(lock, kWait, [&] { return m_marker->taken.has_value(); });
        // A picture begun stays the caller's until it ends; one not begun is never taken.
        m_marker->done.wait(lock, [&] { return !m_marker->taking; });
        m_marker->picture = nullptr;
        return m_marker->taken.value_or(false);
    }

private:
    static constexpr const wchar_t* kName = L"ZelmarDemo.SettledPictures";
    static constexpr const wchar_t* kInvokeId = L"settled-pictures";
    static constexpr LONG kOnlineSet = 2;
    // The final assembly number: no view shown reads it, and its command
    // (16) carries nothing else, so that its answer is the marker's.
    static constexpr LONG kMarkerParameter = 38;
    static constexpr const wchar_t* kMarkerCommand = L"commandNumber=\"16\"";
    static constexpr std::chrono::seconds kWait{20};

    struct Marker {
        std::mutex lock;
        std::condition_variable done;
        std::function<bool()> picture; // guarded by lock
        bool taking = false;           // guarded by lock
        std::optional<bool> taken;     // guarded by lock
    };

    // On the frame's thread, inside the DTM's call: the pictures are taken
    // before the DTM can tell anything more.
    static void OnNotification(Marker& marker, LONG kind, const std::wstring& text) {
        if (kind != ToCode(UINotificationCode::ResponseCode) ||
            text.find(kMarkerCommand) == std::wstring::npos)
            return;
        std::function<bool()> picture;
        {
            std::lock_guard guard(marker.lock);
            picture = std::exchange(marker.picture, nullptr);
            marker.taking = static_cast<bool>(picture);
        }
        if (!picture)
            return;
        // What the controls posted to themselves on the way.
        RunUntilIdle();
        const bool taken = picture();
        {
            std::lock_guard guard(marker.lock);
            marker.taken = taken;
            marker.taking = false;
        }
        marker.done.notify_all();
    }

    const fixtures::SimulatedFrame& m_frame;
    const std::shared_ptr<fixtures::ControlLog> m_log = std::make_shared<fixtures::ControlLog>();
    const std::shared_ptr<Marker> m_marker = std::make_shared<Marker>();
    // Used on the frame's thread.
    ComPtr<IDTMBaseServices> m_services;
    ComPtr<IParameterAccess> m_access;
    ComPtr<IDtmActiveXControl> m_control;
};

class ControlsSession {
public:
    ControlsSession()
        : m_frame(m_transmitter), m_scenario(m_frame, m_transmitter, Beside("libZelmar.so")),
          m_online(m_frame), m_offline(m_frame), m_settled(m_frame) {}
    ~ControlsSession() { Release(); }
    ControlsSession(const ControlsSession&) = delete;
    ControlsSession& operator=(const ControlsSession&) = delete;

    bool RegisterControls() {
        return SUCCEEDED(RegisterServer(Beside("libZelmarOnlineUI.so"))) &&
               SUCCEEDED(RegisterServer(Beside("libZelmarOfflineUI.so")));
    }
    // The DTM by ProgID, started for the transmitter and connected.
    bool Start() {
        if (FAILED(m_scenario.Register()) || FAILED(m_scenario.Create()))
            return false;
        const std::vector<fixtures::ScenarioStep> steps = m_scenario.StartUp();
        return std::ranges::all_of(steps, &fixtures::ScenarioStep::Done);
    }
    // The transmitter's values uploaded into the stored data set, as the main
    // job's road does; the online control has heard the upload end (and asked
    // for its view's values again).
    bool Upload() {
        return m_scenario.Upload(L"U1") == L"U1 true" &&
               m_settled.AwaitNotification(ToCode(UINotificationCode::UploadFinished));
    }

    // The online control of function 3, after the device check and the consistency upload.
    bool OpenOnline() {
        if (!Host(m_online, L"3", L"online-ui"))
            return false;
        m_onlineOpen = true;
        bool watched = false;
        m_frame.RunOnFrameThread([&] { watched = m_settled.Register(m_scenario.Dtm()); });
        const HWND control = m_online.ControlWindow();
        return watched && Await([&] {
                   return fixtures::FindBelow(control, L"STATIC",
                                              L"All parameters have been read from the device.") &&
                          fixtures::Shown(fixtures::FindBelow(control, L"SysTreeView32"));
               });
    }

    // The process variables, read from the device as the view first shows, and a new damping written to it.
    bool EditOnline() {
        const HWND damping = EditOn(m_online.ControlWindow(), L"Process Variables");
        HWND pressure = nullptr;
        m_frame.RunOnFrameThread([&] {
            pressure = fixtures::EditBeside(fixtures::ShownView(m_online.ControlWindow()), L"Pressure value");
        });
        if (!damping || !pressure || !Await([&] {
                return ::GetWindowText(damping) == L"0.500" && ::GetWindowText(pressure) == L"101.325";
            }))
            return false;
        fixtures::AwaitQuietDevice([&] { m_frame.RunOnFrameThread([] { RunUntilIdle(); }); },
                                   [&] { return m_transmitter.ReceivedCommands().size(); });
        m_frame.RunOnFrameThread([&] { fixtures::TypeInto(damping, L"2.5"); });
        // The field may show the typed value before the write reaches the transmitter.
        if (!Await([&] {
                return ::GetWindowText(damping) == L"2.500" &&
                       m_transmitter.FloatValue("pressureDampingValue") == 2.5f;
            }))
            return false;
        // The view's values read back after the write, as the control shows them then.
        return m_settled.Take([&] {
            return ::GetWindowText(damping) == L"2.500" &&
                   Save(m_online, "online-ui.png",
                        "the online control after a new damping was written to the transmitter");
        });
    }

    // The offline control of function 2, with its navigation tree.
    bool OpenOffline() {
        if (!Host(m_offline, L"2", L"offline-ui"))
            return false;
        m_offlineOpen = true;
        const HWND control = m_offline.ControlWindow();
        return Await([&] { return fixtures::Shown(fixtures::FindBelow(control, L"SysTreeView32")); });
    }

    // A damping typed into the stored data set: taken, Apply becomes enabled.
    bool EditOffline() {
        const HWND control = m_offline.ControlWindow();
        const HWND damping = EditOn(control, L"Signal Condition");
        HWND apply = nullptr;
        m_frame.RunOnFrameThread([&] { apply = fixtures::FindBelow(control, L"BUTTON", L"Apply"); });
        if (!damping || !apply)
            return false;
        m_frame.RunOnFrameThread([&] { fixtures::TypeInto(damping, L"4.5"); });
        // The view shown then, built again or not, holds the value as the data set gives it.
        const auto typed = [&] {
            const HWND shown = fixtures::EditBeside(fixtures::ShownView(control), kDampingLabel);
            return ::IsWindowEnabled(apply) && shown && ::GetWindowText(shown) == L"4.500";
        };
        if (!Await(typed))
            return false;
        // Once the online control's reads after the upload are answered and told.
        return m_settled.Take([&] {
            return typed() && Save(m_offline, "offline-ui.png",
                                   "the offline control with a damping typed into the stored data set");
        });
    }

    // OK applies the edits and asks the frame to close the control, which
    // the frame does; the stored data set then holds the typed damping.
    bool ApplyOffline() {
        const HWND control = m_offline.ControlWindow();
        m_frame.RunOnFrameThread([&] {
            if (const HWND ok = fixtures::FindBelow(control, L"BUTTON", L"OK"))
                input::Click(ok);
        });
        const fixtures::FrameContainerLog& container = m_frame.Container();
        if (!Await([&] {
                return !container.Calls(L"CloseActiveXControlRequest").empty() &&
                       !container.Calls(L"SaveRequest").empty();
            }))
            return false;
        if (!CloseControl(m_offline, m_offlineOpen))
            return false;
        const fixtures::DeviceReading stored = m_scenario.Read(kStoredSet, kDamping);
        PrintLabelled("Damping in the stored data set", WideToUtf8(stored.value + L" " + stored.unit));
        return stored.value == L"4.500";
    }

    // Both controls, then the DTM, as the frame lets them go; the library may then unload.
    bool Release() {
        bool released = CloseControl(m_online, m_onlineOpen);
        released = CloseControl(m_offline, m_offlineOpen) && released;
        if (m_released)
            return released;
        m_released = true;
        m_frame.RunOnFrameThread([&] { m_settled.Unregister(); });
        released = m_scenario.PrepareToReleaseCommunication() == L"TRUE" && released;
        released = m_scenario.ReleaseCommunication() == L"TRUE" && released;
        released = m_scenario.PrepareToRelease() == L"TRUE" && released;
        return m_scenario.LastRelease() && released;
    }

private:
    // The host window as the frame shows it, into the working folder. On the frame's thread.
    static bool Save(const fixtures::FrameControlSite& site, const char* file, const char* what) {
        const bool written = SaveWindowPicture(site.HostWindow(), Utf8ToWide(file));
        if (written)
            std::printf("Wrote %s: %s\n", std::filesystem::absolute(file).c_str(), what);
        return written;
    }
    // The frame opens the control the DTM names for the function on it.
    bool Host(fixtures::FrameControlSite& site, const std::wstring& functionId,
              const std::wstring& invokeId) {
        const std::wstring progId = m_scenario.ActiveXProgId(functionId);
        return SUCCEEDED(site.Open(progId)) && !site.IsTestControl() &&
               site.Init(invokeId, fixtures::FunctionCall(functionId), m_scenario.Dtm()) == VARIANT_TRUE;
    }
    static bool CloseControl(fixtures::FrameControlSite& site, bool& open) {
        const bool released = !open || site.PrepareToRelease() == VARIANT_TRUE;
        open = false;
        site.Close();
        return released;
    }
    // The edit beside the damping's label in the view of the navigation entry.
    HWND EditOn(HWND control, const std::wstring& entry) {
        HWND edit = nullptr;
        m_frame.RunOnFrameThread([&] {
            if (fixtures::Navigate(control, entry))
                edit = fixtures::EditBeside(fixtures::ShownView(control), kDampingLabel);
        });
        return edit;
    }
    // Runs the frame's messages until the check holds there; bounded.
    bool Await(const std::function<bool()>& check) {
        for (int round = 0; round < 1000; ++round) {
            bool holds = false;
            m_frame.RunOnFrameThread([&] {
                RunUntilIdle();
                holds = check();
            });
            if (holds)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame;
    fixtures::DtmScenario m_scenario;
    fixtures::FrameControlSite m_online;
    fixtures::FrameControlSite m_offline;
    SettledPictures m_settled;
    bool m_onlineOpen = false;
    bool m_offlineOpen = false;
    bool m_released = false;
};

// The session's steps in order, each with what the report says when it does not come out.
struct Stage {
    bool (ControlsSession::*run)();
    const char* failure;
};
constexpr Stage kStages[] = {
    {&ControlsSession::RegisterControls, "The control libraries could not be registered"},
    {&ControlsSession::Start, "The DTM could not be started for the transmitter"},
    {&ControlsSession::OpenOnline, "The online control could not be opened"},
    {&ControlsSession::EditOnline, "The online control did not show the transmitter's values, its new "
                                   "damping did not reach the transmitter or online-ui.png was not written"},
    {&ControlsSession::Upload, "The transmitter's values could not be uploaded into the stored data set"},
    {&ControlsSession::OpenOffline, "The offline control could not be opened"},
    {&ControlsSession::EditOffline,
     "The typed damping did not enable Apply in the offline control or offline-ui.png was not written"},
    {&ControlsSession::ApplyOffline, "OK did not store the typed damping in the data set"},
    {&ControlsSession::Release, "The controls and the DTM were not released cleanly"},
};

} // namespace

int WriteUiPictures() {
    std::printf("Both controls on one DTM\n");
    ControlsSession session;
    for (const Stage& stage : kStages) {
        if (!(session.*stage.run)()) {
            std::fprintf(stderr, "%s\n", stage.failure);
            return 1;
        }
    }
    return 0;
}
