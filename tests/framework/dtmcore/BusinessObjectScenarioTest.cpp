// The business object from end to end, as a frame application meets it: the
// Zelmar library registered through the runtime, DTMCore made by ProgID,
// started, online with the simulated transmitter, saved, loaded again, its
// documents read and released, through its COM interfaces only. In each
// state it reaches, the calls that state forbids are refused.
#include "DeviceModel/WorkerThread.h"
#include "FrameOverLibrary.h"
#include "fixtures/DocumentText.h"
#include "fixtures/DtmScenario.h"
#include "fixtures/ServerChecks.h"
#include "fixtures/SimulatedFrame.h"
#include "fixtures/SimulatedTransmitter.h"
#include "fixtures/TempFolder.h"
#include "fixtures/ThreadCount.h"
#include "platform/system/Paths.h"
#include "platform/system/TextConversion.h"
#include "platform/windowing/GuiResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using fixtures::DtmScenario;
using Texts = std::vector<std::wstring>;

constexpr std::int32_t kMessage = 30;
constexpr std::int32_t kDamping = 21;
constexpr std::int32_t kUpperRange = 34;
constexpr std::int32_t kLongTag = 96;
constexpr std::int32_t kPressureUnits = 14;
constexpr std::int32_t kPressure = 15;
constexpr std::int32_t kDate = 32;
constexpr std::int32_t kTransferFunction = 33;
constexpr std::int32_t kStatusLow = 45;
constexpr std::int32_t kFiltering = 86;
constexpr std::int32_t kUpperSensorLimit = 18;

// What each state reached refuses, by the name of the call, and what the
// status document tells of it: before the device type is known it cannot be
// built (528, class not initialized), and after the release nothing answers.
struct StateRow {
    const wchar_t* state;
    const wchar_t* status;
    Texts refused;
};
constexpr const wchar_t* kNoStatus = L"fails 0x80040210";
// Once the release's last step ran, no call reaches the DTM (disconnected).
constexpr const wchar_t* kEnded = L"fails 0x80010108";
const StateRow kStates[] = {
    {L"Up",
     kNoStatus,
     {L"IPersistStreamInit::Save", L"IDtm2::Environment2", L"IDtm::InitNew", L"IDtm::Config",
      L"IDtm::SetCommunication", L"IDtm::ReleaseCommunication", L"IDtm::PrepareToRelease",
      L"IDtmOnlineParameter::UploadRequest", L"IDtmParameter::GetParameters"}},
    {L"NewCreated",
     kNoStatus,
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Load", L"IPersistStreamInit::Save",
      L"IDtm::InitNew", L"IDtm::Config", L"IDtm::SetCommunication", L"IDtm::PrepareToRelease",
      L"IDtmParameter::GetParameters"}},
    {L"NewEnabled",
     kNoStatus,
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Save", L"IDtm2::Environment2", L"IDtm::Config",
      L"IDtm::SetCommunication", L"IDtmOnlineParameter::UploadRequest", L"IDtmParameter::GetParameters"}},
    {L"ExistingCreated",
     L"ExistingCreated",
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Load", L"IPersistStreamInit::Save",
      L"IDtm::InitNew", L"IDtm::Config", L"IDtm::PrepareToRelease", L"IDtmParameter::GetParameters"}},
    {L"Running",
     L"Running",
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Save", L"IDtm2::Environment2", L"IDtm::InitNew",
      L"IDtm::SetCommunication", L"IDtm::PrepareToRelease", L"IDtmOnlineParameter::UploadRequest",
      L"IDtmParameter::GetParameters"}},
    {L"Configured",
     L"Configured",
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Load", L"IDtm2::Environment2", L"IDtm::InitNew",
      L"IDtm::Config", L"IDtm::ReleaseCommunication", L"IDtm::PrepareToReleaseCommunication",
      L"IDtmOnlineParameter::UploadRequest"}},
    {L"CommunicationSet",
     L"CommunicationSet",
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Load", L"IDtm2::Environment2", L"IDtm::InitNew",
      L"IDtm::Config", L"IDtm::SetCommunication", L"IDtm::PrepareToRelease"}},
    {L"Online",
     L"Online",
     {L"IPersistStreamInit::InitNew", L"IPersistStreamInit::Load", L"IDtm2::Environment2", L"IDtm::InitNew",
      L"IDtm::Config", L"IDtm::SetCommunication", L"IDtm::ReleaseCommunication", L"IDtm::PrepareToRelease",
      L"IDtm::SetLanguage"}},
    {L"Zombie",
     kEnded,
     {L"IPersistStreamInit::Save", L"IDtm2::Environment2", L"IDtm::InitNew", L"IDtm::Config",
      L"IDtm::SetCommunication", L"IDtm::ReleaseCommunication", L"IDtm::PrepareToRelease",
      L"IDtmOnlineParameter::UploadRequest", L"IDtmParameter::GetParameters"}},
};

