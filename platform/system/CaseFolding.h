#pragma once
// Letter case by one fixed rule for the whole system, whatever the process
// locale: Unicode's simple case mappings, one character to one character.
// - Texts compare without regard to case through simple case folding: "Ä"
//   matches "ä", "Σ", "σ" and "ς" match one another, "ß" does not match "ss",
//   and an accent is no case ("í" does not match "i").
// - ToLowerCase and ToUpperCase map every letter that has a simple lower- or
//   upper-case form and leave every other character as it is.
// - Where a comparison is defined for the letters A to Z alone, the ASCII
//   forms leave every other character as it is.
// Characters outside Unicode's range are left as they are.
// Thread: any (stateless).
#include <string>
#include <string_view>

wchar_t FoldCase(wchar_t c);
std::wstring FoldCase(std::wstring_view text);
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);

std::wstring ToLowerCase(std::wstring_view text);
std::wstring ToUpperCase(std::wstring_view text);

wchar_t FoldAsciiCase(wchar_t c);
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);
