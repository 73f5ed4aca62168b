/*
 * Checks the conversions between wide text, UTF-8 and UTF-16, for valid text and for malformed
 * input, which must turn into U+FFFD. A wide character holds a whole code point here, while UTF-16
 * needs a surrogate pair above U+FFFF. Two tests move one special character through all 40
 * positions of an ASCII text, so that it meets every offset within a copied block; the others use
 * fixed samples.
 */
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

namespace {
TEST(TextConversion, RoundTripsEveryPlaneThroughUtf8AndUtf16) {
    // The characters take 1, 2, 3, 4 and 4 bytes in UTF-8, ending with the last valid code point.
    const std::wstring text = L"A\u00E9\u20AC\U0001F600\U0010FFFF";
    EXPECT_EQ(WideToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(WideToUtf16(text), u"A\u00E9\u20AC\U0001F600\U0010FFFF");
    EXPECT_EQ(Utf16ToWide(WideToUtf16(text)), text);
    // Three characters of one unit and two surrogate pairs: 3 + 2 * 2 = 7.
    EXPECT_EQ(Utf16Length(text), 7u);
    // The explicit length keeps the embedded zero; conversion must go by size and not stop at a
    // terminator.
    EXPECT_EQ(WideToUtf16(std::wstring(L"a\0b", 3)).size(), 3u);
}

// ASCII is copied in blocks: a character outside it anywhere in or after the
// first blocks, and a value that is no character, still convert one by one.
TEST(TextConversion, CharactersOutsideAsciiConvertWhereverTheyStand) {
    // The decoded field differs from wide where the value cannot survive the trip: -1 is written
    // as U+FFFD and comes back as that.
    struct Outside {
        wchar_t wide;
        std::string utf8;
        wchar_t decoded;
    };
    const Outside outside[] = {{static_cast<wchar_t>(0xE9), "\xC3\xA9", static_cast<wchar_t>(0xE9)},
                               {static_cast<wchar_t>(-1), "\xEF\xBF\xBD", static_cast<wchar_t>(0xFFFD)}};
    for (std::size_t at = 0; at < 40; ++at) {
        for (const Outside& c : outside) {
            std::wstring text(40, L'a');
            text[at] = c.wide;
            // The parts add up to 40 characters: at 5, for example, 5 before, 1 special and 34
            // after.
            const std::string utf8 = std::string(at, 'a') + c.utf8 + std::string(39 - at, 'a');
            EXPECT_EQ(WideToUtf8(text), utf8) << at;
            text[at] = c.decoded;
            EXPECT_EQ(Utf8ToWide(utf8), text) << at;
        }
        std::string bytes(40, 'a');
        // A continuation byte with no lead byte costs exactly one replacement, and its neighbours
        // stay.
        bytes[at] = '\x80';
        EXPECT_EQ(Utf8ToWide(bytes), std::wstring(at, L'a') + L"\uFFFD" + std::wstring(39 - at, L'a')) << at;
    }
}

TEST(TextConversion, Utf16OutsideAsciiConvertsWhereverItStands) {
    struct Outside {
        std::wstring wide;
        std::u16string units;
        std::wstring decoded;
    };
    const Outside outside[] = {
        {L"\u00E9", u"\u00E9", L"\u00E9"},
        {L"\U0001F600", u"\U0001F600", L"\U0001F600"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), u"\uFFFD", L"\uFFFD"},
    };
    for (std::size_t at = 0; at < 40; ++at) {
        for (const Outside& c : outside) {
            // Different letters before and after the special character reveal text copied from the
            // wrong side. A surrogate pair makes the UTF-16 text 41 units long.
            const std::wstring text = std::wstring(at, L'a') + c.wide + std::wstring(39 - at, L'b');
            const std::u16string units = std::u16string(at, u'a') + c.units + std::u16string(39 - at, u'b');
            EXPECT_EQ(WideToUtf16(text), units) << at;
            EXPECT_EQ(Utf16ToWide(units), std::wstring(at, L'a') + c.decoded + std::wstring(39 - at, L'b'))
                << at;
        }
        // A low half has no high half before it; a high half is followed by an ASCII letter, or by
        // the end at position 39. Either way one unit becomes one replacement and the next letter
        // is not swallowed.
        for (const char16_t half : {char16_t(0xDC00), char16_t(0xD800)}) {
            std::u16string lone(40, u'a');
            lone[at] = half;
            EXPECT_EQ(Utf16ToWide(lone), std::wstring(at, L'a') + L"\uFFFD" + std::wstring(39 - at, L'a'))
                << at << " " << int(half);
            std::wstring wide(40, L'a');
            wide[at] = static_cast<wchar_t>(half);
            EXPECT_EQ(WideToUtf16(wide), std::u16string(at, u'a') + u"\uFFFD" + std::u16string(39 - at, u'a'))
                << at << " " << int(half);
        }
    }
}

struct MalformedUtf16 {
    const char* name;
    std::u16string units;
    std::wstring expected;
};

TEST(TextConversion, MalformedSurrogatesBecomeReplacementCharacters) {
    // A reversed pair is two separate errors, hence two replacements.
    const MalformedUtf16 cases[] = {
        {"lone high", {u'a', char16_t(0xD83D), u'b'}, L"a\uFFFDb"},
        {"lone low", {char16_t(0xDE00)}, L"\uFFFD"},
        {"high at end", {u'x', char16_t(0xD800)}, L"x\uFFFD"},
        {"reversed pair", {char16_t(0xDE00), char16_t(0xD83D)}, L"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToWide(c.units), c.expected) << c.name;
    // Values that are no characters never reach the byte forms.
    const std::wstring invalid{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    // 0x110000 is one past the last code point; each bad value yields its own replacement.
    EXPECT_EQ(WideToUtf16(invalid), u"\uFFFD\uFFFD");
    EXPECT_EQ(WideToUtf8(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct MalformedUtf8 {
    const char* name;
    std::string bytes;
    std::wstring expected;
};

TEST(TextConversion, MalformedUtf8BecomesReplacementCharacters) {
    // ED A0 80 would decode to 0xD800 and F4 90 80 80 to 0x110000. The last literal is split
    // because the escape \xFF would otherwise take the "a" as another hex digit.
    const MalformedUtf8 cases[] = {
        {"stray continuation", "a\x80z", L"a\uFFFDz"},
        {"truncated sequence", "\xE2\x82", L"\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
        {"invalid lead",
         "\xFF"
         "a",
         L"\uFFFDa"},
    };
    for (const auto& c : cases) {
        const std::wstring decoded = Utf8ToWide(c.bytes);
        // Consumption after a bad sequence may differ; the start must be replaced
        // and nothing malformed may come through.
        ASSERT_FALSE(decoded.empty()) << c.name;
        // Calling front() needs a non-empty string, which the assertion above ensures.
        EXPECT_EQ(decoded.front(), c.expected.front()) << c.name;
        // Rejects surrogates and values above 0x10FFFF anywhere in the result; U+FFFD itself
        // passes.
        for (wchar_t ch : decoded)
            EXPECT_TRUE(ch < 0xD800 || (ch > 0xDFFF && ch <= 0x10FFFF)) << c.name;
    }
}
} // namespace
