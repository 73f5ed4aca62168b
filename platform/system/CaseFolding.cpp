/*
 * Maps characters and whole texts with ICU's one-to-one case functions. The text functions run
 * MapCodePoint over a copy, so a result has the length of its input. The comparisons fold
 * character by character and build no new text.
 */
#include "platform/system/CaseFolding.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace {
template <class Mapping> wchar_t MapCodePoint(wchar_t c, Mapping mapping) {
    const auto code = static_cast<UChar32>(c);
    // wchar_t may be signed, so values below zero and those above 0x10FFFF are returned before ICU
    // sees them.
    if (code < 0 || code > UCHAR_MAX_VALUE)
        return c;
    return static_cast<wchar_t>(mapping(code));
}

template <class Mapping> std::wstring MapText(std::wstring_view text, Mapping mapping) {
    std::wstring result(text);
    for (auto& c : result)
        c = MapCodePoint(c, mapping);
    return result;
}

UChar32 Fold(UChar32 code) {
    return u_foldCase(code, U_FOLD_CASE_DEFAULT);
}
} // namespace

wchar_t FoldCase(wchar_t c) {
    return MapCodePoint(c, Fold);
}

std::wstring FoldCase(std::wstring_view text) {
    return MapText(text, Fold);
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // The four-iterator std::equal makes texts of different length unequal, and x == y spares
    // identical characters the folding.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return x == y || FoldCase(x) == FoldCase(y); });
}

std::wstring ToLowerCase(std::wstring_view text) {
    return MapText(text, u_tolower);
}

std::wstring ToUpperCase(std::wstring_view text) {
    return MapText(text, u_toupper);
}

wchar_t FoldAsciiCase(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}
