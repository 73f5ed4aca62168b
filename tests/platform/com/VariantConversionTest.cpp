/*
 * Checks VariantChangeType and Variant::ChangeType against tables of expected results. Small
 * builders make the source and expected values, four functions return rows of ConversionCase, and
 * one parameterised test runs every row and compares through SameValue. The tests after it cover
 * what a row cannot express: conversion in place, a destination that already holds a value, round
 * trips through several types, and the reference counts of objects.
 */
#include "platform/com/Variant.h"

#include "platform/com/CountingObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {
// The type tag and the union member that fill writes must agree, because nothing here checks them.
// A mismatch would make the conversion read the wrong member.
template <class F> Variant Make(VARTYPE type, F fill) {
    Variant v;
    v.vt = type;
    fill(v);
    return v;
}
Variant Null() {
    // VT_NULL carries no value, so there is nothing to fill in.
    return Make(VT_NULL, [](VARIANT&) {});
}
Variant Int(INT value) {
    return Make(VT_INT, [=](VARIANT& v) { v.intVal = value; });
}
Variant Uint(UINT value) {
    return Make(VT_UINT, [=](VARIANT& v) { v.uintVal = value; });
}
// The argument counts ten-thousandths, the unit of VT_CY: 25000 stands for 2.5.
Variant Currency(LONGLONG scaled) {
    return Make(VT_CY, [=](VARIANT& v) { v.cyVal.int64 = scaled; });
}
Variant Date(DATE value) {
    // The whole part counts days from 30 December 1899 and the fraction is the time of day, so
    // 36526.5 is noon on 1 January 2000.
    return Make(VT_DATE, [=](VARIANT& v) { v.date = value; });
}
Variant Error(SCODE code) {
    return Make(VT_ERROR, [=](VARIANT& v) { v.scode = code; });
}
Variant Bool(bool value) {
    return Variant(value);
}
Variant Text(const wchar_t* text) {
    return Variant(text);
}

// The types must be identical, so a VT_INT and a VT_I4 holding the same number differ. Each
// integer is compared through a member of its own width, because the rest of the union may hold
// leftover bytes; signed types can share the unsigned member since equal values have equal bits.
bool SameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_I1:
    case VT_UI1:
        return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return a.uiVal == b.uiVal;
    // Compared as a number, so 0.0 equals -0.0 and a NaN equals nothing, not even itself.
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return a.ulVal == b.ulVal;
    // The length comes from SysStringLen, so characters after an embedded null are compared too.
    // Copies are adopted because the originals still belong to their variants.
    case VT_BSTR:
        return Bstr::Adopt(SysAllocStringLen(a.bstrVal, SysStringLen(a.bstrVal))) ==
               Bstr::Adopt(SysAllocStringLen(b.bstrVal, SysStringLen(b.bstrVal)));
    // The eight-byte types land here and must match bit for bit. For VT_R8 and VT_DATE this means
    // no tolerance: an expected double has to be the very value the conversion yields, and 0.0
    // differs from -0.0.
    default:
        return a.ullVal == b.ullVal;
    }
}

// Numbers are printed as the raw 64 bits of the union, so a double shows as its bit pattern, and a
// narrow type may show unrelated upper bytes.
std::string Describe(const VARIANT& v) {
    std::string text = "vt " + std::to_string(v.vt);
    // Each wide character is cut down to a char, which is enough for the ASCII texts in these
    // tables.
    if (v.vt == VT_BSTR)
        return text + " \"" + std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal)) + "\"";
    return text + " bits " + std::to_string(v.ullVal);
}

// On failing rows, expected is an empty variant that is not compared with the result.
struct ConversionCase {
    const char* name;
    Variant source;
    VARTYPE type;
    HRESULT hr;
    Variant expected; // checked when hr succeeds
    // Placed last with a default, so that only rows needing a flag have to give one.
    USHORT flags = 0;
};

// GoogleTest finds this operator by argument lookup and prints the row's name on a failure instead
// of a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const ConversionCase& c) {
    return out << c.name;
}

