#pragma once
#include "platform/system/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SYSTEMTIME;

// CConversions: conversions between typed values and their texts, with one
// fixed vocabulary of failures (std::invalid_argument "Input is empty",
// std::runtime_error "Input format is not valid" / "Value is out of range").
// Numbers are written and read in the C locale whatever the process locale is.
// Thread: any (stateless). Owner: none, static operations only.
class CConversions {
public:
    CConversions() = delete;

    // To text.
    static std::wstring to_string(std::int32_t value);
    static std::wstring to_string(std::uint32_t value);
    static std::wstring to_string(char value);
    static std::wstring to_string(unsigned char value);
    static std::wstring to_string(std::int64_t value);
    static std::wstring to_string(std::uint64_t value);
    // `long long` is a type of its own beside the 64-bit `long`.
    static std::wstring to_string(long long value) { return to_string(static_cast<std::int64_t>(value)); }
    static std::wstring to_string(unsigned long long value) {
        return to_string(static_cast<std::uint64_t>(value));
    }
    static std::wstring to_string(double value);
    // Fixed-point with exactly `decimals` digits after the point.
    static std::wstring to_string(double value, int decimals);
    static std::wstring to_string(bool value);
    static std::wstring to_string(VARIANT_BOOL value);
    static std::wstring to_string(std::wstring_view value);
    static std::wstring to_string(const wchar_t* value) {
        return to_string(std::wstring_view(value ? value : L""));
    }
    // "YYYY-MM-DDThh:mm:ss.mmm"; null raises "Input is empty".
    static std::wstring to_string(const SYSTEMTIME* time);
    // Upper-case hexadecimal, two digits per byte.
    static std::wstring to_string(const BYTE* data, ULONG length);
    static std::wstring to_ip_string(std::uint32_t address);

    // Booleans between representations.
    static VARIANT_BOOL to_VARIANT_BOOL(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
    static bool to_bool(VARIANT_BOOL value) { return value == VARIANT_TRUE; }
    // "1"/"true" and "0"/"false"/"" (case-sensitive).
    static bool to_bool(std::wstring_view text);
    static bool to_bool(const wchar_t* text) { return to_bool(std::wstring_view(text ? text : L"")); }
    // "1"/"TRUE" and "0"/"FALSE"/"" (case-sensitive).
    static BOOL to_BOOL(std::wstring_view text);
    static BOOL to_BOOL(const wchar_t* text) { return to_BOOL(std::wstring_view(text ? text : L"")); }

    // From text; `text` may be null. Strict forms consume the whole text but
    // the white space before and after the number.
    static std::int32_t to_long(const wchar_t* text, int base = 10);
    // Lenient: `end` receives the position after the number.
    static std::int32_t to_long(const wchar_t* text, const wchar_t** end, int base = 10);
    static std::int32_t to_int(const wchar_t* text, int base = 10) { return to_long(text, base); }
    static std::int16_t to_short(const wchar_t* text, int base = 10);
    static char to_char(const wchar_t* text, int base = 10);
    static char to_char(const std::wstring& text, int base = 10) { return to_char(text.c_str(), base); }
    static std::uint32_t to_ulong(const wchar_t* text, int base = 10);
    static std::uint32_t to_uint(const wchar_t* text, int base = 10) { return to_ulong(text, base); }
    static std::uint16_t to_ushort(const wchar_t* text, int base = 10);
    static unsigned char to_uchar(const wchar_t* text, int base = 10);
    static unsigned char to_uchar(const std::wstring& text, int base = 10) {
        return to_uchar(text.c_str(), base);
    }
    // Decimal; trailing characters are ignored, text without digits gives 0.
    static std::int64_t to_int64(const wchar_t* text);
    static std::uint64_t to_uint64(const wchar_t* text);
    static double to_double(const wchar_t* text);
    static double to_double(const wchar_t* text, const wchar_t** end);

    // Hexadecimal text to bytes (the caller owns them); no array and length 0 for an empty text.
    static std::unique_ptr<BYTE[]> to_byte_array(std::wstring_view text, ULONG& length, bool removeBlanks);
    // The value of one hexadecimal digit of either case; -1 for any other character.
    static int hex_digit(wchar_t c);
    static std::wstring remove_blanks(std::wstring_view text);
};
