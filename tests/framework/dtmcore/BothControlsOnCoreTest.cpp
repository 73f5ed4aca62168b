// Both control libraries open at once on DTMCore made by ProgID from its own
// library (see ControlOnCore.h): the online control edits the device, runs a
// device method and plots the primary value, the offline one edits the
// stored data set, and the frame's release of both and then of the DTM
// leaves nothing; each of the three libraries may then be unloaded.
#include "ControlOnCore.h"
#include "fixtures/DtmScenario.h"
#include "fixtures/LayoutCheck.h"
#include "platform/windowing/controls/ProgressBarControl.h"
#include "platform/windowing/pictures/PictureFiles.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>

namespace {

using test::FindBelow;
using test::Shown;

constexpr const char* kDtmLibrary = "libZelmar.so";
constexpr const char* kOfflineLibrary = "libZelmarOfflineUI.so";
constexpr std::int32_t kDamping = 21;
constexpr const wchar_t* kOfflineProgId = L"ZelmarOfflineUI.UICtrl";
// The live graphs draw their line in pure green.
constexpr std::uint32_t kGraphLine = 0xFF00FF00u;

class BothControlsOnCore : public test::ControlOnCore {
protected:
    BothControlsOnCore() : ControlOnCore("libZelmarOnlineUI.so", L"ZelmarOnlineUI.UICtrl") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ControlOnCore::SetUp());
        ASSERT_EQ(RegisterServer(fixtures::BuiltLibraryPath(kOfflineLibrary)), S_OK);
        // The DTM's log goes below the user's data folder.
        setenv("XDG_DATA_HOME", m_data.Path().c_str(), 1);
    }
    void TearDown() override {
        m_offline.reset();
        m_scenario.reset();
        *m_destroyed = true; // no DTM of the test's own was made
        ControlOnCore::TearDown();
        unsetenv("XDG_DATA_HOME");
    }
    // The frame's DTM comes from its library, registered through the runtime.
    void MakeDtm() override {
        m_scenario = std::make_unique<fixtures::DtmScenario>(*m_frame, m_transmitter,
                                                             fixtures::BuiltLibraryPath(kDtmLibrary));
        ASSERT_TRUE(m_scenario->KeepFrameSchemas(fixtures::FrameFdtVersion::Fdt121));
        ASSERT_EQ(m_scenario->Register(), S_OK);
        ASSERT_EQ(m_scenario->Create(), S_OK);
        ASSERT_EQ(m_scenario->PersistInitNew(), L"S_OK");
        ASSERT_EQ(m_scenario->Environment2(fixtures::kFdt121), L"TRUE");
        ASSERT_EQ(m_scenario->InitNew(fixtures::kTransmitterType), L"TRUE");
        ASSERT_EQ(m_scenario->Config(), L"TRUE");
        OnFrame([&] { m_dtm = m_scenario->Dtm(); });
    }
    bool LetGoOfDtm() override {
        OnFrame([&] { m_dtm = nullptr; });
        return m_scenario->LastRelease();
    }
    // Which of the two the simulated input goes to.
    void UseOnline() { m_control = m_site->ControlWindow(); }
    void UseOffline() { m_control = m_offline->ControlWindow(); }
    void Press(const std::wstring& label) {
        const HWND button = Button(label);
        ASSERT_NE(button, nullptr) << WideToUtf8(label);
        OnFrame([&] {
            input::Click(button);
            RunUntilIdle();
        });
    }
    // The progress of the identity check and the upload, then the normal layout.
    void ExpectTheConsistencyViewRanToItsEnd() {
        ASSERT_TRUE(WaitUntil([&] {
            return FindBelow(m_control, L"STATIC", L"All parameters have been read from the device.") &&
                   Shown(FindBelow(m_control, L"SysTreeView32"));
        })) << Dump();
        OnFrame([&] {
            const HWND progress = FindBelow(m_control, L"msctls_progress32");
            ASSERT_NE(progress, nullptr);
            EXPECT_EQ(::SendMessage(progress, PBM_GETPOS, 0, 0), 100);
            EXPECT_FALSE(Shown(::GetParent(progress)));
        });
    }

    TempFolder m_data;
    std::unique_ptr<fixtures::DtmScenario> m_scenario;
    std::unique_ptr<fixtures::FrameControlSite> m_offline;
};

