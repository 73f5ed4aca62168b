/*
 * Holds the table of XDR data types, each with its name, its VARIANT type and a function that
 * checks a text, and converts checked texts to typed values. Callers find a type with
 * FindXdrDataType, then either validate with CheckXdrValue or convert with XdrTypedValue; both
 * trim the text through XdrValueText first. The conversions do no checking of their own, so each
 * check function must refuse whatever its conversion could not represent. Invalid means that the
 * form is wrong, Overflow that a well-formed number is too large for the type.
 */
#include "platform/xml/XdrDataType.h"

#include "platform/com/CalendarDate.h"
#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <limits>

namespace {
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool IsHex(wchar_t c) {
    return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Signed or unsigned whole number within [low, high].
template <class T> XdrValueCheck CheckInteger(std::wstring_view text, T low, T high) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+'))
        i = 1;
    // An empty text or a lone sign has no digits.
    if (i == text.size())
        return XdrValueCheck::Invalid;
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return XdrValueCheck::Invalid;
        const unsigned digit = static_cast<unsigned>(text[i] - L'0');
        // Tests before multiplying, so the magnitude cannot wrap. For the largest value,
        // 18446744073709551615, the last digit 5 still passes, while a 6 in its place sets the
        // flag. The loop goes on after an overflow so that a later non-digit is still reported as
        // Invalid.
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10) {
            overflow = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (overflow)
        return XdrValueCheck::Overflow;
    if (negative) {
        // Minus zero is zero, and so is valid for unsigned types too.
        if (magnitude == 0)
            return XdrValueCheck::Valid;
        if constexpr (std::is_unsigned_v<T>) {
            return XdrValueCheck::Overflow;
        } else {
            // Negating low directly would overflow for the smallest long long. For low = -128 this
            // gives -(-127) + 1 = 128, so "-128" is valid and "-129" overflows.
            const unsigned long long limit = static_cast<unsigned long long>(-(low + 1)) + 1;
            return magnitude <= limit ? XdrValueCheck::Valid : XdrValueCheck::Overflow;
        }
    }
    return magnitude <= static_cast<unsigned long long>(high) ? XdrValueCheck::Valid
                                                              : XdrValueCheck::Overflow;
}

// Decimal number with optional sign, fraction and exponent.
bool IsNumberText(std::wstring_view text, bool allowExponent) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == L'.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (allowExponent && i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (i == start)
            return false;
    }
    return i == text.size();
}

double ParseDouble(std::wstring_view text) {
    // strtod of the C locale: the text is plain ASCII by now.
    const std::string ascii = WideToUtf8(text);
    return std::strtod(ascii.c_str(), nullptr);
}

XdrValueCheck CheckReal(std::wstring_view text, double limit) {
    // These three spellings contain no digits and would fail the number test. strtod understands
    // them too, so ParseDouble can convert them later.
    if (text == L"INF" || text == L"-INF" || text == L"NaN")
        return XdrValueCheck::Valid;
    if (!IsNumberText(text, true))
        return XdrValueCheck::Invalid;
    const double value = ParseDouble(text);
    // strtod answers infinity for a number beyond double, hence the finite test. For r4 the limit
    // is the largest float, about 3.4e38, so "1e39" overflows.
    return std::isfinite(value) && std::fabs(value) <= limit ? XdrValueCheck::Valid : XdrValueCheck::Overflow;
}

