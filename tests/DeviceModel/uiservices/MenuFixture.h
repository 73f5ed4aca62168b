/*
 * Builds two menu trees through the builder's interface on top of the data sets, methods and texts
 * of the base fixture, and loads two users who differ only in the administrator right. Begin and
 * end calls nest like brackets, and whatever is added goes to the menu open at that moment. Ids
 * are handed out in the order menus are begun, so the constants here depend on the order of calls
 * in DescribeMenus.
 */
#pragma once
// The menu trees of the test description, described as a generated menu
// initializer describes them, and users of each level.
#include "DeviceModel/uiservices/MenuBuilder.h"
#include "DeviceModel/uiservices/UIServiceFixture.h"
#include "framework/InstalledSchemas.h"
#include "framework/UserInformationSchema.h"
#include "framework/dtmdata/UserInfo.h"

namespace test {

inline constexpr const wchar_t* kOnlineUI = L"ZelmarOnlineUI.UICtrl";
inline constexpr const wchar_t* kOfflineUI = L"ZelmarOfflineUI.UICtrl";
// Menu ids in the order the menus are begun.
inline constexpr std::int32_t kProcessMenu = 50001;
inline constexpr std::int32_t kServiceMenu = 50002;
// Nested menus take part in the same count: Setup is begun inside Service, before Charts.
inline constexpr std::int32_t kSetupMenu = 50003;
inline constexpr std::int32_t kChartMenu = 50004;
inline constexpr std::int32_t kOfflineMenu = 50005;

class MenuFixture : public UIServiceFixture {
protected:
    // The base must run first, because it clears and refills the global language texts.
    void SetUp() override {
        UIServiceFixture::SetUp();
        m_observer.LoadFromXML(UserDocument(L"userLevel='observer'"));
        // Same level as the observer; the right alone opens the service menu.
        m_administrator.LoadFromXML(UserDocument(L"userLevel='observer' administrator='1'"));
        DescribeMenus(m_builder);
    }

    static void DescribeMenus(IMenuBuilder& menus) {
        menus.BeginMenuTree(kOnlineUI, false);
        menus.BeginSubMenu(L"{process}", L"", true);
        menus.AddParameter(kPressure, true, false);
        menus.AddParameter(kCount, true, true);
        menus.AddParameter(kUnit, true, false);
        menus.AddParameter(kStatus, true, true);
        menus.AddParameter(kLeds, true, false);
        menus.AddCaption(L"", true);
        menus.AddStaticText(L"{setup}", true);
        menus.AddMethod(L"zero_trim", true);
        menus.AddMethod(L"loop_test", true);
        menus.AddMethod(L"no_such_method", true);
        menus.AddParameter(kHidden, true, false);
        menus.AddParameter(kWide, true, false);
        menus.AddParameter(kGroup, true, false);
        menus.AddParameter(99, true, false);
        menus.AddParameter(kTag, false, false);
        menus.EndSubMenu();
        menus.BeginSubMenu(L"{service}", L"service_menu", true);
        // The calls accumulate: 0x20, 0x10, 0x08 and 0x04 admit a user who has any one of these
        // bits.
        menus.AddUserLevels(0x20);
        menus.AddUserLevels(0x10);
        menus.AddUserLevels(0x08);
        menus.AddUserLevels(0x04);
        menus.AddParameter(kSpan, true, false);
        menus.BeginSubMenu(L"{setup}", L"", true);
        menus.AddParameter(kTag, true, false);
        menus.EndSubMenu();
        menus.EndSubMenu();
        menus.BeginSubMenu(L"Charts", L"", true);
        menus.EndSubMenu();
        // A new tree redirects all following calls to itself; the online tree needs no closing
        // call.
        menus.BeginMenuTree(kOfflineUI, true);
        menus.BeginSubMenu(L"{process}", L"", true);
        menus.AddParameter(kPressure, true, false);
        menus.EndSubMenu();
    }

    const InstalledSchemas m_schemas{{kUserInformationNamespace, kUserInformationSchema}};
    CUserInfo m_observer;
    CUserInfo m_administrator;
    // The pointers refer to members of the base class, which are constructed before this builder
    // and destroyed after it.
    CMenuBuilder m_builder{&m_sets, nullptr, &m_common, nullptr, nullptr, &m_operations};
};

} // namespace test
