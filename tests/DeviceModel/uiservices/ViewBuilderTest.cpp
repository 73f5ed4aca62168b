// ViewData of a control list and of a layout's view: control order, the
// pre-edit flag, enabled handling, method placeholders, translation, and the
// empty answer of a failed build.
#include "DeviceModel/uiservices/ViewBuilder.h"

#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "DeviceModel/uiservices/UIServiceFixture.h"

namespace {

// Builds ViewData XML from either a flat control list or one view of a layout, and checks the
// answer by parsing it or, for failures, by comparing the exact string. The list texts come from
// this helper, which pastes the tags in unescaped, so a tag must not contain a quote or markup.
// CViewBuilder gets parameter descriptions from m_descriptions and method texts through
// m_operations, and keeps the order of the input. The list form carries a pre-edit flag on the
// root element, the view form does not.
std::wstring ControlList(std::initializer_list<const wchar_t*> tags) {
    std::wstring list = L"<ListOfControls>";
    for (const wchar_t* tag : tags)
        list += std::wstring(L"<Control tag='") + tag + L"'/>";
    return list + L"</ListOfControls>";
}

class ViewBuilderTest : public test::UIServiceFixture {
protected:
    // The tags of the ControlData children, in order.
    static std::vector<std::wstring> Tags(const XmlDocument& document) {
        std::vector<std::wstring> tags;
        for (const XmlNode& control : document.SelectNodes(L"/ViewData/ControlData"))
            tags.push_back(Attribute(control, L"tag"));
        return tags;
    }

