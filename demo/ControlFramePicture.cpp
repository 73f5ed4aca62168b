// A picture of an empty online control frame, drawn headless and written as
// frame.png in the working folder.
#include "demo/ControlFramePicture.h"

#include "platform/system/Paths.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/Resources.h"
#include "platform/windowing/pictures/PictureFiles.h"
#include "tests/fixtures/ControlFrameHost.h"
#include "ui/framework/SharedIcons.h"
#include "ui/framework/ToolbarArea.h"

#include <cstdio>

namespace {

// The print icon lives in the online library's own bundle.
HICON LoadPrintIcon() {
    // The address of a static object lies inside the module this code is linked into, so the
    // library is looked for in that module's folder and not in the working folder.
    static const int anchor = 0;
    // Loaded as a data file, the library serves its resources without its code being run.
    const HINSTANCE library = LoadLibraryEx(JoinPath(ModuleFolder(&anchor), L"ZelmarOnlineUI.dll").c_str(),
                                            nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HICON icon = library ? static_cast<HICON>(LoadImage(library, MakeIntResource(202), IMAGE_ICON, 16, 16, 0))
                         : nullptr;
    // The icon was loaded without the shared flag, so it is a copy that outlives the library, and
    // the caller has to destroy it.
    if (library)
        FreeLibrary(library);
    return icon;
}

} // namespace

int WriteControlFramePicture() {
    ControlFrameHost control(nullptr, 660, 520);
    if (!control.GetControlWindow()) {
        std::fprintf(stderr, "The control frame could not be created\n");
        return 1;
    }
    control.Activate();
    control.IdentificationArea().SetName(L"Zelmar pressure transmitter");
    control.IdentificationArea().SetCategory(L"Pressure");
    control.IdentificationArea().SetManufacturer(L"Simulated transmitter");
    control.ToolbarArea().AddButton(10, CSharedIcons::GetIcon(20), CToolbarArea::kCheckedButton,
                                    L"Navigation tree");
    const HICON print = LoadPrintIcon();
    // The icon is null when the library or its resource is not found; the button is added all the
    // same.
    control.ToolbarArea().AddButton(11, print, CToolbarArea::kPushButton, L"Print");
    control.StatusArea().SetOnlineState(0);
    control.StatusArea().SetLockState(2);
    control.StatusArea().SetDataSetState(1);
    control.StatusArea().SetDeviceStatus(5);
    control.StatusArea().SetText(L"Ready");
    // Messages queued by the calls above are handled before the picture is taken.
    RunUntilIdle();
    const bool written = SaveWindowPicture(control.GetControlWindow(), L"frame.png");
    // Destroyed only after the picture, because the toolbar was given this handle to draw. The
    // shared icon of the other button is not this function's to destroy.
    if (print)
        DestroyIcon(print);
    if (!written) {
        std::fprintf(stderr, "frame.png could not be written\n");
        return 1;
    }
    std::printf("Wrote frame.png: an empty online control frame drawn by the window layer\n");
    return 0;
}
