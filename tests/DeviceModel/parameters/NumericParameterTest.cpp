/*
 * Checks numeric parameters from typed text to stored bytes and back. Make puts one parameter into
 * a new data set between two guard bytes and hooks in a counter for typed writes. A typed text is
 * parsed, converted to stored units by factor and offset, checked against the ranges and only then
 * written; reading scales the stored number and formats it. Tests that need a stored state no text
 * can produce, such as NaN, write through the value wrapper or the raw bytes instead. Factor,
 * offset, format and ranges belong to the options object, whose copying and defaults are checked
 * at the end.
 */
#include "DeviceModel/parameters/NumericParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "DeviceModel/ParameterTestDoubles.h"
#include "fixtures/NumberCases.h"
#include "framework/foundation/LanguageSupport.h"
#include "ui/text/Conversions.h"

namespace {

// Keys of the error texts. SetUp gives each a short text of its own, so comparing the message
// shows which fault was found.
constexpr wchar_t kOutOfRange[] = L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE";
constexpr wchar_t kInvalidFormat[] = L"EDMERROR_INVALID_NUMBER_FORMAT";
constexpr wchar_t kDecimalComma[] = L"EDMERROR_DECIMAL_COMMA";
constexpr wchar_t kTooSmall[] = L"EDMERROR_VALUE_TOO_SMALL";

// A data set holding one numeric parameter (id 2) between two guard bytes,
// with an evaluation entry that counts the typed writes reaching the data set.
class NumericParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetLanguageSupport().Clear();
        // The two placeholders receive the lower and the upper bound, as in "range 0..255".
        GetLanguageSupport().SetText(kOutOfRange, L"range %s..%s");
        GetLanguageSupport().SetText(kInvalidFormat, L"not a number");
        GetLanguageSupport().SetText(kDecimalComma, L"use the point");
        GetLanguageSupport().SetText(kTooSmall, L"too small");
    }
    // The texts outlive the fixture, so they are removed again for whichever test runs next in the
    // same process.
    void TearDown() override { GetLanguageSupport().Clear(); }

    // Creates the parameter as the factory does, with its display format.
    // Each call starts a new data set.
    CNumericParameter& Make(std::int32_t valueType) {
        // Replacing the data set destroys the earlier one with its parameter, so a reference from
        // a previous Make must not be used after this line.
        m_dataSet = std::make_unique<CVirtualMemory>(nullptr, nullptr, L"OfflineParameters", false);
        m_changes = 0;
        test::AddPlain<CUInt8ValueWrapper>(*m_dataSet, 1, EUInt8).SetUInt8(0xAA);
        auto parameter = Create(valueType);
        // Take the reference while the pointer still holds the object; the data set owns it after
        // the move.
        auto& made = *parameter;
        m_dataSet->AddParameter(std::move(parameter), 2);
        test::AddPlain<CUInt8ValueWrapper>(*m_dataSet, 3, EUInt8).SetUInt8(0xBB);
        // This relies on the order of the type codes: integers lie below EFloat, and the signed
        // ones lie between EUInt64 and EFloat. EInt8 thus gets "%d" and EUInt24 gets "%u", while
        // the floating types keep an empty format and show the default one.
        if (valueType < EFloat) {
            made.SetDisplayFormat(valueType > EUInt64 ? L"%d" : L"%u");
        }
        // The counter works on the fixture's own m_changes, so one accepted typed write leaves 1
        // there and a refused text leaves 0.
        made.AddEvaluation(std::make_unique<test::CountingEvaluation>(m_changes, m_received));
        return made;
    }

    // Uses m_dataSet, so Make must have created it first. EDouble has no case of its own and comes
    // through the default branch.
    std::unique_ptr<CNumericParameter> Create(std::int32_t valueType) {
        switch (valueType) {
        case EUInt8:
            return std::make_unique<CUInt8Parameter>(2, L"u8", m_dataSet.get());
        case EUInt16:
            return std::make_unique<CUInt16Parameter>(2, L"u16", m_dataSet.get());
        case EUInt24:
            return std::make_unique<CUInt24Parameter>(2, L"u24", m_dataSet.get());
        case EUInt32:
            return std::make_unique<CUInt32Parameter>(2, L"u32", m_dataSet.get());
        case EInt8:
            return std::make_unique<CInt8Parameter>(2, L"i8", m_dataSet.get());
        case EInt16:
            return std::make_unique<CInt16Parameter>(2, L"i16", m_dataSet.get());
        case EInt24:
            return std::make_unique<CInt24Parameter>(2, L"i24", m_dataSet.get());
        case EInt32:
            return std::make_unique<CInt32Parameter>(2, L"i32", m_dataSet.get());
        case EFloat:
            return std::make_unique<CFloatParameter>(2, L"float", m_dataSet.get());
        default:
            return std::make_unique<CDoubleParameter>(2, L"double", m_dataSet.get());
        }
    }

    // Returns a copy, so a snapshot taken before a write can be compared with the bytes after it.
    // The length follows the type, for example 3 bytes for EInt24.
    std::vector<BYTE> StoredBytes(CNumericParameter& parameter) {
        const BYTE* value = parameter.GetRawValue();
        return {value, value + parameter.GetValueSize()};
    }

    void ExpectGuardsIntact(CNumericParameter& parameter) {
        // The parameters lie one behind another in the order they were added: the lower guard at
        // offset 0, the value from offset 1, the upper guard right after it. For EInt24 that puts
        // 0xBB at offset 4. A write wider than the type would change it.
        const BYTE* data = m_dataSet->GetBuffer(false)->GetData();
        EXPECT_EQ(0xAA, data[0]);
        EXPECT_EQ(0xBB, data[1 + parameter.GetValueSize()]);
    }

    std::unique_ptr<CVirtualMemory> m_dataSet;
    int m_changes = 0;
    int m_received = 0;
};

