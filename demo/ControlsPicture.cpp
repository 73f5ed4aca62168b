// A picture of the parameter controls: the layout and view data of the
// fixtures loaded into an online control frame, drawn headless and written as
// controls.png in the working folder.
#include "demo/ControlsPicture.h"

#include "platform/system/TextConversion.h"
#include "platform/windowing/MessageLoop.h"
#include "platform/windowing/pictures/PictureFiles.h"
#include "tests/fixtures/ControlFrameHost.h"
#include "tests/fixtures/TempFolder.h"
#include "ui/controls/CustomControlFactory.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/IApplicationView.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr LONG kViewId = 1;

// A file that cannot be opened gives an empty string, which WriteControlsPicture tests for.
std::wstring ReadFixture(const char* name) {
    std::ifstream file(std::string(ZELMAR_FIXTURES_DIR "/layouts/") + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return Utf8ToWide(text.str());
}

// A transmitter in outline for the image control: a round head on a body.
bool WriteTransmitterImage(const std::wstring& path) {
    constexpr std::uint32_t kBody = 0xFF5A6B7C;
    Canvas picture(48, 48, 0xFFFFFFFF);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // Coordinates are doubled so that the centre can lie between two pixels, at x 23.5 and
            // y 17: columns 23 and 24 give -1 and 1. The radius of 30 is 15 pixels, so the head
            // covers rows 2 to 32 and the body, from row 30, overlaps it without a gap.
            const int dx = 2 * x - 47;
            const int dy = 2 * y - 34;
            if (dx * dx + dy * dy <= 30 * 30 || (y >= 30 && y < 46 && x >= 18 && x < 30))
                picture.SetPixel(x, y, kBody);
        }
    return WritePng(picture, path);
}

// Each element of the view's layout is one control of the view.
int CountOf(const std::wstring& text, const std::wstring& piece) {
    int count = 0;
    for (auto at = text.find(piece); at != std::wstring::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

} // namespace

int WriteControlsPicture() {
    // Declared before the control and so destroyed after it: the image the layout names stays in
    // place as long as the control exists.
    const TempFolder folder;
    const std::wstring image = folder.File("transmitter.png");
    std::wstring layout = ReadFixture("controls-view.xml");
    const std::wstring viewData = ReadFixture("controls-view-data.xml");
    const auto at = layout.find(L"transmitter.png");
    // The image is written last, only when both texts were read and the layout has a name to
    // replace.
    if (layout.empty() || viewData.empty() || at == std::wstring::npos || !WriteTransmitterImage(image)) {
        std::fprintf(stderr, "The controls view's layout, data or image is missing\n");
        return 1;
    }
    // Only the first mention of the file name is replaced, by the full path in the temporary
    // folder.
    layout.replace(at, std::wstring(L"transmitter.png").size(), image);

    ControlFrameHost control(nullptr, 660, 760);
    control.Activate();
    control.IdentificationArea().SetName(L"Zelmar pressure transmitter");
    control.IdentificationArea().SetCategory(L"Pressure");
    control.IdentificationArea().SetManufacturer(L"Simulated transmitter");
    CLayoutDescriptionParser::ServeController(control);
    CCustomControlFactory customControls;
    // The registration is held until the function returns, so the custom controls are known while
    // the layout is loaded and drawn.
    const CFdtControlFactory::CustomRegistration registration = customControls.Register();
    control.Controller().LoadLayout(layout);
    IApplicationView* view = control.Controller().GetView(kViewId);
    // An end tag has a slash after its bracket and does not match, so each element counts once.
    // The trailing space in the other pattern keeps longer names that begin with Control from
    // counting.
    const int expected = CountOf(layout, L"<Fdt");
    const int made = view ? CountOf(view->GetControlList(), L"<Control ") : 0;
    // A missing view counts as 0 controls and fails here, before the view is used below.
    if (made != expected) {
        std::fprintf(stderr, "The controls view holds %d of its %d controls\n", made, expected);
        return 1;
    }
    control.Controller().UpdateView(kViewId, viewData);
    RunUntilIdle();
    if (!SaveWindowPicture(control.GetControlWindow(), L"controls.png")) {
        std::fprintf(stderr, "controls.png could not be written\n");
        return 1;
    }
    std::printf("Wrote controls.png: one view with one of each parameter control\n");
    return 0;
}
