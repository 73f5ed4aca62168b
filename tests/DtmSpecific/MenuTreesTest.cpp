// The menu trees of both user interfaces as the device model's menu builder
// writes them, with the transmitter's description (its device methods
// included), the English texts of the installed language file, and users
// described by FDT user-information documents.
#include "DeviceModel/model/DeviceModelTestBench.h"

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "DeviceModel/uiservices/MenuBuilder.h"
#include "DeviceModel/uiservices/UIServiceFactory.h"
#include "DtmSpecific/DeviceDescription.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/MenuTable.h"
#include "DtmSpecific/MethodInitializer.h"
#include "framework/InstalledSchemas.h"
#include "framework/LogCapture.h"
#include "framework/UserInformationSchema.h"
#include "framework/dtmdata/UserInfo.h"
#include "framework/foundation/LanguageSupport.h"
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace {

using Ids = std::vector<std::int32_t>;

// These ids travel with the ProgID into each call to the UI service; 1 is paired with the offline
// interface and 2 with the online one in the Tree constants below.
constexpr std::int32_t kOfflineSet = 1;
constexpr std::int32_t kOnlineSet = 2;

// The description as the DTM core hands it to the model, its device methods
// registered.
class DescriptionWithMethods : public CDeviceDescription {
public:
    // The model asks the description for this initializer and owns what it gets back; the
    // environment is only passed through. The buttons that the view test expects carry the tags of
    // the methods registered here.
    std::unique_ptr<IInitializer> CreateMethodInitializer(CMethodEnvironment* environment) override {
        return std::make_unique<CMethodInitializer>(environment);
    }
};

// The pair that selects one interface's menu tree, kept together because each layout and view-data
// query needs both halves. The ProgID is a borrowed pointer and must outlive the Tree.
struct Tree {
    const wchar_t* progId;
    std::int32_t parameterSet;
};
constexpr Tree kOnline{test::kOnlineProgId, kOnlineSet};
constexpr Tree kOffline{test::kOfflineProgId, kOfflineSet};

// Both ends are included, and ids listed in without are left out: Range(50001, 50018, {50008,
// 50009, 50010}) gives 15 of 18 ids. When first is above last the list is empty.
Ids Range(std::int32_t first, std::int32_t last, const std::set<std::int32_t>& without = {}) {
    Ids ids;
    for (std::int32_t id = first; id <= last; ++id)
        if (!without.contains(id))
            ids.push_back(id);
    return ids;
}

std::wstring Attribute(const XmlNode& node, const wchar_t* name) {
    return node ? node.GetAttribute(name).value_or(L"<none>") : L"<no node>";
}

// The markers of Attribute start with '<', which wcstol can't convert, so a missing node or
// attribute comes back as id 0 and fails the comparison with the real ids, which start at 50001.
std::int32_t IdOf(const XmlNode& node, const wchar_t* name) {
    return static_cast<std::int32_t>(std::wcstol(Attribute(node, name).c_str(), nullptr, 10));
}

// EXPECT is used because a gtest ASSERT can't return from a function with a result. After a failed
// load the test therefore goes on, and the text that didn't parse stands in the message.
XmlDocument Parse(const std::wstring& text) {
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(text)) << WideToUtf8(text);
    return document;
}

// Gives each test a started model with the menu builder as its UI service, and turns the builder's
// XML answers into id lists and control lists. The model holds plain pointers to the other
// members, so their declaration order matters.
class MenuTrees : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken from the source tree, so no installed product is needed. The texts must be in
        // place before a layout is requested, since the tests compare labels with entries of this
        // file.
        GetLanguageSupport().SetLanguageFromFile(
            (std::filesystem::path(ZELMAR_SOURCE_DIR) / "install/NLS/Language.xml").wstring(), L"1033", true);
        m_model = std::make_unique<CHARTDeviceModel>(&m_description, &m_uiServices);
        m_base.Start(*m_model);
        // A fatal failure in SetUp keeps the test body from running, so the tests may cast the UI
        // service to CMenuBuilder without checking the result again.
        ASSERT_NE(dynamic_cast<CMenuBuilder*>(m_model->GetUIService()), nullptr);
    }

    // A user as IDtm Config describes one.
    std::unique_ptr<CUserInfo> User(const std::wstring& attributes) {
        // The attributes are placed into a complete user document, so a test names just what
        // differs between users, such as "userLevel='observer' oemService='1'".
        auto user = std::make_unique<CUserInfo>();
        user->LoadFromXML(test::UserDocument(attributes));
        return user;
    }

    // Asks the builder anew on each call and parses a text of its own, so a test may alter the
    // returned document without touching the model.
    XmlDocument Layout(const CUserInfo& user, const Tree& tree) {
        return Parse(m_model->GetUIService()->GetLayoutDescription(&user, tree.progId, tree.parameterSet));
    }

    // The navigation ids of the written layout, in document order.
    Ids NavigationIds(const CUserInfo& user, const Tree& tree,
                      const wchar_t* query = L"//NavigationArea//Entry") {
        // The default query has a double slash before Entry and so finds entries at any depth. A
        // caller that passes "//NavigationArea/Entry" gets the top-level ones alone.
        Ids ids;
        for (const XmlNode& entry : Layout(user, tree).SelectNodes(query))
            ids.push_back(IdOf(entry, L"assignedApplicationViewId"));
        return ids;
    }

    // The controls of a menu's view, its title caption first.
    std::vector<XmlNode> MenuControls(const CUserInfo& user, const Tree& tree, std::int32_t menuId) {
        const XmlDocument menu = Parse(
            m_model->GetUIService()->GetMenuLayoutDescription(&user, tree.progId, tree.parameterSet, menuId));
        std::vector<XmlNode> controls;
        for (const XmlNode& control :
             menu.SelectNodes(L"//GenericView[@viewId='" + std::to_wstring(menuId) + L"']/*"))
            controls.push_back(control);
        return controls;
    }

    const test::InstalledSchemas m_schemas{{test::kUserInformationNamespace, test::kUserInformationSchema}};
    test::DTMBaseDouble m_base;
    DescriptionWithMethods m_description;
    CUIServiceFactory m_uiServices{nullptr, [] { return false; }};
    // Declared last so that it is destroyed first: the model was given the addresses of
    // m_description and m_uiServices and was started on m_base, all of which must still exist
    // while it goes away.
    std::unique_ptr<CHARTDeviceModel> m_model;
};

TEST_F(MenuTrees, EachUserSeesTheMenusOfItsMask) {
    // The ids of the two trees don't overlap: 18 online and 21 offline menus, which add up to the
    // 39 menus counted in the next test.
    const Ids online = Range(50001, 50018);
    const Ids offline = Range(50019, 50039);
    // Three menus are kept from plain observers and operators in each tree, which leaves 15 of 18
    // online and 18 of 21 offline.
    const Ids onlineOpen = Range(50001, 50018, {50008, 50009, 50010});
    const Ids offlineOpen = Range(50019, 50039, {50023, 50028, 50030});
    // The level gives one bit (1, 2 or 4) and the two flags add 16 or 32, so an observer with
    // oemService has 1 + 16 = 17 and one with administrator 1 + 32 = 33. Either flag is enough to
    // open the restricted menus to an observer.
    const struct {
        const wchar_t* user;
        std::uint32_t mask;
        Ids online;
        Ids offline;
    } cases[] = {
        {L"userLevel='observer'", 1, onlineOpen, offlineOpen},
        {L"userLevel='operator'", 2, onlineOpen, offlineOpen},
        {L"userLevel='maintenance'", 4, online, offline},
        {L"userLevel='observer' oemService='1'", 17, online, offline},
        {L"userLevel='observer' administrator='1'", 33, online, offline},
    };
    for (const auto& c : cases) {
        const auto user = User(c.user);
        // The id lists are tied to the mask, so a wrong mask ends the test here instead of
        // producing a row of misleading differences.
        ASSERT_EQ(CMenuBuilder::GetUserLevelMask(user.get()), c.mask) << WideToUtf8(c.user);
        EXPECT_EQ(NavigationIds(*user, kOnline), c.online) << c.mask;
        EXPECT_EQ(NavigationIds(*user, kOffline), c.offline) << c.mask;
        // Two top-level menus online, one offline.
        EXPECT_EQ(NavigationIds(*user, kOnline, L"//NavigationArea/Entry"), (Ids{50001, 50013})) << c.mask;
        // No restricted menu is at the top level, so this result is the same for each user in the
        // table.
        EXPECT_EQ(NavigationIds(*user, kOffline, L"//NavigationArea/Entry"), (Ids{50019})) << c.mask;
    }
}

// Uses the maintenance user because that level sees the full trees. The walk opens the view of
// each navigation entry, sorts its controls by element name, and compares the collected lists once
// at the end.
TEST_F(MenuTrees, EveryMenuViewShowsItsEntriesWithTheirLabelsAndStates) {
    const auto user = User(L"userLevel='maintenance'");
    std::int32_t menus = 0;
    std::int32_t parameters = 0;
    std::vector<std::wstring> captions;
    std::vector<std::wstring> buttons;
    std::vector<std::wstring> disabled;
    std::map<std::int32_t, std::wstring> labels;
    // The order is part of the expectation: captions, buttons and disabled entries are appended as
    // they are met, so the online results come before the offline ones in the lists below.
    for (const Tree& tree : {kOnline, kOffline}) {
        for (const XmlNode& entry : Layout(*user, tree).SelectNodes(L"//NavigationArea//Entry")) {
            const std::int32_t id = IdOf(entry, L"assignedApplicationViewId");
            // One map serves both trees because their id ranges are separate; a menu of the second
            // tree can't overwrite a label of the first.
            labels[id] = Attribute(entry, L"label");
            const std::vector<XmlNode> controls = MenuControls(*user, tree, id);
            ASSERT_FALSE(controls.empty()) << id;
            ++menus;
            // The view's title is the menu's label.
            EXPECT_EQ(controls.front().Name(), L"FdtCaptionControl") << id;
            EXPECT_EQ(Attribute(controls.front(), L"label"), labels[id]) << id;
            // Starting at the second control is valid because the list was found not to be empty
            // above. The first is the title, which was compared already and must not be counted
            // among the captions.
            for (auto control = controls.begin() + 1; control != controls.end(); ++control) {
                const std::wstring name = control->Name();
                if (name == L"FdtCaptionControl") {
                    captions.push_back(Attribute(*control, L"label"));
                } else if (name == L"FdtImageControl") {
                    // The device picture of a menu without entries.
                } else if (name == L"FdtButtonControl") {
                    buttons.push_back(Attribute(*control, L"tag"));
                } else {
                    // Whatever is not a caption, image or button counts as a parameter, so a new
                    // kind of control in a view would show up as a wrong total.
                    ++parameters;
                    if (Attribute(*control, L"enabled") == L"0")
                        disabled.push_back(std::to_wstring(id) + L":" + Attribute(*control, L"tag"));
                }
            }
        }
    }
    EXPECT_EQ(menus, 39);
    // Counts controls and not distinct parameters: tag 15, for example, is shown in 50002, 50007
    // and 50008 and counts each time.
    EXPECT_EQ(parameters, 140);
    EXPECT_EQ(captions,
              (std::vector<std::wstring>{L"", L"Actual values", L"", L"", L"", L"", L"", L"", L""}));
    // Every method but the five without button, each bound to its registered method.
    EXPECT_EQ(buttons,
              (std::vector<std::wstring>{
                  L"menu_span", L"menu_zero", L"sensor_a_upper_sensor_trim", L"sensor_a_lower_sensor_trim",
                  L"m_set_pv_zero", L"user_loop_test", L"transmitter_dac_trim", L"reset_factory_trim_method",
                  L"reset_device", L"reset_device_flag", L"toggle_write_protect", L"change_protect_code"}));
    // Each item is menu id and parameter tag, so "50002:17" is parameter 17 in menu 50002. The
    // order is that of the controls in the view, hence 17 before 15.
    EXPECT_EQ(disabled, (std::vector<std::wstring>{L"50002:17", L"50002:15", L"50004:16", L"50007:34",
                                                   L"50007:35", L"50007:15", L"50007:16", L"50008:74",
                                                   L"50008:73", L"50008:15", L"50008:16", L"50009:16",
                                                   L"50012:36", L"50023:73", L"50023:74", L"50032:38"}));
    // Labels come from the language file.
    EXPECT_EQ(labels[50001], L"Online Parameterization");
    EXPECT_EQ(labels[dtm::kPvChartMenuId], L"PV Chart");
    // No label may be empty or hold a '{' or '#'. A key that has no text can come back with hashes
    // in front, as "##mA" does in the units test of the parameter dictionary.
    for (const auto& [id, label] : labels)
        EXPECT_TRUE(!label.empty() && label.find_first_of(L"{#") == std::wstring::npos)
            << id << " " << WideToUtf8(label);
}

TEST_F(MenuTrees, TheChartViewsAndTheCurrentTrimPoints) {
    const auto user = User(L"userLevel='maintenance'");
    const XmlDocument online = Layout(*user, kOnline);
    // The online user interface draws its graphs into these two views.
    const struct {
        // For each chart: its own menu id, the id of the menu it must be nested in, and its label.
        std::int32_t id;
        std::int32_t parent;
        const wchar_t* label;
    } charts[] = {{dtm::kPvChartMenuId, 50002, L"PV Chart"},
                  {dtm::kCurrentChartMenuId, 50004, L"Current Chart"}};
    for (const auto& chart : charts) {
        const XmlNode entry = online.SelectSingleNode(L"//Entry[@assignedApplicationViewId='" +
                                                      std::to_wstring(chart.id) + L"']");
        EXPECT_EQ(Attribute(entry, L"label"), chart.label);
        // Nesting in the layout expresses the menu hierarchy, so the parent element of the chart's
        // entry has to be the entry of the menu above it.
        EXPECT_EQ(IdOf(entry.Parent(), L"assignedApplicationViewId"), chart.parent);
        for (const XmlNode& control : MenuControls(*user, kOnline, chart.id))
            EXPECT_TRUE(control.Name() == L"FdtCaptionControl" || control.Name() == L"FdtImageControl")
                << WideToUtf8(control.Name());
    }

    // The current trim points are editable entries whose handling keeps them disabled.
    for (const auto& [tree, menu] : {std::pair{kOnline, 50009}, std::pair{kOffline, 50028}}) {
        // State is checked in two places. The view data must report both trim points as disabled,
        // while the menu layout below must carry no enabled attribute for them at all. Both menus
        // are restricted ones, so this needs a user who may see them.
        const XmlDocument data =
            Parse(m_model->GetUIService()->GetViewData(user.get(), tree.progId, tree.parameterSet, menu));
        for (const wchar_t* tag : {L"76", L"77"}) {
            const XmlNode control =
                data.SelectSingleNode(std::wstring(L"//ControlData[@tag='") + tag + L"']");
            // A tag that the view data doesn't contain gives "<no node>" and fails here too, so
            // this also proves that the control is present.
            EXPECT_EQ(Attribute(control, L"enabled"), L"0") << menu << " " << WideToUtf8(tag);
        }
        for (const XmlNode& control : MenuControls(*user, tree, menu)) {
            if (Attribute(control, L"tag") == L"76" || Attribute(control, L"tag") == L"77") {
                EXPECT_EQ(Attribute(control, L"enabled"), L"<none>") << menu;
            }
        }
    }
}

TEST_F(MenuTrees, EveryParameterOfTheTablesIsTheDictionarysParameterOfThatName) {
    // Checks the static menu tables directly, without a layout: each parameter row holds an id and
    // a name, and the started model's dictionary must give that name for that id. Otherwise a menu
    // would show a different parameter from the one its row names.
    INameLookup* names = m_model->GetCommonServices()->GetLookupService();
    for (const dtm::MenuTreeRow& tree : dtm::MenuTrees())
        for (const dtm::MenuRow& menu : tree.menus)
            for (const dtm::MenuEntryRow& entry : menu.entries)
                if (entry.kind == dtm::MenuEntryKind::Parameter) {
                    EXPECT_EQ(names->GetNameForID(entry.id), entry.text) << menu.id << " " << entry.id;
                }
}

// Observer and maintenance user as the frame describes them: the online
// layouts differ by exactly the three restricted menus.
TEST_F(MenuTrees, AnObserversOnlineLayoutLacksExactlyTheThreeRestrictedMenus) {
    // Both flags are written out as '0', unlike in the mask test, where they are left out. The
    // result must be the same restricted view.
    const auto observer = User(L"userLevel='observer' administrator='0' oemService='0'");
    const auto maintenance = User(L"userLevel='maintenance'");
    const XmlDocument observed = Layout(*observer, kOnline);
    const XmlDocument full = Layout(*maintenance, kOnline);
    for (const std::wstring label : {L"Sensor Trim", L"Analog Output Trim", L"Return to Factory Settings"}) {
        const XmlNode restricted = full.SelectSingleNode(L"//Entry[@label='" + label + L"']");
        ASSERT_TRUE(restricted) << WideToUtf8(label);
        // Works on the parsed copy, so the model keeps its menus. Taking the three entries out of
        // the full layout has to produce the observer's layout.
        restricted.Parent().RemoveChild(restricted);
    }
    // The whole root element is compared as text, so a change in order, label or any other
    // attribute counts as a difference, not just a menu too many or too few.
    EXPECT_EQ(observed.DocumentElement().Xml(), full.DocumentElement().Xml());
}

// The trees are described once per process and shared between models: a
// menu one model's builder hands out and its caller changes stays as it was
// in a model made on another thread before, and in one made after.
TEST_F(MenuTrees, AMenuChangedThroughOneModelNeverShowsInAnother) {
    // The base comes before the model so that it is created first and destroyed last, as in the
    // fixture.
    struct OtherModel {
        test::DTMBaseDouble base;
        std::unique_ptr<CHARTDeviceModel> model;
    };
    const auto user = User(L"userLevel='maintenance'");
    // Returns the raw text without parsing it, so the comparisons below cover the layout character
    // by character.
    const auto layout = [&](CHARTDeviceModel& model) {
        return model.GetUIService()->GetLayoutDescription(user.get(), kOnline.progId, kOnline.parameterSet);
    };
    // Repeats the steps of SetUp with the same description and UI service factory, so the models
    // share all that these two could share.
    const auto make = [&](OtherModel& other) {
        other.model = std::make_unique<CHARTDeviceModel>(&m_description, &m_uiServices);
        other.base.Start(*other.model);
    };
    // The reference text, taken before anything is changed.
    const std::wstring described = layout(*m_model);
    OtherModel before;
    std::thread([&] { make(before); }).join();
    // If the two models didn't agree at this point, the comparisons after the change would prove
    // nothing.
    ASSERT_EQ(layout(*before.model), described);

    auto* builder = dynamic_cast<CMenuBuilder*>(m_model->GetUIService());
    // The name is "MenuItem" followed by the menu id. The pointer is kept to show at the end that
    // another model finds a different object under the same name.
    IMenuItem* menu = builder->FindMenu(UserLevel::kAll, kOnline.progId, L"MenuItem50001");
    ASSERT_NE(menu, nullptr);
    menu->SetLabel(L"Changed here");
    // A second change, made on the builder itself. The layout is read after it, so the new label
    // has to survive this step as well.
    builder->AddUserLevels(UserLevel::kObserver);
    const std::wstring changed = layout(*m_model);
    EXPECT_NE(changed.find(L"label=\"Changed here\""), std::wstring::npos);

    OtherModel after;
    make(after);
    // The older model and the one made after the change must both still give the original text, so
    // neither the change nor its label may have reached the shared description.
    EXPECT_EQ(layout(*before.model), described);
    EXPECT_EQ(layout(*after.model), described);
    // The other models find their own menus by name.
    EXPECT_NE(dynamic_cast<CMenuBuilder*>(after.model->GetUIService())
                  ->FindMenu(UserLevel::kAll, kOnline.progId, L"MenuItem50001"),
              menu);
    // Starting another model must not reset the first one either: its own change is still there.
    EXPECT_EQ(layout(*m_model), changed);
}

TEST(MenuInitializer, WithoutBuilderItLogsOneErrorAndReturns) {
    // Has to exist before the call, since the records examined below are those it captures while
    // alive.
    LogCapture log;
    CMenuInitializer(nullptr).Initialize();
    const std::vector<LogCapture::Record> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().level, LogLevel::Error);
    // The message names the method followed by an opening parenthesis; only that beginning is
    // fixed, so the rest of the text may change.
    EXPECT_TRUE(log.Contains(L"CMenuInitializer::Initialize (")) << WideToUtf8(log.Text());
}

} // namespace
