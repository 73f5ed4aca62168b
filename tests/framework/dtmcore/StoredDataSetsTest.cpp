// Data sets saved by earlier versions of this DTM (datasets/README.md says
// how each was made): each loads into a fresh DTM with the values it was
// saved with, in the offline and the online data set, and what that DTM saves
// loads again as the same bytes. An engineer's project outlives the DTM
// version that wrote it.
#include "FrameOverLibrary.h"
#include "fixtures/DtmScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

class StoredDataSets : public test::FrameOverLibrary<::testing::TestWithParam<StoredDataSet>> {
protected:
    // The bytes loaded into a fresh DTM, started as a frame starts a loaded
    // one: the answer of the load, then what the DTM saves (empty when the
    // load failed). `check` reads the loaded DTM in between.
    std::pair<std::wstring, Bytes> LoadAndSave(const Bytes& bytes,
                                               const std::function<void(DtmScenario&)>& check = {}) {
        DtmScenario dtm(*m_frame, m_transmitter, m_library);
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
};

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

} // namespace