XdrValueCheck Any(std::wstring_view) {
    return XdrValueCheck::Valid;
}
// Accepts only the digits: "true" and "false" are invalid.
XdrValueCheck Boolean(std::wstring_view t) {
    return t == L"0" || t == L"1" ? XdrValueCheck::Valid : XdrValueCheck::Invalid;
}
XdrValueCheck I1(std::wstring_view t) {
    return CheckInteger<long long>(t, -128, 127);
}
XdrValueCheck I2(std::wstring_view t) {
    return CheckInteger<long long>(t, -32768, 32767);
}
XdrValueCheck I4(std::wstring_view t) {
    return CheckInteger<long long>(t, -2147483648LL, 2147483647LL);
}
XdrValueCheck I8(std::wstring_view t) {
    return CheckInteger<long long>(t, std::numeric_limits<long long>::min(),
                                   std::numeric_limits<long long>::max());
}
XdrValueCheck Ui1(std::wstring_view t) {
    return CheckInteger<unsigned long long>(t, 0, 255);
}
XdrValueCheck Ui2(std::wstring_view t) {
    return CheckInteger<unsigned long long>(t, 0, 65535);
}
XdrValueCheck Ui4(std::wstring_view t) {
    return CheckInteger<unsigned long long>(t, 0, 4294967295ULL);
}
XdrValueCheck Ui8(std::wstring_view t) {
    return CheckInteger<unsigned long long>(t, 0, std::numeric_limits<unsigned long long>::max());
}
XdrValueCheck R4(std::wstring_view t) {
    return CheckReal(t, std::numeric_limits<float>::max());
}
XdrValueCheck R8(std::wstring_view t) {
    return CheckReal(t, std::numeric_limits<double>::max());
}
// Has no range limit, because the value stays text and is not converted.
XdrValueCheck Number(std::wstring_view t) {
    return IsNumberText(t, true) ? XdrValueCheck::Valid : XdrValueCheck::Invalid;
}
// Up to 14 digits before the point and 4 after it, without an exponent. With 18 digits at most,
// the value scaled by 10000 fits the 64-bit integer of VT_CY.
XdrValueCheck Fixed144(std::wstring_view t) {
    if (!IsNumberText(t, false))
        return XdrValueCheck::Invalid;
    const auto dot = t.find(L'.');
    // Too many decimals are an error of form, not of range: "1.23456" is Invalid. Digits are
    // counted as written, trailing zeros included.
    if (dot != std::wstring_view::npos && t.size() - dot - 1 > 4)
        return XdrValueCheck::Invalid;
    // The first character exists, since IsNumberText refuses an empty text.
    const std::size_t signLength = (t[0] == L'-' || t[0] == L'+') ? 1 : 0;
    const std::size_t whole = (dot == std::wstring_view::npos ? t.size() : dot) - signLength;
    return whole <= 14 ? XdrValueCheck::Valid : XdrValueCheck::Overflow;
}
XdrValueCheck Char(std::wstring_view t) {
    return t.size() == 1 ? XdrValueCheck::Valid : XdrValueCheck::Invalid;
}
// Two digits make one byte, so an odd length is refused; an empty text is valid and stands for no
// bytes.
XdrValueCheck BinHex(std::wstring_view t) {
    if (t.size() % 2 != 0)
        return XdrValueCheck::Invalid;
    for (wchar_t c : t) {
        if (!IsHex(c))
            return XdrValueCheck::Invalid;
    }
    return XdrValueCheck::Valid;
}
XdrValueCheck Base64(std::wstring_view t) {
    std::size_t count = 0;
    for (wchar_t c : t) {
        if (std::iswspace(c))
            continue;
        // iswalnum depends on the locale and may accept accented letters, so the range test holds
        // it to ASCII.
        if (!(std::iswalnum(c) && c < 0x80) && c != L'+' && c != L'/' && c != L'=')
            return XdrValueCheck::Invalid;
        ++count;
    }
    // Base64 comes in groups of four, padding included: "QUI=" passes, "QUI" does not. White space
    // between the characters is not counted.
    return count % 4 == 0 ? XdrValueCheck::Valid : XdrValueCheck::Invalid;
}
// Groups of 8, 4, 4, 4 and 12 hexadecimal digits, without braces; the dashes fall at indices 8,
// 13, 18 and 23.
XdrValueCheck Uuid(std::wstring_view t) {
    if (t.size() != 36)
        return XdrValueCheck::Invalid;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != L'-' : !IsHex(t[i]))
            return XdrValueCheck::Invalid;
    }
    return XdrValueCheck::Valid;
}
// Accepts each character beyond ASCII without looking at its class.
bool IsNameStart(wchar_t c) {
    return std::iswalpha(c) || c == L'_' || c == L':' || c > 0x7F;
}
bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || IsDigit(c) || c == L'-' || c == L'.';
}
XdrValueCheck Name(std::wstring_view t) {
    if (t.empty() || !IsNameStart(t[0]))
        return XdrValueCheck::Invalid;
    for (wchar_t c : t) {
        if (!IsNameChar(c))
            return XdrValueCheck::Invalid;
    }
    return XdrValueCheck::Valid;
}
// Unlike Name, the first character may also be a digit, a dash or a dot, so "1a" passes here and
// fails there.
XdrValueCheck NmToken(std::wstring_view t) {
    if (t.empty())
        return XdrValueCheck::Invalid;
    for (wchar_t c : t) {
        if (!IsNameChar(c))
            return XdrValueCheck::Invalid;
    }
    return XdrValueCheck::Valid;
}
// Splits at spaces and runs Item on each piece. Several spaces count as one separator; a tab is no
// separator and becomes part of the piece, which the name checks refuse. A list without items is
// invalid.
template <XdrValueCheck (*Item)(std::wstring_view)> XdrValueCheck List(std::wstring_view t) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < t.size();) {
        while (i < t.size() && t[i] == L' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < t.size() && t[i] != L' ') {
            ++i;
        }
        // Only trailing spaces were left.
        if (i == start)
            break;
        if (Item(t.substr(start, i - start)) != XdrValueCheck::Valid)
            return XdrValueCheck::Invalid;
        ++count;
    }
    return count > 0 ? XdrValueCheck::Valid : XdrValueCheck::Invalid;
}