// Type mismatch means that the source cannot be read as the target type at all, as with "0x10" or
// "1,5". Overflow means that it was read as a number but does not fit: 2147483648 is one more than
// a VT_I4 holds. Words count only for a boolean target, so "True" is no number, and "yes" is not
// accepted even there.
std::vector<ConversionCase> ErrorResults() {
    return {
        {"null to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"null to number", Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"null stays null", Null(), VT_NULL, S_OK, Null()},
        {"null to empty", Null(), VT_EMPTY, S_OK, Variant()},
        {"letters to number", Text(L"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"empty text to number", Text(L""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"hex text", Text(L"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"infinity text", Text(L"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"comma decimal", Text(L"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"trailing garbage", Text(L"12a"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"lone sign", Text(L"-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"bare exponent", Text(L"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"256 to byte", Text(L"256"), VT_UI1, DISP_E_OVERFLOW, {}},
        {"negative to unsigned", Text(L"-1"), VT_UI4, DISP_E_OVERFLOW, {}},
        {"beyond 32 bits", Text(L"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
        {"beyond 64 bits", Text(L"9223372036854775808"), VT_I8, DISP_E_OVERFLOW, {}},
        {"beyond double", Text(L"1e999"), VT_R8, DISP_E_OVERFLOW, {}},
        {"word to boolean", Text(L"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"boolean word to number", Text(L"True"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"error to number", Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"number to error", Variant(LONG(1)), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {"error to itself", Error(E_FAIL), VT_ERROR, S_OK, Error(E_FAIL)},
        {"unknown source type", Make(VT_VARIANT, [](VARIANT&) {}), VT_I4, DISP_E_BADVARTYPE, {}},
        {"unknown target type", Variant(LONG(1)), 14, DISP_E_BADVARTYPE, {}},
    };
}

std::vector<ConversionCase> IntegerResults() {
    // NaN fails every ordered comparison, so a test for below the minimum or above the maximum
    // does not catch it. Its row keeps the overflow answer in place.
    constexpr auto kNaN = std::numeric_limits<double>::quiet_NaN();
    // The 64-bit texts must be read exactly. A double has 53 bits of precision and would turn
    // 18446744073709551615 into 2^64, which no longer fits. True is stored as -1 and becomes 255
    // in an unsigned byte, whereas the number -1 overflows unsigned types.
    return {
        {"empty is zero", Variant(), VT_I4, S_OK, Variant(LONG(0))},
        {"blanks around text", Text(L" 42 "), VT_I4, S_OK, Variant(LONG(42))},
        {"plus sign", Text(L"+7"), VT_I2, S_OK, Variant(SHORT(7))},
        {"255 to byte", Text(L"255"), VT_UI1, S_OK, Variant(BYTE(255))},
        {"text half rounds to even", Text(L"2.5"), VT_I4, S_OK, Variant(LONG(2))},
        {"text 1.5 rounds up", Text(L"1.5"), VT_I4, S_OK, Variant(LONG(2))},
        {"negative half to even", Text(L"-2.5"), VT_I2, S_OK, Variant(SHORT(-2))},
        {"exponent text", Text(L"1e3"), VT_I2, S_OK, Variant(SHORT(1000))},
        {"largest unsigned text", Text(L"18446744073709551615"), VT_UI8, S_OK,
         Variant(ULONGLONG(18446744073709551615ull))},
        {"largest signed text", Text(L"9223372036854775807"), VT_I8, S_OK, Variant(LONGLONG(INT64_MAX))},
        {"smallest signed text", Text(L"-9223372036854775808"), VT_I8, S_OK, Variant(LONGLONG(INT64_MIN))},
        {"3.5 rounds to 4", Variant(3.5), VT_I4, S_OK, Variant(LONG(4))},
        {"-0.5 rounds to 0", Variant(-0.5), VT_I4, S_OK, Variant(LONG(0))},
        {"-1.5 rounds to -2", Variant(-1.5), VT_INT, S_OK, Int(-2)},
        {"255.5 rounds out of a byte", Variant(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
        {"-0.4 rounds into a byte", Variant(-0.4), VT_UI1, S_OK, Variant(BYTE(0))},
        {"not a number", Variant(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
        {"1e19 beyond signed 64", Variant(1e19), VT_I8, DISP_E_OVERFLOW, {}},
        {"1e19 within unsigned 64", Variant(1e19), VT_UI8, S_OK, Variant(ULONGLONG(10000000000000000000ull))},
        {"float to short", Variant(FLOAT(-12.5f)), VT_I2, S_OK, Variant(SHORT(-12))},
        {"256 to byte", Variant(LONG(256)), VT_UI1, DISP_E_OVERFLOW, {}},
        {"-1 to unsigned short", Variant(LONG(-1)), VT_UI2, DISP_E_OVERFLOW, {}},
        {"largest unsigned 32 to signed", Variant(ULONG(4294967295u)), VT_I4, DISP_E_OVERFLOW, {}},
        {"-1 to unsigned 64", Variant(LONGLONG(-1)), VT_UI8, DISP_E_OVERFLOW, {}},
        {"largest unsigned 64 to signed", Variant(ULONGLONG(UINT64_MAX)), VT_I8, DISP_E_OVERFLOW, {}},
        {"-128 fits a char", Variant(LONG(-128)), VT_I1, S_OK, Variant(CHAR(-128))},
        {"-129 overflows a char", Variant(LONG(-129)), VT_I1, DISP_E_OVERFLOW, {}},
        {"unsigned int to long", Uint(7), VT_I4, S_OK, Variant(LONG(7))},
        {"currency 2.5 to even", Currency(25000), VT_I4, S_OK, Variant(LONG(2))},
        {"currency 3.5 to even", Currency(35000), VT_I4, S_OK, Variant(LONG(4))},
        {"currency -2.5 to even", Currency(-25000), VT_I4, S_OK, Variant(LONG(-2))},
        {"currency -2.5001", Currency(-25001), VT_I4, S_OK, Variant(LONG(-3))},
        {"true is -1", Bool(true), VT_I4, S_OK, Variant(LONG(-1))},
        {"true is all bits unsigned", Bool(true), VT_UI1, S_OK, Variant(BYTE(255))},
        {"false is zero", Bool(false), VT_UI4, S_OK, Variant(ULONG(0))},
        {"date as number", Date(36526.75), VT_I4, S_OK, Variant(LONG(36527))},
    };
}

// Currency rounds at the fourth decimal, again to even: 1.23456 is 12345.6 units and gives 12346,
// while 0.00005 is half a unit and gives 0. INT64_MAX overflows because it would have to be
// multiplied by 10000. The largest unsigned 64-bit number has no exact double and becomes 2^64.
std::vector<ConversionCase> RealAndBooleanResults() {
    // Before day zero the fraction still runs forward from midnight: -1.25 is day -1, 29 December
    // 1899, plus a quarter day, so 06:00. An impossible date or hour is a type mismatch, but a
    // well-formed date in a year outside the range is an overflow. Text holding a plain number is
    // refused as a date, although the double 2.5 is accepted.
    return {
        {"text to double", Text(L"3.25"), VT_R8, S_OK, Variant(3.25)},
        {"exponent to double", Text(L"-1.5E-3"), VT_R8, S_OK, Variant(-0.0015)},
        {"text to float", Text(L"0.1"), VT_R4, S_OK, Variant(FLOAT(0.1f))},
        {"double beyond float", Variant(1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {"long to double", Variant(LONG(-3)), VT_R8, S_OK, Variant(-3.0)},
        {"largest unsigned 64 to double", Variant(ULONGLONG(UINT64_MAX)), VT_R8, S_OK,
         Variant(18446744073709551616.0)},
        {"double to currency rounds", Variant(1.23456), VT_CY, S_OK, Currency(12346)},
        {"double half to even currency", Variant(0.00005), VT_CY, S_OK, Currency(0)},
        {"text to currency", Text(L"-1.5"), VT_CY, S_OK, Currency(-15000)},
        {"currency to double", Currency(12345), VT_R8, S_OK, Variant(1.2345)},
        {"huge integer to currency", Variant(LONGLONG(INT64_MAX)), VT_CY, DISP_E_OVERFLOW, {}},
        {"true text any case", Text(L"tRUe"), VT_BOOL, S_OK, Bool(true)},
        {"false text", Text(L" FALSE "), VT_BOOL, S_OK, Bool(false)},
        {"zero text is false", Text(L"0"), VT_BOOL, S_OK, Bool(false)},
        {"negative text is true", Text(L"-3"), VT_BOOL, S_OK, Bool(true)},
        {"five is true", Variant(LONG(5)), VT_BOOL, S_OK, Bool(true)},
        {"0.0 is false", Variant(0.0), VT_BOOL, S_OK, Bool(false)},
        {"empty is false", Variant(), VT_BOOL, S_OK, Bool(false)},
        {"double to date", Variant(2.5), VT_DATE, S_OK, Date(2.5)},
        {"double beyond dates", Variant(1e7), VT_DATE, DISP_E_OVERFLOW, {}},
        {"ISO date and time", Text(L"2000-01-01 12:00"), VT_DATE, S_OK, Date(36526.5)},
        {"ISO before day zero", Text(L"1899-12-29T06:00:00"), VT_DATE, S_OK, Date(-1.25)},
        {"no 29 February 2001", Text(L"2001-02-29"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"hour 24", Text(L"2001-02-28 24:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {"year 99", Text(L"0099-12-31"), VT_DATE, DISP_E_OVERFLOW, {}},
        {"number text is no date", Text(L"2.5"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
    };
}

// Doubles are written with up to 15 significant digits. Floats need fewer, since 0.1f at 15 digits
// would read 0.100000001490116. The smallest currency is a case of its own because its magnitude
// does not fit a signed 64-bit number, so it cannot simply be negated before printing.
std::vector<ConversionCase> TextResults() {
    // A time of midnight is left out of date texts. 1.0 - 1e-7 days is about 9 milliseconds before
    // midnight; it rounds to 24:00:00, which must carry into the next day and print as the bare
    // date 1899-12-31.
    return {
        {"empty to text", Variant(), VT_BSTR, S_OK, Text(L"")},
        {"negative long", Variant(LONG(-7)), VT_BSTR, S_OK, Text(L"-7")},
        {"char", Variant(CHAR(-5)), VT_BSTR, S_OK, Text(L"-5")},
        {"largest unsigned 64", Variant(ULONGLONG(UINT64_MAX)), VT_BSTR, S_OK, Text(L"18446744073709551615")},
        {"smallest signed 64", Variant(LONGLONG(INT64_MIN)), VT_BSTR, S_OK, Text(L"-9223372036854775808")},
        {"one tenth", Variant(0.1), VT_BSTR, S_OK, Text(L"0.1")},
        {"one third 15 digits", Variant(1.0 / 3), VT_BSTR, S_OK, Text(L"0.333333333333333")},
        {"large double", Variant(1e20), VT_BSTR, S_OK, Text(L"1E+20")},
        {"negative half", Variant(-0.5), VT_BSTR, S_OK, Text(L"-0.5")},
        {"float one tenth", Variant(FLOAT(0.1f)), VT_BSTR, S_OK, Text(L"0.1")},
        {"true numeric", Bool(true), VT_BSTR, S_OK, Text(L"-1")},
        {"false numeric", Bool(false), VT_BSTR, S_OK, Text(L"0")},
        {"true as word", Bool(true), VT_BSTR, S_OK, Text(L"True"), VARIANT_ALPHABOOL},
        {"false as word", Bool(false), VT_BSTR, S_OK, Text(L"False"), VARIANT_ALPHABOOL},
        {"currency", Currency(15000), VT_BSTR, S_OK, Text(L"1.5")},
        {"negative currency", Currency(-12345), VT_BSTR, S_OK, Text(L"-1.2345")},
        {"smallest currency", Currency(INT64_MIN), VT_BSTR, S_OK, Text(L"-922337203685477.5808")},
        {"day zero", Date(0), VT_BSTR, S_OK, Text(L"1899-12-30")},
        {"noon", Date(36526.5), VT_BSTR, S_OK, Text(L"2000-01-01 12:00:00")},
        {"before day zero", Date(-1.25), VT_BSTR, S_OK, Text(L"1899-12-29 06:00:00")},
        {"last second rounds to next day", Date(1.0 - 1e-7), VT_BSTR, S_OK, Text(L"1899-12-31")},
        {"date out of range", Date(3e6), VT_BSTR, DISP_E_OVERFLOW, {}},
        {"error to text", Error(E_FAIL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"text stays text", Variant(std::wstring_view(L"a\0b", 3)), VT_BSTR, S_OK,
         Variant(std::wstring_view(L"a\0b", 3))},
    };
}

// Holds no state; TEST_P needs a fixture type that carries the parameter type.
class VariantChangeTypeTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(VariantChangeTypeTest, GivesTheRuntimeResult) {
    const ConversionCase& c = GetParam();
    Variant result;
    // The result starts out empty and is not the source, so a failed conversion must leave it
    // exactly that way, as the else branch checks.
    ASSERT_EQ(VariantChangeType(&result, &c.source, c.flags, c.type), c.hr);
    if (SUCCEEDED(c.hr)) {
        EXPECT_TRUE(SameValue(result, c.expected))
            << Describe(result) << " instead of " << Describe(c.expected);
    } else {
        EXPECT_EQ(result.vt, VT_EMPTY);
    }
}

// The first argument becomes the prefix of the test name, followed at the end by the row's index,
// so a failure points to its table.
INSTANTIATE_TEST_SUITE_P(Errors, VariantChangeTypeTest, testing::ValuesIn(ErrorResults()));
INSTANTIATE_TEST_SUITE_P(Integers, VariantChangeTypeTest, testing::ValuesIn(IntegerResults()));
INSTANTIATE_TEST_SUITE_P(RealsAndBooleans, VariantChangeTypeTest, testing::ValuesIn(RealAndBooleanResults()));
INSTANTIATE_TEST_SUITE_P(Texts, VariantChangeTypeTest, testing::ValuesIn(TextResults()));

TEST(VariantChangeType, InPlaceConversionKeepsTheValueOnFailure) {
    Variant number(L"42");
    ASSERT_EQ(number.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(number.vt, VT_I4);
    EXPECT_EQ(number.lVal, 42);

    Variant text(L"abc");
    // In place, source and destination are the same variant. The old text may be released only
    // once the new value exists, or a failure would lose it.
    EXPECT_EQ(text.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(text.bstrVal), L"abc");

    Variant previous(LONG(9));
    Variant destination(L"old");
    // The same holds for a separate destination: its earlier text must survive the failure.
    EXPECT_EQ(VariantChangeType(&destination, &text, 0, VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(std::wstring(destination.bstrVal), L"old");
    EXPECT_EQ(VariantChangeType(nullptr, &previous, 0, VT_I4), E_INVALIDARG);
}

// The value 1 is within range of each listed type and exact in the floating-point ones, so the
// text has to come back unchanged.
TEST(VariantChangeType, TextRoundTripsThroughEveryNumericType) {
    const VARTYPE types[] = {VT_I1,  VT_UI1, VT_I2,   VT_UI2, VT_I4, VT_UI4, VT_I8,
                             VT_UI8, VT_INT, VT_UINT, VT_R4,  VT_R8, VT_CY,  VT_BOOL};
    for (VARTYPE type : types) {
        Variant value(L"1");
        ASSERT_EQ(value.ChangeType(type), S_OK) << type;
        ASSERT_EQ(value.ChangeType(VT_BSTR), S_OK) << type;
        // The boolean detour loses the number: "1" becomes true, which is stored as -1 and written
        // that way.
        EXPECT_EQ(std::wstring(value.bstrVal), type == VT_BOOL ? L"-1" : L"1") << type;
    }
}

TEST(VariantChangeType, ObjectsConvertByQueryInterfaceOnly) {
    // Both objects are declared outside the inner block so that they outlive the variants pointing
    // at them, and their counts can be read once those are gone.
    CountingObject dispatchable;
    // Built with false, this object refuses IDispatch, as the E_NOINTERFACE below shows.
    CountingObject plain(false);
    {
        Variant unknown(static_cast<IUnknown*>(&dispatchable));
        Variant asDispatch;
        ASSERT_EQ(VariantChangeType(&asDispatch, &unknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(asDispatch.vt, VT_DISPATCH);
        // One reference belongs to the source variant and one to the result.
        EXPECT_EQ(dispatchable.References(), 2u);

        Variant other(static_cast<IUnknown*>(&plain));
        Variant failed;
        EXPECT_EQ(VariantChangeType(&failed, &other, 0, VT_DISPATCH), E_NOINTERFACE);
        // Only an object target passes on the object's own refusal; asking for text or a number is
        // a type mismatch.
        EXPECT_EQ(VariantChangeType(&failed, &other, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(VariantChangeType(&failed, &other, 0, VT_I4), DISP_E_TYPEMISMATCH);
        // Only the variant named other still holds a reference, so the failed attempts gave back
        // whatever they took.
        EXPECT_EQ(plain.References(), 1u);

        // Converting in place releases the old reference.
        ASSERT_EQ(unknown.ChangeType(VT_DISPATCH), S_OK);
        // The reference gained by the conversion replaces the one that was held before, so the
        // total stays at two.
        EXPECT_EQ(dispatchable.References(), 2u);

        // There is no object to query here, so the conversion just changes the type and keeps the
        // null pointer.
        Variant nothing(static_cast<IUnknown*>(nullptr));
        ASSERT_EQ(nothing.ChangeType(VT_DISPATCH), S_OK);
        EXPECT_EQ(nothing.pdispVal, nullptr);
    }
    // The variants have been destroyed at the end of the block; a count above zero would mean a
    // leaked reference.
    EXPECT_EQ(dispatchable.References(), 0u);
    EXPECT_EQ(plain.References(), 0u);
}
} // namespace
