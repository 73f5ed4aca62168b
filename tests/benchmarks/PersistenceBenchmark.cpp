// Save, Load and size of a data set with two 1 KiB parameter data sets, a
// third object and a repository of channel settings.
#include "framework/dtmdata/DeviceType.h"
#include "framework/foundation/StreamWrapper.h"

#include "fixtures/ScriptedStream.h"
#include "framework/DataSetDoubles.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>

namespace {
// The members point at each other: the callback holds the addresses of the manager and the data
// sets, and the manager is given those of the frame, the callback and the device type. A copied
// object would still point into the first one. The manager is declared last and so destroyed
// first, while what it was given still exists.
struct BenchmarkDtm {
    test::DataSetFrameDouble frame;
    CDeviceType deviceType;
    test::DataSetCallbackDouble callback;
    test::DataSetObject offline{L"OfflineParameters"}, online{L"OnlineParameters"}, extra{L"Extra"};
    CPersistenceManager manager;

    BenchmarkDtm() {
        callback.m_manager = &manager;
        callback.m_objects = {&offline, &online, &extra};
        manager.Initialize(&frame.m_status, &frame, &frame, &callback, &deviceType);
    }
    void Fill() {
        deviceType.ReadFromXML(
            L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
            L"<fdt:VersionInformation name='Transmitter' version='1.0'/></fdt:DtmDeviceType>");
        callback.Callback_Initialize(deviceType);
        std::vector<BYTE> bytes(1024);
        // The product wraps at 256, so the bytes vary instead of being one repeated value: index
        // 36 gives 252 and index 37 gives 3.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(i * 7);
        offline.Fill(bytes);
        online.Fill(bytes);
        extra.Fill({1, 2, 3});
        for (int i = 0; i < 20; ++i)
            manager.GetRepository().Set(L"Channel" + std::to_wstring(i) + L"/Name", Variant(L"Loop"));
    }
};

// Returns a copy of the bytes, because the stream is released when the function ends.
std::vector<BYTE> SavedBytes(BenchmarkDtm& dtm) {
    auto stream = CreateComObject<test::ScriptedStream>();
    dtm.manager.Save(stream.Get(), false);
    return stream->m_bytes;
}

void SaveDataSet(benchmark::State& state) {
    BenchmarkDtm dtm;
    dtm.Fill();
    for (auto _ : state) {
        // A new stream for each save, so that the writes start from an empty one and do not pile
        // up over the iterations.
        const ComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
        dtm.manager.Save(stream.Get(), true);
    }
}
BENCHMARK(SaveDataSet)->Unit(benchmark::kMicrosecond);

void LoadDataSet(benchmark::State& state) {
    BenchmarkDtm source;
    source.Fill();
    const std::vector<BYTE> bytes = SavedBytes(source);
    // One target serves the whole run without Fill: the first load meets a new manager, later ones
    // the state that the load before left behind.
    BenchmarkDtm target;
    for (auto _ : state) {
        auto stream = CreateComObject<test::ScriptedStream>(bytes);
        target.manager.Load(stream.Get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(LoadDataSet)->Unit(benchmark::kMicrosecond);

// A data set whose third text is four times as long as the longest the DTM
// reads (512 MB, never allocated by the stream): refused by that text's count.
// Counters: bytes read from the stream, and the process's peak resident set.
void RefuseADataSetFarBeyondTheLongestText(benchmark::State& state) {
    BenchmarkDtm source;
    source.Fill();
    std::vector<BYTE> bytes = SavedBytes(source);
    // The extra object's text is the last one.
    const std::wstring last = source.extra.WriteToXML();
    // The text ends the stream with two bytes a character, after a four-byte count. With 100
    // characters the count starts 204 bytes before the end.
    const std::size_t at = bytes.size() - 2 * last.size() - 4;
    const DWORD count = 4 * CStreamWrapper::kMaxTextBytes;
    std::memcpy(&bytes[at], &count, sizeof count);
    // Cuts the stream right behind the forged count; the run set up below supplies the text from
    // there on.
    bytes.resize(at + 4);
    BenchmarkDtm target;
    std::size_t read = 0;
    for (auto _ : state) {
        auto stream = CreateComObject<test::ScriptedStream>(bytes);
        // The pattern is one two-byte character, so count / 2 repetitions make up the count bytes
        // announced.
        stream->m_run = test::ScriptedStream::Run{bytes.size(), {'A', 0}, count / 2};
        // Here the exception is the expected outcome, and a load that succeeds is reported as the
        // error.
        try {
            target.manager.Load(stream.Get());
            state.SkipWithError("loaded");
        } catch (const CBaseException&) {
        }
        read = stream->m_bytesRead;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bytes_read"] = static_cast<double>(read);
    // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50. It is the peak of the whole process
    // and never falls, so benchmarks that ran earlier in the same process count too.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(RefuseADataSetFarBeyondTheLongestText)->Unit(benchmark::kMicrosecond);

void CalculatePersistSize(benchmark::State& state) {
    BenchmarkDtm dtm;
    dtm.Fill();
    for (auto _ : state)
        benchmark::DoNotOptimize(dtm.manager.CalculatePersistSize());
}
BENCHMARK(CalculatePersistSize)->Unit(benchmark::kMicrosecond);
} // namespace
