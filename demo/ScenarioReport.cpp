#include "demo/ScenarioReport.h"

#include "platform/system/TextConversion.h"
#include "tests/fixtures/DtmScenario.h"

#include <cstdio>
#include <initializer_list>

namespace {

constexpr LONG kOnline = 2;
constexpr std::int32_t kMessage = 30;
constexpr std::int32_t kDamping = 21;
// The pressure at the transmitter when its zero is set, in kPa.
constexpr float kZeroPressure = 10.0f;

// Manufacturer, device type, revisions and tag.
constexpr std::int32_t kIdentity[] = {4, 5, 8, 9, 2};
// Descriptor, range values, damping, sensor limits and minimum span.
constexpr std::int32_t kUploaded[] = {31, 35, 34, 21, 19, 18, 20};
// Pressure value, percent of range and loop current.
constexpr std::int32_t kMeasured[] = {15, 17, 16};
// The status byte of every reply and the extended status of command 48.
constexpr std::int32_t kDeviceStatus = 0;
constexpr std::int32_t kExtendedStatus = 46;

std::string Utf8(const std::wstring& text) {
    return WideToUtf8(text);
}

void PrintReading(const fixtures::DeviceReading& reading) {
    std::printf("  %-30s %s%s%s\n", Utf8(reading.name).c_str(), Utf8(reading.value).c_str(),
                reading.unit.empty() ? "" : " ", Utf8(reading.unit).c_str());
}

// A status as its set bits' names; false when it was not read.
bool PrintStatus(const fixtures::DeviceReading& reading) {
    std::string names;
    for (const std::wstring& bit : reading.setBits)
        names += (names.empty() ? "" : ", ") + Utf8(bit);
    const bool read = !reading.value.empty();
    std::printf("  %-30s %s\n", Utf8(reading.name).c_str(),
                !read           ? "not read"
                : names.empty() ? "no bit set"
                                : names.c_str());
    return read;
}

// What the transmitter measures now, each value read from it through the DTM.
bool PrintMeasurement(fixtures::DtmScenario& scenario) {
    std::printf("Measured now\n");
    bool read = true;
    for (const std::int32_t id : kMeasured) {
        const fixtures::DeviceReading reading = scenario.ReadOnline(id);
        read = !reading.value.empty() && read;
        PrintReading(reading);
    }
    // The extended status comes with command 48, the status byte with every reply: that one's last.
    const fixtures::DeviceReading extended = scenario.ReadOnline(kExtendedStatus);
    read = PrintStatus(scenario.Read(kOnline, kDeviceStatus)) && read;
    return PrintStatus(extended) && read;
}

// One step's line; false (and the answer) when it did not come out as expected.
bool Step(const char* what, const std::wstring& answer, const std::wstring& expected) {
    const bool done = answer == expected;
    std::printf("  %-30s %s\n", what, done ? "done" : ("unexpected: " + Utf8(answer)).c_str());
    return done;
}

bool StartUp(fixtures::DtmScenario& scenario) {
    bool done = true;
    for (const fixtures::ScenarioStep& step : scenario.StartUp())
        done = Step(Utf8(step.name).c_str(), step.answer, step.expected) && done;
    const auto [progId, registered] = scenario.OpenOnlineControl();
    done = Step(("Online control " + Utf8(progId)).c_str(), registered, L"TRUE") && done;
    return done;
}

bool WorkOnline(fixtures::DtmScenario& scenario, fixtures::SimulatedTransmitter& transmitter) {
    const bool session = scenario.StartSession();
    std::printf("Session: connected, identity %s, online data set read; state %s\n",
                session ? "confirmed" : "not confirmed", Utf8(scenario.State()).c_str());
    const bool uploaded = scenario.Upload(L"U1") == L"U1 true";
    std::printf("Identity\n");
    for (const std::int32_t id : kIdentity)
        PrintReading(scenario.Read(kOnline, id));
    std::printf("Uploaded values%s\n", uploaded ? "" : " (upload incomplete)");
    for (const std::int32_t id : kUploaded)
        PrintReading(scenario.Read(kOnline, id));
    const bool measured = PrintMeasurement(scenario);

    std::printf("Editing\n");
    bool done = Step("Online write of the message", scenario.WriteOnline(kMessage, L"LINE 4 PUMP"), L"TRUE");
    const auto [taken, applied] = scenario.EditOffline(kDamping, L"2.5");
    done = Step("Offline damping 2.5 s applied", taken + applied, L"TRUE") && done;
    done = Step("Download", scenario.Download(L"D1"), L"D1 true") && done;
    std::printf("  %-30s %.3f s\n", "Damping in the transmitter",
                transmitter.FloatValue("pressureDampingValue"));

    // The zero method takes the pressure the transmitter measures as its lower range value.
    transmitter.SetFloatValue("pressureValue", kZeroPressure);
    std::printf("  %-30s %.3f kPa\n", "Pressure applied", transmitter.FloatValue("pressureValue"));
    const std::vector<std::wstring> pages = scenario.RunMethod(L"menu_zero");
    std::printf("Device method \"menu_zero\" (%zu pages answered)\n", pages.size());
    std::printf("  %s\n", pages.empty() ? "not run" : Utf8(pages.back()).c_str());
    std::printf("  %-30s %.3f kPa\n", "Lower range value now", transmitter.FloatValue("lowerRange_value"));
    return session && uploaded && measured && done && !pages.empty();
}

bool Documents(fixtures::DtmScenario& scenario, const char* frame) {
    bool valid = true;
    for (const auto& [name, document] :
         {std::pair{"information", scenario.Information()}, std::pair{"parameters", scenario.Parameters()},
          std::pair{"functions", scenario.Functions()}}) {
        const std::wstring violation = scenario.SchemaViolation(document);
        valid = valid && violation.empty();
        std::printf("  %-30s %s\n", (std::string(name) + " document, " + frame).c_str(),
                    violation.empty() ? "valid" : Utf8(violation).c_str());
    }
    return valid;
}

bool Release(fixtures::DtmScenario& scenario, bool communicating) {
    bool done = true;
    if (communicating) {
        done = Step("PrepareToReleaseCommunication", scenario.PrepareToReleaseCommunication(), L"TRUE");
        done = Step("ReleaseCommunication", scenario.ReleaseCommunication(), L"TRUE") && done;
    }
    done = Step("PrepareToRelease", scenario.PrepareToRelease(), L"TRUE") && done;
    const bool released = scenario.LastRelease();
    std::printf("  %-30s %s\n", "Last release", released ? "the library can unload" : "still in use");
    return done && released;
}

} // namespace

