/*
 * Checks SafeFormat against fixed texts: ordinary conversions, malformed or mismatched formats,
 * oversized widths and precisions, and independence from the locale. The table tests call
 * SafeFormat while the cases array is being built, then compare each stored result with the entry
 * at the same index of a second array. The two arrays must therefore keep the same length and
 * order.
 */
#include "platform/system/SafeFormat.h"

#include <gtest/gtest.h>

#include "fixtures/CommaDecimalLocale.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
struct FormatCase {
    // Serves only as the label of a failed comparison; the formatting has already happened by
    // then.
    const wchar_t* format;
    // Holds what SafeFormat returned; the text it must equal stands in the test's second array.
    std::wstring expected;
};

TEST(SafeFormat, FormatsTheConversionsTheSystemUses) {
    // Signed and negative on purpose: %08X must print its 32 bits, 80004005, without sign
    // extension.
    const std::int32_t hresult = static_cast<std::int32_t>(0x80004005u);
    const FormatCase cases[] = {
        {L"%d|%i|%u", SafeFormat(L"%d|%i|%u", -5, 7, 4294967295u)},
        {L"%04d-%02d-%02d", SafeFormat(L"%04d-%02d-%02d", 2024, 3, 9)},
        {L"%2d|%7d|%-4d|%+d", SafeFormat(L"%2d|%7d|%-4d|%+d", 5, 42, 3, 8)},
        {L"%.18g", SafeFormat(L"%.18g", 0.1)},
        {L"%6.3f|%.0f|%01.2f|%G", SafeFormat(L"%6.3f|%.0f|%01.2f|%G", 3.14159, 2.5, -0.001, 1e10)},
        {L"%-08.3f|", SafeFormat(L"%-08.3f|", 1.5)},
        {L"0x%08X|0x%04X|%x|%o", SafeFormat(L"0x%08X|0x%04X|%x|%o", hresult, 0xAB, 255u, 8)},
        {L"%ld|%lu|%I64d|%I64u|%lld",
         SafeFormat(L"%ld|%lu|%I64d|%I64u|%lld", -1, 2u, INT64_MIN, UINT64_MAX, 3)},
        {L"%s|%ls|%hs|%S", SafeFormat(L"%s|%ls|%hs|%S", L"wide", L"w", "narrow", std::string("\xC3\xA9"))},
        {L"[%5s][%-5s][%.2s]", SafeFormat(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcdef")},
        {L"%c%c|100%%", SafeFormat(L"%c%c|100%%", L'Z', 0x1F600)},
        {L"%s", SafeFormat(L"%s", static_cast<const wchar_t*>(nullptr))},
    };
    // Rounding follows the exact binary value with ties to even, so 2.5 under %.0f gives 2, and
    // -0.001 keeps its sign as -0.00. In %-08.3f the minus flag beats the zero flag: 1.500 is
    // filled with three spaces to eight characters.
    const std::wstring expected[] = {
        L"-5|7|4294967295",         L"2024-03-09",
        L" 5|     42|3   |+8",      L"0.100000000000000006",
        L" 3.142|2|-0.00|1E+10",    L"1.500   |",
        L"0x80004005|0x00AB|ff|10", L"-1|2|-9223372036854775808|18446744073709551615|3",
        L"wide|w|narrow|\u00E9",    L"[   ab][ab   ][ab]",
        L"Z\U0001F600|100%",        L"(null)",
    };
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(cases[k].expected, expected[k]) << cases[k].format;
}

TEST(SafeFormat, HostileFormatsNeverReachTheCLibrary) {
    const FormatCase cases[] = {
        // Missing arguments stay literal; %n is written out and takes nothing.
        {L"%s%s%n%999999d", SafeFormat(L"%s%s%n%999999d", L"a")},
        {L"%", SafeFormat(L"%")},
        {L"end %", SafeFormat(L"end %", 1)},
        {L"%-", SafeFormat(L"%-", 1)},
        {L"%5", SafeFormat(L"%5", 1)},
        {L"%.", SafeFormat(L"%.", 1)},
        {L"%l", SafeFormat(L"%l", 1)},
        {L"%*d", SafeFormat(L"%*d", 3, 4)},
        {L"%p %q %1$s", SafeFormat(L"%p %q %1$s", L"x")},
        {L"%d %d", SafeFormat(L"%d %d", 1, 2, 3, L"extra")},
        // Wrong kinds leave the conversion literal but take the argument.
        {L"%d|%s|%c|%f", SafeFormat(L"%d|%s|%c|%f", L"text", 5, L"t", "n")},
        // Harmless numeric widening: an integer for a floating conversion.
        {L"%.1f|%d", SafeFormat(L"%.1f|%d", 2, 2.5)},
    };
    // In the first row "a" satisfies the first %s, and everything after it stays as written. An
    // integer widens to 2.0 for %.1f, but 2.5 is not narrowed for %d.
    const std::wstring expected[] = {
        L"a%s%n%999999d", L"%",          L"end %", L"%-",          L"%5",     L"%.", L"%l",
        L"%*d",           L"%p %q %1$s", L"1 2",   L"%d|%s|%c|%f", L"2.0|%d",
    };
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(cases[k].expected, expected[k]) << cases[k].format;
}

TEST(SafeFormat, CapsWidthAndPrecision) {
    const std::wstring wide = SafeFormat(L"%999999d", 1);
    EXPECT_EQ(wide.size(), static_cast<std::size_t>(kMaxFormatWidth));
    EXPECT_EQ(wide.back(), L'1');

    // The precision has too many digits for a 32-bit integer, so parsing must not wrap around. The
    // 2 counts the leading "1" and the point.
    const std::wstring precise = SafeFormat(L"%.99999999999999999999f", 1.0);
    EXPECT_EQ(precise.size(), 2u + kMaxFormatWidth);

    const std::wstring text = SafeFormat(L"%-99999s|", L"x");
    EXPECT_EQ(text.size(), static_cast<std::size_t>(kMaxFormatWidth) + 1);
    EXPECT_EQ(SafeFormat(L"%*999999999999.999999999999e", 1.0).front(), L'%');

    // The largest double has 309 integer digits. With the point and decimals it outgrows its
    // width, so no padding precedes 1797.
    const std::wstring huge = SafeFormat(L"%512.512f", 1.7976931348623157e308);
    EXPECT_EQ(huge.substr(0, 4), L"1797");
}

TEST(SafeFormat, UsesTheDecimalPointWhateverTheLocale) {
    const test::CommaDecimalLocale comma;
    ASSERT_NE(comma.Get(), nullptr) << "no comma-decimal locale could be built";
    // The value -2.25 is an exact tie and rounds to -2.2, which %5.1f pads with one space.
    const auto formatAll = [] { return SafeFormat(L"%.2f|%e|%g|%G|%5.1f", 1.5, 1.5, 0.25, 1.5e20, -2.25); };
    const std::wstring expected = L"1.50|1.500000e+00|0.25|1.5E+20| -2.2";
    {
        const test::CommaDecimalLocale::ForThread thread(comma);
        // Proves that the C library itself now writes a comma; otherwise the comparison below
        // would pass without testing anything.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5"); // the locale is in force
        EXPECT_EQ(formatAll(), expected) << "thread locale";
    }
    {
        const test::CommaDecimalLocale::Global global(comma);
        ASSERT_TRUE(global.IsSet());
        EXPECT_EQ(formatAll(), expected) << "process locale";
    }
    EXPECT_EQ(formatAll(), expected) << "C locale";
}
} // namespace
