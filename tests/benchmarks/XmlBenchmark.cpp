// Loading a document of about 1 MB and running 1 000 queries on it.
#include "platform/xml/XmlDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
// An FDT-like document with a default namespace, a prefixed namespace and
// about 1 MB of entries.
const std::wstring& MegabyteDocument() {
    static const std::wstring text = [] {
        std::wstring document =
            L"<?xml version='1.0'?>\n<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
            L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n";
        for (int i = 0; document.size() < 1024 * 1024; ++i) {
            const std::wstring n = std::to_wstring(i);
            document += L"  <Response communicationReference='ref-" + n + L"' commandNumber='" +
                        std::to_wstring(i % 256) + L"'>\n    <fdt:CommunicationData byteArray='0A0B0C0D" + n +
                        L"'/>\n    <Status deviceStatus='" + std::to_wstring(i % 200) +
                        L"'><CommandResponse value='0'/></Status>\n  </Response>\n";
        }
        return document + L"</FDT>";
    }();
    return text;
}

void LoadOneMegabyte(benchmark::State& state) {
    for (auto _ : state) {
        XmlDocument document;
        benchmark::DoNotOptimize(document.LoadXml(MegabyteDocument()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MegabyteDocument().size()));
}
BENCHMARK(LoadOneMegabyte)->Unit(benchmark::kMillisecond);

void ThousandQueries(benchmark::State& state) {
    XmlDocument document;
    document.LoadXml(MegabyteDocument());
    document.SetSelectionNamespaces(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                    L"xmlns:fdthart='x-schema:FDTHARTCommunicationSchema.xml' ");
    // Anchored lookups as the system makes them; with the argument 1, one in
    // ten is a scan of the whole document ("//...").
    const bool withScans = state.range(0) != 0;
    std::vector<std::wstring> queries;
    for (int i = 0; i < 1000; ++i) {
        const std::wstring n = std::to_wstring(i);
        switch (i % 10) {
        case 0:
            if (!withScans) {
                queries.push_back(L"/FDT/Response[" + n + L"]/@commandNumber");
                break;
            }
            queries.push_back(L"//Response[@communicationReference='ref-" + n + L"']/Status/@deviceStatus");
            break;
        case 1:
            queries.push_back(L"/FDT/Response[" + n + L"]/fdt:CommunicationData/@byteArray");
            break;
        case 2:
            queries.push_back(L"/fdthart:FDT/fdthart:Response[" + n + L"]/fdthart:Status/*/@value");
            break;
        default:
            queries.push_back(L"/FDT/Response[" + n + L"]/Status/@deviceStatus");
            break;
        }
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& query : queries) {
            found += document.SelectNodes(query).Length();
        }
        if (found != queries.size())
            state.SkipWithError("a query found nothing");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(ThousandQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
