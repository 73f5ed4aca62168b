// Loading FDT-shaped documents of 1 MB and 20 MB, plain and validating, and
// running 1 000 queries on one of them.
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlSchemaCache.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <map>
#include <memory>
#include <string>

namespace {
// Schemas written for these documents, in the namespaces of the HART
// communication documents.
constexpr const wchar_t* kCommunicationSchema =
    L"<Schema xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<AttributeType name='communicationReference' dt:type='string' required='yes'/>"
    L"<AttributeType name='commandNumber' dt:type='ui1' required='yes'/>"
    L"<AttributeType name='deviceStatus' dt:type='ui1'/><AttributeType name='value' dt:type='ui1'/>"
    L"<ElementType name='CommandResponse' content='empty' model='closed'><attribute "
    L"type='value'/></ElementType>"
    L"<ElementType name='Status' content='eltOnly' model='closed'><attribute type='deviceStatus'/>"
    L"<element type='CommandResponse'/></ElementType>"
    L"<ElementType name='Response' content='eltOnly' model='closed'><attribute "
    L"type='communicationReference'/>"
    L"<attribute type='commandNumber'/><element type='fdt:CommunicationData'/><element type='Status'/>"
    L"</ElementType>"
    L"<ElementType name='FDT' content='eltOnly' model='closed'>"
    L"<element type='Response' minOccurs='0' maxOccurs='*'/></ElementType></Schema>";
// Registered under the namespace that the communication schema binds to fdt, which is how its
// reference to fdt:CommunicationData is resolved. The type bin.hex is why FdtDocument writes an
// even number of digits.
constexpr const wchar_t* kDataTypesSchema =
    L"<Schema xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes'>"
    L"<AttributeType name='byteArray' dt:type='bin.hex' required='yes'/>"
    L"<ElementType name='CommunicationData' content='empty' model='closed'><attribute type='byteArray'/>"
    L"</ElementType></Schema>";
constexpr const wchar_t* kListSchema = L"<Schema xmlns='urn:schemas-microsoft-com:xml-data'>"
                                       L"<ElementType name='Item' content='empty'/>"
                                       L"<ElementType name='List' content='eltOnly' model='closed'>"
                                       L"<element type='Item' maxOccurs='*'/></ElementType></Schema>";

// Builds the cache on the first call and shares it afterwards. The names given to AddText must
// equal the namespace URIs that the documents and schemas declare, as that is what links an
// element to its schema.
std::shared_ptr<XmlSchemaCache> Schemas() {
    static const auto cache = [] {
        auto created = std::make_shared<XmlSchemaCache>();
        created->AddText(L"x-schema:FDTHARTCommunicationSchema.xml", kCommunicationSchema);
        created->AddText(L"x-schema:FDTDataTypesSchema.xml", kDataTypesSchema);
        created->AddText(L"x-schema:BenchmarkList.xml", kListSchema);
        return created;
    }();
    return cache;
}

// An FDT-like document with a default namespace, a prefixed namespace and
// about the given number of megabytes of entries, valid against the schemas.
const std::wstring& FdtDocument(int megabytes) {
    // Keeps the generated texts for the life of the process, one for each size. A std::map does
    // not move its elements when others are added, so references returned earlier stay valid.
    static std::map<int, std::wstring> documents;
    // Creates an empty string for a size not seen before; empty therefore means that the text has
    // still to be built.
    std::wstring& document = documents[megabytes];
    if (!document.empty())
        return document;
    document = L"<?xml version='1.0'?>\n<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
               L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n";
    // Compared with the number of characters, not the memory they take in wchar_t. The loop
    // finishes the entry that reaches the limit, so the text ends slightly longer. An entry has a
    // little over 200 characters, so one megabyte holds about 5 000 responses, well above the 1
    // 000 that Queries addresses.
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    for (int i = 0; document.size() < size; ++i) {
        const std::wstring n = std::to_wstring(i);
        // The remainders keep both numbers within ui1, at most 255 and 199. The entry number is
        // padded to an even count of digits for bin.hex: 7 is a single digit and becomes 07, 42
        // stays, 123 becomes 0123.
        document += L"  <Response communicationReference='ref-" + n + L"' commandNumber='" +
                    std::to_wstring(i % 256) + L"'>\n    <fdt:CommunicationData byteArray='0A0B0C0D" +
                    (n.size() % 2 ? L"0" + n : n) + L"'/>\n    <Status deviceStatus='" +
                    std::to_wstring(i % 200) + L"'><CommandResponse value='0'/></Status>\n  </Response>\n";
    }
    document += L"</FDT>";
    return document;
}

const std::wstring& MegabyteDocument() {
    return FdtDocument(1);
}

// Shared by the load benchmarks. The document is created and destroyed inside the loop, so freeing
// the tree is timed with the parsing. Schemas are attached before LoadXml, because validation is
// part of the load.
void Load(benchmark::State& state, const std::wstring& text, bool validating) {
    for (auto _ : state) {
        XmlDocument document;
        if (validating)
            document.SetSchemas(Schemas());
        if (!document.LoadXml(text)) {
            state.SkipWithError("the document does not load");
            break;
        }
    }
    // The generated texts are pure ASCII, so the number of characters equals the number of UTF-8
    // bytes, and the rate compares directly with the libxml2 benchmark.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void LoadOneMegabyte(benchmark::State& state) {
    Load(state, MegabyteDocument(), false);
}
BENCHMARK(LoadOneMegabyte)->Unit(benchmark::kMillisecond);

// The floor under LoadOneMegabyte: libxml2 alone parsing the same bytes with
// the options the layer gives it, without our checks, conversion or clean-up.
void LoadOneMegabyteRawLibxml2(benchmark::State& state) {
    // Converted before the loop, so the conversion stays out of the time.
    const std::string bytes = WideToUtf8(MegabyteDocument());
    // XML_PARSE_NOBLANKS is absent, so the white space between elements becomes text nodes, unlike
    // in ThousandQueriesRawLibxml2.
    constexpr int kOptions =
        XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOXINCNODE | XML_PARSE_IGNORE_ENC;
    for (auto _ : state) {
        xmlDoc* document =
            xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kOptions);
        if (!document) {
            state.SkipWithError("the document does not load");
            break;
        }
        // The caller owns the tree that xmlReadMemory returns. Freeing it here keeps memory from
        // growing with the iterations and mirrors the destruction of XmlDocument in Load.
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MegabyteDocument().size()));
}
BENCHMARK(LoadOneMegabyteRawLibxml2)->Unit(benchmark::kMillisecond);

