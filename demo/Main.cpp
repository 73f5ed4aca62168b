// The main job: the simulated frame application registers the Zelmar library
// through the component runtime, creates DTMCore by ProgID and works with the
// simulated pressure transmitter through the DTM's COM interfaces, as a frame
// does: start-up, the online session with the identity check, upload, an
// online write, an offline edit and its download, a device method, saving and
// loading the data set, the frame's documents and the release. The report
// shows what a device engineer reads: the identity, the uploaded values with
// their units, what the transmitter measures now with its status in words,
// the method's result and the size of the saved data set. The
// DTM's log records go to a file in the user's data folder, whose path
// closes the report. Pictures follow, among them both user-interface
// controls at work on one DTM.
#include "demo/ControlFramePicture.h"
#include "demo/ControlsPicture.h"
#include "demo/ScenarioReport.h"
#include "demo/UiPictures.h"
#include "demo/WindowLayerPicture.h"
#include "platform/system/Paths.h"
#include "platform/system/TextConversion.h"
#include "tests/fixtures/SimulatedFrame.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The library lies beside the program, with its installation files.
std::wstring LibraryPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return Utf8ToWide((program.parent_path() / "libZelmar.so").string());
}

} // namespace

int main() {
    bool complete = false;
    {
        fixtures::SimulatedTransmitter transmitter;
        fixtures::SimulatedFrame frame(transmitter);
        complete = RunBusinessObjectScenario(frame, transmitter, LibraryPath());
    }
    complete = WriteWindowLayerPicture() == 0 && complete;
    complete = WriteControlFramePicture() == 0 && complete;
    complete = WriteUiPictures() == 0 && complete;
    complete = WriteControlsPicture() == 0 && complete;
    std::printf("Log records: %s\n",
                WideToUtf8(JoinPath(ApplicationDataFolder(), L"Varnex/DTMlogging/Zelmar.log")).c_str());
    return complete ? 0 : 1;
}
