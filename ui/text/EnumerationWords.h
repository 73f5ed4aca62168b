#pragma once
// The lookup behind the conversions between enumeration codes and the words
// that documents and configuration files write for them: a table of rows read
// by one loop in each direction.
// Thread: any (stateless). Owner: none.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct EnumerationWord {
    std::int32_t code;
    std::wstring_view word;
};

// The word of the first row with the code, else the fallback.
std::wstring WordOfCode(std::span<const EnumerationWord> table, std::int32_t code,
                        std::wstring_view fallback);
// The code of the first row whose word equals the text exactly (whole text,
// case-sensitive), else the fallback.
std::int32_t CodeOfWord(std::span<const EnumerationWord> table, std::wstring_view text,
                        std::int32_t fallback);
