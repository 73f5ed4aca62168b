/*
 * Checks the helpers that edit models share: the record of recently used views and the release of
 * old ones, the test for scarce window handles, and the filling of the identification area from
 * DTM items. Handle usage comes from a function set by the test and quotas from a temporary
 * registry, so the results do not depend on the machine.
 */
#include "ui/framework/EditModelServices.h"
#include "RecordingDoubles.h"
#include "fixtures/FakeDtm.h"
#include "fixtures/TemporaryRegistry.h"
#include "platform/system/Registry.h"
#include "platform/windowing/GuiResources.h"

#include <gtest/gtest.h>

namespace {

ComPtr<IDTMBaseServices> ServicesOf(fixtures::FakeDtm& dtm) {
    ComPtr<IDTMBaseServices> services;
    dtm.Dtm()->QueryInterface(IDTMBaseServices::kIid, reinterpret_cast<void**>(services.Put()));
    return services;
}

// The ASSERT ends this helper and not its caller, so a key that cannot be created is reported
// while the calling test goes on.
void SetQuota(const wchar_t* name, DWORD quota) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
                             0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&quota), sizeof(quota));
    RegCloseKey(key);
}

TEST(EditModelServices, TheTwentiethActivationKeepsTheSixMostRecentViewsAndFiveEntries) {
    TemporaryRegistry registry;
    const doubles::Log log = doubles::NewLog();
    CUIController controller;
    CEditModelServices services;
    // Usage is reported as zero, so handle pressure cannot cause a release and the number of
    // recorded views alone decides.
    services.SetUsageSource([](DWORD) { return DWORD{0}; });
    for (LONG id = 1; id <= 20; ++id)
        controller.AddView(id, new doubles::RecordingView(log, id));
    for (ULONG id = 1; id <= 19; ++id) {
        services.RecordActivation(id);
        services.ReleaseOldViews(&controller, nullptr);
    }
    EXPECT_EQ(services.RecentViews().size(), 19u) << "no release before the twentieth entry";
    services.RecordActivation(20);
    // View 3 is one the model still uses.
    services.ReleaseOldViews(&controller, [](ULONG id) { return id == 3; });
    // Of 20 views the six most recent, 15 to 20, stay. View 3 is older but is spared by the
    // predicate, and 1, 2 and 4 to 14 are removed.
    for (LONG id = 1; id <= 20; ++id)
        EXPECT_EQ(controller.GetView(id) != nullptr, id >= 15 || id == 3) << id;
    EXPECT_EQ(services.RecentViews(), (std::deque<ULONG>{20, 19, 18, 17, 16}));
    EXPECT_TRUE(services.IsRecentView(16));
    EXPECT_FALSE(services.IsRecentView(15)) << "the sixth view stays but the record forgets it";
}

TEST(EditModelServices, HandlePressureIsFewerThanFivePercentOfAQuotaLeft) {
    struct Case {
        DWORD gdiQuota;
        DWORD gdiUsed;
        DWORD userUsed;
        bool exhausted;
    };
    // The results fit a used share cut to whole percent: 9600 of 10000 is 96, which leaves 4 and
    // counts as pressure, while 9599 is cut to 95, which leaves 5 and does not. Usage above the
    // quota counts as pressure, and a quota of 0 never does.
    const Case cases[] = {
        {10000, 9600, 0, true}, {10000, 9400, 9400, false}, {10000, 9599, 0, false},
        {10000, 0, 9600, true}, {10000, 12000, 0, true},    {0, 9600, 0, false},
    };
    for (const Case& c : cases) {
        TemporaryRegistry registry;
        ASSERT_TRUE(EnsureSystemRegistryDefaults());
        // Runs after the defaults so that it replaces their value. The row with 9600 user objects
        // relies on the user quota the defaults provide.
        SetQuota(L"GDIProcessHandleQuota", c.gdiQuota);
        CEditModelServices services;
        services.SetUsageSource([&](DWORD kind) { return kind == GR_GDIOBJECTS ? c.gdiUsed : c.userUsed; });
        EXPECT_EQ(services.IsHandleQuotaNearlyExhausted(), c.exhausted) << c.gdiQuota << " " << c.gdiUsed;
    }
    TemporaryRegistry empty;
    CEditModelServices services;
    services.SetUsageSource([](DWORD) { return DWORD{9999}; });
    // ReadRegistryDword throws for a missing value, as the next check shows, but the quota test
    // answers false and lets nothing out.
    EXPECT_FALSE(services.IsHandleQuotaNearlyExhausted()) << "without quotas in the registry";
    EXPECT_THROW(CEditModelServices::ReadRegistryDword(L"SOFTWARE\\Nothing", L"Value"), std::runtime_error);
}

TEST(EditModelServices, IdentificationFromTheItemsAndThePrintRequest) {
    fixtures::FakeDtmScript script;
    script.items = {{L"CompanyLogoPath", Variant(L"/logo.bmp")},
                    {L"DeviceCategory", Variant(L"Pressure")},
                    {L"Manufacturer", Variant(L"Maker")}};
    const std::shared_ptr<fixtures::FakeDtm> dtm = fixtures::FakeDtm::Create(script);
    // What the area is given, in order.
    struct Area final : IIdentificationArea {
        bool SetName(const std::wstring&) override { return true; }
        bool SetCategory(const std::wstring& text) override {
            // The comma expression records the text first and then yields true as the return
            // value.
            return shown.push_back(L"category " + text), true;
        }
        bool SetManufacturer(const std::wstring& text) override {
            return shown.push_back(L"manufacturer " + text), true;
        }
        void SetDeviceImage(HBITMAP) override {}
        void SetDeviceImageFromResource(UINT) override {}
        void SetDeviceImageFromFile(const std::wstring& path) override {
            shown.push_back(L"picture " + path);
        }
        void SetLogo(HBITMAP) override {}
        void SetLogoFromResource(UINT) override {}
        void SetLogoFromFile(const std::wstring& path) override { shown.push_back(L"logo " + path); }
        std::vector<std::wstring> shown;
    } area;
    CUIController controller;
    controller.SetIdentificationArea(&area, nullptr);
    CEditModelServices::SetIdentification(&controller, ServicesOf(*dtm).Get());
    // The script has no picture item, yet the area is still given a picture, with an empty path.
    // Logo and picture come before the two texts.
    EXPECT_EQ(area.shown, (std::vector<std::wstring>{L"logo /logo.bmp", L"picture ", L"category Pressure",
                                                     L"manufacturer Maker"}));
    CEditModelServices::RequestPrint(ServicesOf(*dtm).Get(), 3);
    EXPECT_EQ(dtm->CallsOf(L"SetItem"), (std::vector<std::wstring>{L"SetItem PrintRequest|22|3"}));
}

} // namespace
