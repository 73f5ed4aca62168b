// The layout writer: element and attribute order, the rules for optional
// attributes, and the control it picks for each kind of parameter.
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "DeviceModel/ParameterSetFixture.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"

#include <gtest/gtest.h>

namespace {

// Checks the layout XML that CLayoutDescriptionWriter builds inside a document handed to it, and
// the kind of control AddParameterControl adds for a parameter. A view has to be added before its
// controls, and choices, bits, sizes and group types go to the control added last, so the order of
// calls is part of what is tested. Tests start from a document of their own, because the writer
// changes the document it is given.
TEST(LayoutDescriptionWriter, WritesElementsAndAttributesInTheirOrder) {
    XmlDocument document;
    CLayoutDescriptionWriter writer(document);
    EXPECT_EQ(writer.GetXML(), L"<UILayoutDescription/>");

    // False and 0 for the last two arguments leave autoSizeLables and helpContextId out; the
    // second view below passes true and 12 and gets both.
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, L"Zero trim");
    writer.AddStaticTextControl(2, L"", L"Apply <4 mA> & wait");
    // Goes to the control added last, the static text with id 2. The -1 leaves its dimension out,
    // so only controlWidth="400" is written.
    writer.SetOverwriteSize(400, -1);
    // A text control keeps an empty tag as tag="", whereas the static text above gets no tag
    // attribute for its empty second argument.
    writer.AddTextControl(3, L"", L"Tag", 8);
    writer.AddComboBoxControl(4, L"7", L"Unit");
    EXPECT_TRUE(writer.AddChoice(L"bar", L"0"));
    // A count of 0 still writes the OverwriteLabelLines element, without attributes. It follows
    // the ChoiceCollection because the choice was added first.
    writer.SetOverwriteLabelLines(0);
    writer.AddBitEnumeratedControl(5, L"9", L"Flags");
    // The mask is written in decimal, 0x80 as 128, and the status comes out as "ok" although none
    // is passed.
    EXPECT_TRUE(writer.AddBitEnumerator(L"Busy", 0x80, L""));
    // A length of -1 leaves stringLength out.
    writer.AddPackedAsciiControl(6, L"40", L"Message", -1);
    writer.AddButtonControl(7, L"ok", L"OK");
    EXPECT_TRUE(writer.SetGroupType(1));
    // A second view becomes a sibling of the first, not its child; controls added from here on
    // would belong to it.
    writer.AddGenericView(2, CLayoutDescriptionWriter::kDummyLayout, true, 12);

    // The whole text is compared, so a moved attribute, an extra element or a missing escape such
    // as &lt; fails the test.
    EXPECT_EQ(
        writer.GetXML(),
        L"<UILayoutDescription><ApplicationArea>"
        L"<GenericView layoutManager=\"SingleColumnLayout\" viewId=\"1\">"
        L"<FdtCaptionControl controlId=\"1\" label=\"Zero trim\"/>"
        L"<FdtStaticTextControl controlId=\"2\" label=\"Apply &lt;4 mA&gt; &amp; wait\">"
        L"<OverwriteSize controlWidth=\"400\"/></FdtStaticTextControl>"
        L"<FdtTextControl controlId=\"3\" label=\"Tag\" tag=\"\" stringLength=\"8\"/>"
        L"<FdtComboBoxControl controlId=\"4\" label=\"Unit\" tag=\"7\"><ChoiceCollection>"
        L"<Choice caption=\"bar\" tag=\"0\"/></ChoiceCollection><OverwriteLabelLines/></FdtComboBoxControl>"
        L"<FdtBitEnumeratedControl controlId=\"5\" label=\"Flags\" tag=\"9\"><BitEnumeratorList>"
        L"<BitEnumerator label=\"Busy\" value=\"128\" tooltip=\"\" status=\"ok\"/></BitEnumeratorList>"
        L"</FdtBitEnumeratedControl>"
        L"<FdtPackedAsciiControl controlId=\"6\" label=\"Message\" tag=\"40\"/>"
        L"<FdtButtonControl controlId=\"7\" label=\"OK\" tag=\"ok\" groupType=\"1\"/></GenericView>"
        L"<GenericView layoutManager=\"DummyLayout\" autoSizeLables=\"1\" helpContextId=\"12\" "
        L"viewId=\"2\"/></ApplicationArea></UILayoutDescription>");
}

TEST(LayoutDescriptionWriter, ChoicesBitsAndGroupsNeedAControlOfTheirKind) {
    XmlDocument document;
    CLayoutDescriptionWriter writer(document);
    EXPECT_FALSE(writer.SetGroupType(1));
    writer.SetOverwriteSize(10, 10); // nothing to size: no effect
    // The layout number 7 gives the same SingleColumnLayout as 0, which the query at the end
    // confirms.
    writer.AddGenericView(1, 7, false, 0);
    EXPECT_FALSE(writer.AddChoice(L"a", L"0"));
    writer.AddTextControl(1, L"t", L"", 0);
    // A control exists now, but a text control takes neither choices nor bits, so both calls still
    // answer false.
    EXPECT_FALSE(writer.AddChoice(L"a", L"0"));
    EXPECT_FALSE(writer.AddBitEnumerator(L"b", 1, L""));
    // A refused call must also leave nothing behind in the document, which the return values alone
    // would not show.
    EXPECT_EQ(document.SelectNodes(L"//Choice | //BitEnumerator | //OverwriteSize").Length(), 0u);
    EXPECT_EQ(document.SelectSingleNode(L"//GenericView/@layoutManager").Text(), L"SingleColumnLayout");
    // A length of 0 is left out like a negative one.
    EXPECT_FALSE(document.SelectSingleNode(L"//FdtTextControl/@stringLength"));
}