// A validating load against a plain one, by megabytes of document.
void LoadFdtDocument(benchmark::State& state) {
    // The text is an argument, so it is generated before Load starts its timed loop; the
    // validating variant then reuses the same string.
    Load(state, FdtDocument(static_cast<int>(state.range(0))), false);
}
void LoadFdtDocumentValidating(benchmark::State& state) {
    Load(state, FdtDocument(static_cast<int>(state.range(0))), true);
}
BENCHMARK(LoadFdtDocument)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFdtDocumentValidating)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

// 100 000 siblings against maxOccurs="*".
const std::wstring& SiblingList() {
    // Built once, on first use: 100 000 elements of seven characters, about 700 000 characters in
    // a single line.
    static const std::wstring text = [] {
        std::wstring list = L"<List xmlns='x-schema:BenchmarkList.xml'>";
        for (int i = 0; i < 100000; ++i) {
            list += L"<Item/>";
        }
        return list + L"</List>";
    }();
    return text;
}
// Argument 0 loads the list plainly, 1 validates it.
void LoadHundredThousandSiblings(benchmark::State& state) {
    Load(state, SiblingList(), state.range(0) != 0);
}
BENCHMARK(LoadHundredThousandSiblings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Anchored lookups as the system makes them; with scans, one in ten is a
// scan of the whole document ("//..."). In the system's selection language
// (positions from 0, names without prefix) or, for libxml2 alone, as the
// XPath that selects the same nodes.
std::vector<std::wstring> Queries(bool withScans, bool asXPath) {
    // In XPath 1.0 a name without prefix means no namespace, so the default namespace of the
    // document needs the prefix h there. The selection language takes the bare name, or fdthart
    // for the queries that spell the prefix out.
    const std::wstring h = asXPath ? L"h:" : L"";
    const std::wstring hart = asXPath ? L"h:" : L"fdthart:";
    std::vector<std::wstring> queries;
    for (int i = 0; i < 1000; ++i) {
        const std::wstring n = std::to_wstring(i);
        // Both forms address the same element: for i = 5 the selection language gets Response[5]
        // and XPath gets Response[6], each the response with reference ref-5.
        const std::wstring response =
            L"/" + h + L"FDT/" + h + L"Response[" + std::to_wstring(asXPath ? i + 1 : i) + L"]";
        // Of the 1 000 queries, 700 read a device status by position, and the cases 0, 1 and 2
        // have 100 each. Each query is written to select exactly one node, which the callers rely
        // on when they compare the sum with the number of queries.
        switch (i % 10) {
        case 0:
            if (!withScans) {
                queries.push_back(response + L"/@commandNumber");
                break;
            }
            // References are unique, so the scan finds one response, the same one that the
            // position i would address.
            queries.push_back(L"//" + h + L"Response[@communicationReference='ref-" + n + L"']/" + h +
                              L"Status/@deviceStatus");
            break;
        case 1:
            queries.push_back(response + L"/fdt:CommunicationData/@byteArray");
            break;
        case 2:
            // The wildcard matches CommandResponse, the sole child element of Status.
            queries.push_back(L"/" + hart + L"FDT/" + hart + L"Response[" +
                              std::to_wstring(asXPath ? i + 1 : i) + L"]/" + hart + L"Status/*/@value");
            break;
        default:
            queries.push_back(response + L"/" + h + L"Status/@deviceStatus");
            break;
        }
    }
    return queries;
}

void ThousandQueries(benchmark::State& state) {
    XmlDocument document;
    document.LoadXml(MegabyteDocument());
    // Declares the prefixes that the queries use; fdt and fdthart would otherwise be unknown to
    // the selections of cases 1 and 2.
    document.SetSelectionNamespaces(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                    L"xmlns:fdthart='x-schema:FDTHARTCommunicationSchema.xml' ");
    // The query texts are assembled before the loop, so the time covers selecting and not string
    // building.
    const std::vector<std::wstring> queries = Queries(state.range(0) != 0, false);
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& query : queries) {
            found += document.SelectNodes(query).Length();
        }
        // One node for each query makes 1 000 in total; another sum shows that selections and
        // document no longer match.
        if (found != queries.size())
            state.SkipWithError("a query found nothing");
        benchmark::DoNotOptimize(found);
    }
}

