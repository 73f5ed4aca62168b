// Hands arbitrary text to a DTMCore as one of the frame's documents: the
// first byte picks the call, the rest is the document. The DTM is brought to
// the state in which the frame makes that call. Any answer is fine; a crash,
// a hang or a DTM that no longer releases is a finding.
#include "DtmHarness.h"

#include "platform/com/Bstr.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtm2.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IFdtContainer.h"

#include <cstdint>
#include <string>

namespace {

void Environment(DtmHarness& harness, const std::wstring& text) {
    auto scenario = harness.Fresh();
    scenario->PersistInitNew();
    harness.Call(*scenario, [&](IDtm& dtm, VARIANT_BOOL* result) {
        return dtm.Environment(Bstr(text).Get(), harness.Frame().GetContainer().Get(), result);
    });
    scenario->InitNew(fixtures::kTransmitterType);
    harness.Release(std::move(scenario));
}

void Environment2(DtmHarness& harness, const std::wstring& text) {
    auto scenario = harness.Fresh();
    scenario->PersistInitNew();
    scenario->Environment2(text);
    scenario->InitNew(fixtures::kTransmitterType);
    scenario->Information();
    harness.Release(std::move(scenario));
}

void InitNew(DtmHarness& harness, const std::wstring& text) {
    auto scenario = harness.Fresh();
    scenario->PersistInitNew();
    scenario->Environment2(fixtures::kFdt121);
    if (scenario->InitNew(text) == L"TRUE") {
        scenario->Config();
        scenario->Save();
    }
    harness.Release(std::move(scenario));
}

void Config(DtmHarness& harness, const std::wstring& text) {
    auto scenario = harness.Fresh();
    scenario->PersistInitNew();
    scenario->Environment2(fixtures::kFdt121);
    scenario->InitNew(fixtures::kTransmitterType);
    harness.Call(*scenario,
                 [&](IDtm& dtm, VARIANT_BOOL* result) { return dtm.Config(Bstr(text).Get(), result); });
    scenario->Functions();
    harness.Release(std::move(scenario));
}

void SetParameters(DtmHarness& harness, const std::wstring& text) {
    fixtures::DtmScenario& scenario = harness.Online();
    harness.Call(scenario, [&](IDtm& dtm, VARIANT_BOOL* result) {
        const ComPtr<IDtmParameter> parameters = ComPtr<IDtm>(&dtm).As<IDtmParameter>();
        return parameters ? parameters->SetParameters(Bstr(L"").Get(), Bstr(text).Get(), result)
                          : E_NOINTERFACE;
    });
    scenario.Parameters();
    scenario.Save();
}

void InvokeFunctionRequest(DtmHarness& harness, const std::wstring& text) {
    harness.Call(harness.Online(), [&](IDtm& dtm, VARIANT_BOOL* result) {
        return dtm.InvokeFunctionRequest(Bstr(L"F1").Get(), Bstr(text).Get(), result);
    });
}

// The frame answers every transaction of an upload with the document.
void CommunicationResponse(DtmHarness& harness, const std::wstring& text) {
    fixtures::DtmScenario& scenario = harness.Online();
    harness.Frame().PrepareTransactionAnswer(text.empty() ? L"<FDT/>" : text);
    scenario.Upload(L"U1");
    harness.Frame().PrepareTransactionAnswer(L"");
}

using Entry = void (*)(DtmHarness&, const std::wstring&);
constexpr Entry kEntries[] = {Environment,           Environment2,         InitNew, Config, SetParameters,
                              InvokeFunctionRequest, CommunicationResponse};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DtmHarness& harness = DtmHarness::ForInput();
    if (size == 0)
        return 0;
    const Entry entry = kEntries[data[0] % std::size(kEntries)];
    entry(harness, FuzzText(data + 1, size - 1));
    return 0;
}
