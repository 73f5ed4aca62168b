// The attributes each kind of descriptor adds to the common ones.
#include "DescriptorTesting.h"

#include "ui/descriptors/EnumDescriptors.h"
#include "ui/descriptors/ValueArrayDescriptor.h"
#include "ui/descriptors/ValueDescriptors.h"

#include <stdexcept>

namespace {

using KindDescriptors = DescriptorTest;

// Make casts the factory's result with dynamic_cast, so a description that leads to another class
// arrives as null. Each ASSERT_NE therefore checks the mapping from kind to class and stops the
// test before the pointer is used.
TEST_F(KindDescriptors, TheBuildersDescriptionsAreReadByTheirKind) {
    auto* pressure = Make<CNumericParameterDescriptor>(0, StoredDescription("0-pressure.xml"));
    ASSERT_NE(pressure, nullptr);
    // Value and limits are compared as texts: "0.00" and "-1.00" keep the decimals of the
    // description instead of being turned into numbers and formatted again.
    EXPECT_EQ((std::vector<std::wstring>{pressure->GetLabel(), pressure->GetName(), pressure->GetValue(),
                                         pressure->GetTooltip(), pressure->GetMin(), pressure->GetMax()}),
              (std::vector<std::wstring>{L"Pressure", L"pv", L"0.00", L"##pv_Help", L"-1.00", L"2.50"}));
    EXPECT_EQ(pressure->GetValueType(), eFloat);
    // The builder writes the parameter type: a primitive parameter says so.
    EXPECT_EQ(pressure->GetParameterType(), ePrimitive);
    EXPECT_EQ(pressure->GetTimestamp(), (ParameterTimestamp{10, 20, 30, 0}));

    auto* tag = Make<CStringParameterDescriptor>(1, StoredDescription("1-tag.xml"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetStringLength(), 8);
    EXPECT_FALSE(tag->IsPackedAscii());

    auto* unit = Make<CEnumParameterDescriptor>(2, StoredDescription("2-unit.xml"));
    ASSERT_NE(unit, nullptr);
    // The stored 0 has no entry: it comes as a choice of its own, selected.
    EXPECT_EQ(
        unit->GetChoices(),
        (std::vector<EnumChoice>{{L"##bar", L"", 7}, {L"##kPa", L"", 12}, {L"##UNKNOWN_VALUE (0)", L"", 0}}));
    // The index is a position in the list, not a tag. The tags 7 and 12 take positions 0 and 1, so
    // the choice added for the stored 0 stands at 2.
    EXPECT_EQ(unit->GetCurrentIndex(), 2);

    auto* flags = Make<CBitEnumParameterDescriptor>(3, StoredDescription("3-flags.xml"));
    ASSERT_NE(flags, nullptr);
    // The third field is the mask of the bit, not its position: 1, 2 and 4 stand for the bits 0, 1
    // and 2. A missing tooltip reads as an empty text.
    EXPECT_EQ(flags->GetBitEnumerators(),
              (std::vector<CBitEnumerator>{
                  {L"##ok_bit", L"", 1}, {L"##warn_bit", L"##warn_help", 2}, {L"##fail_bit", L"", 4}}));

    auto* date = Make<CDateParameterDescriptor>(6, StoredDescription("6-date.xml"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ((std::vector<int>{date->GetYear(), date->GetMonth(), date->GetDay()}),
              (std::vector<int>{2024, 3, 7}));

    // A group has no descriptor. The cast is to the common interface here, so null means the
    // factory itself returned nothing, not that the class was a different one.
    EXPECT_EQ(Make<IParameterDescription>(5, StoredDescription("5-group.xml")), nullptr);
}

TEST_F(KindDescriptors, NumbersKeepTheirRangeTextsAndKnowTheirSize) {
    auto* ranged = Make<CNumericParameterDescriptor>(0, Described(L"valueType='EFloat' min='0' max='100.5'"));
    EXPECT_EQ(ranged->GetMin(), L"0");
    EXPECT_EQ(ranged->GetMax(), L"100.5");
    // A limit that the description leaves out is an empty text, which keeps it apart from a real
    // limit of "0".
    EXPECT_EQ(Make<CNumericParameterDescriptor>(0, Described(L""))->GetMax(), L"");
    // The size is the number of bytes that the value type takes. Types without a size here, such
    // as EEnum8 and EUInt64, answer -1, so callers must check for it before they use the size as a
    // length.
    const std::pair<const wchar_t*, LONG> sizes[] = {
        {L"EUInt8", 1},  {L"EInt16", 2},  {L"EInt24", 3},  {L"EFloat", 4},
        {L"EUInt32", 4}, {L"EDouble", 8}, {L"EEnum8", -1}, {L"EUInt64", -1},
    };
    for (const auto& [type, size] : sizes)
        EXPECT_EQ(Make<CNumericParameterDescriptor>(0, Described(L"valueType='" + std::wstring(type) + L"'"))
                      ->GetValueSize(),
                  size)
            << type;
}

TEST_F(KindDescriptors, StringsKnowTheirLengthAndWhetherTheyArePacked) {
    struct Case {
        const wchar_t* attributes;
        bool packed;
        LONG length;
    };
    // The whole length text must be a number that fits into a LONG. "8x" is refused although it
    // starts with a digit, and 4294967296 is 2 to the power of 32, which would wrap to 0 in 32
    // bits. Both give -1, as a missing length does. Packing depends on the value type alone, so
    // the last row is packed even without a length.
    const Case cases[] = {
        {L"valueType='EPackedAscii' stringLength='8'", true, 8},
        {L"valueType='EAscii' stringLength='32'", false, 32},
        {L"valueType='EAscii' stringLength='8x'", false, -1},
        {L"valueType='EAscii' stringLength='4294967296'", false, -1},
        {L"valueType='EPackedAscii'", true, -1},
    };
    for (const Case& c : cases) {
        auto* made = Make<CStringParameterDescriptor>(1, Described(c.attributes));
        ASSERT_NE(made, nullptr) << c.attributes;
        EXPECT_EQ(made->IsPackedAscii(), c.packed) << c.attributes;
        EXPECT_EQ(made->GetStringLength(), c.length) << c.attributes;
    }
}

TEST_F(KindDescriptors, DatesAndTimesAreReadByTheRuleOfTheirValueType) {
    struct Case {
        const wchar_t* type;
        const wchar_t* value;
        // year, month, day, hour, minute, second, number 1, number 2, field 8, field 9, time value
        std::vector<std::int64_t> parts;
    };
    // Each value type fills only its own parts and leaves the others at 0. EDate wants dashes and
    // takes the year as written, so "24" stays 24 and is not moved into a century. In the
    // EFFDateAndTime row the 250 after the dot goes to number 1, and the trailing "1 0" to the
    // fields 8 and 9. Without these endings nothing is read at all, not even the date.
    // EFFTimeValue is more lenient: it takes the leading number, so "42s" gives 42 and "soon"
    // gives 0.
    const Case cases[] = {
        {L"EDate", L"2024-02-29", {2024, 2, 29, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"EDate", L"24-2-29", {24, 2, 29, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"EDate", L"2024/02/29", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"EDate", L"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"ETime", L"1500-3", {0, 0, 0, 0, 0, 0, 1500, 3, 0, 0, 0}},
        {L"EFFDuration", L"1500-3", {0, 0, 0, 0, 0, 0, 1500, 3, 0, 0, 0}},
        {L"EFFDuration", L"1500:3", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"EFFDateAndTime", L"2024-02-29 13:45:10.250 1 0", {2024, 2, 29, 13, 45, 10, 250, 0, 1, 0, 0}},
        {L"EFFDateAndTime", L"2024-02-29 13:45:10", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {L"EFFTimeValue", L"-123456789012", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -123456789012}},
        {L"EFFTimeValue", L"42s", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42}},
        {L"EFFTimeValue", L"soon", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto* made = Make<CDateOrTimeParameterDescriptor>(
            6, Described(L"valueType='" + std::wstring(c.type) + L"' value='" + c.value + L"'"));
        ASSERT_NE(made, nullptr) << c.type << " " << c.value;
        // The order must match that of Case::parts. The elements are 64 bits wide because the time
        // value -123456789012 does not fit into 32.
        const std::vector<std::int64_t> read = {
            made->GetYear(),   made->GetMonth(),  made->GetDay(),         made->GetHour(),
            made->GetMinute(), made->GetSecond(), made->GetTimeNumber1(), made->GetTimeNumber2(),
            made->GetField8(), made->GetField9(), made->GetTimeValue()};
        EXPECT_EQ(read, c.parts) << c.type << " " << c.value;
    }
    // Beyond the shared base class used above, EDate and EFFDuration must also give their own
    // derived classes.
    EXPECT_NE(Make<CDateParameterDescriptor>(6, Described(L"valueType='EDate'")), nullptr);
    EXPECT_NE(Make<CFFDurationParameterDescriptor>(6, Described(L"valueType='EFFDuration'")), nullptr);

    // A refresh reads by the new value type; a value that does not fit keeps the parts.
    Describe(50, 6, Described(L"valueType='EDate' value='2024-02-29'"));
    // Id 50 lies below the ids that Make hands out from 1001 on, so they cannot collide. The
    // pointer stays usable through the refreshes below because the factory keeps one object per
    // id, which is why the results of the later requests are dropped.
    auto* date = dynamic_cast<CDateOrTimeParameterDescriptor*>(factory->GetParameterDescription(2, 50));
    ASSERT_NE(date, nullptr);
    // Dots instead of dashes do not fit EDate. A new descriptor would show zeros for such a value,
    // but this one still holds the parts of its last good read.
    Describe(50, 6, Described(L"valueType='EDate' value='29.02.2024'"));
    factory->GetParameterDescription(2, 50);
    EXPECT_EQ(date->GetYear(), 2024);
    // ETime writes the two time numbers and does not clear the date, so 7 appears next to the year
    // 2024 from the first read.
    Describe(50, 6, Described(L"valueType='ETime' value='7-8'"));
    factory->GetParameterDescription(2, 50);
    EXPECT_EQ(date->GetTimeNumber1(), 7);
    EXPECT_EQ(date->GetYear(), 2024);
}

// Two choices with the tags 0 and 1, of which only the second has a tooltip. The tests below rely
// on the tags being equal to the positions.
constexpr wchar_t kChoices[] =
    L"<ChoiceCollection><Choice caption='Off' tag='0'/><Choice caption='On' tag='1' tooltip='Runs'/>"
    L"</ChoiceCollection>";

TEST_F(KindDescriptors, EnumerationsListTheirChoicesAndLookThemUp) {
    auto* choices = Make<CEnumParameterDescriptor>(2, Described(L"value='1' valueType='EEnum8'", kChoices));
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->GetChoices(), (std::vector<EnumChoice>{{L"Off", L"", 0}, {L"On", L"Runs", 1}}));
    // The captions are keyed by tag. This check must come before the lookup of tag 7 below, which
    // changes the map.
    EXPECT_EQ(choices->GetCaptions(), (std::map<ULONG, std::wstring>{{0, L"Off"}, {1, L"On"}}));
    EXPECT_EQ(choices->GetCurrentIndex(), 1);
    EXPECT_EQ(choices->GetCurrentCaption(), L"On");
    EXPECT_EQ(choices->GetCaption(7), L"");
    // Looking up the unknown tag 7 left an entry with an empty caption behind, so the map has
    // grown from two entries to three.
    EXPECT_EQ(choices->GetCaptions().size(), 3u);
    EXPECT_NE(choices->GetDescriptionText().find(L"ChoiceCollection"), std::wstring::npos);

    struct Case {
        std::wstring children;
        std::wstring value;
        std::vector<EnumChoice> read;
        LONG index;
    };
    // The index falls back to 0 when no choice has the value, as with 7 in the first row, and no
    // extra choice is added there. Of two equal tags the first gives the index. A tag that is no
    // number ends the reading: after "1x" the valid choice C is lost too, and only A remains.
    // Without choices even the value "x" gives index 0.
    const Case cases[] = {
        {kChoices, L"7", {{L"Off", L"", 0}, {L"On", L"Runs", 1}}, 0},
        {L"<ChoiceCollection><Choice caption='A' tag='3'/><Choice caption='B' tag='3'/></ChoiceCollection>",
         L"3",
         {{L"A", L"", 3}, {L"B", L"", 3}},
         0},
        {L"<ChoiceCollection><Choice caption='A' tag='0'/><Choice caption='B' tag='1x'/>"
         L"<Choice caption='C' tag='2'/></ChoiceCollection>",
         L"0",
         {{L"A", L"", 0}},
         0},
        {L"", L"x", {}, 0},
    };
    for (const Case& c : cases) {
        auto* made = Make<CEnumParameterDescriptor>(2, Described(L"value='" + c.value + L"'", c.children));
        ASSERT_NE(made, nullptr) << c.children;
        EXPECT_EQ(made->GetChoices(), c.read) << c.children;
        EXPECT_EQ(made->GetCurrentIndex(), c.index) << c.children;
    }
    auto* twice = Make<CEnumParameterDescriptor>(
        2, Described(L"value='3'", L"<ChoiceCollection><Choice caption='A' tag='3'/><Choice caption='B' "
                                   L"tag='3'/></ChoiceCollection>"));
    // Equal tags resolve differently by caption than by index: the later entry replaces the
    // earlier one in the caption map, so tag 3 reads "B", while the index of the same list points
    // to "A".
    EXPECT_EQ(twice->GetCaption(3), L"B");
    // The value "x" gave index 0 in the table above, where there was no choice to compare it with.
    // With choices present it raises an error instead.
    EXPECT_THROW(Make<CEnumParameterDescriptor>(2, Described(L"value='x'", kChoices))->GetCurrentIndex(),
                 std::runtime_error);
}

TEST_F(KindDescriptors, BitEnumerationsListTheirBitsAndRefuseAValueThatIsNoNumber) {
    // 2147483648 is bit 31, the highest of a 32-bit mask. It is too large for a signed LONG, so
    // this entry fails if the masks are ever read as signed numbers. The status attribute of the
    // first bit does not show up in the enumerator.
    auto* bits = Make<CBitEnumParameterDescriptor>(
        3,
        Described(L"value='5'", L"<BitEnumeratorList><BitEnumerator label='Alarm' value='1' status='error'/>"
                                L"<BitEnumerator label='Top' value='2147483648' tooltip='Bit 31'/>"
                                L"</BitEnumeratorList>"));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->GetBitEnumerators(),
              (std::vector<CBitEnumerator>{{L"Alarm", L"", 1}, {L"Top", L"Bit 31", 0x80000000}}));
    EXPECT_EQ(bits->GetBitLabel(0x80000000), L"Top");
    EXPECT_EQ(bits->GetBitTooltip(4), L"");
    // The lookup of the undefined bit 4 added an empty tooltip to the map, which makes three
    // entries from two bits. The check depends on that call coming first.
    EXPECT_EQ(bits->GetBitTooltips().size(), 3u);
    // The message is compared as well, so EXPECT_THROW is not enough. The error already comes
    // while the descriptor is made, since no method of it is called here.
    try {
        Make<CBitEnumParameterDescriptor>(
            3,
            Described(L"", L"<BitEnumeratorList><BitEnumerator label='A' value='x1'/></BitEnumeratorList>"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Input format is not valid");
    }
}

// Three elements of two bytes each, so a text for the whole array needs 3 * 2 * 2 = 12 hex digits.
// Only the first element has a description.
constexpr wchar_t kArray[] =
    L"<FFValueArray elementType='OctetString' valueType='EFFOctet'><ArrayElement index='0' value='0A1B' "
    L"description='first'/><ArrayElement index='1' value='2C3D'/><ArrayElement index='2' value='4E5F'/>"
    L"</FFValueArray>";

TEST_F(KindDescriptors, ValueArraysAreReadAndWrittenElementByElement) {
    // This is the first Make of the test, so the parameter gets the id 1001, and Make asks from
    // data source 2. Both numbers appear in every expected write below.
    auto* array = Make<CFFValueArrayParameterDescriptor>(7, Described(L"", kArray));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetElements().front(), (ValueArrayElement{L"0", L"0A1B", L"first"}));
    EXPECT_EQ(array->GetElementCount(), 3);
    EXPECT_EQ(array->GetElementType(), L"OctetString");
    EXPECT_EQ(array->GetArrayValueType(), L"EFFOctet");

    const BYTE bytes[] = {0x0A, 0x1B};
    struct Write {
        std::function<bool()> call;
        const wchar_t* sent; // null: refused without a call
    };
    // The sent text is the number of elements, then index, colon and hex bytes for each. The 12
    // digits "00112233aAbB" split into 0011, 2233 and AABB, with the letters turned to upper case.
    // Ten or fourteen digits do not fill the array exactly, and "G" is no hex digit, so these are
    // refused. The valid indexes are 0 to 2, which rules out 3 and -1. "FFF" leaves half a byte.
    const Write writes[] = {
        {[&] { return array->SetAllElementsFromHex(L"00112233aAbB"); }, L"3;0:0011;1:2233;2:AABB;"},
        {[&] { return array->SetAllElementsFromHex(L"0011223344"); }, nullptr},
        {[&] { return array->SetAllElementsFromHex(L"00112233445566"); }, nullptr},
        {[&] { return array->SetAllElementsFromHex(L"00112233445G"); }, nullptr},
        {[&] { return array->SetElement(3, bytes, 2); }, nullptr},
        {[&] { return array->SetElement(-1, bytes, 2); }, nullptr},
        {[&] { return array->SetElement(2, bytes, 2); }, L"1;2:0A1B;"},
        {[&] { return array->SetElementFromHex(1, L"FFFF"); }, L"1;1:FFFF;"},
        {[&] { return array->SetElementFromHex(1, L"FFF"); }, nullptr},
        {[&] {
             // Three indexes with only two blocks: the counts must agree, or the last index would
             // have no bytes to send.
             return array->SetElements({0, 1, 2}, {bytes, bytes}, 2);
         },
         nullptr},
        {[&] {
             // The length 1 applies to each block, so only 0A of the two bytes goes out. The
             // indexes are sent in the order given, 2 before 0, and are not sorted.
             return array->SetElements({2, 0}, {bytes, bytes}, 1);
         },
         L"2;2:0A;0:0A;"},
        {[&] { return array->SetAllElements(bytes, 2); }, L"3;0:0A1B;1:0A1B;2:0A1B;"},
    };
    for (const Write& w : writes) {
        // The number of calls is taken before each write. A refused write must leave it unchanged,
        // which proves that the check happens before the DTM is reached and not by its answer.
        const std::size_t before = dtm->CallsOf(L"SetEngineeringValue").size();
        EXPECT_EQ(w.call(), w.sent != nullptr) << (w.sent ? w.sent : L"refused");
        const auto sent = dtm->CallsOf(L"SetEngineeringValue");
        if (w.sent) {
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back(), std::wstring(L"SetEngineeringValue 2|1001|") + w.sent);
        } else {
            EXPECT_EQ(sent.size(), before);
        }
    }

    // Refreshed from another data source, it still writes to its own; a refusal answers false.
    descriptions[1001].text = Described(L"");
    factory->GetParameterDescription(1, 1001);
    // A description without an array empties the element list, but the element type from the
    // earlier read stays.
    EXPECT_EQ(array->GetElementCount(), 0);
    EXPECT_EQ(array->GetElementType(), L"OctetString");
    // With no elements there is nothing to write, so even the empty text is refused. Compare the
    // array of two elements without bytes below, which accepts it.
    EXPECT_FALSE(array->SetAllElementsFromHex(L""));
    descriptions[1001].text = Described(L"", kArray);
    factory->GetParameterDescription(1, 1001);
    fixtures::FakeDtmScript refusing;
    refusing.engineeringValueAnswer = L"Out of range";
    // The descriptor made further down is described through this script too, so it needs the same
    // lookup by id as the one of the fixture.
    refusing.parameterDescription = [this](LONG, LONG id) { return descriptions[id]; };
    dtm->Script(refusing);
    // This write is valid and does reach the DTM, as the next line shows. It answers false only
    // because the DTM replies with an error text.
    EXPECT_FALSE(array->SetElement(0, bytes, 2));
    EXPECT_EQ(dtm->CallsOf(L"SetEngineeringValue").back(), L"SetEngineeringValue 2|1001|1;0:0A1B;");
    // Without elements the text is just the count with its separator, so the format stays the same
    // for an empty write.
    EXPECT_EQ(CFFValueArrayParameterDescriptor::BuildValueText({}, {}, 0), L"0;");

    // Elements without bytes, null blocks and negative lengths send nothing that reads foreign memory.
    refusing.engineeringValueAnswer.clear();
    dtm->Script(refusing);
    // The second Make of the test, hence the id 1002. One element has an empty value and the other
    // none, and both count as elements of zero bytes.
    auto* empty = Make<CFFValueArrayParameterDescriptor>(
        7, Described(
               L"",
               L"<FFValueArray><ArrayElement index='0' value=''/><ArrayElement index='1'/></FFValueArray>"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->SetElement(0, nullptr, 2));
    EXPECT_FALSE(empty->SetElement(0, bytes, -1));
    // One byte is too many for two elements of zero bytes, whereas the empty text fits them
    // exactly and is sent with nothing after each colon.
    EXPECT_FALSE(empty->SetAllElementsFromHex(L"0A"));
    EXPECT_TRUE(empty->SetAllElementsFromHex(L""));
    EXPECT_EQ(dtm->CallsOf(L"SetEngineeringValue").back(), L"SetEngineeringValue 2|1002|2;0:;1:;");
    // A length of zero is valid and writes an empty element. Only a negative length, or a null
    // block with a positive one, is refused.
    EXPECT_TRUE(empty->SetElement(1, bytes, 0));
    EXPECT_EQ(dtm->CallsOf(L"SetEngineeringValue").back(), L"SetEngineeringValue 2|1002|1;1:;");
}

} // namespace
