// Menu trees as layouts: ids across trees, the navigation tree per user
// level, each menu's view with its controls, and the documents read back as
// a user interface reads them.
#include "DeviceModel/uiservices/BrandingManager.h"
#include "DeviceModel/uiservices/MenuFixture.h"
#include "DeviceModel/uiservices/UpdaterBase.h"
#include "fixtures/TempFolder.h"

#include <cwchar>

namespace {

using namespace test;

// Its two helpers flatten a layout document into a vector of strings, so a single EXPECT_EQ checks
// content, number and order together and a failure prints the whole list.
class MenuBuilderTest : public MenuFixture {
protected:
    // label (or "" for none) and view id of every navigation entry, depth first.
    static std::vector<std::wstring> Navigation(const XmlDocument& layout) {
        std::vector<std::wstring> entries;
        for (const XmlNode& entry : layout.SelectNodes(L"//NavigationArea//Entry"))
            entries.push_back(Attribute(entry, L"label") + L"=" +
                              Attribute(entry, L"assignedApplicationViewId"));
        return entries;
    }
    // element name and tag (when any) of each control of the view, in order.
    static std::vector<std::wstring> Controls(const XmlDocument& layout, std::int32_t viewId) {
        std::vector<std::wstring> controls;
        // A view id that is not in the document gives an empty vector, not an error. A control
        // without a tag keeps its bare colon, as in "FdtCaptionControl:", so captions still count
        // in the expected order.
        for (const XmlNode& view : layout.SelectNodes(L"//ApplicationArea/GenericView"))
            if (Attribute(view, L"viewId") == std::to_wstring(viewId))
                for (const XmlNode& control : view.ChildNodes())
                    controls.push_back(control.Name() + L":" + control.GetAttribute(L"tag").value_or(L""));
        return controls;
    }
};

// Both users ask for the same tree. An id belongs to the menu and not to its position in what a
// user sees: Charts stays 50004 for the observer although 50002 and 50003 are left out.
TEST_F(MenuBuilderTest, TheNavigationTreeHoldsTheMenusTheUserMaySee) {
    const XmlDocument observer = Parse(m_builder.GetLayoutDescription(&m_observer, kOnlineUI, 2));
    EXPECT_EQ(Navigation(observer), (std::vector<std::wstring>{L"Process values=50001", L"Charts=50004"}));
    const XmlDocument administrator = Parse(m_builder.GetLayoutDescription(&m_administrator, kOnlineUI, 2));
    EXPECT_EQ(Navigation(administrator), (std::vector<std::wstring>{L"Process values=50001", L"Service=50002",
                                                                    L"Setup=50003", L"Charts=50004"}));
    EXPECT_EQ(Attribute(administrator.DocumentElement(), L"progId"), kOnlineUI);
    // The hide attribute follows the second argument of BeginMenuTree: false for the online tree
    // gives 0 here, true for the offline tree gives 1 below.
    EXPECT_EQ(Attribute(administrator.SelectSingleNode(L"//NavigationArea"), L"hide"), L"0");
    // Service sits directly under the root of the tree and is tagged as a root item; Setup is
    // nested inside Service and gets no tag.
    EXPECT_EQ(Attribute(administrator.SelectSingleNode(L"//Entry[@label='Service']"), L"tag"), L"RootItem");
    EXPECT_EQ(Attribute(administrator.SelectSingleNode(L"//Entry[@label='Setup']"), L"tag"), L"<none>");
    // Sub-menu ids continue from the first tree into the second.
    const XmlDocument offline = Parse(m_builder.GetLayoutDescription(&m_observer, kOfflineUI, 1));
    EXPECT_EQ(Navigation(offline), std::vector<std::wstring>{L"Process values=50005"});
    EXPECT_EQ(Attribute(offline.SelectSingleNode(L"//NavigationArea"), L"hide"), L"1");
}

// The service menu admits the levels 0x20, 0x10, 0x08 and 0x04, together 0x3C. The observer's mask
// 0x01 shares no bit with that, while the administrator's 0x21 shares 0x20. Setup names no levels
// itself, so what closes it is the menu around it.
TEST_F(MenuBuilderTest, RestrictedMenusAndTheirSubMenusStayClosedToAnObserver) {
    for (std::int32_t menu : {kServiceMenu, kSetupMenu})
        EXPECT_EQ(m_builder.GetMenuLayoutDescription(&m_observer, kOnlineUI, 2, menu),
                  CMenuBuilder::kLayoutTemplate)
            << menu;
    EXPECT_EQ(Controls(Parse(m_builder.GetMenuLayoutDescription(&m_administrator, kOnlineUI, 2, kSetupMenu)),
                       kSetupMenu),
              (std::vector<std::wstring>{L"FdtCaptionControl:", L"FdtTextControl:5"}));
    // A lookup by name filters by level as the layouts do: the same name gives null for an
    // observer and the menu for an administrator.
    EXPECT_EQ(m_builder.FindMenu(UserLevel::kObserver, kOnlineUI, L"service_menu"), nullptr);
    ASSERT_NE(m_builder.FindMenu(UserLevel::kAdministrator, kOnlineUI, L"service_menu"), nullptr);
    EXPECT_EQ(m_builder.FindMenu(UserLevel::kAdministrator, kOnlineUI, L"service_menu")->GetId(),
              kServiceMenu);
    // The process menu was begun with an empty name, so it is found under a name made of
    // "MenuItem" and its id.
    EXPECT_EQ(m_builder.FindMenu(UserLevel::kObserver, kOnlineUI, L"MenuItem50001")->GetId(), kProcessMenu);
    EXPECT_EQ(m_builder.FindMenu(UserLevel::kAll, kOnlineUI, L"unknown"), nullptr);
    // The user interface selects the tree that is searched, so a name that exists elsewhere is
    // still not found, even with all levels admitted.
    EXPECT_EQ(m_builder.FindMenu(UserLevel::kAll, L"Other.UICtrl", L"service_menu"), nullptr);
}

TEST_F(MenuBuilderTest, AMenuViewHasOneControlPerVisibleEntry) {
    const XmlDocument layout =
        Parse(m_builder.GetMenuLayoutDescription(&m_observer, kOnlineUI, 2, kProcessMenu));
    // The menu was described with more entries than appear here. Those without a control are
    // loop_test, the unknown method, the invisible, 40-bit and collection parameters, the unknown
    // id 99 and kTag, which was added with its first flag false. Captions and static texts have no
    // tag.
    EXPECT_EQ(Controls(layout, kProcessMenu),
              (std::vector<std::wstring>{
                  L"FdtCaptionControl:", L"FdtNumericControl:1", L"FdtNumericControl:2",
                  L"FdtComboBoxControl:3", L"FdtBitEnumeratedControl:4", L"FdtLEDControl:10",
                  L"FdtCaptionControl:", L"FdtStaticTextControl:", L"FdtButtonControl:zero_trim"}));
    const XmlNode view = layout.SelectSingleNode(L"//GenericView[@viewId='50001']");
    EXPECT_EQ(Attribute(view, L"layoutManager"), L"SingleColumnLayout");
    EXPECT_EQ(Attribute(view.FirstChild(), L"label"), L"Process values");
    const XmlNode pressure = view.SelectSingleNode(L"./FdtNumericControl[@tag='1']");
    // A writable control has no enabled attribute at all; only a read-only one, such as tag 2
    // below, carries enabled 0.
    EXPECT_EQ(Attribute(pressure, L"enabled"), L"<none>");
    EXPECT_EQ(Attribute(pressure, L"editFormat"), L"%.3f");
    EXPECT_EQ(Attribute(view.SelectSingleNode(L"./FdtNumericControl[@tag='2']"), L"enabled"), L"0");
    // Bit controls are never read-only; their bits carry translated texts.
    const XmlNode status = view.SelectSingleNode(L"./FdtBitEnumeratedControl");
    // The status entry was added with the same flags as the count, yet it gets no enabled
    // attribute.
    EXPECT_EQ(Attribute(status, L"enabled"), L"<none>");
    const XmlNodeList bits = status.SelectNodes(L"./BitEnumeratorList/BitEnumerator");
    ASSERT_EQ(bits.Length(), 2u);
    // Item 1 is the second bit added to the status parameter, 0x02, with the text keys warn_bit
    // and warn_help.
    EXPECT_EQ(Attribute(bits.Item(1), L"label"), L"Warning");
    EXPECT_EQ(Attribute(bits.Item(1), L"value"), L"2");
    EXPECT_EQ(Attribute(bits.Item(1), L"tooltip"), L"Check the sensor");
    EXPECT_EQ(Attribute(bits.Item(1), L"status"), L"ok");
    // The menu gave the text as "{setup}"; the braces mark a language key, which arrives here
    // resolved.
    EXPECT_EQ(Attribute(view.SelectSingleNode(L"./FdtStaticTextControl"), L"label"), L"Setup");
}

TEST_F(MenuBuilderTest, MissingTreesAndMenusGiveTheTemplate) {
    // An unknown user interface still yields a document that parses, but with no progId and an
    // empty navigation area.
    const XmlDocument none = Parse(m_builder.GetLayoutDescription(&m_administrator, L"Other.UICtrl", 1));
    EXPECT_FALSE(none.DocumentElement().GetAttribute(L"progId"));
    EXPECT_FALSE(none.SelectSingleNode(L"//NavigationArea").HasChildNodes());
    EXPECT_EQ(m_builder.GetMenuLayoutDescription(&m_administrator, L"Other.UICtrl", 1, kProcessMenu),
              CMenuBuilder::kLayoutTemplate);
    EXPECT_EQ(m_builder.GetMenuLayoutDescription(&m_administrator, kOnlineUI, 1, 12345),
              CMenuBuilder::kLayoutTemplate);
    // A data set id is treated more strictly than an unknown menu or interface: only 1 and 2 are
    // registered, so 3 throws.
    EXPECT_THROW(m_builder.GetLayoutDescription(&m_administrator, kOnlineUI, 3), std::exception);
}

TEST_F(MenuBuilderTest, AMenuOfSubMenusShowsTheLargeDevicePicture) {
    TempFolder folder;
    CBrandingManager branding{L"/opt/dtm/"};
    ASSERT_TRUE(branding.Initialize(folder.Write(
        "DTMInfo.xml",
        "<DTMBrandingData><SupportedDeviceTypes><DeviceType name='A'>"
        "<LargeDevicePicture path='big.png'/></DeviceType></SupportedDeviceTypes></DTMBrandingData>")));
    m_builder.SetBrandingManager(&branding);
    // Neither menu has a control of its own: Charts is empty and the root of the online tree holds
    // only sub-menus. Both show a caption and the picture.
    for (std::int32_t menu : {kChartMenu, CMenuItemBase::kRootId}) {
        const XmlDocument layout = Parse(m_builder.GetMenuLayoutDescription(&m_observer, kOnlineUI, 1, menu));
        EXPECT_EQ(Controls(layout, menu),
                  (std::vector<std::wstring>{L"FdtCaptionControl:", L"FdtImageControl:"}));
        // The path is the folder given to the branding manager followed by the relative path from
        // the document: "/opt/dtm/" and "big.png".
        EXPECT_EQ(Attribute(layout.SelectSingleNode(L"//FdtImageControl"), L"imagePath"),
                  L"/opt/dtm/big.png");
    }
}

// The level sets one of the bits 0x01 to 0x08, and the rights add 0x10 for OEM service and 0x20
// for administrator. A planning engineer with both rights gets 0x08 + 0x10 + 0x20 = 0x38.
TEST_F(MenuBuilderTest, UserLevelMasksFollowLevelAndRights) {
    const struct {
        const wchar_t* attributes;
        std::uint32_t mask;
    } cases[] = {
        {L"userLevel='observer'", 0x01},
        {L"userLevel='operator' oemService='1'", 0x12},
        {L"userLevel='maintenance' administrator='1'", 0x24},
        {L"userLevel='planningEngineer' administrator='1' oemService='1'", 0x38},
    };
    for (const auto& c : cases) {
        CUserInfo user;
        user.LoadFromXML(UserDocument(c.attributes));
        EXPECT_EQ(CMenuBuilder::GetUserLevelMask(&user), c.mask);
    }
    // Without a document the rights cannot be read: the level bit alone.
    CUserInfo unknown;
    EXPECT_EQ(CMenuBuilder::GetUserLevelMask(&unknown), 0x01u);
}

TEST_F(MenuBuilderTest, QueriesAndUpdatersWorkOnTheNamedDataSet) {
    // Both data sets hold a parameter with this id, so comparing addresses proves that the one
    // from set 2 was returned.
    EXPECT_EQ(m_builder.GetPrimitiveParameter(2, kCount), m_online.GetParameter(kCount));
    // The group exists in the data set but is a collection, so a query for a primitive parameter
    // gives null.
    EXPECT_EQ(m_builder.GetPrimitiveParameter(1, kGroup), nullptr);
    const auto updater = m_builder.CreateUpdater(2);
    EXPECT_EQ(updater->GetDataSet(), &m_online);
    updater->UpdateAll();
}

// A user interface's path: layout, the view of the menu its first entry
// opens, and that view's values, each document read as the interface reads it.
TEST_F(MenuBuilderTest, LayoutThenMenuThenViewDataFromEndToEnd) {
    std::wstring error;
    // The value must lie within the range -1 to 2.5 of the pressure. It is set before any document
    // is built, so the view data can be checked for it.
    ASSERT_TRUE(m_online.GetParameter(kPressure)->SetFromEngineeringValue(L"1.25", error));
    const XmlDocument layout = Parse(m_builder.GetLayoutDescription(&m_observer, kOnlineUI, 2));
    const XmlNode first = layout.SelectSingleNode(L"//NavigationArea/Entry");
    ASSERT_TRUE(first);
    // A missing attribute becomes 0, which matches no menu of the description, so the later checks
    // fail instead of reading a wrong view.
    const auto viewId = static_cast<std::int32_t>(
        std::wcstoul(first.GetAttribute(L"assignedApplicationViewId").value_or(L"0").c_str(), nullptr, 10));

    const XmlDocument menu = Parse(m_builder.GetMenuLayoutDescription(&m_observer, kOnlineUI, 2, viewId));
    // The request lists only controls that have a tag. Captions and the static text have none,
    // which leaves 1, 2, 3, 4, 10 and zero_trim: the six ControlData elements expected below.
    std::wstring list = L"<ListOfControls>";
    for (const XmlNode& view : menu.SelectSingleNode(L"//ApplicationArea").ChildNodes())
        if (view.Name() == L"GenericView" && Attribute(view, L"viewId") == std::to_wstring(viewId))
            for (const XmlNode& tag : view.SelectNodes(L"./*/@tag"))
                list += L"<Control tag='" + tag.Text() + L"'/>";
    list += L"</ListOfControls>";

    const XmlDocument byList = Parse(m_builder.GetViewData(2, list));
    // The second form names the menu instead of its controls; both must give the same controls in
    // the same order.
    const XmlDocument byMenu = Parse(m_builder.GetViewData(&m_observer, kOnlineUI, 2, viewId));
    for (const XmlDocument* data : {&byList, &byMenu}) {
        const XmlNodeList controls = data->SelectNodes(L"/ViewData/ControlData");
        ASSERT_EQ(controls.Length(), 6u);
        EXPECT_EQ(Attribute(controls.Item(0), L"label"), L"Pressure");
        // Only the first four characters are compared, so trailing digits of the formatted number
        // do not matter.
        EXPECT_EQ(Attribute(controls.Item(0), L"value").substr(0, 4), L"1.25");
        EXPECT_EQ(Attribute(controls.Item(5), L"onlineMethod"), L"1");
        EXPECT_EQ(Attribute(controls.Item(5), L"label"), L"Zero trim");
    }
    // The pressure is in the list and is the one described parameter with a pre-edit action.
    EXPECT_EQ(Attribute(byList.DocumentElement(), L"preEditActionFlag"), L"1");
    // The list carries nothing but tags, so the read-only flag of the count entry is checked on
    // the form that knows the menu.
    EXPECT_EQ(Attribute(byMenu.SelectSingleNode(L"//ControlData[@tag='2']"), L"enabled"), L"0");
}

TEST_F(MenuBuilderTest, BuildingCallsBeforeTheFirstTreeAreIgnored) {
    // The fixture's own builder already has its trees after SetUp, so this test needs a fresh one.
    CMenuBuilder menus{&m_sets, nullptr, &m_common, nullptr, nullptr, &m_operations};
    menus.AddParameter(kPressure, true, false);
    menus.AddUserLevels(0x20);
    menus.BeginSubMenu(L"{process}", L"early", true);
    // With no tree begun there is no menu to return to, hence null; once a tree exists, the same
    // call gives a menu.
    EXPECT_EQ(menus.EndSubMenu(), nullptr);
    EXPECT_EQ(menus.GetMenuLayoutDescription(&m_administrator, kOnlineUI, 1, CMenuItemBase::kRootId),
              CMenuBuilder::kLayoutTemplate);
    // Ending more menus than were begun stays at the root.
    DescribeMenus(menus);
    // DescribeMenus has already closed its last sub-menu, so these two calls are surplus and both
    // stay at the root of the offline tree.
    ASSERT_NE(menus.EndSubMenu(), nullptr);
    EXPECT_EQ(menus.EndSubMenu()->GetId(), CMenuItemBase::kRootId);
}

} // namespace