TEST(LayoutDescriptionWriter, WritesIntoTheLayoutADocumentAlreadyHolds) {
    XmlDocument document;
    // The document element here is MethodPage, so the writer has to find the empty
    // UILayoutDescription below it instead of starting a root of its own.
    ASSERT_TRUE(document.LoadXml(L"<MethodPage><UILayoutDescription/><ControlData/></MethodPage>"));
    CLayoutDescriptionWriter writer(document);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, L"c");
    EXPECT_EQ(document.SelectNodes(L"/MethodPage/UILayoutDescription/ApplicationArea/GenericView/*").Length(),
              1u);
    EXPECT_EQ(document.SelectNodes(L"//UILayoutDescription").Length(), 1u);
}

class ParameterControl : public test::ParameterSetFixture {};

TEST_F(ParameterControl, FollowsTheValueTypeOfTheParameter) {
    CParameterFactory factory(&m_dataSet, nullptr);
    factory.CreateNumericParameter(1, L"pv", EFloat)->SetLabel(L"pv_Label");
    factory.CreateNumericParameter(2, L"count", EUInt16);
    factory.CreateEnumParameter(3, L"unit", EEnum8);
    // Kept because AddParameterControl is called with this parameter once more after the loop.
    CBitEnumParameter* bits = factory.CreateBitEnumParameter(4, L"flags", EBitEnum8);
    bits->AddBit(0x01, L"bit0", L"bit0_help");
    bits->AddBit(0x80, L"bit7", L"");
    factory.CreateStringParameter(5, L"message", EPackedAscii, 32);
    factory.CreateStringParameter(6, L"tag", EAscii, 8);
    factory.CreateDateParameter(7, L"date");
    factory.CreateCollection(8, L"group");
    // Made by the same factory call as ids 5 and 6, but with a value type that gets no control:
    // the choice depends on the value type, not on how the parameter was created.
    factory.CreateStringParameter(9, L"bits", EBitString, 8);

    struct Case {
        std::int32_t id;
        const wchar_t* element; // null: nothing written
    };
    const Case cases[] = {
        {1, L"FdtTextControl"},
        {2, L"FdtTextControl"},
        {3, L"FdtComboBoxControl"},
        {4, L"FdtBitEnumeratedControl"},
        {5, L"FdtPackedAsciiControl"},
        {6, L"FdtTextControl"},
        {7, nullptr},
        {8, nullptr},
        {9, nullptr},
    };
    for (const Case& c : cases) {
        CParameterBase* parameter = m_dataSet.GetParameter(c.id);
        ASSERT_NE(parameter, nullptr) << c.id;
        // A fresh document for each case, so that the query below can only find the control of
        // this parameter.
        XmlDocument document;
        CLayoutDescriptionWriter writer(document);
        writer.AddGenericView(1, 0, false, 0);
        AddParameterControl(c.id == 2 ? L"Prompt" : L"", *parameter, writer, 3);
        const XmlNode control = document.SelectSingleNode(L"//GenericView/*");
        if (!c.element) {
            EXPECT_FALSE(control) << c.id;
            continue;
        }
        ASSERT_TRUE(control) << c.id;
        EXPECT_EQ(control.Name(), c.element) << c.id;
        EXPECT_EQ(control.GetAttribute(L"tag"), std::to_wstring(c.id));
        EXPECT_EQ(control.GetAttribute(L"controlId"), L"3");
        // Holds for id 6 as well, which was created with length 8: the parameter's length does not
        // reach the layout.
        EXPECT_FALSE(control.GetAttribute(L"stringLength")) << c.id;
        EXPECT_EQ(document.SelectNodes(L"//ChoiceCollection/*").Length(), 0u);
    }

    XmlDocument document;
    CLayoutDescriptionWriter writer(document);
    writer.AddGenericView(1, 0, false, 0);
    AddParameterControl(L"", *m_dataSet.GetParameter(1), writer, 3);
    AddParameterControl(L"", *bits, writer, 4);
    // With an empty caption the label comes from the parameter's own label key. This test sets no
    // text for pv_Label, and the key appears with ## in front.
    EXPECT_EQ(document.SelectSingleNode(L"//FdtTextControl/@label").Text(), L"##pv_Label");
    const XmlNodeList listed = document.SelectNodes(L"//BitEnumerator");
    ASSERT_EQ(listed.Length(), 2u);
    EXPECT_EQ(listed.Item(0).GetAttribute(L"label"), L"##bit0");
    EXPECT_EQ(listed.Item(0).GetAttribute(L"tooltip"), L"##bit0_help");
    EXPECT_EQ(listed.Item(1).GetAttribute(L"value"), L"128");
    EXPECT_EQ(listed.Item(1).GetAttribute(L"status"), L"ok");
}

} // namespace
