#pragma once
// The DTM object on the simulated frame: made from the product's class with a
// small device model and branding data, an installation folder of the test's
// and the frame's calls as one-line helpers.
#include "DTMCoreDoubles.h"
#include "fixtures/ScriptedUserInterface.h"
#include "fixtures/ServerChecks.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/SimulatedTransmitter.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TemporaryRegistry.h"
#include "fixtures/ThreadCount.h"
#include "framework/LogCapture.h"
#include "framework/core/DTMBaseImpl.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/dtmdata/DTMParameterDocument.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace test {

inline constexpr const wchar_t* kUserInformation =
    L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInfo userLevel='maintenance'/></FDT>";

inline std::wstring CoreDeviceType(const std::wstring& name = kCoreDeviceTypeName) {
    return L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
           L"<fdt:DtmDeviceType><fdt:VersionInformation name='" +
           name + L"' vendor='Test' version='1' date='2020-01-01'/></fdt:DtmDeviceType></FDT>";
}

inline bool Logged(const LogCapture& capture, LogLevel level, const std::wstring& part) {
    return std::ranges::any_of(capture.Records(), [&](const LogCapture::Record& record) {
        return record.level == level && record.message.find(part) != std::wstring::npos;
    });
}

// A parameter document as the frame hands it: a tag and a slave address.
class CoreParameterDocument final : public CDTMParameterDocument {
public:
    explicit CoreParameterDocument(std::wstring address, std::wstring tag = L"PT-15")
        : m_address(std::move(address)), m_tag(std::move(tag)) {}
    std::wstring GetParameters() override { return L""; }
    void SetDataSetState(std::int32_t) override {}
    std::int32_t GetDataSetState() override { return 0; }
    std::wstring GetTag() override { return m_tag; }
    void SetTag(const std::wstring&) override {}
    std::wstring GetXML() override {
        return L"<FDT><BusInformation><SlaveAddress slaveAddress='" + m_address +
               L"'/></BusInformation></FDT>";
    }
    void SetBusInformation(const CBusInformation&) override {}
    void ApplyTo(CBusInformation&) override {}
    void LoadTemplate(const std::wstring&) override {}
    void LoadTemplateFromFile(const std::wstring&) override {}
    std::optional<XmlDocument> GetDocument() override { return std::nullopt; }
    bool HasExportedVariables() override { return false; }
    void SetModifiedInDevice(bool) override {}
    bool IsModifiedInDevice() override { return false; }

private:
    std::wstring m_address;
    std::wstring m_tag;
};

