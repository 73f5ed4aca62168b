// Data sets saved by earlier versions of this DTM (datasets/README.md says
// how each was made): each loads into a fresh DTM with the values it was
// saved with, in the offline and the online data set, and what that DTM saves
// loads again as the same bytes. An engineer's project outlives the DTM
// version that wrote it. Every document the frame reads of such a DTM passes
// the frame's schemas, also when the data set is odd: a later version's, or
// damaged in a way that still loads.
#include "FrameOverLibrary.h"
#include "fixtures/DocumentText.h"
#include "fixtures/DtmScenario.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

using fixtures::DtmScenario;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kTag = 2;
constexpr std::int32_t kPressure = 15;

// What both data sets of every file held when saved, as the DTM shows it
// ("value unit"): the transmitter's answers at the upload, then the offline
// edit of the damping.
struct Reading {
    std::int32_t parameterId;
    const wchar_t* online;
    const wchar_t* offline;
};
const Reading kReadings[] = {
    {96, L"BOILER FEED PUMP 2 INLET", L"BOILER FEED PUMP 2 INLET"},
    {30, L"CALIBRATED ON SITE              ", L"CALIBRATED ON SITE              "},
    {31, L"FEED PRESSURE   ", L"FEED PRESSURE   "},
    {21, L"0.750 s", L"3.250 s"},
    {34, L"250.000 kPa", L"250.000 kPa"},
    {35, L"12.500 kPa", L"12.500 kPa"},
    {14, L"12", L"12"},
};

// One stored data set: its file below datasets/ and its own values: the tag
// edited offline (the uploaded one stays online) and the pressures.
struct StoredDataSet {
    const char* file;
    const wchar_t* offlineTag;
    const wchar_t* onlinePressure;
    const wchar_t* offlinePressure;
};
const StoredDataSet kDataSets[] = {
    {"uploaded-and-edited-offline-12c16b7.bin", L"PT-A12C ", L" 0.000 kPa", L" 0.000 kPa"},
    {"uploaded-and-edited-offline-aeb0320.bin", L"PT-AEB0 ", L" 0.000 kPa", L" 0.000 kPa"},
    {"uploaded-edited-offline-and-read-online-6eea71b.bin", L"PT-6EEA ", L"47.250 kPa", L" 0.000 kPa"},
};
// The device said "not available" for the pressure, read online only: the
// first version took its data set back, the second refused its own.
const StoredDataSet kHeldDeviceAnswers[] = {
    {"pressure-not-available-read-online-aeb0320.bin", L"PT-AEB0 ", L"-/- kPa", L" 0.000 kPa"},
    {"pressure-not-available-read-online-6eea71b.bin", L"PT-6EEA ", L"-/- kPa", L" 0.000 kPa"},
};

void PrintTo(const StoredDataSet& stored, std::ostream* out) {
    *out << stored.file;
}

