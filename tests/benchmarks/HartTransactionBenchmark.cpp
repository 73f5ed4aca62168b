// The cost of one HART command (command 0) as the DTM runs it: device lock,
// request document, provider, frame call, answer on the provider's thread,
// wake-up, CommunicationError check and reading the answer. The simulated
// frame answers at once; its own work is part of the figure.
#include "HART/HartAccessSynchron.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/CommunicationDoubles.h"
#include "framework/communication/CommunicationProvider.h"

#include <benchmark/benchmark.h>

namespace {

void HartTransaction(benchmark::State& state) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    test::RecordingDTMStatus status;
    status.m_frame = [&frame] { return frame.GetCommunication(); };
    CCommunicationProvider provider;
    provider.Initialize(&status, nullptr);
    CHartAccessSynchron access;
    access.SetCommunicationProvider(&provider);
    access.SetConnectParameters(L"PT-101", 0, L"");
    access.Reconnect();

    HARTResponseStatus reply;
    for (auto _ : state) {
        if (!access.ObtainOwnership(10000))
            state.SkipWithError("device lock not obtained");
        CAutoHARTAccessRelease release(access);
        benchmark::DoNotOptimize(access.DataExchange(0, reply, L""));
    }
    provider.Terminate();
}

BENCHMARK(HartTransaction)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
