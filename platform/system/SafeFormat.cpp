/*
 * Expands a printf-style format against a typed argument list. SafeFormat copies the text up to a
 * percent sign, has Parse turn what follows into a Directive, and passes that with the next
 * argument to AppendArgument, which picks the output by conversion kind. Numbers go through
 * AppendNumber to snprintf with a rebuilt format, characters and text through Pad. A conversion
 * that cannot be carried out is copied from the format as it stands.
 */
#include "platform/system/SafeFormat.h"

#include "platform/system/CLocale.h"
#include "platform/system/TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
constexpr std::wstring_view kFlags = L"-+ #0";
constexpr std::wstring_view kLengthModifiers[] = {L"I64", L"I32", L"hh", L"ll", L"h", L"l",
                                                  L"L",   L"j",   L"z",  L"t",  L"w", L"I"};

enum class Kind { Signed, Unsigned, Floating, Character, Text, Percent, Literal };

struct Conversion {
    Kind kind;
    wchar_t letter;
};

constexpr Conversion kConversions[] = {
    {Kind::Signed, L'd'},    {Kind::Signed, L'i'},    {Kind::Unsigned, L'u'}, {Kind::Unsigned, L'x'},
    {Kind::Unsigned, L'X'},  {Kind::Unsigned, L'o'},  {Kind::Floating, L'e'}, {Kind::Floating, L'E'},
    {Kind::Floating, L'f'},  {Kind::Floating, L'F'},  {Kind::Floating, L'g'}, {Kind::Floating, L'G'},
    {Kind::Character, L'c'}, {Kind::Character, L'C'}, {Kind::Text, L's'},     {Kind::Text, L'S'},
    {Kind::Percent, L'%'},
};

// One parsed conversion: flags, width, precision and kind.
struct Directive {
    std::string flags; // each of "-+ #0" at most once
    // -1 means not given, which for a precision differs from 0: %.0f prints no decimals, %f prints
    // six.
    int width = -1;
    int precision = -1;
    Kind kind = Kind::Literal;
    char letter = 0;
    bool LeftAligned() const { return flags.find('-') != std::string::npos; }
};

std::optional<Kind> KindOf(wchar_t letter) {
    for (const auto& c : kConversions)
        if (c.letter == letter)
            return c.kind;
    return std::nullopt;
}

// Reads digits at format[i], saturating just above the cap.
int ReadCount(std::wstring_view format, std::size_t& i) {
    int value = 0;
    while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') {
        // Clamped at each digit so that a long run cannot overflow the int: 9999 goes 9, 99, 513,
        // 513 and is returned as 512. The digits are still consumed, so none is left over as a
        // conversion letter.
        value = std::min(value * 10 + (format[i] - L'0'), kMaxFormatWidth + 1);
        ++i;
    }
    return std::min(value, kMaxFormatWidth);
}

void SkipLengthModifier(std::wstring_view format, std::size_t& i) {
    for (std::wstring_view modifier : kLengthModifiers) {
        if (format.substr(i, modifier.size()) == modifier) {
            i += modifier.size();
            return;
        }
    }
}

// Parses the conversion after the '%' at format[start]; i ends after it.
// Kind::Literal when it is not a conversion we evaluate.
Directive Parse(std::wstring_view format, std::size_t start, std::size_t& i) {
    Directive directive;
    i = start + 1;
    while (i < format.size() && kFlags.find(format[i]) != std::wstring_view::npos) {
        const char flag = static_cast<char>(format[i++]);
        // Repeats are dropped, so the flags stay at five characters at most however many the
        // format holds.
        if (directive.flags.find(flag) == std::string::npos)
            directive.flags += flag;
    }
    if (i < format.size() && format[i] >= L'0' && format[i] <= L'9')
        directive.width = ReadCount(format, i);
    if (i < format.size() && format[i] == L'.') {
        ++i;
        directive.precision = ReadCount(format, i);
    }
    SkipLengthModifier(format, i);
    // The format ended inside the conversion: kind is still Literal and i is at the end, so the
    // caller copies the rest unchanged.
    if (i >= format.size())
        return directive;
    // The letter is consumed even when unknown, so %n is copied whole. The cast to char below
    // loses nothing, as the table holds ASCII letters.
    const wchar_t letter = format[i++];
    if (const auto kind = KindOf(letter)) {
        directive.kind = *kind;
        directive.letter = static_cast<char>(letter);
    }
    return directive;
}

void Pad(std::wstring& out, std::wstring_view text, const Directive& directive) {
    // Width -1 counts as 0. Text longer than the width is kept whole.
    const auto fill = static_cast<std::size_t>(std::max(directive.width, 0));
    const std::size_t padding = fill > text.size() ? fill - text.size() : 0;
    if (!directive.LeftAligned())
        out.append(padding, L' ');
    out += text;
    if (directive.LeftAligned())
        out.append(padding, L' ');
}