// The floor under ThousandQueries: libxml2 alone compiling and evaluating the
// same selections as XPath on the same tree (white space dropped, as ours).
void ThousandQueriesRawLibxml2(benchmark::State& state) {
    const std::string bytes = WideToUtf8(MegabyteDocument());
    xmlDoc* document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_IGNORE_ENC);
    // A failed parse leaves the context null as well, so one check covers both failures.
    // xmlFreeDoc accepts a null pointer.
    xmlXPathContext* context = document ? xmlXPathNewContext(document) : nullptr;
    if (!context) {
        state.SkipWithError("the document does not load");
        xmlFreeDoc(document);
        return;
    }
    // These must be the prefixes that Queries writes for XPath. With asXPath set it uses h in
    // place of fdthart, so two registrations are enough.
    xmlXPathRegisterNs(context, BAD_CAST "h", BAD_CAST "x-schema:FDTHARTCommunicationSchema.xml");
    xmlXPathRegisterNs(context, BAD_CAST "fdt", BAD_CAST "x-schema:FDTDataTypesSchema.xml");
    std::vector<std::string> queries;
    for (const std::wstring& query : Queries(state.range(0) != 0, true))
        queries.push_back(WideToUtf8(query));
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& query : queries) {
            // Takes the query as text, so compiling it is part of each evaluation. The result
            // belongs to the caller and is freed in each pass.
            xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST query.c_str(), context);
            // An evaluation that fails or has no node set counts as 0 and shows up in the
            // comparison below.
            found += result && result->nodesetval ? static_cast<std::size_t>(result->nodesetval->nodeNr) : 0;
            xmlXPathFreeObject(result);
        }
        if (found != queries.size())
            state.SkipWithError("a query found nothing");
        benchmark::DoNotOptimize(found);
    }
    // The context refers to the document, so it goes first.
    xmlXPathFreeContext(context);
    xmlFreeDoc(document);
}
// Argument 0 runs anchored queries alone, 1 turns one in ten into a scan; both benchmarks take the
// same arguments so that their figures can be set side by side.
BENCHMARK(ThousandQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ThousandQueriesRawLibxml2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
