/*
 * Checks enumeration parameters of 8, 16, 24 and 32 bits. A text must parse as a whole, fit the
 * width and match a value in the list of possible values before it is stored and announced to the
 * evaluation. The list also supplies labels, help texts and, where no default is set, the default
 * value. Entries therefore have to be added before a text is set, and their order matters because
 * lookups take the first match.
 */
#include "DeviceModel/parameters/EnumParameter.h"

#include <gtest/gtest.h>

#include <vector>

#include "DeviceModel/ParameterSetFixture.h"

namespace {

class EnumParameterTest : public test::ParameterSetFixture {
protected:
    // The id becomes part of the name, so one test can hold several parameters under different
    // names.
    template <class P> P& Add(std::int32_t id) {
        return AddParameter<P>(id, L"enum_" + std::to_wstring(id), true);
    }
};

TEST_F(EnumParameterTest, TextsAreAcceptedOnlyForDefinedValuesOfTheWidth) {
    auto& parameter = Add<CEnum8Parameter>(1);
    parameter.AddPossibleValue(1, L"one_Label", L"");
    parameter.AddPossibleValue(2, L"two_Label", L"two_Help");
    // The rows share one parameter, so the stored byte is the value after all rows so far: refused
    // texts leave the 2 of the first row in place.
    struct Case {
        const wchar_t* text;
        const wchar_t* error; // null: accepted
        BYTE stored;
    };
    const Case cases[] = {
        {L"2", nullptr, 2},
        {L"3", L"##ENUMPARAMETER_VALUE_NOT_DEFINED", 2},
        {L"256", L"##ENUMPARAMETER_INVALID_VALUE", 2},
        {L"-1", L"##ENUMPARAMETER_INVALID_VALUE", 2},
        {L"0x10", L"##ENUMPARAMETER_INVALID_VALUE", 2},
        {L"1a", L"##ENUMPARAMETER_INVALID_VALUE", 2},
        {L"1 1", L"##ENUMPARAMETER_INVALID_VALUE", 2},
        {L"", L"##ENUMPARAMETER_EMPTY_STRING", 2},
        {L" 1\t", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        std::wstring error;
        EXPECT_EQ(c.error == nullptr, parameter.SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(c.error ? c.error : L"", error);
        EXPECT_EQ(std::vector<BYTE>{c.stored}, StoredBytes(parameter));
    }
    // Two of the nine texts were accepted and each changed the value, 0 to 2 and 2 to 1. Refused
    // texts announce nothing.
    EXPECT_EQ(2, m_changes);
    // Set from text, an 8-bit enumeration is not read again as a related parameter.
    EXPECT_EQ(CPrimitiveParameter::kValueStateTextWritten, parameter.GetValueState());
}

TEST_F(EnumParameterTest, EveryWidthParsesStoresAndShowsItsValue) {
    struct Case {
        CEnumParameter* parameter;
        std::int32_t valueType;
        std::uint32_t entry;
        const wchar_t* text;
        std::vector<BYTE> bytes;
    };
    // The bytes are expected low byte first: 4660 is 0x1234 and is stored as 0x34, 0x12. The
    // 24-bit and 32-bit rows use the largest value of their width.
    const Case cases[] = {
        {&Add<CEnum8Parameter>(1), EEnum8, 188, L"188", {0xBC}},
        {&Add<CEnum16Parameter>(2), EEnum16, 0x1234, L"4660", {0x34, 0x12}},
        {&Add<CEnum24Parameter>(3), EEnum24, 0xFFFFFF, L"16777215", {0xFF, 0xFF, 0xFF}},
        {&Add<CEnum32Parameter>(4), EEnum32, 0xFFFFFFFF, L"4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.valueType);
        // Without this entry the text would be refused as not defined, even though it fits the
        // width.
        c.parameter->AddPossibleValue(c.entry, L"entry_Label", L"entry_Help");
        EXPECT_EQ(c.valueType, c.parameter->GetValueType());
        EXPECT_EQ(c.bytes.size(), c.parameter->GetValueSize());
        std::wstring error;
        ASSERT_TRUE(c.parameter->SetFromEngineeringValue(c.text, error)) << error;
        EXPECT_EQ(c.bytes, StoredBytes(*c.parameter));
        // The engineering value is the number, never its label.
        EXPECT_EQ(c.text, c.parameter->GetEngineeringValue());
        EXPECT_EQ(L"entry_Label", c.parameter->GetValueLabel());
        EXPECT_EQ(L"entry_Help", c.parameter->GetValueHelp());
        // Only the 8-bit type records that its value came from text; the wider ones stay at 0.
        EXPECT_EQ(c.valueType == EEnum8 ? 1 : 0, c.parameter->GetValueState());
    }
}

TEST_F(EnumParameterTest, NoTextIsTakenForAnotherValue) {
    auto& parameter = Add<CEnum32Parameter>(1);
    // The entries are the very values a lenient parser would produce: -1 wraps to 0xFFFFFFFF, and
    // a text cut at U+0000 gives 12 or 1. As all three are defined, such a misreading would be
    // accepted and the test would notice.
    parameter.AddPossibleValue(0xFFFFFFFF, L"all_Label", L"");
    parameter.AddPossibleValue(1, L"one_Label", L"");
    parameter.AddPossibleValue(12, L"twelve_Label", L"");
    // " -1" would be negated into 4294967295 by the C rule; "1\0 2" parsed up to the U+0000.
    for (const std::wstring& text : {std::wstring(L" -1"), std::wstring(L"\n-1"),
                                     std::wstring(L"12\0"
                                                  L"x",
                                                  4),
                                     std::wstring(L"1\0"
                                                  L"2",
                                                  3)}) {
        std::wstring error;
        EXPECT_FALSE(parameter.SetFromEngineeringValue(text, error)) << text.size();
        EXPECT_EQ(L"##ENUMPARAMETER_INVALID_VALUE", error);
        EXPECT_EQ(0u, parameter.GetValueWrapper()->GetUInt32());
    }
    std::wstring error;
    EXPECT_TRUE(parameter.SetFromEngineeringValue(L" 4294967295", error));
    // Of the five texts only the last changed the value. Its leading blank is allowed because no
    // sign follows.
    EXPECT_EQ(1, m_changes);
}

TEST_F(EnumParameterTest, WrapperRefusalsBecomeInvalidValue) {
    auto& parameter = Add<CEnum24Parameter>(1);
    // 16777216 is one above the 24-bit maximum. Since it is listed, the refusal cannot come from a
    // missing entry and has to be reported as an invalid value.
    parameter.AddPossibleValue(16777216, L"too_wide", L"");
    std::wstring error;
    EXPECT_FALSE(parameter.SetFromEngineeringValue(L"16777216", error));
    EXPECT_EQ(L"##ENUMPARAMETER_INVALID_VALUE", error);
    EXPECT_EQ(0u, parameter.GetValueWrapper()->GetUInt32());
    EXPECT_EQ(0, m_changes);
}

TEST_F(EnumParameterTest, LookupsTakeTheFirstEntryAndKnowUnknownValues) {
    auto& parameter = Add<CEnum16Parameter>(1);
    parameter.AddPossibleValue(7, L"first_Label", L"first_Help");
    parameter.AddPossibleValue(300, L"wide_Label", L"");
    parameter.AddPossibleValue(7, L"second_Label", L"second_Help");
    EXPECT_EQ(3u, parameter.GetPossibleValueCount());
    EXPECT_EQ(L"first_Label", parameter.GetLabelForValue(7));
    EXPECT_EQ(L"first_Help", parameter.GetHelpForValue(7));
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetLabelForValue(8));
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetHelpForValue(8));
    EXPECT_TRUE(parameter.IsValueDefined(300));
    // 300 + 65536 has the same low 16 bits as 300. It is not defined, so the comparison uses the
    // full number and not one cut to the parameter's width.
    EXPECT_FALSE(parameter.IsValueDefined(300 + 0x10000));

    // Current value without entry: unknown label, index 0.
    parameter.GetValueWrapper()->SetUInt16(9);
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetValueLabel());
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetValueHelp());
    // 0 is also the position of the first entry, so this index alone does not prove that the
    // current value is listed.
    EXPECT_EQ(0u, parameter.GetCurrentIndex());
    parameter.GetValueWrapper()->SetUInt16(300);
    EXPECT_EQ(1u, parameter.GetCurrentIndex());

