// The DTM object as the frame drives it, on the simulated frame with the
// simulated transmitter answering at once: start-up from creation to
// Configured, a full upload, and Save of the uploaded data set plus its Load
// into a fresh DTM. Wall time is the figure (the work runs on the frame's,
// the worker's and the transmitter's threads); CPU time is the process's.
#include "framework/dtmcore/TransmitterCoreOnFrame.h"

#include "platform/com/PersistStreamInit.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IDtmOnlineParameter.h"

#include "ProcessUsage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The transmitter's DTM on a frame of its own, outside a test run: the
// fixture's steps, with its expectations turned into a failure flag.
class DtmOnFrame final : public test::TransmitterCoreOnFrame {
public:
    DtmOnFrame() { SetUp(); }
    ~DtmOnFrame() override { TearDown(); }
    DtmOnFrame(const DtmOnFrame&) = delete;
    DtmOnFrame& operator=(const DtmOnFrame&) = delete;

    void TestBody() override {}

    bool StartUp() {
        Start();
        return !HasFailure();
    }
    bool Connect() { return StartUp() && SetCommunication() == L"TRUE"; }

    // The registry as an installation leaves it: the DTM's own registration
    // at start-up then finds its values and writes nothing.
    std::string Registry() const { return m_registry.Contents(); }
    void SeedRegistry(const std::string& contents) const { m_registry.Write(contents); }

    // One upload under its own invoke id, until the frame hears its end.
    bool Upload() {
        const std::wstring id = L"U" + std::to_wstring(++m_uploads);
        const std::wstring accepted = Ask([&](IDtm& dtm, VARIANT_BOOL* result) {
            return ComPtr<IDtm>(&dtm).As<IDtmOnlineParameter>()->UploadRequest(Bstr(id).Get(),
                                                                               Bstr(L"").Get(), result);
        });
        if (accepted != L"TRUE")
            return false;
        for (std::size_t count = m_frame->Events().size() + 1; Finished().size() < m_uploads; ++count)
            if (!m_frame->WaitForEvents(count, std::chrono::seconds(30)))
                return false;
        return Finished().back() == id + L" true";
    }

    std::vector<BYTE> Save() {
        std::vector<BYTE> bytes;
        OnFrame([&] {
            ComPtr<IStream> stream;
            if (CreateMemoryStream(stream.Put()) != S_OK ||
                m_dtm.As<IPersistStreamInit>()->Save(stream.Get(), FALSE) != S_OK ||
                GetMemoryStreamBytes(stream.Get(), bytes) != S_OK)
                bytes.clear();
        });
        return bytes;
    }

    // A fresh DTM of the same class, as the frame makes one to load a data set into.
    class Fresh {
    public:
        explicit Fresh(DtmOnFrame& owner) : m_owner(owner) {
            m_owner.OnFrame(
                [&] { m_object = CreateComObject<test::TestDTMCore>(m_owner.Parts(), m_destroyed); });
        }
        ~Fresh() {
            m_owner.OnFrame([&] {
                if (m_object)
                    m_object->Core().ReleaseSelfReference();
                m_object = nullptr;
            });
            // The last step of the release is decoupled onto the frame's thread.
            for (int round = 0; round < 10000 && !*m_destroyed; ++round) {
                m_owner.OnFrame([] {});
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        Fresh(const Fresh&) = delete;
        Fresh& operator=(const Fresh&) = delete;

        bool Load(const std::vector<BYTE>& bytes) {
            HRESULT loaded = E_FAIL;
            m_owner.OnFrame([&] {
                ComPtr<IStream> stream;
                if (!m_object || CreateMemoryStream(stream.Put()) != S_OK ||
                    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr) != S_OK ||
                    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr) != S_OK)
                    return;
                loaded = m_object.As<IPersistStreamInit>()->Load(stream.Get());
            });
            return loaded == S_OK;
        }

    private:
        DtmOnFrame& m_owner;
        std::shared_ptr<std::atomic<bool>> m_destroyed = std::make_shared<std::atomic<bool>>(false);
        ComPtr<test::TestDTMCore> m_object;
    };

private:
    std::vector<std::wstring> Finished() const {
        std::vector<std::wstring> finished;
        for (const fixtures::FrameEvent& event : m_frame->Events())
            if (event.method == L"OnUploadFinished")
                finished.push_back(event.first + L" " + event.second);
        return finished;
    }

