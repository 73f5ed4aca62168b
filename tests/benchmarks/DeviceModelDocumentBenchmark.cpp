// Save and load of the device model's document with two data sets sized
// like the transmitter's: 145 value parameters each, mostly numbers, some
// texts and dates.
#include <benchmark/benchmark.h>

#include <string>

#include "DeviceModel/parameters/CommonServices.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/ValueType.h"
#include "DeviceModel/parameters/VirtualMemory.h"
#include "DeviceModel/services/Parameters.h"
#include "DeviceModel/services/PersistenceService.h"

namespace {

constexpr std::int32_t kValueParameters = 145;
// One entry for each remainder of id % 8; EFloat stands three times to give it more weight.
constexpr std::int32_t kNumericCodes[] = {EUInt8, EUInt16, EUInt24, EUInt32, EFloat, EFloat, EFloat, EDouble};

// Of the ids 0 to 144, nine become texts (12, 28, up to 140) and nine dates (13, 29, up to 141),
// which leaves 127 numbers. Both remainders fall on EFloat places in the table.
void Fill(CVirtualMemory& dataSet, ICommonServices& services) {
    CParameterFactory factory(&dataSet, &services);
    for (std::int32_t id = 0; id < kValueParameters; ++id) {
        const std::wstring name = L"parameter_" + std::to_wstring(id);
        if (id % 16 == 12)
            factory.CreateStringParameter(id, name, EPackedAscii, 24);
        else if (id % 16 == 13)
            factory.CreateDateParameter(id, name);
        else
            factory.CreateNumericParameter(id, name, kNumericCodes[id % 8]);
    }
    // Fetched after the parameters exist, so that the fill covers the finished buffer. The cast
    // wraps at 256: byte 36 is 252 and byte 37 is 3.
    CBinaryBuffer* buffer = dataSet.GetBuffer(false);
    for (std::uint32_t i = 0; i < buffer->GetLength(); ++i)
        buffer->GetData()[i] = static_cast<BYTE>(i * 7);
}

// The order of the members matters: the memories and the persistence service are given the
// addresses of those declared before them, and destruction runs the other way round.
struct BenchmarkModel {
    CCommonServices services;
    CVirtualMemory offline{nullptr, &services, L"OfflineParameters", false};
    CVirtualMemory online{nullptr, &services, L"OnlineParameters", true};
    CParameters parameters;
    CPersistenceService persistence{&services, &parameters, nullptr};

    BenchmarkModel() {
        Fill(offline, services);
        Fill(online, services);
        parameters.AddMemory(&offline, 1);
        parameters.AddMemory(&online, 2);
    }
};

void SaveAndLoadDeviceModelDocument(benchmark::State& state) {
    BenchmarkModel model;
    for (auto _ : state)
        model.persistence.ReadFromXML(model.persistence.WriteToXML());
    // The buffer length of one data set, not the size of the document, which holds two.
    state.counters["bytes"] = static_cast<double>(model.online.GetBuffer(false)->GetLength());
}
BENCHMARK(SaveAndLoadDeviceModelDocument)->Unit(benchmark::kMicrosecond);

} // namespace