// Formats one number with the C library under the C locale; the pieces of the
// format are ours, never the caller's text.
template <class T>
void AppendNumber(std::wstring& out, const Directive& directive, const char* length, char letter, T value) {
    // %08X is rebuilt here as %08llX, to match the 64-bit value AppendArgument passes.
    std::string format = "%" + directive.flags;
    if (directive.width >= 0)
        format += std::to_string(directive.width);
    if (directive.precision >= 0) {
        // Appended in two steps: g++ 12 at -O3 warns falsely about "." + text.
        format += '.';
        format += std::to_string(directive.precision);
    }
    format += length;
    format += letter;
    // Must outlive both snprintf calls, since the decimal separator follows the locale.
    const CLocaleScope cLocale;
    std::vector<char> buffer(1024);
    int n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    // snprintf returns the length it needed without the terminator, so n equal to the size already
    // means a cut result.
    if (n >= static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(n) + 1);
        n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    }
    if (n > 0)
        out.append(buffer.begin(), buffer.begin() + n);
}

std::uint64_t UnsignedView(const FormatArg::Signed& s) {
    const auto bits = static_cast<std::uint64_t>(s.value);
    // A 32-bit -2 is FFFFFFFFFFFFFFFE after the cast and FFFFFFFE after the mask. 64 bits return
    // unmasked because a shift by the full width is undefined.
    return s.bits >= 64 ? bits : bits & ((std::uint64_t(1) << s.bits) - 1);
}

// Appends the argument in the conversion's form; false when it does not fit.
bool AppendArgument(std::wstring& out, const Directive& directive, const FormatArg& arg) {
    const auto* s = std::get_if<FormatArg::Signed>(&arg.Get());
    const auto* u = std::get_if<FormatArg::Unsigned>(&arg.Get());
    const auto* d = std::get_if<double>(&arg.Get());
    const auto* wide = std::get_if<std::wstring_view>(&arg.Get());
    const auto* narrow = std::get_if<std::string_view>(&arg.Get());
    switch (directive.kind) {
    case Kind::Signed:
        if (s)
            AppendNumber(out, directive, "ll", 'd', static_cast<long long>(s->value));
        // Above INT64_MAX the cast to signed would turn negative, so such values are printed as
        // unsigned.
        if (u && u->value <= static_cast<std::uint64_t>(INT64_MAX))
            AppendNumber(out, directive, "ll", 'd', static_cast<long long>(u->value));
        else if (u)
            AppendNumber(out, directive, "ll", 'u', static_cast<unsigned long long>(u->value));
        return s || u;
    case Kind::Unsigned:
        if (!s && !u)
            return false;
        AppendNumber(out, directive, "ll", directive.letter,
                     static_cast<unsigned long long>(s ? UnsignedView(*s) : u->value));
        return true;
    case Kind::Floating:
        if (!s && !u && !d)
            return false;
        AppendNumber(out, directive, "", directive.letter,
                     d   ? *d
                     : s ? static_cast<double>(s->value)
                         : static_cast<double>(u->value));
        return true;
    case Kind::Character: {
        if (!s && !u)
            return false;
        // A negative argument becomes a huge code here and fails the range check; like a
        // surrogate, it is replaced by U+FFFD.
        const std::uint64_t code = s ? static_cast<std::uint64_t>(s->value) : u->value;
        const bool valid = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        Pad(out, std::wstring(1, valid ? static_cast<wchar_t>(code) : L'\uFFFD'), directive);
        return true;
    }
    case Kind::Text: {
        if (!wide && !narrow)
            return false;
        std::wstring text = wide ? std::wstring(*wide) : Utf8ToWide(*narrow);
        // Cut after the conversion to wide text, so the precision counts wide characters, not
        // UTF-8 bytes.
        if (directive.precision >= 0 && text.size() > static_cast<std::size_t>(directive.precision))
            text.resize(static_cast<std::size_t>(directive.precision));
        Pad(out, text, directive);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

std::wstring SafeFormat(std::wstring_view format, std::initializer_list<FormatArg> args) {
    std::wstring out;
    auto nextArg = args.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find(L'%', i);
        out += format.substr(i, percent == std::wstring_view::npos ? std::wstring_view::npos : percent - i);
        if (percent == std::wstring_view::npos)
            break;
        std::size_t end = percent;
        const Directive directive = Parse(format, percent, end);
        // Parse ends at least one past the percent sign, so the loop advances even on a lone one.
        i = end;
        const std::wstring_view literal = format.substr(percent, end - percent);
        if (directive.kind == Kind::Percent) {
            out += L'%';
        } else if (directive.kind == Kind::Literal) {
            out += literal;
        } else if (nextArg == args.end()) {
            out += literal;
        } else if (!AppendArgument(out, directive, *nextArg++)) {
            // nextArg++ has already taken the argument, so a mismatch uses it up and later
            // conversions keep their pairing.
            out += literal;
        }
    }
    return out;
}
