// Hands arbitrary bytes to a fresh DTMCore as its stored data set
// (IPersistStreamInit::Load). A data set it takes must carry the DTM through
// the frame's next steps and save again to bytes it takes as well.
#include "DtmHarness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DtmHarness& harness = DtmHarness::Instance();
    auto scenario = harness.Fresh();
    if (scenario->Load(std::vector<std::uint8_t>(data, data + size)) == L"S_OK") {
        scenario->Environment2(fixtures::kFdt121);
        scenario->Config();
        const std::vector<std::uint8_t> saved = scenario->Save();
        auto again = harness.Fresh();
        const bool loaded = !saved.empty() && again->Load(saved) == L"S_OK";
        if (loaded) {
            again->Environment2(fixtures::kFdt121);
            again->Config();
        }
        if (!loaded || again->Save() != saved) {
            std::fprintf(stderr, "a data set that loaded does not save and load again\n");
            std::abort();
        }
        harness.Release(std::move(again));
    }
    harness.Release(std::move(scenario));
    return 0;
}
