/*
 * Looks up a table in either direction, code to word or word to code, by a linear scan: the first
 * matching row wins, and the fallback answers a miss.
 */
#include "ui/text/EnumerationWords.h"

std::wstring WordOfCode(std::span<const EnumerationWord> table, std::int32_t code,
                        std::wstring_view fallback) {
    for (const EnumerationWord& row : table)
        if (row.code == code)
            return std::wstring(row.word);
    return std::wstring(fallback);
}

std::int32_t CodeOfWord(std::span<const EnumerationWord> table, std::wstring_view text,
                        std::int32_t fallback) {
    for (const EnumerationWord& row : table)
        if (row.word == text)
            return row.code;
    return fallback;
}
