/*
 * Turns numbers, flags, times and bytes into wide text and back, whatever locale the process has
 * set. Numbers are written by std::to_chars into a local buffer and then widened. Number parsers
 * follow one order: RequireText refuses null or empty text and clears errno, a wide C routine runs
 * under the "C" locale, then the end pointer, where one is kept, decides on the format and errno
 * on the range. The narrower integer parsers call to_long or to_ulong and pass the result to
 * CheckedNarrow, so they fail in the same ways.
 */
#include "ui/text/Conversions.h"

#include "platform/system/SystemTime.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <wchar.h>

namespace {
constexpr const char* kEmpty = "Input is empty";
constexpr const char* kFormat = "Input format is not valid";
constexpr const char* kRange = "Value is out of range";
constexpr const char* kInconsistent = "Input values are inconsistent";
constexpr const char* kOddHex = "Invalid argument at CConversions::to_byte_array";

// Clears errno first, so the ERANGE left by the C routine does not outlive the exception.
[[noreturn]] void ThrowRange() {
    errno = 0;
    throw std::runtime_error(kRange);
}

// The C routines set errno on overflow but never reset it on success. Without the reset here, an
// ERANGE from some earlier call would be taken for an overflow of this text.
void RequireText(const wchar_t* text) {
    errno = 0;
    if (!text || !*text)
        throw std::invalid_argument(kEmpty);
}

// Parsing must not follow the process or thread locale: "." is always the
// decimal point and only ASCII white space is skipped.
locale_t ClassicLocale() {
    // Created once, on the first call, and kept for the life of the process; callers must not free
    // it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Where a C conversion stops when it consumes nothing: an unsupported base
// leaves the end pointer untouched, so it starts at the text.
wchar_t* Start(const wchar_t* text) {
    return const_cast<wchar_t*>(text);
}

// Maps one char to one wchar_t, which is right only for ASCII, the characters std::to_chars
// produces.
std::wstring Widen(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

// The longest 64-bit decimal has 20 characters, sign included, so 32 always suffice and the error
// code needs no check.
template <class T> std::wstring Format(T value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Widen(std::string_view(buffer, result.ptr - buffer));
}

// A strict conversion takes white space after the number as the C routine
// takes it before: the number must still be all that the text holds.
bool OnlyBlanksFollow(const wchar_t* end) {
    while (iswspace_l(static_cast<wint_t>(*end), ClassicLocale()))
        ++end;
    return *end == L'\0';
}

bool StartsWithMinusAfterBlanks(const wchar_t* text) {
    while (iswspace_l(static_cast<wint_t>(*text), ClassicLocale()))
        ++text;
    return *text == L'-';
}

// The whole unsigned conversion; a minus sign after leading white space is
// negated modulo 2^32 as the 32-bit C routine does.
std::uint32_t ParseUnsigned32(const wchar_t* text, int base) {
    RequireText(text);
    if (*text == L'-')
        throw std::runtime_error(kFormat);
    wchar_t* end = Start(text);
    const unsigned long long value = wcstoull_l(text, &end, base, ClassicLocale());
    // The format is judged before the range, so a number that is both too long and followed by
    // letters counts as a format error.
    if (end == text || !OnlyBlanksFollow(end))
        throw std::runtime_error(kFormat);
    const bool negated = StartsWithMinusAfterBlanks(text);
    // Undoes the negation of wcstoull_l so that the range check sees the digits as written. For "
    // -5" value is 2^64 - 5 and magnitude 5; the cast below keeps the low 32 bits, 4294967291.
    const unsigned long long magnitude = negated ? 0 - value : value;
    if (errno == ERANGE || magnitude > std::numeric_limits<std::uint32_t>::max())
        ThrowRange();
    return static_cast<std::uint32_t>(value);
}

// The long long parameter holds every 32-bit value, signed or unsigned, so nothing is cut off
// before the comparison.
template <class Narrow> Narrow CheckedNarrow(long long value) {
    if (value < std::numeric_limits<Narrow>::min() || value > std::numeric_limits<Narrow>::max())
        ThrowRange();
    return static_cast<Narrow>(value);
}

int HexDigit(unsigned value) {
    return value < 10 ? L'0' + value : L'A' + value - 10;
}
} // namespace

std::wstring CConversions::to_string(std::int32_t value) {
    return Format(value);
}
std::wstring CConversions::to_string(std::uint32_t value) {
    return Format(value);
}
// Writes the number, not the character: 'A' gives "65". The step through signed char makes byte
// 0xFF "-1" even on platforms where char is unsigned.
std::wstring CConversions::to_string(char value) {
    return Format(static_cast<int>(static_cast<signed char>(value)));
}
std::wstring CConversions::to_string(unsigned char value) {
    return Format(static_cast<int>(value));
}
std::wstring CConversions::to_string(std::int64_t value) {
    return Format(value);
}
std::wstring CConversions::to_string(std::uint64_t value) {
    return Format(value);
}

std::wstring CConversions::to_string(double value) {
    // Equivalent to "%.18g" in the C locale.
    char buffer[40];
    // Eighteen significant digits show the binary value behind a short decimal: 0.1 gives
    // "0.100000000000000006".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 18);
    return Widen(std::string_view(buffer, result.ptr - buffer));
}

std::wstring CConversions::to_string(double value, int decimals) {
    // A text stream treats a negative precision as its default of six.
    const int precision = decimals < 0 ? 6 : decimals;
    // The largest double has 309 digits before the point; 340 leaves room for these, the sign and
    // the point on top of the requested decimals.
    std::string buffer(static_cast<std::size_t>(precision) + 340, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    return Widen(std::string_view(buffer.data(), result.ptr - buffer.data()));
}

std::wstring CConversions::to_string(bool value) {
    return value ? L"1" : L"0";
}
std::wstring CConversions::to_string(VARIANT_BOOL value) {
    return value == VARIANT_TRUE ? L"VARIANT_TRUE" : L"VARIANT_FALSE";
}
std::wstring CConversions::to_string(std::wstring_view value) {
    return std::wstring(value);
}

std::wstring CConversions::to_string(const SYSTEMTIME* time) {
    if (!time)
        throw std::invalid_argument(kEmpty);
    // Each number padded to its width; wider values print in full.
    const auto padded = [](unsigned value, std::size_t width) {
        std::wstring digits = to_string(static_cast<std::uint32_t>(value));
        return digits.size() < width ? std::wstring(width - digits.size(), L'0') + digits : digits;
    };
    return padded(time->wYear, 4) + L"-" + padded(time->wMonth, 2) + L"-" + padded(time->wDay, 2) + L"T" +
           padded(time->wHour, 2) + L":" + padded(time->wMinute, 2) + L":" + padded(time->wSecond, 2) + L"." +
           padded(time->wMilliseconds, 3);
}

std::wstring CConversions::to_string(const BYTE* data, ULONG length) {
    if (length == 0 && !data)
        return {};
    // Only null together with length 0 means "no data". A pointer with length 0, or a length
    // without a pointer, is refused.
    if (length == 0 || !data)
        throw std::invalid_argument(kInconsistent);
    std::wstring text;
    text.reserve(std::size_t(length) * 2);
    for (ULONG i = 0; i < length; ++i) {
        // High half first: the bytes 0x1F 0xA0 become "1FA0".
        text.push_back(static_cast<wchar_t>(HexDigit(data[i] >> 4)));
        text.push_back(static_cast<wchar_t>(HexDigit(data[i] & 0x0F)));
    }
    return text;
}

std::wstring CConversions::to_ip_string(std::uint32_t address) {
    return to_string(address >> 24) + L"." + to_string((address >> 16) & 0xFF) + L"." +
           to_string((address >> 8) & 0xFF) + L"." + to_string(address & 0xFF);
}

bool CConversions::to_bool(std::wstring_view text) {
    if (text == L"0")
        return false;
    if (text == L"1" || text == L"true")
        return true;
    if (text == L"false" || text.empty())
        return false;
    throw std::runtime_error(kFormat);
}

// Its words are upper-case, unlike those of to_bool: "true" raises the format error here, as
// "TRUE" does there.
BOOL CConversions::to_BOOL(std::wstring_view text) {
    if (text == L"0")
        return FALSE;
    if (text == L"1" || text == L"TRUE")
        return TRUE;
    if (text == L"FALSE" || text.empty())
        return FALSE;
    throw std::runtime_error(kFormat);
}

std::int32_t CConversions::to_long(const wchar_t* text, int base) {
    RequireText(text);
    wchar_t* end = Start(text);
    const long value = wcstol_l(text, &end, base, ClassicLocale());
    if (end == text || !OnlyBlanksFollow(end))
        throw std::runtime_error(kFormat);
    if (errno == ERANGE)
        ThrowRange();
    // Where long has 64 bits, "3000000000" passes the errno check, and only this narrowing reports
    // it as out of range.
    return CheckedNarrow<std::int32_t>(value);
}

std::int32_t CConversions::to_long(const wchar_t* text, const wchar_t** end, int base) {
    RequireText(text);
    wchar_t* stop = Start(text);
    const long value = wcstol_l(text, &stop, base, ClassicLocale());
    if (stop == text)
        throw std::runtime_error(kFormat);
    if (errno == ERANGE)
        ThrowRange();
    const auto result = CheckedNarrow<std::int32_t>(value);
    // Written only after all checks, so the caller's pointer is unchanged when an exception
    // leaves. For "12px" it points at the "p".
    if (end)
        *end = stop;
    return result;
}

std::int16_t CConversions::to_short(const wchar_t* text, int base) {
    return CheckedNarrow<std::int16_t>(to_long(text, base));
}
char CConversions::to_char(const wchar_t* text, int base) {
    // The range is -128 to 127 in any base, so "FF" in base 16 is out of range, not -1.
    return static_cast<char>(CheckedNarrow<signed char>(to_long(text, base)));
}
std::uint32_t CConversions::to_ulong(const wchar_t* text, int base) {
    return ParseUnsigned32(text, base);
}
std::uint16_t CConversions::to_ushort(const wchar_t* text, int base) {
    // A minus sign after a blank that to_ulong lets through ends here: " -1" arrives as 4294967295
    // and is out of range.
    return CheckedNarrow<std::uint16_t>(to_ulong(text, base));
}
unsigned char CConversions::to_uchar(const wchar_t* text, int base) {
    return CheckedNarrow<unsigned char>(to_ulong(text, base));
}

std::int64_t CConversions::to_int64(const wchar_t* text) {
    RequireText(text);
    const long long value = wcstoll_l(text, nullptr, 10, ClassicLocale());
    if (errno == ERANGE)
        ThrowRange();
    return value;
}

std::uint64_t CConversions::to_uint64(const wchar_t* text) {
    RequireText(text);
    // wcstoull_l would accept the sign and wrap the result, so a leading minus is refused
    // beforehand.
    if (*text == L'-')
        throw std::runtime_error(kFormat);
    wchar_t* end = nullptr;
    const unsigned long long value = wcstoull_l(text, &end, 10, ClassicLocale());
    if (end == text || !OnlyBlanksFollow(end))
        throw std::runtime_error(kFormat);
    if (errno == ERANGE)
        ThrowRange();
    return value;
}

double CConversions::to_double(const wchar_t* text) {
    RequireText(text);
    wchar_t* end = nullptr;
    const double value = wcstod_l(text, &end, ClassicLocale());
    if (end == text || !OnlyBlanksFollow(end))
        throw std::runtime_error(kFormat);
    // A value beyond double, such as "1e400", ends here; "inf" and "nan" pass, as wcstod_l reads
    // them as numbers.
    if (errno == ERANGE)
        ThrowRange();
    return value;
}

double CConversions::to_double(const wchar_t* text, const wchar_t** end) {
    RequireText(text);
    wchar_t* stop = nullptr;
    const double value = wcstod_l(text, &stop, ClassicLocale());
    if (stop == text)
        throw std::runtime_error(kFormat);
    if (errno == ERANGE)
        ThrowRange();
    if (end)
        *end = stop;
    return value;
}

std::unique_ptr<BYTE[]> CConversions::to_byte_array(std::wstring_view text, ULONG& length,
                                                    bool removeBlanks) {
    // Only when blanks are removed does "1F A0" give two bytes; otherwise its five characters fail
    // the even-length test.
    const std::wstring digits = removeBlanks ? remove_blanks(text) : std::wstring(text);
    if (digits.empty()) {
        length = 0;
        return nullptr;
    }
    if (digits.size() % 2 != 0)
        throw std::invalid_argument(kOddHex);
    if (digits.size() / 2 > std::numeric_limits<ULONG>::max())
        throw std::invalid_argument(kOddHex);
    const std::size_t count = digits.size() / 2;
    auto bytes = std::make_unique<BYTE[]>(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Two plain digits, by far the common case, need no C parser; what
        // else it takes (a sign, a blank) still goes through it.
        const int high = hex_digit(digits[2 * i]);
        const int low = hex_digit(digits[2 * i + 1]);
        if (high >= 0 && low >= 0) {
            bytes[i] = static_cast<BYTE>(high * 16 + low);
            continue;
        }
        const wchar_t pair[3] = {digits[2 * i], digits[2 * i + 1], L'\0'};
        wchar_t* end = nullptr;
        const long value = wcstol_l(pair, &end, 16, ClassicLocale());
        // Both characters must be consumed: "+5" gives 5, while "5G" stops after one and is
        // refused.
        if (end != pair + 2)
            throw std::runtime_error(kFormat);
        bytes[i] = static_cast<BYTE>(value & 0xFF);
    }
    // Set last, so a failed conversion leaves the caller's length as it was.
    length = static_cast<ULONG>(count);
    return bytes;
}

int CConversions::hex_digit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Drops the space character only; tabs and line breaks stay in the text.
std::wstring CConversions::remove_blanks(std::wstring_view text) {
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text)
        if (c != L' ')
            result.push_back(c);
    return result;
}