// Date and time texts: "YYYY-MM-DD", "YYYY-MM-DDThh:mm:ss[.fff]", "hh:mm:ss[.fff]",
// with an optional zone ("Z" or "+hh:mm") for the .tz forms.
struct DateTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
    double second = 0;
};

// Reads exactly the given number of digits and moves i past them. After a failure i may stand in
// the middle of the number, so callers give up at once.
bool ReadNumber(std::wstring_view t, std::size_t& i, std::size_t digits, int& value) {
    if (i + digits > t.size())
        return false;
    value = 0;
    for (std::size_t k = 0; k < digits; ++k, ++i) {
        if (!IsDigit(t[i]))
            return false;
        value = value * 10 + (t[i] - L'0');
    }
    return true;
}

bool ReadDate(std::wstring_view t, std::size_t& i, DateTime& out) {
    if (!ReadNumber(t, i, 4, out.year) || i >= t.size() || t[i++] != L'-')
        return false;
    if (!ReadNumber(t, i, 2, out.month) || i >= t.size() || t[i++] != L'-')
        return false;
    if (!ReadNumber(t, i, 2, out.day))
        return false;
    // The digits alone would let 2023-02-30 through; the calendar decides whether the day exists.
    return DayNumberOf(out.year, out.month, out.day).has_value();
}

bool ReadTime(std::wstring_view t, std::size_t& i, DateTime& out) {
    int second = 0;
    if (!ReadNumber(t, i, 2, out.hour) || i >= t.size() || t[i++] != L':')
        return false;
    if (!ReadNumber(t, i, 2, out.minute))
        return false;
    // The seconds may be left out: "12:30" reads as 12:30:00.
    if (i < t.size() && t[i] == L':') {
        ++i;
        if (!ReadNumber(t, i, 2, second))
            return false;
    }
    out.second = second;
    if (i < t.size() && t[i] == L'.') {
        const std::size_t start = ++i;
        double scale = 0.1;
        // Each digit counts a tenth of the one before: ".25" adds 2 * 0.1 + 5 * 0.01 seconds.
        for (; i < t.size() && IsDigit(t[i]); ++i, scale /= 10) {
            out.second += (t[i] - L'0') * scale;
        }
        // A point must be followed by at least one digit.
        if (i == start)
            return false;
    }
    // Neither 24:00:00 nor a leap second written as 60 is accepted.
    return out.hour < 24 && out.minute < 60 && second < 60;
}

// A missing zone is fine, but one that is present must have the full form and end the text.
bool ReadZone(std::wstring_view t, std::size_t& i) {
    if (i == t.size())
        return true;
    if (t[i] == L'Z')
        return ++i == t.size();
    if (t[i] != L'+' && t[i] != L'-')
        return false;
    ++i;
    int hours = 0;
    int minutes = 0;
    return ReadNumber(t, i, 2, hours) && i < t.size() && t[i++] == L':' && ReadNumber(t, i, 2, minutes) &&
           i == t.size() && hours < 24 && minutes < 60;
}

enum class DateForm { Date, DateTime, DateTimeZone, Time, TimeZone };

// One parser serves all five forms, for checking as well as for converting, so a text that passed
// the check parses again with the same form.
std::optional<DateTime> ParseDateTime(std::wstring_view t, DateForm form) {
    DateTime value;
    std::size_t i = 0;
    const bool hasDate =
        form == DateForm::Date || form == DateForm::DateTime || form == DateForm::DateTimeZone;
    if (hasDate && !ReadDate(t, i, value))
        return std::nullopt;
    const bool needsTime = form == DateForm::Time || form == DateForm::TimeZone;
    const bool mayHaveTime = form != DateForm::Date;
    // A date may stand without its time in the dateTime forms: "2024-01-02" passes. The pure time
    // forms need the time and have no T before it.
    if (needsTime || (mayHaveTime && i < t.size() && t[i] == L'T')) {
        if (!needsTime)
            ++i;
        if (!ReadTime(t, i, value))
            return std::nullopt;
    }
    const bool zone = form == DateForm::DateTimeZone || form == DateForm::TimeZone;
    // Nothing may be left over: a zone after a plain dateTime makes the text invalid.
    if (zone ? !ReadZone(t, i) : i != t.size())
        return std::nullopt;
    return value;
}

