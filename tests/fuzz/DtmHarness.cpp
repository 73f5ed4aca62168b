#include "DtmHarness.h"

#include "platform/com/Bstr.h"
#include "platform/fdt/IDtm.h"
#include "platform/system/TextConversion.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The library lies beside the fuzzer, as beside the tests.
std::wstring LibraryPath() {
    const char* bin = std::getenv("ZELMAR_TEST_BIN");
    const std::filesystem::path folder =
        bin ? std::filesystem::path(bin) : std::filesystem::canonical("/proc/self/exe").parent_path();
    return Utf8ToWide((folder / "libZelmar.so").string());
}

} // namespace

DtmHarness& DtmHarness::Instance() {
    static DtmHarness harness;
    return harness;
}

DtmHarness::DtmHarness() : m_library(LibraryPath()) {
    setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
    m_frame = std::make_unique<fixtures::SimulatedFrame>(m_transmitter);
    fixtures::DtmScenario first(*m_frame, m_transmitter, m_library);
    if (first.Register() != S_OK || !first.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121))
        Fail("the library does not register");
}

std::unique_ptr<fixtures::DtmScenario> DtmHarness::Fresh() {
    auto scenario = std::make_unique<fixtures::DtmScenario>(*m_frame, m_transmitter, m_library);
    if (scenario->Create() != S_OK)
        Fail("no DTMCore");
    return scenario;
}

std::unique_ptr<fixtures::DtmScenario> DtmHarness::Started() {
    auto scenario = Fresh();
    for (const fixtures::ScenarioStep& step : scenario->StartUp()) {
        if (!step.Done())
            Fail("the DTM does not start");
    }
    return scenario;
}

void DtmHarness::ResetFrame() {
    m_frame->PrepareTransactionAnswer(L"");
    m_frame->ForgetRecords();
    m_transmitter.Reset();
}

fixtures::DtmScenario& DtmHarness::Online() {
    const auto uploads = [](fixtures::DtmScenario& scenario) {
        return scenario.Upload(L"reset") == L"reset true";
    };
    ResetFrame();
    if (!m_online || !uploads(*m_online)) {
        ReleaseOnline();
        ResetFrame();
        m_online = Started();
        if (!uploads(*m_online))
            Fail("the DTM does not upload");
        // Let go of it before the library's own statics go, which were made
        // after the harness; an exit handler registered now runs before them.
        static const bool kReleasedAtExit = (std::atexit([] { Instance().ReleaseOnline(); }), true);
        (void)kReleasedAtExit;
    }
    // What the start-up and the reset did is no input's doing: a new DTM
    // connects on its first upload, one in use is connected already.
    m_frame->ForgetRecords();
    return *m_online;
}

void DtmHarness::ReleaseOnline() {
    if (!m_online)
        return;
    m_online->PrepareToReleaseCommunication();
    m_online->ReleaseCommunication();
    Release(std::move(m_online));
}

std::wstring DtmHarness::Call(fixtures::DtmScenario& scenario,
                              const std::function<HRESULT(IDtm&, VARIANT_BOOL*)>& call) {
    std::wstring answer;
    m_frame->RunOnFrameThread([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        answer = fixtures::FlagAnswer(call(*scenario.Dtm(), &result), result);
    });
    return answer;
}

void DtmHarness::Release(std::unique_ptr<fixtures::DtmScenario> scenario) {
    scenario->PrepareToRelease();
    scenario.reset();
}

std::wstring FuzzText(const std::uint8_t* data, std::size_t size) {
    return Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
}
