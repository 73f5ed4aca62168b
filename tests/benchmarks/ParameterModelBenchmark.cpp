// How long it takes to build a data set of 200 parameters through the
// factory and to take every value to its display text and back.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "DeviceModel/parameters/CommonServices.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "DeviceModel/parameters/VirtualMemory.h"

namespace {

constexpr std::int32_t kParameterCount = 200;
// Ten entries, so id % 10 in Fill stays inside the array. The ids that Fill makes numeric end a
// block of 20 in 0 to 9 or 15 to 19, so the last five types occur twice as often as the first
// five.
constexpr std::int32_t kNumericCodes[] = {EUInt8, EUInt16, EUInt24, EUInt32, EInt8,
                                          EInt16, EInt24,  EInt32,  EFloat,  EDouble};

// Mostly numbers, as in the transmitter's description, with some enumerations, texts and dates.
void Fill(CVirtualMemory& dataSet, ICommonServices& services) {
    CParameterFactory factory(&dataSet, &services);
    for (std::int32_t id = 0; id < kParameterCount; ++id) {
        const std::wstring name = L"parameter_" + std::to_wstring(id);
        // A block of 20 ids gives 15 numbers, two enumerations, two texts and one date. The 200
        // parameters are therefore 150 numbers, 20 enumerations, 20 texts and 10 dates.
        switch (id % 20) {
        case 10:
        case 11: {
            CEnumParameter* enumeration = factory.CreateEnumParameter(id, name, EEnum8);
            enumeration->AddPossibleValue(1, L"ONE", L"");
            enumeration->AddPossibleValue(2, L"TWO", L"");
            enumeration->ApplyDefaultValue();
            break;
        }
        case 12:
            factory.CreateStringParameter(id, name, EPackedAscii, 8);
            break;
        case 13:
            factory.CreateStringParameter(id, name, EAscii, 16);
            break;
        case 14:
            factory.CreateDateParameter(id, name);
            break;
        default: {
            CNumericParameter* number = factory.CreateNumericParameter(id, name, kNumericCodes[id % 10]);
            number->SetMinimum(0.0, 0);
            number->SetMaximum(100.0, 0);
            // The default lies between 0 and 99, inside the limits just set and within the range
            // of an 8-bit signed integer: id 137 gets 37.
            number->SetDefaultValue(id % 100);
            number->ApplyDefaultValue();
            break;
        }
        }
    }
}

void BM_FillAndRoundTripTexts(benchmark::State& state) {
    CCommonServices services;
    std::size_t refused = 0;
    for (auto _ : state) {
        // A new data set in each iteration, since Fill creates the same ids again; its
        // construction and destruction are part of the time.
        CVirtualMemory dataSet(nullptr, &services, L"OfflineParameters", false);
        Fill(dataSet, services);
        std::wstring error;
        for (std::int32_t id = 0; id < kParameterCount; ++id) {
            // Not checked for null, because Fill has created each id from 0 to 199.
            CParameterBase* parameter = dataSet.GetParameter(id);
            const std::wstring text = parameter->GetEngineeringValue();
            // A refused text does not stop the run. It is added up over the iterations and
            // reported as a counter, so zero means that the parameters took back their own display
            // texts.
            if (!parameter->SetFromEngineeringValue(text, error)) {
                ++refused;
            }
        }
        benchmark::DoNotOptimize(dataSet.GetBuffer(false)->GetData());
    }
    state.counters["refused"] = static_cast<double>(refused);
    state.SetItemsProcessed(state.iterations() * kParameterCount);
}
BENCHMARK(BM_FillAndRoundTripTexts)->Unit(benchmark::kMicrosecond);

} // namespace
