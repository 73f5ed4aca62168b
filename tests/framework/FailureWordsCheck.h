#pragma once
// What every text that tells a failure must be: whole sentences, none told
// twice, none inside brackets, nothing left of a key or a format, and
// "not sent" and "not known" said once at most.
#include "platform/system/TextConversion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace test {

// How often the part stands in the text.
inline std::size_t Count(const std::wstring& text, const std::wstring& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The sentences of a text: each ends with a full stop and a blank or the end.
inline std::vector<std::wstring> Sentences(const std::wstring& text) {
    std::vector<std::wstring> sentences;
    std::size_t begin = 0;
    for (std::size_t at = text.find(L". "); at != std::wstring::npos; at = text.find(L". ", begin)) {
        sentences.push_back(text.substr(begin, at + 1 - begin));
        begin = at + 2;
    }
    sentences.push_back(text.substr(begin));
    return sentences;
}

inline void ExpectWholeSentences(const std::wstring& text) {
    SCOPED_TRACE(WideToUtf8(text));
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(std::iswupper(text.front())) << "a sentence begins it";
    EXPECT_EQ(text.back(), L'.') << "a sentence ends it";
    EXPECT_EQ(text.find(L"##"), std::wstring::npos) << "a key without a text";
    EXPECT_EQ(text.find(L"%"), std::wstring::npos) << "a format left";
    EXPECT_EQ(text.find(L".."), std::wstring::npos);
    EXPECT_EQ(text.find(L": "), text.rfind(L": ")) << "one colon at most";
    std::set<std::wstring> seen;
    for (const std::wstring& sentence : Sentences(text)) {
        EXPECT_TRUE(seen.insert(sentence).second) << "told twice: " << WideToUtf8(sentence);
        if (!sentence.empty()) {
            EXPECT_TRUE(std::iswupper(sentence.front())) << WideToUtf8(sentence);
        }
    }
    for (std::size_t open = text.find(L'('); open != std::wstring::npos; open = text.find(L'(', open + 1)) {
        const std::size_t close = text.find(L')', open);
        ASSERT_NE(close, std::wstring::npos);
        const std::wstring inside = text.substr(open + 1, close - open - 1);
        EXPECT_EQ(inside.find_first_of(L".:"), std::wstring::npos)
            << "a sentence in brackets: " << WideToUtf8(inside);
    }
    EXPECT_LE(Count(text, L"not sent"), 1u);
    EXPECT_LE(Count(text, L"not known"), 1u);
}

} // namespace test
