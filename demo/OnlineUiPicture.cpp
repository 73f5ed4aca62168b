// The online control in use: the DTM and its online control library are
// registered and created through the component runtime, as a frame does, and
// the control is worked with simulated input; the picture is drawn by the
// headless window layer.
#include "demo/OnlineUiPicture.h"

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/system/TextConversion.h"
#include "platform/windowing/pictures/PictureFiles.h"
#include "tests/fixtures/ControlInput.h"
#include "tests/fixtures/FrameControlSite.h"
#include "tests/fixtures/SimulatedFrame.h"
#include "tests/fixtures/SimulatedTransmitter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

constexpr const wchar_t* kDeviceType =
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<fdt:DtmDeviceType><fdt:VersionInformation name='Zelmar Pressure Transmitter' vendor='Zelmar' "
    L"version='1' date='2026-12-12'/></fdt:DtmDeviceType></FDT>";
constexpr const wchar_t* kUser =
    L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInfo userLevel='maintenance'/></FDT>";
constexpr const wchar_t* kOnlineFunction =
    L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
    L"<FDTFunctionCall func:functionId='3'/></FDT>";

// The libraries lie beside the program.
std::wstring Beside(const char* file) {
    // When the link cannot be read the path is empty, and the result is the bare file name without
    // a folder.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return Utf8ToWide((program.parent_path() / file).string());
}

// One DTM and its online control, from registration to release. Open must have succeeded before
// EditDamping and Save are called; the destructor releases whatever Open got as far as creating.
// Calls on the DTM go through RunOnFrameThread, and their results come back in locals captured by
// reference, so the code depends on that call returning only after the work has run.
class OnlineSession {
public:
    OnlineSession() : m_frame(m_transmitter), m_site(m_frame) {}
    ~OnlineSession() { Release(); }
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;

    // The DTM by ProgID, started for the transmitter and connected, then its online control.
    bool Open() {
        if (FAILED(RegisterServer(Beside("libZelmar.so"))) || FAILED(RegisterServer(Beside("libZelmarOnlineUI.so"))))
            return false;
        bool started = false;
        m_frame.RunOnFrameThread([&] {
            CLSID clsid{};
            // The return leaves only the lambda; started is then still false and Open fails below.
            if (FAILED(CLSIDFromProgID(L"Zelmar.DTMCore", &clsid)) ||
                FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDtm::kIid, m_dtm.PutVoid())))
                return;
            const ComPtr<IPersistStreamInit> persist = m_dtm.As<IPersistStreamInit>();
            // The steps are chained, so each one runs only when those before it succeeded: a fresh
            // object, its environment, the device type, the user and last the communication. A
            // single refusal leaves started false.
            started = persist && SUCCEEDED(persist->InitNew()) &&
                      Asked([&](VARIANT_BOOL* r) {
                          return m_dtm->Environment(Bstr(L"PT-101").Get(), m_frame.GetContainer().Get(), r);
                      }) &&
                      Asked([&](VARIANT_BOOL* r) { return m_dtm->InitNew(Bstr(kDeviceType).Get(), r); }) &&
                      Asked([&](VARIANT_BOOL* r) { return m_dtm->Config(Bstr(kUser).Get(), r); }) &&
                      Asked([&](VARIANT_BOOL* r) {
                          return m_dtm->SetCommunication(m_frame.GetCommunication().Get(), r);
                      });
        });
        // The site is opened only for a started DTM, and Init then hands that DTM to the control.
        if (!started || FAILED(m_site.Open(L"ZelmarOnlineUI.UICtrl")) ||
            m_site.Init(L"online-ui", kOnlineFunction, m_dtm.Get()) != VARIANT_TRUE)
            return false;
        // Set only after Init has answered true, because Release prepares the control for its
        // release only in that case.
        m_opened = true;
        const HWND control = m_site.ControlWindow();
        // The device check and the consistency upload come first.
        return Await([&] {
            return fixtures::FindBelow(control, L"STATIC", L"All parameters have been read from the device.") &&
                   fixtures::Shown(fixtures::FindBelow(control, L"SysTreeView32"));
        });
    }

    // The process variables, read from the device, and a new damping written to it.
    bool EditDamping() {
        const HWND control = m_site.ControlWindow();
        HWND damping = nullptr;
        m_frame.RunOnFrameThread([&] {
            // When the page cannot be reached or the field is not found, the handle stays null and
            // the method returns false without waiting.
            if (fixtures::Navigate(control, L"Process Variables"))
                damping = fixtures::EditBeside(fixtures::ShownView(control), L"Pressure damping value");
        });
        // The wait for 0.500 makes sure the page has its value before anything is typed; an entry
        // made earlier could be lost to the value still arriving.
        if (!damping || !Await([&] { return ::GetWindowText(damping) == L"0.500"; }))
            return false;
        // Typing starts only when the transmitter has stopped receiving commands, so the entry
        // does not mix with reads still under way.
        AwaitQuiet();
        m_frame.RunOnFrameThread([&] { fixtures::TypeInto(damping, L"2.5"); });
        // The text typed is 2.5 and the text awaited is 2.500, so the typed characters alone do
        // not satisfy the check: the control must have taken the entry and formatted it. The
        // transmitter's own value is compared as well; 2.5 has an exact float form, so equality is
        // a sound test.
        return Await([&] { return ::GetWindowText(damping) == L"2.500"; }) &&
               m_transmitter.FloatValue("pressureDampingValue") == 2.5f;
    }

    bool Save(const std::wstring& path) {
        bool written = false;
        m_frame.RunOnFrameThread([&] { written = SaveWindowPicture(m_site.HostWindow(), path); });
        return written;
    }

