/*
 * Checks where the identification area puts its three text lines, and how pictures narrow and
 * shift them. Each test changes the area inside a live control frame, then measures the child
 * windows in the area's own coordinates. Expected values are built from the measured client width,
 * line height and area height, so they don't depend on fixed sizes for these.
 */
#include "FrameTesting.h"
#include "fixtures/ControlFrameHost.h"
#include "fixtures/TempFolder.h"

#include "platform/windowing/controls/StaticControl.h"
#include "platform/windowing/pictures/PictureFiles.h"
#include "ui/framework/FrameDialogs.h"

#include <gtest/gtest.h>

namespace {

class IdentificationAreaTest : public ::testing::Test {
protected:
    IdentificationAreaTest() { control.Activate(); }

    // Window rectangles come in screen coordinates; mapping from the null window turns them into
    // the area's.
    RECT Place(HWND window) const {
        RECT rect = Window(window).WindowRect();
        MapWindowPoints(nullptr, area.Hwnd(), &rect);
        return rect;
    }
    RECT Line(WORD id) const { return Place(GetDlgItem(area.Hwnd(), id)); }
    // Writes a picture of one colour, as only its size matters to the layout.
    std::wstring Picture(const char* name, int width, int height) {
        const std::wstring path = folder.File(name);
        WritePng(Canvas(width, height, 0xFF808080), path);
        return path;
    }

    // The order counts: the frame needs the parent's handle, and the area is a reference into the
    // frame.
    ReflectingParent parent;
    ControlFrameHost control{parent.Hwnd(), 660, 520};
    CIdentificationArea& area = control.IdentificationArea();
    TempFolder folder;
};

TEST_F(IdentificationAreaTest, WithoutPicturesTheTextsTakeTheWholeWidth) {
    const LONG W = Width(area.ClientRect());
    const RECT name = Line(kNameStaticId);
    EXPECT_EQ(name.left, 20);
    EXPECT_EQ(name.top, 10);
    EXPECT_EQ(Width(name), W - 40);
    const LONG h = Height(name);
    // Lines are 4 apart: with h = 16 they start at 10, 30 and 50.
    EXPECT_EQ(Line(kCategoryStaticId).top, 10 + h + 4);
    EXPECT_EQ(Line(kManufacturerStaticId).top, 10 + 2 * h + 8);
}

TEST_F(IdentificationAreaTest, PicturesAreScaledToTheLimitAndMoveTheTexts) {
    const LONG W = Width(area.ClientRect());
    const LONG limit = area.GetHeight() - 20;
    // Twice the limit in height, so it is halved to 30 wide; the device picture below fits and
    // keeps its 30.
    area.SetLogoFromFile(Picture("logo.png", 60, 2 * limit));
    area.SetDeviceImageFromFile(Picture("device.png", 30, limit - 5));
    const RECT name = Line(kNameStaticId);
    EXPECT_EQ(name.left, 30 + 20) << "after the device picture at its own size";
    EXPECT_EQ(Width(name), W - 40 - 30 - 30) << "the logo at half its width";

    area.SetDeviceImageFromFile(folder.File("missing.png"));
    EXPECT_EQ(Line(kNameStaticId).left, 20) << "a missing file removes the old picture";

    // Halved as well, from 44 to 22 wide.
    const HBITMAP own = CreateBitmapFromCanvas(Canvas(44, 2 * limit));
    area.SetDeviceImage(own);
    EXPECT_EQ(Line(kNameStaticId).left, 22 + 20) << "a copy at half size";
    BITMAP info;
    // GetObject answers 0 for a deleted bitmap, so anything else proves the handle is still alive.
    EXPECT_NE(GetObject(ToObject(own), sizeof(info), &info), 0) << "the caller keeps its bitmap";
    DeleteObject(ToObject(own));
    area.SetDeviceImage(nullptr);
    // The caller's bitmap is deleted by now, yet the width of 22 remains.
    EXPECT_EQ(Line(kNameStaticId).left, 22 + 20) << "null changes nothing";
}

TEST_F(IdentificationAreaTest, TextsShowAnAmpersandAsItIs) {
    EXPECT_TRUE(area.SetName(L"Pressure & Co."));
    EXPECT_TRUE(area.SetCategory(L"Pressure"));
    EXPECT_TRUE(area.SetManufacturer(L"Maker"));
    const HWND name = GetDlgItem(area.Hwnd(), kNameStaticId);
    EXPECT_EQ(GetWindowText(name), L"Pressure & Co.");
    // The window text is the same with or without this style. Only the style makes a static
    // control draw the ampersand instead of underlining the next character.
    EXPECT_TRUE(Window(name).GetStyle() & SS_NOPREFIX);
}

} // namespace
