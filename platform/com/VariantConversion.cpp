/*
 * Converts a VARIANT to another type through a small intermediate form. VariantChangeType checks
 * its arguments and lets Convert fill a local result, which replaces the destination only on
 * success. Convert first settles dropped values, equal types, objects and text targets. What is
 * left becomes a Number, read by SourceNumber or parsed from text by ParseNumber, and FromNumber
 * stores it after whatever range check the target needs. Dates in text form take their own path
 * through DateText and ParseDate. The helpers share no state and report failure as an HRESULT,
 * setting the type code only once the value is known to fit.
 */
#include "platform/com/Variant.h"

#include "platform/com/CalendarDate.h"
#include "platform/system/CLocale.h"
#include "platform/system/CaseFolding.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {
// A scalar value on its way from one type to another. Integers keep their
// exact value, currency its scaled integer.
struct Number {
    // The kinds stay apart because a double cannot hold every 64-bit integer: 9007199254740993
    // would come back as 9007199254740992.
    enum class Kind { Signed, Unsigned, Real, Currency };
    Kind kind = Kind::Signed;
    std::int64_t i = 0; // Signed, Currency
    std::uint64_t u = 0;
    double d = 0;

    // The factories zero the fields their kind does not use; the boolean test in FromNumber relies
    // on that.
    static Number Signed(std::int64_t v) { return {Kind::Signed, v, 0, 0}; }
    static Number Unsigned(std::uint64_t v) { return {Kind::Unsigned, 0, v, 0}; }
    static Number Real(double v) { return {Kind::Real, 0, 0, v}; }
    static Number Currency(std::int64_t v) { return {Kind::Currency, v, 0, 0}; }
};

// A signed minimum beside an unsigned maximum lets one row layout hold both INT64_MIN and
// UINT64_MAX.
struct IntegerType {
    VARTYPE type;
    bool isSigned;
    std::int64_t minimum;
    std::uint64_t maximum;
};

// VT_INT and VT_UINT share the ranges of VT_I4 and VT_UI4 but need their own rows, because the
// result carries the requested type code.
constexpr IntegerType kIntegerTypes[] = {
    {VT_I1, true, INT8_MIN, INT8_MAX},   {VT_UI1, false, 0, UINT8_MAX},
    {VT_I2, true, INT16_MIN, INT16_MAX}, {VT_UI2, false, 0, UINT16_MAX},
    {VT_I4, true, INT32_MIN, INT32_MAX}, {VT_INT, true, INT32_MIN, INT32_MAX},
    {VT_UI4, false, 0, UINT32_MAX},      {VT_UINT, false, 0, UINT32_MAX},
    {VT_I8, true, INT64_MIN, INT64_MAX}, {VT_UI8, false, 0, UINT64_MAX},
};

// VT_VARIANT is not listed, so VariantChangeType answers it with DISP_E_BADVARTYPE. A type added
// here also needs its branches in the functions below.
constexpr VARTYPE kKnownTypes[] = {VT_EMPTY, VT_NULL, VT_I1,   VT_UI1,   VT_I2,   VT_UI2,      VT_I4,
                                   VT_UI4,   VT_I8,   VT_UI8,  VT_INT,   VT_UINT, VT_R4,       VT_R8,
                                   VT_CY,    VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR, VT_DISPATCH, VT_UNKNOWN};

// Currency is an integer count of ten-thousandths: 12.5 is held as 125000.
constexpr std::int64_t kCurrencyScale = 10000;

bool IsKnownType(VARTYPE type) {
    for (VARTYPE known : kKnownTypes)
        if (known == type)
            return true;
    return false;
}