private:
    // Two answers must agree: the call has to succeed and the DTM has to say yes. The result
    // starts as VARIANT_FALSE, so a call that succeeds without setting it counts as a refusal.
    static bool Asked(const std::function<HRESULT(VARIANT_BOOL*)>& call) {
        VARIANT_BOOL result = VARIANT_FALSE;
        return SUCCEEDED(call(&result)) && result == VARIANT_TRUE;
    }
    // Runs the frame's messages until the check holds there; bounded.
    bool Await(const std::function<bool()>& check) {
        // At most 1000 rounds with a pause of 10 ms each, so a check that never holds gives up
        // after some 10 seconds plus the time the messages take. The pause is made on the calling
        // thread, which leaves the frame's thread free.
        for (int round = 0; round < 1000; ++round) {
            bool holds = false;
            m_frame.RunOnFrameThread([&] {
                // Messages come first, so the check sees what they changed in the same round.
                RunUntilIdle();
                holds = check();
            });
            if (holds)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void AwaitQuiet() {
        // The first callback keeps the frame's messages moving during the wait; the second gives
        // the number of commands received so far, which stands still when the device is quiet.
        fixtures::AwaitQuietDevice([&] { m_frame.RunOnFrameThread([] { RunUntilIdle(); }); },
                                   [&] { return m_transmitter.ReceivedCommands().size(); });
    }
    // Takes things down in the reverse of Open: the control first, then the DTM's communication,
    // then the DTM. It also serves a session that failed half-way, as the control is prepared only
    // if it was initialised and the rest is skipped when no DTM was created.
    void Release() {
        if (m_opened)
            m_site.PrepareToRelease();
        m_site.Close();
        if (!m_dtm)
            return;
        m_frame.RunOnFrameThread([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            m_dtm->PrepareToReleaseCommunication(&result);
        });
        // The communication ends on the DTM's release thread, which tells the frame.
        Await([&] {
            // Searches a list of the frame's events fetched anew in each round. The outcome of the
            // wait is not used: after the bound the release goes on without the event.
            const std::vector<fixtures::FrameEvent> events = m_frame.Events();
            return std::ranges::any_of(events, [](const fixtures::FrameEvent& event) {
                return event.method == L"OnPreparedToReleaseCommunication";
            });
        });
        m_frame.RunOnFrameThread([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            m_dtm->ReleaseCommunication(&result);
            m_dtm->PrepareToRelease(&result);
            // The reference is dropped on the frame's thread too, after the DTM's last call.
            m_dtm = nullptr;
        });
    }

    // The order matters: the frame is built on the transmitter and the site on the frame, and
    // destruction runs the other way round, so none of them outlives what it refers to.
    fixtures::SimulatedTransmitter m_transmitter;
    fixtures::SimulatedFrame m_frame;
    fixtures::FrameControlSite m_site;
    ComPtr<IDtm> m_dtm; // used on the frame's thread
    bool m_opened = false;
};

} // namespace

int WriteOnlineUiPicture() {
    // Every return below ends the session through its destructor, so the DTM and the control are
    // released after a failure as well.
    OnlineSession session;
    if (!session.Open()) {
        std::fprintf(stderr, "The online control could not be opened\n");
        return 1;
    }
    if (!session.EditDamping()) {
        std::fprintf(stderr, "The new damping did not reach the transmitter through the online control\n");
        return 1;
    }
    if (!session.Save(L"online-ui.png")) {
        std::fprintf(stderr, "online-ui.png could not be written\n");
        return 1;
    }
    std::printf("Wrote online-ui.png: the online control after a new damping was written to the transmitter\n");
    return 0;
}
