#include "platform/system/CaseFolding.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {
struct CaseCase {
    const wchar_t* a;
    const wchar_t* b;
    bool equalIgnoringCase;
    bool equalIgnoringAsciiCase;
};

// The same answers whatever the process locale says about letters.
TEST(CaseFolding, OneRuleWhateverTheProcessLocale) {
    const CaseCase cases[] = {
        {L"Value", L"vALUE", true, true},
        {L"\u00C4rger", L"\u00E4rger", true, false},
        {L"\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3", L"\u03C3\u03B9\u03C3\u03C5\u03C6\u03BF\u03C2", true,
         false},
        {L"\u212A", L"k", true, false},              // Kelvin sign
        {L"\U00010400", L"\U00010428", true, false}, // outside the 16-bit range
        {L"\u1E9E", L"\u00DF", true, false},         // capital sharp s
        {L"\u00DF", L"ss", false, false},            // one character to one only
        {L"\u00ED", L"i", false, false},             // an accent is no case
        {L"\u0130", L"i", false, false},             // no Turkish rule
        {L"ab", L"abc", false, false},
        {L"", L"", true, true},
        {L"\x7FFFFFFF", L"\x7FFFFFFF", true, true}, // beyond Unicode: left as it is
    };
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const auto& c : cases) {
            EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equalIgnoringCase)
                << locale << " " << c.a << L" / " << c.b;
            EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equalIgnoringAsciiCase)
                << locale << " " << c.a << L" / " << c.b;
            EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.equalIgnoringCase) << locale << " " << c.a;
        }
        EXPECT_EQ(ToLowerCase(L"AbC\u00C4\u03A3\u212A1-"), L"abc\u00E4\u03C3k1-") << locale;
        EXPECT_EQ(ToUpperCase(L"aBc\u00E4\u03C2\u00DF1-"), L"ABC\u00C4\u03A3\u00DF1-") << locale;
    }
    std::setlocale(LC_ALL, previous.c_str());
}
} // namespace