// The answers a refusal gives: FALSE for an FDT call, a failure for the data
// set's persistence, no document; once the DTM ended, disconnected.
bool IsRefusal(const std::wstring& answer) {
    return answer == L"FALSE" || answer == L"fails" || answer == L"fails 0x80004005" || answer == kEnded ||
           answer == L"<null>" || answer.empty();
}

class BusinessObjectScenario : public test::FrameOverLibrary<> {
protected:
    void SetUp() override {
        FrameOverLibrary::SetUp();
        // With the frame's thread (and a sanitizer's own) running.
        m_threadsBefore = fixtures::ThreadCount();
        m_windowsBefore = GetGuiResources(nullptr, GR_USEROBJECTS);
    }

    // The DTM's log, as the installation's settings name it below the user's data folder.
    std::string Log() const {
        return TempFolder::Read(
            Utf8ToWide((m_data.Path() / "Varnex" / "DTMlogging" / "Zelmar.log").string()));
    }

    // The refusals of the state the DTM is in; what its status tells stays.
    void ExpectRefusals(DtmScenario& scenario, const std::wstring& state) {
        SCOPED_TRACE(WideToUtf8(state));
        const auto row = std::ranges::find_if(kStates, [&](const StateRow& r) { return r.state == state; });
        ASSERT_NE(row, std::end(kStates));
        ASSERT_EQ(scenario.State(), row->status);
        for (const fixtures::ScenarioCall& call : scenario.Try(row->refused))
            EXPECT_TRUE(IsRefusal(call.answer)) << WideToUtf8(call.name + L": " + call.answer);
        EXPECT_EQ(scenario.State(), row->status);
    }

    std::size_t m_threadsBefore = 0;
    DWORD m_windowsBefore = 0;
};

