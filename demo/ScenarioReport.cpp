/*
 * Takes a DTM through its life twice and prints one line per step. The first pass registers the
 * library, works online and saves the data set; the second loads those bytes into a new object and
 * must save the same bytes again. The helpers return whether their part came out as expected, and
 * the results are joined so that later steps still run and print after a failure. Only a first
 * pass that cannot set up its DTM ends the run early.
 */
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

// Three decimals, so 2.5 becomes 2.500. A longer text than the buffer holds is cut, not written
// past its end.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Texts are padded with spaces to their field's length and numbers to their
// format's width; the reader sees the value in its column.
std::string WithoutPadding(const std::wstring& value) {
    // Only spaces at the two ends go; a value of nothing but spaces becomes empty. With two spaces
    // before 0.500 and one after it, first is 2 and the last position is 6, so 6 + 1 - 2 = 5
    // characters are kept.
    const std::size_t first = value.find_first_not_of(L' ');
    return first == std::wstring::npos ? ""
                                       : Utf8(value.substr(first, value.find_last_not_of(L' ') + 1 - first));
}

void PrintReading(const fixtures::DeviceReading& reading) {
    PrintLabelled(Utf8(reading.name),
                  WithoutPadding(reading.value) + (reading.unit.empty() ? "" : " ") + Utf8(reading.unit));
}

// A status as its set bits' names; false when it was not read.
bool PrintStatus(const fixtures::DeviceReading& reading) {
    std::string names;
    for (const std::wstring& bit : reading.setBits)
        names += (names.empty() ? "" : ", ") + Utf8(bit);
    // Whether the status was read is judged by its value and not by its names: a status that was
    // read may have no bit set, and that is a good result.
    const bool read = !reading.value.empty();
    PrintLabelled(Utf8(reading.name), !read ? "not read" : names.empty() ? "no bit set" : names);
    return read;
}

// What the transmitter measures now, each value read from it through the DTM.
bool PrintMeasurement(fixtures::DtmScenario& scenario) {
    std::printf("Measured now\n");
    bool read = true;
    for (const std::int32_t id : kMeasured) {
        const fixtures::DeviceReading reading = scenario.ReadOnline(id);
        // One value that could not be read makes the result false, but the loop goes on and prints
        // the others.
        read = !reading.value.empty() && read;
        PrintReading(reading);
    }
    // The extended status comes with command 48, the status byte with every reply: that one's last.
    const fixtures::DeviceReading extended = scenario.ReadOnline(kExtendedStatus);
    // PrintStatus stands left of the operator, here and in the next line, so the status is printed
    // even when a reading before it failed.
    read = PrintStatus(scenario.Read(kOnline, kDeviceStatus)) && read;
    return PrintStatus(extended) && read;
}

// One step's line, which shows what was done; false (and the answer) when it did not come out as expected.
bool Step(const std::string& what, const std::wstring& answer, const std::wstring& expected,
          const std::string& shown = "done") {
    // The whole answer must match, so an error text or a different spelling counts as a failure
    // and is printed as it came. The text in shown appears only on success.
    const bool done = answer == expected;
    PrintLabelled(what, done ? shown : "unexpected: " + Utf8(answer));
    return done;
}

bool StartUp(fixtures::DtmScenario& scenario) {
    bool done = true;
    // Step comes before done in the condition; the other way round, the first failure would keep
    // the remaining steps from being run and printed.
    for (const fixtures::ScenarioStep& step : scenario.StartUp())
        done = Step(Utf8(step.name), step.answer, step.expected) && done;
    const auto [progId, registered] = scenario.OpenOnlineControl();
    done = Step("Online control registered", registered, L"TRUE", Utf8(progId)) && done;
    return done;
}