// Fixes the form at compile time, which gives each form a plain function that fits the table's
// check column.
template <DateForm Form> XdrValueCheck Date(std::wstring_view t) {
    return ParseDateTime(t, Form) ? XdrValueCheck::Valid : XdrValueCheck::Invalid;
}

// The day number and the seconds since midnight are passed separately; 06:30 gives 6 * 3600 + 30 *
// 60 = 23400.
double ToOleDate(const DateTime& v) {
    // ReadDate accepted only dates that the calendar has.
    return DateValueOf(DayNumberOf(v.year, v.month, v.day).value_or(0),
                       v.hour * 3600 + v.minute * 60 + v.second);
}

// FindXdrDataType hands out pointers into this table, so it must keep static storage. A new row
// needs a VARIANT type that XdrTypedValue converts, or else its value stays text; a new VT_DATE
// row also needs its name in FormOf, where unknown names fall through to the time.tz form.
constexpr std::array kDataTypes = {
    XdrDataType{L"string", VT_BSTR, Any},
    XdrDataType{L"enumeration", VT_BSTR, NmToken},
    XdrDataType{L"boolean", VT_BOOL, Boolean},
    XdrDataType{L"i1", VT_I1, I1},
    XdrDataType{L"i2", VT_I2, I2},
    XdrDataType{L"i4", VT_I4, I4},
    XdrDataType{L"int", VT_I4, I4},
    XdrDataType{L"i8", VT_I8, I8},
    XdrDataType{L"ui1", VT_UI1, Ui1},
    XdrDataType{L"ui2", VT_UI2, Ui2},
    XdrDataType{L"ui4", VT_UI4, Ui4},
    XdrDataType{L"ui8", VT_UI8, Ui8},
    XdrDataType{L"r4", VT_R4, R4},
    XdrDataType{L"r8", VT_R8, R8},
    XdrDataType{L"float", VT_R8, R8},
    XdrDataType{L"number", VT_BSTR, Number},
    XdrDataType{L"fixed.14.4", VT_CY, Fixed144},
    XdrDataType{L"char", VT_UI2, Char},
    XdrDataType{L"bin.hex", VT_BSTR, BinHex},
    XdrDataType{L"bin.base64", VT_BSTR, Base64},
    XdrDataType{L"date", VT_DATE, Date<DateForm::Date>},
    XdrDataType{L"dateTime", VT_DATE, Date<DateForm::DateTime>},
    XdrDataType{L"dateTime.tz", VT_DATE, Date<DateForm::DateTimeZone>},
    XdrDataType{L"time", VT_DATE, Date<DateForm::Time>},
    XdrDataType{L"time.tz", VT_DATE, Date<DateForm::TimeZone>},
    XdrDataType{L"uuid", VT_BSTR, Uuid},
    XdrDataType{L"uri", VT_BSTR, Any},
    XdrDataType{L"id", VT_BSTR, Name},
    XdrDataType{L"idref", VT_BSTR, Name},
    XdrDataType{L"idrefs", VT_BSTR, List<Name>},
    XdrDataType{L"nmtoken", VT_BSTR, NmToken},
    XdrDataType{L"nmtokens", VT_BSTR, List<NmToken>},
    XdrDataType{L"entity", VT_BSTR, Name},
    XdrDataType{L"entities", VT_BSTR, List<Name>},
    XdrDataType{L"notation", VT_BSTR, Name},
};

// Recovers the form from the type's name, because a table row keeps only the check function and
// not the form it was made with.
DateForm FormOf(std::wstring_view name) {
    if (name == L"date")
        return DateForm::Date;
    if (name == L"dateTime")
        return DateForm::DateTime;
    if (name == L"dateTime.tz")
        return DateForm::DateTimeZone;
    if (name == L"time")
        return DateForm::Time;
    return DateForm::TimeZone;
}

