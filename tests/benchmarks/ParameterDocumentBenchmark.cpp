// GetParameters of the DTM's own parameter document with six HART process
// channels and the HART bus information, as an FDT 1.2.1 frame asks for it.
#include "framework/dtmdata/DTMParameterDocumentImpl.h"

#include "HART/SlaveAddressInfo.h"

#include "framework/ParameterDocumentDoubles.h"

#include <benchmark/benchmark.h>

namespace {
void BM_GetParametersWithSixProcessChannels(benchmark::State& state) {
    test::ParameterDocumentOwnerDouble owner(
        L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' dtmDevTypeID='PT'>"
        L"<fdt:VersionInformation name='Transmitter' version='1.0'/></fdt:DtmDeviceType>");
    owner.m_frame.m_status.m_fdtVersion = 1;
    for (int i = 0; i < 6; ++i)
        owner.AddChannel(4, L"PV" + std::to_wstring(i), {L"036D1498-387B-11D4-86E1-00E0987270B9"});
    CSlaveAddressInfo address;
    address.SetSlaveAddress(0);
    owner.m_callback.m_busInformation = &address;
    CDTMParameterDocumentImpl document;
    document.Initialize(&owner, L"");
    for (auto _ : state)
        benchmark::DoNotOptimize(document.GetParameters());
}
BENCHMARK(BM_GetParametersWithSixProcessChannels)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
} // namespace
