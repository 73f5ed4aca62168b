// Hands arbitrary text to a control library's layout parser as its layout
// description, in a control shell of its own each time: the navigation tree,
// the generic views and their controls are built from it. A value that does
// not convert ends the load with an exception, which the edit models catch;
// anything else but a clean load is a finding.
#include "fixtures/ControlFrameHost.h"
#include "platform/system/TextConversion.h"
#include "ui/controls/LayoutDescriptionParser.h"
#include "ui/framework/FrameTesting.h"

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SharedIconsScope icons;
    static ReflectingParent parent{800, 600};
    const std::wstring layout = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    control.Activate();
    CLayoutDescriptionParser::ServeController(control);
    // Twice: the second load goes over the first, as a control reloads its layout.
    for (int load = 0; load < 2; ++load) {
        try {
            control.Controller().LoadLayout(layout);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
