/*
 * Helpers that take string views and return new strings, leaving the input untouched; Split and
 * AppendToText instead add to an object of the caller. Searches that find nothing are no error:
 * the text comes back whole. Two notions of case live side by side: Compare folds A-Z only, while
 * ToLower and ToUpper ask a locale of their own. The trimming functions share one definition of
 * white space.
 */
#include "ui/StringUtilities.h"

#include "platform/system/TextConversion.h"
#include "ui/Conversions.h"

#include <locale.h>
#include <wctype.h>

namespace {
// Case mapping covers every letter the system knows, not only A-Z, whatever
// the process locale is.
locale_t CaseLocale() {
    // Made once, at the first call, and kept until the program ends, so the handle can be used at
    // any time.
    static const locale_t locale = [] {
        locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // Without the UTF-8 locale the plain C locale still maps the ASCII letters.
        return unicode ? unicode : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

// Shifts by the distance between the alphabets: 'G' is 71, and 71 - 65 + 97 = 103 is 'g'.
wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}
} // namespace

std::wstring CStringUtilities::Replace(std::wstring_view text, std::wstring_view search,
                                       std::wstring_view replacement) {
    std::wstring result(text);
    // An empty search text is found at 0, so the replacement is then put in front of the text.
    const auto position = result.find(search);
    if (position != std::wstring::npos)
        result.replace(position, search.size(), replacement);
    return result;
}

bool CStringUtilities::Compare(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
    // Also keeps b[i] within bounds in the loop below, which runs over the length of a.
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool CStringUtilities::Contains(std::wstring_view text, std::wstring_view part) {
    return text.find(part) != std::wstring_view::npos;
}

bool CStringUtilities::StartsWith(std::wstring_view text, std::wstring_view prefix) {
    // Looks for the first occurrence anywhere: "sure" is found in "pressure" at 4, which is not 0,
    // and neither is npos.
    return text.find(prefix) == 0;
}

bool CStringUtilities::EndsWith(std::wstring_view text, std::wstring_view suffix) {
    if (suffix.empty())
        return true;
    // Occurrences overlapping one already found are not considered.
    for (auto position = text.find(suffix); position != std::wstring_view::npos;
         position = text.find(suffix, position + suffix.size())) {
        if (position + suffix.size() == text.size())
            return true;
    }
    return false;
}

std::wstring CStringUtilities::ToLower(std::wstring_view text) {
    std::wstring result(text);
    // Maps one wchar_t to one wchar_t, so the length never changes.
    for (auto& c : result)
        c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), CaseLocale()));
    return result;
}

std::wstring CStringUtilities::ToUpper(std::wstring_view text) {
    std::wstring result(text);
    for (auto& c : result)
        c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), CaseLocale()));
    return result;
}

std::wstring CStringUtilities::Concat(std::wstring_view a, std::wstring_view b) {
    std::wstring result(a);
    result.append(b);
    return result;
}

std::wstring CStringUtilities::TrimLeft(std::wstring_view text) {
    std::size_t start = 0;
    // For text that is all white space start ends at text.size(), where substr still is valid and
    // gives an empty view.
    while (start < text.size() && IsWhiteSpace(text[start]))
        ++start;
    return std::wstring(text.substr(start));
}

std::wstring CStringUtilities::TrimRight(std::wstring_view text) {
    std::size_t end = text.size();
    // `end` is one past the last character kept; testing it against 0 first keeps end - 1 from
    // wrapping around.
    while (end > 0 && IsWhiteSpace(text[end - 1]))
        --end;
    return std::wstring(text.substr(0, end));
}

std::wstring CStringUtilities::Trim(std::wstring_view text) {
    // The inner result is a temporary that lives until the whole expression is done, so the view
    // passed on stays valid.
    return TrimLeft(TrimRight(text));
}

bool CStringUtilities::IsWhiteSpace(wchar_t c) {
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

// Appends to `pieces` without clearing it. "a,,b," split at "," gives "a", "", "b" and "".
void CStringUtilities::Split(std::wstring_view text, std::vector<std::wstring>& pieces,
                             std::wstring_view separators) {
    std::size_t start = 0;
    for (;;) {
        const auto separator = text.find_first_of(separators, start);
        if (separator == std::wstring_view::npos) {
            pieces.emplace_back(text.substr(start));
            return;
        }
        pieces.emplace_back(text.substr(start, separator - start));
        // After a trailing separator this equals text.size(); the next search finds nothing and
        // adds the last, empty piece.
        start = separator + 1;
    }
}

std::wstring CStringUtilities::SubString(std::wstring_view text, std::size_t start, std::size_t count) {
    // Subtracting after the first test avoids start + count, which could overflow for a huge
    // count.
    if (start > text.size() || count > text.size() - start)
        return {};
    return std::wstring(text.substr(start, count));
}

std::wstring CStringUtilities::SubStringBefore(std::wstring_view text, std::wstring_view separators) {
    // Any one character of `separators` ends the search; it is not matched as a whole string.
    const auto separator = text.find_first_of(separators);
    return std::wstring(separator == std::wstring_view::npos ? text : text.substr(0, separator));
}

std::wstring CStringUtilities::SubStringAfter(std::wstring_view text, std::wstring_view separators) {
    // The last separator counts: in "a/b\c" with both slashes given that is the one at 3, leaving
    // "c".
    const auto separator = text.find_last_of(separators);
    return std::wstring(separator == std::wstring_view::npos ? text : text.substr(separator + 1));
}

ULONG CStringUtilities::ByteLength(std::wstring_view text) {
    // Two bytes for each UTF-16 unit, so a character beyond U+FFFF counts four.
    return static_cast<ULONG>(2 * Utf16Length(text));
}

std::wstring& AppendToText(std::wstring& text, const wchar_t* more) {
    if (more)
        text.append(more);
    return text;
}

std::wstring& AppendToText(std::wstring& text, std::wstring_view more) {
    return text.append(more);
}

std::wstring& AppendToText(std::wstring& text, std::int32_t number) {
    return text.append(CConversions::to_string(number));
}