class DtmCoreOnFrame : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = std::make_unique<fixtures::SimulatedFrame>(m_transmitter);
        // Counted with the frame's thread and the runtime's own (which stay for
        // the process) running; the frame's thread ends with the frame.
        m_threadsAfter = fixtures::ThreadCount() - 1;
        std::filesystem::create_directories(m_install.Path() / "NLS");
        std::filesystem::copy_file(std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/NLS/Language.xml",
                                   m_install.Path() / "NLS/Language.xml");
        // The DTM finds the channel dictionary's class registered from the
        // build's folder, as an installation registers it: a DTM made in this
        // program would look for the library beside the program instead.
        // Outside a test run (a benchmark) the build's folder is the program's.
        const std::wstring satellite =
            fixtures::BuiltLibraryPath(WideToUtf8(CDTMBaseImpl::kSatelliteLibrary).c_str());
        if (!satellite.empty()) {
            ASSERT_EQ(RegisterServer(satellite), S_OK)
                << "the DTM's satellite library " << WideToUtf8(satellite);
        }
    }
    void TearDown() override {
        OnFrame([&] {
            m_interfaces.clear();
            if (m_object && !*m_destroyed)
                m_core->ReleaseSelfReference();
            m_object = nullptr;
            m_dtm = nullptr;
        });
        // A DTM never made is not gone either: its failure said why.
        EXPECT_TRUE(*m_destroyed || !m_created);
        m_frame.reset();
        // The communication thread ends only once the frame let go of its sink;
        // any other thread left is a leak.
        for (int round = 0; round < 200 && fixtures::ThreadCount() > m_threadsAfter; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LE(fixtures::ThreadCount(), m_threadsAfter) << "a thread outlived the DTM and the frame";
    }
    std::size_t m_threadsAfter = 0;

    // Makes the DTM on the frame's thread; false when its creation failed.
    bool Create() {
        bool created = false;
        OnFrame([&] {
            m_object = CreateComObject<TestDTMCore>(Parts(), m_destroyed);
            created = m_object != nullptr;
            m_created = m_created || created;
            if (created) {
                m_core = &m_object->Core();
                m_dtm = m_object.As<IDtm>();
            }
        });
        return created;
    }

    // The parts the DTM is made with; the small test ones unless a fixture says otherwise.
    virtual DTMCoreParts Parts() { return TestCoreParts(m_parts, InstallFolder()); }
    std::wstring InstallFolder() const { return Utf8ToWide(m_install.Path().string()); }

    void OnFrame(const std::function<void()>& work) { m_frame->RunOnFrameThread(work); }

    // A user interface of the DTM, made on the frame's thread; it reports
    // into m_controls under its ProgID and lives until the test ends.
    fixtures::ScriptedUserInterface& UserInterface(const std::wstring& progId = L"ZelmarOnlineUI.UICtrl") {
        OnFrame([&] {
            m_interfaces.push_back(std::make_unique<fixtures::ScriptedUserInterface>(m_object.As<IUnknown>(),
                                                                                     m_controls, progId));
        });
        return *m_interfaces.back();
    }
    // The answer of a call a user interface makes on the frame's thread.
    std::wstring FromInterface(const std::function<std::wstring()>& call) {
        std::wstring answer;
        OnFrame([&] { answer = call(); });
        return answer;
    }
    // The test device model's method runner.
    test::TestOperations& Operations() {
        return static_cast<test::TestDeviceModel&>(*m_core->GetDeviceModel()).Operations();
    }
    // A device method that waits for the user holds the worker, so that what
    // is queued behind it stays queued. Asked by the user interface's kind,
    // it is that window's while one is registered; else it is the core's own
    // request, nobody's (a call naming no window would be refused).
    void HoldWorker(fixtures::ScriptedUserInterface& ui) {
        bool registered = false;
        OnFrame([&] { registered = m_core->GetUIManager().IsControlRegistered(ui.ProgId()); });
        if (registered) {
            ASSERT_EQ(FromInterface([&] { return ui.CallMethod(L"wait"); }), L"TRUE");
        } else {
            ASSERT_TRUE(m_core->Push(
                std::make_unique<CommandRequest>(CommandRequest::kDeviceMethod, L"", L"wait", L"")));
        }
        ASSERT_TRUE(Operations().WaitUntilRunning());
    }

    std::wstring Ask(const std::function<HRESULT(IDtm&, VARIANT_BOOL*)>& call) {
        std::wstring answer;
        OnFrame([&] {
            VARIANT_BOOL result = 7;
            const HRESULT hr = call(*m_dtm.Get(), &result);
            answer = FAILED(hr) ? L"fails" : result == VARIANT_TRUE ? L"TRUE" : L"FALSE";
        });
        return answer;
    }
    std::wstring InitNew(const std::wstring& deviceType = CoreDeviceType()) {
        return Ask(
            [&](IDtm& dtm, VARIANT_BOOL* result) { return dtm.InitNew(Bstr(deviceType).Get(), result); });
    }
    // The new-instance start sequence up to Running: the frame has passed no user information.
    void Run(const std::wstring& deviceType = CoreDeviceType()) {
        HRESULT persisted = E_FAIL;
        OnFrame([&] { persisted = m_core->_InitNew(); });
        ASSERT_EQ(persisted, S_OK);
        ASSERT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                      return dtm.Environment(Bstr(L"TAG").Get(), m_frame->GetContainer().Get(), result);
                  }),
                  L"TRUE");
        ASSERT_EQ(InitNew(deviceType), L"TRUE");
    }
    // The new-instance start sequence up to Configured.
    void Configure(const std::wstring& deviceType = CoreDeviceType()) {
        Run(deviceType);
        ASSERT_EQ(Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
                      return dtm.Config(Bstr(kUserInformation).Get(), result);
                  }),
                  L"TRUE");
    }
    std::wstring SetCommunication() {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return dtm.SetCommunication(m_frame->GetCommunication().Get(), result);
        });
    }
    std::wstring Release(HRESULT (IDtm::*method)(VARIANT_BOOL*)) {
        return Ask([&](IDtm& dtm, VARIANT_BOOL* result) { return (dtm.*method)(result); });
    }
    bool WaitForEvent(const std::wstring& method) {
        const auto seen = [&] {
            return std::ranges::any_of(
                m_frame->Events(), [&](const fixtures::FrameEvent& event) { return event.method == method; });
        };
        for (std::size_t count = m_frame->Events().size() + 1; !seen() && m_frame->WaitForEvents(count);
             ++count) {
        }
        return seen();
    }
    // The frame lets go of the DTM; the decoupled last step of the release
    // runs on the frame's thread after the call.
    bool WaitUntilDestroyed() {
        OnFrame([&] {
            m_object = nullptr;
            m_dtm = nullptr;
        });
        for (int round = 0; round < 1000 && !*m_destroyed; ++round) {
            OnFrame([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return *m_destroyed;
    }

    // The satellite library registers itself: never in the user's registry.
    TemporaryRegistry m_registry;
    fixtures::SimulatedTransmitter m_transmitter;
    std::unique_ptr<fixtures::SimulatedFrame> m_frame;
    TempFolder m_install;
    std::shared_ptr<CorePartsLog> m_parts = std::make_shared<CorePartsLog>();
    // Set by the frame thread in the decoupled last step.
    std::shared_ptr<std::atomic<bool>> m_destroyed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<fixtures::ControlLog> m_controls = std::make_shared<fixtures::ControlLog>();
    std::vector<std::unique_ptr<fixtures::ScriptedUserInterface>> m_interfaces; // on the frame's thread
    ComPtr<TestDTMCore> m_object;
    bool m_created = false;
    CDTMCoreImpl* m_core = nullptr;
    ComPtr<IDtm> m_dtm;
};

} // namespace test
