/*
 * Checks the image control with a real PNG that the fixture writes to a temporary folder. Image
 * builds the control through the factory, after which the tests read its size or click its picture
 * window and look at the event log. A file that cannot be loaded gives null instead of a control.
 */
#include "ui/controls/FdtControlFactory.h"
#include "ui/controls/FdtImageControl.h"

#include "ControlTesting.h"
#include "fixtures/TempFolder.h"
#include "platform/windowing/InputSimulation.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <memory>

namespace {

class ImageControl : public ControlTest {
protected:
    ImageControl() {
        controller.SetEditModel(&events);
        WritePng(Canvas(40, 30, 0xFF336699), picture);
    }
    // The controller belongs to the base class and outlives the log, so it is detached here.
    ~ImageControl() override { controller.SetEditModel(nullptr); }

    std::unique_ptr<IFdtControl> Image(const std::wstring& attributes) {
        // The path is read at the time of the call, so a test can redirect picture first.
        return Create(L"<FdtImageControl imagePath='" + picture + L"' " + attributes + L"/>");
    }

    EventLog events;
    // Must stay ahead of picture, whose initialiser already uses the folder.
    TempFolder folder;
    std::wstring picture = folder.File("device.png");
};

TEST_F(ImageControl, LoadsAtItsOwnSizeUnlessBothSizesAreGiven) {
    // A height of 0 counts as not given, and the width of 64 is then dropped too.
    const struct {
        const wchar_t* attributes;
        LONG width;
        LONG height;
    } cases[] = {
        {L"", 40, 30},
        {L"width='64' height='0'", 40, 30},
        {L"width='64' height='64'", 64, 64},
    };
    for (const auto& c : cases) {
        auto control = Image(c.attributes);
        ASSERT_NE(control, nullptr) << c.attributes;
        const SIZE size = dynamic_cast<ILayoutItem&>(*control).GetSize();
        EXPECT_EQ(size.cx, c.width) << c.attributes;
        EXPECT_EQ(size.cy, c.height) << c.attributes;
    }
}

TEST_F(ImageControl, AClickAsksForTheActionOnlyWhenOneIsNamed) {
    auto with = Image(L"actionId='300'");
    input::Click(dynamic_cast<CFdtImageControl&>(*with).PictureWindow());
    auto without = Image(L"");
    input::Click(dynamic_cast<CFdtImageControl&>(*without).PictureWindow());
    EXPECT_EQ(events.lines, std::vector<std::wstring>{L"action 300"});
}

TEST_F(ImageControl, AnImageThatCannotBeLoadedGivesNoControl) {
    picture = folder.File("missing.png");
    EXPECT_EQ(Image(L""), nullptr);
}

} // namespace
