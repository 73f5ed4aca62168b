#include "platform/system/TextConversion.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one UTF-8 sequence at text[i], advancing i; rejects overlong forms.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t c, minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c < minimum || !IsScalar(c) ? kReplacement : c;
}

// Copies the leading ASCII of the text unit by unit and returns how many units
// that was. Blocks whose units are all ASCII are copied without a branch per
// unit, which the compiler turns into vector code: most text the system
// converts (documents, names, queries) is ASCII.
template <class From, class To> std::size_t CopyAsciiPrefix(const From* from, std::size_t size, To* to) {
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        std::uint32_t units = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            units |= static_cast<std::uint32_t>(from[i + k]);
        if (units >= 0x80)
            break;
        for (std::size_t k = 0; k < kBlock; ++k)
            to[i + k] = static_cast<To>(from[i + k]);
    }
    for (; i < size && static_cast<std::uint32_t>(from[i]) < 0x80; ++i)
        to[i] = static_cast<To>(from[i]);
    return i;
}

// The output holding the text's leading ASCII; the text keeps the rest, still
// to convert. Most names and stored texts are ASCII, and a call into ICU
// costs more than a short text.
template <class Out, class In> Out TakeAsciiPrefix(std::basic_string_view<In>& text) {
    Out out(text.size(), {});
    // A byte above 0x7F must not read as a negative number.
    using Unit = std::conditional_t<std::is_same_v<In, char>, unsigned char, In>;
    const std::size_t ascii = CopyAsciiPrefix(reinterpret_cast<const Unit*>(text.data()), text.size(), out.data());
    out.resize(ascii);
    text.remove_prefix(ascii);
    return out;
}

// ICU counts in int32_t: longer texts go through in pieces. A piece of UTF-16
// never ends between the two halves of a pair.
constexpr std::size_t kPiece = 1u << 24;

std::size_t PieceEnd(std::wstring_view, std::size_t begin) {
    return begin + kPiece;
}
std::size_t PieceEnd(std::u16string_view text, std::size_t begin) {
    const std::size_t end = std::min(text.size(), begin + kPiece);
    return end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF ? end - 1 : end;
}

// Converts the text piece by piece with `convert(out, capacity, &length,
// in, inLength, &status)`, each piece into at most `perUnit` units a unit.
template <class Out, class In, class Convert>
void ConvertInPieces(Out& out, In text, std::size_t perUnit, Convert convert) {
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.size(), PieceEnd(text, begin));
        const std::size_t at = out.size();
        out.resize(at + (end - begin) * perUnit);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        convert(out.data() + at, static_cast<int32_t>(out.size() - at), &length, text.data() + begin,
                static_cast<int32_t>(end - begin), &status);
        out.resize(at + (U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0));
        begin = end;
    }
}

std::u16string ToUtf16(std::wstring_view text) {
    std::u16string out = TakeAsciiPrefix<std::u16string>(text);
    ConvertInPieces(out, text, 2,
                    [](char16_t* to, int32_t capacity, int32_t* length, const wchar_t* from, int32_t size,
                       UErrorCode* status) {
                        u_strFromUTF32WithSub(to, capacity, length, reinterpret_cast<const UChar32*>(from),
                                              size, kReplacement, nullptr, status);
                    });
    return out;
}
} // namespace

// ICU goes from wchar_t to UTF-8 only through UTF-16, in two passes; the
// leading ASCII, which most documents are all of, is copied first. 64 KB
// document (tests/benchmarks/TextConversionBenchmark.cpp, -O2): all ASCII
// 27 us against 118 us for ICU alone; with text outside ASCII on every line
// 181 us against 118 us.
std::string WideToUtf8(std::wstring_view text) {
    std::string out = TakeAsciiPrefix<std::string>(text);
    if (text.empty())
        return out;
    const std::u16string units = ToUtf16(text);
    ConvertInPieces(out, std::u16string_view(units), 3,
                    [](char* to, int32_t capacity, int32_t* length, const char16_t* from, int32_t size,
                       UErrorCode* status) {
                        u_strToUTF8WithSub(to, capacity, length, from, size, kReplacement, nullptr, status);
                    });
    return out;
}

// Our own decoder stays: it is faster than ICU's route through UTF-16 (the
// same document: all ASCII 24 us against 92 us, text outside ASCII on every
// line 61 us against 103 us), and it reads an overlong form as one
// replacement character where ICU gives one for each byte.
std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out = TakeAsciiPrefix<std::wstring>(text);
    for (std::size_t i = 0; i < text.size();)
        out += static_cast<wchar_t>(DecodeUtf8(text, i));
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    return ToUtf16(text);
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out = TakeAsciiPrefix<std::wstring>(text);
    ConvertInPieces(out, text, 1,
                    [](wchar_t* to, int32_t capacity, int32_t* length, const char16_t* from, int32_t size,
                       UErrorCode* status) {
                        u_strToUTF32WithSub(reinterpret_cast<UChar32*>(to), capacity, length, from, size,
                                            kReplacement, nullptr, status);
                    });
    return out;
}

std::size_t Utf16Length(std::wstring_view text) {
    std::size_t n = 0;
    for (wchar_t c : text)
        n += static_cast<char32_t>(c) > 0xFFFF && IsScalar(static_cast<char32_t>(c)) ? 2 : 1;
    return n;
}
