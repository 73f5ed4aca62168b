#pragma once
// The texts the FDT schemas write for enumerated attributes, and the codes
// kept for them: one table per enumeration and, per direction it is used in,
// a converter named as the business object calls it. Text to code sets the
// code through the reference, giving the enumeration's default for a text it
// does not recognise (exact comparison); code to text gives the default text
// for a code it does not list. A text that only a code gives is not
// recognised the other way. Message buttons number differently in the two
// directions: an answer's code is one higher than the default button's, with
// 0 for no button.
// Thread: any (stateless). Owner: none.
#include "ui/text/EnumerationWords.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Code to text: the word of the code's row, else the default.
struct EnumerationWriter {
    std::span<const EnumerationWord> words;
    std::wstring_view unknownCode;
    std::wstring operator()(std::int32_t code) const { return WordOfCode(words, code, unknownCode); }
};

// Text to code: always sets the code, the default for an unknown text.
struct EnumerationReader {
    std::span<const EnumerationWord> words;
    std::int32_t unknownText;
    void operator()(std::wstring_view text, std::int32_t& code) const {
        code = CodeOfWord(words, text, unknownText);
    }
};

// The tables, each with its reader (text to code) and its writer (code to
// text) where that direction is used, are kept as data in
// ui/text/FdtEnumerations.txt; configuring makes them into this header.
#include "ui/text/FdtEnumerationTables.h"