bool WorkOnline(fixtures::DtmScenario& scenario, fixtures::SimulatedTransmitter& transmitter) {
    const bool session = scenario.StartSession();
    std::printf("Session: connected, identity %s, online data set read; state %s\n",
                session ? "confirmed" : "not confirmed", Utf8(scenario.State()).c_str());
    // The answer repeats the identifier given to the call, so it must be U1 followed by true; the
    // download below works the same way with D1. A failed upload is noted in the heading, and the
    // values are listed all the same.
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
    // The two answers are joined before the comparison, so one text covers both: an empty one
    // followed by TRUE passes, while any message in the first makes the joined text differ and is
    // shown in the report.
    done = Step("Offline damping 2.5 s applied", taken + applied, L"TRUE") && done;
    done = Step("Download", scenario.Download(L"D1"), L"D1 true") && done;
    // Taken from the simulated transmitter itself and not through the DTM, so the line shows what
    // the download really left in the device. It is printed for the reader and does not enter the
    // result.
    PrintLabelled("Damping in the transmitter", Fixed(transmitter.FloatValue("pressureDampingValue")) + " s");

    // The zero method takes the pressure the transmitter measures as its lower range value.
    transmitter.SetFloatValue("pressureValue", kZeroPressure);
    PrintLabelled("Pressure applied", Fixed(transmitter.FloatValue("pressureValue")) + " kPa");
    // An empty list means that the method did not run. It is tested before the last page is taken,
    // since back must not be called on an empty vector, and it makes the result false.
    const std::vector<std::wstring> pages = scenario.RunMethod(L"menu_zero");
    std::printf("Device method \"menu_zero\" (%zu pages answered)\n", pages.size());
    PrintLabelled("Last page", pages.empty() ? "not run" : Utf8(pages.back()));
    PrintLabelled("Lower range value now", Fixed(transmitter.FloatValue("lowerRange_value")) + " kPa");
    return session && uploaded && measured && done && !pages.empty();
}

bool Documents(fixtures::DtmScenario& scenario, const char* frame) {
    bool valid = true;
    // The list is built before the loop starts, so all three documents are fetched before the
    // first is checked.
    for (const auto& [name, document] : {std::pair{"Information document", scenario.Information()},
                                         std::pair{"Parameters document", scenario.Parameters()},
                                         std::pair{"Functions document", scenario.Functions()}}) {
        // An empty text means that the document fits the schema; otherwise it describes the
        // violation and is printed in place of the verdict.
        const std::wstring violation = scenario.SchemaViolation(document);
        valid = valid && violation.empty();
        PrintLabelled(name, violation.empty() ? "valid (" + std::string(frame) + ")" : Utf8(violation));
    }
    return valid;
}

bool Release(fixtures::DtmScenario& scenario, bool communicating) {
    bool done = true;
    // Only a DTM that was given a communication has one to release, and that must be done before
    // PrepareToRelease.
    if (communicating) {
        done = Step("PrepareToReleaseCommunication", scenario.PrepareToReleaseCommunication(), L"TRUE");
        done = Step("ReleaseCommunication", scenario.ReleaseCommunication(), L"TRUE") && done;
    }
    done = Step("PrepareToRelease", scenario.PrepareToRelease(), L"TRUE") && done;
    // This comes last, because it gives up the DTM and tells whether anything still holds the
    // library.
    const bool released = scenario.LastRelease();
    PrintLabelled("Last release", released ? "the library can unload" : "still in use");
    return done && released;
}

} // namespace

// Labels are padded to 30 characters, which lines the values up. A longer label is not cut: one of
// 32 characters moves its value two places to the right.
void PrintLabelled(const std::string& label, const std::string& value) {
    std::printf("  %-30s %s\n", label.c_str(), value.c_str());
}

bool RunBusinessObjectScenario(fixtures::SimulatedFrame& frame, fixtures::SimulatedTransmitter& transmitter,
                               const std::wstring& libraryPath) {
    // Declared outside both blocks, because the bytes are all that passes from the first DTM to
    // the second.
    std::vector<std::uint8_t> saved;
    bool complete = true;
    {
        // The block ends this scenario before the second begins, so the fresh DTM does not share
        // its time with the old one.
        fixtures::DtmScenario scenario(frame, transmitter, libraryPath);
        complete = scenario.KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121);
        std::printf("Business object %s\n", Utf8(libraryPath).c_str());
        complete =
            Step("Registered through the runtime", scenario.Register() == S_OK ? L"yes" : L"no", L"yes") &&
            complete;
        complete =
            Step("Created by ProgID", scenario.Create() == S_OK ? L"yes" : L"no", L"yes", "Zelmar.DTMCore") &&
            complete;
        // Without a created object the steps below would have nothing to work on.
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
        // Load runs only when Create succeeded, and it comes before the environment is set. The
        // library is not registered again, as the first pass did that.
        complete = fresh.Create() == S_OK && Step("Load of the saved data set", fresh.Load(saved), L"S_OK") &&
                   complete;
        complete = Step("Environment2 (FDT 1.2)", fresh.Environment2(fixtures::kFdt12), L"TRUE") && complete;
        complete = Step("Config", fresh.Config(), L"TRUE") && complete;
        // The whole contents are compared, so a single byte that changed between loading and
        // saving makes the run incomplete.
        const bool same = fresh.Save() == saved;
        PrintLabelled("Saved again", same ? "the same bytes" : "other bytes");
        complete = Documents(fresh, "FDT 1.2") && same && complete;
        // This DTM was never given a communication, so the two steps that release one are left
        // out.
        complete = Release(fresh, false) && complete;
    }
    return complete;
}
