/*
 * Pins down how CConversions turns text into numbers, booleans and bytes and back, and how it
 * fails. FailureOf runs one conversion and maps its exception to a small enum, so a table can hold
 * the expected outcome next to the input. The tests cover strict parsers that must use up the
 * whole text, lenient ones that stop at the first foreign character, and the exact text written
 * for each type. Two tests change the locale of the thread or the process and run the same checks
 * under it, since the results must not depend on it.
 */
#include "ui/text/Conversions.h"

#include "fixtures/CommaDecimalLocale.h"
#include "platform/system/SystemTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale.h>
#include <stdexcept>
#include <string>

namespace {
// Empty arrives as std::invalid_argument. Format and Range are both std::runtime_error and differ
// only in their message.
enum class Failure { None, Empty, Format, Range };

// Runs the conversion and reports which of the fixed failures it raised.
Failure FailureOf(const std::function<void()>& conversion) {
    // The two handlers cannot take each other's exceptions, since invalid_argument is a
    // logic_error and not a runtime_error. An exception of another family leaves this function and
    // fails the calling test.
    try {
        conversion();
        return Failure::None;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Input is empty");
        return Failure::Empty;
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        if (message == "Input format is not valid")
            return Failure::Format;
        // Whatever is not the format message is reported as Range, but this check fails the test
        // if the text is a different one.
        EXPECT_EQ(message, "Value is out of range");
        return Failure::Range;
    }
}

// The value counts only in rows without a failure; the others carry 0 as a filler.
struct SignedCase {
    const wchar_t* text;
    int base;
    std::int32_t value;
    Failure failure;
};

TEST(Conversions, ToLongIsStrictAndKeeps32BitRange) {
    // The rows sit on both edges of the 32-bit range and one step beyond: 2147483647 is accepted
    // and 2147483648 is a range failure. The lowest value is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit an int. In base 16, 1F is 1 * 16 + 15 = 31. Blanks alone
    // are a format failure, because there is text but no number in it.
    const SignedCase cases[] = {
        {L"123", 10, 123, Failure::None},
        {L"-42", 10, -42, Failure::None},
        {L"  7", 10, 7, Failure::None},
        {L"1F", 16, 31, Failure::None},
        {L"2147483647", 10, 2147483647, Failure::None},
        {L"-2147483648", 10, -2147483647 - 1, Failure::None},
        {L"2147483648", 10, 0, Failure::Range},
        {L"-2147483649", 10, 0, Failure::Range},
        {L"99999999999999999999999", 10, 0, Failure::Range},
        {L"12ab", 10, 0, Failure::Format},
        {L"abc", 10, 0, Failure::Format},
        // White space around the number is skipped, inside it is not.
        {L"12 ", 10, 12, Failure::None},
        {L"\t-12\r\n", 10, -12, Failure::None},
        {L"1 2", 10, 0, Failure::Format},
        {L" ", 10, 0, Failure::Format},
        // A base the C conversion does not support converts nothing.
        {L"12", 1, 0, Failure::Format},
        {L"12", 37, 0, Failure::Format},
        {L"", 10, 0, Failure::Empty},
        {nullptr, 10, 0, Failure::Empty},
    };
    for (const auto& c : cases) {
        std::int32_t value = 0;
        // Streaming a null pointer would be undefined, so the message prints a word for the null
        // row.
        EXPECT_EQ(FailureOf([&] { value = CConversions::to_long(c.text, c.base); }), c.failure)
            << (c.text ? c.text : L"(null)");
        if (c.failure == Failure::None) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Conversions, NarrowSignedParsersCheckTheirRange) {
    EXPECT_EQ(CConversions::to_short(L"-32768"), -32768);
    EXPECT_EQ(FailureOf([] { CConversions::to_short(L"40000"); }), Failure::Range);
    // The cast gives the expected value the type of the result, so the comparison holds whether
    // char is signed or not.
    EXPECT_EQ(CConversions::to_char(L"-128"), static_cast<char>(-128));
    // 128 is one above the highest signed 8-bit value. The call also goes through the std::wstring
    // form.
    EXPECT_EQ(FailureOf([] { CConversions::to_char(std::wstring(L"128")); }), Failure::Range);
    EXPECT_EQ(CConversions::to_int(L"-5"), -5);
}

struct UnsignedCase {
    const wchar_t* text;
    std::uint32_t value;
    Failure failure;
};

TEST(Conversions, ToUlongRefusesALeadingMinusButNegatesOneAfterBlanks) {
    // A minus as the very first character is refused. After a blank it gets through, and the
    // number is negated modulo 2^32: 1 becomes 4294967296 - 1 = 4294967295. The digits themselves
    // must still fit 32 bits, so 4294967296 behind a blank and a minus is a range failure and does
    // not wrap to 0.
    const UnsignedCase cases[] = {
        {L"4294967295", 4294967295u, Failure::None},
        {L"4294967296", 0, Failure::Range},
        {L"-1", 0, Failure::Format},
        {L" -1", 4294967295u, Failure::None},
        {L" -4294967296", 0, Failure::Range},
        {L"12x", 0, Failure::Format},
        {L" 12\t", 12, Failure::None},
        {L"12 x", 0, Failure::Format},
        {L"", 0, Failure::Empty},
    };
    for (const auto& c : cases) {
        std::uint32_t value = 0;
        EXPECT_EQ(FailureOf([&] { value = CConversions::to_ulong(c.text); }), c.failure) << c.text;
        if (c.failure == Failure::None) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The signed parser takes the same text, so the refusal belongs to the unsigned one.
    EXPECT_EQ(CConversions::to_long(L"-1"), -1);
    EXPECT_EQ(FailureOf([] { CConversions::to_ulong(L"12", 1); }), Failure::Format);
    EXPECT_EQ(FailureOf([] { CConversions::to_uchar(L"12", 37); }), Failure::Format);
}

// A UTF-8 character locale counts U+2003 and U+3000 as blanks; the parsers
// skip ASCII blanks only, whichever locale the thread uses.
TEST(Conversions, IntegerParsersSkipOnlyAsciiBlanksWhateverTheLocale) {
    // Only the character class part is taken from this locale; it decides what the C library
    // counts as a blank.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
    // Switches the calling thread only and returns its former locale, which has to be put back at
    // the end.
    const locale_t previous = uselocale(utf8);
    // Each parser is wrapped in a lambda because the conversions are overloaded, and a bare
    // function name would not tell std::function which one to take.
    const struct {
        const wchar_t* text;
        std::function<void(const wchar_t*)> parse;
    } cases[] = {
        {L"\u20035", [](const wchar_t* text) { CConversions::to_ulong(text); }},
        {L"\u3000-7", [](const wchar_t* text) { CConversions::to_ulong(text); }},
        {L"\u20035", [](const wchar_t* text) { CConversions::to_uchar(text); }},
        {L"\u3000-7", [](const wchar_t* text) { CConversions::to_long(text); }},
        {L"\u20035", [](const wchar_t* text) { CConversions::to_uint64(text); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf([&] { c.parse(c.text); }), Failure::Format) << static_cast<int>(c.text[0]);
    // The signed 64-bit parser is lenient: a text that does not start with a number gives 0
    // instead of a failure. The wide blank is not skipped, so the 9 behind it is never reached.
    EXPECT_EQ(CConversions::to_int64(L"\u30009"), 0);
    EXPECT_EQ(CConversions::to_ulong(L" \t5"), 5u);
    // The thread has to leave the locale before it is freed, as freeing one that is still in use
    // is undefined.
    uselocale(previous);
    freelocale(utf8);
}

TEST(Conversions, NarrowUnsignedParsersCheckTheirRange) {
    EXPECT_EQ(CConversions::to_uchar(L"255"), 255);
    EXPECT_EQ(FailureOf([] { CConversions::to_uchar(L"256"); }), Failure::Range);
    // In base 16, FF is 15 * 16 + 15 = 255, the top of the range.
    EXPECT_EQ(CConversions::to_uchar(std::wstring(L"FF"), 16), 255);
    EXPECT_EQ(CConversions::to_ushort(L"65535"), 65535);
    EXPECT_EQ(FailureOf([] { CConversions::to_ushort(L"65536"); }), Failure::Range);
}

// With an end pointer, trailing text is no failure. In 42kg the conversion stops after two
// characters, and in 2.5 bar after three, at the blank. A text without any number at its start, an
// unsupported base and an empty text still fail as in the strict forms.
TEST(Conversions, LenientFormsReturnTheEndPosition) {
    const wchar_t* text = L"42kg";
    const wchar_t* end = nullptr;
    EXPECT_EQ(CConversions::to_long(text, &end), 42);
    EXPECT_EQ(end, text + 2);
    const wchar_t* number = L"2.5 bar";
    EXPECT_DOUBLE_EQ(CConversions::to_double(number, &end), 2.5);
    EXPECT_EQ(end, number + 3);
    EXPECT_EQ(FailureOf([&] { CConversions::to_long(L"kg", &end); }), Failure::Format);
    EXPECT_EQ(FailureOf([&] { CConversions::to_long(L"12", &end, 1); }), Failure::Format);
    EXPECT_EQ(FailureOf([&] { CConversions::to_double(L"", &end); }), Failure::Empty);
}

// The two 64-bit parsers differ in strictness: to_int64 takes 123 out of 123abc and makes 0 of
// abc, while to_uint64 refuses trailing text and a leading minus. Both raise a range failure one
// step beyond their highest value.
TEST(Conversions, SixtyFourBitParsers) {
    EXPECT_EQ(CConversions::to_int64(L"123abc"), 123);
    EXPECT_EQ(CConversions::to_int64(L"abc"), 0);
    EXPECT_EQ(CConversions::to_int64(L"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(FailureOf([] { CConversions::to_int64(L"9223372036854775808"); }), Failure::Range);
    EXPECT_EQ(CConversions::to_uint64(L"18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(FailureOf([] { CConversions::to_uint64(L"123abc"); }), Failure::Format);
    EXPECT_EQ(CConversions::to_uint64(L" 123\n"), 123u);
    EXPECT_EQ(FailureOf([] { CConversions::to_uint64(L"-1"); }), Failure::Format);
    EXPECT_EQ(FailureOf([] { CConversions::to_uint64(L"18446744073709551616"); }), Failure::Range);
}

// Run once without a change of locale, once under a thread locale and once under a process locale
// with a decimal comma. The dot must work and 1,5 must fail in all three, and written numbers must
// keep the dot too.
void ExpectCLocaleNumbers() {
    EXPECT_DOUBLE_EQ(CConversions::to_double(L"-1.25e2"), -125.0);
    EXPECT_DOUBLE_EQ(CConversions::to_double(L"\t-1.25e2 "), -125.0);
    EXPECT_EQ(FailureOf([] { CConversions::to_double(L"1.25 e2"); }), Failure::Format);
    EXPECT_EQ(FailureOf([] { CConversions::to_double(L""); }), Failure::Empty);
    EXPECT_EQ(FailureOf([] { CConversions::to_double(nullptr); }), Failure::Empty);
    // The largest double is about 1.8e308, so this one overflows and must not come back as
    // infinity.
    EXPECT_EQ(FailureOf([] { CConversions::to_double(L"1e999"); }), Failure::Range);
    EXPECT_EQ(FailureOf([] { CConversions::to_double(L"1,5"); }), Failure::Format);
    EXPECT_EQ(CConversions::to_string(2.5), L"2.5");
    EXPECT_EQ(CConversions::to_string(2.5, 2), L"2.50");
}

TEST(Conversions, ToDoubleUsesTheCLocaleWhateverTheProcessLocale) {
    ExpectCLocaleNumbers();
    const test::CommaDecimalLocale comma;
    ASSERT_NE(comma.Get(), nullptr) << "no comma-decimal locale could be built";
    {
        // The inner block ends the thread setting before the process-wide one is tried, since a
        // locale set for the thread takes precedence over it.
        const test::CommaDecimalLocale::ForThread thread(comma);
        ExpectCLocaleNumbers();
    }
    const test::CommaDecimalLocale::Global global(comma);
    // If the locale could not be set, the last run would only repeat the first one and prove
    // nothing.
    ASSERT_TRUE(global.IsSet());
    ExpectCLocaleNumbers();
}

// The conversions run while the table is being built, so an exception from one row ends the whole
// test before anything is compared.
struct TextCase {
    std::wstring actual;
    std::wstring expected;
};

TEST(Conversions, FormatsNumbersAndBooleans) {
    const unsigned char bytes[] = {0x00, 0xAB};
    // Doubles without a precision are written with up to 18 significant digits, so 0.1 shows the
    // tail of its binary value while 2.5 stays short. With a precision the zeros are kept. The tie
    // -0.125 is exact in binary and goes to the even digit, -0.12. A char is written as a number,
    // not as a character. A VARIANT_BOOL of 1 is not VARIANT_TRUE, which is -1, and so is written
    // as VARIANT_FALSE. The address is read from the top byte down: C0, A8, 0A, 01 is
    // 192.168.10.1.
    const TextCase cases[] = {
        {CConversions::to_string(std::int32_t{-17}), L"-17"},
        {CConversions::to_string(std::uint32_t{4294967295u}), L"4294967295"},
        {CConversions::to_string(static_cast<char>(-1)), L"-1"},
        {CConversions::to_string(static_cast<unsigned char>(255)), L"255"},
        {CConversions::to_string(std::int64_t{INT64_MIN}), L"-9223372036854775808"},
        {CConversions::to_string(std::uint64_t{UINT64_MAX}), L"18446744073709551615"},
        {CConversions::to_string(-5LL), L"-5"},
        {CConversions::to_string(5ULL), L"5"},
        {CConversions::to_string(0.1), L"0.100000000000000006"},
        {CConversions::to_string(2.5), L"2.5"},
        {CConversions::to_string(1e300), L"1.00000000000000005e+300"},
        {CConversions::to_string(2.5, 3), L"2.500"},
        {CConversions::to_string(-0.125, 2), L"-0.12"},
        {CConversions::to_string(7.0, 0), L"7"},
        {CConversions::to_string(true), L"1"},
        {CConversions::to_string(false), L"0"},
        {CConversions::to_string(VARIANT_TRUE), L"VARIANT_TRUE"},
        {CConversions::to_string(VARIANT_BOOL{1}), L"VARIANT_FALSE"},
        {CConversions::to_string(std::wstring_view(L"text")), L"text"},
        {CConversions::to_string(bytes, 2), L"00AB"},
        {CConversions::to_string(static_cast<const BYTE*>(nullptr), 0), L""},
        {CConversions::to_ip_string(0xC0A80A01u), L"192.168.10.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(Conversions, DateTimeIsIsoWithMilliseconds) {
    SYSTEMTIME time;
    time.wYear = 2024;
    time.wMonth = 3;
    // The weekday plays no part in the text.
    time.wDayOfWeek = 5;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 1;
    time.wMilliseconds = 42;
    EXPECT_EQ(CConversions::to_string(&time), L"2024-03-07T09:05:01.042");
    // Fields are padded to their width but neither cut nor checked: year 12 becomes 0012, and 1234
    // milliseconds keep all four digits.
    time.wYear = 12;
    time.wMilliseconds = 1234;
    EXPECT_EQ(CConversions::to_string(&time), L"0012-03-07T09:05:01.1234");
    EXPECT_EQ(FailureOf([] { CConversions::to_string(static_cast<const SYSTEMTIME*>(nullptr)); }),
              Failure::Empty);
}

TEST(Conversions, ByteArrayInconsistentInputIsRefused) {
    const BYTE byte = 1;
    // Pointer and length must agree: bytes with length 0 and null with length 3 are both refused.
    // Null with length 0 is consistent and gives an empty text, as the formatting table expects.
    EXPECT_THROW(CConversions::to_string(&byte, 0), std::invalid_argument);
    EXPECT_THROW(CConversions::to_string(static_cast<const BYTE*>(nullptr), 3), std::invalid_argument);
}

struct BoolCase {
    const wchar_t* text;
    bool boolValue;
    Failure boolFailure;
    BOOL upperValue;
    Failure upperFailure;
};

TEST(Conversions, BooleanWordsAreExactAndCaseSensitive) {
    // Both functions take 1 and 0, but the words differ: to_bool knows only true and false in
    // small letters, to_BOOL only the same words in capitals. Each refuses the other's spelling.
    const BoolCase cases[] = {
        {L"1", true, Failure::None, TRUE, Failure::None},
        {L"0", false, Failure::None, FALSE, Failure::None},
        {L"", false, Failure::None, FALSE, Failure::None},
        {L"true", true, Failure::None, FALSE, Failure::Format},
        {L"false", false, Failure::None, FALSE, Failure::Format},
        {L"TRUE", false, Failure::Format, TRUE, Failure::None},
        {L"FALSE", false, Failure::Format, FALSE, Failure::None},
        {L"yes", false, Failure::Format, FALSE, Failure::Format},
    };
    for (const auto& c : cases) {
        // Both start as false, and a conversion that throws assigns nothing. That is why the
        // failing rows can be compared as well and list false.
        bool b = false;
        BOOL upper = FALSE;
        EXPECT_EQ(FailureOf([&] { b = CConversions::to_bool(c.text); }), c.boolFailure) << c.text;
        EXPECT_EQ(b, c.boolValue) << c.text;
        EXPECT_EQ(FailureOf([&] { upper = CConversions::to_BOOL(c.text); }), c.upperFailure) << c.text;
        EXPECT_EQ(upper, c.upperValue) << c.text;
    }
    EXPECT_FALSE(CConversions::to_bool(static_cast<const wchar_t*>(nullptr)));
    // Only VARIANT_TRUE itself counts as true, not every value other than 0.
    EXPECT_FALSE(CConversions::to_bool(VARIANT_BOOL{1}));
    EXPECT_TRUE(CConversions::to_bool(VARIANT_TRUE));
    EXPECT_EQ(CConversions::to_VARIANT_BOOL(true), VARIANT_TRUE);
    EXPECT_EQ(CConversions::to_VARIANT_BOOL(false), VARIANT_FALSE);
}

struct HexCase {
    const wchar_t* text;
    bool removeBlanks;
    std::vector<BYTE> bytes;
    const char* error; // null: success
};

TEST(Conversions, ToByteArrayReadsPairsOfHexDigits) {
    // The digits are read two at a time and in either case. Without its blank, 0A ff is two pairs;
    // with the blank kept it has five characters, which do not form pairs, and is refused. A blank
    // followed by 5 passes as one pair and gives 0x05, since a blank in front of a digit is
    // skipped.
    const HexCase cases[] = {
        {L"0A ff", true, {0x0A, 0xFF}, nullptr},
        {L"0A ff", false, {}, "Invalid argument at CConversions::to_byte_array"},
        {L"0G", false, {}, "Input format is not valid"},
        {L"abCD", false, {0xAB, 0xCD}, nullptr},
        {L" 5", false, {0x05}, nullptr},
        {L"", false, {}, nullptr},
        {L"   ", true, {}, nullptr},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a length that was never written shows up, also
        // where it has to be 0.
        ULONG length = 99;
        try {
            const auto bytes = CConversions::to_byte_array(c.text, length, c.removeBlanks);
            ASSERT_EQ(c.error, nullptr) << c.text;
            ASSERT_EQ(length, c.bytes.size()) << c.text;
            // No bytes means a null pointer, not an empty array, so callers have to go by the
            // length.
            EXPECT_EQ(bytes == nullptr, c.bytes.empty());
            for (std::size_t i = 0; i < c.bytes.size(); ++i)
                EXPECT_EQ(bytes[i], c.bytes[i]) << c.text;
        } catch (const std::exception& e) {
            ASSERT_NE(c.error, nullptr) << c.text << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // Only spaces are removed; the tab stays in the text.
    EXPECT_EQ(CConversions::remove_blanks(L" a\tb c "), L"a\tbc");
}
} // namespace
