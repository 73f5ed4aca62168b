#include "DtmHarness.h"

#include "platform/com/Bstr.h"
#include "platform/com/PersistStreamInit.h"
#include "platform/fdt/IDtm.h"
#include "platform/system/TextConversion.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <regex>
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

DtmHarness& DtmHarness::ForInput() {
    DtmHarness& harness = Instance();
    harness.m_frame->ForgetRecords();
    harness.m_notes.clear();
    harness.m_wentOnline = false;
    harness.m_commandsBefore = harness.m_transmitter.ReceivedCommands().size();
    return harness;
}

DtmHarness::DtmHarness() : m_library(LibraryPath()) {
    // The fuzzer keeps the coverage counters of every library it saw loaded
    // and clears them before each input: the library stays loaded for the
    // process, so that no registration or release unloads it under them.
    if (!dlopen(WideToUtf8(m_library).c_str(), RTLD_NOW))
        Fail("the library does not load");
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

std::uint64_t DtmHarness::PersistSize(fixtures::DtmScenario& scenario) {
    ULARGE_INTEGER size{};
    m_frame->RunOnFrameThread([&] {
        const auto persist = ComPtr<IDtm>(scenario.Dtm()).As<IPersistStreamInit>();
        if (!persist || persist->GetSizeMax(&size) != S_OK)
            size.QuadPart = 0;
    });
    return size.QuadPart;
}

std::wstring DtmHarness::LoadFresh(const std::vector<std::uint8_t>& bytes,
                                   const std::function<void(fixtures::DtmScenario&)>& loaded) {
    std::unique_ptr<fixtures::DtmScenario> scenario = m_spare ? std::move(m_spare) : Fresh();
    if (m_sizeAsMade == 0)
        m_sizeAsMade = PersistSize(*scenario);
    const std::wstring answer = scenario->Load(bytes);
    if (answer == L"S_OK") {
        loaded(*scenario);
    } else {
        // A refused data set leaves the DTM as made, whatever it set up for the set's device type.
        if (PersistSize(*scenario) != m_sizeAsMade)
            Fail("a refused data set changed the DTM");
        m_spare = std::move(scenario);
        LetGoAtExit();
    }
    if (scenario)
        Release(std::move(scenario));
    return answer;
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
    if (m_settledTransmitter)
        m_transmitter.ResetTo(*m_settledTransmitter);
    else
        m_transmitter.Reset();
}

bool DtmHarness::Uploads(fixtures::DtmScenario& scenario) {
    return scenario.Upload(L"reset") == L"reset true";
}

bool DtmHarness::Settles(fixtures::DtmScenario& scenario) {
    return Uploads(scenario) && SettlesUploaded(scenario);
}

bool DtmHarness::SettlesUploaded(fixtures::DtmScenario& scenario) {
    return scenario.Download(L"reset") == L"reset true" && Uploads(scenario);
}

fixtures::DtmScenario& DtmHarness::Online() {
    ResetFrame();
    // An upload brings back what the device holds; what only a download's
    // replies carry comes back with the download of that and a second upload
    // (the upload just made is the first of Settles). A DTM that differs even
    // then is started anew.
    if (m_online && !AsUploaded() && !(Uploads(*m_online) && AsUploaded()) &&
        !(SettlesUploaded(*m_online) && AsUploaded())) {
        ReleaseOnline();
        ResetFrame();
    }
    if (!m_online) {
        m_online = Started();
        if (!Settles(*m_online))
            Fail("the DTM does not upload");
        m_uploaded = m_online->Save();
        // The transmitter as Settles left it: an upload of it reads back the
        // data set just saved, and a download of that writes what it holds,
        // so that most inputs leave nothing to bring back.
        m_settledTransmitter = std::make_unique<fixtures::SimulatedTransmitter>();
        m_settledTransmitter->ResetTo(m_transmitter);
        LetGoAtExit();
    }
    // What the start-up and the reset did is no input's doing, and a reset's
    // download wrote to the transmitter: it is as Settles left it again.
    ResetFrame();
    m_commandsBefore = m_transmitter.ReceivedCommands().size();
    m_wentOnline = true;
    return *m_online;
}

bool DtmHarness::AsUploaded() {
    return !m_uploaded.empty() && !m_frame->CurrentCommunicationReference().empty() &&
           m_online->Save() == m_uploaded;
}

void DtmHarness::LetGoAtExit() {
    // The DTMs kept go before the library's own statics, which were made
    // after the harness; an exit handler registered now runs before them.
    static const bool kRegistered = (std::atexit([] {
                                         DtmHarness& harness = Instance();
                                         harness.ReleaseOnline();
                                         if (harness.m_spare)
                                             harness.Release(std::move(harness.m_spare));
                                     }),
                                     true);
    (void)kRegistered;
}

void DtmHarness::ReleaseOnline() {
    if (!m_online)
        return;
    m_online->PrepareToReleaseCommunication();
    m_online->ReleaseCommunication();
    Release(std::move(m_online));
    // A new DTM settles from the transmitter as made.
    m_settledTransmitter.reset();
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

std::string DtmHarness::Trace() {
    std::wstring trace;
    // What the input left in the online DTM's data set shows in the next
    // input's upload only when that one fails to reset it: show it here.
    if (m_wentOnline && m_online) {
        const std::vector<std::uint8_t> saved = m_online->Save();
        trace += L"data set " + fixtures::ToHex(fixtures::Bytes(saved.begin(), saved.end())) + L"\n";
    }
    for (const fixtures::FrameCall& call : m_frame->Calls())
        trace += L"call " + std::to_wstring(static_cast<int>(call.request)) + L" " + call.protocolId + L" " +
                 call.document + L"\n";
    for (const fixtures::FrameEvent& event : m_frame->Events())
        trace += L"event " + event.method + L" " + event.first + L" " + event.second + L"\n";
    const std::vector<fixtures::Bytes> requests = m_transmitter.ReceivedRequests();
    const std::vector<std::uint8_t> commands = m_transmitter.ReceivedCommands();
    trace += m_notes;
    for (std::size_t i = m_commandsBefore; i < commands.size() && i < requests.size(); ++i)
        trace += L"command " + std::to_wstring(commands[i]) + L" " + fixtures::ToHex(requests[i]) + L"\n";
    // Invoke ids and communication references are new for every request and connection.
    static const std::regex kGuid("[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}");
    return std::regex_replace(WideToUtf8(trace), kGuid, "<id>");
}

std::string FuzzInputTrace() {
    return DtmHarness::Instance().Trace();
}

std::wstring FuzzText(const std::uint8_t* data, std::size_t size) {
    return Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
}
