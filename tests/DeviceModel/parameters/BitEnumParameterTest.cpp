/*
 * Checks the bit enumeration parameters of 8, 16, 24 and 32 bits: text entry, stored bytes, the
 * table of bits and the default value. Text is limited by the width alone, while the bit table
 * only supplies label, help and status for a mask. The fixture base creates the parameters, and
 * the tests reach the stored value through the text call, the value wrapper or the raw bytes.
 */
#include "DeviceModel/parameters/BitEnumParameter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "DeviceModel/ParameterSetFixture.h"

namespace {

class BitEnumParameterTest : public test::ParameterSetFixture {
protected:
    BitEnumParameterTest() : ParameterSetFixture(L"OnlineParameters", true) {}

    // Builds the name from the id, so distinct ids give distinct names when one test adds several
    // parameters.
    template <class P> P& Add(std::int32_t id) {
        return AddParameter<P>(id, L"bits_" + std::to_wstring(id), false);
    }
};

TEST_F(BitEnumParameterTest, AnyNumberOfTheWidthIsAcceptedWhateverBitsAreListed) {
    // Each row has its own parameter, so the bytes expected after a refused text are the initial
    // zeros and not the value of an earlier row.
    struct Case {
        CBitEnumParameter* parameter;
        std::int32_t valueType;
        std::wstring text;
        const wchar_t* error; // null: accepted
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {&Add<CBitEnum8Parameter>(1), EBitEnum8, L"255", nullptr, {0xFF}},
        {&Add<CBitEnum8Parameter>(2), EBitEnum8, L"256", L"##ENUMPARAMETER_INVALID_VALUE", {0x00}},
        {&Add<CBitEnum8Parameter>(3), EBitEnum8, L"", L"##ENUMPARAMETER_EMPTY_STRING", {0x00}},
        {&Add<CBitEnum16Parameter>(4), EBitEnum16, L"65535", nullptr, {0xFF, 0xFF}},
        {&Add<CBitEnum16Parameter>(5), EBitEnum16, L"-1", L"##ENUMPARAMETER_INVALID_VALUE", {0x00, 0x00}},
        {&Add<CBitEnum24Parameter>(6), EBitEnum24, L"8388609", nullptr, {0x01, 0x00, 0x80}},
        {&Add<CBitEnum24Parameter>(7), EBitEnum24, L"16777216", L"##ENUMPARAMETER_INVALID_VALUE", {0, 0, 0}},
        {&Add<CBitEnum32Parameter>(8), EBitEnum32, L"4294967295", nullptr, {0xFF, 0xFF, 0xFF, 0xFF}},
        {&Add<CBitEnum32Parameter>(9),
         EBitEnum32,
         L"4294967296",
         L"##ENUMPARAMETER_INVALID_VALUE",
         {0, 0, 0, 0}},
        // The C rule would negate after blanks and set every bit; the parser would stop at U+0000.
        {&Add<CBitEnum32Parameter>(10), EBitEnum32, L" -1", L"##ENUMPARAMETER_INVALID_VALUE", {0, 0, 0, 0}},
        {&Add<CBitEnum32Parameter>(11),
         EBitEnum32,
         L"\t-4294967295",
         L"##ENUMPARAMETER_INVALID_VALUE",
         {0, 0, 0, 0}},
        {&Add<CBitEnum16Parameter>(12), EBitEnum16, L" -1", L"##ENUMPARAMETER_INVALID_VALUE", {0, 0}},
        {&Add<CBitEnum32Parameter>(13),
         EBitEnum32,
         std::wstring(L"1\0"
                      L"2",
                      3),
         L"##ENUMPARAMETER_INVALID_VALUE",
         {0, 0, 0, 0}},
        {&Add<CBitEnum32Parameter>(14), EBitEnum32, L" +3", nullptr, {3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.valueType << " text '" << c.text << "'");
        // Only the two lowest bits are listed, yet 255 must be accepted although it sets six more.
        c.parameter->AddBit(0x01, L"bit0_Label", L"");
        c.parameter->AddBit(0x02, L"bit1_Label", L"");
        EXPECT_EQ(c.valueType, c.parameter->GetValueType());
        std::wstring error;
        // A null error means acceptance, and then the error text must stay empty.
        EXPECT_EQ(c.error == nullptr, c.parameter->SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(c.error ? c.error : L"", error);
        EXPECT_EQ(c.bytes, StoredBytes(*c.parameter));
        // The value state stays 0 after accepted and refused texts alike, for the 8-bit type too.
        EXPECT_EQ(0, c.parameter->GetValueState());
    }
}

TEST_F(BitEnumParameterTest, BitsAreFoundByTheirWholeMask) {
    auto& parameter = Add<CBitEnum8Parameter>(1);
    parameter.AddBit(0x01, L"PV_out_of_limits", L"pv_Help");
    parameter.AddBit(0x02, L"SV_out_of_limits", L"");
    parameter.AddBit(0x80, L"device_malfunction", L"");
    parameter.SetBitStatus(0x80, 2);
    parameter.SetBitStatus(0x01, 1);
    parameter.SetBitStatus(0x40, 1); // no such bit: nothing changes

    EXPECT_EQ(3u, parameter.GetBitCount());
    EXPECT_EQ(L"PV_out_of_limits", parameter.GetBitLabel(0x01));
    EXPECT_EQ(L"pv_Help", parameter.GetBitHelp(0x01));
    // 0x03 combines two listed bits but is no entry itself, so it is unknown; masks are compared
    // whole, not bit by bit.
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetBitLabel(0x03));
    EXPECT_EQ(L"UNKNOWN_VALUE", parameter.GetBitHelp(0x40));
    EXPECT_EQ(1, parameter.GetBitStatus(0x01));
    EXPECT_EQ(0, parameter.GetBitStatus(0x02));
    EXPECT_EQ(2, parameter.GetBitStatus(0x80));
    // An unlisted mask reports 2, the same number as 0x80 after its status was set, so the status
    // alone does not tell whether a bit exists.
    EXPECT_EQ(2, parameter.GetBitStatus(0x40));

    // Positions count from 0 in the order of adding. Past the end, GetBitValueAt throws while
    // GetBitAt returns false.
    EXPECT_EQ(0x80u, parameter.GetBitValueAt(2));
    EXPECT_THROW(parameter.GetBitValueAt(3), std::runtime_error);
    std::uint8_t mask = 0;
    EXPECT_TRUE(parameter.GetBitAt(1, mask));
    EXPECT_EQ(0x02, mask);
    EXPECT_FALSE(parameter.GetBitAt(3, mask));

    parameter.ClearBits();
    EXPECT_EQ(0u, parameter.GetBitCount());
}

TEST_F(BitEnumParameterTest, DefaultValueIsTheDefaultOrZero) {
    auto& parameter = Add<CBitEnum16Parameter>(1);
    // Starts from a nonzero value; otherwise the reset to 0 without a default could not be seen.
    parameter.GetValueWrapper()->SetUInt16(0x0505);
    parameter.ApplyDefaultValue();
    EXPECT_EQ(0, parameter.GetValueWrapper()->GetUInt16());
    parameter.SetDefaultValue(0x8001);
    parameter.ApplyDefaultValue();
    EXPECT_EQ(0x8001, parameter.GetValueWrapper()->GetUInt16());
    // 0x8001 has its top bit set and must show as 32768 + 1, not as a negative number.
    EXPECT_EQ(L"32769", parameter.GetEngineeringValue());
}

} // namespace
