#include "FrameTesting.h"
#include "fixtures/TempFolder.h"

#include "platform/windowing/Gdi.h"
#include "ui/framework/FocusCycle.h"
#include "ui/framework/ToolTipManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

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

// The current folder for one scope: a bundle looked for by its bare name is
// found there, so a test of a missing bundle must not run where one lies.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::filesystem::path& folder)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolderScope() { std::filesystem::current_path(m_previous); }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::filesystem::path m_previous;
};

TEST(SharedIcons, AMissingBundleGivesNullEverywhereAndFailsNothing) {
    const TempFolder empty;
    // Also where the program runs from the folder that holds the bundle.
    const CurrentFolderScope elsewhere(empty.Path());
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

namespace {

// Controls on two apartment threads: the icons are shared, each thread's
// focus-cycle and tooltip hooks are its own.
TEST(SharedIcons, ControlsOnTwoThreadsShareTheIconsAndKeepTheirOwnHooks) {
    const SharedIconsScope held; // keeps the icons loaded while the threads come and go
    const HICON connected = CSharedIcons::GetIcon(5);
    auto control = [connected](bool& sawSameIcon, bool& ownHooks) {
        for (int round = 0; round < 50; ++round) {
            const SharedIconsScope icons;
            sawSameIcon = CSharedIcons::GetIcon(5) == connected;
        }
        const HWND window =
            CreateWindowEx(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        CFocusCycle cycle;
        cycle.RegisterWindow(0, window);
        CToolTipManager::InstallHook();
        ownHooks = CFocusCycle::IsHookInstalled() && CToolTipManager::IsHookInstalled();
        CToolTipManager::RemoveHook();
        cycle.UnregisterWindow(0);
        ownHooks = ownHooks && !CFocusCycle::IsHookInstalled();
        DestroyWindow(window);
    };
    bool same[2] = {false, false};
    bool hooks[2] = {false, false};
    std::thread first(control, std::ref(same[0]), std::ref(hooks[0]));
    std::thread second(control, std::ref(same[1]), std::ref(hooks[1]));
    first.join();
    second.join();
    EXPECT_TRUE(same[0] && same[1]);
    EXPECT_TRUE(hooks[0] && hooks[1]);
    EXPECT_FALSE(CFocusCycle::IsHookInstalled()) << "the test thread has none of them";
    EXPECT_FALSE(CToolTipManager::IsHookInstalled());
}

} // namespace