TEST_F(BusinessObjectScenario, TheFramesWholeRoadThroughTheComInterfaces) {
    std::vector<std::uint8_t> saved;
    std::wstring information121;
    ULONG frameReferences = 0;
    {
        DtmScenario scenario(*m_frame, m_transmitter, m_library);
        frameReferences = scenario.FrameReferences();
        ASSERT_TRUE(scenario.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121));
        ASSERT_EQ(scenario.Register(), S_OK);
        ASSERT_EQ(scenario.Create(), S_OK);
        ExpectRefusals(scenario, L"Up");
        EXPECT_EQ(scenario.PersistInitNew(), L"S_OK");
        ExpectRefusals(scenario, L"NewCreated");
        EXPECT_EQ(scenario.Environment2(fixtures::kFdt121), L"TRUE");
        ExpectRefusals(scenario, L"NewEnabled");
        EXPECT_EQ(scenario.InitNew(fixtures::kTransmitterType), L"TRUE");
        ExpectRefusals(scenario, L"Running");
        EXPECT_EQ(scenario.Config(), L"TRUE");
        ExpectRefusals(scenario, L"Configured");
        EXPECT_EQ(scenario.SetCommunication(), L"TRUE");
        ExpectRefusals(scenario, L"CommunicationSet");
        EXPECT_GT(scenario.FrameReferences(), frameReferences) << "the DTM keeps the frame's interfaces";

        EXPECT_EQ(scenario.OpenOnlineControl(),
                  (std::pair<std::wstring, std::wstring>{L"ZelmarOnlineUI.UICtrl", L"TRUE"}));
        ASSERT_TRUE(scenario.StartSession());
        EXPECT_EQ(scenario.Notifications(150, 151), (Texts{L"150 ", L"151 1"}));
        ExpectRefusals(scenario, L"Online");

        m_transmitter.SetValue("long_tag", std::vector<std::uint8_t>(24, 'L'));
        EXPECT_EQ(scenario.Upload(L"U1"), L"U1 true");
        EXPECT_EQ(scenario.Read(2, kLongTag).value, std::wstring(24, L'L'));
        const fixtures::DeviceReading upper = scenario.Read(2, kUpperRange);
        EXPECT_EQ(upper.value + L" " + upper.unit, L"200.000 kPa");

        EXPECT_EQ(scenario.WriteOnline(kMessage, L"ONLINE WRITE"), L"TRUE");
        // The reply heard may be the read just before the write: the write's own follows.
        EXPECT_TRUE(test::WaitUntil(
            [&] { return m_transmitter.Value("message") == fixtures::PackAscii("ONLINE WRITE", 32); }));

        EXPECT_EQ(scenario.EditOffline(kDamping, L"2.5"),
                  (std::pair<std::wstring, std::wstring>{L"", L"TRUE"}));
        EXPECT_EQ(scenario.Download(L"D1"), L"D1 true");
        EXPECT_FLOAT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);

        // The pressure applied becomes the new zero; the span stays within the sensor's limits.
        m_transmitter.SetFloatValue("pressureValue", 10.0f);
        const Texts pages = scenario.RunMethod(L"menu_zero");
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_NE(pages.back().find(L"successfully"), std::wstring::npos) << WideToUtf8(pages.back());
        EXPECT_FLOAT_EQ(m_transmitter.FloatValue("lowerRange_value"), 10.0f);

        saved = scenario.Save();
        EXPECT_GT(saved.size(), 1000u);
        information121 = scenario.Information();
        const std::wstring documents[] = {information121, scenario.Parameters(), scenario.Functions()};
        for (const std::wstring& document : documents)
            EXPECT_EQ(scenario.SchemaViolation(document), L"") << WideToUtf8(document);
        // What FDT 1.2.1 added is there.
        EXPECT_NE(information121.find(L"release="), std::wstring::npos);
        EXPECT_NE(documents[1].find(L"fdt:modifiedInDevice="), std::wstring::npos);

        EXPECT_EQ(scenario.PrepareToReleaseCommunication(), L"TRUE");
        ExpectRefusals(scenario, L"CommunicationSet");
        EXPECT_EQ(scenario.ReleaseCommunication(), L"TRUE");
        ExpectRefusals(scenario, L"Configured");
        EXPECT_EQ(scenario.PrepareToRelease(), L"TRUE");
        ExpectRefusals(scenario, L"Zombie");
        EXPECT_TRUE(scenario.LastRelease());
    }
    {
        // The saved data set in a fresh DTM under an FDT 1.2 frame.
        DtmScenario fresh(*m_frame, m_transmitter, m_library);
        ASSERT_TRUE(fresh.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt12));
        EXPECT_NE(fresh.SchemaViolation(information121), L"") << "the FDT 1.2 schemas know less";
        ASSERT_EQ(fresh.Create(), S_OK);
        EXPECT_EQ(fresh.Load(saved), L"S_OK");
        ExpectRefusals(fresh, L"ExistingCreated");
        EXPECT_EQ(fresh.Environment2(fixtures::kFdt12), L"TRUE");
        EXPECT_EQ(fresh.Config(), L"TRUE");
        EXPECT_EQ(fresh.Save(), saved);
        for (const std::wstring& document : {fresh.Information(), fresh.Parameters(), fresh.Functions()})
            EXPECT_EQ(fresh.SchemaViolation(document), L"") << WideToUtf8(document);
        EXPECT_EQ(fresh.PrepareToRelease(), L"TRUE");
        EXPECT_TRUE(fresh.LastRelease());
        EXPECT_EQ(fresh.FrameReferences(), frameReferences) << "the DTMs hold none of the frame's objects";
    }
    // Nothing else is left: threads and windows.
    for (int round = 0; round < 200 && fixtures::ThreadCount() > m_threadsBefore; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(fixtures::ThreadCount(), m_threadsBefore);
    EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), m_windowsBefore);
}

