// The DTM's own cost of one HART command (command 0): device lock, request
// document, provider, frame call, answer on the provider's thread, wake-up,
// CommunicationError check and reading the answer. The simulated frame answers
// with a prepared document, so that its own work stays out of the figure; the
// hand-offs between the threads stay in. Wall time is the median; CPU time is
// the calling thread's, process_cpu_us that of all threads per transaction
// (threads that watch for work burn it there), switches how often a thread of
// the process gave up the processor per transaction. HartDocuments is the document
// work of one command alone.
#include "HART/HartAccessSynchron.h"
#include "fixtures/SimulatedFrame.h"
#include "framework/CommunicationDoubles.h"
#include "framework/communication/CommunicationProvider.h"

#include "ProcessUsage.h"

#include <benchmark/benchmark.h>

namespace {

using benchmarks::ProcessUsage;
using benchmarks::ReadProcessUsage;

constexpr const wchar_t* kPreparedAnswer =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DataExchangeResponse commandNumber='0' "
    L"communicationReference='ref'><fdt:CommunicationData byteArray='FEBC7F050501030200001234'/>"
    L"<Status deviceStatus='0'><CommandResponse value='0'/></Status></DataExchangeResponse></FDT>";

void HartTransaction(benchmark::State& state) {
    fixtures::SimulatedTransmitter transmitter;
    fixtures::SimulatedFrame frame(transmitter);
    test::RecordingDTMStatus status;
    status.m_frame = [&frame] { return frame.GetCommunication(); };
    CCommunicationProvider provider;
    provider.Initialize(&status, nullptr);
    // As the DTM's worker does when the frame attaches the communication.
    provider.StartOptimization();
    CHartAccessSynchron access;
    access.SetCommunicationProvider(&provider);
    access.SetConnectParameters(L"PT-101", 0, L"");
    access.Reconnect();
    access.ConfirmIdentity(access.CurrentConnection());
    frame.PrepareTransactionAnswer(kPreparedAnswer);

    HARTResponseStatus reply;
    const ProcessUsage before = ReadProcessUsage();
    for (auto _ : state) {
        if (!access.ObtainOwnership(10000))
            state.SkipWithError("device lock not obtained");
        CAutoHARTAccessRelease release(access);
        benchmark::DoNotOptimize(access.DataExchange(0, reply, L""));
    }
    const ProcessUsage after = ReadProcessUsage();
    state.counters["process_cpu_us"] = benchmark::Counter(after.cpuMicroseconds - before.cpuMicroseconds,
                                                          benchmark::Counter::kAvgIterations);
    state.counters["switches"] =
        benchmark::Counter(after.switches - before.switches, benchmark::Counter::kAvgIterations);
    provider.Terminate();
}

void HartDocuments(benchmark::State& state) {
    const CHartXMLBuilder builder;
    CHartAccessSynchron access;
    HARTResponseStatus reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(builder.BuildDataExchangeRequest(0, L"ref", L""));
        const CHartXMLExtractor answer = access.ValidateResponseXML(kPreparedAnswer);
        reply = answer.GetResponseStatus();
        benchmark::DoNotOptimize(answer.GetResponseData());
    }
}
BENCHMARK(HartDocuments)->Unit(benchmark::kMicrosecond);

BENCHMARK(HartTransaction)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace
