// The UI service's own operations: engineering values with their error texts,
// parameter descriptions and their kinds, edit actions, and
// the file-driven service with its layout file.
#include "DeviceModel/uiservices/UIService.h"
#include "DeviceModel/uiservices/LayoutBuilder.h"

#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "DeviceModel/uiservices/UIServiceFixture.h"
#include "fixtures/TempFolder.h"
#include "framework/FrameworkDoubles.h"
#include "framework/InstalledSchemas.h"
#include "framework/foundation/AutoLock.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"

#include <thread>

namespace {

// Drives a UI service over an offline data set, number 1, and an online one, number 2, and checks
// its answers as well as what it leaves in the data sets, the log and the recorded operations. Two
// services share the fixture's objects: m_service, built from a layout path that does not exist,
// and m_base, whose layouts are fixed in code. A test first prepares values or language texts,
// then calls the service and reads the data set directly or parses the returned XML. Depending on
// the call, bad input ends in an error text, an empty document or an exception.
constexpr const wchar_t* kOnlineUI = L"ZelmarOnlineUI.UICtrl";
constexpr const wchar_t* kOfflineUI = L"ZelmarOfflineUI.UICtrl";

// Describes every parameter as plain text, without kinds.
class PlainDescriptions : public IParameterDescriptionBuilder {
public:
    // The plain attribute marks the output as this builder's, so a view's XML shows which builder
    // described its controls. The class implements just the interface and is no
    // CParameterDescriptionBuilder, which is where the kinds are defined.
    std::wstring GetParameterDescription(std::uint32_t id, bool) override {
        return L"<ControlData tag='" + std::to_wstring(id) + L"' plain='1'/>";
    }
    void SetDataSet(IVirtualMemory*) override {}
    void SetMaxValueAge(std::int32_t) override {}
    bool ShowsDevicesValue(std::int32_t) override { return true; }
};

class UIServiceTest : public test::UIServiceFixture {
protected:
    void SetUp() override {
        test::UIServiceFixture::SetUp();
        for (const auto& [key, text] : {std::pair{L"UISERVICE_NONEXISTENT_PARAM", L"No such parameter"},
                                        {L"UISERVICE_UNKNOWN_FAIL", L"Value refused"},
                                        {L"UISERVICE_UNKNOWN_ERROR", L"Unknown error"}})
            GetLanguageSupport().SetText(key, text);
    }

    std::wstring Value(CVirtualMemory& dataSet, std::int32_t id) {
        return dataSet.GetParameter(id)->GetEngineeringValue();
    }