// The frame's road without a refused call. What the frame receives offers
// the device description's six process channels and names the protect code
// nowhere; the information document names an icon that exists; every
// document passes the frame's schemas; and as nothing failed, the DTM's log,
// which keeps errors only, holds no record, whatever the tests before it
// in this process did with the logger.
TEST_F(BusinessObjectScenario, ACleanRoadOffersSixChannelsNoSecretAndLogsNoError) {
    Texts received;
    {
        DtmScenario scenario(*m_frame, m_transmitter, m_library);
        ASSERT_TRUE(scenario.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121));
        ASSERT_EQ(scenario.Register(), S_OK);
        ASSERT_EQ(scenario.Create(), S_OK);
        for (const fixtures::ScenarioStep& step : scenario.StartUp())
            ASSERT_TRUE(step.Done()) << WideToUtf8(step.name + L": " + step.answer);
        EXPECT_EQ(scenario.OpenOnlineControl().second, L"TRUE");
        ASSERT_TRUE(scenario.StartSession());
        EXPECT_EQ(scenario.Upload(L"U1"), L"U1 true");
        EXPECT_EQ(scenario.EditOffline(kDamping, L"2.5"),
                  (std::pair<std::wstring, std::wstring>{L"", L"TRUE"}));
        EXPECT_EQ(scenario.Download(L"D1"), L"D1 true");
        m_transmitter.SetFloatValue("pressureValue", 10.0f);
        EXPECT_EQ(scenario.RunMethod(L"menu_zero").size(), 3u);

        Texts ids;
        for (const auto& [id, parameters] : scenario.Channels()) {
            ids.push_back(id);
            received.push_back(parameters);
        }
        std::ranges::sort(ids);
        EXPECT_EQ(ids, (Texts{L"lowerRange_value_Id", L"percentRange_Id", L"pressureDampingValue_Id",
                              L"pressureUnits_Id", L"pressureValue_Id", L"upperRange_value_Id"}));
        Texts documents = {scenario.Information(), scenario.Parameters(), scenario.Functions()};
        const std::wstring icon = fixtures::TextAt(documents[0], L"//fdt:DeviceIcon/@path");
        EXPECT_TRUE(IsFile(icon)) << WideToUtf8(icon);
        const Texts printable = fixtures::PrintableFunctions(documents[2]);
        EXPECT_FALSE(printable.empty());
        for (const std::wstring& functionId : printable)
            documents.push_back(scenario.Documentation(functionId));
        for (const std::wstring& document : documents)
            EXPECT_EQ(scenario.SchemaViolation(document), L"") << WideToUtf8(document);
        received.insert(received.end(), documents.begin(), documents.end());

        EXPECT_EQ(scenario.PrepareToReleaseCommunication(), L"TRUE");
        EXPECT_EQ(scenario.ReleaseCommunication(), L"TRUE");
        EXPECT_EQ(scenario.PrepareToRelease(), L"TRUE");
        for (const fixtures::FrameEvent& event : m_frame->Events())
            received.push_back(event.second);
        for (const fixtures::FrameCall& call : m_frame->Calls())
            received.push_back(call.document);
        EXPECT_TRUE(scenario.LastRelease());
    }
    for (const std::wstring& document : received)
        EXPECT_EQ(document.find(L"protect_code"), std::wstring::npos) << WideToUtf8(document);
    const std::string log = Log();
    EXPECT_EQ(log.find("Level: 1"), std::string::npos) << log;
}

