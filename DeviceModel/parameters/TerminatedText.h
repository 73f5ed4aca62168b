#pragma once
// Texts as the parameter model compares and stores them: a text ends at its
// first U+0000, so trailing U+0000 are padding (an ASCII value reads back
// with them) while anything after the first one would be silently lost.
#include <algorithm>
#include <string>
#include <string_view>

// The text up to its first U+0000.
inline std::wstring_view Terminated(std::wstring_view text) {
    return text.substr(0, text.find(L'\0'));
}

// True when a character other than U+0000 follows a U+0000: such a text
// cannot be stored as it is.
inline bool HasTextAfterTerminator(std::wstring_view text) {
    const std::size_t terminator = text.find(L'\0');
    return terminator != std::wstring_view::npos &&
           std::any_of(text.begin() + static_cast<std::ptrdiff_t>(terminator), text.end(),
                       [](wchar_t character) { return character != L'\0'; });
}
