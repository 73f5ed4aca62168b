// ControlData of parameters: the template's attribute order, the part of each
// value type, and the online rules for staleness and refreshing.
#include "DeviceModel/uidescription/ParameterDescriptionBuilder.h"
#include "DeviceModel/ParameterSetFixture.h"
#include "DeviceModel/parameters/BitEnumParameter.h"
#include "DeviceModel/parameters/DateParameter.h"
#include "DeviceModel/parameters/EnumParameter.h"
#include "DeviceModel/parameters/NumericParameter.h"
#include "DeviceModel/parameters/ParameterFactory.h"
#include "DeviceModel/parameters/StringParameter.h"
#include "framework/foundation/LanguageSupport.h"

#include "platform/system/Clock.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Sets up eight parameters of different value types and checks the ControlData XML that
// CParameterDescriptionBuilder writes for them. Describe asks the builder for the text of one id,
// parses it into m_document and returns the root element, from which the tests read attributes and
// child nodes. The same parameters serve an offline and an online set, since only in the online
// one do the age and availability of a value change its description. Further tests compare the
// descriptions with stored files and check that ShowsDevicesValue gives the same answer as the
// "available" attribute.
class ControlDataTest : public test::ParameterSetFixture {
protected:
    // The flag picks the name of the set as well as its online behaviour. The default value gives
    // TEST_F the constructor without arguments that it needs.
    explicit ControlDataTest(bool online = false)
        : test::ParameterSetFixture(online ? L"OnlineParameters" : L"OfflineParameters", online) {}

    void SetUp() override {
        test::ParameterSetFixture::SetUp();
        // Only the label key gets a text. pv_Help stays without one, which is why the tooltip is
        // expected as ##pv_Help.
        GetLanguageSupport().SetText(L"pv_Label", L"Pressure");
        CParameterFactory factory(&m_dataSet, nullptr);
        CNumericParameter* pv = factory.CreateNumericParameter(1, L"pv", EFloat);
        pv->SetLabel(L"pv_Label");
        pv->SetHelp(L"pv_Help");
        pv->AddRange(-1.0, 2.5);
        // Shows as refreshing="1" in the online set only.
        pv->SetDynamic(true);
        factory.CreateNumericParameter(2, L"count", EUInt16)->SetDisplayFormat(L"%d");
        // The same value type as "count" but a format with decimals, which changes the validator
        // from numericRange to numericRange_double.
        factory.CreateNumericParameter(3, L"scaled", EUInt16)->SetDisplayFormat(L"%6.3f");
        CEnumParameter* unit = factory.CreateEnumParameter(4, L"unit", EEnum8);
        // The codes 7 and 12 differ from their positions, so a test can tell a tag from a
        // selectedIndex.
        unit->AddPossibleValue(7, L"bar", L"");
        unit->AddPossibleValue(12, L"kPa", L"");
        CBitEnumParameter* flags = factory.CreateBitEnumParameter(5, L"flags", EBitEnum8);
        flags->AddBit(0x01, L"ok_bit", L"");
        flags->AddBit(0x02, L"warn_bit", L"warn_help");
        flags->AddBit(0x04, L"fail_bit", L"");
        // Status 1 is described as "warning" and 2 as "error"; the first bit gets none and is
        // described as "ok".
        flags->SetBitStatus(0x02, 1);
        flags->SetBitStatus(0x04, 2);
        // Read-only wins over the editable argument: Describe(6) asks for an editable description
        // and still gets enabled="0".
        factory.CreateStringParameter(6, L"tag", EAscii, 8)->SetHandling(CPrimitiveParameter::kReadOnly);
        CDateParameter* date = factory.CreateDateParameter(7, L"date");
        date->GetValueWrapper()->SetYear(2024);
        date->GetValueWrapper()->SetMonth(3);
        date->GetValueWrapper()->SetDay(7);
        factory.CreateCollection(8, L"group");
    }

    XmlNode Describe(std::int32_t id, bool editable = true) {
        const std::wstring text = m_builder.GetParameterDescription(static_cast<std::uint32_t>(id), editable);
        // Replaces the previous description, so m_document belongs to the last call. Read what is
        // needed from one description before asking for the next.
        m_document = XmlDocument();
        EXPECT_TRUE(m_document.LoadXml(text)) << text;
        return m_document.DocumentElement();
    }