    // Declared before the builder that is handed its address, so it is constructed first and
    // destroyed last.
    CParameterDescriptionBuilder m_descriptions{&m_offline};
    CViewBuilder m_builder{&m_descriptions, &m_operations, &m_offline};
};

TEST_F(ViewBuilderTest, AControlListGivesOneControlDataPerControlAndThePreEditFlag) {
    // Parameter 1 has a pre-edit action, 2 and 3 have none. One such control anywhere in the list
    // is enough for the flag, as 2, 1 gives 1 while 2, 3 gives 0; an empty list gives 0.
    const struct {
        std::wstring list;
        const wchar_t* flag;
        std::vector<std::wstring> tags;
    } cases[] = {
        {ControlList({L"1", L"2", L"3"}), L"1", {L"1", L"2", L"3"}},
        {ControlList({L"2", L"1"}), L"1", {L"2", L"1"}},
        {ControlList({L"2", L"3"}), L"0", {L"2", L"3"}},
        {L"<ListOfControls/>", L"0", {}},
        // A control without tag is skipped.
        {L"<ListOfControls><Control/><Control tag='2'/></ListOfControls>", L"0", {L"2"}},
    };
    for (const auto& c : cases) {
        const XmlDocument document = Parse(m_builder.GetViewData(c.list));
        EXPECT_EQ(Attribute(document.DocumentElement(), L"preEditActionFlag"), c.flag);
        EXPECT_EQ(Tags(document), c.tags);
        // The flag alone, without building the view data.
        EXPECT_EQ(m_builder.HasPreEditAction(c.list), std::wstring(c.flag) == L"1") << c.list;
    }
    const XmlDocument document = Parse(m_builder.GetViewData(ControlList({L"1"})));
    EXPECT_EQ(Attribute(document.SelectSingleNode(L"//ControlData"), L"label"), L"Pressure");
    // Method buttons and tags that are no id pass; a list that does not parse has no flag.
    EXPECT_TRUE(m_builder.HasPreEditAction(ControlList({L"zero_trim", L"-1", L"99999", L"1"})));
    EXPECT_FALSE(m_builder.HasPreEditAction(L"<ListOfControls><Control tag='1'>"));
}

TEST_F(ViewBuilderTest, AMethodTagGivesAPlaceholderWithItsTexts) {
    // The label takes two steps: the method's label key yields {service}, and that key in turn
    // yields Service.
    GetLanguageSupport().SetText(L"loop_Label", L"{service}");
    const XmlDocument document =
        Parse(m_builder.GetViewData(ControlList({L"zero_trim", L"loop_test", L"2"})));
    EXPECT_EQ(Tags(document), (std::vector<std::wstring>{L"zero_trim", L"loop_test", L"2"}));
    const XmlNode zero = document.SelectSingleNode(L"//ControlData[@tag='zero_trim']");
    EXPECT_EQ(Attribute(zero, L"label"), L"Zero trim");
    EXPECT_EQ(Attribute(zero, L"name"), L"");
    EXPECT_EQ(Attribute(zero, L"tooltip"), L"");
    EXPECT_EQ(Attribute(zero, L"onlineMethod"), L"1");
    // A label text that is itself a key in braces is translated too.
    const XmlNode loop = document.SelectSingleNode(L"//ControlData[@tag='loop_test']");
    EXPECT_EQ(Attribute(loop, L"label"), L"Service");
    EXPECT_EQ(Attribute(loop, L"tooltip"), L"Drives the loop");
}

TEST_F(ViewBuilderTest, AFailedBuildAnswersTheEmptyViewDataNotAnEarlierOne) {
    const std::wstring layout = L"<UILayoutDescription><ApplicationArea><GenericView viewId='1'>"
                                L"<FdtNumericControl tag='1'/></GenericView><GenericView viewId='2'>"
                                L"<FdtButtonControl tag='no_such_method'/></GenericView></ApplicationArea>"
                                L"</UILayoutDescription>";
    // A successful build comes first, so the builder has a result that a later failure could
    // wrongly return.
    ASSERT_EQ(Tags(Parse(m_builder.GetViewData(layout, 1))), std::vector<std::wstring>{L"1"});
    // One bad control spoils the whole answer: in the second case the good tag 1 before the
    // unknown method is dropped too. The tag -1 also fails here, although HasPreEditAction passes
    // over it, so a list with a valid flag may still have no view data.
    const std::wstring failures[] = {
        m_builder.GetViewData(layout, 2),
        m_builder.GetViewData(ControlList({L"1", L"no_such_method"})),
        m_builder.GetViewData(L"<ListOfControls><Control tag='1'>"),
        m_builder.GetViewData(L"<UILayoutDescription", 1),
        m_builder.GetViewData(ControlList({L"-1"})),
    };
    for (const std::wstring& answer : failures)
        EXPECT_EQ(answer, L"<ViewData />");
}

TEST_F(ViewBuilderTest, AViewIsDescribedInTagOrderWithEachControlsEnabledFlag) {
    // The caption has no tag and gets no entry. The controls cover the forms of enabled: 0 stays
    // 0, a missing attribute counts as enabled, and true is normalised to 1. The order 1, 5, 3 is
    // that of the layout, not numeric.
    const std::wstring layout =
        L"<UILayoutDescription><ApplicationArea><GenericView viewId='50001'>"
        L"<FdtCaptionControl label='x'/><FdtNumericControl tag='1' enabled='0'/><FdtTextControl tag='5'/>"
        L"<FdtComboBoxControl tag='3' enabled='true'/><FdtButtonControl tag='zero_trim'/>"
        L"</GenericView></ApplicationArea></UILayoutDescription>";
    const XmlDocument document = Parse(m_builder.GetViewData(layout, 50001));
    // Parameter 1 is in this view and has a pre-edit action, yet the flag is absent, not 0: a
    // reader must not expect it on a view.
    EXPECT_FALSE(document.DocumentElement().GetAttribute(L"preEditActionFlag"));
    EXPECT_EQ(Tags(document), (std::vector<std::wstring>{L"1", L"5", L"3", L"zero_trim"}));
    const XmlNodeList controls = document.SelectNodes(L"/ViewData/ControlData");
    EXPECT_EQ(Attribute(controls.Item(0), L"enabled"), L"0");
    EXPECT_EQ(Attribute(controls.Item(1), L"enabled"), L"1");
    EXPECT_EQ(Attribute(controls.Item(2), L"enabled"), L"1");
    EXPECT_EQ(Attribute(controls.Item(3), L"onlineMethod"), L"1");
    // An unknown view is no failure: a ViewData without children.
    const XmlDocument unknown = Parse(m_builder.GetViewData(layout, 7));
    EXPECT_EQ(unknown.DocumentElement().Name(), L"ViewData");
    EXPECT_FALSE(unknown.DocumentElement().HasChildNodes());
}

TEST_F(ViewBuilderTest, TheDataSetDecidesWhichValuesAreDescribed) {
    std::wstring error;
    ASSERT_TRUE(m_online.GetParameter(test::kCount)->SetFromEngineeringValue(L"42", error));
    // Both the builder and m_descriptions were constructed with the offline set. Reading 42 shows
    // that the switch reaches the values described, not just the builder's own pointer.
    m_builder.SetDataSet(&m_online);
    const XmlDocument document = Parse(m_builder.GetViewData(ControlList({L"2"})));
    EXPECT_EQ(Attribute(document.SelectSingleNode(L"//ControlData"), L"value"), L"42");
}

} // namespace