TEST_F(BothControlsOnCore, EachControlEditsItsOwnSideAndTheReleaseOfBothLeavesNothing) {
    // The consistency view, the cyclic refresh and the graphs run on the test's time.
    UseVirtualClock();
    Open(L"3", L"online-1");
    ExpectTheConsistencyViewRanToItsEnd();
    ASSERT_EQ(ProgIdOf(L"2"), kOfflineProgId);
    m_offline = Host(L"2", L"offline-1", kOfflineProgId);
    ASSERT_NE(m_offline, nullptr);

    // Online, the value reaches the transmitter.
    UseOnline();
    Navigate(L"Process Variables");
    const HWND online = EditOf(L"Pressure damping value");
    ASSERT_NE(online, nullptr);
    Type(online, L"2.5");
    EXPECT_TRUE(WaitUntil([&] { return m_transmitter.FloatValue("pressureDampingValue") == 2.5f; }));

    // Offline, another value goes into the stored data set on OK, not to the device.
    UseOffline();
    ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); }));
    Navigate(L"Signal Condition");
    const HWND offline = EditOf(L"Pressure damping value");
    ASSERT_NE(offline, nullptr);
    const HWND apply = Button(L"Apply");
    OnFrame([&] { fixtures::TypeInto(offline, L"4.5"); });
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(apply); }));
    Press(L"OK");
    const fixtures::FrameContainerLog& container = m_frame->Container();
    EXPECT_TRUE(WaitUntil([&] {
        return !container.Calls(L"CloseActiveXControlRequest").empty() && !container.Calls(L"SaveRequest").empty();
    }));
    EXPECT_EQ(m_scenario->Read(1, kDamping).value, L"4.500");
    EXPECT_EQ(m_transmitter.FloatValue("pressureDampingValue"), 2.5f);

    // Online again, the primary value's graph plots what the device reports.
    UseOnline();
    Navigate(L"PV Chart");
    HWND graph = nullptr;
    OnFrame([&] { graph = FindBelow(CurrentView(), L"ZelmarGraph"); });
    ASSERT_NE(graph, nullptr);
    for (const float value : {10.0f, 90.0f, 30.0f, 60.0f}) {
        m_transmitter.SetFloatValue("pressureValue", value);
        Advance(2000);
    }
    EXPECT_TRUE(WaitUntil([&] { return test::PixelsOf(graph, kGraphLine) > 0; })) << "the values are plotted";

    // A device method's pages are answered in the online control; its command
    // makes the applied pressure the zero.
    Navigate(L"Sensor Trim");
    Click(L"Zero primary variable");
    AnswerPage(L"Press OK to start.", L"OK");
    AnswerPage(L"becomes the zero of the primary variable", L"OK");
    EXPECT_TRUE(WaitUntil([&] { return Received(43) == 1u; }));
    AnswerPage(L"Command executed successfully.", L"OK");
    EXPECT_EQ(m_transmitter.FloatValue("pressureValue"), 0.0f);
    EXPECT_TRUE(WaitUntil([&] {
        return Shown(FindBelow(m_control, L"SysTreeView32")) &&
               Shown(FindBelow(CurrentView(), L"ZelmarFdtButton", L"Zero primary variable"));
    }));

    // The frame releases the offline control, then the online one and the DTM.
    ReleaseControl(*m_offline);
    ReleaseAndExpectNothingLeft();
    EXPECT_EQ(fixtures::CanUnloadNow(fixtures::BuiltLibraryPath(kOfflineLibrary)), S_OK);
    EXPECT_EQ(fixtures::CanUnloadNow(fixtures::BuiltLibraryPath(kDtmLibrary)), S_OK);
}

// Every label of the navigation tree, depth first.
std::vector<std::wstring> NavigationEntries(HWND control) {
    std::vector<std::wstring> labels;
    const TreeViewControl tree(FindBelow(control, L"SysTreeView32"));
    const auto walk = [&](const auto& self, HTREEITEM item) -> void {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            labels.push_back(tree.GetItemText(item));
            self(self, tree.GetChildItem(item));
        }
    };
    walk(walk, tree.GetRootItem());
    return labels;
}

// Where the pictures of the views go: the build tree, beside the test binaries.
std::filesystem::path PictureFolder() {
    const char* bin = std::getenv("ZELMAR_TEST_BIN");
    std::filesystem::path folder = std::filesystem::path(bin ? bin : ".") / "layout-check";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string FileName(std::wstring text) {
    std::ranges::replace_if(
        text, [](wchar_t c) { return !std::iswalnum(c); }, L'-');
    return WideToUtf8(text);
}

// Every navigation entry of both controls, drawn at the frame's size and at a
// small one: nothing shown is painted over, cut or out of reach. The pictures
// are kept in the build tree for a look.
TEST_F(BothControlsOnCore, EveryViewOfBothIsReadableAtTheDefaultAndASmallSize) {
    UseVirtualClock();
    Open(L"3", L"online-1");
    ExpectTheConsistencyViewRanToItsEnd();
    m_offline = Host(L"2", L"offline-1", kOfflineProgId);
    ASSERT_NE(m_offline, nullptr);
    InstallPictureSupport();
    const std::filesystem::path pictures = PictureFolder();
    const struct {
        const char* name;
        fixtures::FrameControlSite* site;
        std::size_t entries;
    } sides[] = {{"online", m_site.get(), 18}, {"offline", m_offline.get(), 21}};
    const SIZE sizes[] = {fixtures::FrameControlSite::ControlDialogPixels(), {480, 340}};
    for (const auto& side : sides) {
        m_control = side.site->ControlWindow();
        ASSERT_TRUE(WaitUntil([&] { return Shown(FindBelow(m_control, L"SysTreeView32")); })) << side.name;
        std::vector<std::wstring> entries;
        OnFrame([&] { entries = NavigationEntries(m_control); });
        EXPECT_EQ(entries.size(), side.entries) << side.name;
        for (const SIZE size : sizes) {
            side.site->Resize(size);
            const std::string where =
                std::string(side.name) + "-" + std::to_string(size.cx) + "x" + std::to_string(size.cy);
            for (const std::wstring& entry : entries) {
                Navigate(entry);
                OnFrame([&] {
                    RunUntilIdle();
                    for (const std::wstring& fault : fixtures::LayoutFaults(m_control))
                        ADD_FAILURE() << where << " \"" << WideToUtf8(entry) << "\": " << WideToUtf8(fault);
                    SaveWindowPicture(m_control,
                                      (pictures / (where + "-" + FileName(entry) + ".png")).wstring());
                });
            }
        }
    }
    ReleaseControl(*m_offline);
    ReleaseAndExpectNothingLeft();
}

} // namespace