// Expects a text that CheckInteger accepted for the same range, so the narrowing cast loses
// nothing and errno need not be read.
template <class T> T ParseWhole(std::wstring_view text) {
    const std::string ascii = WideToUtf8(text);
    if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(std::strtoull(ascii.c_str(), nullptr, 10));
    } else {
        return static_cast<T>(std::strtoll(ascii.c_str(), nullptr, 10));
    }
}
} // namespace

// Names are compared exactly, including case; null means that there is no such type.
const XdrDataType* FindXdrDataType(std::wstring_view name) {
    for (const auto& type : kDataTypes) {
        if (type.name == name)
            return &type;
    }
    return nullptr;
}

// Gives a view into the caller's text, which must outlive it. A string keeps its white space;
// other types lose it at both ends, so "  42" followed by a line feed becomes "42", and a blank
// text becomes empty.
std::wstring_view XdrValueText(const XdrDataType& type, std::wstring_view text) {
    if (type.name == L"string")
        return text;
    constexpr std::wstring_view kWhiteSpace = L" \t\r\n";
    const auto begin = text.find_first_not_of(kWhiteSpace);
    if (begin == std::wstring_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(kWhiteSpace) - begin + 1);
}

XdrValueCheck CheckXdrValue(const XdrDataType& type, std::wstring_view text,
                            const std::vector<std::wstring>& enumeration) {
    text = XdrValueText(type, text);
    // An enumeration is valid only if the trimmed text equals a listed value, so an empty list
    // refuses every text. The NmToken check in the table is not used on this path.
    if (type.name == L"enumeration") {
        for (const auto& value : enumeration) {
            if (value == text)
                return XdrValueCheck::Valid;
        }
        return XdrValueCheck::Invalid;
    }
    return type.check(text);
}

// Checks and converts in one step, for callers that may not have validated before. There is no
// list of values here, so an enumeration is only tested as a name token.
Variant XdrTypedValue(const XdrDataType& type, std::wstring_view text) {
    text = XdrValueText(type, text);
    // Must come before the conversions below, which index, dereference and narrow without testing.
    switch (type.check(text)) {
    case XdrValueCheck::Overflow:
        throw ComError(DISP_E_OVERFLOW,
                       L"'" + std::wstring(text) + L"' is out of the range of " + std::wstring(type.name),
                       L"XmlNode");
    case XdrValueCheck::Invalid:
        throw ComError(DISP_E_TYPEMISMATCH,
                       L"'" + std::wstring(text) + L"' is not a valid " + std::wstring(type.name),
                       L"XmlNode");
    case XdrValueCheck::Valid:
        break;
    }
    switch (type.variantType) {
    case VT_BOOL:
        return Variant(text == L"1");
    case VT_I1:
        return Variant(ParseWhole<CHAR>(text));
    case VT_I2:
        return Variant(ParseWhole<SHORT>(text));
    case VT_I4:
        return Variant(ParseWhole<LONG>(text));
    case VT_I8:
        return Variant(ParseWhole<LONGLONG>(text));
    case VT_UI1:
        return Variant(ParseWhole<BYTE>(text));
    case VT_UI2:
        // Two types share VT_UI2: char yields the code of its character, so "7" gives 55, whereas
        // ui2 gives 7. The Char check guarantees that the first character exists.
        if (type.name == L"char")
            return Variant(static_cast<USHORT>(text[0]));
        return Variant(ParseWhole<USHORT>(text));
    case VT_UI4:
        return Variant(ParseWhole<ULONG>(text));
    case VT_UI8:
        return Variant(ParseWhole<ULONGLONG>(text));
    case VT_R4:
        return Variant(static_cast<FLOAT>(ParseDouble(text)));
    case VT_R8:
        return Variant(ParseDouble(text));
    case VT_CY: {
        Variant value;
        value.vt = VT_CY;
        // VT_CY counts ten-thousandths: "12.3456" becomes 123456. Rounding is needed because the
        // product in binary floating point can lie just below the whole number, and a plain cast
        // would then lose one unit.
        value.cyVal.int64 = static_cast<LONGLONG>(std::llround(ParseDouble(text) * 10000.0));
        return value;
    }
    case VT_DATE: {
        Variant value;
        value.vt = VT_DATE;
        // Dereferencing is sound because the type's check ran the same parser with the same form
        // on this text.
        value.date = ToOleDate(*ParseDateTime(text, FormOf(type.name)));
        return value;
    }
    default:
        // Types without a conversion, such as number, uuid and the names, keep their text as
        // written apart from the trimming: "1.50" stays "1.50".
        return Variant(text);
    }
}
