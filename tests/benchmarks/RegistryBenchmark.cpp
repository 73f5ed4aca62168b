// Loading a registry file of many sibling keys: the time grows with the
// number of keys, not with its square.
#include "fixtures/TemporaryRegistry.h"
#include "platform/system/Registry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
std::string RegistryOfKeys(std::int64_t count) {
    std::string file = "<registry><key name=\"HKEY_CLASSES_ROOT\">";
    for (std::int64_t i = 0; i < count; ++i)
        file += "<key name=\"k" + std::to_string(i) + "\"><value type=\"REG_DWORD\">1</value></key>";
    return file + "</key></registry>";
}

void LoadSiblingKeys(benchmark::State& state) {
    const TemporaryRegistry registry;
    const std::string file = RegistryOfKeys(state.range(0));
    const std::wstring last = L"K" + std::to_wstring(state.range(0) - 1);
    for (auto _ : state) {
        state.PauseTiming();
        registry.Write(file); // a changed file is read afresh
        state.ResumeTiming();
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, last.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            state.SkipWithError("the key is missing");
            break;
        }
        RegCloseKey(key);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadSiblingKeys)
    ->RangeMultiplier(2)
    ->Range(25000, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
} // namespace