    // Holds a pointer to the base class's data set, which is constructed before this member and
    // destroyed after it.
    CParameterDescriptionBuilder m_builder{&m_dataSet};
    XmlDocument m_document;
};

class OnlineControlDataTest : public ControlDataTest {
protected:
    // Passes the online flag on, since TEST_F can hand no arguments to a fixture.
    OnlineControlDataTest() : ControlDataTest(true) {}
};

TEST_F(ControlDataTest, KeepsTheTemplateOrderAndAppendsTheRest) {
    XmlNode element = Describe(1);
    std::vector<std::wstring> names;
    const XmlNodeList attributes = element.Attributes();
    for (std::size_t i = 0; i < attributes.Length(); ++i)
        names.push_back(attributes.Item(i).Name());
    // The complete list is compared, so an added, missing or moved attribute fails. The limits
    // from AddRange come last, as min and max.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"tag", L"name", L"label", L"type", L"value", L"unit",
                                                L"dynamic", L"available", L"enabled", L"modified",
                                                L"parameterID", L"tooltip", L"timestamp", L"parameterType",
                                                L"handling", L"visible", L"valueType", L"min", L"max"}));
    EXPECT_EQ(element.GetAttribute(L"label"), L"Pressure");
    EXPECT_EQ(element.GetAttribute(L"tooltip"), L"##pv_Help");
    EXPECT_EQ(element.GetAttribute(L"type"), L"");
    // Stays 0 although pv was made dynamic; in the online set that property shows in the
    // refreshing attribute instead.
    EXPECT_EQ(element.GetAttribute(L"dynamic"), L"0");
    // Only the length can be checked, as the time differs from run to run. The stored descriptions
    // use a fixed value of the same 16 characters.
    EXPECT_EQ(element.GetAttribute(L"timestamp")->size(), 16u);
    // Offline: neither refreshing nor stale, however old the value.
    EXPECT_FALSE(element.GetAttribute(L"refreshing"));
    EXPECT_EQ(element.GetAttribute(L"available"), L"1");
}

TEST_F(ControlDataTest, DescribesEachValueTypeItsOwnWay) {
    XmlNode pv = Describe(1);
    EXPECT_EQ(pv.SelectSingleNode(L"Validator/@type").Text(), L"numericRange_double");
    EXPECT_EQ(pv.GetAttribute(L"valueType"), L"EFloat");

    EXPECT_EQ(Describe(2).SelectSingleNode(L"Validator/@type").Text(), L"numericRange");
    // An unsigned integer like id 2, but its format %6.3f shows decimals, so the validator has to
    // accept them.
    EXPECT_EQ(Describe(3).SelectSingleNode(L"Validator/@type").Text(), L"numericRange_double");

    m_dataSet.GetPrimitiveParameter(4)->GetValueWrapper()->SetUInt8(12);
    XmlNode unit = Describe(4);
    EXPECT_EQ(unit.SelectNodes(L"ChoiceCollection/Choice").Length(), 2u);
    EXPECT_EQ(unit.SelectSingleNode(L"ChoiceCollection/Choice[1]/@tag").Text(), L"12");
    EXPECT_EQ(unit.GetAttribute(L"selectedIndex"), L"1");
    m_dataSet.GetPrimitiveParameter(4)->GetValueWrapper()->SetUInt8(99);
    // No possible value has the code 99, and the index falls back to 0.
    EXPECT_EQ(Describe(4).GetAttribute(L"selectedIndex"), L"0");

    XmlNode flags = Describe(5);
    const XmlNodeList bits = flags.SelectNodes(L"BitEnumeratorList/BitEnumerator");
    ASSERT_EQ(bits.Length(), 3u);
    EXPECT_EQ(bits.Item(0).GetAttribute(L"status"), L"ok");
    EXPECT_EQ(bits.Item(1).GetAttribute(L"status"), L"warning");
    EXPECT_EQ(bits.Item(1).GetAttribute(L"tooltip"), L"##warn_help");
    EXPECT_EQ(bits.Item(2).GetAttribute(L"status"), L"error");
    // An empty help key gives an empty tooltip, not a bare ##.
    EXPECT_EQ(bits.Item(2).GetAttribute(L"tooltip"), L"");

    XmlNode tag = Describe(6);
    EXPECT_EQ(tag.GetAttribute(L"stringLength"), L"8");
    EXPECT_EQ(tag.GetAttribute(L"handling"), L"ParameterHandlingRead");
    EXPECT_EQ(tag.GetAttribute(L"enabled"), L"0");
    // Parameter 2 is writable, so here it is the editable argument alone that disables the
    // control.
    EXPECT_EQ(Describe(2, false).GetAttribute(L"enabled"), L"0");

    // Month 3 and day 7 are padded to two digits.
    EXPECT_EQ(Describe(7).GetAttribute(L"value"), L"2024-03-07");

    // A start value that is none of the expected kinds, so a builder that left the argument
    // untouched would be noticed.
    std::int32_t kind = -1;
    const std::wstring group = m_builder.GetParameterDescriptionAndKind(8, kind);
    EXPECT_EQ(kind, CParameterDescriptionBuilder::kStructured);
    EXPECT_EQ(Describe(8).GetAttribute(L"parameterType"), L"EReferenceStruct");
    // m_document still holds the group from the line above. A collection has no value type of its
    // own, so the attribute is missing altogether.
    EXPECT_FALSE(m_document.DocumentElement().GetAttribute(L"valueType"));
}

