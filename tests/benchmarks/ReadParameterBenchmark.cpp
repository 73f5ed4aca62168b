// The DTM's own cost of reading one parameter by one command (command 1):
// command selection, request assembly, the device lock, the transaction
// documents, the reply written into the data set with its notifications, and
// the response-code analysis. Compare with HartTransaction, the raw
// transaction through the same simulated frame: the difference is the cost
// of the command layer.
#include "DeviceModel/commands/HartTestDevice.h"

#include <benchmark/benchmark.h>

namespace {

void ReadParameterByCommand(benchmark::State& state) {
    test::ConnectedHartAccess link;
    test::HartTestDevice device;
    device.Attach(&link.m_access, &link.m_status);
    device.m_service.SetOperations(nullptr);
    link.Connect();

    std::size_t reads = 0;
    for (auto _ : state) {
        device.m_service.ReadParameter(test::kPressureValue);
        // The recorders stand in for queues that the UI thread empties.
        if (++reads % 1024 == 0) {
            state.PauseTiming();
            device.m_ui.notifications.clear();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(ReadParameterByCommand)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