    std::uint8_t narrow = 0;
    std::uint32_t wide = 0;
    EXPECT_TRUE(parameter.GetValueAt(1, narrow));
    // 300 is 0x12C, so the 8-bit output receives 0x2C, which is 44. The call still returns true.
    EXPECT_EQ(300 & 0xFF, narrow); // truncated to the out width
    EXPECT_TRUE(parameter.GetValueAt(2, wide));
    // The second entry for 7 keeps its own position even though lookups by value never reach it.
    EXPECT_EQ(7u, wide);
    EXPECT_FALSE(parameter.GetValueAt(3, wide));

    parameter.ClearPossibleValues();
    EXPECT_EQ(0u, parameter.GetPossibleValueCount());
    // The stored value is still 300, but its label went with the list.
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetValueLabel());
}

TEST_F(EnumParameterTest, DefaultValueComesFromTheDefaultOrTheFirstEntry) {
    auto& empty = Add<CEnum8Parameter>(1);
    // With neither a default nor an entry there is nothing to apply, and the value is left alone.
    empty.ApplyDefaultValue();
    EXPECT_EQ(0, m_changes); // nothing written

    auto& firstEntry = Add<CEnum8Parameter>(2);
    firstEntry.AddPossibleValue(5, L"five", L"");
    firstEntry.AddPossibleValue(7, L"seven", L"");
    // No default is set, so the first entry added, 5, is used.
    firstEntry.ApplyDefaultValue();
    EXPECT_EQ(5, firstEntry.GetValueWrapper()->GetUInt8());

    auto& withDefault = Add<CEnum8Parameter>(3);
    withDefault.AddPossibleValue(5, L"five", L"");
    withDefault.AddPossibleValue(7, L"seven", L"");
    // 0x107 is 263, and its low byte is 7. That differs from the first entry, 5, so the result
    // shows that the default takes precedence.
    withDefault.SetDefaultValue(0x107); // an 8-bit enumeration keeps the low byte
    withDefault.ApplyDefaultValue();
    EXPECT_EQ(7, withDefault.GetValueWrapper()->GetUInt8());
    EXPECT_EQ(0, withDefault.GetValueState()); // no text write
}

} // namespace
