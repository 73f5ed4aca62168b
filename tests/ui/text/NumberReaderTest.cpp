// The one number rule, on the shared table of typed numbers; and the graph
// limits' decimal comma.
#include "ui/text/NumberReader.h"
#include "fixtures/CommaDecimalLocale.h"
#include "fixtures/NumberCases.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

// Prints the text quoted and escaped, so that an empty string or a tab can still be seen in a
// failure message.
std::string Shown(const wchar_t* text) {
    return testing::PrintToString(std::wstring(text));
}

// The fault is compared for each row, the value only for rows that should succeed: a failed
// reading promises nothing about its value.
TEST(NumberReader, ReadsEachCaseOfTheTable) {
    for (const test::NumberCase& c : test::TypedNumberCases()) {
        const NumberReading reading = CNumberReader::Read(c.text, c.type);
        EXPECT_EQ(reading.fault, c.fault) << Shown(c.text);
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(reading.value, c.value) << Shown(c.text);
        }
    }
}

// A document's number may have white space after it as well; the rest of the
// rule is the typed numbers'.
TEST(NumberReader, ReadsEachCaseOfTheTableInADocument) {
    for (const test::NumberCase& c : test::DocumentNumberCases()) {
        const NumberReading reading = CNumberReader::ReadInDocument(c.text, c.type);
        EXPECT_EQ(reading.fault, c.fault) << Shown(c.text);
        if (c.fault == NumberFault::None) {
            EXPECT_EQ(reading.value, c.value) << Shown(c.text);
        }
    }
}

// Only the faults are compared here; the values are checked in the table test above.
TEST(NumberReader, ReadsTheSameUnderACommaLocale) {
    test::CommaDecimalLocale comma;
    for (const test::NumberCase& c : test::TypedNumberCases())
        EXPECT_EQ(CNumberReader::Read(c.text, c.type).fault, c.fault) << Shown(c.text);
}

// A double holds 53 significant bits, so 18446744073709551615 would round up to 2^64 there. The
// exact results are therefore read from `natural` and `whole`, not from `value`.
TEST(NumberReader, KeepsEveryDigitOfSixtyFourBits) {
    EXPECT_EQ(CNumberReader::Read(L"18446744073709551615", NumberType::UInt64).natural,
              18446744073709551615u);
    // One more than the largest UInt64 must be a range fault, not a wrap to 0.
    EXPECT_EQ(CNumberReader::Read(L"18446744073709551616", NumberType::UInt64).fault, NumberFault::Range);
    EXPECT_EQ(CNumberReader::Read(L"-9223372036854775808", NumberType::Int64).whole,
              std::numeric_limits<std::int64_t>::min());
    // The signed range is lopsided: 9223372036854775808 fits with a minus sign but is one too many
    // without it.
    EXPECT_EQ(CNumberReader::Read(L"9223372036854775808", NumberType::Int64).fault, NumberFault::Range);
}

// The one short form of a bound in messages: whole numbers exactly, floating
// ones in the fewest digits their type reads back.
TEST(NumberReader, WritesBoundsInTheirTypesShortForm) {
    // The same 0.1 is listed for Float and Double because the type decides the digits. The lowest
    // float, passed as the double -3.4028234663852886e38, needs only -3.4028235e+38 to read back
    // as that float.
    const struct {
        double value;
        NumberType type;
        const wchar_t* text;
    } cases[] = {
        {16777215.0, NumberType::UInt24, L"16777215"},
        {-2147483648.0, NumberType::Int32, L"-2147483648"},
        {4294967295.0, NumberType::UInt32, L"4294967295"},
        {-3.4028234663852886e38, NumberType::Float, L"-3.4028235e+38"},
        {0.1, NumberType::Float, L"0.1"},
        {60.0, NumberType::Float, L"60"},
        {1.7976931348623157e308, NumberType::Double, L"1.7976931348623157e+308"},
        {0.1, NumberType::Double, L"0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNumberReader::LimitText(c.value, c.type), c.text) << Shown(c.text);
}

// Either separator works, but only one per number: a comma never groups digits, so a second
// separator of either kind is a fault.
TEST(NumberReader, TakesADecimalCommaOnlyWhereAsked) {
    EXPECT_EQ(CNumberReader::ReadWithDecimalComma(L"4,5", NumberType::Double).value, 4.5);
    EXPECT_EQ(CNumberReader::ReadWithDecimalComma(L"4.5", NumberType::Double).value, 4.5);
    EXPECT_FALSE(CNumberReader::ReadWithDecimalComma(L"4,5.1", NumberType::Double).ok());
    EXPECT_FALSE(CNumberReader::ReadWithDecimalComma(L"4.5,1", NumberType::Double).ok());
    EXPECT_FALSE(CNumberReader::ReadWithDecimalComma(L"4,5,1", NumberType::Double).ok());
}

TEST(NumberReader, ThrowsInTheConversionsVocabulary) {
    EXPECT_THROW(CNumberReader::ToDouble(L"", NumberType::Double), std::invalid_argument);
    // For an unsigned type a minus sign is a format error, not a range error, while 256 is well
    // formed and just one above the UInt8 maximum of 255. The comma gets its hint even for a
    // whole-number type.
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
            // Reached only when nothing was thrown; the failure is recorded and the remaining rows
            // still run.
            ADD_FAILURE() << Shown(c.text);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << Shown(c.text);
        }
    }
    EXPECT_EQ(CNumberReader::ToSigned(L"-7", NumberType::Int16), -7);
}

} // namespace
