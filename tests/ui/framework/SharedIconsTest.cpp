#include "FrameTesting.h"
#include "fixtures/TempFolder.h"

#include "platform/windowing/Gdi.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedIcons, TwoControlsShareOneLoadAndTheSecondReleaseFreesIt) {
    ASSERT_EQ(CSharedIcons::GetIcon(5), nullptr) << "nothing before the first load";
    CSharedIcons::LoadIcons();
    const HICON connected = CSharedIcons::GetIcon(5);
    ASSERT_NE(connected, nullptr);
    CSharedIcons::LoadIcons();
    EXPECT_EQ(CSharedIcons::GetIcon(5), connected) << "the second control reuses the icons";
    for (int id = CSharedIcons::kFirstIcon; id <= CSharedIcons::kLastIcon; ++id) {
        const Canvas picture = CanvasOfIcon(CSharedIcons::GetIcon(id));
        EXPECT_EQ(picture.Width(), 16) << id;
        EXPECT_EQ(picture.Height(), 16) << id;
    }

    CSharedIcons::ReleaseIcons();
    EXPECT_EQ(CSharedIcons::GetIcon(5), connected) << "the first release keeps them";
    CSharedIcons::ReleaseIcons();
    EXPECT_EQ(CSharedIcons::GetIcon(5), nullptr);
    EXPECT_TRUE(CanvasOfIcon(connected).Empty()) << "the icon was destroyed";
}

TEST(SharedIcons, IdsOutsideTheBundleAnswerNull) {
    const SharedIconsScope icons;
    for (int id : {0, 38, -1, 202})
        EXPECT_EQ(CSharedIcons::GetIcon(id), nullptr) << id;
    EXPECT_NE(CSharedIcons::GetIcon(1), nullptr);
    EXPECT_NE(CSharedIcons::GetIcon(37), nullptr);
}

TEST(SharedIcons, AMissingBundleGivesNullEverywhereAndFailsNothing) {
    const TempFolder empty;
    CSharedIcons::LoadIcons(empty.File(""));
    for (int id = CSharedIcons::kFirstIcon; id <= CSharedIcons::kLastIcon; ++id)
        EXPECT_EQ(CSharedIcons::GetIcon(id), nullptr) << id;
    CSharedIcons::LoadIcons(); // only counted: the failed first load stays the first
    EXPECT_EQ(CSharedIcons::GetIcon(5), nullptr);
    CSharedIcons::ReleaseIcons();
    CSharedIcons::ReleaseIcons();
    // A release too many leaves the count at zero: the next load is a first load again.
    CSharedIcons::ReleaseIcons();
    const SharedIconsScope icons;
    EXPECT_NE(CSharedIcons::GetIcon(5), nullptr);
}

} // namespace
