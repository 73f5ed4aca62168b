#include "platform/system/TextConversion.h"

#include <cstdint>

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalar(c))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
} // namespace

std::string WideToUtf8(std::wstring_view text) {
    std::string out(text.size(), '\0');
    const std::size_t ascii = CopyAsciiPrefix(text.data(), text.size(), out.data());
    if (ascii == text.size())
        return out;
    out.resize(ascii);
    for (wchar_t c : text.substr(ascii))
        AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    const std::size_t ascii =
        CopyAsciiPrefix(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
    if (ascii == text.size())
        return out;
    out.resize(ascii);
    for (std::size_t i = ascii; i < text.size();)
        out += static_cast<wchar_t>(DecodeUtf8(text, i));
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (!IsScalar(c))
            c = kReplacement;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::size_t Utf16Length(std::wstring_view text) {
    std::size_t n = 0;
    for (wchar_t c : text)
        n += static_cast<char32_t>(c) > 0xFFFF && IsScalar(static_cast<char32_t>(c)) ? 2 : 1;
    return n;
}