// What a device may answer, a typed write would refuse much of it, and what
// the DTM shows for it: the device's bytes of one parameter (most significant
// first, as they travel), the parameter shown and the one whose online read
// brings it (the unit comes with command 14's sensor limits), whether an
// upload reads it, what a control shows and whether it gives a refusal beside it.
struct DeviceAnswer {
    const char* name;
    const char* parameter;
    fixtures::Bytes bytes;
    std::int32_t id;
    std::int32_t readId;
    bool uploaded;
    const wchar_t* shown;
    bool refused;
};
const DeviceAnswer kDeviceAnswers[] = {
    {"pressure 12.5", "pressureValue", fixtures::FloatBytes(12.5f), kPressure, kPressure, false, L"12.500",
     false},
    {"pressure NaN", "pressureValue", {0x7F, 0xC0, 0, 0}, kPressure, kPressure, false, L"-/-", true},
    {"pressure +inf", "pressureValue", {0x7F, 0x80, 0, 0}, kPressure, kPressure, false, L">>>", true},
    {"upper range NaN", "upperRange_value", {0x7F, 0xC0, 0, 0}, kUpperRange, kUpperRange, true, L"-/-", true},
    {"upper range +inf",
     "upperRange_value",
     {0x7F, 0x80, 0, 0},
     kUpperRange,
     kUpperRange,
     true,
     L">>>",
     true},
    {"upper range -inf",
     "upperRange_value",
     {0xFF, 0x80, 0, 0},
     kUpperRange,
     kUpperRange,
     true,
     L"-inf",
     true},
    {"upper range largest float",
     "upperRange_value",
     {0x7F, 0x7F, 0xFF, 0xFF},
     kUpperRange,
     kUpperRange,
     true,
     L"340282346638528859811704183484516925440.000",
     false},
    {"upper range lowest float",
     "upperRange_value",
     {0xFF, 0x7F, 0xFF, 0xFF},
     kUpperRange,
     kUpperRange,
     true,
     L"-340282346638528859811704183484516925440.000",
     false},
    {"upper range smallest subnormal",
     "upperRange_value",
     {0, 0, 0, 1},
     kUpperRange,
     kUpperRange,
     true,
     L"0.000",
     false},
    {"damping beyond its range", "pressureDampingValue", fixtures::FloatBytes(75.0f), kDamping, kDamping,
     true, L"75.000", true},
    {"byte below its range", "filtracja", {3}, kFiltering, kFiltering, true, L" 3", true},
    {"transfer function undescribed",
     "transfer_function",
     {2},
     kTransferFunction,
     kTransferFunction,
     true,
     L"Unknown value (2)",
     true},
    {"status bit undescribed", "wrd_SSMod_L", {0x80}, kStatusLow, kStatusLow, false, L"128", true},
    {"unit code undescribed",
     "pressureUnits",
     {250},
     kPressureUnits,
     kUpperSensorLimit,
     true,
     L"Unknown value (250)",
     true},
    {"long tag in lower case and Latin-1",
     "long_tag",
     {'t', 'a', 'g', 0xE9, 0xB5},
     kLongTag,
     kLongTag,
     true,
     L"tag\u00E9\u00B5",
     false},
    {"long tag with quotes and markup",
     "long_tag",
     {'I', 'T', '\'', 'S', ' ', '<', '&', '"', '>'},
     kLongTag,
     kLongTag,
     true,
     L"IT'S <&\">",
     false},
    // A character no document carries shows as U+FFFD; the data set keeps it.
    {"long tag with control characters",
     "long_tag",
     {'t', 0x01, 0x7F},
     kLongTag,
     kLongTag,
     true,
     L"t\uFFFD\x7F",
     false},
    {"date with month 13", "date", {1, 13, 100}, kDate, kDate, true, L"2000-13-01", true},
};

