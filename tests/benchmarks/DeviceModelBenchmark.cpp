// Start-up of the HART device model with a device description as large as
// this transmitter's, and the save and load of its data sets.
#include "DeviceModel/model/DeviceModelTestBench.h"
#include "DeviceModel/model/TestDeviceDescription.h"

#include "DeviceModel/services/IPersistenceService.h"
#include "framework/foundation/IPersistence.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Only construction and Start are timed. The model is destroyed while the clock is stopped, and
// the lists in the two doubles, which outlive it, are emptied so that they do not grow from one
// iteration to the next.
void BM_DeviceModelStartUp(benchmark::State& state) {
    test::DTMBaseDouble base;
    test::TestDeviceDescription description(test::TestDeviceDescription::TransmitterSized());
    for (auto _ : state) {
        auto model = std::make_unique<CHARTDeviceModel>(&description);
        base.Start(*model);
        state.PauseTiming();
        model.reset();
        description.runs.clear();
        base.m_channels.added.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeviceModelStartUp)->Unit(benchmark::kMillisecond);

// The model is built and started once, outside the timing. Each iteration loads exactly the text
// it has just saved, so the figure covers both directions together.
void BM_DeviceModelSaveAndLoad(benchmark::State& state) {
    test::DTMBaseDouble base;
    test::TestDeviceDescription description(test::TestDeviceDescription::TransmitterSized());
    CHARTDeviceModel model(&description);
    base.Start(model);
    IPersistence& persistence = *model.GetPersistenceService()->GetPersistence();
    for (auto _ : state) {
        const std::wstring saved = persistence.WriteToXML();
        persistence.ReadFromXML(saved);
        benchmark::DoNotOptimize(saved.size());
    }
}
BENCHMARK(BM_DeviceModelSaveAndLoad)->Unit(benchmark::kMillisecond);

} // namespace