bool RunBusinessObjectScenario(fixtures::SimulatedFrame& frame, fixtures::SimulatedTransmitter& transmitter,
                               const std::wstring& libraryPath) {
    std::vector<std::uint8_t> saved;
    bool complete = true;
    {
        fixtures::DtmScenario scenario(frame, transmitter, libraryPath);
        complete = scenario.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121);
        std::printf("Business object %s\n", Utf8(libraryPath).c_str());
        complete =
            Step("Registered through the runtime", scenario.Register() == S_OK ? L"yes" : L"no", L"yes") &&
            complete;
        complete =
            Step("Created by ProgID Zelmar.DTMCore", scenario.Create() == S_OK ? L"yes" : L"no", L"yes") &&
            complete;
        if (!complete)
            return false;
        complete = StartUp(scenario);
        complete = WorkOnline(scenario, transmitter) && complete;
        saved = scenario.Save();
        std::printf("Saved data set: %zu bytes\n", saved.size());
        complete = Documents(scenario, "FDT 1.2.1") && !saved.empty() && complete;
        complete = Release(scenario, true) && complete;
    }
    {
        fixtures::DtmScenario fresh(frame, transmitter, libraryPath);
        complete = fresh.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt12) && complete;
        std::printf("A fresh DTMCore under an FDT 1.2 frame\n");
        complete = fresh.Create() == S_OK && Step("Load of the saved data set", fresh.Load(saved), L"S_OK") &&
                   complete;
        complete = Step("Environment2 (FDT 1.2)", fresh.Environment2(fixtures::kFdt12), L"TRUE") && complete;
        complete = Step("Config", fresh.Config(), L"TRUE") && complete;
        const bool same = fresh.Save() == saved;
        std::printf("  %-30s %s\n", "Saved again", same ? "the same bytes" : "other bytes");
        complete = Documents(fresh, "FDT 1.2") && same && complete;
        complete = Release(fresh, false) && complete;
    }
    return complete;
}