// Each answer read online through the online control, and each uploaded;
// then saved, released and loaded into a fresh DTM: the load takes the data
// set, which shows what the device said and saves as the same bytes.
TEST_F(BusinessObjectScenario, EveryDeviceAnswerIsKeptAsGivenAndItsSavedDataSetLoadsAgain) {
    DtmScenario registration(*m_frame, m_transmitter, m_library);
    ASSERT_EQ(registration.Register(), S_OK);
    for (const bool upload : {false, true}) {
        // The upload fills the offline data set, an online read the online one.
        const std::int32_t dataSet = upload ? 1 : 2;
        for (const DeviceAnswer& answer : kDeviceAnswers) {
            if (upload && !answer.uploaded)
                continue;
            SCOPED_TRACE(std::string(answer.name) + (upload ? " uploaded" : " read online"));
            m_transmitter.Reset();
            std::vector<std::uint8_t> saved;
            fixtures::DeviceReading shown;
            {
                DtmScenario scenario(*m_frame, m_transmitter, m_library);
                ASSERT_EQ(scenario.Create(), S_OK);
                for (const fixtures::ScenarioStep& step : scenario.StartUp())
                    ASSERT_TRUE(step.Done()) << WideToUtf8(step.name + L": " + step.answer);
                ASSERT_EQ(scenario.OpenOnlineControl().second, L"TRUE");
                ASSERT_TRUE(scenario.StartSession());
                m_transmitter.SetValue(answer.parameter, answer.bytes);
                if (upload)
                    EXPECT_EQ(scenario.Upload(L"U1"), L"U1 true");
                else
                    EXPECT_NE(scenario.ReadOnline(answer.readId).value, L"");
                shown = scenario.Read(dataSet, answer.id);
                EXPECT_EQ(shown.shown, answer.shown);
                EXPECT_EQ(shown.refusal.empty(), !answer.refused) << WideToUtf8(shown.refusal);
                saved = scenario.Save();
                ASSERT_FALSE(saved.empty());
                EXPECT_EQ(scenario.PrepareToReleaseCommunication(), L"TRUE");
                EXPECT_EQ(scenario.ReleaseCommunication(), L"TRUE");
                EXPECT_EQ(scenario.PrepareToRelease(), L"TRUE");
                EXPECT_TRUE(scenario.LastRelease());
            }
            DtmScenario fresh(*m_frame, m_transmitter, m_library);
            ASSERT_EQ(fresh.Create(), S_OK);
            EXPECT_EQ(fresh.Load(saved), L"S_OK");
            EXPECT_EQ(fresh.Environment2(fixtures::kFdt121), L"TRUE");
            EXPECT_EQ(fresh.Config(), L"TRUE");
            EXPECT_EQ(fresh.Save(), saved);
            EXPECT_TRUE(fresh.Read(dataSet, answer.id) == shown);
            EXPECT_EQ(fresh.PrepareToRelease(), L"TRUE");
            EXPECT_TRUE(fresh.LastRelease());
        }
    }
}

// A frame drops a DTM that never started: its data set did not load, or only
// IPersistStreamInit::InitNew came, or the environment but no device type.
// Its last release frees it with its threads and windows, and the library
// can unload.
TEST_F(BusinessObjectScenario, ADtmDroppedBeforeItStartedGoesWithTheFramesLastRelease) {
    using Start = std::function<void(DtmScenario&)>;
    const std::vector<std::uint8_t> damaged = {0x5A, 0x45, 0x4C, 0x01};
    const Start starts[] = {
        [&](DtmScenario& s) { EXPECT_NE(s.Load(damaged), L"S_OK"); },
        [](DtmScenario& s) { EXPECT_EQ(s.PersistInitNew(), L"S_OK"); },
        [](DtmScenario& s) {
            EXPECT_EQ(s.PersistInitNew(), L"S_OK");
            EXPECT_EQ(s.Environment2(fixtures::kFdt121), L"TRUE");
        },
    };
    DtmScenario scenario(*m_frame, m_transmitter, m_library);
    ASSERT_TRUE(scenario.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121));
    ASSERT_EQ(scenario.Register(), S_OK);
    std::size_t threadsAtStart = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(scenario.Create(), S_OK);
        starts[round % std::size(starts)](scenario);
        ASSERT_TRUE(scenario.LastRelease());
        // Counted once the library was loaded and let go of the first time.
        if (round == 0)
            threadsAtStart = fixtures::ThreadCount();
    }
    EXPECT_EQ(scenario.CanUnloadNow(), S_OK);
    for (int round = 0; round < 200 && fixtures::ThreadCount() > threadsAtStart; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(fixtures::ThreadCount(), threadsAtStart);
    EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), m_windowsBefore);
}

} // namespace
