#pragma once
// The main job's road: the simulated frame registers the Zelmar library
// through the runtime, creates DTMCore by ProgID and works with the simulated
// transmitter through the DTM's COM interfaces only, as the end-to-end test
// does; the report is what a device engineer reads of it.
#include "tests/fixtures/SimulatedFrame.h"
#include "tests/fixtures/SimulatedTransmitter.h"

#include <string>

// One line of the report: the label in its column, then the value.
void PrintLabelled(const std::string& label, const std::string& value);

// Prints the report; false when a step did not come out as it should.
bool RunBusinessObjectScenario(fixtures::SimulatedFrame& frame, fixtures::SimulatedTransmitter& transmitter,
                               const std::wstring& libraryPath);