// Null means "not an integer type"; FromNumber and Convert use that answer to choose their path.
const IntegerType* FindIntegerType(VARTYPE type) {
    for (const auto& t : kIntegerTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

// Works from the floor, so the fraction is never negative: -2.5 has floor -3 and fraction 0.5, and
// becomes -2.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5)
        return floor + 1;
    if (fraction < 0.5)
        return floor;
    // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4. NaN and the infinities also end
    // up here, since their fraction is NaN and fails both comparisons; they come out non-finite
    // and RealToInteger turns them away.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Currency to a whole number, rounded half to even.
std::int64_t CurrencyToWhole(std::int64_t scaled) {
    // Integer division truncates towards zero, so the remainder carries the sign of the amount and
    // the correction below moves away from zero.
    std::int64_t whole = scaled / kCurrencyScale;
    const std::int64_t rest = scaled % kCurrencyScale;
    const std::int64_t half = kCurrencyScale / 2;
    const std::int64_t magnitude = rest < 0 ? -rest : rest;
    // 25000 (2.5) leaves 2 with a rest of exactly half and stays 2; 35000 becomes 4, and -35000
    // goes from -3 to -4.
    if (magnitude > half || (magnitude == half && whole % 2 != 0))
        whole += rest < 0 ? -1 : 1;
    return whole;
}

// Integers beyond 53 significant bits lose their low digits here, which is why integer targets do
// not use this function.
double ToDouble(const Number& n) {
    switch (n.kind) {
    case Number::Kind::Signed:
        return static_cast<double>(n.i);
    case Number::Kind::Unsigned:
        return static_cast<double>(n.u);
    case Number::Kind::Currency:
        return static_cast<double>(n.i) / kCurrencyScale;
    case Number::Kind::Real:
        break;
    }
    return n.d;
}

// A real value rounded to an exact integer; nullopt when it fits no 64-bit type.
std::optional<Number> RealToInteger(double value) {
    // 2^63 is exact as a double while INT64_MAX is not, so the upper bounds are tested with "<"
    // against the power of two.
    constexpr double kTwo63 = 9223372036854775808.0;
    const double rounded = RoundHalfEven(value);
    if (rounded >= -kTwo63 && rounded < kTwo63)
        return Number::Signed(static_cast<std::int64_t>(rounded));
    // Only values from 2^63 up to below 2^64 get here as Unsigned; smaller ones were already
    // returned as Signed.
    if (rounded >= 0 && rounded < 2 * kTwo63)
        return Number::Unsigned(static_cast<std::uint64_t>(rounded));
    // NaN fails every comparison above and so ends here as well, which callers report as an
    // overflow.
    return std::nullopt;
}

// Integer targets: exact range check, never a wrapped value.
HRESULT ToInteger(const Number& source, const IntegerType& target, VARIANT& out) {
    Number n = source;
    // Currency and real values are reduced to Signed or Unsigned first, so the range checks below
    // deal with two kinds only. Rounding precedes the check: 255.4 fits VT_UI1 as 255, 255.5
    // becomes 256 and overflows.
    if (n.kind == Number::Kind::Currency)
        n = Number::Signed(CurrencyToWhole(n.i));
    if (n.kind == Number::Kind::Real) {
        const auto integer = RealToInteger(n.d);
        if (!integer)
            return DISP_E_OVERFLOW;
        n = *integer;
    }
    std::int64_t s = 0;
    std::uint64_t u = 0;
    if (target.isSigned) {
        // Checked before the cast, which would turn UINT64_MAX into -1 and let it pass as a small
        // signed value.
        if (n.kind == Number::Kind::Unsigned && n.u > static_cast<std::uint64_t>(INT64_MAX))
            return DISP_E_OVERFLOW;
        s = n.kind == Number::Kind::Unsigned ? static_cast<std::int64_t>(n.u) : n.i;
        if (s < target.minimum || s > static_cast<std::int64_t>(target.maximum))
            return DISP_E_OVERFLOW;
    } else {
        // A negative value has to be refused before the cast: -1 would become UINT64_MAX, which
        // the maximum of VT_UI8 accepts.
        if (n.kind == Number::Kind::Signed && n.i < 0)
            return DISP_E_OVERFLOW;
        u = n.kind == Number::Kind::Signed ? static_cast<std::uint64_t>(n.i) : n.u;
        if (u > target.maximum)
            return DISP_E_OVERFLOW;
    }
    // All checks are done, so a failed conversion has left the output untouched.
    out.vt = target.type;
    switch (target.type) {
    case VT_I1:
        out.cVal = static_cast<CHAR>(s);
        break;
    case VT_I2:
        out.iVal = static_cast<SHORT>(s);
        break;
    case VT_I4:
        out.lVal = static_cast<LONG>(s);
        break;
    case VT_INT:
        out.intVal = static_cast<INT>(s);
        break;
    case VT_I8:
        out.llVal = s;
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(u);
        break;
    case VT_UI2:
        out.uiVal = static_cast<USHORT>(u);
        break;
    case VT_UI4:
        out.ulVal = static_cast<ULONG>(u);
        break;
    case VT_UINT:
        out.uintVal = static_cast<UINT>(u);
        break;
    // VT_UI8 is the one row of kIntegerTypes without a case of its own.
    default:
        out.ullVal = u;
        break;
    }
    return S_OK;
}

HRESULT ToCurrency(const Number& n, VARIANT& out) {
    // Largest whole amount that can still be multiplied by the scale, 922337203685477. Testing
    // against it beforehand keeps the signed multiplication from overflowing.
    constexpr std::int64_t kLimit = INT64_MAX / kCurrencyScale;
    std::int64_t scaled = 0;
    switch (n.kind) {
    case Number::Kind::Currency:
        scaled = n.i;
        break;
    case Number::Kind::Signed:
        if (n.i > kLimit || n.i < -kLimit)
            return DISP_E_OVERFLOW;
        scaled = n.i * kCurrencyScale;
        break;
    case Number::Kind::Unsigned:
        if (n.u > static_cast<std::uint64_t>(kLimit))
            return DISP_E_OVERFLOW;
        scaled = static_cast<std::int64_t>(n.u) * kCurrencyScale;
        break;
    case Number::Kind::Real: {
        // Scaled first and rounded afterwards, which keeps four decimals: 1.23456 becomes 12345.6,
        // then 12346, that is 1.2346.
        const auto integer = RealToInteger(n.d * kCurrencyScale);
        // An Unsigned result means 2^63 or more, which the signed currency field cannot hold.
        if (!integer || integer->kind != Number::Kind::Signed)
            return DISP_E_OVERFLOW;
        scaled = integer->i;
        break;
    }
    }
    out.vt = VT_CY;
    out.cyVal.int64 = scaled;
    return S_OK;
}

HRESULT ToFloating(const Number& n, VARTYPE type, VARIANT& out) {
    const double value = ToDouble(n);
    switch (type) {
    case VT_R4:
        // Only finite values can overflow; an infinity or NaN passes into the float as it is.
        if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out.fltVal = static_cast<FLOAT>(value);
        break;
    case VT_DATE:
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too. The end bound itself is excluded.
        if (!(value >= kFirstDate && value < kEndOfDates))
            return DISP_E_OVERFLOW;
        out.date = value;
        break;
    default:
        out.dblVal = value;
        break;
    }
    out.vt = type;
    return S_OK;
}

HRESULT FromNumber(const Number& n, VARTYPE type, VARIANT& out) {
    if (const IntegerType* integer = FindIntegerType(type))
        return ToInteger(n, *integer, out);
    switch (type) {
    case VT_CY:
        return ToCurrency(n, out);
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return ToFloating(n, type, out);
    case VT_BOOL: {
        // For the integer and currency kinds the unused field is zero, so testing both covers them
        // all. Currency is tested unrounded: 0.0001 is held as 1 and counts as true.
        const bool isTrue = n.kind == Number::Kind::Real ? n.d != 0 : (n.i != 0 || n.u != 0);
        out.vt = VT_BOOL;
        out.boolVal = isTrue ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Convert settles the empty, null, error, object and text targets before it calls this
    // function.
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// ---- text ----

std::wstring_view Trim(std::wstring_view text) {
    constexpr std::wstring_view kBlanks = L" \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return {};
    // A non-blank character was found above, so the backward search cannot fail here.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// "[+-]digits[.digits][(e|E)[+-]digits]" with at least one mantissa digit.
bool IsDecimalNumber(std::wstring_view text, bool& isInteger) {
    std::size_t i = 0;
    // Skips a run of digits from the shared position and returns its length, which may be zero.
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    std::size_t mantissa = digits();
    isInteger = true;
    if (i < text.size() && text[i] == L'.') {
        ++i;
        mantissa += digits();
        isInteger = false;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and "+" do not.
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
            ++i;
        if (digits() == 0)
            return false;
        isInteger = false;
    }
    // The pattern must use up the whole text, so "12 3" and "0x10" are refused.
    return i == text.size();
}

// Expects text that IsDecimalNumber accepted as an integer, hence never empty. The plus sign is
// skipped because from_chars refuses it, whereas it reads a minus sign itself.
std::optional<Number> ParseInteger(const std::string& text) {
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    if (text[0] == '-') {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last)
            return Number::Signed(value);
        return std::nullopt;
    }
    // Text without a minus sign is read as unsigned, so the upper half of the VT_UI8 range keeps
    // its exact value.
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last)
        return Number::Unsigned(value);
    return std::nullopt;
}

HRESULT ParseNumber(std::wstring_view raw, Number& out) {
    const std::wstring_view text = Trim(raw);
    bool isInteger = false;
    if (!IsDecimalNumber(text, isInteger))
        return DISP_E_TYPEMISMATCH;
    const std::string narrow(text.begin(), text.end()); // ASCII, checked above
    if (isInteger) {
        // An integer too long for 64 bits is no error yet. It goes on as a double, so
        // "100000000000000000000" still converts to VT_R8 and is refused later by an integer
        // target.
        if (const auto integer = ParseInteger(narrow)) {
            out = *integer;
            return S_OK;
        }
    }
    // strtod leaves errno alone on success, so an old ERANGE has to be cleared first.
    errno = 0;
    const double value = strtod_l(narrow.c_str(), nullptr, CLocale());
    // ERANGE also reports values too small for a double. Those are accepted with what strtod
    // returned; only an infinite result is an overflow.
    if (errno == ERANGE && std::isinf(value))
        return DISP_E_OVERFLOW;
    out = Number::Real(value);
    return S_OK;
}

// Formats under the C locale so that the decimal separator is a point whatever locale is active.
// The longest "%.15G" result has 22 characters, well inside the buffer.
std::wstring Narrowed(const char* format, double value) {
    const CLocaleScope cLocale;
    std::array<char, 64> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), format, value);
    return std::wstring(buffer.data(), buffer.data() + (n > 0 ? n : 0));
}

std::wstring CurrencyText(std::int64_t scaled) {
    const bool negative = scaled < 0;
    // Negated in unsigned arithmetic, because the smallest 64-bit value has no positive signed
    // counterpart.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::wstring text = (negative ? L"-" : L"") + std::to_wstring(magnitude / kCurrencyScale);
    std::uint64_t fraction = magnitude % kCurrencyScale;
    if (fraction == 0)
        return text;
    std::wstring digits = std::to_wstring(fraction);
    // Leading zeros give the fraction its place value before the trailing ones go: 10500 has
    // fraction 500, padded to "0500" and cut to "05", giving "1.05".
    digits.insert(0, 4 - digits.size(), L'0');
    digits.erase(digits.find_last_not_of(L'0') + 1);
    return text + L'.' + digits;
}

// ---- dates ----

HRESULT DateText(double date, std::wstring& text) {
    SYSTEMTIME time;
    if (!VariantTimeToSystemTime(date, &time))
        return DISP_E_OVERFLOW;
    wchar_t buffer[40];
    int n = std::swprintf(buffer, 40, L"%04d-%02d-%02d", time.wYear, time.wMonth, time.wDay);
    if (time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0)
        n += std::swprintf(buffer + n, 40 - n, L" %02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
    text.assign(buffer, n > 0 ? n : 0);
    return S_OK;
}

// Reads `count` digits at text[i]; false when they are not there.
bool ReadDigits(std::wstring_view text, std::size_t& i, std::size_t count, unsigned& value) {
    // The width is fixed, so "2024-1-5" is no date. On failure the position may already have
    // moved; ParseDate gives up at that point and does not use it again.
    if (i + count > text.size())
        return false;
    value = 0;
    for (std::size_t k = 0; k < count; ++k, ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
    }
    return true;
}

bool Expect(std::wstring_view text, std::size_t& i, wchar_t c) {
    if (i >= text.size() || text[i] != c)
        return false;
    ++i;
    return true;
}

HRESULT ParseDate(std::wstring_view raw, double& date) {
    const std::wstring_view text = Trim(raw);
    std::size_t i = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, i, 4, year) || !Expect(text, i, L'-') || !ReadDigits(text, i, 2, month) ||
        !Expect(text, i, L'-') || !ReadDigits(text, i, 2, day))
        return DISP_E_TYPEMISMATCH;
    // Trailing blanks were trimmed, so a blank at this place must introduce a time.
    if (i < text.size()) {
        if (text[i] != L' ' && text[i] != L'T')
            return DISP_E_TYPEMISMATCH;
        ++i;
        if (!ReadDigits(text, i, 2, hour) || !Expect(text, i, L':') || !ReadDigits(text, i, 2, minute))
            return DISP_E_TYPEMISMATCH;
        // Seconds may be missing, but whatever follows the minutes must be exactly ":ss": "08:30"
        // and "08:30:15" pass, "08:30:" does not.
        if (i < text.size() && (!Expect(text, i, L':') || !ReadDigits(text, i, 2, second)))
            return DISP_E_TYPEMISMATCH;
        if (i != text.size())
            return DISP_E_TYPEMISMATCH;
    }
    const std::optional<std::int64_t> days = DayNumberOf(year, month, day);
    // The time limits exclude 24:00 and a second of 60.
    if (!days || hour > 23 || minute > 59 || second > 59)
        return DISP_E_TYPEMISMATCH;
    // Four digits cap the year at 9999, so only the lower limit needs a test. It follows the
    // validity check, so an impossible time in such a year is a type mismatch, not an overflow.
    if (year < 100)
        return DISP_E_OVERFLOW;
    // The time is passed as seconds since midnight: 06:30:00 is 23400.
    date = DateValueOf(*days, hour * 3600.0 + minute * 60.0 + second);
    return S_OK;
}

// ---- dispatch over the source type ----

// The scalar value of a numeric source; false for non-numeric types.
bool SourceNumber(const VARIANT& v, Number& n) {
    switch (v.vt) {
    case VT_EMPTY:
        n = Number::Signed(0);
        return true;
    case VT_I1:
        // The signedness of plain char depends on the platform; the cast makes the byte FF read as
        // -1 everywhere.
        n = Number::Signed(static_cast<signed char>(v.cVal));
        return true;
    case VT_I2:
        n = Number::Signed(v.iVal);
        return true;
    case VT_I4:
        n = Number::Signed(v.lVal);
        return true;
    case VT_INT:
        n = Number::Signed(v.intVal);
        return true;
    case VT_I8:
        n = Number::Signed(v.llVal);
        return true;
    case VT_BOOL:
        // Normalises the flag: any non-zero boolVal counts as true and becomes -1.
        n = Number::Signed(v.boolVal ? -1 : 0);
        return true;
    case VT_UI1:
        n = Number::Unsigned(v.bVal);
        return true;
    case VT_UI2:
        n = Number::Unsigned(v.uiVal);
        return true;
    case VT_UI4:
        n = Number::Unsigned(v.ulVal);
        return true;
    case VT_UINT:
        n = Number::Unsigned(v.uintVal);
        return true;
    case VT_UI8:
        n = Number::Unsigned(v.ullVal);
        return true;
    case VT_R4:
        n = Number::Real(v.fltVal);
        return true;
    case VT_R8:
        n = Number::Real(v.dblVal);
        return true;
    case VT_DATE:
        n = Number::Real(v.date);
        return true;
    case VT_CY:
        n = Number::Currency(v.cyVal.int64);
        return true;
    default:
        return false;
    }
}

// Types whose text is more than plain integer digits are handled in the switch. The flags matter
// for VT_BOOL only.
HRESULT ToText(const VARIANT& source, USHORT flags, std::wstring& text) {
    switch (source.vt) {
    case VT_EMPTY:
        text.clear();
        return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            text = source.boolVal ? L"True" : L"False";
        else
            text = source.boolVal ? L"-1" : L"0";
        return S_OK;
    case VT_R4:
        // Seven digits hide the noise of widening a float: 0.1f is about 0.1000000015 as a double
        // but prints as "0.1".
        text = Narrowed("%.7G", source.fltVal);
        return S_OK;
    case VT_R8:
        text = Narrowed("%.15G", source.dblVal);
        return S_OK;
    case VT_DATE:
        return DateText(source.date, text);
    case VT_CY:
        text = CurrencyText(source.cyVal.int64);
        return S_OK;
    default:
        break;
    }
    // Only the integer types still yield a Number here, so its kind is Signed or Unsigned. Object
    // types have none and end as a mismatch.
    Number n;
    if (!SourceNumber(source, n))
        return DISP_E_TYPEMISMATCH;
    text = n.kind == Number::Kind::Unsigned ? std::to_wstring(n.u) : std::to_wstring(n.i);
    return S_OK;
}

HRESULT FromText(std::wstring_view text, VARTYPE type, VARIANT& out) {
    // Dates never reach the number parser, so a day number written as text, such as "45000", is a
    // type mismatch.
    if (type == VT_DATE) {
        double date = 0;
        const HRESULT hr = ParseDate(text, date);
        if (FAILED(hr))
            return hr;
        out.vt = VT_DATE;
        out.date = date;
        return S_OK;
    }
    // Text other than the two words falls through to the number parser, so "-1" and "2.5" are true
    // and "0" is false.
    if (type == VT_BOOL) {
        const std::wstring_view trimmed = Trim(text);
        if (EqualsIgnoringCase(trimmed, L"True") || EqualsIgnoringCase(trimmed, L"False")) {
            out.vt = VT_BOOL;
            out.boolVal = EqualsIgnoringCase(trimmed, L"True") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    const HRESULT hr = ParseNumber(text, n);
    if (FAILED(hr))
        return hr;
    return FromNumber(n, type, out);
}

HRESULT ToObject(const VARIANT& source, VARTYPE type, VARIANT& out) {
    if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    IUnknown* object = source.vt == VT_UNKNOWN ? source.punkVal : source.pdispVal;
    void* converted = nullptr;
    // A null object pointer converts to a null pointer of the other type without any query.
    if (object) {
        // A successful QueryInterface returns its own reference, which the output takes over; the
        // source keeps the one it had.
        const HRESULT hr =
            object->QueryInterface(type == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &converted);
        if (FAILED(hr))
            return hr;
    }
    out.vt = type;
    if (type == VT_UNKNOWN)
        out.punkVal = static_cast<IUnknown*>(converted);
    else
        out.pdispVal = static_cast<IDispatch*>(converted);
    return S_OK;
}

// Fills `out` (initialised, owning nothing) with the converted value.
HRESULT Convert(const VARIANT& source, USHORT flags, VARTYPE type, VARIANT& out) {
    // Tested first, so that even VT_NULL, VT_ERROR and object sources can be dropped.
    if (type == VT_EMPTY || type == VT_NULL) {
        out.vt = type;
        return S_OK;
    }
    // Has to precede the refusals below, since an error value may still be copied to its own type.
    if (source.vt == type)
        return VariantCopy(&out, &source);
    if (source.vt == VT_NULL || source.vt == VT_ERROR || type == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (type == VT_UNKNOWN || type == VT_DISPATCH)
        return ToObject(source, type, out);
    if (type == VT_BSTR) {
        std::wstring text;
        const HRESULT hr = ToText(source, flags, text);
        if (FAILED(hr))
            return hr;
        out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        // The type code is still VT_EMPTY at this point, so the caller's VariantClear has nothing
        // to free.
        if (!out.bstrVal)
            return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        return S_OK;
    }
    if (source.vt == VT_BSTR) {
        const BSTR text = source.bstrVal;
        // The stored length is used, so embedded null characters stay part of the text and make it
        // fail as a number. A null BSTR reads as the empty text.
        return FromText(text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view(), type, out);
    }
    Number n;
    if (!SourceNumber(source, n))
        return DISP_E_TYPEMISMATCH;
    const IntegerType* integer = FindIntegerType(type);
    // -1 would overflow any unsigned target, so true is replaced by the target's maximum: 255 for
    // VT_UI1, 65535 for VT_UI2.
    if (source.vt == VT_BOOL && integer && !integer->isSigned)
        n = Number::Unsigned(source.boolVal ? integer->maximum : 0);
    return FromNumber(n, type, out);
}
} // namespace

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type) {
    if (!destination || !source)
        return E_INVALIDARG;
    // Both codes are checked before any conversion, so an unlisted source type is refused even
    // when the target is VT_EMPTY.
    if (!IsKnownType(source->vt) || !IsKnownType(type))
        return DISP_E_BADVARTYPE;
    // A local result keeps the destination unchanged on failure.
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Convert(*source, flags, type, result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // Read everything from the source before the destination (possibly the
    // same variant) lets go of its old value.
    VariantClear(destination);
    *destination = result;
    // The plain copy handed the string or reference to the destination, so the local result must
    // not be cleared as well.
    return S_OK;
}
