#pragma once
// The one printf-style formatter for texts that come from outside (language
// files, generated display formats). The format is data, so it may be wrong
// or hostile; the arguments are typed, so nothing is ever read that was not
// passed.
//
// Rules:
// - Conversions: d i u x X o c e E f F g G s S and %%. Flags "-+ #0", a width
//   and a precision as digits; "*" is not supported (the conversion stays
//   literal). Length modifiers (h hh l ll L j z t w I I32 I64) are accepted and
//   ignored: the argument's own type decides its size.
// - Width and precision are capped at kMaxFormatWidth characters each.
// - %s, %S, %ls, %hs and %ws take wide or narrow (UTF-8) text alike; the
//   precision limits the characters taken.
// - %d and %i print the argument's value, signed or unsigned. %u %x %X %o print
//   a negative argument as the two's complement of its own width (an HRESULT
//   in "0x%08X" reads as 8 digits). %c takes an integer character code.
// - Floating conversions take an integer argument too (converted to double).
// - Each conversion consumes the next argument. A missing argument, or one of
//   the wrong kind (text for a number, a number for text), leaves the
//   conversion as literal text; extra arguments are ignored.
// - %n is never evaluated: it is written out literally and consumes nothing.
// - An unknown conversion or a format ending inside a conversion is literal.
// Numbers use the C locale ("." as the decimal separator).
//
// Thread: any. Stateless.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

inline constexpr int kMaxFormatWidth = 512;

// One argument. Text arguments are views: the argument list lives only for
// the call.
class FormatArg {
public:
    struct Signed {
        std::int64_t value;
        int bits; // the width of the original type, for unsigned views of negatives
    };
    struct Unsigned {
        std::uint64_t value;
    };

    template <std::signed_integral T>
    FormatArg(T value) : m_value(Signed{value, static_cast<int>(sizeof(T) * 8)}) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) FormatArg(T value) : m_value(Unsigned{value}) {}
    FormatArg(bool value) : m_value(Signed{value ? 1 : 0, 32}) {}
    FormatArg(wchar_t value) : m_value(Unsigned{static_cast<std::uint32_t>(value)}) {}
    FormatArg(double value) : m_value(value) {}
    FormatArg(float value) : m_value(static_cast<double>(value)) {}
    FormatArg(std::wstring_view text) : m_value(text) {}
    FormatArg(const std::wstring& text) : m_value(std::wstring_view(text)) {}
    // A null pointer formats as "(null)".
    FormatArg(const wchar_t* text) : m_value(text ? std::wstring_view(text) : std::wstring_view(L"(null)")) {}
    FormatArg(std::string_view text) : m_value(text) {}
    FormatArg(const std::string& text) : m_value(std::string_view(text)) {}
    FormatArg(const char* text) : m_value(text ? std::string_view(text) : std::string_view("(null)")) {}

    using Value = std::variant<Signed, Unsigned, double, std::wstring_view, std::string_view>;
    const Value& Get() const { return m_value; }

private:
    Value m_value;
};

std::wstring SafeFormat(std::wstring_view format, std::initializer_list<FormatArg> args);

template <class... Args> std::wstring SafeFormat(std::wstring_view format, const Args&... args) {
    return SafeFormat(format, {FormatArg(args)...});
}