TEST_F(ControlDataTest, KindsFollowTheValueType) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, CParameterDescriptionBuilder::kNumeric},  {4, CParameterDescriptionBuilder::kChoice},
        {5, CParameterDescriptionBuilder::kBits},     {6, CParameterDescriptionBuilder::kText},
        {7, CParameterDescriptionBuilder::kDateTime},
    };
    for (const auto& [id, expected] : cases) {
        std::int32_t kind = -1;
        m_builder.GetParameterDescriptionAndKind(static_cast<std::uint32_t>(id), kind);
        EXPECT_EQ(kind, expected) << id;
    }
}

TEST_F(ControlDataTest, NothingToDescribeGivesTheEmptyElement) {
    // An unknown id is no error: the caller gets an element that can still be parsed.
    EXPECT_EQ(m_builder.GetParameterDescription(77, true), L"<ControlData />");
    CParameterDescriptionBuilder without(nullptr);
    std::int32_t kind = -1;
    EXPECT_EQ(without.GetParameterDescriptionAndKind(1, kind), L"<ControlData />");
    // Without a data set the kind is still assigned, although id 1 would be numeric in the
    // fixture's set.
    EXPECT_EQ(kind, CParameterDescriptionBuilder::kCustom);
}

// The descriptions the user interfaces' descriptor tests read are stored as
// "<kind>-<name>.xml"; they must stay what the builder writes (the change time
// fixed). With ZELMAR_WRITE_PAGES set, the test writes them anew.
TEST_F(ControlDataTest, TheStoredDescriptionsAreWhatTheBuilderWrites) {
    const std::pair<std::int32_t, const char*> parameters[] = {
        {1, "pressure"}, {4, "unit"}, {5, "flags"}, {6, "tag"}, {7, "date"}, {8, "group"},
    };
    // Only the presence of the variable counts; an empty value also turns writing on.
    const bool write = std::getenv("ZELMAR_WRITE_PAGES") != nullptr;
    for (const auto& [id, name] : parameters) {
        std::int32_t kind = -1;
        XmlDocument description;
        ASSERT_TRUE(description.LoadXml(
            m_builder.GetParameterDescriptionAndKind(static_cast<std::uint32_t>(id), kind)));
        // The change time differs in each run, so it is overwritten before the text is taken;
        // otherwise no stored file could ever match.
        for (const XmlNode& stamp : description.SelectNodes(L"//@timestamp"))
            stamp.SetNodeValue(L"  10  20  30   0");
        // The number of the kind is part of the file name, so changing the value of a kind
        // constant makes the test look for another file.
        const std::string path = std::string(ZELMAR_SOURCE_DIR) + "/tests/fixtures/descriptions/" +
                                 std::to_string(kind) + "-" + name + ".xml";
        const std::string text = WideToUtf8(description.DocumentElement().Xml());
        // When writing, nothing is compared, so the test has to run again without the variable to
        // check the files. Binary mode here and below keeps line ends as they are.
        if (write) {
            std::ofstream(path, std::ios::binary) << text;
            continue;
        }
        // A file that cannot be opened leaves the stored text empty, so the comparison fails and
        // names the path.
        std::ifstream file(path, std::ios::binary);
        std::stringstream stored;
        stored << file.rdbuf();
        EXPECT_EQ(stored.str(), text) << path;
    }
}

