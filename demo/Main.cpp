// The main job: the simulated frame application registers the Zelmar library
// through the component runtime, creates DTMCore by ProgID and works with the
// simulated pressure transmitter through the DTM's COM interfaces, as a frame
// does: start-up, the online session with the identity check, upload, an
// online write, an offline edit and its download, a device method, saving and
// loading the data set, the frame's documents and the release. The report
// shows what a device engineer reads: the identity, the uploaded values with
// their units, what the transmitter measures now with its status in words,
// the method's result and the size of the saved data set. Pictures follow,
// among them both user-interface controls at work on one DTM. The DTM's log
// in the user's data folder closes the report: the level it takes records up
// to, how many the run left there and its path.
#include "demo/ControlFramePicture.h"
#include "demo/ControlsPicture.h"
#include "demo/LogReport.h"
#include "demo/ScenarioReport.h"
#include "demo/UiPictures.h"
#include "demo/WindowLayerPicture.h"
#include "platform/system/TextConversion.h"
#include "tests/fixtures/SimulatedFrame.h"

#include <filesystem>
#include <string>

namespace {

// The library lies beside the program, with its installation files.
std::filesystem::path InstallFolder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

int main() {
    bool complete = false;
    {
        fixtures::SimulatedTransmitter transmitter;
        fixtures::SimulatedFrame frame(transmitter);
        complete = RunBusinessObjectScenario(frame, transmitter,
                                             Utf8ToWide((InstallFolder() / "libZelmar.so").string()));
    }
    complete = WriteWindowLayerPicture() == 0 && complete;
    complete = WriteControlFramePicture() == 0 && complete;
    complete = WriteUiPictures() == 0 && complete;
    complete = WriteControlsPicture() == 0 && complete;
    PrintLogReport(Utf8ToWide(InstallFolder().string()));
    return complete ? 0 : 1;
}
