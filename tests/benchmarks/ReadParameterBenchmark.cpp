// The DTM's own cost of reading one parameter by one command (command 1):
// command selection, request assembly, the device lock, the transaction
// documents, the reply written into the data set with its notifications, and
// the response-code analysis. RawCommandTransaction is the same exchange of
// command 1 without the command layer, through the same simulated frame: the
// difference is the command layer's own cost.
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

void RawCommandTransaction(benchmark::State& state) {
    test::ConnectedHartAccess link;
    link.Connect();
    HARTResponseStatus status;
    for (auto _ : state) {
        CAutoHARTAccessRelease ownership(link.m_access, 10000);
        benchmark::DoNotOptimize(link.m_access.DataExchange(1, status, L""));
    }
}

BENCHMARK(ReadParameterByCommand)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(RawCommandTransaction)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