    // Has to stand before m_service: members are constructed in this order, and the service
    // reports its failed load to this object from its constructor.
    test::RecordingNotification m_dtm;
    CUIService m_service{&m_sets, nullptr, &m_common, nullptr, &m_dtm, &m_operations, L"/no/such/file.xml"};
};

// A base service with the description builders but no layouts of its own.
class BaseServiceTest : public UIServiceTest {
protected:
    class BaseService : public CUIServiceBase {
    public:
        using CUIServiceBase::CUIServiceBase;
        std::wstring GetLayoutDescription(const CUserInfo*, const std::wstring&, std::int32_t) override {
            return L"";
        }
        // Answers one fixed layout whatever is asked. The view is picked from it by id, so a
        // caller of GetViewData must pass 4 to reach tag 5.
        std::wstring GetMenuLayoutDescription(const CUserInfo*, const std::wstring&, std::int32_t,
                                              std::int32_t) override {
            return L"<UILayoutDescription><ApplicationArea><GenericView viewId='4'><FdtTextControl tag='5'/>"
                   L"</GenericView></ApplicationArea></UILayoutDescription>";
        }
    };
    BaseService m_base{&m_sets, nullptr, &m_common, nullptr, &m_dtm, &m_operations};
};

TEST_F(BaseServiceTest, EngineeringValuesAnswerWithTheirErrorTexts) {
    // The rows cover the ways an entry can end. An empty text means the value was taken; 9 for
    // kPressure and 8 for kUnit are refused in the parameter's own words, while kWide gets the
    // service's general refusal. An id missing from a valid set and a set number other than 1 or
    // 2, here 5 and 0, are told apart by their texts.
    const struct {
        std::int32_t set;
        std::int32_t id;
        const wchar_t* value;
        const wchar_t* error; // null: any non-empty text from the parameter
    } cases[] = {
        {1, test::kPressure, L"1.5", L""},
        {2, test::kCount, L"300", L""},
        {1, test::kPressure, L"9", nullptr},
        {1, test::kUnit, L"8", nullptr},
        {1, test::kWide, L"1", L"Value refused"},
        {1, 99, L"1", L"No such parameter"},
        {5, test::kPressure, L"1", L"Unknown error"},
        {0, test::kPressure, L"1", L"Unknown error"},
    };
    for (const auto& c : cases) {
        const std::wstring error = m_base.SetEngineeringValue(c.set, c.id, c.value);
        // Where the parameter words the refusal itself, the wording is left open but the general
        // text is excluded, so the service must not replace a specific reason with it.
        if (c.error)
            EXPECT_EQ(error, c.error) << c.set << " " << c.id << " " << WideToUtf8(c.value);
        else
            EXPECT_FALSE(error.empty() || error == L"Value refused") << WideToUtf8(error);
    }
    // Comparing three characters leaves the number of decimals open. The 9 was entered after the
    // 1.5, so this also shows that a refused entry does not displace the stored value.
    EXPECT_EQ(Value(m_offline, test::kPressure).substr(0, 3), L"1.5");
    EXPECT_EQ(Value(m_online, test::kCount), L"300");
    EXPECT_EQ(Value(m_offline, test::kCount), L"0");
    EXPECT_EQ(m_common.logger.Count(LogLevel::Error, L"No such parameter"), 1u);
    EXPECT_NE(std::find(m_common.logger.records.begin(), m_common.logger.records.end(),
                        test::LogRecord{LogLevel::Error, L"No such parameter", L"ParameterID: 99"}),
              m_common.logger.records.end());
}

// An entry is no change of a data set yet: the service gives the audit trail
// nothing (the apply that stores an offline entry records it, and so does the
// online write the device takes), so a frame whose audit schema refuses every
// event leaves every entry taken and nothing logged.
TEST_F(BaseServiceTest, AnAcceptedValueOfEitherDataSetIsTakenWithoutAnAuditEvent) {
    // FDT is declared as an empty, closed element, so an event with any content inside it would
    // fail validation.
    const test::InstalledSchemas refusing(
        {{L"x-schema:DTMAuditTrailSchema.xml",
          L"<Schema name='DTMAuditTrailSchema' xmlns='urn:schemas-microsoft-com:xml-data'>"
          L"<ElementType name='FDT' content='empty' model='closed'/></Schema>"}});
    ASSERT_EQ(m_base.SetEngineeringValue(1, test::kCount, L"7"), L"");
    ASSERT_EQ(m_base.SetEngineeringValue(2, test::kCount, L"12"), L"");
    ASSERT_NE(m_base.SetEngineeringValue(2, test::kCount, L"-3"), L"");
    EXPECT_EQ(Value(m_offline, test::kCount), L"7");
    EXPECT_EQ(Value(m_online, test::kCount), L"12");
    EXPECT_EQ(
        m_common.logger.Count(LogLevel::Error, L"The audit event of an accepted value could not be kept"),
        0u);
}

TEST_F(BaseServiceTest, DescriptionsComeFromTheNamedDataSetWithTheirKind) {
    std::wstring error;
    ASSERT_TRUE(m_online.GetParameter(test::kCount)->SetFromEngineeringValue(L"77", error));
    std::int32_t kind = -1;
    const XmlDocument online = Parse(m_base.GetParameterDescription(2, test::kCount, &kind));
    EXPECT_EQ(Attribute(online.DocumentElement(), L"value"), L"77");
    EXPECT_EQ(kind, CParameterDescriptionBuilder::kNumeric);
    m_base.GetParameterDescription(1, test::kGroup, &kind);
    EXPECT_EQ(kind, CParameterDescriptionBuilder::kStructured);
    EXPECT_EQ(Attribute(Parse(m_base.GetParameterDescription(1, test::kCount)).DocumentElement(), L"value"),
              L"0");
    // Leaving the kind out gives the description, but passing a null pointer for it gives the
    // empty element, so the two calls are not interchangeable.
    EXPECT_EQ(m_base.GetParameterDescription(1, test::kCount, nullptr), L"<ControlData />");
    // An unknown set number throws here, whereas SetEngineeringValue answers it with an error
    // text.
    EXPECT_THROW(m_base.GetParameterDescription(7, test::kCount), std::exception);
    EXPECT_THROW(m_base.GetViewData(7, L"<ListOfControls/>"), std::exception);
}

// The worker stores the device's replies under the data sets' lock while the
// frame's thread asks for descriptions and view data (a race under ThreadSanitizer
// when the reads do not take that lock too).
TEST_F(BaseServiceTest, ValuesAreReadUnderTheLockTheDevicesRepliesAreStoredUnder) {
    constexpr int kValues = 200;
    std::thread device([&] {
        for (int value = 1; value <= kValues; ++value) {
            // The lock is taken anew for each value and released at the end of the iteration,
            // which lets the reading thread in between two stores.
            CAutoLock stored(m_sets.GetCriticalSection());
            std::wstring error;
            m_online.GetParameter(test::kCount)->SetFromEngineeringValue(std::to_wstring(value), error);
        }
    });
    for (int round = 0; round < kValues; ++round) {
        const std::wstring value =
            Attribute(Parse(m_base.GetParameterDescription(2, test::kCount)).DocumentElement(), L"value");
        // The threads interleave freely, so no exact value can be expected, just one not above
        // 200. A text without a number would make stoi throw.
        EXPECT_LE(std::stoi(value), kValues) << value;
        m_base.GetViewData(2, L"<ListOfControls><Control tag='" + std::to_wstring(test::kCount) +
                                  L"'/></ListOfControls>");
    }
    device.join();
}

TEST_F(BaseServiceTest, APlainDescriptionBuilderServesViewsButHasNoKinds) {
    m_base.SetParameterDescriptionBuilder(std::make_unique<PlainDescriptions>());
    std::int32_t kind = -1;
    // With a builder that knows no kinds, a call that asks for the kind gets the empty element,
    // and the kind is still overwritten: the -1 becomes kStructured.
    EXPECT_EQ(m_base.GetParameterDescription(1, test::kCount, &kind), L"<ControlData />");
    EXPECT_EQ(kind, CParameterDescriptionBuilder::kStructured);
    const XmlDocument view =
        Parse(m_base.GetViewData(1, L"<ListOfControls><Control tag='2'/></ListOfControls>"));
    EXPECT_EQ(Attribute(view.SelectSingleNode(L"//ControlData"), L"plain"), L"1");
    // The view of a menu comes from the service's own layout.
    const XmlDocument menu = Parse(m_base.GetViewData(nullptr, kOnlineUI, 1, 4));
    EXPECT_EQ(Attribute(menu.SelectSingleNode(L"//ControlData"), L"tag"), L"5");
}

TEST_F(BaseServiceTest, PreEditActionsRunForEveryTagThatNamesAParameter) {
    // Two calls come from this list: tag 1 stands in it twice and runs twice, while the method
    // name, the unknown 99 and x1 are passed over.
    m_base.ExecutePreEditActions(
        1, L"<ListOfControls><Control tag='zero_trim'/><Control tag='1'/><Control tag='99'/>"
           L"<Control tag='x1'/><Control tag='1'/></ListOfControls>");
    m_base.ExecutePreEditActions(
        2,
        L"<UILayoutDescription><ApplicationArea><GenericView viewId='50001'><FdtNumericControl tag='1'/>"
        L"<FdtButtonControl tag='zero_trim'/></GenericView></ApplicationArea></UILayoutDescription>",
        50001);
    // This list is not closed and does not parse. It must neither throw nor run the action of its
    // tag 1, so the count stays at three.
    m_base.ExecutePreEditActions(1, L"<ListOfControls><Control tag='1'/>");
    ASSERT_EQ(m_operations.calls.size(), 3u);
    for (const auto& call : m_operations.calls)
        EXPECT_EQ(call.first, 9);
    // Set 1 is the offline set, so the action has to be attached there. It raises the count from 3
    // to 4; the call for kGroup adds nothing.
    m_offline.GetPrimitiveParameter(test::kCount)->SetPostEditAction(11, &m_operations);
    m_base.ExecutePostEditAction(1, test::kCount);
    m_base.ExecutePostEditAction(1, test::kGroup);
    ASSERT_EQ(m_operations.calls.size(), 4u);
    EXPECT_EQ(m_operations.calls.back().first, 11);
}

TEST_F(UIServiceTest, AMissingLayoutFileLeavesAServiceThatAnswersEmptyDocuments) {
    // No method was called yet, so the message stems from the constructor: a failed load is
    // reported, not thrown.
    EXPECT_EQ(m_dtm.Errors(),
              std::vector<std::wstring>{L"Error Loading UI Description! DTM's User Interfaces won't work!"});
    EXPECT_EQ(m_service.GetLayoutDescription(nullptr, kOnlineUI, 1), L"<UILayoutDescription />");
    EXPECT_EQ(m_service.GetViewData(1, L"<ListOfControls><Control tag='1'/></ListOfControls>"),
              L"<ViewData />");
    EXPECT_EQ(m_service.GetParameterDescription(1, test::kCount), L"<ControlData />");
    EXPECT_EQ(m_service.GetMenuLayoutDescription(nullptr, kOnlineUI, 1, 50001), L"<UILayoutDescription />");
}

TEST_F(UIServiceTest, TheLayoutFileAnswersPerProgIdWithTheDefaultForTheOthers) {
    GetLanguageSupport().SetText(L"online_title", L"Online");
    TempFolder folder;
    const std::wstring file =
        folder.Write("layouts.xml",
                     "<Layouts>"
                     "<UILayoutDescription progId='ZelmarOnlineUI.UICtrl'><NavigationArea>"
                     "<Entry label='{online_title}' assignedApplicationViewId='1'/><Entry label='{missing}'/>"
                     "</NavigationArea></UILayoutDescription>"
                     "<UILayoutDescription><NavigationArea hide='1'/></UILayoutDescription>"
                     "</Layouts>");
    CUIService service{&m_sets, nullptr, &m_common, nullptr, &m_dtm, &m_operations, file};
    const XmlDocument online = Parse(service.GetLayoutDescription(nullptr, kOnlineUI, 2));
    const XmlNodeList entries = online.SelectNodes(L"//Entry");
    ASSERT_EQ(entries.Length(), 2u);
    EXPECT_EQ(Attribute(entries.Item(0), L"label"), L"Online");
    // A key without a text stays visible as ## and its name instead of leaving the label blank.
    EXPECT_EQ(Attribute(entries.Item(1), L"label"), L"##missing");
    // The second id holds XPath syntax. Pasted unescaped between the quotes of a query, it would
    // close the comparison and add a second path that finds the online layout; getting the default
    // shows that the id is compared as plain text.
    for (const wchar_t* other : {kOfflineUI, L"X'] | //*[@progId='ZelmarOnlineUI.UICtrl", L""}) {
        const XmlDocument fallback = Parse(service.GetLayoutDescription(nullptr, other, 1));
        EXPECT_FALSE(fallback.DocumentElement().GetAttribute(L"progId"));
        EXPECT_EQ(Attribute(fallback.SelectSingleNode(L"//NavigationArea"), L"hide"), L"1");
    }
}

TEST_F(UIServiceTest, ALayoutFileWithoutDefaultAnswersOtherProgIdsEmpty) {
    TempFolder folder;
    CLayoutBuilder builder;
    // The same builder goes through three states: asking before a load throws, a file that does
    // not parse throws in Initialize, and a good file is still accepted afterwards.
    EXPECT_THROW(builder.GetLayout(L"X"), ComError);
    EXPECT_THROW(builder.Initialize(folder.Write("broken.xml", "<UILayoutDescription progId='X'>")),
                 CBaseException);
    builder.Initialize(folder.Write("only.xml", "<UILayoutDescription progId='X'/>"));
    EXPECT_EQ(Parse(builder.GetLayout(L"X")).DocumentElement().GetAttribute(L"progId"), L"X");
    EXPECT_EQ(builder.GetLayout(kOfflineUI), L"<UILayoutDescription />");
}

} // namespace