    std::size_t m_uploads = 0;
};

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Creation, InitNew, Environment, InitNew with the transmitter's device type
// and Config; each on a frame of its own, over a registry that already holds
// the DTM's registration. The process's very first start-up (libraries,
// schemas and texts loaded for the first time, the registration written into
// an empty registry) is reported apart: its wall time, the CPU time of all
// the process's threads and the pages it touched for the first time.
void BM_DtmCoreStartUpToConfigured(benchmark::State& state) {
    static std::optional<double> first;
    static benchmarks::ProcessUsage firstUsage;
    static std::string installed;
    for (auto _ : state) {
        state.PauseTiming();
        auto dtm = std::make_unique<DtmOnFrame>();
        if (!installed.empty())
            dtm->SeedRegistry(installed);
        state.ResumeTiming();
        const benchmarks::ProcessUsage before = benchmarks::ReadProcessUsage();
        const Clock::time_point begin = Clock::now();
        const bool started = dtm->StartUp();
        if (!first) {
            first = Milliseconds(Clock::now() - begin);
            const benchmarks::ProcessUsage after = benchmarks::ReadProcessUsage();
            firstUsage = {after.cpuMicroseconds - before.cpuMicroseconds, after.switches - before.switches,
                          after.pageFaults - before.pageFaults};
        }
        state.PauseTiming();
        if (installed.empty())
            installed = dtm->Registry();
        dtm.reset();
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
    state.counters["first_ms"] = first.value_or(0);
    state.counters["first_cpu_ms"] = firstUsage.cpuMicroseconds / 1000;
    state.counters["first_faults"] = firstUsage.pageFaults;
}
BENCHMARK(BM_DtmCoreStartUpToConfigured)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The upload list read from the transmitter, from the frame's request to its
// OnUploadFinished; the identity check of the first online action is done before.
void BM_DtmCoreFullUpload(benchmark::State& state) {
    DtmOnFrame dtm;
    if (!dtm.Connect() || !dtm.Upload()) {
        state.SkipWithError("start-up or first upload failed");
        return;
    }
    for (auto _ : state)
        if (!dtm.Upload()) {
            state.SkipWithError("upload failed");
            break;
        }
}
BENCHMARK(BM_DtmCoreFullUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Save of the uploaded data set and its Load into a fresh DTM; making and
// releasing the fresh DTM are not timed.
void BM_DtmCoreSaveAndLoadUploadedDataSet(benchmark::State& state) {
    DtmOnFrame dtm;
    if (!dtm.Connect() || !dtm.Upload()) {
        state.SkipWithError("start-up or upload failed");
        return;
    }
    std::size_t bytes = 0;
    Clock::duration saving{}, loading{};
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        const std::vector<BYTE> saved = dtm.Save();
        saving += Clock::now() - begin;
        state.PauseTiming();
        auto fresh = std::make_unique<DtmOnFrame::Fresh>(dtm);
        state.ResumeTiming();
        const Clock::time_point loadBegin = Clock::now();
        const bool loaded = !saved.empty() && fresh->Load(saved);
        loading += Clock::now() - loadBegin;
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("save or load failed");
            break;
        }
        bytes = saved.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // The two halves apart, per iteration.
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["save_ms"] = Milliseconds(saving) / iterations;
    state.counters["load_ms"] = Milliseconds(loading) / iterations;
}
BENCHMARK(BM_DtmCoreSaveAndLoadUploadedDataSet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// A connected DTM left alone for two seconds of real time: the CPU time is
// the whole process's meanwhile, which anything that polls while nothing
// happens (a timer ticking, a thread watching for work) shows up in.
void BM_DtmCoreConnectedIdle(benchmark::State& state) {
    DtmOnFrame dtm;
    if (!dtm.Connect()) {
        state.SkipWithError("start-up or connection failed");
        return;
    }
    // Work the connection left behind (the threads' last hand-offs and
    // releases) runs out before idleness is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::seconds(2));
}
BENCHMARK(BM_DtmCoreConnectedIdle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
