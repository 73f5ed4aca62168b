// The transmitter's description: filling a fresh data set with the standard
// HART parameters and the dictionary, and a full upload of the upload list
// from the simulated transmitter answering at once (its frame's thread
// hand-offs and the upload's fixed settle delay of 20 ms included). Wall time;
// the median of the repetitions is the figure.
#include "DeviceModel/ParameterTestDoubles.h"
#include "DeviceModel/commands/HARTParameterInitializer.h"
#include "DeviceModel/parameters/LookupService.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/TransmitterModel.h"

#include <benchmark/benchmark.h>

namespace {

void InitializeFreshDataSet(benchmark::State& state) {
    for (auto _ : state) {
        CLookupService lookup;
        test::TestCommonServices common(&lookup);
        CVirtualMemory dataSet(nullptr, &common, L"OfflineParameters", false);
        CHARTParameterInitializerOf<CParameterInitializer>(&dataSet, &common, nullptr).Initialize();
        benchmark::DoNotOptimize(dataSet.HasParameter(144));
    }
}
BENCHMARK(InitializeFreshDataSet)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void FullUpload(benchmark::State& state) {
    test::TransmitterModel model;
    for (auto _ : state) {
        bool aborted = false;
        if (!model.m_upload->PerformUploadFromDevice(&aborted))
            state.SkipWithError("upload failed");
    }
}
BENCHMARK(FullUpload)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