TEST_F(OnlineControlDataTest, OldOrUnavailableValuesAreNotAvailableAndDynamicOnesRefresh) {
    CParameterBase& pv = *m_dataSet.GetParameter(1);
    // Ages are in milliseconds: 5000 is still within the limit, the 12000 further down is beyond
    // it.
    pv.SetChangeTime(CParameterBase::Now() - 5000);
    XmlNode fresh = Describe(1);
    EXPECT_EQ(fresh.GetAttribute(L"refreshing"), L"1");
    EXPECT_EQ(fresh.GetAttribute(L"available"), L"1");
    pv.SetChangeTime(CParameterBase::Now() - 12000);
    EXPECT_EQ(Describe(1).GetAttribute(L"available"), L"0");

    pv.SetChangeTime(CParameterBase::Now());
    // The value is brand new at this point, so the cleared flag alone makes it unavailable.
    m_dataSet.GetPrimitiveParameter(1)->SetAvailable(false);
    EXPECT_EQ(Describe(1).GetAttribute(L"available"), L"0");
    // Parameter 2 was never made dynamic, so even online it has no refreshing attribute.
    EXPECT_FALSE(Describe(2).GetAttribute(L"refreshing"));
}

// A printout asks the rule the description shows: a value of the online set
// is the device's now while the ledger marks it known and the set took it
// no longer ago than the value age, to the millisecond; of the stored set,
// whatever its age.
TEST_F(OnlineControlDataTest, APrintoutAsksTheRuleTheDescriptionShows) {
    // With a clock that stands still, the age is exactly the one in the table. On a running clock
    // a value of 10000 ms could turn 10001 before it is described.
    ManualClock clock(1000);
    const ScopedClock installed(clock);
    // The rows close in on the limit: 10000 is still the device's value, 10001 is not. Cutting the
    // age down to whole seconds would make 10 of both 10001 and 10999 and wrongly accept them. The
    // last two rows show that an unknown value fails whether new or old.
    const struct {
        std::int64_t age; // milliseconds
        bool known;
        bool devices;
    } cases[] = {
        {0, true, true},      {9999, true, true},   {10000, true, true}, {10001, true, false},
        {10999, true, false}, {11000, true, false}, {0, false, false},   {12000, false, false},
    };
    CParameterBase& pv = *m_dataSet.GetParameter(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.age << " ms old, known " << c.known);
        pv.SetChangeTime(CParameterBase::Now() - c.age);
        m_dataSet.GetPrimitiveParameter(1)->SetAvailable(c.known);
        // Both ways of asking are checked on the same state, so the printout and the description
        // cannot drift apart unnoticed.
        EXPECT_EQ(m_builder.ShowsDevicesValue(1), c.devices);
        EXPECT_EQ(Describe(1).GetAttribute(L"available"), c.devices ? L"1" : L"0");
    }
    EXPECT_FALSE(m_builder.ShowsDevicesValue(999)) << "no such value";
}

TEST_F(ControlDataTest, AValueOfTheStoredSetIsAsItIsShownHoweverOld) {
    // Ten times the age limit of the online set, and marked unavailable below; offline neither
    // counts.
    m_dataSet.GetParameter(1)->SetChangeTime(CParameterBase::Now() - 100000);
    m_dataSet.GetPrimitiveParameter(1)->SetAvailable(false);
    EXPECT_TRUE(m_builder.ShowsDevicesValue(1));
    EXPECT_EQ(Describe(1).GetAttribute(L"available"), L"1");
}

} // namespace
