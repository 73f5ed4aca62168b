// Hands arbitrary bytes to a fresh DTMCore as its stored data set
// (IPersistStreamInit::Load). A data set it takes must carry the DTM through
// the frame's next steps and save again to bytes it takes as well.
#include "DtmHarness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DtmHarness& harness = DtmHarness::ForInput();
    const auto started = [](fixtures::DtmScenario& scenario) {
        scenario.Environment2(fixtures::kFdt121);
        scenario.Config();
        return scenario.Save();
    };
    std::vector<std::uint8_t> saved;
    const std::wstring answer =
        harness.LoadFresh(std::vector<std::uint8_t>(data, data + size),
                          [&](fixtures::DtmScenario& scenario) { saved = started(scenario); });
    harness.Note(L"load " + answer + L", saved " + std::to_wstring(saved.size()) + L" bytes");
    if (answer != L"S_OK")
        return 0;
    bool same = false;
    const bool loaded = !saved.empty() && harness.LoadFresh(saved, [&](fixtures::DtmScenario& again) {
        same = started(again) == saved;
    }) == L"S_OK";
    if (!loaded || !same) {
        std::fprintf(stderr, "a data set that loaded does not save and load again\n");
        std::abort();
    }
    return 0;
}
