// The main job: runs the largest end-to-end scenario the system has so far.
// It registers the test component in a registry of its own (unless
// ZELMAR_REGISTRY names one), creates it by ProgID, calls it and unregisters it.
// The framework writes a log record and looks texts up in a small language
// table. Then the DTM's communication provider connects through the simulated frame
// application to the simulated transmitter and reads its identity with HART
// command 0.
#include "HART/HartAccessSynchron.h"
#include "WindowLayerPicture.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/BaseException.h"
#include "framework/CommunicationDoubles.h"
#include "framework/CommunicationProvider.h"
#include "framework/LanguageSupport.h"
#include "framework/Logger.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "platform/system/TextConversion.h"
#include "tests/fixtures/TestComponent/ITestGreeter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
int Fail(const char* step, HRESULT hr) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", step, static_cast<unsigned>(hr));
    return 1;
}

// A registry file in a fresh temporary folder, removed at the end.
class DemoRegistry {
public:
    DemoRegistry() {
        if (const char* existing = std::getenv("ZELMAR_REGISTRY"); existing && *existing)
            return;
        std::string folder = (std::filesystem::temp_directory_path() / "zelmar-demo-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return;
        m_folder = folder;
        setenv("ZELMAR_REGISTRY", (m_folder / "registry.xml").c_str(), 1);
    }
    ~DemoRegistry() {
        if (m_folder.empty())
            return;
        unsetenv("ZELMAR_REGISTRY");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    DemoRegistry(const DemoRegistry&) = delete;
    DemoRegistry& operator=(const DemoRegistry&) = delete;

private:
    std::filesystem::path m_folder;
};

int RunGreeting() {
    const std::wstring library =
        JoinPath(ModuleFolder(reinterpret_cast<const void*>(&RunGreeting)), L"libZelmarTestComponent.so");
    if (const HRESULT hr = RegisterServer(library); FAILED(hr))
        return Fail("Registering the test component", hr);
    std::printf("Registered %s in %s\n", WideToUtf8(library).c_str(), WideToUtf8(RegistryFilePath()).c_str());

    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(kTestGreeterIndependentProgId, &clsid); FAILED(hr)) {
        return Fail("Looking up the ProgID", hr);
    }
    ComPtr<ITestGreeter> greeter;
    if (const HRESULT hr =
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(), greeter.PutVoid());
        FAILED(hr)) {
        return Fail("Creating the test component", hr);
    }
    const Bstr name(L"Zelmar");
    Bstr greeting;
    if (const HRESULT hr = greeter->Greet(name.Get(), greeting.Put()); FAILED(hr))
        return Fail("Greet", hr);
    std::printf("%s says: %s\n", WideToUtf8(kTestGreeterIndependentProgId).c_str(),
                WideToUtf8(greeting.View()).c_str());
    greeter = nullptr;

    if (const HRESULT hr = UnregisterServer(library); FAILED(hr))
        return Fail("Unregistering", hr);
    std::printf("Unregistered; the ProgID is %s\n",
                CLSIDFromProgID(kTestGreeterIndependentProgId, &clsid) == CO_E_CLASSSTRING ? "gone"
                                                                                           : "still there");
    return 0;
}
// A log record on the debug output (stderr) and two language lookups: a
// German text and a key the table lacks, which shows as "##" and the key.
void ShowFramework() {
    GetLogger().Configure(CDefaultLogger::BuildConfiguration(L"", L"1", L"3"));
    GetLogger().Log(3, L"demo", L"main", L"Framework up", L"");
    constexpr const wchar_t* kTexts = LR"(<Texts>
  <languages><language lcid="1033" code="en"/><language lcid="1031" code="de"/></languages>
  <entry key="DEVICE"><locale code="en">Pressure transmitter</locale><locale code="de">Druckmessumformer</locale></entry>
</Texts>)";
    CLanguageSupportImpl& language = GetLanguageSupport();
    language.SetLanguageFromString(kTexts, L"1031", false);
    std::printf("Language %s: DEVICE = \"%s\", MISSING = \"%s\"\n",
                WideToUtf8(language.GetLanguage()).c_str(), WideToUtf8(language.GetText(L"DEVICE")).c_str(),
                WideToUtf8(language.GetText(L"MISSING")).c_str());
}

// Connects to the simulated transmitter and prints what command 0 answers.
int ReadDeviceIdentity() {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    test::RecordingDTMStatus status;
    status.m_frame = [&frame] { return frame.GetCommunication(); };
    CCommunicationProvider provider;
    CHartAccessSynchron access;
    try {
        provider.Initialize(&status, nullptr);
        access.SetCommunicationProvider(&provider);
        access.SetConnectParameters(L"PT-101", 0, L"");
        if (!access.ObtainOwnership(10000)) {
            std::fprintf(stderr, "The device lock was not obtained\n");
            return 1;
        }
        CAutoHARTAccessRelease release(access);
        access.Reconnect();
        std::printf("Connected to the simulated transmitter, communication reference %s\n",
                    WideToUtf8(provider.GetCommunicationReference()).c_str());
        HARTResponseStatus reply;
        const fixtures::Bytes identity = fixtures::FromHex(access.DataExchange(0, reply, L""));
        if (reply.kind != HARTResponseStatus::kCommandResponse || reply.value != 0 || identity.size() < 12) {
            std::fprintf(stderr, "Command 0 answered %d/%d with %zu bytes\n", reply.kind, reply.value,
                         identity.size());
            return 1;
        }
        std::printf(
            "Device identity (command 0): manufacturer %u, device type %u, universal revision %u, "
            "device revision %u, software revision %u, hardware revision %u, device id %02X%02X%02X\n",
            identity[1], identity[2], identity[4], identity[5], identity[6], identity[7] >> 3, identity[9],
            identity[10], identity[11]);
        access.Disconnect();
    } catch (const CBaseException& error) {
        std::fprintf(stderr, "HART communication failed: %d %s\n", error.GetCode(),
                     WideToUtf8(error.GetText() + L" " + error.GetDetails()).c_str());
        provider.Terminate();
        return 1;
    }
    provider.Terminate();
    return 0;
}
} // namespace

int main() {
    const DemoRegistry registry;
    std::printf("Zelmar runtime up; new id %s\n", WideToUtf8(StringFromCLSID(NewGuid())).c_str());
    if (const int result = RunGreeting(); result != 0)
        return result;
    ShowFramework();
    if (const int result = WriteWindowLayerPicture(); result != 0)
        return result;
    return ReadDeviceIdentity();
}