Bytes StoredBytes(const char* file) {
    std::ifstream in(std::filesystem::path(ZELMAR_SOURCE_DIR) / "tests/framework/dtmcore/datasets" / file,
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Shown(const fixtures::DeviceReading& reading) {
    return reading.unit.empty() ? reading.value : reading.value + L" " + reading.unit;
}

// A damage or a later version's change to a stored data set: `from`
// becomes `to` inside the stored text that begins with `start`.
struct Change {
    const char* name;
    const wchar_t* start;
    std::wstring from;
    std::wstring to;
    bool loads;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

Bytes Utf16(std::wstring_view text) {
    Bytes bytes;
    for (const wchar_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
    return bytes;
}

// The bytes with the change made and the text's byte count mended.
Bytes Changed(Bytes bytes, const Change& change) {
    const Bytes start = Utf16(change.start), from = Utf16(change.from), to = Utf16(change.to);
    const auto text = std::search(bytes.begin() + 4, bytes.end(), start.begin(), start.end());
    if (text == bytes.end()) {
        ADD_FAILURE() << "no stored text begins with " << WideToUtf8(change.start);
        return bytes;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, &*(text - 4), sizeof count);
    const auto end = text + std::min<std::ptrdiff_t>(count, bytes.end() - text);
    const auto found = std::search(text, end, from.begin(), from.end());
    if (found == end) {
        ADD_FAILURE() << WideToUtf8(change.start) << " holds no " << WideToUtf8(change.from);
        return bytes;
    }
    const std::ptrdiff_t countAt = text - 4 - bytes.begin();
    const auto at = bytes.erase(found, found + static_cast<std::ptrdiff_t>(from.size()));
    bytes.insert(at, to.begin(), to.end());
    count = static_cast<std::uint32_t>(count + to.size() - from.size());
    std::memcpy(&bytes[static_cast<std::size_t>(countAt)], &count, sizeof count);
    return bytes;
}

template <class Param> class DataSetRoad : public test::FrameOverLibrary<::testing::TestWithParam<Param>> {
protected:
    // The bytes loaded into a fresh DTM, started as a frame starts a loaded
    // one: the answer of the load, then what the DTM saves (empty when the
    // load failed). `check` reads the loaded DTM in between.
    std::pair<std::wstring, Bytes> LoadAndSave(const Bytes& bytes,
                                               const std::function<void(DtmScenario&)>& check = {}) {
        DtmScenario dtm(*this->m_frame, this->m_transmitter, this->m_library);
        EXPECT_TRUE(dtm.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121));
        EXPECT_EQ(dtm.Register(), S_OK);
        EXPECT_EQ(dtm.Create(), S_OK);
        std::pair<std::wstring, Bytes> result{dtm.Load(bytes), {}};
        if (result.first == L"S_OK") {
            EXPECT_EQ(dtm.Environment2(fixtures::kFdt121), L"TRUE");
            EXPECT_EQ(dtm.Config(), L"TRUE");
            if (check)
                check(dtm);
            result.second = dtm.Save();
            EXPECT_EQ(dtm.PrepareToRelease(), L"TRUE");
        }
        EXPECT_TRUE(dtm.LastRelease());
        return result;
    }

    // Every document the frame reads of the DTM (information, parameters,
    // functions, each printable function's documentation, each channel's
    // parameters) is there and passes the frame's schemas; the channels'
    // documents by id.
    static std::map<std::wstring, std::wstring> ExpectValidDocuments(DtmScenario& dtm) {
        std::vector<std::pair<std::wstring, std::wstring>> documents = {{L"information", dtm.Information()},
                                                                        {L"parameters", dtm.Parameters()},
                                                                        {L"functions", dtm.Functions()}};
        const std::vector<std::wstring> printable = fixtures::PrintableFunctions(documents[2].second);
        EXPECT_FALSE(printable.empty());
        for (const std::wstring& functionId : printable)
            documents.emplace_back(L"documentation " + functionId, dtm.Documentation(functionId));
        const std::vector<std::pair<std::wstring, std::wstring>> channels = dtm.Channels();
        EXPECT_FALSE(channels.empty());
        documents.insert(documents.end(), channels.begin(), channels.end());
        for (const auto& [name, document] : documents) {
            SCOPED_TRACE(WideToUtf8(name));
            EXPECT_NE(document.find(L"<FDT"), std::wstring::npos) << WideToUtf8(document);
            EXPECT_EQ(dtm.SchemaViolation(document), L"") << WideToUtf8(document);
        }
        return {channels.begin(), channels.end()};
    }
};

using StoredDataSets = DataSetRoad<StoredDataSet>;
using ChangedDataSets = DataSetRoad<Change>;

TEST_P(StoredDataSets, LoadWithTheValuesTheyHeldAndSaveWhatLoadsAgain) {
    const StoredDataSet& stored = GetParam();
    const Bytes bytes = StoredBytes(stored.file);
    ASSERT_GT(bytes.size(), 1000u) << stored.file;

    const Reading own[] = {{kTag, L"PT-0417 ", stored.offlineTag},
                           {kPressure, stored.onlinePressure, stored.offlinePressure}};
    const auto [loaded, saved] = LoadAndSave(bytes, [&](DtmScenario& dtm) {
        for (const auto& readings : {std::span<const Reading>(kReadings), std::span<const Reading>(own)})
            for (const Reading& reading : readings) {
                SCOPED_TRACE(reading.parameterId);
                EXPECT_EQ(Shown(dtm.Read(1, reading.parameterId)), reading.offline);
                EXPECT_EQ(Shown(dtm.Read(2, reading.parameterId)), reading.online);
            }
    });
    ASSERT_EQ(loaded, L"S_OK");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(LoadAndSave(saved), (std::pair<std::wstring, Bytes>{L"S_OK", saved}));
}

std::string FileName(const ::testing::TestParamInfo<StoredDataSet>& info) {
    std::string name = std::filesystem::path(info.param.file).stem().string();
    std::ranges::replace(name, '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EarlierVersions, StoredDataSets, ::testing::ValuesIn(kDataSets), FileName);
// Values a typed write would refuse, held as the device answered them.
INSTANTIATE_TEST_SUITE_P(HeldDeviceAnswers, StoredDataSets, ::testing::ValuesIn(kHeldDeviceAnswers),
                         FileName);

TEST_P(StoredDataSets, GiveTheFrameOnlyDocumentsItsSchemasTake) {
    const auto [loaded, saved] =
        LoadAndSave(StoredBytes(GetParam().file), [](DtmScenario& dtm) { ExpectValidDocuments(dtm); });
    EXPECT_EQ(loaded, L"S_OK");
}

// The data set every change is made to.
constexpr const char* kChangedFile = "uploaded-edited-offline-and-read-online-6eea71b.bin";
constexpr const wchar_t* kDeviceModel = L"<?xml version=\"1.0\"?>\n<DeviceModel";

// A data set that still loads gives the frame only documents its schemas
// take, shows what it holds and saves back as it was loaded, byte for byte;
// one that no version could have written is refused.
TEST_P(ChangedDataSets, LoadAsStoredWithDocumentsTheFramesSchemasTakeOrAreRefused) {
    const Change& change = GetParam();
    const auto [originalLoaded, original] = LoadAndSave(StoredBytes(kChangedFile));
    ASSERT_EQ(originalLoaded, L"S_OK");
    const Bytes changed = Changed(StoredBytes(kChangedFile), change);

    const auto [loaded, saved] = LoadAndSave(changed, [&](DtmScenario& dtm) {
        const std::map<std::wstring, std::wstring> channels = ExpectValidDocuments(dtm);
        if (change.start == std::wstring(L"pressureValue_Tag")) {
            const auto channel = channels.find(L"pressureValue_Id");
            ASSERT_NE(channel, channels.end());
            EXPECT_EQ(fixtures::TextAt(channel->second, L"/FDT/*/@fdt:tag"), L"A\uFFFDB");
        }
        EXPECT_EQ(Shown(dtm.Read(1, kTag)), L"PT-6EEA ");
        EXPECT_EQ(Shown(dtm.Read(2, kPressure)), L"47.250 kPa");
    });

    if (!change.loads) {
        EXPECT_NE(loaded, L"S_OK");
        return;
    }
    ASSERT_EQ(loaded, L"S_OK");
    EXPECT_EQ(saved, Changed(original, change)) << "saved back as loaded";
}

const Change kChanges[] = {
    {"address_255", L"<BusInformation", L"slaveAddress=\"0\"", L"slaveAddress=\"255\"", true},
    {"address_256", L"<BusInformation", L"slaveAddress=\"0\"", L"slaveAddress=\"256\"", false},
    {"address_beyond_32_bits", L"<BusInformation", L"slaveAddress=\"0\"", L"slaveAddress=\"4294967296\"",
     false},
    {"device_type_attribute_name_flipped", L"<fdt:DtmDeviceType", L" version=", L" vession=", true},
    {"device_type_with_an_unknown_element", L"<fdt:DtmDeviceType", L"</fdt:DtmDeviceType>",
     L"<fdt:Later/></fdt:DtmDeviceType>", true},
    {"text_in_the_bus_categories", L"<fdt:DtmDeviceType", L"<fdt:BusCategories>", L"<fdt:BusCategories>HART",
     true},
    {"text_in_a_bus_category", L"<fdt:DtmDeviceType", L"\"/></fdt:BusCategories>",
     L"\">HART</fdt:BusCategory></fdt:BusCategories>", true},
    {"text_in_the_device_type", L"<fdt:DtmDeviceType", L"</fdt:DtmDeviceType>",
     L"pressure transmitter</fdt:DtmDeviceType>", true},
    {"text_in_the_version_information", L"<fdt:DtmDeviceType", L" date=\"2026-12-12\"/>",
     L" date=\"2026-12-12\"><![CDATA[1.0]]></fdt:VersionInformation>", true},
    {"channel_tag_with_a_control_character", L"pressureValue_Tag", L"pressureValue_Tag",
     L"A\x01"
     L"B",
     true},
    {"channel_tag_with_a_nul", L"pressureValue_Tag", L"pressureValue_Tag", std::wstring(L"A\0B", 3), true},
    {"longer_online_data_of_a_later_version", kDeviceModel, L"</OnlineData>", L"0A0B0C</OnlineData>", true},
    {"longer_offline_data_of_a_later_version", kDeviceModel, L"</OfflineData>", L"FF</OfflineData>", true},
};

INSTANTIATE_TEST_SUITE_P(OddOnes, ChangedDataSets, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
