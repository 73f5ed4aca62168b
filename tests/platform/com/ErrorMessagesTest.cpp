/*
 * Checks that HResultMessage gives every declared code a text of its own and answers any other
 * code with its number in hexadecimal. DeclaredCodes parses HResult.h under ZELMAR_SOURCE_DIR at
 * run time, so these tests need the source tree and not just the test binary.
 */
#include "platform/com/ErrorMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace {
// Every code declared in HResult.h, read from the header itself so that a code
// added later without a text is caught.
std::vector<std::pair<std::string, HRESULT>> DeclaredCodes() {
    const auto header = std::filesystem::path(ZELMAR_SOURCE_DIR) / "platform/com/HResult.h";
    std::ifstream in(header);
    std::vector<std::pair<std::string, HRESULT>> codes;
    const std::regex declaration(
        R"(inline constexpr HRESULT (\w+) = (?:static_cast<HRESULT>\()?(0x[0-9A-Fa-f]+|\d+)u?\)?;)");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        // Base 0 lets stoul read both notations. It is unsigned, so 0x80004005 parses, and the
        // cast makes it a negative HRESULT.
        if (std::regex_search(line, match, declaration))
            codes.emplace_back(match[1], static_cast<HRESULT>(std::stoul(match[2], nullptr, 0)));
    }
    return codes;
}

TEST(ErrorMessages, EveryDeclaredCodeHasItsOwnText) {
    const auto codes = DeclaredCodes();
    // An unreadable header gives an empty list, over which the loop below would pass without
    // checking anything.
    if (codes.empty())
        FAIL() << "HResult.h not found in the source tree";
    std::set<std::wstring> texts;
    for (const auto& [name, hr] : codes) {
        const std::wstring text = HResultMessage(hr);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(text.rfind(L"Unknown error", 0), std::wstring::npos) << name;
        EXPECT_TRUE(texts.insert(text).second) << name << " repeats another code's text";
    }
    EXPECT_EQ(HResultMessage(E_FAIL), L"Unspecified error.");
}

TEST(ErrorMessages, UnknownCodesNameTheirNumber) {
    EXPECT_EQ(HResultMessage(MakeItfError(0x201)), L"Unknown error 0x80040201");
    EXPECT_EQ(HResultMessage(2), L"Unknown error 0x00000002");
}
} // namespace
