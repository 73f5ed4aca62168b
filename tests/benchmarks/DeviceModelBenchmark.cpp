// Start-up of the HART device model and the save and load of its data sets:
// with a test description as large as this transmitter's, and with this
// transmitter's own description and the UI-description services.
#include "DeviceModel/model/DeviceModelTestBench.h"
#include "DeviceModel/model/TestDeviceDescription.h"

#include "DeviceModel/services/IPersistenceService.h"
#include "DeviceModel/uiservices/UIServiceFactory.h"
#include "DtmSpecific/DeviceDescription.h"
#include "framework/foundation/IPersistence.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

template <class Description>
void StartUp(benchmark::State& state, Description& description, IUIServiceFactory* uiServices) {
    test::DTMBaseDouble base;
    for (auto _ : state) {
        auto model = std::make_unique<CHARTDeviceModel>(&description, uiServices);
        base.Start(*model);
        state.PauseTiming();
        model.reset();
        if constexpr (requires { description.runs; })
            description.runs.clear();
        base.m_channels.added.clear();
        state.ResumeTiming();
    }
}

template <class Description>
void SaveAndLoad(benchmark::State& state, Description& description, IUIServiceFactory* uiServices) {
    test::DTMBaseDouble base;
    CHARTDeviceModel model(&description, uiServices);
    base.Start(model);
    IPersistence& persistence = *model.GetPersistenceService()->GetPersistence();
    for (auto _ : state) {
        const std::wstring saved = persistence.WriteToXML();
        persistence.ReadFromXML(saved);
        benchmark::DoNotOptimize(saved.size());
    }
}

void BM_DeviceModelStartUp(benchmark::State& state) {
    test::TestDeviceDescription description(test::TestDeviceDescription::TransmitterSized());
    StartUp(state, description, nullptr);
}
BENCHMARK(BM_DeviceModelStartUp)->Unit(benchmark::kMillisecond);

void BM_DeviceModelSaveAndLoad(benchmark::State& state) {
    test::TestDeviceDescription description(test::TestDeviceDescription::TransmitterSized());
    SaveAndLoad(state, description, nullptr);
}
BENCHMARK(BM_DeviceModelSaveAndLoad)->Unit(benchmark::kMillisecond);

void BM_TransmitterDeviceModelStartUp(benchmark::State& state) {
    CDeviceDescription description;
    CUIServiceFactory uiServices(nullptr, [] { return false; });
    StartUp(state, description, &uiServices);
}
BENCHMARK(BM_TransmitterDeviceModelStartUp)->Unit(benchmark::kMillisecond);

void BM_TransmitterDeviceModelSaveAndLoad(benchmark::State& state) {
    CDeviceDescription description;
    CUIServiceFactory uiServices(nullptr, [] { return false; });
    SaveAndLoad(state, description, &uiServices);
}
BENCHMARK(BM_TransmitterDeviceModelSaveAndLoad)->Unit(benchmark::kMillisecond);

} // namespace