// One round trip: the text typed in, the bytes it must leave, and the text read back.
struct TextCase {
    std::int32_t valueType;
    double factor; // 0: no options touched beyond the display format
    const wchar_t* text;
    std::vector<BYTE> bytes; // empty: the value stays zero
    const wchar_t* shown;    // engineering text afterwards, or the error text
};

TEST_F(NumericParameterTest, EngineeringTextBecomesStoredBytesAndBack) {
    // Bytes are little-endian, and negative integers are in two's complement: -56 is 256 - 56 =
    // 200, or 0xC8. With factor 100 the text 50 is stored as 0.5, the float pattern 0x3F000000,
    // and shown as 50.00 again. The last rows straddle the limit of the default format: 999999999
    // still has its two decimals, while 1000000001 turns into 1E+09 and loses digits only in the
    // text, not in the stored bytes.
    const TextCase cases[] = {
        {EUInt8, 0, L"200", {0xC8}, L"200"},
        {EUInt8, 0, L"12", {0x0C}, L"12"},
        {EUInt16, 0, L"65535", {0xFF, 0xFF}, L"65535"},
        {EUInt24, 0, L"16777215", {0xFF, 0xFF, 0xFF}, L"16777215"},
        {EUInt32, 0, L"4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, L"4294967295"},
        {EInt8, 0, L"-56", {0xC8}, L"-56"},
        {EInt8, 0, L"-128", {0x80}, L"-128"},
        {EInt16, 0, L"-2", {0xFE, 0xFF}, L"-2"},
        {EInt24, 0, L"-8388608", {0x00, 0x00, 0x80}, L"-8388608"},
        {EInt32, 0, L"-2147483648", {0x00, 0x00, 0x00, 0x80}, L"-2147483648"},
        {EFloat, 100.0, L"50", {0x00, 0x00, 0x00, 0x3F}, L"50.00"},
        {EFloat, 1.0, L"-1.5", {0x00, 0x00, 0xC0, 0xBF}, L"-1.50"},
        {EDouble, 0, L"12.5", {0, 0, 0, 0, 0, 0, 0x29, 0x40}, L"12.50"},
        {EDouble, 0, L"999999999", {0, 0, 0x80, 0xFF, 0x64, 0xCD, 0xCD, 0x41}, L"999999999.00"},
        {EDouble, 0, L"1000000001", {0, 0, 0x80, 0x00, 0x65, 0xCD, 0xCD, 0x41}, L"1E+09"},
        {EDouble, 0, L"-1000000001", {0, 0, 0x80, 0x00, 0x65, 0xCD, 0xCD, 0xC1}, L"-1E+09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.valueType << " text " << c.text);
        auto& parameter = Make(c.valueType);
        // Zero works as a marker here because it could not serve as a factor: the stored value is
        // the text divided by it.
        if (c.factor != 0) {
            parameter.SetFactor(c.factor);
        }
        // A preset text shows that success does not touch the error argument.
        std::wstring error = L"untouched";
        EXPECT_TRUE(parameter.SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(L"untouched", error);
        if (!c.bytes.empty()) {
            EXPECT_EQ(c.bytes, StoredBytes(parameter));
            EXPECT_EQ(1, m_changes);
        }
        EXPECT_EQ(c.shown, parameter.GetEngineeringValue());
        ExpectGuardsIntact(parameter);
    }
}

TEST_F(NumericParameterTest, RefusedTextsLeaveTheValueAndTellWhy) {
    struct Case {
        std::int32_t valueType;
        // The bounds are in stored units; without a pair the parameter keeps its natural range.
        std::optional<std::pair<double, double>> range;
        // A wstring rather than a pointer, because two of the texts contain a U+0000 and need
        // their length to keep what follows it.
        std::wstring text;
        const wchar_t* error;
    };
    // Range and form are told apart. For an unsigned type 300 is a number out of range, but -1 is
    // no number at all. A range wider than the type does not replace the type's own limits: 200 in
    // an EInt8 with range -1000..1000 is refused with -128..127. The literal with 12 and 34 is
    // split in two because "\034" would be read as one octal escape.
    const Case cases[] = {
        // Without a range the natural range of the type guards the stored width.
        {EInt8, std::nullopt, L"200", L"range -128..127"},
        {EInt8, std::nullopt, L"-129", L"range -128..127"},
        {EUInt8, std::nullopt, L"300", L"range 0..255"},
        {EUInt8, std::nullopt, L"-1", L"not a number"},
        {EUInt16, std::nullopt, L"65536", L"range 0..65535"},
        {EUInt24, std::nullopt, L"16777216", L"range 0..16777215"},
        {EUInt32, std::nullopt, L"-1", L"not a number"},
        {EInt24, std::nullopt, L"8388608", L"range -8388608..8388607"},
        {EInt32, std::nullopt, L"2147483648", L"range -2147483648..2147483647"},
        {EFloat, std::nullopt, L"1e39", L"range -3.4028235e+38..3.4028235e+38"},
        // A range wider than the type does not let a value wrap either.
        {EInt8, std::pair{-1000.0, 1000.0}, L"200", L"range -128..127"},
        {EUInt24, std::pair{0.0, 20000000.0}, L"20000000", L"range 0..16777215"},
        // The ranges themselves, in stored units.
        {EInt16, std::pair{-10.0, 10.0}, L"11", L"range -10..10"},
        {EFloat, std::pair{0.0, 1.0}, L"-0.5", L"range 0..1"},
        // Not a number.
        {EFloat, std::nullopt, L"", L"not a number"},
        {EFloat, std::nullopt, L"12.5 x", L"not a number"},
        {EInt32, std::nullopt, L"1,5", L"use the point"},
        {EUInt8, std::nullopt, L"abc", L"not a number"},
        // A whole number is typed whole: nothing is cut off, no blank inside passed over.
        {EUInt8, std::nullopt, L"12.9", L"not a number"},
        {EUInt8, std::nullopt, L"-0.5", L"not a number"},
        {EDouble, std::nullopt, L"  12 .5", L"not a number"},
        {EDouble, std::nullopt, L"1e999", L"range -1.7976931348623157e+308..1.7976931348623157e+308"},
        {EFloat, std::nullopt, L"nan", L"not a number"},
        {EDouble, std::pair{0.0, 1.0}, L"NaN", L"not a number"},
        {EInt16, std::nullopt, L" -nan", L"not a number"},
        // The parser would stop at the U+0000.
        {EInt32, std::nullopt,
         std::wstring(L"12\0"
                      L"34",
                      5),
         L"not a number"},
        {EDouble, std::nullopt, std::wstring(L"1.5\0x", 5), L"not a number"},
    };
    for (const auto& c : cases) {
        // c_str() ends at an embedded U+0000, which shortens only the trace; the parameter gets
        // the whole string.
        SCOPED_TRACE(testing::Message() << "type " << c.valueType << " text " << c.text.c_str());
        auto& parameter = Make(c.valueType);
        if (c.range) {
            parameter.AddRange(c.range->first, c.range->second);
        }
        // Taken after the range is added, so only the refused text could make a difference.
        const auto before = StoredBytes(parameter);
        std::wstring error;
        EXPECT_FALSE(parameter.SetFromEngineeringValue(c.text, error));
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(before, StoredBytes(parameter));
        // Unchanged bytes could also come from writing the old value again; the counter shows that
        // no typed write took place.
        EXPECT_EQ(0, m_changes);
        ExpectGuardsIntact(parameter);
    }
}

// The table of typed numbers through the DTM's typed write: a number of the
// type is stored, any other text is refused with the text of its fault and
// leaves the stored bytes as they were.
TEST_F(NumericParameterTest, TypedTextsFollowTheNumberRule) {
    // Links the number types of the shared table to parameter types. The signed 16-bit and both
    // 24-bit types have no entry.
    const struct {
        NumberType type;
        std::int32_t valueType;
    } types[] = {{NumberType::Float, EFloat}, {NumberType::Double, EDouble}, {NumberType::UInt8, EUInt8},
                 {NumberType::Int8, EInt8},   {NumberType::UInt16, EUInt16}, {NumberType::UInt32, EUInt32},
                 {NumberType::Int32, EInt32}};
    for (const test::NumberCase& c : test::TypedNumberCases()) {
        const auto type = std::find_if(std::begin(types), std::end(types),
                                       [&](const auto& known) { return known.type == c.type; });
        // A case of a number type without an entry above is passed over.
        if (type == std::end(types))
            continue;
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        auto& parameter = Make(type->valueType);
        const auto before = StoredBytes(parameter);
        std::wstring error;
        // Success is expected exactly when the table names no fault. The error text is printed on
        // a mismatch.
        EXPECT_EQ(parameter.SetFromEngineeringValue(c.text, error), c.fault == NumberFault::None) << error;
        switch (c.fault) {
        case NumberFault::None:
            // An EFloat holds the number rounded to float, so the expected value takes the same
            // rounding before it is widened again. Without that, a text such as 0.1 would differ
            // from its double in the last digits.
            EXPECT_EQ(parameter.GetEngineeringDouble(),
                      type->valueType == EFloat ? static_cast<double>(static_cast<float>(c.value)) : c.value);
            // An accepted number changes the bytes, so the checks for an untouched value after the
            // switch are skipped.
            continue;
        case NumberFault::DecimalComma:
            EXPECT_EQ(error, L"use the point");
            break;
        case NumberFault::Range:
            // Only the start is compared, because the bounds that follow depend on the type.
            EXPECT_EQ(error.rfind(L"range ", 0), 0u) << error;
            break;
        case NumberFault::TooSmall:
            EXPECT_EQ(error, L"too small");
            break;
        // An empty text has no message of its own and is reported like a malformed one.
        case NumberFault::Empty:
        case NumberFault::Format:
            EXPECT_EQ(error, L"not a number");
            break;
        }
        EXPECT_EQ(before, StoredBytes(parameter));
        EXPECT_EQ(0, m_changes);
    }
}

TEST_F(NumericParameterTest, FloatingTextsFollowTheDefaultFormatAndTheSpecialValues) {
    auto& parameter = Make(EFloat);
    // Writing through the wrapper goes around the text parser, which would refuse NaN.
    auto& wrapper = *parameter.GetValueWrapper();
    struct Case {
        float stored;
        const wchar_t* shown;
    };
    // The sign is dropped only when rounding leaves nothing but zeros: -0.001 becomes 0.00, but
    // -0.006 rounds to -0.01. The switch to exponents comes above 1e9, so 1e9 itself is still
    // written out and 2e9 is not. The two infinities have different texts.
    const Case cases[] = {
        {0.0f, L"0.00"},
        {-0.0f, L"0.00"},
        {-0.001f, L"0.00"}, // "-0.00" is never shown
        {-0.006f, L"-0.01"},
        {999999999.0f, L"1000000000.00"}, // the nearest float is 1e9, not above it
        {2e9f, L"2E+09"},
        {-2e9f, L"-2E+09"},
        {std::numeric_limits<float>::quiet_NaN(), L"-/-"},
        {std::numeric_limits<float>::infinity(), L">>>"},
        {-std::numeric_limits<float>::infinity(), L"-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored);
        wrapper.SetFloat(c.stored);
        EXPECT_EQ(c.shown, parameter.GetEngineeringValue());
    }
}

// Zero has no sign: a typed or scaled one is stored as plain zero, and one
// the device answers with its sign bit is shown as zero.
TEST_F(NumericParameterTest, AZeroIsStoredAndShownWithoutASign) {
    // The row with factor -1 and text 0 matters because 0 / -1 is -0.0: the sign arises from
    // scaling, not from the text, so it has to be removed after the division.
    const struct {
        std::int32_t valueType;
        double factor;
        const wchar_t* text; // typed; null: the device's -0 is stored as it came
    } cases[] = {
        {EFloat, 1.0, L"-0"},    {EFloat, -1.0, L"0"},   {EDouble, 1.0, L"-0.0"},
        {EDouble, 1.0, L"-0e5"}, {EFloat, 1.0, nullptr}, {EDouble, 1.0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.valueType << " factor " << c.factor << " text "
                                        << (c.text ? c.text : L"(device)"));
        auto& parameter = Make(c.valueType);
        parameter.SetFactor(c.factor);
        // Three decimals, so that a sign left over would be visible as -0.000.
        parameter.SetDisplayFormat(L"%.3f");
        if (c.text) {
            // From another value: a zero over a zero leaves the bytes as they are.
            std::wstring error;
            ASSERT_TRUE(parameter.SetFromEngineeringValue(L"5", error)) << error;
            ASSERT_TRUE(parameter.SetFromEngineeringValue(c.text, error)) << error;
            // signbit is needed because -0.0 compares equal to 0.0.
            EXPECT_FALSE(std::signbit(parameter.GetValueWrapper()->GetDouble()));
        } else {
            // The sign bit alone, little-endian, as the device's reply brings it.
            std::vector<BYTE> negativeZero(parameter.GetValueSize(), 0);
            // The sign is the top bit of the last byte: byte 3 of a float, byte 7 of a double.
            negativeZero.back() = 0x80;
            // The raw path stores what it is given, so the sign survives in the bytes and has to
            // be dropped when the text is made.
            parameter.SetRawValue(negativeZero);
            EXPECT_TRUE(std::signbit(parameter.GetValueWrapper()->GetDouble())) << "stored as answered";
        }
        EXPECT_EQ(parameter.GetEngineeringValue(), L"0.000");
        ExpectGuardsIntact(parameter);
    }
}

TEST_F(NumericParameterTest, DisplayFormatsChooseTheArgumentByTheirConversionLetter) {
    struct Case {
        std::int32_t valueType;
        const wchar_t* format;
        const wchar_t* text;
        const wchar_t* shown;
        const wchar_t* formatAfterwards;
    };
    // The conversion letter decides how the number is passed to the formatter, whatever its stored
    // type. A float under "%d" is cut towards zero, so -7.9 shows as -7, and an EUInt32 under "%d"
    // still shows 4294967295 rather than -1. Setting a format turns it into lower case, which is
    // why "%X" prints ff.
    const Case cases[] = {
        {EUInt8, L"%X", L"255", L"ff", L"%x"},
        {EUInt16, L"%04u", L"42", L"0042", L"%04u"},
        {EInt16, L"%+d", L"-7", L"-7", L"%+d"},
        {EInt16, L"%.1f mbar d", L"-7", L"-7.0 mbar d", L"%.1f mbar d"}, // f is tested before d
        {EUInt32, L"%d", L"4294967295", L"4294967295", L"%d"},
        {EFloat, L"%.3f", L"1.25", L"1.250", L"%.3f"},
        {EFloat, L"%G", L"1.25", L"1.25", L"%g"}, // a g conversion falls back to the default format
        {EFloat, L"%5.2g", L"1.25", L"1.25", L"%5.2g"},
        {EFloat, L"%d", L"-7.9", L"-7", L"%d"},
        {EFloat, L"%u", L"7.9", L"7", L"%u"},
        {EDouble, L"%e", L"1500", L"1.500000e+03", L"%e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.valueType << " format " << c.format);
        auto& parameter = Make(c.valueType);
        // Replaces the "%u" or "%d" that Make has set for the integer types.
        parameter.GetOptions().SetDisplayFormat(c.format);
        EXPECT_EQ(c.formatAfterwards, parameter.GetOptions().GetDisplayFormat()); // normalised when set
        std::wstring error;
        ASSERT_TRUE(parameter.SetFromEngineeringValue(c.text, error)) << error;
        EXPECT_EQ(c.shown, parameter.GetEngineeringValue());
        // Writing and reading a value leave the format as it was.
        EXPECT_EQ(c.formatAfterwards, parameter.GetOptions().GetDisplayFormat());
    }
}

TEST_F(NumericParameterTest, ScaledIntegersShowWithoutWrappingAndReadBackTheSameNumber) {
    struct Case {
        std::int32_t valueType;
        double factor;
        const wchar_t* format;
        std::uint32_t stored; // the raw 32-bit pattern
        const wchar_t* shown;
    };
    // The scaled number needs more than 32 bits: 4294967295 * 100 is 429496729500. The same
    // pattern 0x80000000 gives 214748364800 unsigned and -214748364800 signed. Lower-casing covers
    // the whole format, so the unit mA comes out as ma. In hexadecimal, -1 in an EInt32 has eight
    // digits, those of its stored width.
    const Case cases[] = {
        {EUInt32, 100.0, L"%u", 0xFFFFFFFF, L"429496729500"},
        {EUInt32, 100.0, L"%u mA", 0x80000000, L"214748364800 ma"},
        {EInt32, 100.0, L"%d", 0x80000000, L"-214748364800"},
        {EInt32, 100.0, L"%d", 0x7FFFFFFF, L"214748364700"},
        {EUInt24, 1000.0, L"%u", 0xFFFFFF, L"16777215000"},
        {EUInt32, 1.0, L"%x", 0xFFFFFFFF, L"ffffffff"},
        {EInt32, 1.0, L"%x", 0xFFFFFFFF, L"ffffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.valueType << " shown " << c.shown);
        auto& parameter = Make(c.valueType);
        parameter.SetFactor(c.factor);
        parameter.SetDisplayFormat(c.format);
        // No length is passed: the type decides how many bytes are read. On a little-endian host
        // the low bytes come first, so EUInt24 takes the three that hold 0xFFFFFF.
        parameter.GetValueWrapper()->SetRawData(reinterpret_cast<const BYTE*>(&c.stored));
        const auto stored = StoredBytes(parameter);
        EXPECT_EQ(c.shown, parameter.GetEngineeringValue());
        if (c.factor == 1.0) {
            continue; // a hexadecimal text is not read back
        }
        // Without this reset, a text that was not written at all would still find the expected
        // bytes. Four bytes cover the widest type in the table.
        parameter.GetValueWrapper()->SetRawData(std::vector<BYTE>(4, 0).data());
        std::wstring text = c.shown;
        // Cuts off the unit. Where there is no blank, find returns npos and substr keeps the whole
        // text.
        text = text.substr(0, text.find(L' '));
        std::wstring error;
        EXPECT_TRUE(parameter.SetFromEngineeringValue(text, error)) << error;
        // The division by the factor must come back to the exact integer, down to the last bit.
        EXPECT_EQ(stored, StoredBytes(parameter));
    }
    // The text of a bound is scaled like a value and must not wrap at 32 bits either.
    auto& bounded = Make(EUInt32);
    bounded.SetMinimum(0, 0);
    bounded.SetMaximum(4294967295.0, 0);
    bounded.SetFactor(100.0);
    EXPECT_EQ(L"429496729500", bounded.GetMaximumText());
}

TEST_F(NumericParameterTest, RangesAreInclusiveAndAnyOneSuffices) {
    auto& parameter = Make(EInt16);
    EXPECT_TRUE(parameter.IsInRange(-30000)); // no ranges: everything
    // The two ranges leave a gap, so 99 lies in neither. NaN is outside as well, because it
    // compares false with both ends of a range.
    parameter.AddRange(-10, 10);
    parameter.AddRange(100, 200);
    for (double inside : {-10.0, 10.0, 100.0, 200.0, 150.0}) {
        EXPECT_TRUE(parameter.IsInRange(inside)) << inside;
    }
    for (double outside : {-10.5, 11.0, 99.0, 201.0, std::nan("")}) {
        EXPECT_FALSE(parameter.IsInRange(outside)) << outside;
    }
    std::wstring error;
    // 150 lies only in the second range, which is enough for it to be accepted.
    EXPECT_TRUE(parameter.SetFromEngineeringValue(L"150", error));
    EXPECT_TRUE(parameter.IsValueInRange());
    // Only the first range speaks in the texts.
    EXPECT_EQ(L"range -10..10", parameter.GetOutOfRangeText());
    EXPECT_EQ(L"-10", parameter.GetMinimumText());
    EXPECT_EQ(L"10", parameter.GetMaximumText());

    // SetRange replaces the whole list and leaves the stored 150 alone, so the value is now out of
    // range until something else is written.
    parameter.SetRange(std::make_unique<CNumericRange>(0, 5));
    EXPECT_FALSE(parameter.IsValueInRange());
    std::wstring text;
    EXPECT_FALSE(parameter.ValidateValue(text));
    EXPECT_EQ(L"range 0..5", text);
}

TEST_F(NumericParameterTest, MinimumAndMaximumBuildTheFirstRange) {
    auto& parameter = Make(EUInt8);
    // The second argument is the position of the range. Position 0 is allowed while there is no
    // range yet and creates the first one.
    parameter.SetMinimum(0, 0);
    ASSERT_NE(nullptr, parameter.GetRanges());
    EXPECT_EQ(0.0, parameter.GetRanges()->GetMinimum());
    EXPECT_EQ(CNumericRange::kNoBound, parameter.GetRanges()->GetMaximum());
    EXPECT_EQ(L"0", parameter.GetMinimumText());
    EXPECT_EQ(L"255", parameter.GetMaximumText()); // no upper bound: the natural one
    // Both calls change the range that is already there: its open upper end becomes 100 and its
    // minimum goes from 0 to 5.
    parameter.SetMaximum(100, 0);
    parameter.SetMinimum(5, 0);
    EXPECT_EQ(L"5", parameter.GetMinimumText());
    EXPECT_EQ(L"100", parameter.GetMaximumText());
    // There is just one range, so position 1 is already past the end and throws rather than adding
    // a range.
    EXPECT_THROW(parameter.SetMaximum(1, 1), std::out_of_range);
    EXPECT_THROW(parameter.SetMinimum(1, 3), std::out_of_range);
}

TEST_F(NumericParameterTest, WithoutRangesTheNaturalRangeAnswers) {
    auto& integer = Make(EInt24);
    EXPECT_TRUE(integer.HasDefaultRange());
    // The limits of a signed 24-bit number, -2^23 and 2^23 - 1.
    EXPECT_EQ(L"range -8388608..8388607", integer.GetOutOfRangeText());
    EXPECT_EQ(L"-8388608", integer.GetMinimumText());
    EXPECT_EQ(L"8388607", integer.GetMaximumText());
    // A maximum without a range starts from the natural minimum.
    integer.SetMaximum(1000, 0);
    // SetMinimum on an empty list behaves differently: it leaves the other end at kNoBound instead
    // of filling in the natural limit.
    EXPECT_EQ(-8388608.0, integer.GetRanges()->GetMinimum());
    EXPECT_EQ(1000.0, integer.GetRanges()->GetMaximum());
    EXPECT_FALSE(integer.HasDefaultRange());
}

TEST_F(NumericParameterTest, DefaultRangeIsOneRangeEqualToTheNaturalOne) {
    auto& parameter = Make(EInt24);
    parameter.AddRange(-8388608, 8388607);
    EXPECT_TRUE(parameter.HasDefaultRange());
    // One range more is enough to lose the default state, even though 0..1 lies within the natural
    // range and excludes nothing new.
    parameter.AddRange(0, 1);
    EXPECT_FALSE(parameter.HasDefaultRange());
    // A single range that differs by one at one end does not count as the default either.
    parameter.SetRange(std::make_unique<CNumericRange>(-8388608, 8388606));
    EXPECT_FALSE(parameter.HasDefaultRange());
}

TEST_F(NumericParameterTest, FloatingNaturalBoundsAreShownInFull) {
    auto& parameter = Make(EFloat);
    // These 17 digits give back the exact double. The short form 3.4028235e+38, used in the
    // out-of-range text, lies slightly above the largest float when read as a double.
    EXPECT_EQ(L"-3.4028234663852886e+38", parameter.GetMinimumText());
    EXPECT_EQ(L"3.4028234663852886e+38", parameter.GetMaximumText());
}

TEST_F(NumericParameterTest, ScaledBoundsAreEngineeringTexts) {
    auto& parameter = Make(EFloat);
    // The bounds are given in stored units and stay so; a factor set later changes only how they
    // are shown, here 10 * 100 = 1000.00.
    parameter.SetMinimum(0, 0);
    parameter.SetMaximum(10, 0);
    parameter.SetFactor(100.0);
    EXPECT_EQ(L"0.00", parameter.GetMinimumText());
    EXPECT_EQ(L"1000.00", parameter.GetMaximumText());
    // The out-of-range text speaks in stored units.
    EXPECT_EQ(L"range 0..10", parameter.GetOutOfRangeText());
    std::wstring error;
    // 1000 / 100 is 10, which is the bound itself and allowed. 1000.5 gives 10.005 and is refused,
    // so the 10 stored before remains.
    EXPECT_TRUE(parameter.SetFromEngineeringValue(L"1000", error));
    EXPECT_FALSE(parameter.SetFromEngineeringValue(L"1000.5", error));
    EXPECT_EQ(10.0f, parameter.GetValueWrapper()->GetFloat());
}

TEST_F(NumericParameterTest, FloatingValueChecksRefuseNoNumberWithoutRanges) {
    auto& single = Make(EFloat);
    std::wstring text;
    EXPECT_TRUE(single.ValidateValue(text));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        single.GetValueWrapper()->SetFloat(bad);
        // Emptied so that the text of the previous round cannot satisfy the comparison.
        text.clear();
        EXPECT_FALSE(single.ValidateValue(text));
        EXPECT_EQ(L"range -3.4028235e+38..3.4028235e+38", text);
    }
    // -infinity is no special value: the range check decides.
    single.GetValueWrapper()->SetFloat(-std::numeric_limits<float>::infinity());
    // With no range set, the range check lets anything through, so -infinity passes while
    // +infinity does not.
    EXPECT_TRUE(single.ValidateValue(text));
}

TEST_F(NumericParameterTest, DoubleValueCheckRefusesOnlyNaN) {
    auto& parameter = Make(EDouble);
    std::wstring text;
    parameter.GetValueWrapper()->SetDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(parameter.ValidateValue(text));
    EXPECT_EQ(L"range -1.7976931348623157e+308..1.7976931348623157e+308", text);
    // Unlike for a float, +infinity is not refused by itself. It fails only once a range such as
    // 0..1 excludes it.
    parameter.GetValueWrapper()->SetDouble(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(parameter.ValidateValue(text));
    parameter.AddRange(0, 1);
    EXPECT_FALSE(parameter.ValidateValue(text));
}

TEST_F(NumericParameterTest, DefaultValueIsAnEngineeringValueCheckedAgainstTheRanges) {
    auto& parameter = Make(EFloat);
    parameter.SetFactor(100.0);
    // The default is in engineering units: 25 with factor 100 becomes 0.25 in the store, and only
    // when it is applied.
    parameter.SetDefaultValue(25.0);
    EXPECT_EQ(0.0f, parameter.GetValueWrapper()->GetFloat()); // not applied yet
    parameter.ApplyDefaultValue();
    EXPECT_EQ(0.25f, parameter.GetValueWrapper()->GetFloat());
    EXPECT_EQ(1, m_changes);

    // The 0.25 already stored lies outside the new range too, but it stays. Applying a default
    // outside the range changes nothing, counts no write and raises no exception.
    parameter.AddRange(0, 0.1);
    parameter.SetDefaultValue(50.0); // 0.5 stored: outside
    parameter.ApplyDefaultValue();
    EXPECT_EQ(0.25f, parameter.GetValueWrapper()->GetFloat());
    EXPECT_EQ(1, m_changes);
}

// The default is applied as its text ("%.18g") would be typed: whatever the
// text would do to the value (stored, refused for its form or its range),
// the default does.
TEST_F(NumericParameterTest, DefaultValueActsAsItsTextWould) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int32_t types[] = {EUInt8, EUInt16, EUInt24, EUInt32, EInt8,
                                  EInt16, EInt24,  EInt32,  EFloat,  EDouble};
    // The values aim at each way a text can end: whole numbers just inside and just outside a
    // type's width (127 and 128, 255 and 256), fractions an integer type must refuse, magnitudes
    // too large or too small for a float, and the special values.
    const double defaults[] = {
        0.0,   -0.0,  1.0,    -1.0,    0.5,          -2.5,          127.0,
        128.0, 255.0, 256.0,  -129.0,  4294967295.0, 1e17,          1e18,
        -1e18, 1e300, 3.5e38, -3.5e38, 1e-50,        -1e-50,        1e-310,
        0.1,   inf,   -inf,   nan,     2147483647.0, -2147483648.0, 3.4028234663852886e38};
    // Denormals of both types, the edge of the plain integer text, the
    // double's own limits.
    const double edges[] = {1e-45,
                            -1e-45,
                            1.1754943508222875e-38,
                            4.9e-324,
                            999999999999999872.0,
                            -999999999999999872.0,
                            18446744073709551615.0,
                            1.7976931348623157e308,
                            -1.7976931348623157e308};
    std::vector<double> values(std::begin(defaults), std::end(defaults));
    values.insert(values.end(), std::begin(edges), std::end(edges));
    const struct {
        double factor;
        double offset;
        // An offset makes the conversion subtract before it divides, and the factor -2 turns signs
        // round, so limits are met from the other side.
        bool ranged;
    } scales[] = {
        {1.0, 0.0, false}, {100.0, 0.0, false}, {1.0, 0.0, true}, {0.1, -273.15, true}, {-2.0, 0.0, false}};
    for (const std::int32_t type : types) {
        for (const auto& scale : scales) {
            // Both parameters get their scaling and range through this one function, so that they
            // can differ only in how the value arrives.
            const auto scaled = [&](CNumericParameter& parameter) {
                parameter.SetFactor(scale.factor);
                parameter.SetOffset(scale.offset);
                if (scale.ranged)
                    parameter.AddRange(-1000.0, 4294967295.0);
            };
            const double factor = scale.factor;
            for (const double value : values) {
                auto& typed = Make(type);
                scaled(typed);
                typed.SetDefaultValue(value);
                typed.ApplyDefaultValue();
                // Copied here because the next Make destroys this parameter together with its data
                // set.
                const std::vector<BYTE> applied(typed.GetRawValue(),
                                                typed.GetRawValue() + typed.GetValueSize());
                // Saved for the same reason: the next Make sets m_changes back to 0.
                const int appliedChanges = m_changes;

                auto& texted = Make(type);
                scaled(texted);
                std::wstring ignored;
                // The result is dropped on purpose. A refused text is fine as long as the default
                // was refused as well.
                texted.SetFromEngineeringValue(CConversions::to_string(value), ignored);
                const std::vector<BYTE> typedIn(texted.GetRawValue(),
                                                texted.GetRawValue() + texted.GetValueSize());
                EXPECT_EQ(applied, typedIn) << type << " " << factor << " " << scale.offset << " " << value;
                // A new parameter starts at zero, so equal bytes alone would not tell a stored
                // value from two that were never written. The number of writes has to agree too.
                EXPECT_EQ(appliedChanges, m_changes)
                    << type << " " << factor << " " << scale.offset << " " << value;
            }
        }
    }
}

TEST_F(NumericParameterTest, ATableFormatIsKeptByReferenceOnlyWhenAlreadyInLowerCase) {
    // Static, because the options may keep the address of the string instead of a copy, and it has
    // to outlive them.
    static const std::wstring kLower = L"%.3f";
    static const std::wstring kUpper = L"%.3F";
    CNumericOptions& options = Make(EFloat).GetOptions();
    options.ShareDisplayFormat(kLower);
    EXPECT_EQ(&kLower, &options.GetDisplayFormat());
    const CNumericOptions copy(options); // as a copy of the data set takes it
    // The copy points to the same string and does not duplicate it.
    EXPECT_EQ(&kLower, &copy.GetDisplayFormat());
    options.ShareDisplayFormat(kUpper);
    // The capital F has to be lowered, so the options need a string of their own and cannot refer
    // to the table's.
    EXPECT_NE(&kUpper, &options.GetDisplayFormat());
    EXPECT_EQ(L"%.3f", options.GetDisplayFormat());
    options.SetDisplayFormat(L"%G");
    EXPECT_EQ(L"%g", options.GetDisplayFormat());
    // The copy still refers to kLower, so later changes to the original's format do not reach it.
    EXPECT_EQ(L"%.3f", copy.GetDisplayFormat());
}

TEST_F(NumericParameterTest, RangesCopyAndClearWhole) {
    auto& parameter = Make(EInt16);
    auto ranges = std::make_unique<CNumericRange>(-10, 10);
    // SetRange takes over the whole chain, and AddRange then appends behind its last link, which
    // gives three ranges in this order.
    ranges->SetNext(std::make_unique<CNumericRange>(100, 200));
    parameter.SetRange(std::move(ranges));
    parameter.AddRange(300, 400);
    const CNumericOptions copy(parameter.GetOptions());
    std::vector<std::pair<double, double>> copied;
    for (const CNumericRange* range = copy.GetRanges(); range != nullptr; range = range->GetNext())
        copied.emplace_back(range->GetMinimum(), range->GetMaximum());
    EXPECT_EQ(copied, (std::vector<std::pair<double, double>>{{-10, 10}, {100, 200}, {300, 400}}));
    // The copy has links of its own. Sharing them would let the reset below pull the ranges away
    // from the copy.
    EXPECT_NE(copy.GetRanges(), parameter.GetRanges());
    parameter.SetRange(nullptr);
    EXPECT_EQ(nullptr, parameter.GetRanges());
    EXPECT_TRUE(parameter.IsInRange(-30000));
    // Checked after the original has been cleared, so the copy is shown to keep its three ranges.
    // A position past the end gives null rather than an exception.
    EXPECT_EQ(nullptr, copy.GetRangeAt(3));
    EXPECT_EQ(300.0, copy.GetRangeAt(2)->GetMinimum());
}

TEST_F(NumericParameterTest, OptionsStartWithTheirDefaults) {
    auto& parameter = Make(EDouble);
    EXPECT_EQ(nullptr, parameter.GetRanges());
    // Factor 1 and offset 0 make the stored and the engineering value the same number.
    EXPECT_EQ(1.0, parameter.GetFactor());
    EXPECT_EQ(0.0, parameter.GetOffset());
    // Make sets no format for the floating types, so this is the initial state; the empty format
    // shows two decimals, as in the 0.00 below.
    EXPECT_TRUE(parameter.GetOptions().GetDisplayFormat().empty());
    EXPECT_EQ(8u, parameter.GetValueSize());
    EXPECT_EQ(EDouble, parameter.GetValueType());
    EXPECT_EQ(L"double", parameter.GetName());
    EXPECT_EQ(L"0.00", parameter.GetEngineeringValue());
    EXPECT_EQ(L"not a number", parameter.GetInvalidFormatText());
}

} // namespace
