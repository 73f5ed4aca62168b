// The one number rule, on the shared table of typed numbers; and the graph
// limits' decimal comma.
#include "ui/text/NumberReader.h"
#include "fixtures/CommaDecimalLocale.h"
#include "fixtures/NumberCases.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

std::string Shown(const wchar_t* text) {
    return testing::PrintToString(std::wstring(text));
}

TEST(NumberReader, ReadsEachCaseOfTheTable) {
    for (const test::NumberCase& c : test::kNumberCases) {
        const NumberReading reading = CNumberReader::Read(c.text, c.type);
        EXPECT_EQ(reading.fault, c.fault) << Shown(c.text);
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(reading.value, c.value) << Shown(c.text);
        }
    }
}

TEST(NumberReader, ReadsTheSameUnderACommaLocale) {
    test::CommaDecimalLocale comma;
    for (const test::NumberCase& c : test::kNumberCases)
        EXPECT_EQ(CNumberReader::Read(c.text, c.type).fault, c.fault) << Shown(c.text);
}

TEST(NumberReader, KeepsEveryDigitOfSixtyFourBits) {
    EXPECT_EQ(CNumberReader::Read(L"18446744073709551615", NumberType::UInt64).natural,
              18446744073709551615u);
    EXPECT_EQ(CNumberReader::Read(L"18446744073709551616", NumberType::UInt64).fault, NumberFault::Range);
    EXPECT_EQ(CNumberReader::Read(L"-9223372036854775808", NumberType::Int64).whole,
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(CNumberReader::Read(L"9223372036854775808", NumberType::Int64).fault, NumberFault::Range);
}

TEST(NumberReader, TakesADecimalCommaOnlyWhereAsked) {
    EXPECT_EQ(CNumberReader::ReadWithDecimalComma(L"4,5", NumberType::Double).value, 4.5);
    EXPECT_EQ(CNumberReader::ReadWithDecimalComma(L"4.5", NumberType::Double).value, 4.5);
    EXPECT_FALSE(CNumberReader::ReadWithDecimalComma(L"4,5.1", NumberType::Double).ok());
    EXPECT_FALSE(CNumberReader::ReadWithDecimalComma(L"4.5,1", NumberType::Double).ok());
    EXPECT_FALSE(CNumberReader::ReadWithDecimalComma(L"4,5,1", NumberType::Double).ok());
}

TEST(NumberReader, ThrowsInTheConversionsVocabulary) {
    EXPECT_THROW(CNumberReader::ToDouble(L"", NumberType::Double), std::invalid_argument);
    const struct {
        const wchar_t* text;
        const char* message;
    } cases[] = {
        {L"-1", "Input format is not valid"},
        {L"2,5", "Input format is not valid: use \".\" as the decimal separator"},
        {L"256", "Value is out of range"},
    };
    for (const auto& c : cases) {
        try {
            CNumberReader::ToUnsigned(c.text, NumberType::UInt8);
            ADD_FAILURE() << Shown(c.text);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << Shown(c.text);
        }
    }
    EXPECT_EQ(CNumberReader::ToSigned(L"-7", NumberType::Int16), -7);
}

} // namespace
